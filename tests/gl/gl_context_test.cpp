// The GL layer on Mesa: EGL for headless windows and pixel buffers, GLX for
// X11 windows, checked by the pixels the driver and the X server give back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "tests/gl/gl_test_support.h"
#include "tests/support/debug_capture.h"

// Last: Xlib's macros would break the headers above.
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "platform/window/x11_close_hook.h"
#include "tests/support/shell.h"

namespace Tarnwick::Test {
namespace {

using namespace Platform;

using tPixel = std::array<uint8_t, 4>;

tPixel pixelRead(GLenum buffer, int x, int y) {
  tPixel p{};
  glReadBuffer(buffer);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

void clearRect(int x, int y, int width, int height, float red, float green, float blue) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, width, height);
  glClearColor(red, green, blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

// The first format that `attributes` selects on `dc`; 0 for none.
int strictFormat(void* dc, std::initializer_list<int> attributes) {
  std::vector<int> list(attributes);
  list.push_back(kGLEnd);
  int format = 0;
  unsigned count = 0;
  if (!pixelFormatChooseStrict(dc, list.data(), nullptr, 1, &format, &count)) return -1;
  return count ? format : 0;
}

tPixelFormatDescriptor describe(void* dc, int format) {
  tPixelFormatDescriptor pfd{};
  pixelFormatDescribe(dc, format, sizeof pfd, &pfd);
  return pfd;
}

// ---------------------------------------------------------------- EGL

class GLHeadless : public ::testing::Test {
 protected:
  void TearDown() override { contextMakeCurrent(nullptr, nullptr); }
  cWindowHeadless window_{64, 32};
  void* dc() { return const_cast<tWindowDrawable*>(window_.drawable()); }
};

TEST_F(GLHeadless, PbufferClearsAndReadsBackFromTheFrontBuffer) {
  const int format = strictFormat(dc(), {kGLDrawToPbuffer, 1, kGLColourBits, 24, kGLAlphaBits, 8});
  ASSERT_GT(format, 0);
  const int attributes[] = {kGLPbufferLargest, 0, kGLEnd};
  tGLPbuffer pbuffer = pbufferCreate(dc(), format, 40, 20, attributes);
  ASSERT_NE(pbuffer, nullptr);
  int width = 0, height = 0;
  EXPECT_TRUE(pbufferQuery(pbuffer, kGLPbufferWidth, &width));
  EXPECT_TRUE(pbufferQuery(pbuffer, kGLPbufferHeight, &height));
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 20);
  void* pdc = pbufferDeviceContext(pbuffer);
  EXPECT_EQ(pixelFormatGet(pdc), format);
  tGLContext context = contextCreate(pdc);
  ASSERT_TRUE(contextMakeCurrent(pdc, context));
  EXPECT_EQ(currentDeviceContext(), pdc);
  EXPECT_EQ(currentContext(), context);
  glClearColor(1.0f, 0.0f, 128.0f / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(pixelRead(GL_FRONT, 39, 19), (tPixel{255, 0, 128, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(buffersSwap(pdc));  // nothing to show, and no failure
  EXPECT_TRUE(contextDelete(context));
  EXPECT_EQ(currentContext(), nullptr);
  EXPECT_TRUE(pbufferDestroy(pbuffer));
  EXPECT_FALSE(pbufferDestroy(pbuffer));
}

// A program may end with windows, pixel buffers and contexts of the layer
// still alive (a benchmark that leaves its renderer to the process): the
// layer's own clean-up at exit releases them without touching what it
// freed.
TEST(GLHeadlessExit, TheProcessEndsCleanlyWithAPixelBufferLeftAlive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto* window = new cWindowHeadless(16, 16);
        void* dc = const_cast<tWindowDrawable*>(window->drawable());
        const int format = strictFormat(dc, {kGLDrawToPbuffer, 1, kGLColourBits, 24});
        tGLPbuffer pbuffer = format > 0 ? pbufferCreate(dc, format, 8, 8, nullptr) : nullptr;
        if (!pbuffer) std::_Exit(2);
        void* pdc = pbufferDeviceContext(pbuffer);
        tGLContext context = contextCreate(pdc);
        if (!contextMakeCurrent(pdc, context)) std::_Exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(GLHeadless, ContextsSharedAtCreationSeeOneTextureAndLateSharingIsRefused) {
  ASSERT_NE(windowContext(window_.drawable()), nullptr);
  tGLContext first = currentContext();
  tGLContext second = contextCreate(dc());
  tGLContext late = contextCreate(dc());
  ASSERT_TRUE(contextShare(first, second));
  ASSERT_TRUE(contextMakeCurrent(dc(), late));
  EXPECT_FALSE(contextShare(first, late));  // it has been current: too late

  ASSERT_TRUE(contextMakeCurrent(dc(), first));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint8_t texel[4] = {1, 2, 3, 4};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glFinish();
  ASSERT_TRUE(contextMakeCurrent(dc(), second));
  EXPECT_TRUE(glIsTexture(texture));
  ASSERT_TRUE(contextMakeCurrent(dc(), late));
  EXPECT_FALSE(glIsTexture(texture));
  for (tGLContext c : {first, second, late}) EXPECT_TRUE(contextDelete(c));
}

TEST_F(GLHeadless, SwapCopiesTheFrameTopRowFirstAndFollowsTheWindowSize) {
  ASSERT_NE(windowContext(window_.drawable()), nullptr);
  clearRect(0, 0, 64, 16, 0, 0, 1);   // bottom half blue
  clearRect(0, 16, 64, 16, 1, 0, 0);  // top half red
  ASSERT_TRUE(buffersSwap(dc()));
  const std::vector<uint8_t>& pixels = window_.pixels();
  auto at = [&](int x, int y) {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * 64 + x) * 4];
    return tPixel{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(0, 0), (tPixel{0, 0, 255, 255}));     // B8G8R8A8 red
  EXPECT_EQ(at(63, 15), (tPixel{0, 0, 255, 255}));
  EXPECT_EQ(at(0, 16), (tPixel{255, 0, 0, 255}));    // blue
  EXPECT_EQ(at(63, 31), (tPixel{255, 0, 0, 255}));

  window_.sizeSet(100, 10);
  ASSERT_TRUE(contextMakeCurrent(dc(), currentContext()));
  clearRect(0, 0, 100, 10, 0, 1, 0);
  ASSERT_TRUE(buffersSwap(dc()));
  ASSERT_EQ(window_.pixels().size(), 100u * 10 * 4);
  EXPECT_EQ((tPixel{window_.pixels()[396], window_.pixels()[397], window_.pixels()[398], window_.pixels()[399]}),
            (tPixel{0, 255, 0, 255}));
  EXPECT_EQ(window_.pixels()[(9 * 100 + 99) * 4 + 1], 255);
}

TEST_F(GLHeadless, SwapFromAThreadWithoutTheContextBorrowsIt) {
  ASSERT_NE(windowContext(window_.drawable()), nullptr);
  clearRect(0, 0, 64, 32, 0, 1, 0);
  glFinish();
  ASSERT_TRUE(contextMakeCurrent(nullptr, nullptr));
  bool swapped = false;
  std::thread([&] { swapped = buffersSwap(dc()) && currentContext() == nullptr; }).join();
  EXPECT_TRUE(swapped);
  EXPECT_EQ(window_.pixels()[1], 255);
}

TEST_F(GLHeadless, PixelFormatIsSetOnceAndContextsNeedOne) {
  EXPECT_EQ(contextCreate(dc()), nullptr);  // no format yet
  const tPixelFormatDescriptor pfd = windowDescriptor(deviceColourBits(dc()));
  const int format = pixelFormatChoose(dc(), &pfd);
  ASSERT_GT(format, 0);
  EXPECT_EQ(pixelFormatGet(dc()), 0);
  ASSERT_TRUE(pixelFormatSet(dc(), format, &pfd));
  EXPECT_TRUE(pixelFormatSet(dc(), format, &pfd));
  EXPECT_FALSE(pixelFormatSet(dc(), format == 1 ? 2 : 1, &pfd));
  EXPECT_EQ(pixelFormatGet(dc()), format);
  const int count = pixelFormatDescribe(dc(), 0, 0, nullptr);
  EXPECT_GE(count, format);
  tPixelFormatDescriptor out{};
  EXPECT_EQ(pixelFormatDescribe(dc(), count + 1, sizeof out, &out), 0);
  EXPECT_EQ(pixelFormatDescribe(dc(), format, 39, &out), 0);
}

// A window made where a destroyed one lived is a new window: it starts with
// no pixel format and takes any.
TEST(GLHeadlessReuse, AWindowAtAFreedWindowsAddressStartsAfresh) {
  alignas(cWindowHeadless) unsigned char storage[sizeof(cWindowHeadless)];
  auto* first = new (storage) cWindowHeadless(8, 8);
  void* dc = const_cast<tWindowDrawable*>(first->drawable());
  const tPixelFormatDescriptor pfd = windowDescriptor(deviceColourBits(dc));
  const int format = pixelFormatChoose(dc, &pfd);
  ASSERT_GT(format, 0);
  ASSERT_TRUE(pixelFormatSet(dc, format, &pfd));
  first->~cWindowHeadless();

  auto* second = new (storage) cWindowHeadless(8, 8);
  ASSERT_EQ(second->drawable(), dc);
  EXPECT_EQ(pixelFormatGet(dc), 0);
  const int other = format == 1 ? 2 : 1;
  EXPECT_TRUE(pixelFormatSet(dc, other, &pfd));
  EXPECT_EQ(pixelFormatGet(dc), other);
  second->~cWindowHeadless();
}

TEST_F(GLHeadless, CurrentContextBelongsToOneThread) {
  tGLContext context = windowContext(window_.drawable());
  ASSERT_NE(context, nullptr);
  bool elsewhere = true, seen = true;
  std::thread([&] {
    seen = currentContext() != nullptr || currentDeviceContext() != nullptr;
    elsewhere = contextMakeCurrent(dc(), context);
  }).join();
  EXPECT_FALSE(seen);
  EXPECT_FALSE(elsewhere);
  EXPECT_FALSE(contextMakeCurrent(nullptr, context));
  EXPECT_TRUE(contextDelete(context));  // current here: it stops being current
  EXPECT_EQ(currentContext(), nullptr);
  EXPECT_EQ(currentDeviceContext(), nullptr);
  EXPECT_FALSE(contextDelete(context));
}

TEST_F(GLHeadless, SwapIntervalExtensionsAndEntryPoints) {
  EXPECT_FALSE(swapIntervalSet(0));  // nothing current
  ASSERT_NE(windowContext(window_.drawable()), nullptr);
  EXPECT_TRUE(swapIntervalSet(0));
  EXPECT_EQ(deviceColourBits(dc()), 32);
  const std::string extensions = extensionsString(dc());
  for (const char* name : {"WGL_ARB_extensions_string", "WGL_ARB_pixel_format", "WGL_ARB_pbuffer",
                           "WGL_ARB_multisample", "WGL_EXT_swap_control"})
    EXPECT_NE((" " + extensions + " ").find(std::string(" ") + name + " "), std::string::npos) << name;
  EXPECT_EQ(extensions.find("NV_"), std::string::npos);
  EXPECT_NE(procAddress("glGenBuffers"), nullptr);
  EXPECT_NE(procAddress("glNoSuchEntryPoint"), nullptr);
}

// ---------------------------------------------------------------- both backends

enum class eBackend { EGL, GLX };

class GLBackends : public ::testing::TestWithParam<eBackend> {
 protected:
  void SetUp() override {
    if (GetParam() == eBackend::EGL) {
      headless_ = std::make_unique<cWindowHeadless>(64, 48);
      drawable_ = headless_->drawable();
      return;
    }
    std::string error;
    const std::string display = glDisplay(error);
    if (display.empty() && glDisplayMissing()) GTEST_SKIP() << error;
    ASSERT_FALSE(display.empty()) << error;
    x11_ = cWindowX11::create(nullptr, display.c_str(), 0, 0, 0, 64, 48, "gl");
    ASSERT_NE(x11_, nullptr);
    drawable_ = x11_->drawable();
  }
  void TearDown() override { contextMakeCurrent(nullptr, nullptr); }
  void* dc() const { return const_cast<tWindowDrawable*>(drawable_); }

  std::unique_ptr<cWindowHeadless> headless_;
  std::unique_ptr<cWindowX11> x11_;
  const tWindowDrawable* drawable_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(, GLBackends, ::testing::Values(eBackend::EGL, eBackend::GLX),
                         [](const auto& info) { return info.param == eBackend::EGL ? "EGL" : "GLX"; });

TEST_P(GLBackends, StrictChooserTable) {
  struct tCase {
    const char* what;
    std::vector<int> attributes;
  };
  const tCase cases[] = {
      {"depth and stencil", {kGLDrawToWindow, 1, kGLDoubleBuffer, 1, kGLDepthBits, 24, kGLStencilBits, 8}},
      {"two samples", {kGLDrawToWindow, 1, kGLSampleBuffers, 1, kGLSamples, 2}},
      {"pbuffer", {kGLDrawToPbuffer, 1, kGLAcceleration, kGLFullAcceleration, kGLAlphaBits, 8}},
      {"stereo", {kGLDrawToWindow, 1, kGLStereo, 1}},
      {"colour index", {kGLPixelType, kGLTypeColourIndex}},
  };
  for (const tCase& c : cases) {
    std::vector<int> list = c.attributes;
    list.push_back(kGLEnd);
    int formats[4] = {};
    unsigned count = 99;
    ASSERT_TRUE(pixelFormatChooseStrict(dc(), list.data(), nullptr, 4, formats, &count)) << c.what;
    ASSERT_LE(count, 4u);
    for (unsigned i = 0; i < count; ++i) {
      const tPixelFormatDescriptor pfd = describe(dc(), formats[i]);
      EXPECT_EQ(pfd.size, 40);
      EXPECT_EQ(pfd.colourBits, 24) << c.what;
      if (c.attributes[0] == kGLDrawToWindow) {
        EXPECT_TRUE(pfd.flags & kPfdDrawToWindow) << c.what;
      }
    }
    const std::string what = c.what;
    if (what == "depth and stencil" || what == "pbuffer") {
      ASSERT_GT(count, 0u) << c.what;
    }
    if (what == "depth and stencil") {
      const tPixelFormatDescriptor pfd = describe(dc(), formats[0]);
      EXPECT_GE(pfd.depthBits, 24);
      EXPECT_GE(pfd.stencilBits, 8);
      EXPECT_TRUE(pfd.flags & kPfdDoubleBuffer);
    }
    if (what == "pbuffer") {
      EXPECT_EQ(describe(dc(), formats[0]).alphaBits, 8);
    }
    if (what == "stereo" || what == "colour index") {
      EXPECT_EQ(count, 0u) << c.what;
    }
  }
  // Unknown attributes and float attributes are refused.
  const int unknown[] = {999, 1, kGLEnd};
  unsigned count = 0;
  int format = 0;
  EXPECT_FALSE(pixelFormatChooseStrict(dc(), unknown, nullptr, 1, &format, &count));
  const float floats[] = {1.0f, 1.0f, 0.0f};
  EXPECT_FALSE(pixelFormatChooseStrict(dc(), nullptr, floats, 1, &format, &count));
}

TEST_P(GLBackends, SamplesFoundAreAtLeastThoseAsked) {
  const int format = strictFormat(dc(), {kGLDrawToWindow, 1, kGLDoubleBuffer, 1, kGLSampleBuffers, 1, kGLSamples, 2});
  if (format == 0) GTEST_SKIP() << "no multisampled formats";
  const tPixelFormatDescriptor pfd = describe(dc(), format);
  ASSERT_TRUE(pixelFormatSet(dc(), format, &pfd));
  tGLContext context = contextCreate(dc());
  ASSERT_TRUE(contextMakeCurrent(dc(), context));
  GLint samples = 0;
  glGetIntegerv(0x80A9 /* GL_SAMPLES */, &samples);
  EXPECT_GE(samples, 2);
  EXPECT_TRUE(contextDelete(context));
}

TEST_P(GLBackends, BestMatchNeverFailsForMissingFeatures) {
  tPixelFormatDescriptor stereo = windowDescriptor(32);
  stereo.flags |= kPfdStereo;
  const tPixelFormatDescriptor got = describe(dc(), pixelFormatChoose(dc(), &stereo));
  EXPECT_FALSE(got.flags & kPfdStereo);
  EXPECT_EQ(got.depthBits, 24);
  EXPECT_EQ(got.stencilBits, 8);

  tPixelFormatDescriptor deep = windowDescriptor(32);
  deep.depthBits = 64;
  deep.stencilBits = 32;
  const tPixelFormatDescriptor deepest = describe(dc(), pixelFormatChoose(dc(), &deep));
  EXPECT_EQ(deepest.depthBits, 32);  // the most there is

  const tPixelFormatDescriptor plain = windowDescriptor(32);
  const tPixelFormatDescriptor best = describe(dc(), pixelFormatChoose(dc(), &plain));
  EXPECT_TRUE(best.flags & kPfdDoubleBuffer);
  EXPECT_TRUE(best.flags & kPfdDrawToWindow);
  EXPECT_EQ(best.alphaBits, 8);
  EXPECT_EQ(best.depthBits, 24);
  EXPECT_EQ(best.stencilBits, 8);
  EXPECT_EQ(best.redBits, 8);
  EXPECT_EQ(best.redShift, 16);
}

TEST_P(GLBackends, HiddenWindowTakesAThrowawayFormatAndContext) {
  void* hidden = hiddenWindowCreate(dc());
  ASSERT_NE(hidden, nullptr);
  tGLContext context = windowContext(static_cast<tWindowDrawable*>(hidden));
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(currentDeviceContext(), hidden);
  EXPECT_NE(std::string(extensionsString(currentDeviceContext())).find("WGL_ARB_pixel_format"), std::string::npos);
  ASSERT_TRUE(contextMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(contextDelete(context));
  EXPECT_TRUE(hiddenWindowDestroy(hidden));
  EXPECT_FALSE(hiddenWindowDestroy(hidden));
  // The real window still takes a format of its own.
  EXPECT_NE(windowContext(drawable_), nullptr);
}

TEST_P(GLBackends, PbufferOfTheBackendDrawsToItsFrontBuffer) {
  const int format = strictFormat(dc(), {kGLDrawToPbuffer, 1, kGLColourBits, 24, kGLAlphaBits, 8, kGLDepthBits, 24});
  ASSERT_GT(format, 0);
  tGLPbuffer pbuffer = pbufferCreate(dc(), format, 16, 8, nullptr);
  ASSERT_NE(pbuffer, nullptr);
  void* pdc = pbufferDeviceContext(pbuffer);
  tGLContext context = contextCreate(pdc);
  ASSERT_TRUE(contextMakeCurrent(pdc, context));
  clearRect(0, 0, 16, 8, 0, 1, 0);
  clearRect(0, 0, 1, 1, 1, 0, 1);
  EXPECT_EQ(pixelRead(GL_FRONT, 0, 0), (tPixel{255, 0, 255, 255}));
  EXPECT_EQ(pixelRead(GL_FRONT, 15, 7), (tPixel{0, 255, 0, 255}));
  EXPECT_TRUE(contextDelete(context));
  EXPECT_TRUE(pbufferDestroy(pbuffer));
}

TEST(GLMixing, BackendsDoNotMix) {
  std::string error;
  const std::string display = glDisplay(error);
  ASSERT_FALSE(display.empty()) << error;
  auto x11 = cWindowX11::create(nullptr, display.c_str(), 0, 0, 0, 32, 32, "gl");
  ASSERT_NE(x11, nullptr);
  cWindowHeadless headless(32, 32);
  void* xdc = const_cast<tWindowDrawable*>(x11->drawable());
  void* hdc = const_cast<tWindowDrawable*>(headless.drawable());
  tGLContext onX = windowContext(x11->drawable());
  ASSERT_NE(onX, nullptr);
  tGLContext headlessContext = windowContext(headless.drawable());
  ASSERT_NE(headlessContext, nullptr);
  EXPECT_FALSE(contextMakeCurrent(xdc, headlessContext));
  EXPECT_FALSE(contextMakeCurrent(hdc, onX));
  tGLContext fresh = contextCreate(hdc);
  EXPECT_FALSE(contextShare(onX, fresh));
  // Switching between the backends on one thread works both ways.
  ASSERT_TRUE(contextMakeCurrent(xdc, onX));
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
  ASSERT_TRUE(contextMakeCurrent(hdc, headlessContext));
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
  for (tGLContext c : {onX, headlessContext, fresh}) EXPECT_TRUE(contextDelete(c));
  // Under Xvfb GLX cannot set a swap interval.
  EXPECT_EQ(std::string(extensionsString(xdc)).find("WGL_EXT_swap_control"), std::string::npos);
}

// ---------------------------------------------------------------- GLX windows

class GLX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    display_ = glDisplay(error);
    ASSERT_FALSE(display_.empty()) << error;
    window_ = cWindowX11::create(nullptr, display_.c_str(), 0, 0, 0, kWidth, kHeight, "gl");
    ASSERT_NE(window_, nullptr);
  }
  // Shows the window in a corner of the screen where no other suite puts
  // windows, above everything else. Its contents are kept off screen, so
  // that reading it back gives what was drawn even when another test's
  // window on the shared display lies above it.
  void showInCorner() {
    ASSERT_TRUE(window_->contentsKeep());
    Display* x = window_->display();
    const Window w = static_cast<Window>(window_->nativeHandle());
    XMoveWindow(x, w, DisplayWidth(x, DefaultScreen(x)) - kWidth, DisplayHeight(x, DefaultScreen(x)) - kHeight);
    window_->visibleSet(true);
    XRaiseWindow(x, w);
    XSync(x, False);
  }
  void TearDown() override { contextMakeCurrent(nullptr, nullptr); }
  void* dc() const { return const_cast<tWindowDrawable*>(window_->drawable()); }

  // The one child the layer put in the window.
  Window child() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(window_->display(), static_cast<Window>(window_->nativeHandle()), &root, &parent, &children, &count);
    const Window found = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    return found;
  }

  static constexpr int kWidth = 64, kHeight = 48;
  std::string display_;
  std::unique_ptr<cWindowX11> window_;
};

TEST_F(GLX11, WindowContentsMatchWhatWasDrawn) {
  showInCorner();
  ASSERT_NE(windowContext(window_->drawable()), nullptr);
  glViewport(0, 0, kWidth, kHeight);
  clearRect(0, kHeight / 2, kWidth, kHeight / 2, 1, 0, 0);      // top half red
  clearRect(0, 0, kWidth / 2, kHeight / 2, 0, 0, 1);            // bottom-left blue
  clearRect(kWidth / 2, 0, kWidth / 2, kHeight / 2, 0, 1, 0);   // bottom-right green
  std::vector<uint8_t> drawn(kWidth * kHeight * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, drawn.data());
  ASSERT_TRUE(buffersSwap(dc()));
  glFinish();
  XSync(window_->display(), False);

  // What the X server shows, through tools of its own.
  const std::string command = "xwd -silent -display " + display_ + " -id " +
                              std::to_string(window_->nativeHandle()) + " | convert xwd:- -depth 8 rgb:-";
  std::string output;
  ASSERT_EQ(shellRun(command, &output), 0);
  ASSERT_EQ(output.size(), drawn.size());
  const std::vector<uint8_t> shown(output.begin(), output.end());

  // GL reads bottom row first; the screen shows the top row first.
  std::vector<uint8_t> mirrored(drawn.size());
  const size_t row = kWidth * 3;
  for (int y = 0; y < kHeight; ++y)
    std::copy_n(&drawn[(kHeight - 1 - y) * row], row, &mirrored[y * row]);
  EXPECT_EQ(shown, mirrored);
  EXPECT_EQ((std::array<uint8_t, 3>{shown[0], shown[1], shown[2]}), (std::array<uint8_t, 3>{255, 0, 0}));
  const size_t bottomLeft = (kHeight - 1) * row;
  EXPECT_EQ(shown[bottomLeft + 2], 255);  // blue
  EXPECT_EQ(shown[bottomLeft + row - 2], 255);  // green at bottom right
}

TEST_F(GLX11, ChildWindowCoversTheWindowSelectsNoInputAndFollowsItsSize) {
  window_->visibleSet(true);
  tGLContext context = windowContext(window_->drawable());
  ASSERT_NE(context, nullptr);
  const Window c = child();
  ASSERT_NE(c, 0u);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(window_->display(), c, &attributes));
  EXPECT_EQ(attributes.width, kWidth);
  EXPECT_EQ(attributes.height, kHeight);
  EXPECT_EQ(attributes.all_event_masks, 0);
  EXPECT_EQ(attributes.map_state, IsViewable);

  XResizeWindow(window_->display(), static_cast<Window>(window_->nativeHandle()), 80, 30);
  XSync(window_->display(), False);
  ASSERT_TRUE(contextMakeCurrent(dc(), context));
  XSync(window_->display(), False);
  ASSERT_TRUE(XGetWindowAttributes(window_->display(), c, &attributes));
  EXPECT_EQ(attributes.width, 80);
  EXPECT_EQ(attributes.height, 30);
  EXPECT_FALSE(swapIntervalSet(0));
  EXPECT_EQ(deviceColourBits(dc()), 32);
}

// GLX draws on the window's own connection: the driver keeps what it
// learns of a connection until it closes, so a connection of the layer's
// own, made and closed with each renderer, would leave that behind every
// time. The window's end takes the child window and the surface with it,
// its connection's end the context, and a window made after draws afresh.
int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(GLX11, DrawsOnTheWindowsConnectionAndLetsGoWithTheWindow) {
  const int before = openDescriptors();
  ASSERT_NE(windowContext(window_->drawable()), nullptr);
  clearRect(0, 0, kWidth, kHeight, 0, 1, 0);
  ASSERT_TRUE(buffersSwap(dc()));
  EXPECT_EQ(openDescriptors(), before) << "the GL layer opened a connection of its own";
  ASSERT_NE(child(), 0u);

  cDebugCapture debug;
  window_.reset();  // its connection too, with the context still current
  EXPECT_EQ(currentContext(), nullptr);
  EXPECT_FALSE(debug.has("X11 error")) << debug.text();

  window_ = cWindowX11::create(nullptr, display_.c_str(), 0, 0, 0, kWidth, kHeight, "gl");
  ASSERT_NE(window_, nullptr);
  ASSERT_NE(windowContext(window_->drawable()), nullptr);
  clearRect(0, 0, kWidth, kHeight, 1, 0, 1);
  EXPECT_EQ(pixelRead(GL_BACK, 3, 3), (tPixel{255, 0, 255, 255}));
}

// Whether libXext's MIT-SHM, which Mesa's software driver sends its frames
// through, still knew a connection when the last of its close hooks ran:
// what it knows of a closed connection it finds again for the next one
// Xlib places at the same address, with the freed record's opcodes.
bool shmKnownAtClose = false;

int shmProbe(Display* display, XExtCodes*) {
  _XExtension* const before = display->ext_procs;
  int ignored = 0;
  // Sets the extension up again, on a record of its own, unless it knew
  // the connection.
  XShmQueryVersion(display, &ignored, &ignored, &ignored);
  shmKnownAtClose = display->ext_procs == before;
  // What the question set up goes with the connection too.
  for (_XExtension* record = display->ext_procs; record != before; record = record->next)
    if (record->close_display) record->close_display(display, &record->codes);
  // The close syncs once more, throwing away the events read meanwhile,
  // only while a request waits for its answer.
  XSync(display, True);
  return 0;
}

// A host's misuse: its own window destroyed before the one drawn into it,
// and its connection closed under a window that still draws. The layer
// neither uses what the connection's end freed nor asks the server about
// windows it already destroyed, and the libraries under GLX keep nothing of
// the connection past its end (asked by a hook of the host's, which Xlib
// calls last).
class GLX11Host : public ::testing::Test {
 protected:
  void SetUp() override { hostOpen(); }
  // A host's connection and window, with the layer's window in it drawn
  // into.
  void hostOpen() {
    std::string error;
    const std::string display = glDisplay(error);
    ASSERT_FALSE(display.empty()) << error;
    host_ = windowDisplayConnect(display.c_str());
    ASSERT_NE(host_, nullptr);
    ASSERT_NE(x11CloseHookSet(host_, kProbeMark, &shmProbe), 0);
    parent_ = XCreateSimpleWindow(host_, DefaultRootWindow(host_), 0, 0, 32, 32, 0, 0, 0);
    XMapWindow(host_, parent_);
    window_ = cWindowX11::create(host_, nullptr, parent_, 0, 0, 32, 32, "gl");
    ASSERT_NE(window_, nullptr);
    window_->visibleSet(true);
    context_ = windowContext(window_->drawable());
    ASSERT_NE(context_, nullptr);
    clearRect(0, 0, 32, 32, 0, 1, 0);
    ASSERT_TRUE(buffersSwap(dc()));
  }
  void hostDisplayClose() {
    XCloseDisplay(std::exchange(host_, nullptr));
    EXPECT_FALSE(shmKnownAtClose) << "MIT-SHM kept the closed connection";
  }
  void TearDown() override {
    contextMakeCurrent(nullptr, nullptr);
    contextDelete(std::exchange(context_, nullptr));
    window_.reset();
    if (host_) hostDisplayClose();
  }
  void* dc() const { return const_cast<tWindowDrawable*>(window_->drawable()); }

  static constexpr int kProbeMark = -0x54544854;
  Display* host_ = nullptr;
  Window parent_ = 0;
  std::unique_ptr<cWindowX11> window_;
  tGLContext context_ = nullptr;
};

TEST_F(GLX11Host, AHostWindowDestroyedFirstLeavesNoErrorBehind) {
  cDebugCapture debug;
  XDestroyWindow(host_, parent_);
  XSync(host_, False);
  window_.reset();  // with the context still current
  EXPECT_EQ(currentContext(), nullptr);
  XSync(host_, False);
  EXPECT_FALSE(debug.has("X11 error")) << debug.text();
}

TEST_F(GLX11Host, AWindowGoneBeforeItsWindowLayerHeardIsDrawnIntoNoMore) {
  cDebugCapture debug;
  XDestroyWindow(host_, parent_);
  XSync(host_, False);
  EXPECT_FALSE(contextMakeCurrent(dc(), context_));
  EXPECT_EQ(currentContext(), nullptr);
  EXPECT_FALSE(buffersSwap(dc()));
  EXPECT_EQ(pixelFormatGet(dc()), 0);
  window_.reset();
  XSync(host_, False);
  EXPECT_FALSE(debug.has("X11 error")) << debug.text();
}

TEST_F(GLX11Host, AConnectionClosedUnderALiveWindowIsLetGoOf) {
  cDebugCapture debug;
  const int format = pixelFormatGet(dc());
  ASSERT_GT(format, 0);
  hostDisplayClose();
  EXPECT_EQ(currentContext(), nullptr);
  // The window's handle is not taken for a new one on the closed
  // connection, and the context draws nowhere.
  EXPECT_EQ(pixelFormatGet(dc()), 0);
  EXPECT_FALSE(contextMakeCurrent(dc(), context_));
  EXPECT_EQ(contextCreate(dc()), nullptr);
  EXPECT_TRUE(contextDelete(context_));
  context_ = nullptr;
  window_.reset();
  EXPECT_FALSE(debug.has("X11 error")) << debug.text();
}

// A host that closed its connection under a live window opens another,
// which Xlib may well place where the closed one was: it draws and shows
// its frames.
TEST_F(GLX11Host, ANewConnectionAfterOneClosedUnderALiveWindowShowsItsFrames) {
  cDebugCapture debug;
  hostDisplayClose();
  contextDelete(std::exchange(context_, nullptr));
  window_.reset();
  ASSERT_NO_FATAL_FAILURE(hostOpen());
  // Kept off screen: other tests' windows may lie above it.
  ASSERT_TRUE(window_->contentsKeep());
  clearRect(0, 0, 32, 32, 0, 0, 1);
  ASSERT_TRUE(buffersSwap(dc()));
  glFinish();
  XImage* image = XGetImage(host_, static_cast<Window>(window_->nativeHandle()), 16, 16, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  const unsigned long pixel = XGetPixel(image, 0, 0);
  EXPECT_EQ(pixel & (image->red_mask | image->green_mask | image->blue_mask), image->blue_mask);
  XDestroyImage(image);
  EXPECT_FALSE(debug.has("X11 error")) << debug.text();
}

// Another thread draws frame after frame, each one made current and let go
// of, while the host closes the connection: the close waits for the frame
// in hand, and the next one is refused.
TEST_F(GLX11Host, AThreadDrawingWhileTheConnectionClosesEndsItsFramesCleanly) {
  cDebugCapture debug;
  ASSERT_TRUE(contextMakeCurrent(nullptr, nullptr));
  void* target = dc();
  tGLContext context = context_;
  std::atomic<int> frames{0};
  std::thread drawer([&] {
    while (contextMakeCurrent(target, context)) {
      clearRect(0, 0, 32, 32, 1, 0, 0);
      buffersSwap(target);
      contextMakeCurrent(nullptr, nullptr);
      ++frames;
    }
    EXPECT_EQ(currentContext(), nullptr);
  });
  while (frames < 3) std::this_thread::yield();
  hostDisplayClose();
  drawer.join();
  EXPECT_FALSE(contextMakeCurrent(target, context_));
  EXPECT_FALSE(debug.has("X11 error")) << debug.text();
}

}  // namespace
}  // namespace Tarnwick::Test
