#include "util/system/stopwatch.h"

#include "platform/system/clock.h"

namespace Tarnwick::Util {

namespace {
// The counter is the monotonic nanosecond clock, whose rate is known; the
// fine "cycle" counter is the same clock, so no cycle-counter calibration
// (and no one-second stall at load) is needed.
constexpr int64_t kTicksPerMs = static_cast<int64_t>(Platform::kClockFrequency / 1000);
constexpr double kCyclesPerSecond = static_cast<double>(Platform::kClockFrequency);
constexpr double kCyclesPerMs = kCyclesPerSecond / 1000.0;

int32_t toMs(uint64_t counter) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(counter / static_cast<uint64_t>(kTicksPerMs)));
}
}  // namespace

cStopwatch::cStopwatch() noexcept { nowMs_ = toMs(Platform::clockNanoseconds()); }

int cStopwatch::tick() noexcept {
  int32_t previous = nowMs_;
  uint64_t raw = Platform::clockNanoseconds();
  nowMs_ = toMs(raw);
  counter_ = static_cast<double>(raw);
  // Wrap-safe: the difference of two 32-bit readings.
  deltaMs_ = static_cast<int32_t>(static_cast<uint32_t>(nowMs_) - static_cast<uint32_t>(previous));
  nowSeconds_ = static_cast<float>(nowMs_ * 0.001);
  deltaSeconds_ = static_cast<float>(deltaMs_ * 0.001);
  return deltaMs_;
}

void cStopwatch::reset() noexcept {
  nowMs_ = 0;
  deltaMs_ = 0;
  nowSeconds_ = 0;
  deltaSeconds_ = 0;
}

double cStopwatch::cycleMs() noexcept {
  lastCycleMs_ = static_cast<double>(Platform::clockNanoseconds()) / kCyclesPerMs;
  return lastCycleMs_;
}

int64_t cStopwatch::ticksPerMs() noexcept { return kTicksPerMs; }
double cStopwatch::cyclesPerMs() noexcept { return kCyclesPerMs; }

cStopwatch& frameClock() noexcept {
  static cStopwatch clock;
  return clock;
}

cStopwatch& updateClock() noexcept {
  static cStopwatch clock;
  return clock;
}

}  // namespace Tarnwick::Util
