// The built plug-in mobuRendererGL, loaded as the engine loads it and run on
// Mesa's llvmpipe through EGL surfaceless: its exports, init with the flags
// the engine passes, tear-down, and the "gldescription" command. What GL
// state init leaves is read back by this program on the plug-in's context.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "platform/window/drawable.h"
#include "tests/gl/ogl_test_support.h"
#include "util/event/builtin.h"
#include "util/event/context.h"
#include "util/renderer/loader.h"

namespace Tarnwick::Test {
namespace {

using Renderer::cRenderer;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;
using Util::cRefPtr;

// Whether Mesa's surfaceless display has a configuration with at least
// `samples` samples for what the renderer asks (8-bit RGBA, 24-bit depth,
// 8-bit stencil), asked of EGL itself.
bool eglHasSamples(int samples) {
  // EGL returns the same display for the same arguments, and initialising it again is allowed. It
  // is not terminated here, because that would affect whoever else uses the display in this
  // process.
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
  // EGL_SAMPLES is a minimum, so a configuration with 4 samples also answers a request for 2.
  const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                               EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                               EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_SAMPLE_BUFFERS, 1,
                               EGL_SAMPLES, samples, EGL_NONE};
  EGLint count = 0;
  // With no array to fill, the call reports just the number of matches. Finding none still counts
  // as success, so the count has to be tested too.
  return eglChooseConfig(display, attributes, nullptr, 0, &count) && count > 0;
}

// GL leaves the variable alone when it rejects the name, so -1 comes back and fails the
// comparisons made here.
GLint integer(GLenum name) {
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

// The plug-in, loaded once for the suite, and a renderer of it per test.
class OGLPlugin : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Util::cLogManager::instance();  // the process table exists before the plug-in adopts it
    // RTLD_NOW resolves the symbols at once, so a missing one fails here and not in the middle of
    // a test. RTLD_LOCAL keeps the plug-in's symbols out of the global scope, so its exports are
    // reached through dlsym.
    plugin_ = dlopen(TW_RENDERER_GL_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(plugin_) << dlerror();
    // A missing export gives null, which SetUp catches before each test.
    interface_ = reinterpret_cast<Renderer::tRendererInterfaceFunction>(dlsym(plugin_, "Tarnwick_RendererInterface"));
    create_ = reinterpret_cast<Renderer::tRendererCreateFunction>(dlsym(plugin_, "Tarnwick_RendererCreate"));
    name_ = reinterpret_cast<Renderer::tRendererNameFunction>(dlsym(plugin_, "Tarnwick_RendererName"));
  }
  // Runs after the last test's TearDown has let its renderer go. Unloading earlier would leave
  // objects whose code is gone.
  static void TearDownTestSuite() {
    if (plugin_) dlclose(plugin_);
    plugin_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(interface_ && create_ && name_);
    renderer_ = create_(kRenderLayerCount, kRenderLayerNames, 0, 0);
    ASSERT_TRUE(renderer_);
  }
  void TearDown() override { renderer_ = nullptr; }

  static inline void* plugin_ = nullptr;
  static inline Renderer::tRendererInterfaceFunction interface_ = nullptr;
  static inline Renderer::tRendererCreateFunction create_ = nullptr;
  static inline Renderer::tRendererNameFunction name_ = nullptr;
  // Declared before renderer_, so it records from before the renderer is created until after it
  // has been released.
  cLogRecorder log_;
  cRefPtr<cRenderer> renderer_;
};

TEST_F(OGLPlugin, ExportsAndAFreshRenderer) {
  EXPECT_EQ(interface_(), 6);
  EXPECT_STREQ(name_(), "gl");
  EXPECT_STREQ(renderer_->name(), "OpenGL CgFX");
  EXPECT_EQ(renderer_->deviceContext(), nullptr);
  EXPECT_EQ(renderer_->flags(), 0);
  EXPECT_TRUE(renderer_->featureQuery(3));
  EXPECT_FALSE(renderer_->optionQuery());
  EXPECT_EQ(renderer_->textQuery(), "");
  // The trailing arguments are not read.
  cRefPtr<cRenderer> other(create_(kRenderLayerCount, kRenderLayerNames, 17, -4));
  // Odd trailing values still give a working renderer of the same name.
  EXPECT_STREQ(other->name(), "OpenGL CgFX");
}

TEST_F(OGLPlugin, InitialisesHeadlessWithTheDefaultState) {
  void* window = freshWindow(64, 48);
  ASSERT_TRUE(renderer_->init(window, 0x23));
  EXPECT_EQ(renderer_->deviceContext(), window);
  EXPECT_EQ(renderer_->flags(), 0x23);
  // Exactly one such line: init settled on a format once, without a second attempt.
  EXPECT_EQ(log_.count("Using pixel format "), 1) << log_.text();
  EXPECT_TRUE(log_.errors().empty()) << log_.text();

  ASSERT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_GE(integer(GL_DEPTH_BITS), 24);
  EXPECT_GE(integer(GL_STENCIL_BITS), 8);
  EXPECT_GE(integer(GL_ALPHA_BITS), 8);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_FALSE(glIsEnabled(GL_DITHER));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_TWO_SIDE_ARB));
  EXPECT_EQ(integer(GL_PERSPECTIVE_CORRECTION_HINT), GL_FASTEST);
  EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_BACK);
  GLfloat clear[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(std::vector<float>(clear, clear + 4), (std::vector<float>{0, 0, 0, 1}));
  // Occlusion queries through GL_ARB_occlusion_query on Mesa.
  EXPECT_EQ(renderer_->occlusionQueryCount(), 16000u);
  // Asked last, so an error left by init or by one of the queries above would show.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // The same arguments again change nothing.
  const EGLContext context = eglGetCurrentContext();
  // Two settings that differ from what init leaves. If the repeated init set the state up again,
  // the depth test would be off or blue would be back at 0 instead of 0.75.
  glEnable(GL_DEPTH_TEST);
  glClearColor(0.25f, 0.5f, 0.75f, 1);
  log_.clear();
  EXPECT_TRUE(renderer_->init(window, 0x23));
  EXPECT_EQ(eglGetCurrentContext(), context);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[2], 0.75f);
  EXPECT_TRUE(log_.lines().empty()) << log_.text();

  // The tear-down form.
  EXPECT_TRUE(renderer_->init(nullptr, 0));
  // After the tear-down form the renderer looks as it did when fresh: no context, no window, flags
  // 0.
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_EQ(renderer_->deviceContext(), nullptr);
  EXPECT_EQ(renderer_->flags(), 0);
  EXPECT_EQ(renderer_->occlusionQueryCount(), 0u);
}

