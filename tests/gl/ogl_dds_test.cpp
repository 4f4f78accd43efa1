// DDS files loaded into GL textures on Mesa (EGL surfaceless). ImageMagick
// writes most of the files and decodes their level 0, which must be what
// GL holds mirrored; the script writes cube maps, volumes and DXT5 blocks
// and computes their flips. The reader alone meets truncated and hostile
// files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/dds_reader.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_texture.h"
#include "tests/gl/ogl_test_support.h"
#include "util/store/file_memory.h"

namespace Tarnwick::Test {
namespace {

using namespace Renderer_OpenGL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;
using tBytes = std::vector<uint8_t>;

std::string fixture(const std::string& name) { return std::string(TW_DDS_FIXTURES) + "/" + name; }

tBytes fileBytes(const std::string& name) {
  std::ifstream in(fixture(name), std::ios::binary);
  return tBytes(std::istreambuf_iterator<char>(in), {});
}

// Rows of `row` bytes in reverse order.
tBytes mirrored(const uint8_t* pixels, size_t row, size_t rows) {
  tBytes out;
  for (size_t y = rows; y-- > 0;) out.insert(out.end(), pixels + y * row, pixels + (y + 1) * row);
  return out;
}

tBytes texImage(GLenum target, int level, GLenum format, size_t bytes) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  tBytes pixels(bytes, 0xEE);
  glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

GLint parameter(GLenum target, GLenum name) {
  GLint value = -1;
  glGetTexParameteriv(target, name, &value);
  return value;
}

class OGLDDS : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(renderer_->init(freshWindow(32, 32), 0x23)); }

  // The texture of a fixture, bound to its target.
  cRefPtr<cOGLTextureBufferImage> load(const std::string& name) {
    cRefPtr<cTextureBuffer> texture;
    renderer_->textureLoad(texture, fixture(name));
    auto* own = static_cast<cOGLTextureBufferImage*>(texture.get());
    if (own) glBindTexture(own->glTarget(), own->texture());
    return cRefPtr<cOGLTextureBufferImage>(own);
  }

  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
};

TEST_F(OGLDDS, LevelZeroIsWhatImageMagickReadsMirrored) {
  cLogRecorder log;
  // Decoders round the interpolated DXT colours each their own way.
  constexpr int kDXT = 6;
  const struct {
    const char* name;
    GLenum target;
    int width, height, levels, tolerance;
  } cases[] = {
      {"im_dxt1", GL_TEXTURE_2D, 64, 64, 1, kDXT},
      {"im_dxt5", GL_TEXTURE_2D, 64, 64, 1, kDXT},
      {"im_dxt1_mips", GL_TEXTURE_2D, 256, 256, 9, kDXT},
      {"im_dxt5_128x64", GL_TEXTURE_2D, 128, 64, 1, kDXT},
      {"im_rgba32", GL_TEXTURE_2D, 64, 64, 1, 0},
      {"im_rgba32_mips", GL_TEXTURE_2D, 64, 64, 7, 0},
      {"im_rgb24", GL_TEXTURE_2D, 64, 64, 1, 0},
      {"im_rgb24_odd", GL_TEXTURE_2D, 37, 37, 1, 0},
      {"im_rect", GL_TEXTURE_RECTANGLE_ARB, 128, 64, 1, 0},
      {"im_rect_mips", GL_TEXTURE_2D, 128, 64, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cRefPtr<cOGLTextureBufferImage> texture = load(std::string(c.name) + ".dds");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->glTarget(), c.target);
    EXPECT_EQ(texture->name(), fixture(std::string(c.name) + ".dds"));
    EXPECT_EQ(texture->width(), c.width);
    EXPECT_EQ(texture->height(), c.height);
    EXPECT_EQ(texture->pixelFormat(), 0);
    EXPECT_EQ(texture->byteSize(), 0);
    const size_t row = size_t(c.width) * 4;
    const tBytes decoded = fileBytes(std::string(c.name) + ".rgba");
    ASSERT_EQ(decoded.size(), row * size_t(c.height));
    const tBytes expected = mirrored(decoded.data(), row, size_t(c.height));
    const tBytes got = texImage(c.target, 0, GL_RGBA, expected.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(expected[i])));
    EXPECT_LE(worst, c.tolerance);
    // Complete with the levels the file has, whatever filter is set.
    if (c.target != GL_TEXTURE_RECTANGLE_ARB) {
      EXPECT_EQ(parameter(c.target, GL_TEXTURE_MAX_LEVEL), c.levels - 1);
      EXPECT_EQ(parameter(c.target, GL_TEXTURE_MIN_FILTER), c.levels == 1 ? GL_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    }
  }
  EXPECT_TRUE(log.errors().empty()) << log.text();
}

