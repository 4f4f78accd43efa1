/*
 * Keeps the free part of the block as a map from start address to byte count. Allocation and
 * release round sizes alike, so a caller that gives back the size it asked for returns the whole
 * range.
 */
#include "renderer_opengl/range_allocator.h"

#include <iterator>

namespace Tarnwick::Renderer_OpenGL {

namespace {

int granules(int n) { return (n + cRangeAllocator::kGranule - 1) & ~(cRangeAllocator::kGranule - 1); }

}  // namespace

void cRangeAllocator::init(void* base, int size) {
  base_ = static_cast<uint8_t*>(base);
  capacity_ = size > 0 ? size & ~(kGranule - 1) : 0;
  used_ = 0;
  freeRanges_.clear();
  freeRanges_.emplace(base_, capacity_);
}

cRangeAllocator::tRanges::iterator cRangeAllocator::firstFit(int n) {
  auto range = freeRanges_.begin();
  while (range != freeRanges_.end() && range->second < n) ++range;
  return range;
}

void* cRangeAllocator::allocate(int n) {
  // Capacity is a multiple of the granule, so a size that passes here still fits after rounding
  // up.
  if (n < 0 || n > capacity_) return nullptr;
  n = granules(n);
  const auto range = firstFit(n);
  if (range == freeRanges_.end()) return nullptr;
  used_ += n;
  // With 64 bytes free at the start, a request for 20 takes 32 and returns start + 32.
  uint8_t* start = range->first;
  if (range->second == n) {
    freeRanges_.erase(range);
    return start;
  }
  // The tail: the free range keeps its start, and so its key.
  range->second -= n;
  return start + range->second;
}

void cRangeAllocator::free(void* p, int n) {
  if (!p || n < 0) return;
  n = granules(n);
  used_ -= n;
  auto* start = static_cast<uint8_t*>(p);
  auto next = freeRanges_.lower_bound(start);
  tRanges::iterator current;
  if (next != freeRanges_.begin() && std::prev(next)->first + std::prev(next)->second == start) {
    current = std::prev(next);
    current->second += n;
  } else {
    current = freeRanges_.emplace_hint(next, start, n);
  }
  // Runs after the join with the lower neighbour, so a range filling a gap fuses all three into
  // one.
  if (next != freeRanges_.end() && current->first + current->second == next->first) {
    current->second += next->second;
    freeRanges_.erase(next);
  }
}

}  // namespace Tarnwick::Renderer_OpenGL