TEST_F(OGLPlugin, SampleFlagsTakeMultisamplingWhereTheDriverHasIt) {
  // The expectations depend on what EGL offers on this machine, so the test holds on drivers with
  // and without multisampling.
  const bool two = eglHasSamples(2), four = eglHasSamples(4);
  const struct {
    int flags;
    // With 2 samples but not 4 available, 0x63 expects 2, 0xA3 expects none, and 0xE3 falls back
    // from 4 to 2.
    int atLeast;  // 0: no multisampling
  } cases[] = {
      {0x23, 0},
      {0x63, two ? 2 : 0},
      {0xA3, four ? 4 : 0},
      {0xE3, four ? 4 : two ? 2 : 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    void* window = freshWindow(16, 16);
    // Each case gets its own renderer and window, both new, so no format chosen for an earlier
    // case carries over. The renderer goes at the end of the iteration.
    cRefPtr<cRenderer> renderer(create_(kRenderLayerCount, kRenderLayerNames, 0, 0));
    ASSERT_TRUE(renderer->init(window, c.flags));
    if (c.atLeast) {
      EXPECT_EQ(integer(GL_SAMPLE_BUFFERS), 1);
      EXPECT_GE(integer(GL_SAMPLES), c.atLeast);
      EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE_ARB));
    } else {
      EXPECT_EQ(integer(GL_SAMPLES), 0);
    }
    EXPECT_GE(integer(GL_DEPTH_BITS), 24);
  }
  EXPECT_TRUE(log_.errors().empty()) << log_.text();
}

TEST_F(OGLPlugin, StereoFallsBackToTheBestMatch) {
  // Mesa offers no stereo format: the strict chooser finds none.
  void* window = freshWindow(16, 16);
  // Init succeeds even though one error is logged: the first chooser fails, and the fallback finds
  // a format without stereo.
  ASSERT_TRUE(renderer_->init(window, 0x10));
  EXPECT_EQ(log_.errors(), (std::vector<std::string>{"GL:createContextARB() failed\n"}));
  EXPECT_EQ(log_.count("Using pixel format "), 1);
  EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
  // Starts as true so that a query that writes nothing makes the check fail.
  GLboolean stereo = GL_TRUE;
  glGetBooleanv(GL_STEREO, &stereo);
  EXPECT_FALSE(stereo);
  // The flags keep what was asked for, not what the driver granted.
  EXPECT_EQ(renderer_->flags(), 0x10);
}

