// The loaders against pictures that ImageMagick writes and decodes, and
// JPEG files that djpeg decodes: whatever the outside tool reads from a
// file, our loader must read too, laid out as rows from the top in blue,
// green, red(, alpha) order. The pictures and ImageMagick's readings of
// them are made once by the build (make_pictures.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <cstdio>

#include "tests/images/image_test_support.h"
#include "tests/support/shell.h"
#include "util/file/read_budget.h"
#include "util/image/load_image.h"

namespace Tarnwick::Util {
namespace {

using Test::capture;
using Test::cTempDir;
using Test::fileOf;
using Test::readFile;
using Test::run;
using Test::tBytes;
using Test::writeFile;

constexpr int kW = 13, kH = 7;  // odd sizes: rows need padding, blocks are partial

enum eLoader { eBMP, eTGA, ePNG, eJPEG };

std::unique_ptr<cLoadImage> loadWith(eLoader kind, cFile* file) {
  switch (kind) {
    case eBMP: return std::make_unique<LoadBMP>(file);
    case eTGA: return std::make_unique<LoadTGA>(file);
    case ePNG: return std::make_unique<LoadPNG>(file);
    case eJPEG: return std::make_unique<LoadJPEG>(file);
  }
  return nullptr;
}

std::unique_ptr<cLoadImage> loadBytes(eLoader kind, const tBytes& bytes, bool inMemory = true) {
  cRefPtr<Test::cVectorFile> file = fileOf(bytes, inMemory);
  return loadWith(kind, file.get());
}

// Our pixels against a tight RGBA dump: colour always, alpha when the
// loader gave 32 bits.
void expectSamePixels(cLoadImage& image, const tBytes& rgba, int width, int height) {
  ASSERT_EQ(image.width(), width);
  ASSERT_EQ(image.height(), height);
  ASSERT_EQ(rgba.size(), size_t(width) * height * 4);
  const uint8_t* pixels = image.pixels();
  ASSERT_NE(pixels, nullptr);
  const unsigned bpp = image.is32() ? 4 : 3;
  int mismatches = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* ours = pixels + size_t(y) * image.rowStride() + size_t(x) * bpp;
      const uint8_t* theirs = rgba.data() + (size_t(y) * width + x) * 4;
      const bool same = ours[0] == theirs[2] && ours[1] == theirs[1] && ours[2] == theirs[0] &&
                        (bpp == 3 || ours[3] == theirs[3]);
      if (!same && ++mismatches <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": ours B" << int(ours[0]) << " G" << int(ours[1]) << " R"
                      << int(ours[2]) << (bpp == 4 ? " A" + std::to_string(ours[3]) : "") << ", theirs R"
                      << int(theirs[0]) << " G" << int(theirs[1]) << " B" << int(theirs[2]) << " A"
                      << int(theirs[3]);
    }
  EXPECT_EQ(mismatches, 0);
}

// ImageMagick's own reading of a file made here as 8-bit RGBA.
tBytes magickRGBA(const std::string& path) {
  tBytes out;
  EXPECT_TRUE(capture("convert '" + path + "' -depth 8 rgba:- 2>/dev/null", out)) << path;
  return out;
}

uint32_t le16(const tBytes& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t le32(const tBytes& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

struct sMagickCase {
  const char* name;
  eLoader loader;
  const char* file;  // made by make_pictures.py, with ImageMagick's reading in file + ".rgba"
  bool is32;
  // What the file must be, so that the case tests the kind it names.
  std::function<void(const tBytes&)> check;
};

void bmpIs(const tBytes& f, unsigned bits, unsigned compression) {
  ASSERT_GE(f.size(), 54u);
  EXPECT_EQ(le32(f, 14), 40u);
  EXPECT_EQ(le16(f, 28), bits);
  EXPECT_EQ(le32(f, 30), compression);
}

void tgaIs(const tBytes& f, unsigned type, unsigned depth, bool topFirst = false) {
  ASSERT_GE(f.size(), 18u);
  EXPECT_EQ(f[2], type);
  EXPECT_EQ(f[16], depth);
  EXPECT_EQ((f[17] & 0x20) != 0, topFirst);
}

void pngIs(const tBytes& f, unsigned colour, unsigned depth, bool trns = false, bool interlaced = false) {
  ASSERT_GE(f.size(), 33u);
  EXPECT_EQ(f[24], depth);
  EXPECT_EQ(f[25], colour);
  EXPECT_EQ(f[28], interlaced ? 1 : 0);
  const std::string text(f.begin(), f.end());
  EXPECT_EQ(text.find("tRNS") != std::string::npos, trns);
}

class LoadersMagick : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  // A picture the build made.
  static std::string made(const std::string& name) { return std::string(TW_IMAGE_FIXTURES) + "/" + name; }
  cTempDir dir_;  // for files a test makes itself
};

TEST_F(LoadersMagick, SamePixelsAsImageMagick) {
  const sMagickCase cases[] = {
      {"BMP 1-bit", eBMP, "b1.bmp", false, [](auto& f) { bmpIs(f, 1, 0); }},
      {"BMP 4-bit", eBMP, "b4.bmp", false, [](auto& f) { bmpIs(f, 4, 0); }},
      {"BMP 8-bit", eBMP, "b8.bmp", false, [](auto& f) { bmpIs(f, 8, 0); }},
      {"BMP RLE8", eBMP, "r8.bmp", false, [](auto& f) { bmpIs(f, 8, 1); }},
      {"BMP 24-bit", eBMP, "b24.bmp", false, [](auto& f) { bmpIs(f, 24, 0); }},
      {"BMP 32-bit", eBMP, "b32.bmp", true, [](auto& f) { bmpIs(f, 32, 0); }},
      {"TGA 24-bit", eTGA, "t24.tga", false, [](auto& f) { tgaIs(f, 2, 24); }},
      {"TGA 24-bit, top row first", eTGA, "t24t.tga", false, [](auto& f) { tgaIs(f, 2, 24, true); }},
      {"TGA 24-bit RLE", eTGA, "t24r.tga", false, [](auto& f) { tgaIs(f, 10, 24); }},
      {"TGA 32-bit", eTGA, "t32.tga", true, [](auto& f) { tgaIs(f, 2, 32); }},
      {"TGA 32-bit RLE", eTGA, "t32r.tga", true, [](auto& f) { tgaIs(f, 10, 32); }},
      {"TGA grey", eTGA, "tg.tga", false, [](auto& f) { tgaIs(f, 3, 8); }},
      {"TGA grey RLE", eTGA, "tgr.tga", false, [](auto& f) { tgaIs(f, 11, 8); }},
      {"TGA palette", eTGA, "tp.tga", false, [](auto& f) { tgaIs(f, 1, 8); }},
      {"TGA palette RLE", eTGA, "tpr.tga", false, [](auto& f) { tgaIs(f, 9, 8); }},
      {"PNG RGB", ePNG, "c.png", false, [](auto& f) { pngIs(f, 2, 8); }},
      {"PNG RGBA", ePNG, "ca.png", true, [](auto& f) { pngIs(f, 6, 8); }},
      {"PNG interlaced", ePNG, "ci.png", true, [](auto& f) { pngIs(f, 6, 8, false, true); }},
      {"PNG palette", ePNG, "p.png", false, [](auto& f) { pngIs(f, 3, 8); }},
      {"PNG palette with tRNS", ePNG, "pt.png", true, [](auto& f) { pngIs(f, 3, 8, true); }},
      {"PNG 4-bit palette with tRNS", ePNG, "p4.png", true, [](auto& f) { pngIs(f, 3, 4, true); }},
      {"PNG grey", ePNG, "g.png", false, [](auto& f) { pngIs(f, 0, 8); }},
      {"PNG grey 2-bit", ePNG, "g2.png", false, [](auto& f) { pngIs(f, 0, 2); }},
      {"PNG grey with alpha", ePNG, "ga.png", true, [](auto& f) { pngIs(f, 4, 8); }},
      {"PNG grey 16-bit", ePNG, "g16.png", false, [](auto& f) { pngIs(f, 0, 16); }},
      {"PNG RGB 16-bit", ePNG, "c16.png", false, [](auto& f) { pngIs(f, 2, 16); }},
  };
  for (const sMagickCase& c : cases) {
    SCOPED_TRACE(c.name);
    const tBytes file = readFile(made(c.file));
    c.check(file);
    std::unique_ptr<cLoadImage> image = loadBytes(c.loader, file);
    EXPECT_EQ(image->is32(), c.is32);
    expectSamePixels(*image, readFile(made(std::string(c.file) + ".rgba")), kW, kH);
  }
}

// Decodes a JPEG file with djpeg into tight RGB (or grey) rows.
bool djpeg(const std::string& path, tBytes& rgba, int& width, int& height) {
  // djpeg ends with status 2 after a warning such as a premature end.
  std::string text;
  if (Tarnwick::Test::shellRun("djpeg -ppm '" + path + "' 2>/dev/null", &text) == -1) return false;
  const tBytes pnm(text.begin(), text.end());
  // "P6\n<w> <h>\n255\n" or "P5 ..." for grey.
  if (pnm.size() < 3 || pnm[0] != 'P' || (pnm[1] != '5' && pnm[1] != '6')) return false;
  const int channels = pnm[1] == '6' ? 3 : 1;
  size_t at = 2;
  int fields[3];
  for (int& field : fields) {
    while (at < pnm.size() && isspace(pnm[at])) ++at;
    field = 0;
    while (at < pnm.size() && isdigit(pnm[at])) field = field * 10 + (pnm[at++] - '0');
  }
  ++at;
  width = fields[0];
  height = fields[1];
  if (pnm.size() - at != size_t(width) * height * channels) return false;
  rgba.clear();
  for (size_t i = at; i < pnm.size(); i += channels) {
    rgba.push_back(pnm[i]);
    rgba.push_back(pnm[i + (channels == 3 ? 1 : 0)]);
    rgba.push_back(pnm[i + (channels == 3 ? 2 : 0)]);
    rgba.push_back(255);
  }
  return true;
}

TEST_F(LoadersMagick, JpegSamePixelsAsDjpeg) {
  const std::pair<const char*, const char*> cases[] = {
      {"baseline", "a.jpg"},
      {"progressive", "pj.jpg"},
      {"grey", "gj.jpg"},
      {"no chroma subsampling", "s.jpg"},
      {"larger, restart markers", "r.jpg"},
      {"larger than one refill", "l.jpg"},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    const std::string path = made(file);
    tBytes expected;
    int w = 0, h = 0;
    ASSERT_TRUE(djpeg(path, expected, w, h));
    // Files in memory go to the library whole, others in refills.
    for (bool inMemory : {true, false}) {
      std::unique_ptr<cLoadImage> image = loadBytes(eJPEG, readFile(path), inMemory);
      EXPECT_FALSE(image->is32());
      expectSamePixels(*image, expected, w, h);
    }
  }
}

TEST_F(LoadersMagick, JpegThatEndsEarlyStillLoads) {
  const tBytes bytes = readFile(made("whole.jpg"));
  for (double keep : {0.3, 0.6, 0.95}) {
    SCOPED_TRACE(keep);
    const tBytes part(bytes.begin(), bytes.begin() + long(bytes.size() * keep));
    const std::string path = dir_ / "part.jpg";
    writeFile(path, part);
    tBytes expected;
    int w = 0, h = 0;
    ASSERT_TRUE(djpeg(path, expected, w, h));
    EXPECT_EQ(w, kW * 8);
    for (bool inMemory : {true, false}) {
      std::unique_ptr<cLoadImage> image = loadBytes(eJPEG, part, inMemory);
      expectSamePixels(*image, expected, w, h);
    }
  }
}

// Writes a plain CMYK JPEG (no YCCK transform) as Photoshop does: an Adobe
// marker, every ink stored inverted (255 is no ink).
bool cmykJpegWrite(const std::string& path, int width, int height, const tBytes& inks) {
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_CMYK);
  cinfo.write_Adobe_marker = TRUE;
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(size_t(width) * 4);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* in = inks.data() + size_t(cinfo.next_scanline) * row.size();
    for (size_t i = 0; i < row.size(); ++i) row[i] = JSAMPLE(255 - in[i]);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return fclose(out) == 0;
}

// The Adobe marker's transform: 0 for CMYK, 2 for YCCK.
int adobeTransform(const tBytes& file) {
  static const uint8_t kAdobe[] = {0xFF, 0xEE};
  for (size_t i = 0; i + 16 < file.size(); ++i)
    if (file[i] == kAdobe[0] && file[i + 1] == kAdobe[1] && std::memcmp(&file[i + 4], "Adobe", 5) == 0)
      return file[i + 15];
  return -1;
}

// CMYK pictures as print tools write them show the colours ImageMagick
// shows for them: the YCCK file ImageMagick writes from "-colorspace CMYK",
// and a plain CMYK file with inverted inks. JPEG's rounding may differ by a
// step or two from ImageMagick's own decoding.
TEST_F(LoadersMagick, CmykJpegsShowImageMagicksColours) {
  const int w = 40, h = 24;
  tBytes inks(size_t(w) * h * 4);
  // Smooth inks, so that the compression keeps them close.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &inks[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 6), p[1] = uint8_t(y * 10), p[2] = uint8_t(255 - x * 6), p[3] = uint8_t((x + y) * 2);
    }
  const std::string plain = dir_ / "cmyk.jpg";
  ASSERT_TRUE(cmykJpegWrite(plain, w, h, inks));
  const std::string ycck = dir_ / "ycck.jpg";
  ASSERT_TRUE(run("convert '" + made("rgb.ppm") + "' -resize " + std::to_string(w) + "x" + std::to_string(h) +
                  "! -blur 0x2 -colorspace CMYK '" + ycck + "'"));
  const struct {
    const char* name;
    std::string path;
    int transform;
  } cases[] = {{"CMYK", plain, 0}, {"YCCK", ycck, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tBytes file = readFile(c.path);
    ASSERT_EQ(adobeTransform(file), c.transform);
    tBytes expected;
    ASSERT_TRUE(capture("convert '" + c.path + "' -colorspace sRGB -depth 8 rgba:- 2>/dev/null", expected));
    ASSERT_EQ(expected.size(), size_t(w) * h * 4);
    for (bool inMemory : {true, false}) {
      std::unique_ptr<cLoadImage> image = loadBytes(eJPEG, file, inMemory);
      ASSERT_EQ(image->width(), w);
      ASSERT_EQ(image->height(), h);
      EXPECT_FALSE(image->is32());
      const uint8_t* pixels = image->pixels();
      ASSERT_NE(pixels, nullptr);
      int worst = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int ch = 0; ch < 3; ++ch) {
            const int ours = pixels[size_t(y) * image->rowStride() + size_t(x) * 3 + size_t(2 - ch)];
            worst = std::max(worst, std::abs(ours - int(expected[(size_t(y) * w + x) * 4 + size_t(ch)])));
          }
      EXPECT_LE(worst, 2);
    }
  }
}

// A file ImageMagick reads that no writer of it produces: we write it by
// hand and compare with ImageMagick's reading.
TEST_F(LoadersMagick, HandMadeRunLengthBitmaps) {
  struct sCase {
    const char* name;
    unsigned bits, compression;
    int width, height;
    tBytes runs;
  };
  const sCase cases[] = {
      {"RLE4: runs of two colours, absolute runs, end of line",
       4, 2, 7, 3,
       {0x07, 0x12, 0x00, 0x00,                         // row 0: 1,2,1,2,1,2,1
        0x03, 0x34, 0x00, 0x04, 0x56, 0x7F, 0x00, 0x00,  // row 1: 3,4,3 then 5,6,7,15
        0x00, 0x03, 0x9A, 0xB0, 0x04, 0xCC, 0x00, 0x01}},  // row 2: 9,10,11 (padded) 12 x 4; end
      {"RLE8: delta, absolute run with pad, early end of line",
       8, 1, 6, 4,
       {0x02, 0x05, 0x00, 0x03, 0x07, 0x08, 0x09, 0x00, 0x01, 0x0A, 0x00, 0x00,  // row 0
        0x00, 0x02, 0x02, 0x01, 0x02, 0x0B, 0x00, 0x00,                          // delta to (2, 2)
        0x06, 0x0C, 0x00, 0x01}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned colours = 1u << c.bits;
    tBytes f(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(10, 54 + 4 * colours);
    put32(14, 40);
    put32(18, uint32_t(c.width));
    put32(22, uint32_t(c.height));
    f[26] = 1;
    f[28] = uint8_t(c.bits);
    put32(30, c.compression);
    put32(34, uint32_t(c.runs.size()));
    put32(46, colours);
    // Entry 0 is black: pixels no run reaches are black for us and index 0
    // for ImageMagick.
    for (unsigned k = 0; k < colours; ++k) {
      f.push_back(uint8_t(k * 17));
      f.push_back(uint8_t(k ? 255 - k * 13 : 0));
      f.push_back(uint8_t(k ? k * 5 + 3 : 0));
      f.push_back(0);
    }
    f.insert(f.end(), c.runs.begin(), c.runs.end());
    put32(2, uint32_t(f.size()));
    const std::string path = dir_ / "hand.bmp";
    writeFile(path, f);
    std::unique_ptr<cLoadImage> image = loadBytes(eBMP, f);
    expectSamePixels(*image, magickRGBA(path), c.width, c.height);
  }
}

// ---- cases made by hand -------------------------------------------------

tBytes bmp24(int width, int height, const std::vector<tBytes>& rowsInFileOrder, uint32_t gap = 0) {
  tBytes f(54 + gap, 0xCD);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
  };
  std::fill(f.begin(), f.begin() + 54, 0);
  f[0] = 'B';
  f[1] = 'M';
  put32(10, 54 + gap);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  f[26] = 1;
  f[28] = 24;
  for (const tBytes& row : rowsInFileOrder) {
    f.insert(f.end(), row.begin(), row.end());
    f.resize((f.size() - 54 - gap + 3) / 4 * 4 + 54 + gap, 0);
  }
  put32(2, uint32_t(f.size()));
  return f;
}

TEST(Loaders, BitmapRowOrderAndStride) {
  const tBytes top = {1, 2, 3, 4, 5, 6, 7, 8, 9}, bottom = {10, 11, 12, 13, 14, 15, 16, 17, 18};
  std::unique_ptr<cLoadImage> up = loadBytes(eBMP, bmp24(3, 2, {bottom, top}));
  std::unique_ptr<cLoadImage> down = loadBytes(eBMP, bmp24(3, -2, {top, bottom}));
  for (cLoadImage* image : {up.get(), down.get()}) {
    ASSERT_EQ(image->width(), 3);
    ASSERT_EQ(image->height(), 2);
    EXPECT_EQ(image->rowStride(), 12u);
    const tBytes block(image->pixels(), image->pixels() + 24);
    EXPECT_EQ(block, (tBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}));
  }
  // A data offset past a gap after the headers is followed.
  std::unique_ptr<cLoadImage> gap = loadBytes(eBMP, bmp24(3, -2, {top, bottom}, 16));
  ASSERT_EQ(gap->width(), 3);
  EXPECT_EQ(tBytes(gap->pixels(), gap->pixels() + 9), top);
}

TEST(Loaders, AlphaAdd) {
  std::unique_ptr<cLoadImage> image = loadBytes(eBMP, bmp24(2, 1, {{1, 2, 3, 4, 5, 6}}));
  ASSERT_FALSE(image->is32());
  image->alphaAdd(nullptr, 0);
  EXPECT_TRUE(image->is32());
  EXPECT_EQ(image->rowStride(), 8u);
  EXPECT_EQ(tBytes(image->pixels(), image->pixels() + 8), (tBytes{1, 2, 3, 0, 4, 5, 6, 0}));
  image->alphaAdd(nullptr, 77);  // already 32 bits: nothing
  EXPECT_EQ(image->pixels()[3], 0);

  // A 3 x 2 picture re-laid from 12- to 12-byte rows, alpha from a table.
  std::unique_ptr<cLoadImage> wide = loadBytes(eBMP, bmp24(3, -2, {{1, 1, 1, 2, 2, 2, 3, 3, 3}, {4, 4, 4, 5, 5, 5, 6, 6, 6}}));
  const uint8_t alpha[6] = {10, 20, 30, 40, 50, 60};
  wide->alphaAdd(alpha, 0);
  EXPECT_EQ(tBytes(wide->pixels(), wide->pixels() + 24),
            (tBytes{1, 1, 1, 10, 2, 2, 2, 20, 3, 3, 3, 30, 4, 4, 4, 40, 5, 5, 5, 50, 6, 6, 6, 60}));
}

tBytes tgaHeader(unsigned type, unsigned width, unsigned height, unsigned depth, unsigned descriptor) {
  return {0, 0, uint8_t(type), 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
          uint8_t(height >> 8), uint8_t(depth), uint8_t(descriptor)};
}

TEST(Loaders, TargaPacketsAnd16BitPixels) {
  // 0x85 repeats one pixel 6 times, 0x05 brings 6 literal pixels.
  tBytes f = tgaHeader(10, 12, 1, 24, 0x20);
  const tBytes packets = {0x85, 1, 2, 3, 0x05, 10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52, 60, 61, 62};
  f.insert(f.end(), packets.begin(), packets.end());
  std::unique_ptr<cLoadImage> image = loadBytes(eTGA, f);
  ASSERT_EQ(image->width(), 12);
  EXPECT_EQ(tBytes(image->pixels(), image->pixels() + 36),
            (tBytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3,  //
                    10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52, 60, 61, 62}));

