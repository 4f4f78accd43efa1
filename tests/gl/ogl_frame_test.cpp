// The OpenGL renderer's frames on Mesa (EGL surfaceless): offscreen and
// screen targets, read-back into every pixel format, the calls a frame
// makes on its effect, occlusion queries and the scene-wide values.
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "platform/gl/gl_entry_points.h"
#include "platform/window/window_x11.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_target.h"
#include "renderer_opengl/ogl_texture.h"
#include "tests/gl/gl_test_support.h"
#include "tests/gl/ogl_plain_effect.h"
#include "tests/gl/ogl_test_support.h"
#include "tests/support/debug_capture.h"
#include "tests/support/shell.h"
#include "util/image/image.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"

// Last: its macros would rename what the headers above declare.
#include <X11/Xlib.h>

namespace Tarnwick::Test {
namespace {

using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;

// Writes down every call the renderer makes on it.
class cRecordingEffect final : public cPlainEffect {
 public:
  // The pass count is handed back from renderBegin, so the renderer takes this effect to have that
  // many passes.
  cRecordingEffect(cOGL* renderer, int passes) : cPlainEffect(renderer, "recording"), passes_(passes) {}
  // The comma operator records the call first and then yields the pass count as the return value.
  int renderBegin() override { return note("renderBegin"), passes_; }
  void drawParametersApply(int pass) override { note("drawParametersApply", pass); }
  void passStateSet(int pass) override { note("passStateSet", pass); }
  void passParametersApply(int pass) override { note("passParametersApply", pass); }
  void passTexturesUnbind(int pass) override { note("passTexturesUnbind", pass); }
  void passStateReset(int pass) override { note("passStateReset", pass); }
  void renderEnd() override { note("renderEnd"); }

  // Calls in the order they arrived, such as "renderBegin" or "passStateSet 1". Tests clear it
  // themselves between steps.
  std::vector<std::string> calls;

 private:
  // The default of -2 marks a call that has no pass, and only the bare name is stored. Any other
  // number is appended, so note("passStateSet", 1) stores "passStateSet 1".
  void note(const char* name, int pass = -2) {
    calls.push_back(pass == -2 ? name : std::string(name) + " " + std::to_string(pass));
  }
  int passes_;
};

// Fills the rectangle (GL's rows, from the bottom) of the current target.
void fill(int x, int y, int width, int height, float r, float g, float b, float a) {
  // glClear ignores the viewport but obeys the scissor box, which is what confines the colour to
  // the rectangle. The scissor test, its box and the clear colour stay set in the current context
  // afterwards.
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, width, height);
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
}

// A quad over the whole target at depth z (-1 nearest), drawn with the
// identity transforms.
void quad(float z) {
  // With both matrices at identity the vertices are already clip coordinates. Under GL's default
  // depth range z is stored as (z + 1) / 2, so -0.5 becomes 0.25, 0 becomes 0.5 and 0.5 becomes
  // 0.75. The previous matrices are overwritten, not restored.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, z);
  glVertex3f(1, -1, z);
  glVertex3f(1, 1, z);
  glVertex3f(-1, 1, z);
  glEnd();
}

// googletest builds a new fixture for each test, so no test sees the targets, statistics or scene
// values another one left in its renderer.
class OGLFrame : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the bodies can use the renderer
  // without checking it again.
  void SetUp() override { ASSERT_TRUE(renderer_->init(freshWindow(32, 32), 0x23)); }

  // The reference comes back empty when the target cannot be made. Callers test it before use, and
  // PbufferSizeAndFailures depends on that.
  cRefPtr<cTarget> offscreen(int width, int height, int flags = 0x123) {
    cRefPtr<cTarget> target;
    renderer_->targetCreateOffscreen(target, cBounds2<int>({0, 0}, {width, height}), flags);
    return target;
  }

  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
};

