// Plain, bitmap, text and video textures: their descriptions, buffers,
// registrations, streams, and the label drawing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "scene/material/material_defaults.h"
#include "scene/material/texture.h"
#include "scene/material/texture_text.h"
#include "tests/material/material_fixture.h"
#include "tests/support/vector_file.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Tarnwick::Test::cMaterialTest;
using Tarnwick::Test::cNotifications;
using Tarnwick::Test::cRecordingTextureBuffer;
using Tarnwick::Test::cTestFileVector;
using Util::cImage;
using Util::cRefPtr;
using Util::cStream;

namespace {

// The cast is unchecked, so the texture must have been validated with the fixture's recording
// renderer. A texture without a buffer gives null, which the tests check before use. The pointer
// is borrowed and holds only while the texture keeps its buffer.
cRecordingTextureBuffer* recorded(const cTexture& texture) {
  return static_cast<cRecordingTextureBuffer*>(texture.buffer().get());
}

// Saves an object as a reference and loads it back.
template <class T>
cRefPtr<T> roundTrip(const cRefPtr<T>& object, std::vector<uint8_t>* bytes = nullptr) {
  cTestFileVector file;
  {
    // The saving stream lives in a block of its own, so it is destroyed before the bytes are
    // copied, and whatever it still writes at its end is included.
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    // serializeRef takes a reference it can assign through, as the load below uses it, so it gets
    // a copy and the caller's object stays untouched.
    cRefPtr<T> saved = object;
    Util::serializeRef(*save, saved);
  }
  if (bytes) *bytes = file.bytes_;
  // Loading reads a second file built from the saved bytes, so it shares no position or state with
  // the one written.
  cTestFileVector input(file.bytes_);
  std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &input));
  cRefPtr<T> loaded;
  Util::serializeRef(*load, loaded);
  return loaded;
}

// The bounds run from the origin to an exclusive corner, so 4 by 2 gives a raster 4 pixels wide.
// The pixels are not set here; a test that depends on them fills them itself.
cRefPtr<cImage> imageOf(int format, int width, int height) {
  cRefPtr<cImage> image;
  Util::cImageMemory::create(image, format, Base::cBounds2<int>({0, 0}, {width, height}));
  return image;
}

TEST(PowerOfTwoCeiling, SmallestPowerNotBelow) {
  // Zero counts up to 1, and a power of two is its own ceiling. Above 0x80000000 no larger power
  // fits in 32 bits and the result is 1, so the result can be smaller than the argument.
  const std::pair<unsigned, unsigned> cases[] = {
      {0, 1}, {1, 1}, {2, 2}, {3, 4}, {64, 64}, {200, 256}, {300, 512}, {500, 512}, {512, 512},
      {0x80000000u, 0x80000000u}, {0x80000001u, 1}, {UINT_MAX, 1},
  };
  for (auto [value, expected] : cases) EXPECT_EQ(powerOfTwoCeiling(value), expected) << value;
}

using Textures = cMaterialTest;

TEST_F(Textures, TypesAreRegisteredUnderTexture) {
  const std::string root = "Serializable.Component.SceneComponent.";
  struct tCase {
    std::string path;
    const Util::cComponentDescription* description;
    bool creatable;
  } cases[] = {
      {root + "Texture", &cTexture::description_, true},
      {root + "Texture.Bitmap", &cTextureBitmap::description_, true},
      {root + "Texture.Text", &cTextureText::description_, true},
      {root + "Texture.Video", &cTextureVideo::description_, false},
  };
  for (const tCase& c : cases) {
    // The registry must hand back the very description object of the class, so addresses are
    // compared and not contents.
    auto* found = Util::cSerializableRegistry::instance().find(c.path);
    EXPECT_EQ(found, c.description) << c.path;
    cRefPtr<Util::cSerializable> made = Util::cSerializable::create(c.path);
    // The video type is found by its path yet cannot be created by name, so a null result is the
    // right outcome for it.
    EXPECT_EQ(made != nullptr, c.creatable) << c.path;
    if (made) {
      EXPECT_EQ(made->serializableDescription(), c.description);
    }
  }
  // Made by name: no name, and a text texture without a pixel format.
  cRefPtr<Util::cSerializable> made = Util::cSerializable::create(root + "Texture.Text");
  auto* text = static_cast<cTextureText*>(made.get());
  EXPECT_STREQ(text->name(), "");
  EXPECT_EQ(text->pixelFormat(), 0);
  EXPECT_EQ(text->width(), 0u);
  EXPECT_EQ(text->labelWidth(), 200u);
  EXPECT_EQ(text->labelHeight(), 64u);
  EXPECT_EQ(text->face(), "Arial");
  EXPECT_EQ(text->size(), 10u);
}