TEST_F(OGLDDS, CompressedLevelsKeepTheirSizes) {
  cRefPtr<cOGLTextureBufferImage> texture = load("im_dxt1_mips.dds");
  ASSERT_TRUE(texture);
  const GLint sizes[] = {32768, 8192, 2048, 512, 128, 32, 8, 8, 8};
  for (int level = 0; level < 9; ++level) {
    GLint size = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    EXPECT_EQ(size, sizes[level]) << level;
  }
}

// Each level of a 32-bit file with levels is the file's level, mirrored.
TEST_F(OGLDDS, UncompressedLevelsAreTheFileMirrored) {
  cRefPtr<cOGLTextureBufferImage> texture = load("im_rgba32_mips.dds");
  ASSERT_TRUE(texture);
  const tBytes file = fileBytes("im_rgba32_mips.dds");
  size_t at = 128;
  for (int level = 0, side = 64; level < 7; ++level, side /= 2) {
    const size_t row = size_t(side) * 4;
    ASSERT_LE(at + row * size_t(side), file.size());
    EXPECT_EQ(texImage(GL_TEXTURE_2D, level, GL_BGRA, row * size_t(side)),
              mirrored(file.data() + at, row, size_t(side)))
        << level;
    at += row * size_t(side);
  }
}

TEST_F(OGLDDS, CubeMapFacesAreNotMirrored) {
  cRefPtr<cOGLTextureBufferImage> texture = load("py_cube.dds");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->glTarget(), GLenum(GL_TEXTURE_CUBE_MAP));
  const tBytes file = fileBytes("py_cube.dds");
  constexpr size_t kFace = 8 * 8 * 4;
  for (int face = 0; face < 6; ++face)
    EXPECT_EQ(texImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_BGRA, kFace),
              tBytes(file.begin() + 128 + face * kFace, file.begin() + 128 + (face + 1) * kFace))
        << face;
}

// 64 x 64 DXT5: whole block rows trade places and flip inside; 4 x 4 and
// smaller levels are as stored.
TEST_F(OGLDDS, DXT5BlocksFlipAsThePythonScriptComputes) {
  cRefPtr<cOGLTextureBufferImage> texture = load("py_dxt5_64.dds");
  ASSERT_TRUE(texture);
  const tBytes expected = fileBytes("py_dxt5_64.levels"), file = fileBytes("py_dxt5_64.dds");
  size_t at = 0;
  for (int level = 0, side = 64; level < 7; ++level, side = std::max(side / 2, 1)) {
    SCOPED_TRACE(level);
    const size_t bytes = size_t((side + 3) / 4) * size_t((side + 3) / 4) * 16;
    tBytes got(bytes);
    glGetCompressedTexImageARB(GL_TEXTURE_2D, level, got.data());
    EXPECT_EQ(got, tBytes(expected.begin() + at, expected.begin() + at + bytes));
    const bool stored = std::equal(got.begin(), got.end(), file.begin() + 128 + at);
    EXPECT_EQ(stored, side <= 4);
    at += bytes;
  }
  EXPECT_EQ(at, expected.size());
}

TEST_F(OGLDDS, VolumeSlicesAreEachMirrored) {
  cRefPtr<cOGLTextureBufferImage> texture = load("py_volume.dds");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->glTarget(), GLenum(GL_TEXTURE_3D));
  const tBytes file = fileBytes("py_volume.dds");
  tBytes expected;
  for (size_t slice = 0; slice < 4; ++slice) {
    const tBytes rows = mirrored(file.data() + 128 + slice * 64, 16, 4);
    expected.insert(expected.end(), rows.begin(), rows.end());
  }
  EXPECT_EQ(texImage(GL_TEXTURE_3D, 0, GL_BGRA, 256), expected);
}

