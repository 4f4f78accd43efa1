// The engine's log. Almost all code calls the two shorthands.
#pragma once

namespace Tarnwick::Util {

// Channel 1, level 16 (information).
void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Channel 1, level 2 (errors and warnings).
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Tarnwick::Util
