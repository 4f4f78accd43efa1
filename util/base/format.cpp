/*
 * Formats and scans text under the C locale, so the user's locale can't change a decimal point,
 * and maps names to values and back. The printf-style functions all end in formatC, which switches
 * the locale for that one call. Text goes through a stack buffer first, and a failed format
 * becomes an empty string and is reported through assertFailed.
 */
#include "util/base/format.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <locale.h>

#include "util/base/debug.h"
#include "util/base/text.h"

namespace Tarnwick::Util {

namespace {

constexpr int kWorkSize = 16384;

locale_t cLocale() {
  // Made once on first use and kept, since threads may have it installed at any time.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

// Switches the calling thread to the C locale for its lifetime.
class cCLocaleScope {
 public:
  cCLocaleScope() : previous_(uselocale(cLocale())) {}
  ~cCLocaleScope() { uselocale(previous_); }
  cCLocaleScope(const cCLocaleScope&) = delete;
  cCLocaleScope& operator=(const cCLocaleScope&) = delete;

 private:
  locale_t previous_;
};

// A text that would not fit the work buffer (or a format that fails) is a
// programming error of the caller.
void reportTooLong(int n) {
  // n excludes the terminator, so 16383 characters still fit and 16384 are already cut.
  if (n < 0 || n >= kWorkSize) assertFailed("n < sizeof(tmp)", __FILE__, __LINE__);
}

int formatWork(char (&work)[kWorkSize], const char* format, va_list args) {
  int n = formatC(work, sizeof work, format, args);
  if (n < 0) work[0] = 0;
  reportTooLong(n);
  return n;
}

}  // namespace

int formatC(char* dest, size_t size, const char* format, va_list args) {
  cCLocaleScope scope;
  return std::vsnprintf(dest, size, format, args);
}

int formatBufferV(char* dest, int size, const char* format, va_list args) {
  char work[kWorkSize];
  int n = formatWork(work, format, args);
  // The returned n is the length of the whole text, even when dest is null or holds less.
  if (dest && size > 0) std::strncpy(dest, work, static_cast<size_t>(size));
  return n;
}

int formatBuffer(char* dest, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = formatBufferV(dest, size, format, args);
  va_end(args);
  return n;
}

std::string formatString(const char* format, ...) {
  char work[kWorkSize];
  va_list args;
  va_start(args, format);
  formatWork(work, format, args);
  va_end(args);
  return std::string(work);
}

int scanC(const char* text, const char* format, ...) {
  if (!text) return EOF;
  cCLocaleScope scope;
  va_list args;
  va_start(args, format);
  int n = std::vsscanf(text, format, args);
  va_end(args);
  return n;
}

namespace {

bool equalsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (asciiLower(*a) != asciiLower(*b)) return false;
  // At least one text has ended here, so "Fly" against "Fl" compares 'y' with 0 and differs.
  return *a == *b;
}

}  // namespace

int valueFromName(const char* name, const tNameValue* table, int fallback, const char*) {
  if (!name || !table) return fallback;
  // A null name ends the table; of duplicate entries the first wins.
  for (; table->name; ++table)
    if (equalsNoCase(table->name, name)) return table->value;
  return fallback;
}

const char* nameFromValue(int value, const tNameValue* table, const char* fallback) {
  if (!table) return fallback;
  for (; table->name; ++table)
    if (table->value == value) return table->name;
  return fallback;
}

std::string lastErrorText() {
  // Read errno before dlerror(), which might change it. A pending loader error takes precedence,
  // and reading it clears it.
  const int code = errno;
  if (const char* loader = dlerror()) return std::string(loader) + "\n";
  if (code == 0) return std::string();
  return std::string(strerror_l(code, cLocale())) + "\n";
}

std::string formatStringV(const char* format, va_list args) {
  char buffer[1024];
  int n = formatC(buffer, sizeof buffer, format, args);
  if (n < 0) buffer[0] = 0;
  reportTooLong(n);
  return std::string(buffer);
}

}  // namespace Tarnwick::Util
