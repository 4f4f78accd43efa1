/*
 * Serves the entries of a zip archive as read-only files, decompressing them on demand through
 * minizip. The constructor walks the central directory once into a map from prefixed name to size
 * and directory place, and that map stays unchanged afterwards. Opening a name only makes a file
 * object with its own position; its reads go back to the store, which moves the single minizip
 * handle to the wanted entry and position. The file objects share that handle, and each holds a
 * reference on the store, so the map and the archive outlive them.
 */
#include "util/store/store_zip.h"

#include <unzip.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "util/system/log.h"

namespace Tarnwick::Util {

// ---- I/O callbacks over the source file ----

struct cStoreZipIo {
  static cFile& source(voidpf opaque) { return *static_cast<cStoreZip*>(opaque)->source_; }

  // The stream handle is the store itself, so there is nothing to open and the archive name is
  // ignored.
  static voidpf ZCALLBACK open(voidpf opaque, const void*, int) { return opaque; }

  static uLong ZCALLBACK read(voidpf opaque, voidpf, void* buffer, uLong size) {
    if (size > UINT_MAX) size = UINT_MAX;
    const unsigned got = source(opaque).read(buffer, unsigned(size));
    // A count above the request can only be an error value, so it is passed on as nothing read.
    return got <= size ? got : 0;
  }

  static uLong ZCALLBACK write(voidpf, voidpf, const void*, uLong) { return 0; }

  static ZPOS64_T ZCALLBACK tell(voidpf opaque, voidpf) { return source(opaque).tell(); }

  static long ZCALLBACK seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
    // Our files are addressed with 32-bit signed offsets.
    if (offset > ZPOS64_T(INT_MAX) || origin < 0 || origin > 2) return -1;
    return source(opaque).seek(int(offset), origin) ? 0 : -1;
  }

  static int ZCALLBACK close(voidpf, voidpf) { return 0; }
  static int ZCALLBACK error(voidpf, voidpf) { return 0; }
};

// ---- the store ----

cRefPtr<cStoreZip> cStoreZip::create(const char* prefix, cRefPtr<cFile> source) {
  return cRefPtr<cStoreZip>(new cStoreZip(prefix, std::move(source)));
}

cStoreZip::cStoreZip(const char* prefix, cRefPtr<cFile> source)
    : prefix_(prefix ? prefix : ""), source_(std::move(source)) {
  if (!source_) return;
  zlib_filefunc64_def io{};
  io.zopen64_file = &cStoreZipIo::open;
  io.zread_file = &cStoreZipIo::read;
  io.zwrite_file = &cStoreZipIo::write;
  io.ztell64_file = &cStoreZipIo::tell;
  io.zseek64_file = &cStoreZipIo::seek;
  io.zclose_file = &cStoreZipIo::close;
  io.zerror_file = &cStoreZipIo::error;
  // The callbacks reach source_ through this pointer, so source_ must stay set until unzClose has
  // run.
  io.opaque = this;
  // minizip keeps its own copy of the table.
  archive_ = unzOpen2_64("", &io);
  if (!archive_) return;

  // The walk stops at the first record that fails; entries listed before it stay usable.
  for (int r = unzGoToFirstFile(archive_); r == UNZ_OK; r = unzGoToNextFile(archive_)) {
    unz64_file_pos pos;
    if (unzGetFilePos64(archive_, &pos) != UNZ_OK) break;
    unz_file_info64 info;
    // minizip terminates the name only when it fits: leave room for the zero.
    char name[kNameMax + 1] = {};
    if (unzGetCurrentFileInfo64(archive_, &info, name, kNameMax, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    // Positions are 32-bit, so a larger entry is cut to its first UINT32_MAX bytes.
    const uint32_t size = info.uncompressed_size > UINT32_MAX ? UINT32_MAX : uint32_t(info.uncompressed_size);
    // The first entry of a name stays.
    entries_.emplace(prefix_ + name, tEntry{size, pos.pos_in_zip_directory, pos.num_of_file});
  }
}

cStoreZip::~cStoreZip() {
  if (!archive_) return;
  // Closed here rather than left to unzClose, so that a CRC error of the last entry is still
  // logged.
  entryClose();
  unzClose(archive_);
}

std::vector<std::string> cStoreZip::names() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.first);
  return keys;
}

bool cStoreZip::isReadOnly() { return true; }

cRefPtr<cFile> cStoreZip::open(const char* name, int mode, int offset) {
  if (!name || mode != eOpenRead) return nullptr;
  const auto it = entries_.find(name);
  if (it == entries_.end()) return nullptr;
  const tEntry& entry = it->second;
  // An offset outside the entry starts at its end: for 100 bytes, both -1 and 500 give 100, and
  // reads then deliver 0.
  const uint32_t position = (offset < 0 || uint32_t(offset) > entry.size) ? entry.size : uint32_t(offset);
  return cRefPtr<cFile>(new cFileZip(cRefPtr<cStoreZip>(this), entry, position));
}

