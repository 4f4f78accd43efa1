// Large blocks that are read at random: allocated on 2 MB boundaries with
// transparent huge pages asked of the kernel, so that walking a structure of
// a hundred megabytes costs few page-table walks.
#pragma once

#include <cstddef>

namespace Tarnwick::Platform {

// At least `size` bytes, aligned to 64 bytes (to 2 MB from 2 MB on, where
// huge pages are asked for); null when there is no memory. Blocks below
// 2 MB are plain aligned allocations.
void* largeBlockAllocate(size_t size) noexcept;
// Frees a block of largeBlockAllocate; null does nothing.
void largeBlockFree(void* block) noexcept;

}  // namespace Tarnwick::Platform
