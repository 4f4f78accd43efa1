// cStoreSystem: the operating system's files and folders.
#pragma once

#include "util/store/store.h"

namespace Tarnwick::Util {

// Names go to the file system as given (the root is kept, never prefixed);
// '\' and '/' both separate, and a name that does not exist as written is
// matched ignoring letter case, component by component.
class cStoreSystem : public cStore {
 public:
  static cRefPtr<cStoreSystem> create(const char* root, bool readOnly);
  ~cStoreSystem() override;

  const std::string& root() const { return root_; }

  bool isReadOnly() override;
  // Mode 0: a buffered file; 1: a mapped view from `offset`; 2: a new (or
  // emptied) file for writing. The read-only flag does not stop mode 2.
  cRefPtr<cFile> open(const char* name, int mode, int offset) override;
  bool directoryCreate(const char* name) override;
  // A new empty file "_qo*.tmp" in the temporary folder.
  std::string tempFileName() override;
  std::string tempPath() override;
  // The first free name "_mobu000.tmp" to "_mobu3ff.tmp" in the folder of
  // `path`, read-only store or not; nothing is created, so the caller
  // creates the file exclusively. Empty when all 1024 are taken.
  std::string tempNameFor(const char* path) override;
  bool exists(const char* name) override;
  bool isDirectory(const char* name) override;
  // A folder is emptied first, entry by entry through this operation; a
  // symbolic link is removed itself, never what it points to.
  bool remove(const char* name) override;
  bool copy(const char* source, const char* target) override;
  // The target is replaced in one step: when the move fails, it is still
  // there. Only a folder in the way of a move is removed first.
  bool move(const char* source, const char* target) override;
  bool replace(const char* replacement, const char* replaced) override;
  // Through the go-between first + "_swap"; false, with nothing changed,
  // when that name is already taken.
  bool swap(const char* first, const char* second) override;
  bool hiddenSet(const char* name, bool hidden) override;
  bool readOnlySet(const char* name, bool readOnly) override;

 private:
  cStoreSystem(const char* root, bool readOnly);

  std::string root_;
  bool readOnly_;
};

}  // namespace Tarnwick::Util
