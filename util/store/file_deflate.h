// cFileDeflate: a write-only file that compresses into another file.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>

#include "util/file/file.h"

namespace Tarnwick::Util {

// Everything written is compressed with zlib (default level, zlib header) and
// handed to the target in pieces of at most 16384 bytes. The stream is never
// finished: it ends with the output of the last partial flush, which the
// destructor makes. That is enough for an inflater to deliver every byte; the
// compressed scene files have always ended that way.
class cFileDeflate : public cFile {
 public:
  static constexpr unsigned kBufferSize = 16384;

  static cRefPtr<cFile> create(cRefPtr<cFile> target);
  ~cFileDeflate() override;

  // The typed transfers stay visible beside the raw ones.
  using cFile::read;
  using cFile::write;

  cRefPtr<cFile> clone() override;
  unsigned read(void* dst, unsigned n) override;
  // False when the compressor could not be set up or the target refused
  // bytes; the compressor's state is not restored after that.
  bool write(const void* src, unsigned n) override;
  bool seek(int offset, int whence) override;
  // A partial flush: every byte written so far can be decompressed.
  bool flush() override;
  unsigned tell() override;
  unsigned size() override;
  bool eof() override;

 private:
  explicit cFileDeflate(cRefPtr<cFile> target);

  cRefPtr<cFile> target_;
  uint32_t total_ = 0;
  z_stream stream_{};
  std::unique_ptr<uint8_t[]> buffer_;
  bool ready_ = false;  // the zlib stream was set up
};

}  // namespace Tarnwick::Util
