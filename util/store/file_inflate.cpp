#include "util/store/file_inflate.h"

namespace Tarnwick::Util {

cRefPtr<cFile> cFileInflate::create(cRefPtr<cFile> source) {
  return cRefPtr<cFile>(new cFileInflate(std::move(source)));
}

cFileInflate::cFileInflate(cRefPtr<cFile> source)
    : source_(std::move(source)), buffer_(new (std::nothrow) uint8_t[kBufferSize]) {
  stream_.next_in = buffer_.get();
  stream_.avail_in = 0;
  ready_ = source_ && buffer_ && inflateInit(&stream_) == Z_OK;
}

cFileInflate::~cFileInflate() {
  if (ready_) inflateEnd(&stream_);
}

cRefPtr<cFile> cFileInflate::clone() { return nullptr; }

unsigned cFileInflate::read(void* dst, unsigned n) {
  if (!ready_) {
    end_ = true;
    return 0;
  }
  stream_.next_out = static_cast<Bytef*>(dst);
  stream_.avail_out = n;
  while (stream_.avail_out > 0) {
    if (stream_.avail_in == 0) {
      stream_.next_in = buffer_.get();
      stream_.avail_in = source_->read(buffer_.get(), kBufferSize);
      if (stream_.avail_in > kBufferSize) stream_.avail_in = 0;  // a source that misreports
    }
    const uInt inBefore = stream_.avail_in, outBefore = stream_.avail_out;
    const int r = inflate(&stream_, Z_NO_FLUSH);
    if (r == Z_STREAM_ERROR) return 0;
    // The data ends at the end of the zlib stream, at corrupt data, and when
    // a call can make no progress at all: the source has nothing more (a
    // stream without a final block ends that way). A call that only
    // consumes input, such as a block header cut by the end of the buffer,
    // is progress and the loop goes on.
    if (r == Z_STREAM_END || r == Z_DATA_ERROR || r == Z_NEED_DICT || r == Z_MEM_ERROR ||
        (stream_.avail_in == inBefore && stream_.avail_out == outBefore)) {
      // Like a plain file, the end shows only once a read comes up short.
      if (stream_.avail_out > 0) end_ = true;
      break;
    }
  }
  const unsigned delivered = n - stream_.avail_out;
  total_ += delivered;
  return delivered;
}

bool cFileInflate::write(const void*, unsigned) { return false; }

bool cFileInflate::seek(int, int) {
  TW_ASSERT(0);
  return false;
}

bool cFileInflate::flush() { return true; }
unsigned cFileInflate::tell() { return total_; }
unsigned cFileInflate::size() { return 0; }
bool cFileInflate::eof() { return end_; }

}  // namespace Tarnwick::Util