TEST_F(Textures, RegistriesListTexturesAndVideoTextures) {
  // The scene's material defaults made the first two.
  cTexture* normal = scene->materialDefaults()->normalTexture().get();
  cTexture* white = scene->materialDefaults()->whiteTexture().get();
  cRefPtr<cTexture> plain(new cTexture("plain"));
  cRefPtr<cTextureVideo> video(new cTextureVideo("video"));
  // Textures are listed in the order they were made, and a video texture stands in both lists.
  EXPECT_EQ(scene->texturesRegistry(), (std::vector<cTexture*>{normal, white, plain.get(), video.get()}));
  EXPECT_EQ(scene->videoTexturesRegistry(), (std::vector<cTextureVideo*>{video.get()}));
  // This was the only reference, so the texture is destroyed here and must take itself out of both
  // lists.
  video.reset();
  EXPECT_EQ(scene->texturesRegistry(), (std::vector<cTexture*>{normal, white, plain.get()}));
  EXPECT_TRUE(scene->videoTexturesRegistry().empty());

  // A texture that outlives its scene leaves nothing behind.
  cRefPtr<cTextureVideo> survivor(new cTextureVideo("survivor"));
  // The order matters: the scene goes first, while two of its textures are still held, so their
  // destructors run with no scene to unregister from.
  scene.reset();
  survivor.reset();
  plain.reset();
}

TEST_F(Textures, VideoBaseDoesNothing) {
  cRefPtr<cTextureVideo> video(new cTextureVideo);
  video->play();
  video->stop();
  video->rewind();
  video->restartIfDone();
  video->setMovie("anything.mov");
  // The base class keeps no movie name, so the source stays empty even after setMovie.
  EXPECT_EQ(video->source(), "");
  EXPECT_EQ(video->width(), 0u);
  EXPECT_FALSE(video->hasAlpha());
}

TEST_F(Textures, RestoreMakesTheBufferFromTheDescription) {
  struct tCase {
    // Kind 0 asks the renderer for a plain texture and kind 2 for a cube texture. Kind 1 gets no
    // buffer, and neither does a zero format, width or height.
    int kind, format;
    unsigned width, height, flags;
    const char* call;  // null: no buffer
  } cases[] = {
      {0, 5, 64, 32, 0x10, "textureCreate(5, 64, 32, 0x10)"},
      {2, 5, 1024, 1024, 50, "textureCreateCube(5, 1024, 1024, 0x32)"},
      {0, 0, 64, 32, 0, nullptr},
      {0, 5, 0, 32, 0, nullptr},
      {2, 5, 16, 0, 0, nullptr},
      {1, 5, 16, 16, 0, nullptr},
  };
  for (const tCase& c : cases) {
    cRefPtr<cTexture> texture(new cTexture);
    texture->formatSet(c.kind, c.format, c.width, c.height, c.flags);
    // Clearing just before validate leaves only the calls this one case causes.
    renderer->callsClear();
    texture->validate(renderer.get());
    // Valid means that restoring has been done, not that a buffer exists: it holds for the cases
    // without one as well.
    EXPECT_TRUE(texture->valid());
    if (!c.call) {
      EXPECT_EQ(texture->buffer(), nullptr);
      EXPECT_TRUE(renderer->calls().empty());
      continue;
    }
    ASSERT_NE(texture->buffer(), nullptr) << c.call;
    // The whole list is compared, so a second recorded call would fail too. Flags are recorded in
    // hexadecimal, which is why 50 appears as 0x32.
    EXPECT_EQ(renderer->calls(), std::vector<std::string>{c.call});
  }
}

