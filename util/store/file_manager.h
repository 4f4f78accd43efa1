// cFileManager: turns a file name into an open file, through search paths
// and stores.
#pragma once

#include <string>
#include <vector>

#include "util/store/store.h"

namespace Tarnwick::Util {

// One per process, shared by every module through the process object table
// under the name "FileManager". Lookups ask the stores from the most recently
// added to the first, so a mounted archive answers before the operating
// system; every change to files goes to the first store when it is writable.
//
// A search path may begin with an extension filter, "(dll)plugins/": such a
// path is searched only for names tried with one of its extensions.
class cFileManager {
 public:
  // Starts with one writable operating-system store and no search paths.
  cFileManager();
  virtual ~cFileManager();
  cFileManager(const cFileManager&) = delete;
  cFileManager& operator=(const cFileManager&) = delete;

  // The process's file manager, created in the calling module when no module
  // has published one.
  static cFileManager* instance();

  // Reads extension words ("jpg,tga png"): characters that are neither white
  // space nor punctuation, lower-cased; anything else separates. Stops at the
  // end of the text or at ')', and returns where it stopped.
  static const char* extensionListParse(const char* text, std::vector<std::string>& words);
  // A folder text as the root and the search paths keep it: ending in a
  // separator ('\' appended unless it ends in '/', ':' or '\'), or empty.
  static std::string folderForm(const char* text);

  // Mode 2 writes name (+ "." + extensions) in the writable store, not
  // searched; other modes open what find() finds. Null when nothing is found
  // or the file cannot be opened.
  virtual cRefPtr<cFile> open(const char* name, const char* extensions, int mode, int offset);
  virtual cRefPtr<cFile> open(const char* name, int mode, int offset);
  // As open with offset 0, raising cFileException (0, 0) instead of null.
  virtual cRefPtr<cFile> openOrThrow(const char* name, const char* extensions, int mode);
  virtual cRefPtr<cFile> openOrThrow(const char* name, int mode);
  // Finds and opens; the found path goes to the buffer (cut to size - 1
  // characters), empty when nothing is found. Exceptions of opening pass.
  virtual cRefPtr<cFile> openInStore(const char* name, const char* extensions, char* path, unsigned size, int mode);
  virtual bool exists(const char* name, const char* extensions, std::string& found);
  // The candidate names in order: the name itself; then per search path the
  // name with each extension, then without; an absolute name only with its
  // extensions. `found` and `store` are written only on success; no
  // reference is added to the store.
  virtual bool find(const char* name, const char* extensions, std::string& found, cStore*& store);
  // The whole file, bytes unchanged; false (text untouched) when it is not
  // found or comes up short.
  virtual bool textRead(const char* name, std::string& text);
  virtual bool textWrite(const char* name, const std::string& text);
  virtual bool textRead(const char* name, const char* extensions, std::string& text);
  // A non-empty root gets a '\' unless it ends in '/', ':' or '\'.
  virtual bool rootSet(const char* root);
  virtual const std::string& root();
  // Normalised as the root; the empty path searches the root itself.
  // Duplicates are not added.
  virtual void pathAdd(const char* path);
  virtual void pathAddIfDirectory(const char* path);
  virtual void pathRemove(const char* path);
  virtual int pathCount();
  // Null when the index is out of range.
  virtual const char* path(int index);
  // The list holds a reference on each store; a store may appear twice.
  virtual void storeAdd(cStore* store);
  // Removes every occurrence.
  virtual void storeRemove(cStore* store);
  // These go to the writable store; false or empty when there is none.
  virtual bool directoryCreate(const char* name);
  virtual std::string tempFileName();
  virtual std::string tempPath();
  virtual std::string tempNameFor(const char* path);
  // In any store, the name as given.
  virtual bool exists(const char* name);
  // As the most recently added store that holds the name says.
  virtual bool isDirectory(const char* name);
  virtual bool remove(const char* name);
  virtual bool copy(const char* source, const char* target);
  virtual bool move(const char* source, const char* target);
  virtual bool replace(const char* replacement, const char* replaced);
  virtual bool swap(const char* first, const char* second);
  virtual bool hiddenSet(const char* name, bool hidden);
  virtual bool readOnlySet(const char* name, bool readOnly);

  // The store every change to files goes to: the first, when it is not
  // read-only; null when there is none, and nothing may be written.
  cStore* writable() const;

 private:
  // The most recently added store that holds the name, or null.
  cStore* holder(const std::string& name) const;

  std::string root_;
  std::vector<std::string> paths_;
  std::vector<cRefPtr<cStore>> stores_;
};

}  // namespace Tarnwick::Util
