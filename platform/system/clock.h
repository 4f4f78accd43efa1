// The time base of the engine: a monotonic nanosecond counter, a sleep, and a
// way for tests to replace both with a virtual clock.
//
// While a clock source is installed, clockNanoseconds() answers from it and
// sleepMs() advances it instead of sleeping, so code that waits on time runs
// instantly and deterministically under test.
#pragma once

#include <cstdint>

namespace Tarnwick::Platform {

// Counter frequency of clockNanoseconds(), in ticks per second.
constexpr uint64_t kClockFrequency = 1000000000ull;

// Nanoseconds of CLOCK_MONOTONIC, or of the installed clock source.
uint64_t clockNanoseconds() noexcept;

// Blocks the calling thread for ms milliseconds (0 or less returns at once);
// under an installed clock source it advances that source instead.
void sleepMs(int ms) noexcept;

// A replacement clock. `now` answers the current time in nanoseconds;
// `advance` is called by sleepMs with the nanoseconds to move on (it may be
// null, in which case sleepMs returns at once).
struct tClockSource {
  uint64_t (*now)(void* user);
  void (*advance)(void* user, uint64_t nanoseconds);
  void* user;
};

// Installs a clock source for this module (null restores the monotonic
// clock). Returns the previous one (all-null fields for the real clock).
tClockSource clockSourceSet(const tClockSource* source) noexcept;

// A ready-made virtual clock for tests: starts where it is set and moves
// only when told to (or when something sleeps while it is installed).
class cVirtualClock {
 public:
  explicit cVirtualClock(uint64_t startNs = 0) noexcept : now_(startNs) {}
  ~cVirtualClock() { uninstall(); }
  cVirtualClock(const cVirtualClock&) = delete;
  cVirtualClock& operator=(const cVirtualClock&) = delete;

  void install() noexcept;
  void uninstall() noexcept;
  uint64_t now() const noexcept { return now_; }
  void set(uint64_t ns) noexcept { now_ = ns; }
  void advanceMs(uint64_t ms) noexcept { now_ += ms * 1000000ull; }
  // Total nanoseconds that sleepMs() skipped while this clock was installed.
  uint64_t slept() const noexcept { return slept_; }

 private:
  uint64_t now_;
  uint64_t slept_ = 0;
  bool installed_ = false;
  tClockSource previous_{};
};

}  // namespace Tarnwick::Platform