// 256 x 128: a red band over the top 32 rows, a block of (51, 102, 153, 204)
// at the bottom left corner, the rest cleared.
cRefPtr<cTarget> bandedTarget(cOGL& renderer, cRefPtr<cTarget> target) {
  // An opaque white background is chosen because it differs from transparent black in every
  // channel: if the clear used it, the untouched pixels would show it.
  renderer.backgroundSet(cColour(255, 255, 255, 255));
  EXPECT_TRUE(renderer.targetBegin(target, 0));
  // GL counts rows from the bottom, so rows 96 to 127 of 128 are image rows 0 to 31.
  fill(0, 96, 256, 32, 1, 0, 0, 1);
  // The fractions are exact bytes over 255, for example 0.2 * 255 = 51 and 0.8 * 255 = 204, so
  // reading back needs no tolerance.
  fill(0, 0, 3, 2, 0.2f, 0.4f, 0.6f, 0.8f);
  EXPECT_TRUE(renderer.targetEnd());
  return target;
}

// The raster is cleared so that whatever a read leaves untouched has a known value instead of
// leftover memory.
cRefPtr<Util::cImage> imageMake(int format, int width, int height) {
  cRefPtr<Util::cImage> image;
  Util::cImageMemory::create(image, format, cBounds2<int>({0, 0}, {width, height}));
  image->raster(0, 0).clear();
  return image;
}

TEST_F(OGLFrame, OffscreenTargetReadsBackTopRowFirst) {
  // Remembered after SetUp has initialised the renderer, to show that frames and read-backs each
  // leave this context current again.
  const EGLContext own = eglGetCurrentContext();
  cRefPtr<cTarget> target = offscreen(256, 128);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->rect(), cBounds2<int>({0, 0}, {256, 128}));
  EXPECT_FLOAT_EQ(target->aspect(), 2.0f);
  EXPECT_FALSE(target->flag());
  EXPECT_EQ(renderer_->targets().size(), 1u);

  // An empty frame, just to watch the context: the target brings its own, current between
  // targetBegin and targetEnd only.
  EXPECT_TRUE(renderer_->targetBegin(target, 0));
  EXPECT_NE(eglGetCurrentContext(), own);
  EXPECT_TRUE(renderer_->targetEnd());
  EXPECT_EQ(eglGetCurrentContext(), own);

  bandedTarget(*renderer_, target);
  cRefPtr<Util::cImage> image = imageMake(Util::ePixelFormatB8G8R8A8, 256, 128);
  ASSERT_TRUE(target->imageRead(image));
  EXPECT_EQ(eglGetCurrentContext(), own);
  const Util::cImageRaster& raster = image->raster(0, 0);
  // Gives the four bytes in memory order, which for this format is blue, green, red, alpha, with y
  // counted from the top. Opaque red is therefore {0, 0, 255, 255}.
  auto pixel = [&](int x, int y) {
    const uint8_t* p = raster.pixelAddress(unsigned(x), y);
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(255, 31), (std::vector<int>{0, 0, 255, 255}));
  // Cleared to transparent black whatever the background.
  EXPECT_EQ(pixel(100, 32), (std::vector<int>{0, 0, 0, 0}));
  // The block covers columns 0 to 2 of GL rows 0 and 1, which are image rows 127 and 126. This is
  // its last column, and the next two checks lie one pixel to the right of it and one row above
  // it.
  EXPECT_EQ(pixel(2, 127), (std::vector<int>{153, 102, 51, 204}));
  EXPECT_EQ(pixel(3, 127), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(pixel(2, 125), (std::vector<int>{0, 0, 0, 0}));

  cRefPtr<Util::cImage> compressed = imageMake(Util::ePixelFormatDXT1, 256, 128);
  EXPECT_FALSE(compressed && target->imageRead(compressed));
}

