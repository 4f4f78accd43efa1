/*
 * Reads and writes operating-system files through C streams. The factories open the stream first
 * and throw on failure, so a constructed object has a stream, which its destructor closes. The
 * writable class reuses the reading code and remembers the direction of the last transfer, because
 * a stream may not turn from writing to reading, or back, without a step in between.
 */
#include "util/store/file_stdio.h"

#include <climits>

#include "platform/files/files.h"

namespace Tarnwick::Util {

namespace {
int origin(int whence) {
  switch (whence) {
    case 0: return SEEK_SET;
    case 1: return SEEK_CUR;
    case 2: return SEEK_END;
    // Marks an unknown whence, which makes seek() fail without touching the stream.
    default: return -1;
  }
}
}  // namespace

cRefPtr<cFileStdio> cFileStdio::create(const char* name) {
  std::FILE* file = Platform::fileOpen(name, "rb");
  if (!file) throw cFileException{0, 0};
  return cRefPtr<cFileStdio>(new cFileStdio(name, file));
}

cFileStdio::cFileStdio(std::string name, std::FILE* file) noexcept : name_(std::move(name)), file_(file) {}

cFileStdio::~cFileStdio() { std::fclose(file_); }

cRefPtr<cFile> cFileStdio::clone() {
  try {
    // The name is looked up again, so the clone reads whatever file holds it now.
    return create(name_.c_str());
  } catch (const cFileException&) {
    return nullptr;
  }
}

unsigned cFileStdio::read(void* dst, unsigned n) { return unsigned(std::fread(dst, 1, n, file_)); }

bool cFileStdio::write(const void*, unsigned) { return false; }

bool cFileStdio::seek(int offset, int whence) {
  const int o = origin(whence);
  return o >= 0 && std::fseek(file_, offset, o) == 0;
}

bool cFileStdio::flush() { return std::fflush(file_) == 0; }

unsigned cFileStdio::tell() {
  const long p = std::ftell(file_);
  return p < 0 ? 0u : p > long(UINT_MAX) ? UINT_MAX : unsigned(p);
}

unsigned cFileStdio::size() {
  const long old = std::ftell(file_);
  if (old < 0 || std::fseek(file_, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(file_);
  // Puts the position back, so that asking for the size does not disturb the next read.
  std::fseek(file_, old, SEEK_SET);
  return end < 0 ? 0u : end > long(UINT_MAX) ? UINT_MAX : unsigned(end);
}

// Set once a read has tried to pass the end: after reading exactly 10 bytes of a 10-byte file it
// is still false.
bool cFileStdio::eof() { return std::feof(file_) != 0; }

cRefPtr<cFileStdioWriteable> cFileStdioWriteable::create(const char* name) {
  // "w+": created or emptied like "w", and readable too.
  std::FILE* file = Platform::fileOpen(name, "w+b");
  if (!file) throw cFileException{0, 0};
  return cRefPtr<cFileStdioWriteable>(new cFileStdioWriteable(name, file));
}

cRefPtr<cFileStdioWriteable> cFileStdioWriteable::createNew(const char* name) {
  std::FILE* file = Platform::fileOpenNew(name);
  if (!file) throw cFileException{0, 0};
  return cRefPtr<cFileStdioWriteable>(new cFileStdioWriteable(name, file));
}

cFileStdioWriteable::cFileStdioWriteable(std::string name, std::FILE* file) noexcept
    : cFileStdio(std::move(name), file) {}

cRefPtr<cFile> cFileStdioWriteable::clone() { return nullptr; }

unsigned cFileStdioWriteable::read(void* dst, unsigned n) {
  // Pending output must leave the buffer before the same stream may be read.
  if (lastWrite_) std::fflush(file_);
  lastWrite_ = false;
  return cFileStdio::read(dst, n);
}

bool cFileStdioWriteable::write(const void* src, unsigned n) {
  // Repositioning where the stream stands is what lets it turn from
  // reading to writing.
  if (!lastWrite_) std::fseek(file_, 0, SEEK_CUR);
  lastWrite_ = true;
  // True means the stream took all the bytes; they may stay buffered until a flush or the close.
  return std::fwrite(src, 1, n, file_) == n;
}

}  // namespace Tarnwick::Util