TEST_F(Textures, SamplerSettingsApplyTwoWrapsAndStreamThree) {
  cRefPtr<cTexture> texture(new cTexture);
  EXPECT_EQ(texture->filter(), 1);
  // One sum stands for three checks: as long as wrap modes are not negative, it is zero only when
  // all three are.
  EXPECT_EQ(texture->wrap(0) + texture->wrap(1) + texture->wrap(2), 0);
  texture->formatSet(0, 5, 8, 8, 0);
  // The three modes differ from each other and from the default, so a swapped or skipped one shows
  // up both in the buffer and in the stream.
  texture->wrapSet(0, 1);
  texture->wrapSet(1, 2);
  texture->wrapSet(2, 3);
  texture->filterSet(0);
  texture->anisotropySet(4);
  texture->borderColourSet(Base::cColour(1, 2, 3, 4));
  // The settings were made while there was no buffer; validate creates it and has to hand them
  // over.
  texture->validate(renderer.get());
  cRecordingTextureBuffer* buffer = recorded(*texture);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->wrap(0), 1);
  EXPECT_EQ(buffer->wrap(1), 2);
  EXPECT_EQ(buffer->wrap(2), 0) << "the third wrap mode is not applied";
  EXPECT_EQ(buffer->filter(), 0);
  EXPECT_EQ(buffer->anisotropy(), 4);
  EXPECT_EQ(buffer->borderColour(), Base::cColour(1, 2, 3, 4));

  std::vector<uint8_t> bytes;
  cRefPtr<cTexture> loaded = roundTrip(texture, &bytes);
  ASSERT_NE(loaded, nullptr);
  // The stream ends with the counted wrap modes, the border colour and the
  // anisotropy.
  const std::string hex = Tarnwick::Test::hexOf(bytes);
  // The last 48 hex digits are 24 bytes: the count 3, the modes 1, 2 and 3 as little-endian 32-bit
  // values, four colour bytes, and the anisotropy 4. A field added at the end of the stream shifts
  // this window.
  EXPECT_EQ(hex.substr(hex.size() - 48), "03000000" "01000000" "02000000" "03000000" "01020304" "04000000");
  EXPECT_EQ(loaded->wrap(2), 3);
  EXPECT_EQ(loaded->wrap(1), 2);
  EXPECT_EQ(loaded->filter(), 0);
  EXPECT_EQ(loaded->anisotropy(), 4u);
  EXPECT_EQ(loaded->borderColour(), Base::cColour(1, 2, 3, 4));
  EXPECT_EQ(loaded->width(), 8u);
  EXPECT_EQ(loaded->pixelFormat(), 5);
  // The buffer is not part of the stream; a loaded texture has none until it is validated.
  EXPECT_EQ(loaded->buffer(), nullptr);
}

TEST_F(Textures, FormatChangesInvalidateEqualOnesDoNot) {
  cRefPtr<cTexture> texture(new cTexture);
  texture->formatSet(0, 5, 16, 16, 0);
  texture->validate(renderer.get());
  ASSERT_NE(texture->buffer(), nullptr);
  // Setting the same description again must keep the buffer, or repeated calls would rebuild it
  // for nothing.
  texture->formatSet(0, 5, 16, 16, 0);
  EXPECT_TRUE(texture->valid());
  EXPECT_NE(texture->buffer(), nullptr);
  // One changed field is enough: the buffer is released at once, and the next validate makes one
  // of the new size.
  texture->formatSet(0, 5, 32, 16, 0);
  EXPECT_FALSE(texture->valid());
  EXPECT_EQ(texture->buffer(), nullptr);
  renderer->callsClear();
  texture->validate(renderer.get());
  EXPECT_EQ(renderer->calls(), std::vector<std::string>{"textureCreate(5, 32, 16, 0x0)"});

  // Invalidating a texture that is not valid releases nothing.
  texture->invalidate(renderer.get());
  EXPECT_EQ(texture->buffer(), nullptr);
}