  // A1R5G5B5: the set top bit gives alpha 127, the clear one 255. Bottom-up
  // storage: the second stored pixel is the top row.
  tBytes g = tgaHeader(2, 1, 2, 16, 0);
  g.insert(g.end(), {0xFF, 0xFF, 0xFF, 0x7F});
  std::unique_ptr<cLoadImage> sixteen = loadBytes(eTGA, g);
  ASSERT_TRUE(sixteen->is32());
  EXPECT_EQ(tBytes(sixteen->pixels(), sixteen->pixels() + 8), (tBytes{248, 248, 248, 255, 248, 248, 248, 127}));

  // A packet may run across the end of a row.
  tBytes h = tgaHeader(11, 2, 2, 8, 0x20);
  h.insert(h.end(), {0x82, 9, 0x00, 4});
  std::unique_ptr<cLoadImage> grey = loadBytes(eTGA, h);
  EXPECT_EQ(tBytes(grey->pixels(), grey->pixels() + 16), (tBytes{9, 9, 9, 9, 9, 9, 0, 0, 9, 9, 9, 4, 4, 4, 0, 0}));
}

TEST(Loaders, PaletteEntriesBeyondTheTableAreBlack) {
  // A TGA colour map of two entries starting at index 254, and a pixel that
  // uses index 7, which no entry fills.
  tBytes f = {0, 1, 1, 254, 0, 3, 0, 24, 0, 0, 0, 0, 3, 0, 1, 0, 8, 0x20};
  f.insert(f.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});  // entries 254, 255 and one past the byte range
  f.insert(f.end(), {254, 255, 7});
  std::unique_ptr<cLoadImage> image = loadBytes(eTGA, f);
  ASSERT_EQ(image->width(), 3);
  EXPECT_EQ(tBytes(image->pixels(), image->pixels() + 9), (tBytes{1, 2, 3, 4, 5, 6, 0, 0, 0}));
}

