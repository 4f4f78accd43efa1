// A reader of RIFF files: opening by name with the failure kinds the engine
// reports, and a chunk walk (descend into a chunk, ascend out of it) over a
// local file or a block of memory.
//
// Every chunk found is checked against its parent and the end of the input,
// in 64-bit arithmetic, so a size read from the file can never move a read
// outside the data or wrap an offset around.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarnwick::Platform {

// Why a file could not be opened, in the terms the engine reports.
enum class eMediaOpenError {
  none,
  other,         // any failure not listed below
  notFound,      // no such file
  accessDenied,  // no permission, or the name is a folder
  invalid,       // not a regular file, or an unusable name
  network,       // a remote file system failed
  pathNotFound,  // a folder of the path does not exist
  sharing,       // the file is busy
  tooManyOpen,   // no file descriptor left
};

// Maps an errno value of a failed open to its kind.
eMediaOpenError mediaOpenErrorFromErrno(int error) noexcept;

struct tRiffChunk {
  char id[4] = {};
  char form[4] = {};        // form type of a "RIFF" or "LIST" chunk
  uint32_t size = 0;        // size of the chunk's data as stored
  uint64_t dataOffset = 0;  // file position of the chunk's data
  uint64_t end = 0;         // end of the data, never past the parent's end
};

enum class eRiffResult {
  ok,
  notFound,   // no such chunk before the end of the parent
  malformed,  // a chunk header claims more bytes than its parent holds
};

class cRiffReader {
 public:
  cRiffReader() = default;
  cRiffReader(const cRiffReader&) = delete;
  cRiffReader& operator=(const cRiffReader&) = delete;
  ~cRiffReader();

  // Opens a local regular file for reading. Never blocks on special files.
  eMediaOpenError open(const char* path);
  // Reads from memory the caller keeps alive while the reader is used.
  void openMemory(const uint8_t* data, size_t size);
  void close();

  uint64_t size() const { return size_; }
  uint64_t position() const { return position_; }

  // Searches forward from the current position, inside `parent` (or the
  // whole input when null), for a chunk with the given id and, when `form`
  // is given, that form type. On success the position is the start of the
  // chunk's data (after the form type for a form). The outermost "RIFF"
  // chunk is allowed to claim more than the file holds, as streaming
  // writers leave it; its end is then the end of the file.
  eRiffResult descend(tRiffChunk& chunk, const tRiffChunk* parent, const char id[4],
                      const char form[4] = nullptr);
  // Moves past the end of the chunk and its pad byte.
  bool ascend(const tRiffChunk& chunk);

  // Reads exactly n bytes at the current position and moves past them.
  bool read(void* buffer, size_t n);
  // Reads exactly n bytes at an absolute position; the position is unchanged.
  bool readAt(uint64_t offset, void* buffer, size_t n) const;

 private:
  int fd_ = -1;
  const uint8_t* memory_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

// Little-endian fields of a header already read into memory.
inline uint16_t riffU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t riffU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace Tarnwick::Platform
