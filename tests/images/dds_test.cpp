/*
 * Checks the DDS loader against pictures whose pixels are known beforehand. A test usually fills
 * in an sHeader, lets dds() join it to a body of hand-made blocks, passes the bytes to load() and
 * compares pixels through texel(). Two tests take their files from ImageMagick and use its decoder
 * as the reference, so they need its convert program. The last test feeds damaged files and
 * expects a loader without size or pixels.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/images/image_test_support.h"
#include "tests/support/error_capture.h"
#include "util/image/load_image.h"

namespace Tarnwick::Util {
namespace {

using Test::capture;
using Tarnwick::Test::cErrorCapture;
using Test::cTempDir;
using Test::fileOf;
using Test::readFile;
using Test::run;
using Test::tBytes;
using Test::writeFile;

// Bits of the header's flags field: with the first the pitch field holds the byte size of the
// surface, with the second the depth field counts.
constexpr uint32_t kLinear = 0x80000, kDepth = 0x800000;

// Unchanged, this describes a 4 x 4 DXT1 picture, whose body is one 8-byte block; a test changes
// just the fields it is about.
struct sHeader {
  uint32_t flags = 0x1007;
  uint32_t width = 4, height = 4, pitch = 0, depth = 0, mips = 1;
  const char* fourCC = "DXT1";
  uint32_t bits = 0;
};

// The 4-byte magic and the 124-byte header come before the body. Fields not set here stay zero,
// and nothing is checked, so a header can disagree with its body.
tBytes dds(const sHeader& h, const tBytes& body) {
  tBytes f(128, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
  };
  std::memcpy(f.data(), "DDS ", 4);
  put(4, 124);
  put(8, h.flags);
  put(12, h.height);
  put(16, h.width);
  put(20, h.pitch);
  put(24, h.depth);
  put(28, h.mips);
  put(76, 32);
  if (h.fourCC) {
    put(80, 0x4);
    std::memcpy(f.data() + 84, h.fourCC, 4);
  } else {
    put(80, 0x40);
    put(88, h.bits);
  }
  // Compressed headers carry the bit count too, because the pitched block tests depend on it to
  // size a pixel row.
  put(88, h.bits);
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// Hands back a loader even when the bytes are refused; a test tells failure by null pixels and
// zero size.
std::unique_ptr<LoadDDS> load(const tBytes& bytes) {
  cRefPtr<Test::cVectorFile> file = fileOf(bytes);
  return std::make_unique<LoadDDS>(file.get());
}

// Two 5-6-5 colours, then sixteen 2-bit indices, each value lowest byte first: 0xF800, pure red,
// becomes the bytes 00 F8.
tBytes colourBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
  return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
          uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

// Copies blue, green, red and alpha. The image must have loaded and have 32 bits per pixel, which
// is not checked here.
tBytes texel(LoadDDS& image, int x, int y) {
  const uint8_t* p = image.pixels() + size_t(y) * image.rowStride() + size_t(x) * 4;
  return tBytes(p, p + 4);
}

TEST(DDS, ColourBlocks) {
  struct sCase {
    const char* what;
    uint16_t c0, c1;
    uint32_t indices;
    tBytes expected;  // blue, green, red, alpha of texel 0
  };
  // All sixteen indices are alike in each case. With c0 above c1 the blends are thirds: full red
  // is 31 * 8 = 248, so index 2 gives 2 * 248 / 3 = 165 red and 248 / 3 = 82 blue, rounded down.
  // Otherwise index 2 is the mean, 248 / 2 = 124, and index 3 is transparent.
  const sCase cases[] = {
      {"red and blue, index 2", 0xF800, 0x001F, 0xAAAAAAAA, {82, 0, 165, 255}},
      {"red and blue, index 3", 0xF800, 0x001F, 0xFFFFFFFF, {165, 0, 82, 255}},
      {"colours exchanged, index 3 is transparent", 0x001F, 0xF800, 0xFFFFFFFF, {255, 255, 0, 0}},
      {"colours exchanged, index 2 is the mean", 0x001F, 0xF800, 0xAAAAAAAA, {124, 0, 124, 255}},
      {"equal colours take the three-colour rule", 0x07E0, 0x07E0, 0xFFFFFFFF, {255, 255, 0, 0}},
      {"index 0, no bit replication", 0xFFFF, 0x0000, 0x00000000, {248, 252, 248, 255}},
      {"index 1", 0xFFFF, 0x0821, 0x55555555, {8, 4, 8, 255}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<LoadDDS> image = load(dds({}, colourBlock(c.c0, c.c1, c.indices)));
    ASSERT_EQ(image->width(), 4);
    ASSERT_TRUE(image->is32());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(texel(*image, x, y), c.expected) << x << "," << y;
  }
}

TEST(DDS, TexelIndexLayout) {
  // Row r of the block uses index r; within row 0 the lowest bits are the
  // leftmost texel.
  std::unique_ptr<LoadDDS> rows = load(dds({}, colourBlock(0xF800, 0x001F, 0xFFAA5500)));
  // The bytes of 0xFFAA5500, from the lowest up, are 00, 55, AA and FF: index 0, 1, 2 and 3, each
  // repeated over a row.
  EXPECT_EQ(texel(*rows, 2, 0), (tBytes{0, 0, 248, 255}));
  EXPECT_EQ(texel(*rows, 2, 1), (tBytes{248, 0, 0, 255}));
  EXPECT_EQ(texel(*rows, 2, 2), (tBytes{82, 0, 165, 255}));
  EXPECT_EQ(texel(*rows, 2, 3), (tBytes{165, 0, 82, 255}));
  std::unique_ptr<LoadDDS> columns = load(dds({}, colourBlock(0xF800, 0x001F, 0x000000E4)));
  // 0xE4 is 11 10 01 00 in binary, so texels 0 to 3 of the top row take index 0, 1, 2 and 3.
  EXPECT_EQ(texel(*columns, 0, 0), (tBytes{0, 0, 248, 255}));
  EXPECT_EQ(texel(*columns, 1, 0), (tBytes{248, 0, 0, 255}));
  EXPECT_EQ(texel(*columns, 2, 0), (tBytes{82, 0, 165, 255}));
  EXPECT_EQ(texel(*columns, 3, 0), (tBytes{165, 0, 82, 255}));
}

TEST(DDS, AlphaBlocks) {
  // DXT3: nibble 0xA at texel 0, 0x3 at texel 1, 0xF at texel 15.
  tBytes dxt3 = {0x3A, 0, 0, 0, 0, 0, 0, 0xF0};
  const tBytes colour = colourBlock(0x001F, 0xF800, 0);  // four-colour rule even so: index 0 is blue
  dxt3.insert(dxt3.end(), colour.begin(), colour.end());
  sHeader h;
  h.fourCC = "DXT3";
  std::unique_ptr<LoadDDS> three = load(dds(h, dxt3));
  // A 4-bit alpha is multiplied by 17 to fill the byte range: 10 gives 170, 3 gives 51 and 15
  // gives 255. The low nibble belongs to the left texel.
  EXPECT_EQ(texel(*three, 0, 0), (tBytes{248, 0, 0, 170}));
  EXPECT_EQ(texel(*three, 1, 0), (tBytes{248, 0, 0, 51}));
  EXPECT_EQ(texel(*three, 2, 0), (tBytes{248, 0, 0, 0}));
  EXPECT_EQ(texel(*three, 3, 3), (tBytes{248, 0, 0, 255}));

  struct sCase {
    const char* what;
    uint8_t a0, a1;
    unsigned index;
    uint8_t alpha;
  };
  // With a0 above a1 the blends are sevenths: index 2 is 6 * 255 / 7 = 218 and index 7 is 255 / 7
  // = 36. Otherwise indices 2 to 5 are fifths, here 51 for index 2 and 204 for index 5, while 6
  // and 7 stand for 0 and 255.
  const sCase cases[] = {
      {"eight alphas, index 2", 255, 0, 2, 218},  {"eight alphas, index 7", 255, 0, 7, 36},
      {"eight alphas, index 1", 255, 0, 1, 0},    {"six alphas, index 6", 0, 255, 6, 0},
      {"six alphas, index 7", 0, 255, 7, 255},    {"six alphas, index 2", 0, 255, 2, 51},
      {"six alphas, index 5", 0, 255, 5, 204},    {"equal alphas, index 7", 9, 9, 7, 255},
  };
  h.fourCC = "DXT5";
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The index at texel 0 and at texel 9 (the second 24 bits); 0 elsewhere.
    const uint64_t bits = uint64_t(c.index) | uint64_t(c.index) << 27;
    tBytes block = {c.a0, c.a1};
    for (int i = 0; i < 6; ++i) block.push_back(uint8_t(bits >> (8 * i)));
    block.insert(block.end(), colour.begin(), colour.end());
    std::unique_ptr<LoadDDS> five = load(dds(h, block));
    EXPECT_EQ(texel(*five, 0, 0)[3], c.alpha);
    // Texel 9 lies at x 1, y 2, since 2 * 4 + 1 = 9, and its three bits start at 9 * 3 = 27.
    EXPECT_EQ(texel(*five, 1, 2)[3], c.alpha);
    EXPECT_EQ(texel(*five, 1, 0)[3], c.a0);
  }
}

TEST(DDS, PartialEdgeBlocksAreClipped) {
  // Four blocks of four solid colours over 6 x 6 and 8 x 6 pictures.
  const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  const tBytes expected[4] = {{0, 0, 248, 255}, {0, 252, 0, 255}, {248, 0, 0, 255}, {248, 252, 248, 255}};
  for (uint32_t width : {6u, 8u}) {
    SCOPED_TRACE(width);
    tBytes body;
    // Both widths need two blocks across and two down, since 6 / 4 is rounded up, so the same 32
    // bytes serve both.
    for (uint16_t c : colours) {
      const tBytes b = colourBlock(c, 0, 0);
      body.insert(body.end(), b.begin(), b.end());
    }
    sHeader h;
    h.width = width;
    h.height = 6;
    std::unique_ptr<LoadDDS> image = load(dds(h, body));
    ASSERT_EQ(image->width(), int(width));
    ASSERT_EQ(image->height(), 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < int(width); ++x) EXPECT_EQ(texel(*image, x, y), expected[(y / 4) * 2 + x / 4]) << x << "," << y;
  }
}

TEST(DDS, UncompressedSurfacesFromImageMagick) {
  cTempDir dir;
  // 13 x 7 with every alpha level.
  std::string pam = "P7\nWIDTH 13\nHEIGHT 7\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  tBytes source(pam.begin(), pam.end());
  for (int i = 0; i < 13 * 7 * 4; ++i) source.push_back(uint8_t((i * 37 + i / 4 * 11) & 0xFF));
  writeFile(dir / "src.pam", source);
  struct sCase {
    const char* options;
    bool is32;
  };
  for (const sCase& c : {sCase{"", true}, sCase{"-alpha off", false}}) {
    SCOPED_TRACE(c.options);
    const std::string path = dir / "u.dds";
    ASSERT_TRUE(run("convert '" + (dir / "src.pam") + "' " + c.options + " -define dds:compression=none "
                    "-define dds:mipmaps=0 '" + path + "'"));
    std::unique_ptr<LoadDDS> image = load(readFile(path));
    tBytes rgba;
    ASSERT_TRUE(capture("convert '" + path + "' -depth 8 rgba:- 2>/dev/null", rgba));
    ASSERT_EQ(image->width(), 13);
    ASSERT_EQ(image->height(), 7);
    EXPECT_EQ(image->is32(), c.is32);
    EXPECT_EQ(image->kind(), LoadDDS::eUncompressed);
    const unsigned bpp = c.is32 ? 4 : 3;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        const uint8_t* ours = image->pixels() + size_t(y) * image->rowStride() + size_t(x) * bpp;
        const uint8_t* theirs = rgba.data() + (size_t(y) * 13 + x) * 4;
        tBytes a(ours, ours + bpp), b = {theirs[2], theirs[1], theirs[0], theirs[3]};
        b.resize(bpp);
        ASSERT_EQ(a, b) << x << "," << y;
      }
  }
}

// ImageMagick's encoder decides the block layout; its decoder widens 5- and
// 6-bit colours by replicating high bits, which we do not, so the two agree
// up to that widening.
TEST(DDS, CompressedSurfacesFromImageMagick) {
  cTempDir dir;
  std::string ppm = "P6 10 7 255\n";
  tBytes source(ppm.begin(), ppm.end());
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) source.insert(source.end(), {uint8_t(x * 25), uint8_t(y * 40), uint8_t(128)});
  writeFile(dir / "src.ppm", source);
  for (const char* kind : {"dxt1", "dxt5"}) {
    SCOPED_TRACE(kind);
    const std::string path = dir / "c.dds";
    ASSERT_TRUE(run("convert '" + (dir / "src.ppm") + "' -define dds:compression=" + kind +
                    " -define dds:mipmaps=0 '" + path + "'"));
    std::unique_ptr<LoadDDS> image = load(readFile(path));
    tBytes rgba;
    ASSERT_TRUE(capture("convert '" + path + "' -depth 8 rgba:- 2>/dev/null", rgba));
    ASSERT_EQ(image->width(), 10);
    ASSERT_EQ(image->height(), 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 10; ++x) {
        const tBytes ours = texel(*image, x, y);
        const uint8_t* theirs = rgba.data() + (size_t(y) * 10 + x) * 4;
        // Replicating bits adds at most 7 to a channel, as 248 becomes 255. The index 2 - c turns
        // the reference's red, green, blue into our order.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(ours[c], theirs[2 - c], 8) << x << "," << y << " channel " << c;
        EXPECT_EQ(ours[3], theirs[3]) << x << "," << y;
      }
  }
}

// Slices lie one after another, so the pixels must come from the start of the body. Here the first
// slice is red and the second blue.
TEST(DDS, VolumesGiveTheirFirstSlice) {
  sHeader h;
  h.flags |= kDepth;
  h.depth = 2;
  tBytes body = colourBlock(0xF800, 0, 0);
  const tBytes second = colourBlock(0x001F, 0, 0);
  body.insert(body.end(), second.begin(), second.end());
  std::unique_ptr<LoadDDS> image = load(dds(h, body));
  ASSERT_EQ(image->width(), 4);
  EXPECT_TRUE(image->volume());
  EXPECT_EQ(image->sliceCount(), 2u);
  EXPECT_EQ(texel(*image, 3, 3), (tBytes{0, 0, 248, 255}));

  sHeader u;
  u.fourCC = nullptr;
  u.bits = 32;
  u.width = 2;
  u.height = 1;
  u.flags |= kDepth;
  u.depth = 3;
  // Each slice is 2 * 1 * 4 = 8 bytes, and three fill the 24 given. The values 9 and 7 would
  // betray a later slice.
  std::unique_ptr<LoadDDS> plain = load(dds(u, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9, 7, 7, 7, 7, 7, 7, 7, 7}));
  ASSERT_EQ(plain->width(), 2);
  EXPECT_TRUE(plain->is32());
  EXPECT_EQ(tBytes(plain->pixels(), plain->pixels() + 8), (tBytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(DDS, BlockDataSources) {
  // With the linear size given, exactly that many bytes are the blocks.
  sHeader h;
  h.flags |= kLinear;
  h.pitch = 8;
  h.mips = 5;
  std::unique_ptr<LoadDDS> linear = load(dds(h, colourBlock(0xF800, 0, 0)));
  // The header's level count is reported as it stands, although the body holds the first level
  // alone.
  EXPECT_EQ(linear->mipMapCount(), 5u);
  EXPECT_EQ(texel(*linear, 0, 0), (tBytes{0, 0, 248, 255}));
}

// Writers of both kinds exist: a pitch that spans a row of blocks spaces
// rows of blocks; a smaller one spaces the height rows of width x bits / 8
// bytes. Either way the same blocks come out, here four blocks of distinct
// colours over 8 x 8 pixels.
TEST(DDS, PitchedBlockData) {
  struct sCase {
    const char* what;
    const char* fourCC;
    uint32_t bits, pitch;
    size_t row;  // bytes read at each pitch step
  };
  // For DXT1 a row of two blocks is 16 bytes and a pixel row of 4 bits is 8 * 4 / 8 = 4 bytes. A
  // pitch of 16 or 24 thus spans a row of blocks, while 4 and 6 space eight pixel rows that hold
  // the same 32 bytes. DXT3 and DXT5 blocks are twice as large.
  const sCase cases[] = {
      {"rows of blocks, packed", "DXT1", 4, 16, 16},
      {"rows of blocks, 8 bytes of filler", "DXT1", 4, 24, 16},
      {"rows of blocks, whatever the bit count", "DXT5", 32, 32, 32},
      {"pixel rows, packed", "DXT1", 4, 4, 4},
      {"pixel rows, 2 bytes of filler", "DXT1", 4, 6, 4},
      {"pixel rows of 8 bits", "DXT5", 8, 8, 8},
      {"pixel rows of 8 bits, filler", "DXT3", 8, 13, 8},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    const bool dxt1 = std::strcmp(c.fourCC, "DXT1") == 0;
    tBytes blocks;
    for (uint16_t colour : {0xF800, 0x07E0, 0x001F, 0xFFFF}) {
      if (!dxt1) blocks.insert(blocks.end(), 8, uint8_t(colour >> 4));  // some alpha
      const tBytes block = colourBlock(colour, 0, 0);
      blocks.insert(blocks.end(), block.begin(), block.end());
    }
    sHeader packed;
    packed.fourCC = c.fourCC;
    packed.width = packed.height = 8;
    std::unique_ptr<LoadDDS> expected = load(dds(packed, blocks));
    ASSERT_NE(expected->pixels(), nullptr);

    sHeader h = packed;
    h.pitch = c.pitch;
    h.bits = c.bits;
    tBytes body;
    // Pads each step but the last up to the pitch: with pitch 6 and row 4 the body is 8 * 4 + 7 *
    // 2 = 46 bytes. Filler read as a block would change the pixels.
    for (size_t at = 0; at < blocks.size(); at += c.row) {
      if (at) body.insert(body.end(), c.pitch - c.row, 0xAA);  // none after the last row
      body.insert(body.end(), blocks.begin() + at, blocks.begin() + at + c.row);
    }
    std::unique_ptr<LoadDDS> image = load(dds(h, body));
    ASSERT_NE(image->pixels(), nullptr);
    EXPECT_EQ(tBytes(image->pixels(), image->pixels() + 8 * 8 * 4),
              tBytes(expected->pixels(), expected->pixels() + 8 * 8 * 4));
    // The body ends with the last row's data, so one byte less must be refused, although no filler
    // is needed after that row.
    body.pop_back();
    EXPECT_EQ(load(dds(h, body))->pixels(), nullptr) << "one byte short";
  }
}

TEST(DDS, HostileHeadersAreRefused) {
  const tBytes block = colourBlock(0xF800, 0, 0);
  auto with = [&](auto change, tBytes body) {
    sHeader h;
    change(h);
    return dds(h, body);
  };
  tBytes badMagic = dds({}, block);
  badMagic[3] = 'X';
  struct sCase {
    const char* what;
    tBytes bytes;
    const char* reason = nullptr;  // part of the error line, where it is checked
  };
  // Width 8 needs two blocks, 16 bytes, and has 8. Pixel rows of 1 * 7 / 8 round down to 0 bytes
  // and supply nothing; eight rows of 8 * 2 / 8 = 2 bytes supply 16 of the 32 needed. Two 24-bit
  // slices of 4 x 4 take 96 bytes, not 60.
  const sCase cases[] = {
      {"empty", {}},
      {"header cut short", tBytes(badMagic.begin(), badMagic.begin() + 100)},
      {"magic", badMagic},
      {"flag 0x200", with([](sHeader& h) { h.flags |= 0x200; }, block)},
      {"DXT2", with([](sHeader& h) { h.fourCC = "DXT2"; }, tBytes(16, 0))},
      {"DXT4", with([](sHeader& h) { h.fourCC = "DXT4"; }, tBytes(16, 0))},
      {"unknown code", with([](sHeader& h) { h.fourCC = "ATI2"; }, tBytes(16, 0))},
      {"blocks cut short", with([](sHeader& h) { h.width = 8; }, block)},
      {"linear size past the end", with([](sHeader& h) { h.flags |= kLinear, h.pitch = 1000; }, block)},
      {"linear size below the blocks", with([](sHeader& h) { h.flags |= kLinear, h.pitch = 4; }, block)},
      {"huge width", with([](sHeader& h) { h.width = 0x40000000; }, block)},
      {"zero height", with([](sHeader& h) { h.height = 0; }, block)},
      {"rows wider than the pitch", with([](sHeader& h) { h.pitch = 1, h.bits = 32; }, block)},
      {"pixel rows of 0 bytes", with([](sHeader& h) { h.width = 1, h.pitch = 1, h.bits = 7; }, block),
       "the surface rows hold fewer bytes than its blocks need"},
      {"pixel rows holding half the blocks",
       with([](sHeader& h) { h.width = h.height = 8, h.pitch = 2, h.bits = 2; }, tBytes(32, 0)),
       "the surface rows hold fewer bytes than its blocks need"},
      {"16-bit uncompressed", with([](sHeader& h) { h.fourCC = nullptr, h.bits = 16; }, tBytes(32, 0))},
      {"uncompressed rows cut short", with([](sHeader& h) { h.fourCC = nullptr, h.bits = 32; }, tBytes(63, 0))},
      {"volume cut short", with([](sHeader& h) { h.flags |= kDepth, h.depth = 3; }, tBytes(16, 0))},
      {"volume too deep", with([](sHeader& h) { h.flags |= kDepth, h.depth = 0xFFFFFFFF; }, block)},
      {"uncompressed volume cut short",
       with([](sHeader& h) { h.fourCC = nullptr, h.bits = 24, h.flags |= kDepth, h.depth = 2; }, tBytes(60, 0))},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    cErrorCapture errors;
    std::unique_ptr<LoadDDS> image = load(c.bytes);
    // Where a reason is given, it shows that the file was refused by the intended check and not by
    // another.
    if (c.reason) {
      EXPECT_NE(errors.text().find(c.reason), std::string::npos) << errors.text();
    }
    EXPECT_EQ(image->width(), 0);
    EXPECT_EQ(image->height(), 0);
    EXPECT_EQ(image->pixels(), nullptr);
  }
  LoadDDS none(nullptr);
  EXPECT_EQ(none.pixels(), nullptr);
  EXPECT_FALSE(none.load(nullptr));
}

}  // namespace
}  // namespace Tarnwick::Util