TEST(Loaders, NullFileGivesAnEmptyImage) {
  for (eLoader kind : {eBMP, eTGA, ePNG, eJPEG}) {
    std::unique_ptr<cLoadImage> image = loadWith(kind, nullptr);
    EXPECT_EQ(image->width(), 0);
    EXPECT_EQ(image->height(), 0);
    EXPECT_EQ(image->pixels(), nullptr);
    EXPECT_FALSE(image->load(nullptr));
  }
  LoadPNG none;
  EXPECT_EQ(none.pixels(), nullptr);
}

// Damaged and hostile files: each gives an empty image, never a crash.
TEST_F(LoadersMagick, DamagedFilesGiveEmptyImages) {
  auto patched = [](tBytes f, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) f[at++] = b;
    return f;
  };
  const tBytes bmp = bmp24(3, 2, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
  const tBytes pal = readFile(made("b4.bmp")), png = readFile(made("c.png")), jpg = readFile(made("a.jpg"));
  const tBytes tga = readFile(made("t24.tga")), tgaRle = readFile(made("t24r.tga"));
  const tBytes cut = tBytes(bmp.begin(), bmp.end() - 1);
  const size_t idat = std::string(png.begin(), png.end()).find("IDAT");
  ASSERT_NE(idat, std::string::npos);

  struct sCase {
    const char* name;
    eLoader loader;
    tBytes bytes;
  };
  const sCase cases[] = {
      {"BMP empty", eBMP, {}},
      {"BMP headers only", eBMP, tBytes(bmp.begin(), bmp.begin() + 54)},
      {"BMP signature", eBMP, patched(bmp, 0, {'M', 'B'})},
      {"BMP info header size", eBMP, patched(bmp, 14, {108})},
      {"BMP compression 3", eBMP, patched(bmp, 30, {3})},
      {"BMP 16 bits", eBMP, patched(bmp, 28, {16})},
      {"BMP width 0", eBMP, patched(bmp, 18, {0})},
      {"BMP negative width", eBMP, patched(bmp, 18, {0xFB, 0xFF, 0xFF, 0xFF})},
      {"BMP smallest height", eBMP, patched(bmp, 22, {0, 0, 0, 0x80})},
      {"BMP huge size", eBMP, patched(bmp, 18, {0xFF, 0xFF, 0xFF, 0x0F})},
      {"BMP pixels cut short", eBMP, cut},
      {"BMP palette too large", eBMP, patched(pal, 46, {17})},
      {"BMP palette past the end", eBMP, tBytes(pal.begin(), pal.begin() + 60)},
      {"BMP palette pixels cut short", eBMP, tBytes(pal.begin(), pal.end() - 4)},
      {"BMP RLE with 24 bits", eBMP, patched(readFile(made("r8.bmp")), 28, {24})},
      {"TGA too short", eTGA, tBytes(tga.begin(), tga.begin() + 17)},
      {"TGA pixels cut short", eTGA, tBytes(tga.begin(), tga.end() - 1)},
      {"TGA runs cut short", eTGA, tBytes(tgaRle.begin(), tgaRle.begin() + long(tgaRle.size()) / 2)},
      {"TGA image type 4", eTGA, patched(tga, 2, {4})},
      {"TGA depth 15", eTGA, patched(tga, 16, {15})},
      {"TGA mapped without a map", eTGA, patched(tga, 2, {1})},
      {"TGA width 0", eTGA, patched(tga, 12, {0, 0})},
      {"TGA id field past the end", eTGA, patched(tgaHeader(10, 2, 2, 24, 0), 0, {50})},
      {"TGA colour map past the end", eTGA, tBytes{0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 1, 2}},
      {"PNG signature", ePNG, patched(png, 1, {'Q'})},
      {"PNG cut after the header", ePNG, tBytes(png.begin(), png.begin() + 33)},
      {"PNG cut in the data", ePNG, tBytes(png.begin(), png.begin() + long(idat) + 20)},
      {"PNG header CRC", ePNG, patched(png, 29, {0x12})},
      {"PNG huge width", ePNG, patched(png, 16, {0, 1, 0, 0})},
      {"JPEG empty", eJPEG, {}},
      {"JPEG not a JPEG", eJPEG, tBytes(png.begin(), png.end())},
      {"JPEG start of image only", eJPEG, {0xFF, 0xD8}},
      {"JPEG headers only", eJPEG, tBytes(jpg.begin(), jpg.begin() + 20)},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<cLoadImage> image = loadBytes(c.loader, c.bytes);
    EXPECT_EQ(image->width(), 0);
    EXPECT_EQ(image->height(), 0);
    EXPECT_EQ(image->pixels(), nullptr);
  }
}

