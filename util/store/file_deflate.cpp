/*
 * Compresses what is written through a single zlib stream and passes the output to the target file
 * through one fixed buffer. write() may leave input inside zlib, and flush() drives it out, so the
 * target is complete only up to the last flush. Reading, seeking and cloning are not supported.
 */
#include "util/store/file_deflate.h"

namespace Tarnwick::Util {

cRefPtr<cFile> cFileDeflate::create(cRefPtr<cFile> target) {
  return cRefPtr<cFile>(new cFileDeflate(std::move(target)));
}

cFileDeflate::cFileDeflate(cRefPtr<cFile> target)
    : target_(std::move(target)), buffer_(new (std::nothrow) uint8_t[kBufferSize]) {
  // zalloc, zfree and opaque stay null: zlib's own allocator.
  ready_ = target_ && buffer_ && deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK;
}

cFileDeflate::~cFileDeflate() {
  // The flush needs a live stream, so it comes before deflateEnd(); after a failed setup there is
  // nothing to release.
  if (ready_) {
    flush();
    deflateEnd(&stream_);
  }
}

cRefPtr<cFile> cFileDeflate::clone() { return nullptr; }

unsigned cFileDeflate::read(void*, unsigned) {
  TW_ASSERT(0);
  return 0;
}

bool cFileDeflate::write(const void* src, unsigned n) {
  if (!ready_) return false;
  stream_.next_in = static_cast<Bytef*>(const_cast<void*>(src));
  stream_.avail_in = n;
  while (stream_.avail_in > 0) {
    stream_.next_out = buffer_.get();
    stream_.avail_out = kBufferSize;
    const int r = deflate(&stream_, Z_NO_FLUSH);
    if (!TW_ASSERT(r != Z_STREAM_ERROR)) return false;
    const unsigned produced = kBufferSize - stream_.avail_out;
    // No output with room left means zlib took all the input into its window.
    if (produced == 0) break;
    if (!target_->write(buffer_.get(), produced)) return false;
  }
  // Counts uncompressed bytes, and only for a write that succeeded as a whole.
  total_ += n;
  return true;
}

bool cFileDeflate::seek(int, int) {
  TW_ASSERT(0);
  return false;
}

bool cFileDeflate::flush() {
  if (!ready_) return false;
  stream_.next_in = nullptr;
  stream_.avail_in = 0;
  for (;;) {
    stream_.next_out = buffer_.get();
    stream_.avail_out = kBufferSize;
    const int r = deflate(&stream_, Z_PARTIAL_FLUSH);
    if (!TW_ASSERT(r != Z_STREAM_ERROR)) return false;
    const unsigned produced = kBufferSize - stream_.avail_out;
    // One pass may fill the buffer with more output waiting, so the loop runs until a pass
    // produces nothing.
    if (produced == 0) return true;
    if (!target_->write(buffer_.get(), produced)) return false;
  }
}

unsigned cFileDeflate::tell() { return total_; }
unsigned cFileDeflate::size() { return total_; }
bool cFileDeflate::eof() { return true; }

}  // namespace Tarnwick::Util
