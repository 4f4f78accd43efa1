// The OpenGL renderer's textures on Mesa (EGL surfaceless): storage and
// levels, sampler state as GL reports it, filling from images of every
// pixel format read back with glGetTexImage, cube faces, what fill refuses,
// and texture render targets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_target.h"
#include "renderer_opengl/ogl_texture.h"
#include "tests/gl/ogl_test_support.h"
#include "util/image/image.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"

namespace Tarnwick::Test {
namespace {

using namespace Renderer_OpenGL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;
using Util::cPixelFormat;
using tBytes = std::vector<uint8_t>;
using tSizes = std::vector<std::pair<int, int>>;  // the levels of one part

// An image of `format` whose part p has the levels sizes[p]; byte i of the
// raster of (part, level) is byte(part, level, i). Rows are `pad` bytes
// longer than their pixels.
cRefPtr<Util::cImage> imageMake(int format, const std::vector<tSizes>& sizes,
                                const std::function<uint8_t(int, int, size_t)>& byte, unsigned pad = 0) {
  Util::cImageMemory::tParts parts;
  // One offset runs through the whole image, so the rasters lie back to back, part after part and
  // level after level. What it holds after the loops is the size of the buffer.
  uint32_t offset = 0;
  for (const tSizes& levels : sizes) {
    Util::cImageMemory::tLevels rasters;
    for (const auto& [width, height] : levels) {
      // The padding counts towards the pitch: 5 pixels of B8G8R8A8 with pad 3 give 5 * 4 + 3 = 23
      // bytes a row, which is no whole number of pixels.
      const uint32_t pitch = uint32_t(cPixelFormat::rowBytes(format, uint64_t(width))) + pad;
      // The raster gets no address, as the buffer does not exist yet. It is found by its offset
      // and pitch.
      rasters.emplace_back(nullptr, format, width, height, offset, pitch, pitch * uint32_t(height));
      offset += pitch * uint32_t(height);
    }
    parts.push_back(rasters);
  }
  auto* buffer = new char[offset];
  // The index i starts again at 0 in each raster and runs over the padding too, so row y begins at
  // i = y * pitch. A test that predicts single bytes has to reckon with that pitch.
  for (size_t p = 0; p < parts.size(); ++p)
    for (size_t l = 0; l < parts[p].size(); ++l)
      for (size_t i = 0; i < parts[p][l].byteSize_; ++i)
        buffer[parts[p][l].offset_ + i] = char(byte(int(p), int(l), i));
  return cRefPtr<Util::cImage>(
      new Util::cImageMemory(format, parts, reinterpret_cast<uint8_t*>(buffer), offset, true));
}

// A chain of levels from width x height, each side halved down to 1, for
// `count` levels.
tSizes chain(int width, int height, int count) {
  tSizes levels;
  // Integer halving held at 1: chain(256, 64, 7) gives 256x64, 128x32, 64x16, 32x8, 16x4, 8x2 and
  // 4x1. A count beyond the full chain would repeat 1x1.
  for (int i = 0; i < count; ++i, width = std::max(width / 2, 1), height = std::max(height / 2, 1))
    levels.emplace_back(width, height);
  return levels;
}

// What GL holds of level `level` of `target` (the texture bound), packed.
tBytes texImage(GLenum target, int level, GLenum format, GLenum type, size_t bytes) {
  // With GL's default pack alignment of 4, a row of five 16-bit luminance values would take 12
  // bytes and not 10, and the read would run past the end of the vector. Row length 0 means rows
  // as long as the level is wide.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // The filler shows up in the comparison if GL refuses the read and writes nothing. GL is not
  // told how large the vector is, so `bytes` must cover the whole level in the format and type
  // asked for.
  tBytes pixels(bytes, 0xEE);
  glGetTexImage(target, level, format, type, pixels.data());
  return pixels;
}

GLint levelParameter(GLenum target, int level, GLenum name) {
  // GL leaves the variable alone when a query fails, and -1 is no size it could report, so a
  // failed query does not pass for a real answer.
  GLint value = -1;
  glGetTexLevelParameteriv(target, level, name, &value);
  return value;
}

GLint parameter(GLenum target, GLenum name) {
  // This reads the texture bound to `target` at the moment of the call, so the caller has to bind
  // the one it means. -1 survives a failed query.
  GLint value = -1;
  glGetTexParameteriv(target, name, &value);
  return value;
}

// googletest builds a new fixture for each test, so the renderer's texture and target lists start
// afresh and the tests can check their absolute sizes. Textures held in a test's locals go before
// the renderer does, because the fixture outlives the test body.
class OGLTexture : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test calls GL on a renderer
  // that did not start.
  void SetUp() override { ASSERT_TRUE(renderer_->init(freshWindow(32, 32), 0x23)); }