TEST(Loaders, RunsThatLeaveTheBitmapAreClipped) {
  // RLE8, 2 x 2: a run longer than a row, a delta far past the bitmap, and
  // no end-of-bitmap marker at all.
  tBytes f(54, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  f[28] = 8;
  put32(30, 1);
  put32(46, 2);
  f.insert(f.end(), {10, 20, 30, 0, 40, 50, 60, 0});
  f.insert(f.end(), {0xFF, 1, 0, 2, 200, 200, 5, 0, 0, 0, 0xFF, 1});
  std::unique_ptr<cLoadImage> image = loadBytes(eBMP, f);
  ASSERT_EQ(image->width(), 2);
  // The bottom row (stored first) is entry 1; the top row no run reached.
  EXPECT_EQ(tBytes(image->pixels(), image->pixels() + 16),
            (tBytes{0, 0, 0, 0, 0, 0, 0, 0, 40, 50, 60, 40, 50, 60, 0, 0}));
}

// Files of a few bytes that declare a large picture, kept among the fuzz
// seeds: each loader refuses them, or gives a picture no larger than a few
// times the file, without ever making the large block.
TEST(Loaders, FewBytesBuyNoLargePicture) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  struct sCase {
    const char* seed;
    std::function<std::unique_ptr<cLoadImage>(cFile*)> loader;
  };
  const sCase cases[] = {
      {"image_jpeg/corpus/amplify.jpg", [](cFile* f) { return loadWith(eJPEG, f); }},
      {"image_bmp/corpus/amplify.bmp", [](cFile* f) { return loadWith(eBMP, f); }},
      {"image_tga/corpus/amplify.tga", [](cFile* f) { return loadWith(eTGA, f); }},
      {"image_dds/corpus/amplify.dds", [](cFile* f) { return std::make_unique<LoadDDS>(f); }},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.seed);
    const tBytes bytes = readFile(std::string(source) + "/fuzz/" + c.seed);
    ASSERT_FALSE(bytes.empty());
    for (bool inMemory : {true, false}) {
      std::unique_ptr<cLoadImage> image = c.loader(fileOf(bytes, inMemory).get());
      if (image->pixels()) {
        EXPECT_LE(uint64_t(image->rowStride()) * image->height(), 8 * bytes.size());
      }
    }
  }
}