TEST_F(OGLDDS, FailuresOneRowImagesAndTheCache) {
  cLogRecorder log;
  for (const char* name : {"py_dxt2.dds", "missing.dds"}) {
    log.clear();
    EXPECT_FALSE(load(name));
    EXPECT_EQ(log.errors(), std::vector<std::string>{"    Failed to load \"" + fixture(name) + "\"\n"});
  }
  log.clear();
  // A one-row image makes no texture.
  EXPECT_FALSE(load("py_line.dds"));
  EXPECT_TRUE(renderer_->textureBuffers().empty());

  // Created textures have the empty name, which finds none of them.
  cRefPtr<cTextureBuffer> created, found;
  renderer_->textureCreate(created, Util::ePixelFormatB8G8R8A8, 4, 4, 0);
  renderer_->textureLoad(found, "");
  EXPECT_FALSE(found);

  cRefPtr<cOGLTextureBufferImage> first = load("im_rgba32.dds");
  ASSERT_TRUE(first);
  EXPECT_EQ(load("im_rgba32.dds"), first);
  EXPECT_EQ(renderer_->textureBuffers().size(), 2u);
  // The name matches exactly: the same file by another name is another
  // texture.
  renderer_->textureLoad(found, fixture("IM_RGBA32.dds"));
  ASSERT_TRUE(found);
  EXPECT_NE(found, first);
  found = nullptr;
  first = nullptr;
  EXPECT_EQ(renderer_->textureBuffers().size(), 1u);
  first = load("im_rgba32.dds");
  EXPECT_TRUE(first);
  EXPECT_EQ(renderer_->textureBuffers().size(), 2u);
  EXPECT_TRUE(log.errors().empty()) << log.text();
}

// A re-init on another device context: the textures and targets of the
// old context are cut loose. Releasing an old texture then deletes nothing
// in the new context (which hands out the same names again), the load
// cache starts empty, and the old targets are no longer this renderer's.
TEST_F(OGLDDS, ReinitialisingCutsTexturesAndTargetsLoose) {
  cRefPtr<cTextureBuffer> created;
  renderer_->textureCreate(created, Util::ePixelFormatB8G8R8A8, 4, 4, 0);
  cRefPtr<cOGLTextureBufferImage> loaded = load("im_rgba32.dds");
  cRefPtr<cTarget> screen, offscreen;
  renderer_->targetCreate(screen, renderer_->deviceContext(), cBounds2<int>({0, 0}, {32, 32}), false);
  renderer_->targetCreateOffscreen(offscreen, cBounds2<int>({0, 0}, {8, 8}), 0x123);
  ASSERT_TRUE(created && loaded && screen && offscreen);
  auto* oldCreated = static_cast<cOGLTextureBuffer*>(created.get());
  const GLuint oldName = oldCreated->texture();
  ASSERT_NE(oldName, 0u);

  ASSERT_TRUE(renderer_->init(freshWindow(32, 32), 0x23));
  EXPECT_TRUE(renderer_->textureBuffers().empty());
  EXPECT_TRUE(renderer_->targets().empty());
  for (cOGLTextureBuffer* old : {oldCreated, static_cast<cOGLTextureBuffer*>(loaded.get())}) {
    EXPECT_EQ(old->renderer(), nullptr);
    EXPECT_EQ(old->texture(), 0u);
  }

  // New textures in the new context, then the old ones released.
  cRefPtr<cTextureBuffer> fresh;
  renderer_->textureCreate(fresh, Util::ePixelFormatB8G8R8A8, 4, 4, 0);
  ASSERT_TRUE(fresh);
  const GLuint freshName = static_cast<cOGLTextureBuffer*>(fresh.get())->texture();
  cRefPtr<cOGLTextureBufferImage> reloaded = load("im_rgba32.dds");
  ASSERT_TRUE(reloaded);
  EXPECT_NE(reloaded, loaded);
  EXPECT_EQ(reloaded->renderer(), renderer_.get());
  const GLuint reloadedName = reloaded->texture();
  // A texture cut loose sets no GL state (texture 0 keeps its filter).
  glBindTexture(GL_TEXTURE_2D, 0);
  created->filterSet(0);
  EXPECT_EQ(created->filter(), 0);
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
  created = nullptr;
  loaded = nullptr;
  EXPECT_TRUE(glIsTexture(freshName));
  EXPECT_TRUE(glIsTexture(reloadedName));
  EXPECT_EQ(renderer_->textureBuffers().size(), 2u);

  // The old targets are refused; a target made for the new context draws.
  cLogRecorder log;
  EXPECT_FALSE(renderer_->targetBegin(screen, 0));
  EXPECT_FALSE(renderer_->targetPresent(offscreen));
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"targetBegin: not a target of this renderer\n",
                                                     "targetPresent: not a target of this renderer\n"}));
  screen = offscreen = nullptr;
  cRefPtr<cTarget> now;
  renderer_->targetCreate(now, renderer_->deviceContext(), cBounds2<int>({0, 0}, {32, 32}), false);
  ASSERT_TRUE(renderer_->targetBegin(now, 0));
  EXPECT_TRUE(renderer_->targetEnd());
  EXPECT_EQ(log.errors().size(), 2u) << log.text();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ------------------------------------------------------------- the reader

