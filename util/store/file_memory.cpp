/*
 * Serves reads straight from a block of memory by moving a position between 0 and the size. Clones
 * share the block and its owner but keep their own position; writing and flushing report false.
 */
#include "util/store/file_memory.h"

#include <cstring>

namespace Tarnwick::Util {

cFileMemory::cFileMemory(const void* data, unsigned size, unsigned position) noexcept
    : cFileMemory(data, size, position, nullptr) {}

// The members are set in declaration order, so size_ is settled, 0 for a null block, before
// position_ is cut to it.
cFileMemory::cFileMemory(const void* data, unsigned size, unsigned position,
                         cRefPtr<const cRefCount> owner) noexcept
    : data_(static_cast<const uint8_t*>(data)),
      size_(data ? size : 0),
      position_(position < size_ ? position : size_),
      owner_(std::move(owner)) {}

cFileMemory::~cFileMemory() = default;

cRefPtr<cFile> cFileMemory::clone() {
  return cRefPtr<cFile>(new cFileMemory(data_, size_, position_, owner_));
}

unsigned cFileMemory::read(void* dst, unsigned n) {
  // position_ never exceeds size_, so the difference cannot wrap.
  const uint32_t available = size_ - position_;
  if (n > available) n = available;
  // Leaves before memcpy, which must not be given a null pointer even for zero bytes.
  if (n == 0) return 0;
  std::memcpy(dst, data_ + position_, n);
  position_ += n;
  return n;
}

bool cFileMemory::write(const void*, unsigned) { return false; }

bool cFileMemory::seek(int offset, int whence) {
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t(position_) + offset; break;
    case 2: target = int64_t(size_) + offset; break;
    default: return true;
  }
  // With size 10 and position 4, moving by -6 gives -2, so the position becomes 10, not 0.
  position_ = (target < 0 || target > int64_t(size_)) ? size_ : uint32_t(target);
  return true;
}

bool cFileMemory::flush() { return false; }
unsigned cFileMemory::tell() { return position_; }
unsigned cFileMemory::size() { return size_; }
bool cFileMemory::eof() { return position_ == size_; }
const void* cFileMemory::data() { return data_; }

}  // namespace Tarnwick::Util