// Run-length data that ends with rows still missing is cut short, as
// ImageMagick finds too; data that reaches the last row without the end
// escape is whole.
TEST_F(LoadersMagick, RunLengthBitmapCutShort) {
  const tBytes f = readFile(made("r8.bmp"));
  const size_t pixels = le32(f, 10);
  ASSERT_LT(pixels, f.size());
  const tBytes noPixels(f.begin(), f.begin() + long(pixels));
  writeFile(dir_ / "cut.bmp", noPixels);
  EXPECT_FALSE(run("convert '" + (dir_ / "cut.bmp") + "' rgba:/dev/null")) << "ImageMagick refuses it too";
  for (const tBytes& cut : {noPixels, tBytes(f.begin(), f.begin() + long(pixels + (f.size() - pixels) / 2))}) {
    SCOPED_TRACE(cut.size());
    LoadBMP image(fileOf(cut).get());
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.pixels(), nullptr);
    EXPECT_FALSE(image.load(fileOf(cut).get()));
  }
  // Without its last two bytes (the end escape 0 1) the data still ends
  // with the end of the last row.
  ASSERT_EQ(tBytes(f.end() - 4, f.end()), (tBytes{0, 0, 0, 1}));
  LoadBMP lastRow(fileOf(tBytes(f.begin(), f.end() - 2)).get());
  expectSamePixels(lastRow, readFile(made("r8.bmp.rgba")), kW, kH);
}

// Under a read budget, a loader counts the pixel block it decodes: a
// picture ImageMagick made decodes within a budget of exactly its block,
// and is not decoded (an empty image, nothing counted) under one byte less.
TEST_F(LoadersMagick, ALoaderCountsItsPixelsAgainstTheReadBudget) {
  const std::string path = dir_ / "red.png";
  ASSERT_TRUE(run("convert -size 300x200 xc:red '" + path + "'"));
  const uint64_t block = uint64_t(cLoadImage::rowStride(300, false)) * 200;
  for (const uint64_t max : {block, block - 1}) {
    SCOPED_TRACE(max);
    uint64_t used = 0;
    const cReadBudget budget(used, max);
    const std::unique_ptr<cLoadImage> image = loadBytes(ePNG, readFile(path));
    EXPECT_EQ(image->pixels() != nullptr, max == block);
    EXPECT_EQ(used, max == block ? block : 0u);
    EXPECT_EQ(budget.stopped(), max != block);
  }
}

}  // namespace
}  // namespace Tarnwick::Util