TEST_F(Textures, BitmapsFillTheirBuffer) {
  cRefPtr<cTextureBitmap> texture(new cTextureBitmap);
  EXPECT_FALSE(texture->hasAlpha());
  cRefPtr<cImage> first = imageOf(Util::ePixelFormatB8G8R8A8, 8, 8);
  // There is no buffer yet, so the image is only kept; restoring fills the buffer from it later.
  texture->bitmapSet(first);
  texture->formatSet(0, 5, 8, 8, 0);
  texture->validate(renderer.get());
  cRecordingTextureBuffer* buffer = recorded(*texture);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->fills(), 1) << "restore fills";
  EXPECT_EQ(buffer->lastImage(), first);

  texture->bitmapSet(first);
  EXPECT_EQ(buffer->fills(), 1) << "the image held is not filled again";
  cRefPtr<cImage> second = imageOf(Util::ePixelFormatB8G8R8, 8, 8);
  // Setting the attribute has the same effect as bitmapSet, filling the buffer and replacing the
  // image held. The value carries a reference to the base type, hence the conversion.
  texture->attributeValue("bitmap")->set(cRefPtr<Util::cRefCount>(second.get()));
  EXPECT_EQ(buffer->fills(), 2);
  EXPECT_EQ(buffer->lastImage(), second);
  EXPECT_EQ(texture->bitmap(), second);

  const std::pair<int, bool> alpha[] = {
      {Util::ePixelFormatB8G8R8A8, true}, {Util::ePixelFormatB8G8R8, false},  {Util::ePixelFormatA8, true},
      {Util::ePixelFormatL8, false},      {Util::ePixelFormatDXT1A, true},   {Util::ePixelFormatB8G8R8X8, false},
  };
  for (auto [format, has] : alpha) {
    // The texture's own format stays 5 throughout, so the answer can only come from the format of
    // the image held.
    texture->bitmapSet(imageOf(format, 4, 4));
    EXPECT_EQ(texture->hasAlpha(), has) << Util::cPixelFormat::name(format);
  }
}

TEST_F(Textures, BitmapStreamsItsImage) {
  cRefPtr<cTextureBitmap> texture(new cTextureBitmap("pic"));
  cRefPtr<cImage> image = imageOf(Util::ePixelFormatB8G8R8A8, 4, 2);
  // 4 by 2 pixels of 4 bytes make 32 bytes, all given the same value so that any of them can be
  // checked after loading.
  std::fill_n(image->raster(0, 0).data(), 4 * 2 * 4, uint8_t(0x5A));
  texture->bitmapSet(image);
  cRefPtr<cTextureBitmap> loaded = roundTrip(texture);
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->name(), "pic");
  ASSERT_NE(loaded->bitmap(), nullptr);
  EXPECT_EQ(loaded->bitmap()->raster(0, 0).width(), 4);
  // Byte 7 is the last byte of the second pixel, so the pixels themselves came through and not
  // just the size.
  EXPECT_EQ(loaded->bitmap()->raster(0, 0).data()[7], 0x5A);
  EXPECT_TRUE(loaded->hasAlpha());
}

// ---------------------------------------------------------------------------
// Text textures

TEST_F(Textures, TextTextureSizes) {
  struct tCase {
    // The label size is what was asked for, the texture size its power-of-two ceiling in each
    // direction: 300 by 65 becomes 512 by 128, and 0 by 0 becomes 1 by 1.
    unsigned labelWidth, labelHeight, width, height;
  } cases[] = {{200, 64, 256, 64}, {500, 512, 512, 512}, {0, 0, 1, 1}, {300, 65, 512, 128}};
  for (const tCase& c : cases) {
    cRefPtr<cTextureText> text(new cTextureText("t", c.labelWidth, c.labelHeight, "Arial", 10));
    EXPECT_EQ(text->kind(), 0);
    EXPECT_EQ(text->pixelFormat(), 5);
    EXPECT_EQ(text->width(), c.width);
    EXPECT_EQ(text->height(), c.height);
    EXPECT_EQ(text->flags(), 48u);
    EXPECT_FALSE(text->hasAlpha());
  }
}

TEST_F(Textures, LoadedTextSizesArePowersOfTwoAgain) {
  cRefPtr<cTextureText> text(new cTextureText("label", 200, 64, "Courier", 12));
  text->textSet("Saved");
  // 90 differs from the 200 a text texture made by name starts with, so the check at the end can
  // tell a saved label width from the default.
  text->labelWidthSet(90);
  // As a file of an older writer holds it: 300 x 64, not a power of two.
  text->formatSet(0, 5, 300, 64, 48);
  cRefPtr<cTextureText> loaded = roundTrip(text);
  ASSERT_NE(loaded, nullptr);
  // Loading rounds the stored 300 up to 512, leaves 64 as it is, and keeps the format and flags.
  EXPECT_EQ(loaded->width(), 512u);
  EXPECT_EQ(loaded->height(), 64u);
  EXPECT_EQ(loaded->pixelFormat(), 5);
  EXPECT_EQ(loaded->flags(), 48u);
  EXPECT_EQ(loaded->text(), "Saved");
  EXPECT_EQ(loaded->face(), "Courier");
  EXPECT_EQ(loaded->size(), 12u);
  EXPECT_EQ(loaded->labelWidth(), 200u) << "the label size is not saved";
}

