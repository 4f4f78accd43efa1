// Byte ranges of one fixed block of memory that the allocator does not own:
// the driver memory behind the vertex-array-range pool. Ranges come in
// 16-byte granules, first fit by address, each allocation taken from the
// tail of the free range it splits; freed ranges merge with free
// neighbours. Allocated ranges are not recorded: the caller gives the size
// back when it frees.
#pragma once

#include <cstdint>
#include <map>

namespace Tarnwick::Renderer_OpenGL {

class cRangeAllocator {
 public:
  using tRanges = std::map<uint8_t*, int>;  // free ranges: start -> bytes

  // Manages `size` bytes from `base`, rounded down to whole granules, all
  // free.
  void init(void* base, int size);
  // `n` bytes rounded up to whole granules; null when no free range is
  // large enough. allocate(0) answers the end of the first free range and
  // changes nothing.
  void* allocate(int n);
  // Returns a range; `n` is the size it was allocated with. Null is
  // ignored.
  void free(void* p, int n);
  // The first free range, by address, of at least `n` bytes; end() when
  // none.
  tRanges::iterator firstFit(int n);

  uint8_t* base() const { return base_; }
  int capacity() const { return capacity_; }
  int used() const { return used_; }
  const tRanges& freeRanges() const { return freeRanges_; }

  static constexpr int kGranule = 16;

 private:
  uint8_t* base_ = nullptr;
  int capacity_ = 0;
  int used_ = 0;
  tRanges freeRanges_;
};

}  // namespace Tarnwick::Renderer_OpenGL