TEST_F(OGLPlugin, AFailedInitIsForgotten) {
  // An X11 window without a display: no backend, so no pixel format.
  Platform::tWindowDrawable nowhere;
  nowhere.kind = Platform::eDrawableKind::X11;
  // The second round uses the same arguments. Had the failed ones been remembered, the rule that
  // repeating an init changes nothing would make it return true without trying.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    log_.clear();
    EXPECT_FALSE(renderer_->init(&nowhere, 0x23));
    EXPECT_EQ(log_.errors(), (std::vector<std::string>{"GL:createContextARB() failed\n", "ChoosePixelFormat() failed\n",
                                                       "wglCreateContext() failed\n"}));
    EXPECT_EQ(renderer_->deviceContext(), nullptr);
    EXPECT_EQ(renderer_->flags(), 0);
  }
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST_F(OGLPlugin, ReleasingTheRendererLeavesNoContextCurrent) {
  void* window = freshWindow(16, 16);
  ASSERT_TRUE(renderer_->init(window, 0x23));
  // Drops the test's reference without the tear-down form of init, so the destructor has to
  // release the context itself.
  renderer_ = nullptr;
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_TRUE(log_.errors().empty()) << log_.text();
}

TEST_F(OGLPlugin, GlDescriptionNamesTheDriverAndEachExtension) {
  // The command is found in the program's own table, where loading the plug-in has put it.
  cRefPtr<Util::cActionBuiltin> command = Util::cActionBuiltin::find("gldescription");
  ASSERT_TRUE(command);
  EXPECT_STREQ(command->help(), "Shows GL driver info");

  void* window = freshWindow(16, 16);
  ASSERT_TRUE(renderer_->init(window, 0x23));
  const std::vector<std::string> extensions =
      extensionNames(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
  // Guards the comparison below, which an empty list could satisfy without showing anything.
  ASSERT_GT(extensions.size(), 50u);
  log_.clear();
  cRefPtr<Util::cContext> context(new Util::cContext);
  command->execute(context, nullptr);
  const std::string text = log_.text();
  EXPECT_NE(text.find("    Vendor:\"Mesa"), std::string::npos) << text;
  EXPECT_NE(text.find("llvmpipe"), std::string::npos) << text;
  // The first text also occurs inside "WGL Extensions:\n", so `from` is right because the GL list
  // is printed first and find returns the first hit.
  const size_t from = text.find("GL Extensions:\n"), to = text.find("WGL Extensions:\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::string expected;
  for (const std::string& name : extensions) expected += "    " + name + "\n";
  // 15 is the length of "GL Extensions:\n". What lies between the two headings must be the
  // driver's list, in the same order, one indented name to a line.
  EXPECT_EQ(text.substr(from + 15, to - from - 15), expected);
  EXPECT_EQ(text.back(), '\n') << "each line of the description is a line of the log";

  // Between frames no context is current; the description is the same.
  ASSERT_TRUE(renderer_->activeSet(false));
  ASSERT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  log_.clear();
  command->execute(context, nullptr);
  // Compares the whole text, so the command must manage to query the driver although no context
  // was current.
  EXPECT_EQ(log_.text(), text);

  // With no renderer alive, nothing.
  renderer_ = nullptr;
  log_.clear();
  command->execute(context, nullptr);
  EXPECT_TRUE(log_.lines().empty()) << log_.text();
}

TEST_F(OGLPlugin, TheEffectCommandsAreRegisteredWithTheirHelp) {
  const struct {
    const char* name;
    const char* help;
  } commands[] = {{"gleffects", "List all loaded effects"},
                  {"glshoweffect", "Show details of named effect"},
                  {"gldumppasses", "Dump all the effect's state assignments"}};
  // No renderer has been initialised yet, so the commands come with the loaded plug-in and not
  // with a context.
  for (const auto& c : commands) {
    cRefPtr<Util::cActionBuiltin> command = Util::cActionBuiltin::find(c.name);
    ASSERT_TRUE(command) << c.name;
    EXPECT_STREQ(command->help(), c.help);
  }
  // The plug-in's switch, through its command.
  ASSERT_TRUE(renderer_->init(freshWindow(16, 16), 0x23));
  log_.clear();
  cRefPtr<Util::cContext> context(new Util::cContext);
  Util::cActionBuiltin::find("gldumppasses")->execute(context, nullptr);
  EXPECT_EQ(log_.text(), "gldumppasses = false\n");
}

// Last: unloads the plug-in the suite shares.
TEST(OGLPluginUnload, TheCommandLeavesWithThePlugin) {
  // As in the suite's set-up, the log manager must exist before the plug-in is loaded.
  Util::cLogManager::instance();
  // In the default order the suite above has already closed its handle, so this one is the last
  // and closing it really unloads the plug-in.
  void* plugin = dlopen(TW_RENDERER_GL_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(plugin) << dlerror();
  const char* names[] = {"gldescription", "gleffects", "glshoweffect", "gldumppasses"};
  for (const char* name : names) EXPECT_TRUE(Util::cActionBuiltin::find(name)) << name;
  dlclose(plugin);
  // An entry left behind would point into code that is no longer mapped, so unloading must take
  // all four names out of the table.
  for (const char* name : names) EXPECT_FALSE(Util::cActionBuiltin::find(name)) << name;
}

}  // namespace
}  // namespace Tarnwick::Test