  // Null stays null through the static_cast, so a test can check the result for a refused
  // creation. The cast itself checks nothing; it relies on the renderer being a cOGL. In these
  // tests flags of 0 give one level, 0x10 a full chain, 0x80 a rectangle texture, and 0x02 lets
  // image() return a target.
  cRefPtr<cOGLTextureBufferImage> create(int format, int width, int height, int flags) {
    cRefPtr<cTextureBuffer> texture;
    renderer_->textureCreate(texture, format, width, height, flags);
    return cRefPtr<cOGLTextureBufferImage>(static_cast<cOGLTextureBufferImage*>(texture.get()));
  }
  // The side is passed as both width and height, since the faces of a cube map are square.
  cRefPtr<cOGLTextureBufferImage> createCube(int format, int side, int flags) {
    cRefPtr<cTextureBuffer> texture;
    renderer_->textureCreateCube(texture, format, side, side, flags);
    return cRefPtr<cOGLTextureBufferImage>(static_cast<cOGLTextureBufferImage*>(texture.get()));
  }

  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
};

TEST_F(OGLTexture, MipmappedStorageAndAFillOfSevenLevels) {
  // The recorder starts before the texture is made, so that errors logged during creation count in
  // the check further down.
  cLogRecorder log;
  cRefPtr<cOGLTextureBufferImage> texture = create(Util::ePixelFormatB8G8R8A8, 256, 64, 0x10);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->glTarget(), GLenum(GL_TEXTURE_2D));
  EXPECT_EQ(texture->internalFormat(), GLenum(GL_RGBA8));
  // The new texture is the sole entry, so init puts none of the renderer's own into this list.
  EXPECT_EQ(renderer_->textureBuffers().size(), 1u);
  glBindTexture(GL_TEXTURE_2D, texture->texture());
  // From 256 down to 1 takes eight halvings, which with level 0 makes nine levels. The height is
  // already 1 at level 6 and stays there.
  const tSizes levels = chain(256, 64, 9);
  int bytes = 0;
  for (int level = 0; level < 9; ++level) {
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), levels[size_t(level)].first) << level;
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT), levels[size_t(level)].second) << level;
    // The sum over the nine levels is 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 8 + 4 = 87388
    // bytes.
    bytes += levels[size_t(level)].first * levels[size_t(level)].second * 4;
  }
  // GL reports width 0 for a level without storage, so this shows that the chain ends at level 8.
  EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 9, GL_TEXTURE_WIDTH), 0);
  EXPECT_EQ(texture->byteSize(), bytes);
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);

  // Seven levels: 256 x 64 down to 4 x 1, each a colour of its own.
  auto byte = [](int, int level, size_t i) { return uint8_t(level * 30 + int(i % 4)); };
  // The image brings seven of the nine levels, and fill has to accept the shorter chain without an
  // error. The largest byte is 6 * 30 + 3 = 183, so no value wraps.
  texture->fill(imageMake(Util::ePixelFormatB8G8R8A8, {chain(256, 64, 7)}, byte));
  // Bound again so that the reads below do not depend on which texture fill leaves bound.
  glBindTexture(GL_TEXTURE_2D, texture->texture());
  for (int level = 0; level < 7; ++level) {
    const auto [w, h] = levels[size_t(level)];
    tBytes expected(size_t(w * h * 4));
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = byte(0, level, i);
    // GL_BGRA with unsigned bytes has the same order in memory as B8G8R8A8, so the bytes read must
    // equal the image's bytes one for one.
    EXPECT_EQ(texImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_BYTE, expected.size()), expected) << level;
  }
  EXPECT_TRUE(log.errors().empty()) << log.text();

  // Without mipmaps: one level, plain filters.
  cRefPtr<cOGLTextureBufferImage> plain = create(Util::ePixelFormatR8G8B8, 64, 16, 0);
  glBindTexture(GL_TEXTURE_2D, plain->texture());
  EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);
  // The size follows the engine's 3-byte format, 64 * 16 * 3 = 3072, whatever the driver uses to
  // store the texels.
  EXPECT_EQ(plain->byteSize(), 64 * 16 * 3);
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  // `plain` is still bound here, so the two queries after this call read its state.
  plain->filterSet(0);
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  texture->filterSet(0);
  glBindTexture(GL_TEXTURE_2D, texture->texture());
  // Filter 0 makes the lookup within a level nearest, but a mipmapped texture goes on blending
  // linearly between two levels. That is why the result differs from the plain texture's.
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);

  // The driver builds the levels from level 0.
  cRefPtr<cOGLTextureBufferImage> automatic = create(Util::ePixelFormatB8G8R8A8, 4, 4, 0x30);
  // Only level 0 is supplied. A level built by averaging equal bytes holds the same byte, so 200
  // is to be expected at level 2 (1x1, 4 bytes) without knowing the driver's filter.
  automatic->fill(imageMake(Util::ePixelFormatB8G8R8A8, {{{4, 4}}}, [](int, int, size_t) { return 200; }));
  glBindTexture(GL_TEXTURE_2D, automatic->texture());
  EXPECT_EQ(texImage(GL_TEXTURE_2D, 2, GL_BGRA, GL_UNSIGNED_BYTE, 4), tBytes(4, 200));

  // This drops the last reference. The texture must take itself off the renderer's list, which
  // leaves `plain` and `automatic`.
  texture = nullptr;
  EXPECT_EQ(renderer_->textureBuffers().size(), 2u);
}

