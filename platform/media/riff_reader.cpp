/*
 * Serves bytes from a local file or a borrowed memory block through one bounds-checked routine,
 * readAt, and finds RIFF chunks on top of it. Opening sets the source, its size and a position of
 * 0, which descend, read and ascend then share. A typical walk descends into the outer form,
 * passes that chunk as parent to find inner ones, and ascends before looking for a sibling. When
 * descend, read or ascend fails, the position stays where it was.
 */
#include "platform/media/riff_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace Tarnwick::Platform {

// ENOENT alone can't tell a missing file from a missing folder, so when opening fails with it,
// open() asks missingKind instead.
eMediaOpenError mediaOpenErrorFromErrno(int error) noexcept {
  switch (error) {
    case ENOENT: return eMediaOpenError::notFound;
    case ENOTDIR: return eMediaOpenError::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return eMediaOpenError::accessDenied;
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
    case ENXIO:
    case ENODEV: return eMediaOpenError::invalid;
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK: return eMediaOpenError::sharing;
    case EMFILE:
    case ENFILE: return eMediaOpenError::tooManyOpen;
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ESTALE:
    case EREMOTEIO:
    case ENOLINK:
    case ECOMM: return eMediaOpenError::network;
    default: return eMediaOpenError::other;
  }
}

namespace {

// A missing file in an existing folder is "not found"; a missing folder on
// the way is "path not found", as callers tell the two apart.
eMediaOpenError missingKind(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // A bare name, or one directly under the root, has no folder that could be missing; "a/b.wav"
  // goes on to test "a".
  if (slash == std::string::npos || slash == 0) return eMediaOpenError::notFound;
  struct stat st;
  std::string folder = path.substr(0, slash);
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return eMediaOpenError::notFound;
  return eMediaOpenError::pathNotFound;
}

int openLocal(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO with no writer from waiting, and O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

}  // namespace

cRiffReader::~cRiffReader() { close(); }

void cRiffReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = nullptr;
  size_ = position_ = 0;
}

eMediaOpenError cRiffReader::open(const char* path) {
  close();
  if (!path || !*path) return eMediaOpenError::invalid;
  std::string name(path);
  int fd = openLocal(name);
  // A backslash is a legal character in a POSIX name, so the name is tried as given first.
  if (fd < 0 && errno == ENOENT && name.find('\\') != std::string::npos) {
    // Names stored by the Windows tools use backslashes as separators.
    for (char& c : name)
      if (c == '\\') c = '/';
    fd = openLocal(name);
  }
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) return missingKind(name);
    return mediaOpenErrorFromErrno(error);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved first because ::close may overwrite errno.
    int error = errno;
    ::close(fd);
    return mediaOpenErrorFromErrno(error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? eMediaOpenError::accessDenied : eMediaOpenError::invalid;
  }
  fd_ = fd;
  size_ = uint64_t(st.st_size);
  position_ = 0;
  return eMediaOpenError::none;
}

void cRiffReader::openMemory(const uint8_t* data, size_t size) {
  close();
  memory_ = data;
  size_ = data ? size : 0;
}

bool cRiffReader::readAt(uint64_t offset, void* buffer, size_t n) const {
  if (n == 0) return offset <= size_;
  // Subtracting avoids the wrap that offset + n could have: with 10 bytes and offset 8, n = 4
  // fails because 4 > 2.
  if (offset > size_ || n > size_ - offset) return false;
  if (memory_) {
    std::memcpy(buffer, memory_ + offset, n);
    return true;
  }
  if (fd_ < 0) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    // pread leaves the descriptor's own offset alone, so position_ is the only cursor.
    ssize_t got = ::pread(fd_, out + done, n - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

bool cRiffReader::read(void* buffer, size_t n) {
  if (!readAt(position_, buffer, n)) return false;
  position_ += n;
  return true;
}

eRiffResult cRiffReader::descend(tRiffChunk& chunk, const tRiffChunk* parent, const char id[4],
                                 const char form[4]) {
  const uint64_t limit = parent ? parent->end : size_;
  uint64_t at = position_;
  if (parent && at < parent->dataOffset) at = parent->dataOffset;
  // Skipping a pad byte can put `at` one past the limit, so that is tested before the subtraction.
  // A tail under 8 bytes ends the search as not found.
  while (at <= limit && limit - at >= 8) {
    uint8_t header[8];
    if (!readAt(at, header, 8)) return eRiffResult::malformed;
    const uint32_t size = riffU32(header + 4);
    // For a header at 12 with size 5, data is 20, end is 25 and the next header is looked for at
    // 26.
    const uint64_t data = at + 8;
    uint64_t end = data + size;
    if (end > limit) {
      // Only the outermost form may overrun the file.
      if (parent || std::memcmp(header, "RIFF", 4) != 0) return eRiffResult::malformed;
      end = limit;
    }
    if (std::memcmp(header, id, 4) == 0) {
      bool match = true;
      char type[4] = {};
      if (form) {
        // An id match with another form, or with under 4 bytes of data, is passed over like any
        // other chunk.
        match = end - data >= 4 && readAt(data, type, 4) && std::memcmp(type, form, 4) == 0;
      }
      if (match) {
        std::memcpy(chunk.id, header, 4);
        std::memcpy(chunk.form, type, 4);
        chunk.size = size;
        chunk.dataOffset = data;
        chunk.end = end;
        position_ = form ? data + 4 : data;
        return eRiffResult::ok;
      }
    }
    // Chunks are padded to an even length.
    at = end + (size & 1u);
  }
  return eRiffResult::notFound;
}

bool cRiffReader::ascend(const tRiffChunk& chunk) {
  // Uses the checked end, since the stored size may overrun the file.
  uint64_t next = chunk.end + ((chunk.end - chunk.dataOffset) & 1u);
  if (next > size_) next = size_;
  if (next < chunk.dataOffset) return false;
  position_ = next;
  return true;
}

}  // namespace Tarnwick::Platform
