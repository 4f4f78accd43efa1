// printf-style formatting into bounded buffers and strings, independent of
// the process locale.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace Tarnwick::Util {

// Formats into a 16384-byte work buffer and copies it to dest the way strncpy
// does with `size`: at most `size` characters, the rest of `size` zero-filled,
// no terminator when the text fills it. Returns the full formatted length. A
// text of 16384 characters or more is a reported programming error and is cut
// to 16383. A size of 0 or less writes nothing.
int formatBuffer(char* dest, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int formatBufferV(char* dest, int size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

// At most 16383 characters.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// At most 1023 characters.
std::string formatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// vsnprintf in the C locale, whatever the process locale is.
int formatC(char* dest, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

}  // namespace Tarnwick::Util
