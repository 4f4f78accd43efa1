// cFileInflate: a read-only file that decompresses another file's bytes.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>

#include "util/file/file.h"

namespace Tarnwick::Util {

// Reads a zlib stream (with its header) forward only, asking the source for
// 16384 bytes at a time and decompressing up to 16384 bytes ahead of the
// reader. The end of the stream, a stream that stops without a
// final block (as cFileDeflate writes them), the end of the source and
// corrupt data all end the data quietly; the reader above meets the end.
// The decompressed bytes not yet read are the file's read window.
class cFileInflate final : public cFile {
 public:
  static constexpr unsigned kBufferSize = 16384;

  static cRefPtr<cFile> create(cRefPtr<cFile> source);
  ~cFileInflate() override;

  // The typed transfers stay visible beside the raw ones.
  using cFile::read;
  using cFile::write;

  cRefPtr<cFile> clone() override;
  unsigned read(void* dst, unsigned n) override;
  bool write(const void* src, unsigned n) override;
  bool seek(int offset, int whence) override;
  bool flush() override;
  // Decompressed bytes delivered so far.
  unsigned tell() override;
  // 0: the decompressed size is not stored anywhere.
  unsigned size() override;
  // True once a read has found the end.
  bool eof() override;

 private:
  explicit cFileInflate(cRefPtr<cFile> source);
  // Decompresses up to n bytes into dst; fewer once the data has ended.
  unsigned inflateInto(uint8_t* dst, unsigned n);

  cRefPtr<cFile> source_;
  // Decompressed bytes, delivered or in the window.
  uint32_t produced_ = 0;
  bool end_ = false;       // a read came up short
  bool finished_ = false;  // zlib will deliver nothing more
  z_stream stream_{};
  std::unique_ptr<uint8_t[]> buffer_;
  // Decompressed bytes; those not yet read form the read window.
  std::unique_ptr<uint8_t[]> output_;
  bool ready_ = false;  // the zlib stream was set up
};

}  // namespace Tarnwick::Util
