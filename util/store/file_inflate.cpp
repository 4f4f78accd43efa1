#include "util/store/file_inflate.h"

#include <algorithm>
#include <cstring>

namespace Tarnwick::Util {

cRefPtr<cFile> cFileInflate::create(cRefPtr<cFile> source) {
  return cRefPtr<cFile>(new cFileInflate(std::move(source)));
}

cFileInflate::cFileInflate(cRefPtr<cFile> source)
    : source_(std::move(source)),
      buffer_(new (std::nothrow) uint8_t[kBufferSize]),
      output_(new (std::nothrow) uint8_t[kBufferSize]) {
  stream_.next_in = buffer_.get();
  stream_.avail_in = 0;
  ready_ = source_ && buffer_ && output_ && inflateInit(&stream_) == Z_OK;
}

cFileInflate::~cFileInflate() {
  if (ready_) inflateEnd(&stream_);
}

cRefPtr<cFile> cFileInflate::clone() { return nullptr; }

unsigned cFileInflate::inflateInto(uint8_t* dst, unsigned n) {
  if (!ready_ || finished_) return 0;
  stream_.next_out = dst;
  stream_.avail_out = n;
  while (stream_.avail_out > 0) {
    if (stream_.avail_in == 0) {
      stream_.next_in = buffer_.get();
      stream_.avail_in = source_->read(buffer_.get(), kBufferSize);
      if (stream_.avail_in > kBufferSize) stream_.avail_in = 0;  // a source that misreports
    }
    const uInt inBefore = stream_.avail_in, outBefore = stream_.avail_out;
    const int r = inflate(&stream_, Z_NO_FLUSH);
    // The data ends at the end of the zlib stream, at corrupt data, and when
    // a call can make no progress at all: the source has nothing more (a
    // stream without a final block ends that way). A call that only
    // consumes input, such as a block header cut by the end of the buffer,
    // is progress and the loop goes on.
    if (r == Z_STREAM_ERROR || r == Z_STREAM_END || r == Z_DATA_ERROR || r == Z_NEED_DICT || r == Z_MEM_ERROR ||
        (stream_.avail_in == inBefore && stream_.avail_out == outBefore)) {
      finished_ = true;
      break;
    }
  }
  return n - stream_.avail_out;
}

unsigned cFileInflate::read(void* dst, unsigned n) {
  uint8_t* out = static_cast<uint8_t*>(dst);
  unsigned delivered = 0;
  while (delivered < n) {
    if (readNext_ != readEnd_) {
      const unsigned take = std::min(n - delivered, unsigned(readEnd_ - readNext_));
      std::memcpy(out + delivered, readNext_, take);
      readNext_ += take;
      delivered += take;
      continue;
    }
    // Small reads (the typed values of object streams) are served from a
    // whole buffer of output, which zlib fills on its fast path; large ones
    // go straight to the caller.
    if (n - delivered >= kBufferSize) {
      const unsigned got = inflateInto(out + delivered, n - delivered);
      produced_ += got;
      delivered += got;
      if (got == 0) break;
    } else {
      const unsigned filled = inflateInto(output_.get(), kBufferSize);
      produced_ += filled;
      readNext_ = output_.get();
      readEnd_ = readNext_ + filled;
      if (filled == 0) break;
    }
  }
  // Like a plain file, the end shows only once a read comes up short.
  if (delivered < n) end_ = true;
  return delivered;
}

bool cFileInflate::write(const void*, unsigned) { return false; }

bool cFileInflate::seek(int, int) {
  TW_ASSERT(0);
  return false;
}

bool cFileInflate::flush() { return true; }
unsigned cFileInflate::tell() { return produced_ - unsigned(readEnd_ - readNext_); }
unsigned cFileInflate::size() { return 0; }
bool cFileInflate::eof() { return end_; }

}  // namespace Tarnwick::Util