// Every convertible format, at odd sizes too, reads what the converter
// makes of the B8G8R8A8 read-back.
TEST_F(OGLFrame, ReadBackMatchesTheConverterInEveryFormat) {
  cRefPtr<cTarget> target = bandedTarget(*renderer_, offscreen(256, 128));
  ASSERT_TRUE(target);
  // The narrow sizes make rows that do not end on four bytes. With three bytes a pixel, 37 pixels
  // take 111 bytes and 3 take 9, so a wrong row alignment would shift the picture.
  for (const auto& [width, height] : {std::pair{256, 128}, std::pair{37, 5}, std::pair{3, 97}}) {
    const cBounds2<int> all({0, 0}, {width, height});
    cRefPtr<Util::cImage> reference = imageMake(Util::ePixelFormatB8G8R8A8, width, height);
    // The reference is read at the same size as the image under test, so both take the same part
    // of the target.
    ASSERT_TRUE(target->imageRead(reference));
    for (int format = 1; format < Util::ePixelFormatCount; ++format) {
      if (!Util::cPixelFormat::convertible(format)) continue;
      SCOPED_TRACE(std::string(Util::cPixelFormat::name(format)) + " " + std::to_string(width));
      cRefPtr<Util::cImage> read = imageMake(format, width, height);
      ASSERT_TRUE(target->imageRead(read));
      cRefPtr<Util::cImage> expected = imageMake(format, width, height);
      // The expected image is the reference put through the library's own converter, so the
      // read-back has to agree with it bit for bit, rounding included.
      expected->raster(0, 0).rowsWrite(Util::ePixelFormatB8G8R8A8, reference->raster(0, 0).data(), all,
                                       reference->raster(0, 0).pitch(), int(Util::cPixelFormat::channels(format)));
      // Compared as 16-bit RGBA, so bytes nobody reads do not count.
      std::vector<uint8_t> got(size_t(width) * height * 8), want(got.size());
      read->raster(0, 0).rowsRead(Util::ePixelFormatR16G16B16A16, got.data(), all, 0);
      expected->raster(0, 0).rowsRead(Util::ePixelFormatR16G16B16A16, want.data(), all, 0);
      EXPECT_EQ(got, want);
    }
  }
}

TEST_F(OGLFrame, PbufferSizeAndFailures) {
  cLogRecorder log;
  // A zero width has to fail with an empty reference and exactly one message, not with a buffer of
  // some other size.
  EXPECT_FALSE(offscreen(0, 8));
  EXPECT_EQ(log.count("Failed to create PBuffer: 0x8 format:"), 1);
  EXPECT_FALSE(offscreen(8, 8, 0x110));  // no stereo pixel buffers here
  EXPECT_TRUE(log.has("Failed to find format for PBuffer\n"));
  // The buffer must have exactly the size asked for, under either set of flags. Neither 300 nor 20
  // is a power of two, so rounding up would show.
  for (const int flags : {0x23, 0x123}) {
    cRefPtr<cTarget> target = offscreen(300, 20, flags);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->rect(), cBounds2<int>({0, 0}, {300, 20}));
    // The downcast holds because the target came from targetCreateOffscreen.
    const auto* own = static_cast<cOGLTargetOffscreen*>(target.get());
    EXPECT_EQ(own->pbufferWidth(), 300);
    EXPECT_EQ(own->pbufferHeight(), 20);
  }
  // An image larger than the buffer gets only the rows and columns it has.
  cRefPtr<cTarget> small = offscreen(8, 4);
  cRefPtr<Util::cImage> image = imageMake(Util::ePixelFormatR8G8B8, 16, 200);
  EXPECT_TRUE(small->imageRead(image));
}

