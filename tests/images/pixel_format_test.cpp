/*
 * Checks the pixel format table and the conversion between formats. Pixels go from packed bytes
 * into one array of 16-bit values per channel, channels the source lacks are worked out from those
 * it has, and the arrays are packed into the destination's bytes. The order is allocate, unpack,
 * complete, pack. The helper convert runs that chain for tests that compare whole pixels, while
 * others call single steps to look at the arrays or masks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "util/base/debug.h"
#include "util/image/pixel_format.h"

namespace Tarnwick::Util {
namespace {

// Pins ids, names, sizes and channel masks. The mask bits are 1 red, 2 green, 4 blue, 8 alpha and
// 0x10 grey, so A16L16 has 0x18. An X byte takes space but has no bit: B8G8R8X8 is 32 bits wide
// with mask 0x07.
TEST(PixelFormat, TableRows) {
  struct sRow {
    int id;
    const char* name;
    unsigned bits, channels;
  };
  const sRow rows[] = {
      {0, "None", 0, 0x00},          {1, "R8G8B8", 24, 0x07},  {3, "A8B8G8R8", 32, 0x0f},
      {5, "B8G8R8A8", 32, 0x0f},     {7, "B8G8R8X8", 32, 0x07}, {9, "R16G16B16A16", 64, 0x0f},
      {10, "L8", 8, 0x10},           {13, "A16", 16, 0x08},     {15, "A16L16", 32, 0x18},
      {16, "R16G16", 32, 0x03},      {17, "DXT1", 4, 0x07},    {18, "DXT1A", 4, 0x0f},
      {20, "DXT5", 8, 0x0f},
  };
  for (const sRow& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_STREQ(cPixelFormat::name(r.id), r.name);
    EXPECT_EQ(cPixelFormat::bits(r.id), r.bits);
    EXPECT_EQ(cPixelFormat::channels(r.id), r.channels);
  }
  EXPECT_EQ(ePixelFormatCount, 21);
  for (int id = 0; id < ePixelFormatCount; ++id) EXPECT_EQ(cPixelFormat::convertible(id), id >= 1 && id <= 16) << id;
  // A bad id is the caller's error and reads as "None".
  const unsigned before = assertFailures();
  EXPECT_STREQ(cPixelFormat::name(21), "None");
  EXPECT_EQ(cPixelFormat::bits(-1), 0u);
  EXPECT_GT(assertFailures(), before);
}

// Converts count pixels of one format into another the way a raster read
// does: arrays for both formats' channels, the destination's missing
// channels derived, every channel packed.
std::vector<uint8_t> convert(int from, const std::vector<uint8_t>& in, int to, unsigned count,
                             std::vector<uint8_t> out = {}) {
  cPixelFormat f;
  const unsigned src = cPixelFormat::channels(from), dst = cPixelFormat::channels(to);
  EXPECT_TRUE(f.allocate(src | dst, count));
  f.unpack(from, in.data(), count, cPixelFormat::eChannelsAll);
  f.complete(dst & ~src, count);
  // The filler 0xEE makes bytes that pack leaves alone visible in the result. A caller that passes
  // its own buffer must size it for count pixels, for example 8 bytes for two 32-bit pixels.
  if (out.empty()) out.assign(size_t(count) * cPixelFormat::bits(to) / 8, 0xEE);
  f.pack(to, out.data(), count, cPixelFormat::eChannelsAll);
  return out;
}

TEST(PixelFormat, UnpackWidensAndPackNarrows) {
  cPixelFormat f;
  ASSERT_TRUE(f.allocate(cPixelFormat::eChannelsRGB, 1));
  const uint8_t bgr[3] = {1, 2, 3};
  f.unpack(ePixelFormatB8G8R8, bgr, 1, cPixelFormat::eChannelsAll);
  // The arrays are in the order red, green, blue, alpha whatever the byte order in memory. A byte
  // widens by 257, so red 3 becomes 0x0303.
  EXPECT_EQ(f.array(0)[0], 0x0303);
  EXPECT_EQ(f.array(1)[0], 0x0202);
  EXPECT_EQ(f.array(2)[0], 0x0101);
  EXPECT_EQ(f.array(3), nullptr);
  uint8_t rgb[3] = {};
  f.pack(ePixelFormatR8G8B8, rgb, 1, cPixelFormat::eChannelsAll);
  EXPECT_EQ(rgb[0], 3);
  EXPECT_EQ(rgb[1], 2);
  EXPECT_EQ(rgb[2], 1);

  // 8-bit 255 widens to 65535 and 16-bit words travel unchanged.
  const std::vector<uint8_t> wide = convert(ePixelFormatR8G8B8A8, {255, 0, 128, 1}, ePixelFormatR16G16B16A16, 1);
  uint16_t words[4];
  std::memcpy(words, wide.data(), 8);
  EXPECT_EQ(words[0], 65535);
  EXPECT_EQ(words[1], 0);
  EXPECT_EQ(words[2], 128 * 257);
  EXPECT_EQ(words[3], 257);
  // Narrowing undoes the widening: 32896 gives 128 again. The bytes come out reversed because the
  // destination stores alpha first.
  const std::vector<uint8_t> back = convert(ePixelFormatR16G16B16A16, wide, ePixelFormatA8B8G8R8, 1);
  EXPECT_EQ(back, (std::vector<uint8_t>{1, 128, 0, 255}));
}

TEST(PixelFormat, PackKeepsBytesOutsideTheMask) {
  // Format 6's fourth byte is nobody's.
  const std::vector<uint8_t> out = convert(ePixelFormatB8G8R8A8, {10, 20, 30, 40, 50, 60, 70, 80}, ePixelFormatR8G8B8X8,
                                           2, std::vector<uint8_t>(8, 0x5A));
  EXPECT_EQ(out, (std::vector<uint8_t>{30, 20, 10, 0x5A, 70, 60, 50, 0x5A}));

  // Channels not in the pack mask stay as they were.
  cPixelFormat f;
  ASSERT_TRUE(f.allocate(cPixelFormat::eChannelsAll, 1));
  const uint8_t in[4] = {1, 2, 3, 4};
  f.unpack(ePixelFormatR8G8B8A8, in, 1, cPixelFormat::eChannelsAll);
  uint8_t dst[4] = {9, 9, 9, 9};
  f.pack(ePixelFormatR8G8B8A8, dst, 1, cPixelFormat::eChannelG | cPixelFormat::eChannelA);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), (std::vector<uint8_t>{9, 2, 9, 4}));
}

TEST(PixelFormat, CompleteDerivesMissingChannels) {
  struct sCase {
    const char* what;
    int from;
    std::vector<uint8_t> in;
    int to;
    std::vector<uint8_t> expected;
  };
  // Grey is (76 R + 150 G + 28 B) / 256 on 16-bit values, then the high byte. Full red: 65535 * 76
  // / 256 = 19455, and 19455 >> 8 = 75. A missing colour counts as 0, so R16G16 has the weight 226
  // and gives 225. Missing alpha becomes full, and missing colours copy grey or, with no grey
  // either, become black.
  const sCase cases[] = {
      // The weights add up to 254: white is 253, not 255.
      {"white to grey", ePixelFormatR8G8B8, {255, 255, 255}, ePixelFormatL8, {253}},
      {"red to grey", ePixelFormatR8G8B8, {255, 0, 0}, ePixelFormatL8, {75}},
      {"green to grey", ePixelFormatR8G8B8, {0, 255, 0}, ePixelFormatL8, {149}},
      {"blue to grey", ePixelFormatR8G8B8, {0, 0, 255}, ePixelFormatL8, {27}},
      {"grey to colour and alpha", ePixelFormatL8, {128}, ePixelFormatB8G8R8A8, {128, 128, 128, 255}},
      {"alpha alone gives black", ePixelFormatA8, {200}, ePixelFormatR8G8B8, {0, 0, 0}},
      {"grey and alpha", ePixelFormatA8L8, {7, 99}, ePixelFormatR8G8B8A8, {99, 99, 99, 7}},
      {"two colours give grey", ePixelFormatR16G16, {0xFF, 0xFF, 0xFF, 0xFF}, ePixelFormatL8, {225}},
      {"colour to alpha and grey", ePixelFormatB8G8R8, {0, 0, 255}, ePixelFormatA8L8, {255, 75}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convert(c.from, c.in, c.to, 1), c.expected);
  }
}

TEST(PixelFormat, CompressedFormatsAreNotConverted) {
  cPixelFormat f;
  ASSERT_TRUE(f.allocate(cPixelFormat::eChannelsAll, 4));
  uint8_t block[16];
  std::memset(block, 0x77, sizeof block);
  const unsigned before = assertFailures();
  for (int id : {0, 17, 18, 19, 20}) {
    f.unpack(id, block, 4, cPixelFormat::eChannelsAll);
    f.pack(id, block, 4, cPixelFormat::eChannelsAll);
  }
  // Five ids, two calls for each, one failure per call: the refusal is reported once and the block
  // stays as it was.
  EXPECT_EQ(assertFailures(), before + 10);
  for (uint8_t b : block) EXPECT_EQ(b, 0x77);
}

}  // namespace
}  // namespace Tarnwick::Util
