// Text on its way to a terminal: what a log line and the terminal's view
// show of control characters, with the bytes that make no UTF-8 character
// told from those that do as Python's UTF-8 decoder tells them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/system/text_visible.h"

namespace {

using Tarnwick::Platform::textHasControls;
using Tarnwick::Platform::textOneLine;
using Tarnwick::Platform::textVisibleAppend;

// The line textOneLine makes of `text` within `capacity` bytes.
std::string oneLine(const std::string& text, size_t capacity) {
  std::string buffer = text;
  buffer.resize(std::max(capacity, text.size() + 1), '#');
  const size_t length = textOneLine(buffer.data(), text.size(), capacity);
  EXPECT_EQ(buffer[length], '\0');
  return buffer.substr(0, length);
}

std::string visible(const std::string& text) {
  std::string out;
  textVisibleAppend(out, text.data(), text.size());
  return out;
}

// A byte 0x80 to 0x9f that is part of no well-formed UTF-8 character is a
// C1 control to a terminal that takes 8-bit controls: it is escaped, as
// the UTF-8 form of the same controls is. Well-formed characters, those
// whose continuation bytes lie in 0x80 to 0x9f among them, stay as they are.
TEST(TextVisible, BytesOfNoCharacterInTheC1RangeAreControls) {
  const struct {
    std::string text, line, shown;  // line: textOneLine's, less its line end; shown: textVisibleAppend's
  } rows[] = {
      {"\x80", "\\x80", "?"},
      {"\x9b" "2J", "\\x9b" "2J", "?2J"},
      {"\x9f", "\\x9f", "?"},
      {"a\xc3\xa9\x80", "a\xc3\xa9\\x80", "a\xc3\xa9?"},              // after a whole character
      {"\xe2\x80" "a", "\xe2\\x80" "a", "\xe2?a"},                    // a character cut short
      {"\xc0\x80", "\xc0\\x80", "\xc0?"},                              // overlong
      {"\xed\xa0\x80", "\xed\xa0\\x80", "\xed\xa0?"},                  // a surrogate
      {"\xe0\x80\x80", "\xe0\\x80\\x80", "\xe0??"},                    // overlong
      {"\xf4\x90\x80\x80", "\xf4\\x90\\x80\\x80", "\xf4???"},          // past U+10FFFF
      {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xc2\x85", "\\xc2\\x85", "?"},                                 // U+0085, as before
      {"\xd0\x80", "\xd0\x80", "\xd0\x80"},                            // U+0400
      {"\xe2\x80\x99", "\xe2\x80\x99", "\xe2\x80\x99"},                // U+2019
      {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},    // U+10000
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},    // U+1F600
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    EXPECT_EQ(oneLine(row.text, 256), row.line + "\n");
    EXPECT_EQ(visible(row.text), row.shown);
    EXPECT_EQ(textHasControls(row.text.data(), row.text.size()), row.shown != row.text);
  }
}

// A line cut to the room it has ends before an escape or a character that
// does not fit whole: at every room, what is shown is the start of what
// the whole line shows, cut between two of its characters.
TEST(TextVisible, ALineCutToItsRoomEndsBetweenCharacters) {
  const std::string text = "a\xe2\x80\x99\x9b\xd0\x80\xc2\x85\x1b\xf0\x9f\x98\x80\x80z";
  const std::string whole = "a\xe2\x80\x99\\x9b\xd0\x80\\xc2\\x85\\x1b\xf0\x9f\x98\x80\\x80z";
  ASSERT_EQ(oneLine(text, 256), whole + "\n");
  // Where the whole line may be cut: between two characters as shown.
  const size_t ends[] = {0, 1, 4, 8, 10, 18, 22, 26, 30, 31};
  for (size_t capacity = 2; capacity <= whole.size() + 2; ++capacity) {
    SCOPED_TRACE(capacity);
    size_t fits = 0;
    for (size_t end : ends)
      if (end + 2 <= capacity) fits = end;
    EXPECT_EQ(oneLine(text, capacity), whole.substr(0, fits) + "\n");
  }
}

}  // namespace
