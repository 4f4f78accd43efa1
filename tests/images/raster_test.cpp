/*
 * Tests operations on one raster in memory: moving pixels in place, clearing, converting regions
 * to and from other formats, copying between rasters, and drawing into a bitmap whose rows run
 * from the bottom up. Tests that rearrange pixels first paint them with their own coordinates, run
 * the operation and compare the result with a mapping from new place to old. Tests of refused
 * calls check that the bytes stay and that a report appears, as an assertion failure or in the
 * debug output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/images/image_test_support.h"
#include "util/base/debug.h"
#include "util/image/image_dib.h"
#include "util/image/image_memory.h"

namespace Tarnwick::Util {
namespace {

using Base::cBounds2;

// Left, top, right, bottom, with right and bottom exclusive: box(1, 0, 3, 2) is columns 1 and 2 of
// rows 0 and 1.
cBounds2<int> box(int l, int t, int r, int b) { return cBounds2<int>({l, t}, {r, b}); }

// An image of one raster whose rows are pitch bytes apart (pitch may pad).
cRefPtr<cImageMemory> rasterImage(int format, int w, int h, int pitch = 0) {
  const unsigned row = unsigned(cPixelFormat::rowBytes(format, unsigned(w)));
  if (pitch == 0) pitch = int(row);
  // The last row carries no padding: 4 x 2 pixels of R8G8B8 at pitch 16 take 16 + 12 = 28 bytes,
  // not 32. Code that touches a full pitch in the last row would run past the buffer.
  const uint32_t size = uint32_t(pitch * (h - 1) + int(row));
  auto* buffer = reinterpret_cast<uint8_t*>(new char[size]());
  cImageRasterMemory r(nullptr, format, uint32_t(w), uint32_t(h), 0, uint32_t(pitch), size);
  return cRefPtr<cImageMemory>(
      new cImageMemory(format, cImageMemory::tParts{cImageMemory::tLevels{r}}, buffer, size, true));
}

// Pixel (x, y) of a 24-bit raster holds x, y and a third byte from both.
void paint(cImageRaster& r) {
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) {
      uint8_t* p = r.pixelAddress(unsigned(x), y);
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      // The third byte tells a moved pixel from one whose bytes were mixed up: (2, 1) holds 2, 1,
      // 0x52. The raster must have 3 bytes per pixel.
      p[2] = uint8_t(0x40 + x + 16 * y);
    }
}

// Checks that pixel (x, y) now holds what pixel from(x, y) held.
void expectMoved(const cImageRaster& r, const std::function<std::pair<int, int>(int, int)>& from) {
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) {
      // The mapping runs from the new place to the old one, so for a rotation it is the inverse of
      // where a pixel goes. The expected bytes are rebuilt from the old coordinates with paint's
      // formula.
      const auto [fx, fy] = from(x, y);
      const uint8_t* p = r.pixelAddress(unsigned(x), y);
      EXPECT_EQ(p[0], fx) << x << "," << y;
      EXPECT_EQ(p[1], fy) << x << "," << y;
      EXPECT_EQ(p[2], uint8_t(0x40 + fx + 16 * fy)) << x << "," << y;
    }
}

TEST(Raster, RectAndPixelAddress) {
  cRefPtr<cImage> image;
  cImageMemory::create(image, ePixelFormatB8G8R8, box(0, 0, 64, 32));
  ASSERT_TRUE(image);
  cImageRaster& r = image->raster(0, 0);
  cBounds2<int> rect;
  r.rect(rect);
  EXPECT_EQ(rect, box(0, 0, 64, 32));
  EXPECT_EQ(r.pitch(), 192);
  // 2 rows of 192 bytes plus 3 pixels of 3 bytes: 384 + 9 = 393.
  EXPECT_EQ(r.pixelAddress(3, 2), r.data() + 393);
  std::memset(r.data(), 0xAB, r.byteSize());
  r.clear();
  for (unsigned i = 0; i < r.byteSize(); ++i) ASSERT_EQ(r.data()[i], 0);
}

TEST(Raster, FlipsAndRotations) {
  struct sCase {
    const char* what;
    int w, h, pitch;
    std::function<void(cImageRaster&)> op;
    std::function<std::pair<int, int>(int, int)> from;  // given the size
  };
  // After rotate(90) on 3 x 3 the pixel at (0, 0) is the old (2, 0), the end of the first row;
  // after rotate(270) on 4 x 4 it is the old (0, 3). With an odd size the middle row or column
  // must stay in place. A half turn keeps width and height and so works on a 4 x 2 raster.
  const sCase cases[] = {
      {"flipX odd width keeps the middle column", 5, 3, 0, [](cImageRaster& r) { r.flipX(); },
       [](int x, int y) { return std::pair(4 - x, y); }},
      {"flipX even width, padded rows", 4, 2, 16, [](cImageRaster& r) { r.flipX(); },
       [](int x, int y) { return std::pair(3 - x, y); }},
      {"flipY odd height keeps the middle row", 2, 5, 0, [](cImageRaster& r) { r.flipY(); },
       [](int x, int y) { return std::pair(x, 4 - y); }},
      {"transpose", 3, 3, 12, [](cImageRaster& r) { r.transpose(); },
       [](int x, int y) { return std::pair(y, x); }},
      {"transpose of a non-square raster does nothing", 3, 2, 0, [](cImageRaster& r) { r.transpose(); },
       [](int x, int y) { return std::pair(x, y); }},
      {"rotate 0", 3, 3, 0, [](cImageRaster& r) { r.rotate(0); }, [](int x, int y) { return std::pair(x, y); }},
      {"rotate 90", 3, 3, 0, [](cImageRaster& r) { r.rotate(90); },
       [](int x, int y) { return std::pair(2 - y, x); }},
      {"rotate 180", 3, 3, 0, [](cImageRaster& r) { r.rotate(180); },
       [](int x, int y) { return std::pair(2 - x, 2 - y); }},
      {"rotate 270", 4, 4, 0, [](cImageRaster& r) { r.rotate(270); },
       [](int x, int y) { return std::pair(y, 3 - x); }},
      {"rotate 180 of 2 x 1 exchanges the pixels", 2, 1, 0, [](cImageRaster& r) { r.rotate(180); },
       [](int x, int y) { return std::pair(1 - x, y); }},
      {"rotate 45 does nothing", 3, 3, 0, [](cImageRaster& r) { r.rotate(45); },
       [](int x, int y) { return std::pair(x, y); }},
      {"rotate 180 of a non-square raster", 4, 2, 0, [](cImageRaster& r) { r.rotate(180); },
       [](int x, int y) { return std::pair(3 - x, 1 - y); }},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    cRefPtr<cImageMemory> image = rasterImage(ePixelFormatR8G8B8, c.w, c.h, c.pitch);
    cImageRaster& r = image->raster(0, 0);
    paint(r);
    c.op(r);
    expectMoved(r, c.from);
  }
}

// A quarter turn would need a 2 x 3 raster, but the operation works in place with fixed width and
// height. The raster stays as painted and the message names its size.
TEST(Raster, QuarterTurnOfANonSquareRasterIsRefused) {
  for (int degrees : {90, 270}) {
    cRefPtr<cImageMemory> image = rasterImage(ePixelFormatR8G8B8, 3, 2);
    cImageRaster& r = image->raster(0, 0);
    paint(r);
    Tarnwick::Test::cDebugCapture output;
    r.rotate(degrees);
    expectMoved(r, [](int x, int y) { return std::pair(x, y); });
    EXPECT_NE(output.text().find("cannot rotate a 3 x 2 raster"), std::string::npos) << output.text();
  }
}

TEST(Raster, CompressedRastersAreNotRearranged) {
  // Flipping 4-bit "pixels" byte-wise would run past the end of the blocks.
  cRefPtr<cImage> image;
  cImageMemory::create(image, ePixelFormatDXT1, box(0, 0, 8, 8));
  ASSERT_TRUE(image);
  cImageRaster& r = image->raster(0, 0);
  // For compressed formats the pitch is that of one pixel row: 8 pixels of 4 bits are 4 bytes, and
  // 8 rows make 32.
  EXPECT_EQ(r.pitch(), 4);
  EXPECT_EQ(r.byteSize(), 32u);
  for (unsigned i = 0; i < 32; ++i) r.data()[i] = uint8_t(i);
  Tarnwick::Test::cDebugCapture output;
  r.flipX();
  r.flipY();
  r.rotate(180);
  r.transpose();
  for (unsigned i = 0; i < 32; ++i) EXPECT_EQ(r.data()[i], i);
  EXPECT_NE(output.text().find("DXT1"), std::string::npos);
}

TEST(Raster, RowsWriteHonoursTheChannelMask) {
  const uint8_t grey[4] = {10, 20, 30, 40};  // 2 x 2 L8, packed
  cRefPtr<cImageMemory> image = rasterImage(ePixelFormatB8G8R8A8, 3, 3);
  cImageRaster& r = image->raster(0, 0);
  std::memset(r.data(), 0x11, r.byteSize());

  // Pitch 0 means packed rows, here 2 bytes. Mask 0x0f selects red, green, blue and alpha; grey
  // goes to the three colours, and alpha, which L8 lacks, is written as 255.
  r.rowsWrite(ePixelFormatL8, grey, box(1, 1, 3, 3), 0, 0x0f);
  EXPECT_EQ(std::vector<uint8_t>(r.pixelAddress(1, 1), r.pixelAddress(1, 1) + 8),
            (std::vector<uint8_t>{10, 10, 10, 255, 20, 20, 20, 255}));
  EXPECT_EQ(std::vector<uint8_t>(r.pixelAddress(1, 2), r.pixelAddress(1, 2) + 8),
            (std::vector<uint8_t>{30, 30, 30, 255, 40, 40, 40, 255}));
  // Outside the region nothing changed.
  EXPECT_EQ(std::vector<uint8_t>(r.pixelAddress(0, 1), r.pixelAddress(0, 1) + 4), std::vector<uint8_t>(4, 0x11));
  EXPECT_EQ(std::vector<uint8_t>(r.data(), r.data() + 12), std::vector<uint8_t>(12, 0x11));

  // Alpha alone: the colour bytes stay.
  std::memset(r.data(), 0x11, r.byteSize());
  r.rowsWrite(ePixelFormatL8, grey, box(0, 0, 2, 1), 2, 0x08);
  EXPECT_EQ(std::vector<uint8_t>(r.data(), r.data() + 12),
            (std::vector<uint8_t>{0x11, 0x11, 0x11, 255, 0x11, 0x11, 0x11, 255, 0x11, 0x11, 0x11, 0x11}));
}

TEST(Raster, RowsReadConvertsTheRegion) {
  cRefPtr<cImageMemory> image = rasterImage(ePixelFormatR8G8B8, 3, 2, 12);
  cImageRaster& r = image->raster(0, 0);
  const uint8_t rgb[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 255, 255, 255, 16, 17, 18}};
  std::memcpy(r.pixelAddress(0, 0), rgb[0], 9);
  std::memcpy(r.pixelAddress(0, 1), rgb[1], 9);
  // Columns 1 and 2 of both rows into B8G8R8A8 with a padded pitch.
  std::vector<uint8_t> out(2 * 12, 0xEE);
  r.rowsRead(ePixelFormatB8G8R8A8, out.data(), box(1, 0, 3, 2), 12);
  EXPECT_EQ(out, (std::vector<uint8_t>{6, 5, 4, 255, 9, 8, 7, 255, 0xEE, 0xEE, 0xEE, 0xEE,  //
                                       255, 255, 255, 255, 18, 17, 16, 255, 0xEE, 0xEE, 0xEE, 0xEE}));
  std::vector<uint8_t> grey(2);
  r.rowsRead(ePixelFormatL8, grey.data(), box(1, 1, 2, 2), 0);
  r.rowsRead(ePixelFormatL8, grey.data() + 1, box(0, 0, 1, 1), 0);
  EXPECT_EQ(grey[0], 253);
  // Pixel (0, 0) is 1, 2, 3: 76 + 300 + 84 = 460, times 257 is 118220, / 256 = 461 and >> 8 = 1.
  EXPECT_EQ(grey[1], uint8_t((257 * (1 * 76 + 2 * 150 + 3 * 28)) / 256 >> 8));
}

TEST(Raster, CopyLeavesChannelsTheSourceLacks) {
  cRefPtr<cImageMemory> src = rasterImage(ePixelFormatR8G8B8, 2, 2);
  cRefPtr<cImageMemory> dst = rasterImage(ePixelFormatB8G8R8A8, 3, 2);
  const uint8_t rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::memcpy(src->raster(0, 0).data(), rgb, 12);
  cImageRaster& d = dst->raster(0, 0);
  for (unsigned i = 0; i < d.byteSize(); ++i) d.data()[i] = uint8_t(0xA0 + i);
  // copy writes just the channels both formats have, so alpha keeps 0xA7, 0xAB and so on, where
  // rowsWrite would fill in 255. The arguments are destination region, source raster, source
  // region.
  d.copy(box(1, 0, 3, 2), src->raster(0, 0), box(0, 0, 2, 2));
  EXPECT_EQ(std::vector<uint8_t>(d.data(), d.data() + 24),
            (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 3, 2, 1, 0xA7, 6, 5, 4, 0xAB,  //
                                  0xAC, 0xAD, 0xAE, 0xAF, 9, 8, 7, 0xB3, 12, 11, 10, 0xB7}));
}

TEST(Raster, BadRegionsAndSizesChangeNothing) {
  cRefPtr<cImageMemory> image = rasterImage(ePixelFormatB8G8R8A8, 2, 2);
  cImageRaster& r = image->raster(0, 0);
  std::memset(r.data(), 0x33, r.byteSize());
  const uint8_t source[64] = {};
  uint8_t out[64];
  const unsigned before = assertFailures();
  r.rowsWrite(ePixelFormatL8, source, box(0, 0, 3, 1), 0, 0x0f);   // past the right edge
  r.rowsWrite(ePixelFormatL8, source, box(-1, 0, 1, 1), 0, 0x0f);  // before the left edge
  r.rowsWrite(ePixelFormatDXT1, source, box(0, 0, 1, 1), 0, 0x0f);  // compressed source
  r.rowsRead(ePixelFormatL8, out, box(0, 1, 1, 3), 0);             // past the bottom
  cRefPtr<cImageMemory> other = rasterImage(ePixelFormatL8, 4, 4);
  r.copy(box(0, 0, 2, 2), other->raster(0, 0), box(0, 0, 3, 2));  // sizes differ
  // One failure for each of the five calls. A region that doesn't fit is refused as a whole, not
  // clipped.
  EXPECT_EQ(assertFailures(), before + 5);
  for (unsigned i = 0; i < r.byteSize(); ++i) EXPECT_EQ(r.data()[i], 0x33);
}

TEST(ImageDIB, FillAndMaskAddressRowsFromTheBottom) {
  cImageDIB dib(3, 2, false);
  ASSERT_TRUE(dib.image());
  EXPECT_EQ(dib.image()->pixelFormat(), ePixelFormatB8G8R8A8);
  cImageRaster& r = dib.image()->raster(0, 0);
  EXPECT_EQ(r.data(), reinterpret_cast<uint8_t*>(dib.pixels()));
  EXPECT_EQ(r.pitch(), 12);

  dib.rectFill(0, 0, 3, 2, 0x00123456);
  dib.rectFill(1, 0, 2, 1, 0x00ABCDEF);  // row 0 from the top is the last memory row
  // Memory rows run from the bottom: index = (height - 1 - y) * 3 + x, so (1, 0) is pixels()[4].
  EXPECT_EQ(dib.pixels()[3 + 1], 0x00ABCDEFu);
  EXPECT_EQ(dib.pixels()[1], 0x00123456u);
  // The fifth argument is or-ed in and the sixth says which old bits stay: (0x00ABCDEF & 0xffffff)
  // | 0xff000000 = 0xffABCDEF.
  dib.rectMaskOr(0, 0, 3, 1, 0xff000000, 0xffffff);
  EXPECT_EQ(dib.pixels()[3 + 1], 0xffABCDEFu);
  EXPECT_EQ(dib.pixels()[3], 0xff123456u);
  EXPECT_EQ(dib.pixels()[0], 0x00123456u);
  // An empty rectangle, and one reaching beyond the bitmap, stay inside.
  dib.rectMaskOr(2, 0, 2, 2, 0xff000000, 0);
  EXPECT_EQ(dib.pixels()[2], 0x00123456u);
  // Unlike the raster's regions this rectangle is clipped, to columns 1 and 2 of both rows, so
  // column 0 keeps its colour and pixels()[5] takes 7.
  dib.rectFill(1, -5, 100, 100, 7);
  EXPECT_EQ(dib.pixels()[0], 0x00123456u);
  EXPECT_EQ(dib.pixels()[5], 7u);
}

}  // namespace
}  // namespace Tarnwick::Util