TEST_F(OGLFrame, FramesCountPresentsAndRefuseForeignTargets) {
  cRefPtr<cTarget> target = offscreen(8, 8);
  cLogRecorder log;
  // Ending a frame that was not begun is refused.
  EXPECT_FALSE(renderer_->targetEnd());
  EXPECT_TRUE(renderer_->targetBegin(target, 0));
  EXPECT_TRUE(renderer_->targetEnd());
  // Presents are what counts as frames: one begin and end followed by two presents gives 2, both
  // in the statistics and in frameCount.
  EXPECT_TRUE(renderer_->targetPresent(target));
  EXPECT_TRUE(renderer_->targetPresent(target));
  Renderer::tRenderStatistics statistics;
  renderer_->statisticsGet(statistics);
  EXPECT_EQ(statistics.frames, 2);
  EXPECT_EQ(renderer_->frameCount(), 2u);

  cRefPtr<cOGL> other(new cOGL(kRenderLayerCount, kRenderLayerNames));
  ASSERT_TRUE(other->init(freshWindow(8, 8), 0x23));
  cRefPtr<cTarget> foreign;
  other->targetCreateOffscreen(foreign, cBounds2<int>({0, 0}, {8, 8}), 0x123);
  ASSERT_TRUE(foreign);
  // Turns back to the first renderer after the second one has been set up, since the refusals
  // below are asked of the first.
  renderer_->activeSet(true);
  EXPECT_FALSE(renderer_->targetBegin(foreign, 0));
  EXPECT_FALSE(renderer_->targetPresent(foreign));
  EXPECT_FALSE(renderer_->targetBegin(nullptr, 0));
  // The foreign target and the null one are refused with the same message, hence two of them here
  // and one for the present.
  EXPECT_EQ(log.count("targetBegin: not a target of this renderer"), 2);
  EXPECT_EQ(log.count("targetPresent: not a target of this renderer"), 1);
  // A refused present leaves the frame count at 2.
  renderer_->statisticsGet(statistics);
  EXPECT_EQ(statistics.frames, 2);
  // The target is let go before the renderer that made it.
  foreign = nullptr;
  other = nullptr;
}

TEST_F(OGLFrame, ScreenTargetSwapsIntoTheWindow) {
  // Static, so the window outlives the fixture's renderer, which still refers to it after the test
  // body. A std::list keeps its elements in place when more are added, so references into it stay
  // valid.
  static std::list<Platform::cWindowHeadless> windows;  // see freshWindow
  Platform::cWindowHeadless& window = windows.emplace_back(4, 3);
  cRefPtr<cTarget> target;
  renderer_->targetCreate(target, const_cast<Platform::tWindowDrawable*>(window.drawable()),
                          cBounds2<int>({0, 0}, {4, 3}), true);
  ASSERT_TRUE(target);
  EXPECT_TRUE(target->flag());
  // A screen target cannot be read back with imageRead, so the test looks at the window's own
  // pixels instead.
  EXPECT_FALSE(target->imageRead(imageMake(Util::ePixelFormatB8G8R8A8, 4, 3)));
  EXPECT_TRUE(renderer_->targetBegin(target, 0));
  // Of three rows counted from the bottom, row 2 is the top one.
  fill(0, 2, 4, 1, 0, 1, 0, 1);  // the top row green
  EXPECT_TRUE(renderer_->targetEnd());
  EXPECT_TRUE(renderer_->targetPresent(target));
  const std::vector<uint8_t>& pixels = window.pixels();
  // Four bytes a pixel: 4 * 3 * 4 = 48.
  ASSERT_EQ(pixels.size(), 4u * 3 * 4);
  // The window stores its top row first, so the green lands in the first pixel. The last pixel is
  // at the bottom right, which was only cleared.
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), (std::vector<uint8_t>{0, 0, 0, 0}));

  // The same rectangle and flag change nothing; a zero width has aspect 1.
  target->rectSet(cBounds2<int>({0, 0}, {4, 3}), true);
  EXPECT_FLOAT_EQ(target->aspect(), 4.0f / 3.0f);
  // Left and right are both 5, so the width is 0 and the aspect falls back to 1. The rectangle and
  // the flag are both replaced.
  target->rectSet(cBounds2<int>({5, 0}, {5, 3}), false);
  EXPECT_FALSE(target->flag());
  EXPECT_FLOAT_EQ(target->aspect(), 1.0f);
}

