/*
 * Pushes the printf-style helpers to their size limits and compares the text kept, the length
 * returned and the change in assertFailures(). Tests that use that counter read it first and check
 * the difference, so failures counted earlier do not disturb them. viaV turns a plain argument
 * list into the va_list that formatStringV takes.
 */
#include "util/base/format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/comma_locale.h"
#include "util/base/debug.h"

using namespace Tarnwick::Util;

namespace {

TEST(Format, FormatStringCutsAt16383AndReports) {
  EXPECT_EQ(formatString("%s-%d", "a", 7), "a-7");
  std::string big(20000, 'x');
  unsigned before = assertFailures();
  EXPECT_EQ(formatString("%s", big.c_str()).size(), 16383u);
  EXPECT_EQ(assertFailures(), before + 1);
}

std::string viaV(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = formatStringV(format, args);
  va_end(args);
  return s;
}

TEST(Format, FormatStringVKeepsTheFirst1023) {
  std::string text(1500, 'y');
  unsigned before = assertFailures();
  EXPECT_EQ(viaV("%s", text.c_str()), text.substr(0, 1023));
  EXPECT_EQ(assertFailures(), before);
  // Past the shared work buffer's size it is the same reported error as for
  // formatString.
  std::string big(20000, 'x');
  EXPECT_EQ(viaV("%s", big.c_str()), big.substr(0, 1023));
  EXPECT_EQ(assertFailures(), before + 1);
}

TEST(Format, FormatBufferCopiesLikeStrncpy) {
  char dest[6];
  std::memset(dest, '#', sizeof dest);
  // The result is the full formatted length, 5 for 12345, although 4 bytes are stored. No
  // terminator follows them, so dest[4] keeps its '#'.
  EXPECT_EQ(formatBuffer(dest, 4, "%d", 12345), 5);
  EXPECT_EQ(std::string(dest, 4), "1234");
  EXPECT_EQ(dest[4], '#');

  std::memset(dest, '#', sizeof dest);
  EXPECT_EQ(formatBuffer(dest, 4, "%d", 12), 2);
  EXPECT_EQ(std::string(dest, 4), std::string("12\0\0", 4));

  std::memset(dest, '#', sizeof dest);
  // A zero or negative size writes nothing but still gives the length.
  EXPECT_EQ(formatBuffer(dest, 0, "%d", 12), 2);
  EXPECT_EQ(formatBuffer(dest, -3, "%d", 12), 2);
  EXPECT_EQ(dest[0], '#');
}

TEST(Format, IgnoresTheProcessLocale) {
  Tarnwick::Test::cCommaLocale locale;
  ASSERT_TRUE(locale.active()) << Tarnwick::Test::cCommaLocale::kMissing;
  EXPECT_EQ(formatString("%g", 0.5), "0.5");
}

}  // namespace
