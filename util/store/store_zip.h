// cStoreZip: a read-only store over a zip archive held in a cFile.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "util/store/store.h"

namespace Tarnwick::Util {

class cFileZip;

// The archive is read through its file's own read, seek and tell, so it may
// lie in memory, in a module resource or in another store. The central
// directory is read once; entries are found by their exact stored name
// (after the prefix). One entry at a time is open for decompression, so all
// reading of one store happens on one thread at a time.
class cStoreZip : public cStore {
 public:
  // Never fails: a source that is not a readable archive gives a store with
  // no entries. The store keeps a reference on the source.
  static cRefPtr<cStoreZip> create(const char* prefix, cRefPtr<cFile> source);
  ~cStoreZip() override;

  // One archive entry.
  struct tEntry {
    uint32_t size;             // uncompressed bytes
    uint64_t directoryOffset;  // where its record lies in the central directory
    uint64_t number;           // its number in the archive
    mutable bool crcReported = false;  // its CRC error has been logged
  };

  bool isReadOnly() override;
  // Mode 0 only; the file's position starts at `offset`.
  cRefPtr<cFile> open(const char* name, int mode, int offset) override;
  bool directoryCreate(const char* name) override;
  std::string tempFileName() override;
  std::string tempPath() override;
  std::string tempNameFor(const char* path) override;
  bool exists(const char* name) override;
  bool isDirectory(const char* name) override;
  bool remove(const char* name) override;
  bool copy(const char* source, const char* target) override;
  bool move(const char* source, const char* target) override;
  bool replace(const char* replacement, const char* replaced) override;
  bool swap(const char* first, const char* second) override;
  bool hiddenSet(const char* name, bool hidden) override;
  bool readOnlySet(const char* name, bool readOnly) override;

  // The keys of every entry, in key order (for tools and tests).
  std::vector<std::string> names() const;

  // Entry names longer than this are cut.
  static constexpr unsigned kNameMax = 259;

 private:
  friend class cFileZip;
  cStoreZip(const char* prefix, cRefPtr<cFile> source);

  // Reads up to `count` bytes of `entry` from `position`, advancing it by
  // what was delivered. A failed read delivers 0 and leaves it.
  unsigned entryRead(const tEntry& entry, uint32_t& position, void* buffer, unsigned count);
  bool entryOpen(const tEntry& entry);
  // Closes the open entry, logging a CRC error the first time it shows.
  void entryClose();
  // A file of the entry goes: a finished entry is closed and so checked.
  void fileClosed(const tEntry& entry);

  // minizip's I/O callbacks, which see the store as the opened stream.
  friend struct cStoreZipIo;

  void* archive_ = nullptr;  // minizip's unzFile
  std::string prefix_;
  cRefPtr<cFile> source_;
  std::map<std::string, tEntry> entries_;
  const tEntry* current_ = nullptr;  // the entry open in the archive handle
};

// One entry of a zip store, read forward; seeking backwards restarts the
// entry, and files of different entries read in turn reopen theirs.
class cFileZip : public cFile {
 public:
  ~cFileZip() override;

  // The typed transfers stay visible beside the raw ones.
  using cFile::read;
  using cFile::write;

  cRefPtr<cFile> clone() override;
  unsigned read(void* dst, unsigned n) override;
  bool write(const void* src, unsigned n) override;
  // Positions beyond the end, or before the start, become the end.
  bool seek(int offset, int whence) override;
  bool flush() override;
  unsigned tell() override;
  unsigned size() override;
  bool eof() override;

 private:
  friend class cStoreZip;
  cFileZip(cRefPtr<cStoreZip> store, const cStoreZip::tEntry& entry, uint32_t position) noexcept;

  cRefPtr<cStoreZip> store_;
  const cStoreZip::tEntry& entry_;
  uint32_t position_;
};

}  // namespace Tarnwick::Util
