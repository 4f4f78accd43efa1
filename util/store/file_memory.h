// cFileMemory: a read-only file over a block of memory that someone else owns.
#pragma once

#include <cstdint>

#include "util/file/file.h"

namespace Tarnwick::Util {

class cFileMemory : public cFile {
 public:
  // A file over the `size` bytes at `data`, starting at `position` (cut to
  // the size). The block must outlive the file and its clones.
  cFileMemory(const void* data, unsigned size, unsigned position = 0) noexcept;
  // The same, kept alive by `owner`: the file and its clones hold a
  // reference on it, so the block lives while any of them does.
  cFileMemory(const void* data, unsigned size, unsigned position, cRefPtr<const cRefCount> owner) noexcept;
  ~cFileMemory() override;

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
  const void* data() override;

 protected:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t position_;
  cRefPtr<const cRefCount> owner_;
};

}  // namespace Tarnwick::Util