// The renderer's own window on the X server: what the server shows of a
// presented frame, through its own tools.
TEST(OGLFrameX11, PresentedScreenTargetShowsTheFrameRightWayUp) {
  std::string error;
  const std::string display = glDisplay(error);
  ASSERT_FALSE(display.empty()) << error;
  constexpr int kWidth = 48, kHeight = 32;
  // Windows live until the program ends (see freshWindow).
  static std::list<std::unique_ptr<Platform::cWindowX11>> windows;
  auto& shown = windows.emplace_back(
      Platform::cWindowX11::create(nullptr, display.c_str(), 0, 0, 0, kWidth, kHeight, "ogl"));
  ASSERT_TRUE(shown);
  // In the corner no other suite uses, above everything, and with its
  // contents kept off screen: another test's window may still come to lie
  // above it on the shared display.
  ASSERT_TRUE(shown->contentsKeep());
  Display* x = shown->display();
  const Window w = static_cast<Window>(shown->nativeHandle());
  // Bottom left corner of the screen: the window's top edge goes one window height above the lower
  // border.
  XMoveWindow(x, w, 0, DisplayHeight(x, DefaultScreen(x)) - kHeight);
  shown->visibleSet(true);
  XRaiseWindow(x, w);
  // Waits until the server has handled the move, the mapping and the raise before the renderer
  // starts on the window.
  XSync(x, False);

  cRefPtr<cOGL> renderer(new cOGL(kRenderLayerCount, kRenderLayerNames));
  ASSERT_TRUE(renderer->init(const_cast<Platform::tWindowDrawable*>(shown->drawable()), 0x23));
  cRefPtr<cTarget> target;
  renderer->targetCreate(target, const_cast<Platform::tWindowDrawable*>(shown->drawable()),
                         cBounds2<int>({0, 0}, {kWidth, kHeight}), false);
  ASSERT_TRUE(renderer->targetBegin(target, 0));
  fill(0, kHeight / 2, kWidth, kHeight / 2, 1, 0, 0, 1);  // top half red
  fill(0, 0, kWidth / 2, kHeight / 2, 0, 0, 1, 1);        // bottom left blue
  std::vector<uint8_t> drawn(kWidth * kHeight * 3);
  // Read before the swap, because the contents of the back buffer are undefined after it.
  glReadBuffer(GL_BACK);
  // Rows are stored without padding, as the raw output compared below has them. GL's default of 4
  // is put back afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, drawn.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  ASSERT_TRUE(renderer->targetEnd());
  ASSERT_TRUE(renderer->targetPresent(target));
  // The grab runs in another process with its own connection to the server, so the drawing and the
  // swap have to be finished before it starts.
  glFinish();
  XSync(x, False);

  // xwd dumps the window by its id and convert strips that to bare 8-bit RGB, top row first: 48 *
  // 32 * 3 = 4608 bytes, the same size as the GL read-back.
  const std::string command = "xwd -silent -display " + display + " -id " + std::to_string(shown->nativeHandle()) +
                              " | convert xwd:- -depth 8 rgb:-";
  std::string output;
  ASSERT_EQ(shellRun(command, &output), 0);
  ASSERT_EQ(output.size(), drawn.size());
  const std::vector<uint8_t> grabbed(output.begin(), output.end());
  const size_t row = kWidth * 3;
  std::vector<uint8_t> mirrored(drawn.size());
  // glReadPixels delivers the bottom row first, so the rows are turned over: output row 0 comes
  // from row 31. Only rows move, so a picture mirrored left to right would still fail.
  for (int y = 0; y < kHeight; ++y) std::copy_n(&drawn[(kHeight - 1 - y) * row], row, &mirrored[y * row]);
  EXPECT_EQ(grabbed, mirrored);
  EXPECT_EQ(std::vector<uint8_t>(grabbed.begin(), grabbed.begin() + 3), (std::vector<uint8_t>{255, 0, 0}));
  // Byte 2 of a pixel is its blue, here of the first pixel in the last row.
  EXPECT_EQ(grabbed[(kHeight - 1) * row + 2], 255);  // blue at the bottom left
  target = nullptr;
  renderer = nullptr;
}

