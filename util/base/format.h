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

// sscanf in the C locale: the number of items assigned (EOF when the text
// ends before the first conversion).
int scanC(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// One row of a name table; a table ends with a row whose name is null.
struct tNameValue {
  const char* name;
  int value;
};

// The value of the first row whose name equals `name` in ASCII letters of
// any case, else `fallback`. The label is for the caller's messages only.
int valueFromName(const char* name, const tNameValue* table, int fallback, const char* label = nullptr);
// The name of the first row with this value, else `fallback`.
const char* nameFromValue(int value, const tNameValue* table, const char* fallback);

// The system's message for the calling thread's last failure: a pending
// dynamic-loader message if there is one (reading it clears it), else the
// text of errno in the C locale; each ends with a line end. The empty text
// when errno is 0 and no loader message is pending.
std::string lastErrorText();

}  // namespace Tarnwick::Util
