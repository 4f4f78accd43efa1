// Checks of preconditions that only the engine's own code can break.
//
// A failed check names the expression, the source file and the line, is
// reported on the debugger output and then lets the caller continue on its
// failure path: it never ends the process. TW_ASSERT yields the truth of the
// expression so that callers can write `if (!TW_ASSERT(p)) return false;`.
#pragma once

namespace Tarnwick::Util {

void assertFailed(const char* expression, const char* file, int line) noexcept;

// Number of failed checks since the process started; lets tests see that a
// programming error was reported.
unsigned assertFailures() noexcept;

// Developer traces: printf-style notes on unusual but handled situations.
// They are compiled out of the delivered system; the call sites document
// what happened.
[[gnu::format(printf, 1, 2)]] inline void debugTrace(const char*, ...) noexcept {}

}  // namespace Tarnwick::Util

#define TW_ASSERT(expr) \
  ((expr) ? true : (::Tarnwick::Util::assertFailed(#expr, __FILE__, __LINE__), false))