bool readerLoads(const tBytes& bytes, nv_dds::CDDSReader& reader) {
  cRefPtr<Util::cFile> file(new Util::cFileMemory(bytes.data(), unsigned(bytes.size())));
  return reader.load(file.get());
}

TEST(DDSReader, TwentyFourBitLevelZeroHasRowsOfFourByteMultiples) {
  nv_dds::CDDSReader reader;
  ASSERT_TRUE(reader.load(fixture("py_rgb24_3x2.dds")));
  EXPECT_EQ(reader.format(), GLenum(GL_BGR));
  EXPECT_EQ(reader.components(), 3);
  ASSERT_EQ(reader.images().size(), 1u);
  const nv_dds::CTexture& image = reader.images()[0];
  ASSERT_EQ(image.size(), 24u);
  // The file's rows 0 to 8 and 9 to 17, bottom row first, 3 bytes of
  // padding each.
  const tBytes expected{9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0};
  EXPECT_EQ(tBytes(image.pixels(), image.pixels() + 24), expected);
}

TEST(DDSReader, TruncatedAndHostileFilesFail) {
  const tBytes file = fileBytes("py_dxt5_16.dds");
  nv_dds::CDDSReader reader;
  ASSERT_TRUE(readerLoads(file, reader));
  EXPECT_EQ(reader.images()[0].levelCount(), 5);
  for (size_t size = 0; size < file.size(); ++size) {
    EXPECT_FALSE(readerLoads(tBytes(file.begin(), file.begin() + long(size)), reader)) << size;
    EXPECT_FALSE(reader.valid());
    EXPECT_TRUE(reader.images().empty());
  }

  // Header words (offsets in the file) set to what no file of these bytes
  // may hold.
  const struct {
    const char* what;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"width 0", 16, 0},
      {"height 0", 12, 0},
      {"width beyond 32768", 16, 32769},
      {"taller than the data", 12, 32},
      {"FourCC DXT4", 84, 0x34545844},
      {"16-bit pixels", 80, 0x40},
      {"a cube map of one face's data", 112, 0x200},
      {"a volume of 2^15 slices", 112, 0x200000},
  };
  for (const auto& c : cases) {
    tBytes hostile = file;
    std::memcpy(hostile.data() + c.offset, &c.value, 4);
    if (c.value == 0x200000) std::memcpy(hostile.data() + 24, "\x00\x80\x00\x00", 4);
    if (c.value == 0x40) std::memcpy(hostile.data() + 88, "\x10\x00\x00\x00", 4);
    EXPECT_FALSE(readerLoads(hostile, reader)) << c.what;
  }
}

// A 4 x 4 file of 32-bit pixels, a cube map or a plain image, whose header
// declares four levels (its chain has three: 4 x 4, 2 x 2, 1 x 1) and which
// holds `written` levels of each image, every level filled with the byte
// 16 x image + level.
tBytes generousLevels(bool cube, int written) {
  tBytes bytes(128, 0);
  const auto put = [&](size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); };
  std::memcpy(bytes.data(), "DDS ", 4);
  put(4, 124);
  put(12, 4);
  put(16, 4);
  put(28, 4);
  put(80, 0x41);
  put(88, 32);
  if (cube) put(112, 0x200 | 0xFC00);
  for (int image = 0; image < (cube ? 6 : 1); ++image)
    for (int level = 0, side = 4; level < written; ++level, side = std::max(side / 2, 1))
      bytes.insert(bytes.end(), size_t(side * side * 4), uint8_t(16 * image + level));
  return bytes;
}

