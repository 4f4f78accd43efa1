/*
 * Size alone picks the alignment, and both kinds come from aligned_alloc, so a single free serves
 * them.
 */
#include "platform/system/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace Tarnwick::Platform {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLine = 64;
size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }
}  // namespace

void* largeBlockAllocate(size_t size) noexcept {
  // Keeps the rounding below from wrapping past SIZE_MAX.
  if (size > SIZE_MAX - kHugePage) return nullptr;
  // Sizes go up to whole multiples of the alignment: 0 and 1 become 64, 65 becomes 128.
  if (size < kHugePage) return std::aligned_alloc(kLine, roundUp(size == 0 ? 1 : size, kLine));
  const size_t whole = roundUp(size, kHugePage);
  void* block = std::aligned_alloc(kHugePage, whole);
  // Only advice: without huge pages the block works the same.
  if (block) madvise(block, whole, MADV_HUGEPAGE);
  return block;
}

void largeBlockFree(void* block) noexcept { std::free(block); }

}  // namespace Tarnwick::Platform