// An offscreen target of a renderer on an X11 window, as the movie capture
// draws and reads it frame after frame, and a cube face drawn as an
// environment map is: the pixels come back as drawn, alpha too, and the X
// server refuses no request on the way. Run again on a server with no
// 32-bit visual (no Composite), where pixel buffers have no format of
// their own depth.
TEST(OGLFrameX11, OffscreenAndCubeTargetsOfAWindowRendererDrawAndReadBack) {
  std::string error;
  const std::string display = glDisplay(error);
  // Skips only where glDisplayMissing permits it. Otherwise an empty display name fails in the
  // next line with the reason.
  if (display.empty() && glDisplayMissing()) GTEST_SKIP() << error;
  ASSERT_FALSE(display.empty()) << error;
  static std::list<std::unique_ptr<Platform::cWindowX11>> windows;  // see freshWindow
  auto& shown = windows.emplace_back(Platform::cWindowX11::create(nullptr, display.c_str(), 0, 0, 0, 16, 16, "ogl"));
  ASSERT_TRUE(shown);
  // Both recorders start before the renderer exists, so errors from its set-up are caught as well
  // as those from drawing.
  cDebugCapture debug;
  cLogRecorder log;
  cRefPtr<cOGL> renderer(new cOGL(kRenderLayerCount, kRenderLayerNames));
  ASSERT_TRUE(renderer->init(const_cast<Platform::tWindowDrawable*>(shown->drawable()), 0x23));
  constexpr int kWidth = 40, kHeight = 30;
  cRefPtr<cTarget> target;
  renderer->targetCreateOffscreen(target, cBounds2<int>({0, 0}, {kWidth, kHeight}), 3);
  ASSERT_TRUE(target);
  cRefPtr<Util::cImage> image = imageMake(Util::ePixelFormatB8G8R8A8, kWidth, kHeight);
  // The same target and image serve all three frames, and the pixels are checked after the last,
  // so a target that works just once would fail.
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(renderer->targetBegin(target, 0));
    fill(0, kHeight / 2, kWidth, kHeight / 2, 1, 0, 0, 0.4f);  // top half red
    ASSERT_TRUE(renderer->targetEnd());
    ASSERT_TRUE(target->imageRead(image));
  }
  const uint8_t* top = image->raster(0, 0).pixelAddress(0, 0);
  const uint8_t* bottom = image->raster(0, 0).pixelAddress(0, kHeight - 1);
  // In blue, green, red, alpha order. The alpha of 0.4 returns as 0.4 * 255 = 102.
  EXPECT_EQ(std::vector<uint8_t>(top, top + 4), (std::vector<uint8_t>{0, 0, 255, 102}));
  EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  target = nullptr;

  // Face 2 of a cube: the positive x face, as GL reads it back.
  cRefPtr<cTextureBuffer> texture;
  renderer->textureCreateCube(texture, Util::ePixelFormatB8G8R8A8, 8, 8, 0x02);
  ASSERT_TRUE(texture);
  target = texture->image();
  ASSERT_TRUE(target);
  // The second argument picks the cube face to draw into.
  ASSERT_TRUE(renderer->targetBegin(target, 2));
  fill(0, 0, 8, 8, 0, 1, 0, 0.6f);
  ASSERT_TRUE(renderer->targetEnd());
  // The texture is read straight through GL, after targetEnd, so the check does not rely on the
  // renderer's own read-back.
  glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<cOGLTextureBufferImage*>(texture.get())->texture());
  std::vector<uint8_t> face(8 * 8 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_BGRA, GL_UNSIGNED_BYTE, face.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // The alpha of 0.6 is 153 as a byte. First and last pixel are both checked, to show that the
  // fill reached opposite corners of the face.
  EXPECT_EQ(std::vector<uint8_t>(face.begin(), face.begin() + 4), (std::vector<uint8_t>{0, 255, 0, 153}));
  EXPECT_EQ(std::vector<uint8_t>(face.end() - 4, face.end()), (std::vector<uint8_t>{0, 255, 0, 153}));
  // Everything is released before the logs are examined, so errors raised while tearing down count
  // too.
  target = nullptr;
  texture = nullptr;
  renderer = nullptr;
  // X errors arrive asynchronously. The round trip brings in any that are still on their way
  // before the capture is searched.
  XSync(shown->display(), False);
  EXPECT_FALSE(debug.has("X11 error")) << debug.text();
  EXPECT_TRUE(log.errors().empty()) << log.text();
}

