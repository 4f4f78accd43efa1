// GUID text forms, BSTR allocation, and UTF-8 <-> UTF-16 conversion against
// vectors made with Python's codecs (make_utf16_vectors.py).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/types.h"

using namespace Tarnwick::Platform;

namespace {

TEST(Guid, TextFormRoundTripsAndRejectsEverythingElse) {
  constexpr GUID g = guid("{22867781-09AF-4C96-BFC1-2CD83EDCAF82}");
  EXPECT_EQ(g.Data1, 0x22867781u);
  EXPECT_EQ(g.Data2, 0x09AF);
  // The last eight bytes keep the order of the text: group BFC1 starts Data4 with 0xBF, and the
  // closing 82 is Data4[7].
  EXPECT_EQ(g.Data4[0], 0xBF);
  EXPECT_EQ(g.Data4[7], 0x82);
  EXPECT_EQ(guidText(g), "{22867781-09AF-4C96-BFC1-2CD83EDCAF82}");
  GUID back;
  // Lower-case digits parse to the same GUID, though guidText writes upper case.
  ASSERT_TRUE(guidParse("{22867781-09af-4c96-bfc1-2cd83edcaf82}", back));
  EXPECT_EQ(back, g);

  // guid() takes this text without braces; guidParse refuses the unbraced form in the list below.
  const GUID untouched = guid("00000000-0000-0000-C000-000000000046");
  for (const char* bad : {"", "22867781-09AF-4C96-BFC1-2CD83EDCAF82", "{22867781-09AF-4C96-BFC1-2CD83EDCAF8}",
                          "{22867781-09AF-4C96-BFC1-2CD83EDCAF820}", "{22867781+09AF-4C96-BFC1-2CD83EDCAF82}",
                          "{2286778G-09AF-4C96-BFC1-2CD83EDCAF82}", "{22867781-09AF-4C96-BFC1-2CD83EDCAF82} "}) {
    GUID out = untouched;
    EXPECT_FALSE(guidParse(bad, out)) << bad;
    // A failed parse leaves the output as it was, so a caller's default survives.
    EXPECT_EQ(out, untouched);
  }
  EXPECT_FALSE(guidParse(nullptr, back));
}

TEST(Bstr, LengthPrefixTerminatorAndNull) {
  // The length is given because the literal holds a zero at index 2, where a search for the
  // terminator would stop.
  BSTR b = SysAllocStringLen(u"ab\0cd", 5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 5u);
  EXPECT_EQ(SysStringByteLen(b), 10u);
  uint32_t prefix;
  // The prefix counts bytes, not characters: 5 units of 2 bytes make 10.
  std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 10u);
  EXPECT_EQ(b[5], 0);  // terminated after the counted characters
  EXPECT_EQ(b[2], 0);  // and may hold zeros inside
  SysFreeString(b);

  BSTR odd = SysAllocStringByteLen("xyz", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  // Three bytes hold one whole 16-bit unit, so the character length rounds down: 3 / 2 = 1.
  EXPECT_EQ(SysStringLen(odd), 1u);
  EXPECT_EQ(reinterpret_cast<char*>(odd)[3], 0);
  SysFreeString(odd);

  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
  EXPECT_EQ(bstrToUtf8(nullptr), "");
  // Lengths beyond what a 32-bit byte count holds fail, never wrap.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
  // This count fits in 32 bits by itself, but not once a prefix and a terminator are added to it.
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);

  BSTR r = SysAllocString(u"old text");
  // The source lies inside the string being replaced, so its characters have to be copied before
  // the old block is freed.
  ASSERT_TRUE(SysReAllocStringLen(&r, r + 4, 4));  // from its own characters
  EXPECT_EQ(std::u16string(r), u"text");
  SysFreeString(r);
}

// Two hex digits make a byte, so "c3a9" gives C3 A9. "-" stands for no bytes, since a field read
// with >> cannot be empty.
std::vector<uint8_t> bytesOf(const std::string& hex) {
  std::vector<uint8_t> out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Units are hex numbers split by commas: "d83d,de00" gives one surrogate pair.
std::u16string unitsOf(const std::string& list) {
  std::u16string out;
  if (list == "-") return out;
  std::stringstream s(list);
  for (std::string unit; std::getline(s, unit, ',');) out += static_cast<char16_t>(std::stoi(unit, nullptr, 16));
  return out;
}

TEST(Bstr, Utf8ConversionsMatchPythonCodecs) {
  std::ifstream in(std::string(TW_COM_TEST_DIR) + "/utf16_vectors.txt");
  ASSERT_TRUE(in);
  int rows = 0;
  for (std::string utf8Hex, utf16, backHex; in >> utf8Hex >> utf16 >> backHex; ++rows) {
    std::vector<uint8_t> raw = bytesOf(utf8Hex);
    std::string text(raw.begin(), raw.end());
    std::u16string expected = unitsOf(utf16);
    std::vector<uint8_t> backRaw = bytesOf(backHex);
    SCOPED_TRACE(utf8Hex);

    cBstr b(text);
    ASSERT_EQ(b.length(), expected.size());
    EXPECT_EQ(std::u16string(b.get(), b.length()), expected);
    // The way back has its own column, so a row may expect other bytes than it began with.
    EXPECT_EQ(b.utf8(), std::string(backRaw.begin(), backRaw.end()));
  }
  // A short or malformed file ends the loop without an error; the fixed count catches that.
  EXPECT_EQ(rows, 15);

  // An unpaired surrogate becomes U+FFFD; a pair split by the end too.
  EXPECT_EQ(utf8FromUtf16(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8FromUtf16(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

}  // namespace
