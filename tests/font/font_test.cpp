// Label fonts: the face fontconfig gives for a family, text decoding, the
// word-wrapped measure, and glyphs and rectangles drawn into 32-bit buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/font/font.h"
#include "tests/support/shell.h"

using namespace Tarnwick::Platform;
using Tarnwick::Test::shellOutput;

namespace {

constexpr tFontColour kInk{50, 10, 20};

// A buffer of 4-byte pixels with a recognisable fill and optional padding
// after each row.
struct tBuffer {
  int width, height, padding;
  bool bottomUp;
  std::vector<uint8_t> bytes;

  tBuffer(int w, int h, bool up = false, int pad = 0, uint32_t fill = 0x55000000)
      : width(w), height(h), padding(pad), bottomUp(up), bytes(size_t(w * 4 + pad) * size_t(h)) {
    for (size_t i = 0; i < bytes.size(); i += 4)
      for (int k = 0; k < 4; ++k) bytes[i + k] = uint8_t(fill >> (8 * k));
  }
  tFontSurface surface() { return {bytes.data(), width, height, size_t(width * 4 + padding), bottomUp}; }
  // The pixel at column x of picture row y (0 at the top), as 0xAARRGGBB.
  uint32_t at(int x, int y) const {
    const size_t row = bottomUp ? size_t(height - 1 - y) : size_t(y);
    const uint8_t* p = &bytes[row * size_t(width * 4 + padding) + size_t(x) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // Pixels whose colour differs from the fill's.
  std::vector<std::pair<int, int>> inked(uint32_t fill = 0x55000000) const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((at(x, y) & 0xFFFFFF) != (fill & 0xFFFFFF)) out.push_back({x, y});
    return out;
  }
};

class Font : public testing::Test {
 protected:
  static void SetUpTestSuite() { font_ = cFont::open("Arial", 20, 400).release(); }
  static void TearDownTestSuite() {
    delete font_;
    font_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(font_, nullptr); }
  static cFont* font_;
};
cFont* Font::font_ = nullptr;

TEST_F(Font, ArialIsTheFaceFontconfigMatches) {
  EXPECT_EQ(font_->family(), "Liberation Sans");
  EXPECT_EQ(font_->family(), shellOutput("fc-match -f '%{family[0]}' Arial"));
  EXPECT_EQ(font_->file(), shellOutput("fc-match -f '%{file}' Arial"));
  EXPECT_EQ(font_->lineHeight(), 20);

  // A family nobody has still gives the default face; weight picks the face.
  auto fallback = cFont::open("No Such Family Anywhere", 12, 400);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->file(), shellOutput("fc-match -f '%{file}' 'No Such Family Anywhere:weight=80'"));
  auto bold = cFont::open("Arial", 20, 700);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->file(), shellOutput("fc-match -f '%{file}' 'Arial:weight=200'"));
  EXPECT_NE(bold->file(), font_->file());
  std::string error;
  EXPECT_EQ(cFont::open("Arial", 0, 400, &error), nullptr);
  EXPECT_EQ(error, "bad pixel height 0");
}

TEST(FontText, Utf8ElseCodePage1252) {
  struct tCase {
    const char* text;
    std::u32string codes;
  } cases[] = {
      {"", U""},
      {"Abc", U"Abc"},
      {"\xE2\x82\xAC 5", U"\u20AC 5"},                      // UTF-8 euro sign
      {"\x80 5", U"\u20AC 5"},                              // the same in code page 1252
      {"caf\xE9", U"caf\u00E9"},                            // Latin-1 range byte alone
      {"\x93q\x94 \x81", U"\u201Cq\u201D \u0081"},          // quotes; undefined byte kept
      {"\xC3\xA9\x99", U"\u00C3\u00A9\u2122"},              // valid start, then a stray byte
      {"\xC0\xAF", U"\u00C0\u00AF"},                        // overlong form is not UTF-8
      {"\xED\xA0\x80", U"\u00ED\u00A0\u20AC"},              // nor is a surrogate
      {"\xF0\x9F\x99\x82", U"\U0001F642"},                  // four-byte form
      {"\xF4\x90\x80\x80", U"\u00F4\u0090\u20AC\u20AC"},    // beyond U+10FFFF
  };
  for (const tCase& c : cases) EXPECT_EQ(fontTextDecode(c.text), c.codes) << c.text;
  EXPECT_EQ(fontTextDecode(nullptr), U"");
}

TEST_F(Font, MeasureWrapsAtWords) {
  const tFontRect one = font_->measure("Hello", 1000);
  EXPECT_EQ(one.left, 0);
  EXPECT_EQ(one.top, 0);
  EXPECT_EQ(one.bottom, 20);
  EXPECT_GT(one.right, 30);
  EXPECT_LT(one.right, 60);

  const int two = font_->measure("Hello Hello", 1000).right;
  EXPECT_GT(two, 2 * one.right);

  struct tCase {
    const char* text;
    int width;
    int lines;
    int right;  // -1: not checked
  } cases[] = {
      {"", 100, 0, 0},
      {"Hello Hello", two, 1, two},
      {"Hello Hello", two - 1, 2, one.right},
      {"Hello Hello Hello", one.right, 3, one.right},
      {"Hello     Hello", one.right + 1, 2, one.right},  // the spaces at the break take no room
      {"Hello\nHello", 1000, 2, one.right},
      {"Hello\r\nHello\rHello", 1000, 3, one.right},
      {"Hello\n\nHello", 1000, 3, one.right},
      {"Hello ", 1000, 1, one.right},
      {"Hello", 5, 1, one.right},  // a word wider than the width widens the measure
  };
  for (const tCase& c : cases) {
    const tFontRect r = font_->measure(c.text, c.width);
    EXPECT_EQ(r.bottom, 20 * c.lines) << c.text << " in " << c.width;
    EXPECT_EQ(r.right, c.right) << c.text << " in " << c.width;
  }
}