TEST_F(Textures, TextSettersNotifyAndRedraw) {
  cRefPtr<cTextureText> text(new cTextureText("label", 200, 64, "Arial", 10));
  cRefPtr<cNotifications> heard(new cNotifications);
  text->attributeObserverAdd(heard);
  text->validate(renderer.get());
  cRecordingTextureBuffer* buffer = recorded(*text);
  ASSERT_NE(buffer, nullptr);
  // Restoring sets the text to itself and draws it.
  EXPECT_EQ(heard->take(), std::vector<std::string>{"text"});
  EXPECT_EQ(buffer->fills(), 1);

  // The second number is the running total of fills, not the fills of one step: text, face and
  // size each add one to the fill made by restoring, and the label sizes leave it at 4.
  const std::pair<const char*, int> steps[] = {
      {"text", 2}, {"face", 3}, {"size", 4}, {"labelWidth", 4}, {"labelHeight", 4},
  };
  for (auto [attribute, fills] : steps) {
    cRefPtr<Util::cValue> value = text->attributeValue(attribute);
    ASSERT_NE(value, nullptr);
    // The value's type picks what is written: string attributes get "Hello" and the numeric ones
    // 100.
    const bool isText = value->typeId() == Util::kValueString;
    ASSERT_TRUE(isText ? value->set(std::string("Hello")) : value->set(uint32_t(100))) << attribute;
    EXPECT_EQ(heard->take(), std::vector<std::string>{attribute});
    EXPECT_EQ(buffer->fills(), fills) << attribute << " draws only when it is the text, face or size";
  }
  // A label width of 100 would round up to 128, but the texture keeps the 256 it got from 200 when
  // it was made.
  EXPECT_EQ(text->width(), 256u) << "label size changes do not resize";
  EXPECT_EQ(text->labelWidth(), 100u);
  EXPECT_EQ(text->size(), 100u);
  EXPECT_EQ(text->face(), "Hello");
}

TEST_F(Textures, RendererWithoutBuffersLeavesTheTextUndrawn) {
  renderer->refuseTextures = true;
  cRefPtr<cTextureText> text(new cTextureText("label", 200, 64, "Arial", 10));
  text->validate(renderer.get());
  EXPECT_EQ(text->buffer(), nullptr);
  // With no buffer to fill, setting the text and refreshing must both pass quietly, and neither
  // may ask the renderer again: the count stays at the one refused attempt.
  text->textSet("Nothing to fill");
  text->refresh();
  EXPECT_EQ(renderer->callCount("textureCreate"), 1);
}

// The label as its image shows it: pixels addressed from the top of the
// picture, while the image keeps its rows from the bottom up.
struct tLabel {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // rows from the top, 0xAARRGGBB

  // The pixels are copied, so a label taken here can still be compared after its image has been
  // drawn over or released.
  explicit tLabel(const cRefPtr<cImage>& image) {
    Util::cImageRaster& raster = image->raster(0, 0);
    width = raster.width();
    height = raster.height();
    for (int y = 0; y < height; ++y) {
      // With 64 rows, y 0 reads row 63 of the raster. Rows are stepped by the pitch, which need
      // not equal four bytes times the width.
      const uint8_t* row = raster.data() + size_t(height - 1 - y) * size_t(raster.pitch());
      for (int x = 0; x < width; ++x)
        pixels.push_back(uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16 |
                         uint32_t(row[4 * x + 3]) << 24);
    }
  }
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

constexpr uint32_t kPen = 0xFF780028;    // red 120, green 0, blue 40
constexpr uint32_t kBrush = 0xFFDCDCDC;  // 220 grey

// Checks the label's layout and returns the box (left, top, right, bottom,
// exclusive) that its alpha channel shows.
void labelCheck(const tLabel& label, int labelWidth, int* boxOut = nullptr, int* inkedRows = nullptr) {
  // The box starts inside out, so a label with no opaque pixel fails the left-before-right check
  // below. ASSERT macros only work in a function returning void, which is why results go out
  // through pointers.
  int left = label.width, top = label.height, right = -1, bottom = -1;
  for (int y = 0; y < label.height; ++y)
    for (int x = 0; x < label.width; ++x) {
      const uint32_t p = label.at(x, y);
      // Alpha must be either full or zero, and a pixel with zero alpha must have no colour left in
      // it. Partial alpha fails.
      if ((p >> 24) == 0xFF) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
      } else {
        ASSERT_EQ(p, 0u) << "outside the box everything is clear: " << x << "," << y;
      }
    }
  ASSERT_LT(left, right);
  EXPECT_EQ(top, 0);
  // The box is centred on the label width, moved 8 to the right.
  EXPECT_NEAR((left + right) / 2.0, labelWidth / 2 + 8, 1.0);
  int rows = 0;
  for (int y = top; y < bottom; ++y) {
    bool inked = false;
    for (int x = left; x < right; ++x) {
      const uint32_t p = label.at(x, y);
      ASSERT_EQ(p >> 24, 0xFFu) << "the box is opaque throughout: " << x << "," << y;
      // The border is one pixel wide and drawn in the pen colour all the way round.
      const bool edge = x == left || x == right - 1 || y == top || y == bottom - 1;
      if (edge) {
        ASSERT_EQ(p, kPen) << x << "," << y;
      } else if (p != kBrush) {
        // Glyph ink: only inside the text rectangle, 8 inside the box.
        EXPECT_GE(x, left + 8);
        EXPECT_LT(x, right - 8);
        EXPECT_GE(y, top + 8);
        EXPECT_LT(y, bottom - 8);
        inked = true;
      }
    }
    rows += inked;
  }
  if (boxOut) boxOut[0] = left, boxOut[1] = top, boxOut[2] = right, boxOut[3] = bottom;
  if (inkedRows) *inkedRows = rows;
}