// Levels past the chain are not read; where the file holds them each
// image's are skipped, so that every face of a cube map starts where it
// does. Where it holds the chains alone they are packed, and load too.
TEST(DDSReader, LevelsPastTheChainAreSkippedWhereTheFileHoldsThem) {
  for (const bool cube : {true, false})
    for (const int written : {4, 3}) {
      SCOPED_TRACE(std::string(cube ? "cube" : "plain") + ", levels written " + std::to_string(written));
      cLogRecorder log;
      nv_dds::CDDSReader reader;
      ASSERT_TRUE(readerLoads(generousLevels(cube, written), reader));
      ASSERT_EQ(reader.images().size(), cube ? 6u : 1u);
      for (size_t image = 0; image < reader.images().size(); ++image) {
        const nv_dds::CTexture& texture = reader.images()[image];
        ASSERT_EQ(texture.levelCount(), 3);
        for (int level = 0; level < 3; ++level) {
          const nv_dds::CSurface& surface = texture.level(level);
          EXPECT_EQ(surface.width(), 4 >> level);
          EXPECT_EQ(tBytes(surface.pixels(), surface.pixels() + surface.size()),
                    tBytes(surface.size(), uint8_t(16 * image + size_t(level))))
              << "image " << image << ", level " << level;
        }
      }
      EXPECT_EQ(log.errors(), std::vector<std::string>{
                                  "DDS file \"\" declares 4 mipmap levels, its chain has 3: the rest are ignored\n"});
    }
  // A cube map short of one face's chain is refused.
  tBytes shortCube = generousLevels(true, 3);
  shortCube.resize(shortCube.size() - 4);
  nv_dds::CDDSReader reader;
  EXPECT_FALSE(readerLoads(shortCube, reader));
}

// A header of 32768 x 32768 RGBA pixels with 2^31 levels, alone in a file
// of 128 bytes, as a plain image and as a volume of 32768 slices: the
// sizes are refused before anything is allocated.
tBytes hugeHeader(bool volume) {
  tBytes bytes(128, 0);
  const auto put = [&](size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); };
  std::memcpy(bytes.data(), "DDS ", 4);
  put(4, 124);
  put(12, 32768);
  put(16, 32768);
  put(28, 0x80000000u);
  put(80, 0x41);
  put(88, 32);
  if (volume) {
    put(24, 32768);
    put(112, 0x200000);
  }
  return bytes;
}

TEST(DDSReader, LevelCountsBeyondTheChainLoadTheChain) {
  const tBytes file = fileBytes("py_dxt5_16.dds");
  for (const uint32_t count : {6u, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
    SCOPED_TRACE(count);
    tBytes generous = file;
    std::memcpy(generous.data() + 28, &count, 4);
    // Bytes after the chain are left where they are.
    generous.insert(generous.end(), 64, 0xAB);
    cLogRecorder log;
    nv_dds::CDDSReader reader;
    ASSERT_TRUE(readerLoads(generous, reader));
    ASSERT_EQ(reader.images().size(), 1u);
    const nv_dds::CTexture& image = reader.images()[0];
    ASSERT_EQ(image.levelCount(), 5);
    EXPECT_EQ(image.level(4).width(), 1);
    EXPECT_EQ(image.level(4).size(), 16u);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"DDS file \"\" declares " + std::to_string(count) +
                                                     " mipmap levels, its chain has 5: the rest are ignored\n"});
  }

  for (const bool volume : {false, true}) {
    SCOPED_TRACE(volume ? "volume" : "plain");
    nv_dds::CDDSReader reader;
    EXPECT_FALSE(readerLoads(hugeHeader(volume), reader));
    EXPECT_FALSE(reader.valid());
    EXPECT_TRUE(reader.images().empty());
  }
}

}  // namespace
}  // namespace Tarnwick::Test
