// Provisional: the shorthands write to the debugger output until the log
// manager exists.
#include "util/system/log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/system/debug_output.h"

namespace Tarnwick::Util {

namespace {
void fallback(const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  Platform::debugOutput(text);
}
}  // namespace

void logInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fallback(format, args);
  va_end(args);
}

void logError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fallback(format, args);
  va_end(args);
}

}  // namespace Tarnwick::Util
