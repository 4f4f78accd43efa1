#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/system/stack.h"

using namespace Tarnwick;

namespace {

constexpr size_t kSize = size_t(256) << 10;

// The bytes of this frame's stack lie at and below the frame address.
uintptr_t frameHere() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

// Fills most of what is left of the stack with `mark`, waits at `meet` (when
// given) for the other runs to do the same, and says whether the bytes are
// still its own.
__attribute__((noinline)) bool fillAndKeep(uint8_t mark, std::latch* meet) {
  std::vector<uint8_t> expected(kSize / 2, mark);
  volatile uint8_t* fill = static_cast<uint8_t*>(__builtin_alloca(kSize / 2));
  for (size_t i = 0; i < kSize / 2; ++i) fill[i] = mark;
  if (meet) meet->arrive_and_wait();
  return std::memcmp(const_cast<uint8_t*>(fill), expected.data(), kSize / 2) == 0;
}

}  // namespace

// The body runs to its end on another thread with the stack asked for, the
// caller waiting, run after run; what it throws comes out of the call.
TEST(StackRun, RunsOnAStackOfTheSizeAskedWhileTheCallerWaits) {
  for (int round = 0; round < 3; ++round) {
    std::thread::id ran;
    size_t remaining = 0;
    ASSERT_TRUE(Platform::stackRun(kSize, [&] {
      ran = std::this_thread::get_id();
      remaining = Platform::stackRemaining();
    }));
    EXPECT_NE(ran, std::this_thread::get_id());
    EXPECT_LE(remaining, kSize);
    EXPECT_GT(remaining, kSize - (size_t(64) << 10));
    EXPECT_TRUE(Platform::stackRun(kSize, [] { EXPECT_TRUE(fillAndKeep(uint8_t(0xA5), nullptr)); }));
  }
  EXPECT_THROW(Platform::stackRun(kSize, [] { throw std::runtime_error("from the body"); }), std::runtime_error);
  bool after = false;
  EXPECT_TRUE(Platform::stackRun(kSize, [&] { after = true; }));
  EXPECT_TRUE(after);
}

// A run inside a run, and runs side by side on several threads, each have a
// stack of their own: nothing one writes on its stack reaches another's.
TEST(StackRun, NestedAndSideBySideRunsEachHaveAStackOfTheirOwn) {
  ASSERT_TRUE(Platform::stackRun(kSize, [] {
    const uintptr_t outer = frameHere(), outerLow = outer - Platform::stackRemaining();
    EXPECT_TRUE(Platform::stackRun(kSize, [&] {
      const uintptr_t inner = frameHere();
      EXPECT_TRUE(inner < outerLow || inner > outer + kSize) << "the inner run is on the outer's stack";
    }));
  }));

  constexpr int kRuns = 4;
  std::latch meet(kRuns);
  std::vector<int> kept(kRuns, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i)
    threads.emplace_back([&, i] {
      const bool ran = Platform::stackRun(kSize, [&] { kept[i] = fillAndKeep(uint8_t(i + 1), &meet); });
      if (!ran) meet.count_down();
    });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kRuns; ++i) EXPECT_TRUE(kept[i]) << "run " << i;
}