TEST_F(OGLTexture, SamplerStateOfEachKind) {
  cLogRecorder log;
  // The array starts at -1 so that a failed query cannot be mistaken for a black or clear border.
  auto border = [](GLenum target) {
    GLfloat rgba[4] = {-1, -1, -1, -1};
    glGetTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, rgba);
    return std::vector<float>(rgba, rgba + 4);
  };
  // The default border is expected as grey with alpha 0; a byte of 127 becomes about 0.498.
  const float grey = 127 / 255.0f;

  cRefPtr<cOGLTextureBufferImage> plane = create(Util::ePixelFormatB8G8R8A8, 8, 8, 0);
  glBindTexture(GL_TEXTURE_2D, plane->texture());
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_REPEAT);
  EXPECT_EQ(border(GL_TEXTURE_2D), (std::vector<float>{grey, grey, grey, 0}));
  EXPECT_EQ(plane->filter(), 1);
  EXPECT_EQ(plane->anisotropy(), 1);
  // Axes 0, 1 and 2 stand for GL's S, T and R, and modes 0, 1 and 2 for repeat, clamp to edge and
  // mirrored repeat. The last row passes a GL enum as the mode and expects it to arrive unchanged.
  const struct {
    int axis, mode;
    GLenum pname;
    GLint gl;
  } wraps[] = {{0, 1, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
               {1, 2, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT},
               {2, 0, GL_TEXTURE_WRAP_R, GL_REPEAT},
               {1, GL_CLAMP_TO_BORDER, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER}};
  for (const auto& w : wraps) {
    plane->wrapSet(w.axis, w.mode);
    // The getter returns the mode in the caller's terms, not the GL enum it was turned into.
    EXPECT_EQ(plane->wrap(w.axis), w.mode);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, w.pname), w.gl) << w.axis << " " << w.mode;
  }
  // Bytes blue 0, green 0, red 255, alpha 255.
  plane->borderColourSet(cColour(0, 0, 255, 255));
  // cColour is given blue first while GL reports red first, so the third byte, 255, comes back as
  // the first float.
  EXPECT_EQ(border(GL_TEXTURE_2D), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(plane->borderColour(), cColour(0, 0, 255, 255));
  // GL refuses an anisotropy below 1, so 0 has to be raised to 1, and the getter reports the
  // raised value.
  plane->anisotropySet(0);
  EXPECT_EQ(plane->anisotropy(), 1);
  plane->anisotropySet(4);
  EXPECT_EQ(plane->anisotropy(), 4);
  // Without the extension GL does not know this parameter and the query would itself raise an
  // error, so in that case the getter is the sole check.
  if (Platform::GL::glExtensionQueries.gl_EXT_texture_filter_anisotropic()) {
    GLfloat anisotropy = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(anisotropy, 4.0f);
  }
  // Checked at this point because the next step raises an error on purpose.
  EXPECT_TRUE(log.errors().empty()) << log.text();
  // A mode that is no wrap mode reaches GL, which refuses it.
  plane->wrapSet(1, 7);
  // The engine keeps the 7 although GL refused it, so from here on wrap() and GL's own state
  // disagree for this axis.
  EXPECT_EQ(plane->wrap(1), 7);
  EXPECT_TRUE(log.has("GL Error: Invalid enum\n"));
  // Cleared so that the count at the end of the test covers just the steps from here on.
  log.clear();

  // A rectangle texture clamps and filters linearly whatever it is told.
  cRefPtr<cOGLTextureBufferImage> rect = create(Util::ePixelFormatB8G8R8A8, 30, 10, 0x80);
  EXPECT_EQ(rect->glTarget(), GLenum(GL_TEXTURE_RECTANGLE_ARB));
  rect->wrapSet(0, 0);
  rect->borderColourSet(cColour(1, 2, 3, 4));
  rect->filterSet(0);
  // What a rectangle texture remembers differs by setter: the wrap mode and the filter are stored
  // and read back as 0, though GL never gets to use them, while the border colour is dropped and
  // reads as zeros.
  EXPECT_EQ(rect->wrap(0), 0);
  EXPECT_EQ(rect->borderColour(), cColour(0, 0, 0, 0));
  EXPECT_EQ(rect->filter(), 0);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, rect->texture());
  // GL does not allow GL_REPEAT on a rectangle texture. Passing the mode on would log an error and
  // break the count at the end of the test.
  EXPECT_EQ(parameter(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(parameter(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(parameter(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER), GL_LINEAR);

  // A cube clamps to the edge on every axis, with a black border.
  cRefPtr<cOGLTextureBufferImage> cube = createCube(Util::ePixelFormatB8G8R8A8, 4, 0);
  // Unlike the rectangle texture, a cube does not even store the mode: wrap() goes on returning 1,
  // clamp to edge.
  cube->wrapSet(0, 0);
  for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(cube->wrap(axis), 1);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture());
  EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(border(GL_TEXTURE_CUBE_MAP), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(cube->byteSize(), 6 * 4 * 4 * 4);

  cRefPtr<cTextureBuffer> none;
  // A volume texture is not created and the pointer stays null. No error is logged for it either,
  // as the count below leaves room for one line only.
  renderer_->textureCreateVolume(none, Util::ePixelFormatB8G8R8A8, 4, 4, 4, 0);
  EXPECT_FALSE(none);
  renderer_->textureCreate(none, Util::ePixelFormatB8G8R8A8, 0, 4, 0);
  EXPECT_FALSE(none);
  EXPECT_TRUE(log.has("textureCreate: no texture of 0x4\n"));
  // The one error is the zero width. It follows that the ignored setters on the rectangle and the
  // cube, and the volume request, logged none.
  EXPECT_EQ(log.errors().size(), 1u) << log.text();
}

// Parts are numbered differently from GL's faces: the six faces use parts 1 to 6 and part 0
// belongs to none. The image therefore needs seven parts.
TEST_F(OGLTexture, CubeFacesComeFromTheirParts) {
  cRefPtr<cOGLTextureBufferImage> cube = createCube(Util::ePixelFormatB8G8R8A8, 4, 0);
  // Part p: every byte 30 p.
  cube->fill(imageMake(Util::ePixelFormatB8G8R8A8, std::vector<tSizes>(7, tSizes{{4, 4}}),
                       [](int part, int, size_t) { return uint8_t(30 * part); }));
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture());
  // +X, -X, +Y, -Y, +Z, -Z from parts 2, 1, 4, 3, 6, 5.
  const int parts[6] = {2, 1, 4, 3, 6, 5};
  // GL's six face targets are consecutive enums, so adding the face number to +X reaches the
  // others. Face 0 reads part 2 and must hold 60 in its 64 bytes, face 1 reads part 1 and must
  // hold 30.
  for (int face = 0; face < 6; ++face)
    EXPECT_EQ(texImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_BGRA, GL_UNSIGNED_BYTE, 64),
              tBytes(64, uint8_t(30 * parts[face])))
        << face;
}

// Each uncompressed format, filled at an odd width with packed and with
// padded rows, reads back from GL as the converter reads the image.
TEST_F(OGLTexture, FillReadsBackInEveryUncompressedFormat) {
  using namespace Util;
  // How GL gives back the texture of a format: the base format read, and
  // which of the converter's R, G, B, A each channel read stands for (-1:
  // none).
  struct sCase {
    int format;
    GLenum read;
    // Entry k names the converter's channel that the k-th value read is compared with. For A8L8
    // {0, 3} sets luminance against R and alpha against A.
    std::vector<int> channels;
    // Counted in 16-bit steps. An 8-bit value v widens to v * 257, so a 16-bit value rounded to 8
    // bits comes back at most 128 away.
    int tolerance;  // 16-bit channels kept in 8 bits
  };
  const std::vector<int> rgba{0, 1, 2, 3}, rgb{0, 1, 2, -1};
  const sCase cases[] = {
      {ePixelFormatR8G8B8, GL_RGBA, rgba, 0},
      {ePixelFormatB8G8R8, GL_RGBA, rgba, 0},
      {ePixelFormatA8B8G8R8, GL_RGBA, rgba, 0},
      {ePixelFormatR8G8B8A8, GL_RGBA, rgba, 0},
      {ePixelFormatB8G8R8A8, GL_RGBA, rgba, 0},
      // The unused byte arrives as alpha: only colour is compared.
      {ePixelFormatR8G8B8X8, GL_RGBA, rgb, 0},
      {ePixelFormatB8G8R8X8, GL_RGBA, rgb, 0},
      {ePixelFormatR16G16B16, GL_RGBA, rgba, 128},
      {ePixelFormatR16G16B16A16, GL_RGBA, rgba, 0},
      {ePixelFormatL8, GL_LUMINANCE, {0}, 0},
      {ePixelFormatL16, GL_LUMINANCE, {0}, 0},
      {ePixelFormatA8, GL_ALPHA, {3}, 0},
      {ePixelFormatA16, GL_RGBA, rgba, 128},
      {ePixelFormatA8L8, GL_LUMINANCE_ALPHA, {0, 3}, 0},
      {ePixelFormatA16L16, GL_LUMINANCE_ALPHA, {0, 3}, 0},
      // Red and green stand in GL's luminance and alpha.
      {ePixelFormatR16G16, GL_LUMINANCE_ALPHA, {0, 1}, 0},
  };
  // At width 5 a packed row of a 3-byte format is 15 bytes long, no multiple of GL's default
  // alignment of 4, so a wrong unpack setting would skew the rows after the first.
  constexpr int kWidth = 5, kHeight = 3;
  cLogRecorder log;
  for (const sCase& c : cases) {
    for (const unsigned pad : {0u, 3u}) {
      SCOPED_TRACE(std::string(cPixelFormat::name(c.format)) + " pad " + std::to_string(pad));
      // Multiplying by the odd number 37 keeps the bytes distinct modulo 256 over any 256 in a
      // row. The largest raster here has (40 + 3) * 3 = 129, so a swapped channel or a shifted row
      // cannot go unnoticed.
      cRefPtr<cImage> image = imageMake(c.format, {{{kWidth, kHeight}}},
                                        [](int, int, size_t i) { return uint8_t(i * 37 + 11); }, pad);
      cRefPtr<cOGLTextureBufferImage> texture = create(c.format, kWidth, kHeight, 0);
      texture->fill(image);
      glBindTexture(GL_TEXTURE_2D, texture->texture());
      const size_t n = c.channels.size();
      // Read at 16 bits a channel so that the 16-bit formats lose nothing on the way back. With n
      // channels that is 5 * 3 * n * 2 bytes.
      tBytes got = texImage(GL_TEXTURE_2D, 0, c.read, GL_UNSIGNED_SHORT, kWidth * kHeight * n * 2);
      tBytes want(kWidth * kHeight * 8);
      // The expected values come from the image library's own conversion of the same rows, always
      // as four 16-bit channels, independent of the upload.
      image->raster(0, 0).rowsRead(ePixelFormatR16G16B16A16, want.data(),
                                   cBounds2<int>({0, 0}, {kWidth, kHeight}), 0);
      const auto* g = reinterpret_cast<const uint16_t*>(got.data());
      const auto* w = reinterpret_cast<const uint16_t*>(want.data());
      int worst = 0;
      // The two buffers have different strides, n values a pixel in `got` and 4 in `want`. For
      // A8L8, pixel 2 and k = 1 compare got[5] with want[2 * 4 + 3 = 11].
      for (int pixel = 0; pixel < kWidth * kHeight; ++pixel)
        for (size_t k = 0; k < n; ++k)
          if (c.channels[k] >= 0)
            worst = std::max(worst, std::abs(int(g[size_t(pixel) * n + k]) - int(w[pixel * 4 + c.channels[k]])));
      EXPECT_LE(worst, c.tolerance);
    }
  }
  EXPECT_TRUE(log.errors().empty()) << log.text();
}

TEST_F(OGLTexture, CompressedFillTakesTheBlocksAsTheyStand) {
  // S3TC is an optional extension, so a driver without it skips the test and does not fail it.
  if (!Platform::GL::glExtensionQueries.gl_EXT_texture_compression_s3tc()) GTEST_SKIP() << "no S3TC";
  cRefPtr<cOGLTextureBufferImage> texture = create(Util::ePixelFormatDXT5, 8, 8, 0x10);
  EXPECT_EQ(texture->internalFormat(), GLenum(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
  // Pixel bytes of 8 x 8, 4 x 4, 2 x 2 and 1 x 1 at 8 bits.
  EXPECT_EQ(texture->byteSize(), 64 + 16 + 4 + 1);
  auto byte = [](int, int level, size_t i) { return uint8_t(level * 64 + i * 13); };
  // Two of the four levels are supplied, and fill must take the short chain for a compressed
  // format too.
  texture->fill(imageMake(Util::ePixelFormatDXT5, {chain(8, 8, 2)}, byte));
  glBindTexture(GL_TEXTURE_2D, texture->texture());
  for (int level = 0; level < 2; ++level) {
    // DXT5 stores a block of 4 x 4 pixels in 16 bytes: 8 x 8 is four blocks or 64 bytes, 4 x 4 is
    // one block or 16.
    const size_t bytes = level == 0 ? 64 : 16;
    tBytes expected(bytes), got(bytes);
    for (size_t i = 0; i < bytes; ++i) expected[i] = byte(0, level, i);
    // This returns the stored blocks without unpacking them, so an upload that decoded and
    // compressed the pixels again would show as changed bytes.
    glGetCompressedTexImageARB(GL_TEXTURE_2D, level, got.data());
    EXPECT_EQ(got, expected) << level;
  }
}

TEST_F(OGLTexture, FillRefusesImagesThatDoNotFit) {
  cRefPtr<cOGLTextureBufferImage> texture = create(Util::ePixelFormatB8G8R8A8, 4, 4, 0x10);
  auto filled = [](uint8_t value) { return [value](int, int, size_t) { return value; }; };
  // An image in R8G8B8A8 order is accepted by a B8G8R8A8 texture. Its 9s are the old contents that
  // the end of this test looks for, and with equal bytes the channel order does not matter.
  texture->fill(imageMake(Util::ePixelFormatR8G8B8A8, {chain(4, 4, 3)}, filled(9)));
  cRefPtr<cOGLTextureBufferImage> cube = createCube(Util::ePixelFormatL8, 4, 0);
  cLogRecorder log;
  const struct {
    const char* what;
    // Plain pointers suffice, as `texture` and `cube` above hold the references for longer than
    // the table lives.
    cOGLTextureBufferImage* texture;
    cRefPtr<Util::cImage> image;
    const char* line;
  } cases[] = {
      {"another size", texture.get(), imageMake(Util::ePixelFormatB8G8R8A8, {{{4, 2}}}, filled(1)),
       "Texture fill: the image has no 4x4 part 0\n"},
      {"another layout", texture.get(), imageMake(Util::ePixelFormatL8, {{{4, 4}}}, filled(1)),
       "Texture fill: a L8 image does not fit a B8G8R8A8 texture\n"},
      {"compressed into plain", texture.get(), imageMake(Util::ePixelFormatDXT1, {{{4, 4}}}, filled(1)),
       "Texture fill: a DXT1 image does not fit a B8G8R8A8 texture\n"},
      {"fewer parts than faces", cube.get(),
       imageMake(Util::ePixelFormatL8, std::vector<tSizes>(4, tSizes{{4, 4}}), filled(1)),
       "Texture fill: the image has no 4x4 part 4\n"},
  };
  // Comparing the whole list demands exactly one line per refusal. The cube's image has parts 0 to
  // 3; faces +X and -X find parts 2 and 1, and +Y is the first to miss its part, which is why the
  // line names part 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    c.texture->fill(c.image);
    EXPECT_EQ(log.errors(), std::vector<std::string>{c.line});
  }
  // A level of the wrong size ends the face there; the levels before it
  // are uploaded.
  log.clear();
  // The third level ought to be 1x1 but is 2x2. Levels 0 and 1 are right and have been sent by the
  // time the fault is found, so a refused fill can still change a texture.
  texture->fill(imageMake(Util::ePixelFormatB8G8R8A8, {{{4, 4}, {2, 2}, {2, 2}}}, filled(5)));
  EXPECT_EQ(log.errors(), std::vector<std::string>{"Texture fill: level 2 of part 0 is no 1x1 B8G8R8A8 raster\n"});
  glBindTexture(GL_TEXTURE_2D, texture->texture());
  EXPECT_EQ(texImage(GL_TEXTURE_2D, 1, GL_BGRA, GL_UNSIGNED_BYTE, 16), tBytes(16, 5));
  // Level 2 still holds the 9s of the first fill, so nothing of the misfit level reached GL.
  EXPECT_EQ(texImage(GL_TEXTURE_2D, 2, GL_BGRA, GL_UNSIGNED_BYTE, 4), tBytes(4, 9));
}

// A picture smaller than its texture goes into the texels it covers, in a
// 2D and a rectangle texture alike, from rows that are padded, and in a
// format that GL takes only converted; the texels beyond it keep what they
// held. Rectangles outside the image or the texture, and textures of six
// faces, are refused with a line.
TEST_F(OGLTexture, FillRectUploadsThePartItIsGiven) {
  const int tw = 8, th = 4;
  const struct {
    const char* what;
    int format, flags;
    GLenum target, readFormat;
    unsigned bytes;  // per texel read back
  } kinds[] = {{"2D", Util::ePixelFormatB8G8R8A8, 0, GL_TEXTURE_2D, GL_BGRA, 4},
               {"rectangle", Util::ePixelFormatB8G8R8A8, 0x81, GL_TEXTURE_RECTANGLE_ARB, GL_BGRA, 4},
               {"alpha before luminance", Util::ePixelFormatA8L8, 0x80, GL_TEXTURE_RECTANGLE_ARB, GL_LUMINANCE_ALPHA,
                2}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    cRefPtr<cOGLTextureBufferImage> texture = create(k.format, tw, th, k.flags);
    ASSERT_TRUE(texture);
    // The background 0x11 lies below every byte of the picture, which start at 0x40, so a texel
    // shows whether it was overwritten.
    texture->fill(imageMake(k.format, {{{tw, th}}}, [](int, int, size_t) { return uint8_t(0x11); }));
    // A 5 x 3 picture whose byte i is 0x40 + i, its rows padded by 3 bytes;
    // its part from (1, 1) to (4, 3) is sent.
    const cRefPtr<Util::cImage> picture = imageMake(
        k.format, {{{5, 3}}}, [&](int, int, size_t i) { return uint8_t(0x40 + i); }, 3);
    // The upper corner is exclusive: columns 1 to 3 and rows 1 to 2 are sent, and they land at the
    // same coordinates in the texture.
    texture->fillRect(picture, Base::cBounds2<int>({1, 1}, {4, 3}));
    // What a whole fill of the texels expected gives, read back alike.
    const size_t bpp = cPixelFormat::bits(k.format) / 8, pitch = 5 * bpp + 3;
    cRefPtr<cOGLTextureBufferImage> reference = create(k.format, tw, th, k.flags);
    reference->fill(imageMake(k.format, {{{tw, th}}}, [&](int, int, size_t i) {
      // Splits a byte index of the packed 8-texel rows into row, column and byte. At 4 bytes a
      // texel i = 36 is y 1, x 1, b 0, and the picture's byte there is 0x40 + 23 + 4 = 0x5B.
      const size_t y = i / (tw * bpp), x = i % (tw * bpp) / bpp, b = i % bpp;
      return x >= 1 && x < 4 && y >= 1 && y < 3 ? uint8_t(0x40 + y * pitch + x * bpp + b) : uint8_t(0x11);
    }));
    const size_t bytes = size_t(tw) * th * k.bytes;
    // Both textures went through the same format conversion and are read the same way, so the
    // comparison does not depend on how GL stores the format.
    glBindTexture(k.target, reference->texture());
    const tBytes expected = texImage(k.target, 0, k.readFormat, GL_UNSIGNED_BYTE, bytes);
    glBindTexture(k.target, texture->texture());
    EXPECT_EQ(texImage(k.target, 0, k.readFormat, GL_UNSIGNED_BYTE, bytes), expected);
    // Guards the comparison itself: two textures holding nothing but background would also be
    // equal.
    EXPECT_NE(expected, tBytes(bytes, 0x11));
  }

  cRefPtr<cOGLTextureBufferImage> texture = create(Util::ePixelFormatB8G8R8A8, 4, 4, 0x81);
  cRefPtr<cOGLTextureBufferImage> cube = createCube(Util::ePixelFormatB8G8R8A8, 4, 0);
  // At 6x2 the image is wider than the 4x4 texture but not as high. So (5,2) lies inside the image
  // and outside the texture, and (2,3) the other way round.
  const cRefPtr<Util::cImage> wide =
      imageMake(Util::ePixelFormatB8G8R8A8, {{{6, 2}}}, [](int, int, size_t) { return uint8_t(1); });
  cLogRecorder log;
  const struct {
    const char* what;
    cOGLTextureBufferImage* texture;
    Base::cBounds2<int> rect;
    const char* line;
  } refused[] = {
      {"past the texture", texture.get(), Base::cBounds2<int>({0, 0}, {5, 2}),
       "Texture fill: no part (0,0)-(5,2) of a 6x2 image fits a 4x4 texture\n"},
      {"past the image", texture.get(), Base::cBounds2<int>({0, 0}, {2, 3}),
       "Texture fill: no part (0,0)-(2,3) of a 6x2 image fits a 4x4 texture\n"},
      {"empty", texture.get(), Base::cBounds2<int>({2, 0}, {2, 2}),
       "Texture fill: no part (2,0)-(2,2) of a 6x2 image fits a 4x4 texture\n"},
      {"negative", texture.get(), Base::cBounds2<int>({-1, 0}, {2, 2}),
       "Texture fill: no part (-1,0)-(2,2) of a 6x2 image fits a 4x4 texture\n"},
      {"a cube", cube.get(), Base::cBounds2<int>({0, 0}, {2, 2}),
       "Texture fill: no part of a B8G8R8A8 image goes into a texture of 6 faces\n"},
  };
  // The cube is given a rectangle that would fit by size, which leaves its six faces as the reason
  // for the refusal.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    log.clear();
    c.texture->fillRect(wide, c.rect);
    EXPECT_EQ(log.errors(), std::vector<std::string>{c.line});
  }
}

TEST_F(OGLTexture, TextureTargetsCopyTheFrameIntoTheTextureOrACubeFace) {
  cLogRecorder log;
  // Without 0x02 among its flags a texture gives no target, and image() returns null.
  EXPECT_FALSE(create(Util::ePixelFormatB8G8R8A8, 8, 8, 0)->image());

  cRefPtr<cOGLTextureBufferImage> cube = createCube(Util::ePixelFormatB8G8R8A8, 16, 0x02);
  // The faces are set to zero first so that the ones the target does not touch have known
  // contents.
  cube->fill(imageMake(Util::ePixelFormatB8G8R8A8, std::vector<tSizes>(7, tSizes{{16, 16}}),
                       [](int, int, size_t) { return 0; }));
  cRefPtr<cTarget> target = cube->image();
  ASSERT_TRUE(target);
  EXPECT_NE(cube->image(), target);  // a new target each call
  EXPECT_EQ(target->rect(), cBounds2<int>({0, 0}, {16, 16}));
  const auto* own = static_cast<cOGLTargetTexture*>(target.get());
  EXPECT_EQ(own->pbufferWidth(), 16);
  EXPECT_EQ(own->pbufferHeight(), 16);

  // The second argument uses the numbering of the image parts, so 2 selects +X, GL's face 0.
  ASSERT_TRUE(renderer_->targetBegin(target, 2));
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The frame reaches the texture when the target ends, so the faces are read after this call.
  ASSERT_TRUE(renderer_->targetEnd());
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture());
  tBytes red;
  // Red as GL_BGRA bytes is 0, 0, 255, 255.
  for (int i = 0; i < 16 * 16; ++i) red.insert(red.end(), {0, 0, 255, 255});
  for (int face = 0; face < 6; ++face)
    EXPECT_EQ(texImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_BGRA, GL_UNSIGNED_BYTE, red.size()),
              face == 0 ? red : tBytes(red.size(), 0))
        << face;

  // A plain texture takes the frame with face 0; the bottom row of the
  // frame is its first row.
  cRefPtr<cOGLTextureBufferImage> plane = create(Util::ePixelFormatB8G8R8A8, 8, 4, 0x02);
  target = plane->image();
  ASSERT_TRUE(target);
  ASSERT_TRUE(renderer_->targetBegin(target, 0));
  // The scissor limits the clear to the lowest of the four rows, since GL counts window rows from
  // the bottom.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 8, 1);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(renderer_->targetEnd());
  glBindTexture(GL_TEXTURE_2D, plane->texture());
  const tBytes pixels = texImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, 8 * 4 * 4);
  // The first four bytes are texel (0, 0), inside the cleared row. The last four are texel (7, 3),
  // outside the scissor, which has to come through as zeros.
  EXPECT_EQ(tBytes(pixels.begin(), pixels.begin() + 4), (tBytes{0, 255, 0, 255}));
  EXPECT_EQ(tBytes(pixels.end() - 4, pixels.end()), (tBytes{0, 0, 0, 0}));
  EXPECT_TRUE(log.errors().empty()) << log.text();

  // The target holds its texture.
  const size_t targets = renderer_->targets().size();
  // The cube and the plane are still both listed: the target's reference keeps the plane alive
  // after the test has let go of it.
  plane = nullptr;
  EXPECT_EQ(renderer_->textureBuffers().size(), 2u);
  target = nullptr;
  EXPECT_EQ(renderer_->targets().size(), targets - 1);
}

}  // namespace
}  // namespace Tarnwick::Test
