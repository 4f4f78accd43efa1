/*
 * Reads and sleeps first test an atomic flag and, with no source installed, go to the system clock
 * without taking a lock. With one installed, its callbacks run while sourceLock is held, so they
 * must not call back into these functions. The virtual clock is such a source: it keeps the one it
 * displaced and puts it back on uninstall.
 */
#include "platform/system/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>

namespace Tarnwick::Platform {

namespace {
std::mutex sourceLock;
tClockSource source_{};
// Fast path: most processes never install a source.
std::atomic<bool> hasSource_{false};

uint64_t monotonicNs() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * kClockFrequency + static_cast<uint64_t>(ts.tv_nsec);
}
}  // namespace

uint64_t clockNanoseconds() noexcept {
  if (hasSource_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(sourceLock);
    // The source may have been removed between the flag test and the lock, so it is checked again
    // here.
    if (source_.now) return source_.now(source_.user);
  }
  return monotonicNs();
}

void sleepMs(int ms) noexcept {
  if (ms <= 0) return;
  if (hasSource_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(sourceLock);
    if (source_.now) {
      if (source_.advance) source_.advance(source_.user, static_cast<uint64_t>(ms) * 1000000ull);
      return;
    }
  }
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep leaves the remaining time in ts, so the loop sleeps only what is
  // left.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

tClockSource clockSourceSet(const tClockSource* source) noexcept {
  std::lock_guard<std::mutex> lock(sourceLock);
  tClockSource previous = source_;
  source_ = source && source->now ? *source : tClockSource{};
  hasSource_.store(source_.now != nullptr, std::memory_order_release);
  return previous;
}

void cVirtualClock::install() noexcept {
  if (installed_) return;
  tClockSource mine{
      [](void* user) { return static_cast<cVirtualClock*>(user)->now_; },
      [](void* user, uint64_t ns) {
        auto* self = static_cast<cVirtualClock*>(user);
        self->now_ += ns;
        self->slept_ += ns;
      },
      this};
  previous_ = clockSourceSet(&mine);
  installed_ = true;
}

void cVirtualClock::uninstall() noexcept {
  if (!installed_) return;
  // Nested clocks must therefore be uninstalled in reverse order.
  clockSourceSet(&previous_);
  installed_ = false;
}

}  // namespace Tarnwick::Platform
