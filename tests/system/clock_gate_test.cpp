/*
 * Checks the stopwatch, the replaceable clock behind it, and the gates with their scoped lock. The
 * time tests install a virtual clock that moves only when told to or when something sleeps, so
 * expected times are exact and no test waits for them. The scoped lock is tried on a gate that
 * merely counts calls, while the mutex gate is tried with real threads, since its rules depend on
 * which thread calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/system/clock.h"
#include "util/base/debug.h"
#include "util/system/gate.h"
#include "util/system/stopwatch.h"

using namespace Tarnwick;
using Tarnwick::Util::cGate;
using Tarnwick::Util::cGateLock;
using Tarnwick::Util::cGateMutex;
using Tarnwick::Util::cStopwatch;

namespace {

// Nanoseconds in a millisecond, 64 bits wide so that products with large millisecond counts do not
// overflow.
constexpr uint64_t kMs = 1000000ull;

TEST(Stopwatch, TicksMeasureTheInjectedClockInWholeMilliseconds) {
  // The extra 123456 ns must vanish from the millisecond readings yet stay in counter(), which
  // keeps nanoseconds.
  Platform::cVirtualClock clock(5000 * kMs + 123456);
  clock.install();
  cStopwatch watch;
  EXPECT_EQ(watch.nowMs(), 5000);
  EXPECT_EQ(watch.deltaMs(), 0);

  clock.advanceMs(50);
  EXPECT_EQ(watch.tick(), 50);
  EXPECT_EQ(watch.deltaMs(), 50);
  EXPECT_NEAR(watch.deltaSeconds(), 0.05f, 1e-6f);
  EXPECT_EQ(watch.nowMs(), 5050);
  EXPECT_NEAR(watch.nowSeconds(), 5.05f, 1e-4f);
  EXPECT_DOUBLE_EQ(watch.counter(), static_cast<double>(5050 * kMs + 123456));
  EXPECT_EQ(static_cast<uint32_t>(watch.time()), 5050u);

  // Sub-millisecond movement does not show until it adds up to a millisecond.
  clock.set(clock.now() + kMs / 2);
  // The clock goes from 5050.123456 to 5050.623456 ms, still 5050 whole milliseconds; the next
  // half reaches 5051.123456 and so gives a tick of 1.
  EXPECT_EQ(watch.tick(), 0);
  clock.set(clock.now() + kMs / 2);
  EXPECT_EQ(watch.tick(), 1);
}

TEST(Stopwatch, ResetThenTickAnswersTheFullCounterTime) {
  Platform::cVirtualClock clock(777 * kMs);
  clock.install();
  cStopwatch watch;
  // Resetting sets the stopwatch's time to zero, not to the clock's present reading, so the next
  // tick spans all 777 ms.
  watch.reset();
  EXPECT_EQ(watch.nowMs(), 0);
  EXPECT_EQ(watch.nowSeconds(), 0.0f);
  EXPECT_EQ(watch.tick(), 777);
  EXPECT_EQ(watch.nowMs(), 777);
}

TEST(Stopwatch, DeltaStaysRightAcrossThe32BitWrap) {
  // Starts at 4294967286 ms, ten short of 2^32. Twenty more leave a 32-bit time of 10, and 10 -
  // 4294967286 modulo 2^32 is still 20.
  Platform::cVirtualClock clock((0xFFFFFFFFull - 9) * kMs);
  clock.install();
  cStopwatch watch;
  clock.advanceMs(20);
  EXPECT_EQ(watch.tick(), 20);
  EXPECT_EQ(static_cast<uint32_t>(watch.time()), 10u);
}

TEST(Stopwatch, ConstructionNeverWaitsForCalibration) {
  Platform::cVirtualClock clock(1000 * kMs);
  clock.install();
  // The first and later stopwatches of the module: none may sleep (a sleep
  // would move the virtual clock) and the fine counter is usable at once.
  cStopwatch first;
  cStopwatch second;
  Util::frameClock();
  Util::updateClock();
  EXPECT_EQ(clock.slept(), 0u);
  EXPECT_EQ(clock.now(), 1000 * kMs);
  EXPECT_GT(cStopwatch::cyclesPerMs(), 0.0);
  EXPECT_EQ(cStopwatch::ticksPerMs(), 1000000);

  // Unlike tick(), cycleMs() keeps fractions of a millisecond, hence the 2.5 below.
  double a = first.cycleMs();
  EXPECT_DOUBLE_EQ(a, 1000.0);
  EXPECT_DOUBLE_EQ(first.lastCycleMs(), a);
  clock.set(clock.now() + 2500000);  // 2.5 ms
  EXPECT_DOUBLE_EQ(first.cycleMs() - a, 2.5);
}

TEST(Stopwatch, ProcessClocksAreTwoSeparateStopwatches) {
  Platform::cVirtualClock clock(10 * kMs);
  clock.install();
  EXPECT_NE(&Util::frameClock(), &Util::updateClock());
  EXPECT_EQ(&Util::frameClock(), &Util::frameClock());
  // Both stopwatches outlive a single test, so they are zeroed before use. Only the frame clock is
  // ticked, reaching 10 + 5 = 15, while the other must stay at 0.
  Util::frameClock().reset();
  Util::updateClock().reset();
  clock.advanceMs(5);
  Util::frameClock().tick();
  EXPECT_EQ(Util::frameClock().nowMs(), 15);
  EXPECT_EQ(Util::updateClock().nowMs(), 0);
}

TEST(Clock, SleepAdvancesAnInstalledVirtualClockInsteadOfWaiting) {
  Platform::cVirtualClock clock(0);
  clock.install();
  Platform::sleepMs(3000);
  EXPECT_EQ(clock.now(), 3000 * kMs);
  EXPECT_EQ(clock.slept(), 3000 * kMs);
  clock.uninstall();
  // Back on the monotonic clock, which never goes backwards.
  uint64_t a = Platform::clockNanoseconds();
  uint64_t b = Platform::clockNanoseconds();
  EXPECT_LE(a, b);
  EXPECT_GT(a, 0u);
}

// A gate that counts its calls and refuses or grants as told.
class cCountingGate : public cGate {
 public:
  bool lock(int timeoutMs) override {
    ++locks;
    lastTimeout = timeoutMs;
    return grant;
  }
  void unlock() override { ++unlocks; }
  bool grant = true;
  int locks = 0, unlocks = 0, lastTimeout = 0;
};

TEST(GateLock, UnlocksOnlyWhatItLocked) {
  cCountingGate gate;
  {
    cGateLock lock(&gate, -1);
    EXPECT_TRUE(lock.locked());
    EXPECT_EQ(gate.lastTimeout, -1);
  }
  EXPECT_EQ(gate.unlocks, 1);

  gate.grant = false;
  {
    // The check below finds this line as __LINE__ - 2, so nothing may be inserted between the two.
    cGateLock lock(__FILE__, __LINE__, &gate, 0);
    EXPECT_FALSE(lock.locked());
    EXPECT_EQ(lock.line(), __LINE__ - 2);
  }
  // The refused attempt counts as a call to lock but must not be paired with an unlock.
  EXPECT_EQ(gate.locks, 2);
  EXPECT_EQ(gate.unlocks, 1);

  // A null gate must raise one assertion failure and leave the lock unheld. Comparing with the
  // count taken before keeps earlier failures out of the result.
  unsigned before = Util::assertFailures();
  {
    cGateLock lock(static_cast<cGate*>(nullptr), -1);
    EXPECT_FALSE(lock.locked());
  }
  EXPECT_EQ(Util::assertFailures(), before + 1);
}

// Runs f on another thread and waits for its answer.
template <class F>
auto onOtherThread(F f) {
  // f must return a value, and its type must be default-constructible. The join makes the thread's
  // write visible before the result is read.
  decltype(f()) result{};
  std::thread t([&] { result = f(); });
  t.join();
  return result;
}

TEST(GateMutex, IsRecursiveForItsOwnerAndExclusiveForOthers) {
  cGateMutex gate;
  ASSERT_TRUE(gate.lock(-1));
  EXPECT_TRUE(gate.lock(-1));  // the owner again
  EXPECT_TRUE(gate.lock(0));
  EXPECT_EQ(gate.depth(), 3);

  // These have to come from another thread, because the owner would simply be granted a deeper
  // lock.
  EXPECT_FALSE(onOtherThread([&] { return gate.lock(0); }));
  EXPECT_FALSE(onOtherThread([&] { return gate.lock(20); }));

  // Three locks need three unlocks; after these two the depth is still 1.
  gate.unlock();
  gate.unlock();
  EXPECT_FALSE(onOtherThread([&] { return gate.lock(0); }));  // still held once
  gate.unlock();
  EXPECT_EQ(gate.depth(), 0);

  // The thread that took the gate must also release it before ending, as no other thread can
  // unlock it.
  EXPECT_TRUE(onOtherThread([&] {
    bool got = gate.lock(0);
    if (got) gate.unlock();
    return got;
  }));
}

TEST(GateMutex, UnlockByAThreadThatDoesNotHoldItIsReportedAndIgnored) {
  cGateMutex gate("renderer");
  EXPECT_EQ(gate.name(), "renderer");
  ASSERT_TRUE(gate.lock(-1));
  unsigned before = Util::assertFailures();
  // The returned 0 only satisfies onOtherThread, which cannot store a void result.
  onOtherThread([&] {
    gate.unlock();
    return 0;
  });
  EXPECT_EQ(Util::assertFailures(), before + 1);
  EXPECT_FALSE(onOtherThread([&] { return gate.lock(0); }));  // still ours
  gate.unlock();

  gate.unlock();  // not held at all
  EXPECT_EQ(Util::assertFailures(), before + 2);
}

TEST(GateMutex, AWaiterGetsTheGateWhenTheOwnerLetsGo) {
  cGateMutex gate;
  ASSERT_TRUE(gate.lock(-1));
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    got = gate.lock(-1);
    gate.unlock();
  });
  while (gate.waiting() == 0) std::this_thread::yield();
  // A nonzero waiting() shows that the waiter has reached the gate, so false here means it was
  // held back and not merely slow to start.
  EXPECT_FALSE(got.load());
  // Has to come before the join: the waiter blocks without a time limit, so joining first would
  // hang.
  gate.unlock();
  waiter.join();
  EXPECT_TRUE(got.load());
  EXPECT_EQ(gate.waiting(), 0);
}

}  // namespace
