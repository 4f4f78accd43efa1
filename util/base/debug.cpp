/*
 * Counts failed checks in an atomic and writes each one to the debug output, cut at 511
 * characters.
 */
#include "util/base/debug.h"

#include <atomic>
#include <cstdio>

#include "platform/system/debug_output.h"

namespace Tarnwick::Util {

namespace {
std::atomic<unsigned> failures{0};
}

void assertFailed(const char* expression, const char* file, int line) noexcept {
  // Relaxed order is enough, as the count guards no other data.
  failures.fetch_add(1, std::memory_order_relaxed);
  char text[512];
  std::snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
  Platform::debugOutput(text);
}

unsigned assertFailures() noexcept { return failures.load(std::memory_order_relaxed); }

}  // namespace Tarnwick::Util