TEST_F(Font, DrawsInkInsideTheRectangleOnly) {
  tBuffer buffer(64, 40);
  const tFontRect rect{5, 6, 40, 30};
  font_->draw(buffer.surface(), rect, "WWWWWWWWW lllll", kInk);
  const auto inked = buffer.inked();
  ASSERT_FALSE(inked.empty());
  bool solid = false;
  for (auto [x, y] : inked) {
    EXPECT_GE(x, rect.left);
    EXPECT_LT(x, rect.right);
    EXPECT_GE(y, rect.top);
    EXPECT_LT(y, rect.bottom);
    const uint32_t p = buffer.at(x, y);
    EXPECT_EQ(p >> 24, 0x55u) << "alpha is kept";
    solid |= (p & 0xFFFFFF) == 0x320A14;
  }
  EXPECT_TRUE(solid) << "fully covered pixels take the text colour";
}

TEST_F(Font, WrappedTextInksMoreRows) {
  auto rowsInked = [](const tBuffer& b) {
    int first = b.height, last = -1;
    for (auto [x, y] : b.inked()) first = std::min(first, y), last = std::max(last, y);
    return last - first + 1;
  };
  const char* text = "Hello there world";
  const int width = font_->measure(text, 1000).right;
  tBuffer wide(256, 80), narrow(256, 80);
  font_->draw(wide.surface(), {0, 0, width, 80}, text, kInk);
  font_->draw(narrow.surface(), {0, 0, width / 2, 80}, text, kInk);
  EXPECT_LE(rowsInked(wide), 20);
  EXPECT_GT(rowsInked(narrow), 40);
}

TEST_F(Font, RowDirectionAndStride) {
  tBuffer down(48, 24, false, 12), up(48, 24, true, 12);
  font_->draw(down.surface(), {2, 2, 48, 24}, "Ag", kInk);
  font_->draw(up.surface(), {2, 2, 48, 24}, "Ag", kInk);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 48; ++x) ASSERT_EQ(down.at(x, y), up.at(x, y)) << x << "," << y;
  EXPECT_NE(down.bytes, up.bytes);
  for (const tBuffer* b : {&down, &up})
    for (int row = 0; row < 24; ++row)
      for (int k = 0; k < 12; ++k) EXPECT_EQ(b->bytes[size_t(row) * (48 * 4 + 12) + 48 * 4 + k], k % 4 == 3 ? 0x55 : 0);
}

TEST_F(Font, DrawingPastTheSurfaceWritesNothingOutside) {
  // The rectangle reaches far past every side; guard rows around the
  // surface must stay untouched.
  std::vector<uint8_t> bytes(size_t(32 * 4) * 20, 0xAB);
  tFontSurface inner{bytes.data() + 32 * 4 * 2, 32, 16, 32 * 4, true};
  font_->draw(inner, {-50, -30, 400, 300}, "Mmm Mmm Mmm Mmm Mmm Mmm Mmm Mmm Mmm Mmm Mmm", kInk);
  fontRectangleDraw(inner, {-10, -10, 100, 100}, {1, 2, 3}, {4, 5, 6});
  for (size_t i = 0; i < size_t(32 * 4 * 2); ++i) ASSERT_EQ(bytes[i], 0xAB);
  for (size_t i = size_t(32 * 4 * 18); i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xAB);
}

TEST(FontRectangle, PenOnTheEdgeBrushInside) {
  tBuffer b(20, 12, true);
  fontRectangleDraw(b.surface(), {3, 2, 10, 8}, {120, 0, 40}, {220, 220, 220});
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 3 && x < 10 && y >= 2 && y < 8;
      const bool edge = inside && (x == 3 || x == 9 || y == 2 || y == 7);
      const uint32_t expected = !inside ? 0x55000000u : edge ? 0x55780028u : 0x55DCDCDCu;
      EXPECT_EQ(b.at(x, y), expected) << x << "," << y;
    }
  // Empty and inverted rectangles draw nothing.
  tBuffer c(8, 8);
  fontRectangleDraw(c.surface(), {4, 4, 4, 8}, {1, 1, 1}, {2, 2, 2});
  fontRectangleDraw(c.surface(), {6, 6, 2, 2}, {1, 1, 1}, {2, 2, 2});
  EXPECT_TRUE(c.inked().empty());
}

// ImageMagick lays the same face out with its own FreeType calls: a line's
// advance width must agree to within the rounding of each glyph's advance.
TEST_F(Font, WidthAgreesWithImageMagick) {
  if (shellOutput("command -v convert").empty()) GTEST_SKIP() << "ImageMagick missing";
  const char* text = "Hello Wide World";
  // The em of a 20-pixel line of this face, at 72 dots an inch.
  const double em = 20.0 * 2048.0 / (1854.0 + 434.0);
  char command[512];
  std::snprintf(command, sizeof command,
                "convert -density 72 -font '%s' -pointsize %.3f label:'%s' -format %%w info: 2>/dev/null",
                font_->file().c_str(), em, text);
  const int theirs = std::atoi(shellOutput(command).c_str());
  ASSERT_GT(theirs, 0);
  const int ours = font_->measure(text, 1000).right;
  EXPECT_NEAR(ours, theirs, 3) << "ours " << ours << "ImageMagick " << theirs;
}

}  // namespace