TEST_F(Textures, LabelDrawing) {
  cRefPtr<cTextureText> text(new cTextureText("label", 200, 64, "Arial", 10));
  text->textSet("Hello");
  // draw needs neither a renderer nor a buffer, so the layout can be checked without validating
  // the texture.
  const tLabel hello(text->draw());
  ASSERT_EQ(hello.width, 256);
  ASSERT_EQ(hello.height, 64);
  int box[4], rows = 0;
  labelCheck(hello, 200, box, &rows);
  // One line gives a box 36 high: 8 above, 20 for the line and 8 below.
  EXPECT_EQ(box[3] - box[1], 16 + 20) << "one line of 20 pixels and the margins";
  EXPECT_GT(rows, 8);

  // Another face name draws the same fixed font.
  text->faceSet("Times New Roman");
  text->sizeSet(30);
  EXPECT_EQ(tLabel(text->draw()).pixels, hello.pixels);

  // Long text wraps at the label width: more rows are inked, none wider
  // than the label. (A taller label, so that every line fits.)
  text = new cTextureText("tall", 200, 128, "Arial", 10);
  text->textSet("The quick brown fox jumps over the lazy dog");
  const tLabel wrapped(text->draw());
  int wrappedBox[4], wrappedRows = 0;
  labelCheck(wrapped, 200, wrappedBox, &wrappedRows);
  // The division rounds down, so the equality two lines further on also proves that the box holds
  // a whole number of lines: 56 high gives 2, while 60 would give 2 and then fail.
  const int lines = (wrappedBox[3] - wrappedBox[1] - 16) / 20;
  EXPECT_GE(lines, 2);
  EXPECT_EQ(wrappedBox[3] - wrappedBox[1], 16 + lines * 20);
  EXPECT_GT(wrappedRows, rows + 20);
  // The box may be wider than the label itself: 200 for the text, 16 for both margins and 2 to
  // spare.
  EXPECT_LE(wrappedBox[2] - wrappedBox[0], 200 + 16 + 2);

  // The label width alone changes nothing until the text is drawn again.
  text->labelWidthSet(100);
  EXPECT_EQ(text->width(), 256u);
  // Restoring draws the text with the new label width, and the image comes from the buffer's last
  // fill and not from a direct draw.
  text->validate(renderer.get());
  cRecordingTextureBuffer* buffer = recorded(*text);
  ASSERT_NE(buffer, nullptr);
  const tLabel restored(buffer->lastImage());
  int narrowBox[4], narrowRows = 0;
  labelCheck(restored, 100, narrowBox, &narrowRows);
  // The same sentence in half the width needs more lines, so the box grows taller.
  EXPECT_GT(narrowBox[3] - narrowBox[1], wrappedBox[3] - wrappedBox[1]);
}