bool cStoreZip::directoryCreate(const char*) { return false; }
std::string cStoreZip::tempFileName() { return {}; }
std::string cStoreZip::tempPath() { return {}; }
std::string cStoreZip::tempNameFor(const char*) { return {}; }
bool cStoreZip::exists(const char* name) { return name && entries_.count(name) != 0; }
bool cStoreZip::isDirectory(const char*) { return false; }
bool cStoreZip::remove(const char*) { return false; }
bool cStoreZip::copy(const char*, const char*) { return false; }
bool cStoreZip::move(const char*, const char*) { return false; }
bool cStoreZip::replace(const char*, const char*) { return false; }
bool cStoreZip::swap(const char*, const char*) { return false; }
bool cStoreZip::hiddenSet(const char*, bool) { return false; }
bool cStoreZip::readOnlySet(const char*, bool) { return false; }

void cStoreZip::entryClose() {
  if (!current_) return;
  // minizip compares the CRC when an entry that was read to its end is
  // closed. The bytes have been delivered by then; the damage is told once
  // per entry, so that a broken support archive does not pass unnoticed.
  if (unzCloseCurrentFile(archive_) == UNZ_CRCERROR && !current_->crcReported) {
    current_->crcReported = true;
    // An entry does not know its key, so it is found by address; this search runs at most once per
    // entry.
    for (const auto& [key, entry] : entries_)
      if (&entry == current_) logError("Zip: \"%s\" does not match its CRC: the archive is damaged\n", key.c_str());
  }
  current_ = nullptr;
}

void cStoreZip::fileClosed(const tEntry& entry) {
  // Another file of the same entry may still be in use; its next read reopens the entry and skips
  // forward to its own position.
  if (current_ == &entry) entryClose();
}

bool cStoreZip::entryOpen(const tEntry& entry) {
  // current_ is null from here until the open succeeds, so a failure never leaves it naming an
  // entry that is not open.
  entryClose();
  unz64_file_pos pos{entry.directoryOffset, entry.number};
  if (unzGoToFilePos64(archive_, &pos) != UNZ_OK || unzOpenCurrentFile(archive_) != UNZ_OK) return false;
  current_ = &entry;
  return true;
}

unsigned cStoreZip::entryRead(const tEntry& entry, uint32_t& position, void* buffer, unsigned count) {
  if (count == 0 || !archive_) return 0;
  if (current_ != &entry && !entryOpen(entry)) return 0;

  // This is where the last read of the entry stopped, perhaps by another file, so it need not
  // match the caller's position.
  uint64_t at = unztell64(archive_);
  if (position < at) {
    // Backwards: decompress again from the start.
    if (!entryOpen(entry)) return 0;
    at = 0;
  }
  // Deflated data cannot be jumped into, so the gap is decompressed and thrown away: from 0 to
  // 20000 takes pieces of 8192, 8192 and 3616.
  while (at < position) {
    char scratch[8192];
    const unsigned piece = unsigned(std::min<uint64_t>(sizeof scratch, position - at));
    const int r = unzReadCurrentFile(archive_, scratch, piece);
    if (r <= 0) return 0;
    at += unsigned(r);
  }

  // position never exceeds the size, so the difference cannot wrap.
  unsigned want = std::min<unsigned>(count, entry.size - position);
  // minizip returns the count as an int, where negative values are errors.
  want = std::min<unsigned>(want, INT_MAX);
  if (want == 0) return 0;
  const int r = unzReadCurrentFile(archive_, buffer, want);
  if (r <= 0) return 0;
  position += unsigned(r);
  return unsigned(r);
}

// ---- the entry file ----

cFileZip::cFileZip(cRefPtr<cStoreZip> store, const cStoreZip::tEntry& entry, uint32_t position) noexcept
    : store_(std::move(store)), entry_(entry), position_(position) {}

cFileZip::~cFileZip() { store_->fileClosed(entry_); }

// The clone has its own position but shares the handle, so alternating reads at distant places can
// restart the entry each time.
cRefPtr<cFile> cFileZip::clone() { return cRefPtr<cFile>(new cFileZip(store_, entry_, position_)); }

unsigned cFileZip::read(void* dst, unsigned n) { return store_->entryRead(entry_, position_, dst, n); }

bool cFileZip::write(const void*, unsigned) { return false; }

// Only the position changes here; the cost of moving falls on the next read.
bool cFileZip::seek(int offset, int whence) {
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    // Widened to 64 bits so the sum cannot overflow: position 30 with offset -40 gives -10, which
    // becomes the end below.
    case 1: target = int64_t(position_) + offset; break;
    case 2: target = int64_t(entry_.size) + offset; break;
    default: return true;
  }
  position_ = (target < 0 || target > int64_t(entry_.size)) ? entry_.size : uint32_t(target);
  return true;
}

bool cFileZip::flush() { return true; }
unsigned cFileZip::tell() { return position_; }
unsigned cFileZip::size() { return entry_.size; }
// Tells of the position alone: a read that fails on damaged data delivers 0 while this stays
// false, so a reading loop must also stop at 0.
bool cFileZip::eof() { return position_ >= entry_.size; }

}  // namespace Tarnwick::Util