TEST_F(OGLFrame, EffectCallsFollowThePasses) {
  cLogRecorder log;
  cRefPtr<cRecordingEffect> effect(new cRecordingEffect(renderer_.get(), 3));
  using tCalls = std::vector<std::string>;
  // The steps build on each other and must stay in this order. Beginning pass 1 again applies its
  // parameters but not its state, because passEnd leaves the state set. The reset is put off until
  // another pass begins or the rendering ends, so pass 2 first resets pass 1. With no buffers to
  // draw, renderAll goes through no pass at all, although the effect offers three.
  const struct {
    const char* what;
    std::function<void()> step;
    tCalls calls;
  } cases[] = {
      {"begin", [&] { EXPECT_EQ(renderer_->renderBegin(effect), 3); }, {"renderBegin"}},
      {"pass 1", [&] { renderer_->passBegin(1); }, {"passParametersApply 1", "passStateSet 1"}},
      {"end 1", [&] { renderer_->passEnd(1); }, {"passTexturesUnbind 1"}},
      {"pass 1 again", [&] { renderer_->passBegin(1); }, {"passParametersApply 1"}},
      {"pass 2", [&] { renderer_->passBegin(2); }, {"passStateReset 1", "passParametersApply 2", "passStateSet 2"}},
      {"end", [&] { EXPECT_TRUE(renderer_->renderEnd()); }, {"passStateReset 2", "renderEnd"}},
      {"no buffers", [&] { EXPECT_TRUE(renderer_->renderAll(effect, nullptr, nullptr, nullptr, 0, 5)); },
       {"renderBegin", "renderEnd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied before each step, so that a list holds the calls of that step alone.
    effect->calls.clear();
    c.step();
    EXPECT_EQ(effect->calls, c.calls);
  }
  Renderer::tRenderStatistics statistics;
  renderer_->statisticsGet(statistics);
  // The effect was begun twice, once directly and once by renderAll. The three passBegin calls do
  // not add to this number.
  EXPECT_EQ(statistics.materials, 2);
  EXPECT_EQ(statistics.drawCalls, 0);

  // Without an effect there are no passes to run, and the matching renderEnd fails too. The
  // comparison below covers the whole error log, so it also shows that the earlier steps logged no
  // error.
  EXPECT_EQ(renderer_->renderBegin(nullptr), 0);
  EXPECT_FALSE(renderer_->renderEnd());
  EXPECT_EQ(log.errors(), (tCalls{"renderBegin: effect == 0\n", "renderEnd: effect == 0\n"}));
  renderer_->statisticsReset();
  renderer_->statisticsGet(statistics);
  EXPECT_EQ(statistics.materials, 0);
}

TEST_F(OGLFrame, OcclusionQueriesCountWhatPassesTheDepthTest) {
  // The test uses queries 0 and 1.
  ASSERT_GT(renderer_->occlusionQueryCount(), 1u);
  cRefPtr<cTarget> target = offscreen(16, 8);
  ASSERT_TRUE(renderer_->targetBegin(target, 0));
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // The depth buffer is still at its cleared value, so the quad at depth 0.5 passes everywhere.
  renderer_->occlusionBegin(0);
  quad(0);
  renderer_->occlusionEnd(0);
  // The result is 2 when samples passed and 1 when none did. The second argument asks to wait for
  // the answer, and without it 0 can mean that there is none yet.
  EXPECT_EQ(renderer_->occlusionResult(0, true), 2);
  GLuint samples = 0;
  glGetQueryObjectuivARB(0 + 1, GL_QUERY_RESULT_ARB, &samples);  // names start at 1
  // One sample for each pixel of the target: 16 * 8 = 128.
  EXPECT_EQ(samples, 16u * 8);

  // Drawn outside any query, this nearer quad at depth 0.25 hides the one at 0.75 that query 1
  // measures, so no sample passes.
  quad(-0.5f);
  renderer_->occlusionBegin(1);
  quad(0.5f);
  renderer_->occlusionEnd(1);
  EXPECT_EQ(renderer_->occlusionResult(1, true), 1);
  // Not waiting may give either answer, depending on how far GL has got, so both are accepted.
  const int early = renderer_->occlusionResult(1, false);
  EXPECT_TRUE(early == 0 || early == 1);

  cLogRecorder log;
  // Indices run from 0 to the count less one. One below and one above give 0, and together with
  // the refused occlusionBegin they log one error each.
  EXPECT_EQ(renderer_->occlusionResult(-1, true), 0);
  EXPECT_EQ(renderer_->occlusionResult(int(renderer_->occlusionQueryCount()), true), 0);
  renderer_->occlusionBegin(-1);
  EXPECT_EQ(log.errors().size(), 3u);
  // Switched off while the target's context is still current, since GL state belongs to the
  // context.
  glDisable(GL_DEPTH_TEST);
  EXPECT_TRUE(renderer_->targetEnd());
}

TEST_F(OGLFrame, SceneValuesAreStoredForEffects) {
  cLogRecorder log;
  const cVector4<float> planes[7] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {1, 1, 0, 4},
                                     {0, 1, 1, 5}, {1, 0, 1, 6}, {1, 1, 1, 7}};
  renderer_->clipPlanesSet(planes, 2);
  // Too many planes are refused as a whole, not cut down to six: the count stays at the 2 set
  // before.
  renderer_->clipPlanesSet(planes, 7);
  EXPECT_TRUE(log.has("Try to use 7 clip planes, only 6 supported\n"));
  EXPECT_EQ(renderer_->clipPlaneCount(), 2u);
  EXPECT_EQ(renderer_->clipPlanes()[1], (cVector4<float>{0, 1, 0, 2}));
  // Zero planes is a valid request and empties the set.
  renderer_->clipPlanesSet(planes, 0);
  EXPECT_EQ(renderer_->clipPlaneCount(), 0u);

  // Set in milliseconds, read in seconds.
  renderer_->timeSet(1500);
  EXPECT_FLOAT_EQ(renderer_->time(), 1.5f);
  // The stored colour has the first and third components exchanged and each divided by 255, so (0,
  // 51, 255, 102) becomes (1, 0.2, 0, 0.4).
  renderer_->fogSet(true, cColour(0, 51, 255, 102), 2, 3, 4);
  EXPECT_TRUE(renderer_->fogEnabled());
  EXPECT_EQ(renderer_->fogColour(), (cVector4<float>{1, 0.2f, 0, 0.4f}));
  // The three numbers after the colour are all different, so a mix-up of their order would show:
  // this one is the second.
  EXPECT_EQ(renderer_->fogYon(), 3);
  renderer_->cylinderFogSet({1, 2, 3}, 4, 5, 6, 7, cColour(255, 0, 0, 0));
  EXPECT_EQ(renderer_->cylFogCentre(), (cVector3<float>{1, 2, 3}));
  // The last of the four numbers after the centre.
  EXPECT_EQ(renderer_->cylFogDensityRange(), 7);
  // The same exchange as for the plain fog: the 255 given first comes out third.
  EXPECT_EQ(renderer_->cylFogColour(), (cVector4<float>{0, 0, 1, 0}));
}

}  // namespace
}  // namespace Tarnwick::Test