TEST_F(Textures, LabelsOfOtherSizesDrawInBoundsOfTheirOwn) {
  // Drawn first, the small one; then larger ones, whose text and box reach
  // past their surfaces: nothing is written out of bounds.
  cRefPtr<cTextureText> small(new cTextureText("small", 20, 8, "Arial", 10));
  // Label sizes of 20 by 8 give a surface of only 32 by 8, less than one 20 pixel line, so nearly
  // all of this text falls outside it.
  small->textSet("A label far wider than its texture, and taller too, wrapping over many lines");
  const tLabel tiny(small->draw());
  EXPECT_EQ(tiny.width, 32);
  EXPECT_EQ(tiny.height, 8);

  cRefPtr<cTextureText> large(new cTextureText("CursorText", 500, 512, "Arial", 20));
  large->textSet("Hello");
  const tLabel big(large->draw());
  EXPECT_EQ(big.width, 512);
  EXPECT_EQ(big.height, 512);
  labelCheck(big, 500);

  // The small label drawn again keeps its own size.
  EXPECT_EQ(tLabel(small->draw()).width, 32);
}

// Every texture size drawn keeps a surface of its own: one of more pixels
// than a 4096 x 4096 label (a gigabyte at 16384 x 16384, as a scene file may
// ask) is never made, and such a label stays undrawn.
TEST_F(Textures, LabelsPastTheSurfaceLimitAreLeftUndrawn) {
  cRefPtr<cTextureText> huge(new cTextureText("huge", 16384, 16384, "Arial", 10));
  huge->textSet("Huge");
  EXPECT_EQ(huge->draw(), nullptr);
  // The limit is on the pixel count, not on either side: this has 33,554,432 pixels, twice the
  // 16,777,216 of a 4096 by 4096 label.
  cRefPtr<cTextureText> wide(new cTextureText("wide", 32768, 1024, "Arial", 10));
  EXPECT_EQ(wide->draw(), nullptr);

  // 32768 by 512 comes to exactly 16,777,216 pixels, so the limit itself is still allowed.
  cRefPtr<cTextureText> widest(new cTextureText("widest", 32768, 512, "Arial", 10));
  widest->textSet("Widest");
  const cRefPtr<cImage> image = widest->draw();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->raster(0, 0).width(), 32768);
  EXPECT_EQ(image->raster(0, 0).height(), 512);
}

// Surfaces of other sizes make room for new ones once they hold 128 MiB
// together, but never one whose image is still held: it keeps its pixels,
// and its label draws the same again.
TEST_F(Textures, SurfacesMakeRoomButNotWhileTheirImageIsHeld) {
  cRefPtr<cTextureText> held(new cTextureText("held", 200, 64, "Arial", 10));
  held->textSet("Held");
  // Holding this reference is what protects the surface while the large ones are made below.
  const cRefPtr<cImage> image = held->draw();
  ASSERT_NE(image, nullptr);
  const tLabel before(image);
  // At four bytes a pixel these take 64, 32, 32 and 16 MiB, 144 together, so the 128 MiB mark is
  // passed and surfaces have to be given up.
  const std::pair<unsigned, unsigned> sizes[] = {{4096, 4096}, {4096, 2048}, {2048, 4096}, {4096, 1024}};
  for (const auto& [width, height] : sizes) {
    // Each large label and its image are released at the end of the pass, so their surfaces are
    // free to go.
    cRefPtr<cTextureText> big(new cTextureText("big", width, height, "Arial", 10));
    big->textSet("Big");
    ASSERT_NE(big->draw(), nullptr) << width << " x " << height;
  }
  // First the held image is read again without drawing, then the label is drawn once more; both
  // must match the copy taken before the large labels.
  EXPECT_EQ(tLabel(image).pixels, before.pixels);
  EXPECT_EQ(tLabel(held->draw()).pixels, before.pixels);
}

TEST_F(Textures, LabelTextInCodePage1252) {
  cRefPtr<cTextureText> text(new cTextureText("label", 200, 64, "Arial", 10));
  // The euro sign takes three bytes here and the accented e two; in code page 1252 each is a
  // single byte, 0x80 and 0xE9.
  text->textSet("\xE2\x82\xAC caf\xC3\xA9");  // UTF-8
  const tLabel utf8(text->draw());
  // A lone 0x80 cannot start a UTF-8 character, so this string is not valid UTF-8 and has to be
  // read as code page 1252 to give the same picture.
  text->textSet("\x80 caf\xE9");  // the same text as code page 1252
  EXPECT_EQ(tLabel(text->draw()).pixels, utf8.pixels);
}

}  // namespace
