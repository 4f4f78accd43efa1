// Stopwatches: whole milliseconds of the monotonic counter, read when ticked.
//
// The frame clock and the update clock are the process clocks: the
// application ticks both once per frame, and the update clock's time is "now"
// for component and connection updates.
#pragma once

#include <cstdint>

#include "util/base/types.h"

namespace Tarnwick::Util {

class cStopwatch {
 public:
  // Starts at the current time, with a delta of 0.
  cStopwatch() noexcept;

  // Takes a reading; returns the milliseconds since the previous one.
  int tick() noexcept;
  // Back to time 0: the next tick() answers the full counter time.
  void reset() noexcept;
  // The fine counter in milliseconds (fractions kept); also stored for
  // lastCycleMs().
  double cycleMs() noexcept;
  double lastCycleMs() const noexcept { return lastCycleMs_; }

  int32_t nowMs() const noexcept { return nowMs_; }
  int32_t deltaMs() const noexcept { return deltaMs_; }
  float nowSeconds() const noexcept { return nowSeconds_; }
  float deltaSeconds() const noexcept { return deltaSeconds_; }
  // The raw counter value of the last reading.
  double counter() const noexcept { return counter_; }
  // nowMs() as an engine time.
  Base::tTime time() const noexcept { return Base::tTime(static_cast<uint32_t>(nowMs_)); }

  // Counter ticks per millisecond, and the fine counter's rate; both known
  // without any calibration wait.
  static int64_t ticksPerMs() noexcept;
  static double cyclesPerMs() noexcept;

 private:
  int32_t nowMs_ = 0;
  int32_t deltaMs_ = 0;
  float nowSeconds_ = 0;
  float deltaSeconds_ = 0;
  double counter_ = 0;
  double lastCycleMs_ = 0;
};

// The process clocks of this module.
cStopwatch& frameClock() noexcept;
cStopwatch& updateClock() noexcept;

}  // namespace Tarnwick::Util
