// The OpenGL renderer driven in-process on Mesa (EGL surfaceless): layer
// masks, version codes, the resource lists and the leak report, the effect
// base, the GL error check, the driver description and the effect context.
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/cgfx/cgfx.h"
#include "platform/cgfx/cgfx_gl.h"
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_effect.h"
#include "renderer_opengl/ogl_texture.h"
#include "tests/gl/ogl_plain_effect.h"
#include "tests/gl/ogl_test_support.h"
#include "util/base/format.h"
#include "util/image/pixel_format.h"

namespace Tarnwick::Test {
namespace {

using namespace Renderer_OpenGL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;

// Leaves init() to the caller, so tests that need no GL can run without a window or context.
cRefPtr<cOGL> rendererMake() { return cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames)); }

// A resource of any list, as the buffers and targets register themselves.
class cListed final : public cOGLResource {
 public:
  using tMember = void (cOGL::*)(cOGLResource*);
  // Registers itself at once and remembers how to leave. The two members must name the same list,
  // or the entry would stay behind after destruction.
  cListed(cOGL* renderer, tMember add, tMember remove) : cOGLResource(renderer), remove_(remove) {
    (renderer->*add)(this);
  }
  // renderer() is null once the renderer has gone. The check lets a resource outlive it without
  // calling into a destroyed object.
  ~cListed() {
    if (renderer()) (renderer()->*remove_)(this);
  }
  // Kept apart from renderer() being null, so a test can tell that the notification itself
  // arrived.
  bool detached = false;

 private:
  void rendererDetached() override { detached = true; }
  tMember remove_;
};

// ------------------------------------------------------------- set-up

TEST(OGL, VersionCodesReadTheFirstThreeCharacters) {
  // The code holds the major digit in the high four bits and the minor in the low four: "1.5"
  // gives 0x15. Of the versions past 1.5 here, "2.0" alone has its own code; "2.1", "3.0" and
  // "4.5" give 0x11, as do texts too short to hold a version.
  const struct {
    const char* text;
    int code;
  } cases[] = {
      {"1.0.3", 0x10}, {"1.1", 0x11}, {"1.2.1 vendor", 0x12}, {"1.5", 0x15}, {"2.0", 0x20},
      {"2.1", 0x11},   {"3.0", 0x11}, {"4.5 (Compatibility Profile) Mesa 24.2.8", 0x11},
      {"1.", 0x11},    {"", 0x11},
  };
  for (const auto& c : cases) EXPECT_EQ(glVersionCode(c.text), c.code) << c.text;
}

TEST(OGL, LayerMaskTakesTheLongestLayerNameThatBeginsTheText) {
  cRefPtr<cOGL> renderer = rendererMake();
  // Several names begin with another name. "DepthOnlyDefault" must give bit 4, not the bit 3 of
  // "DepthOnly", and "Frontal" falls back to "Front", bit 8. Case is ignored, but a name must be
  // there in full: "Fron" gives 0.
  const struct {
    const char* text;
    int mask;
  } cases[] = {
      {"FrontToBack", 1 << 5},   {"front", 1 << 8},      {"Frontal", 1 << 8},  {"DepthOnlyDefault", 1 << 4},
      {"DEPTHONLY", 1 << 3},     {"BackToFront", 1 << 6}, {"Back", 1 << 0},    {"VisiblePick", 1 << 20},
      {"Fron", 0},               {"", 0},                {"Nothing", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(renderer->layerMask(c.text), c.mask) << c.text;
  EXPECT_EQ(renderer->layerMask(nullptr), 0);
  // The names are the caller's, read where they lie.
  const char* names[] = {"Alpha", "Beta"};
  cRefPtr<cOGL> own(new cOGL(2, names));
  // Changed after construction and still found, so the array must live as long as the renderer
  // does. "gamma" has index 1 and gives mask 2.
  names[1] = "Gamma";
  EXPECT_EQ(own->layerMask("gamma"), 1 << 1);
}

// These answers hold before init() has run.
TEST(OGL, ConstantAnswers) {
  cRefPtr<cOGL> renderer = rendererMake();
  EXPECT_STREQ(renderer->name(), "OpenGL CgFX");
  EXPECT_TRUE(renderer->featureQuery(0));
  EXPECT_TRUE(renderer->featureQuery(-7));
  EXPECT_FALSE(renderer->optionQuery());
  EXPECT_EQ(renderer->textQuery(), "");
  EXPECT_EQ(renderer->deviceContext(), nullptr);
  EXPECT_EQ(renderer->flags(), 0);
  EXPECT_EQ(renderer->occlusionQueryCount(), 0u);
  // Without a device context the description is the header alone.
  Platform::contextMakeCurrent(nullptr, nullptr);
  // An earlier test may have left a context current in this process, which would fill in the three
  // strings; hence the release just before.
  EXPECT_STREQ(renderer->description(), "OpenGL:\n    Vendor:\"\"\n    Renderer:\"\"\n    Version:\"\"\n");
}

TEST(OGL, TheLastRendererMadeIsTheOneDescribed) {
  cRefPtr<cOGL> a = rendererMake();
  EXPECT_EQ(rendererInstance, a.get());
  cRefPtr<cOGL> b = rendererMake();
  EXPECT_EQ(rendererInstance, b.get());
  // Destroying a renderer that is no longer the current instance must leave the pointer alone.
  // Clearing it without a check would lose b here.
  a = nullptr;
  EXPECT_EQ(rendererInstance, b.get());
  b = nullptr;
  EXPECT_EQ(rendererInstance, nullptr);
}

// ----------------------------------------------------- resources, leaks

TEST(OGL, RemovingTakesTheFirstEntryOnly) {
  cRefPtr<cOGL> renderer = rendererMake();
  // Declared after the renderer, so both are destroyed before it and their own removals reach a
  // live object.
  cListed a(renderer.get(), &cOGL::vertexBufferAdd, &cOGL::vertexBufferRemove);
  cListed b(renderer.get(), &cOGL::vertexBufferAdd, &cOGL::vertexBufferRemove);
  // The constructor has already added a, so it is now listed twice, on both sides of b. That shows
  // which entry a removal takes.
  renderer->vertexBufferAdd(&a);
  EXPECT_EQ(renderer->vertexBuffers(), (tResourceList{&a, &b, &a}));
  renderer->vertexBufferRemove(&a);
  EXPECT_EQ(renderer->vertexBuffers(), (tResourceList{&b, &a}));
  renderer->vertexBufferRemove(&a);
  renderer->vertexBufferRemove(&a);  // absent: nothing
  EXPECT_EQ(renderer->vertexBuffers(), (tResourceList{&b}));
}

// Removals leave gaps that are closed later: whatever the order resources
// go in, and whether the list is read after each removal or only at the
// end, the others stay in the order they were added.
TEST(OGL, RemovalsInAnyOrderKeepTheOthersInOrder) {
  // Each order below must name every index from 0 to 11 once, or the final check for an empty list
  // fails.
  constexpr int kCount = 12;
  const struct {
    const char* what;
    std::vector<int> order;
  } orders[] = {
      {"as added", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"backwards", {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"odd, then even", {1, 3, 5, 7, 9, 11, 0, 2, 4, 6, 8, 10}},
      {"from the middle out", {6, 5, 7, 4, 8, 3, 9, 2, 10, 1, 11, 0}},
  };
  for (const auto& o : orders)
    for (const bool readEach : {true, false}) {
      SCOPED_TRACE(std::string(o.what) + (readEach ? ", read after each" : ", read at the end"));
      cRefPtr<cOGL> renderer = rendererMake();
      std::vector<std::unique_ptr<cListed>> listed;
      // A plain vector that erases at once serves as the model for what the renderer's list should
      // hold.
      tResourceList left;
      for (int i = 0; i < kCount; ++i) {
        listed.push_back(std::make_unique<cListed>(renderer.get(), &cOGL::vertexBufferAdd, &cOGL::vertexBufferRemove));
        left.push_back(listed.back().get());
      }
      for (size_t step = 0; step < o.order.size(); ++step) {
        cListed* gone = listed[size_t(o.order[step])].get();
        // Removes the entry without destroying the resource. Its destructor asks for removal again
        // later, which does nothing for an absent entry.
        renderer->vertexBufferRemove(gone);
        left.erase(std::find(left.begin(), left.end(), gone));
        // Without readEach the list is read once on the way, at step 6 when seven of the twelve
        // are gone, and once more when empty. Gaps can pile up in between, which reading after
        // each removal would hide.
        if (readEach || step == o.order.size() / 2) {
          EXPECT_EQ(renderer->vertexBuffers(), left) << "step " << step;
        }
      }
      EXPECT_TRUE(renderer->vertexBuffers().empty());
    }
}

// The survivors are held by the test and outlive the renderer on purpose. Its destruction must log
// them list by list and then cut their links to it.
TEST(OGL, DestroyedRendererReportsAndDetachesItsSurvivors) {
  cRefPtr<cOGL> renderer = rendererMake();
  ASSERT_TRUE(renderer->init(freshWindow(16, 16), 0x23));
  cOGL* r = renderer.get();
  std::vector<std::unique_ptr<cListed>> survivors;
  // Takes the raw pointer r, because the renderer's one reference is to be dropped further down
  // and must not be held anywhere else.
  auto make = [&](int n, cListed::tMember add, cListed::tMember remove) {
    for (int i = 0; i < n; ++i) survivors.push_back(std::make_unique<cListed>(r, add, remove));
  };
  make(2, &cOGL::targetAdd, &cOGL::targetRemove);
  make(3, &cOGL::vertexBufferAdd, &cOGL::vertexBufferRemove);
  make(1, &cOGL::indexBufferAdd, &cOGL::indexBufferRemove);
  // Two real textures, which the report lists with their names and sizes.
  cRefPtr<cTextureBuffer> wide, square;
  renderer->textureCreate(wide, Util::ePixelFormatB8G8R8A8, 16, 8, 0);
  renderer->textureCreate(square, Util::ePixelFormatB8G8R8A8, 4, 4, 0);
  ASSERT_TRUE(wide && square);
  auto* ownWide = static_cast<cOGLTextureBuffer*>(wide.get());
  auto* ownSquare = static_cast<cOGLTextureBuffer*>(square.get());
  // Put together now because the texture's name is read back as 0 once the renderer has gone. The
  // line holds the place in the list, the GL name and the size.
  const std::string wideLine = Util::formatString("     0: %d  (16x8)\n", int(ownWide->texture()));
  const std::string squareLine = Util::formatString("     1: %d  (4x4)\n", int(ownSquare->texture()));
  ASSERT_NE(ownWide->texture(), ownSquare->texture());
  cRefPtr<cOGLEffect> effect(new cPlainEffect(r, "survivor"));
  // Destroyed at once, so the report must count one leaked effect and not two.
  cRefPtr<cOGLEffect> released(new cPlainEffect(r, "released"));
  released = nullptr;
  // A fourth vertex buffer joins the three above and is destroyed straight away, which leaves
  // three to report.
  make(1, &cOGL::vertexBufferAdd, &cOGL::vertexBufferRemove);
  survivors.pop_back();  // gone before the renderer: not reported

  // Starts just before the destruction, so the errors compared are those of the report alone.
  cLogRecorder log;
  renderer = nullptr;
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"  Leaked 2 Targets\n", "  Leaked 1 Effects\n",
                                                    "  Leaked 3 VertexBuffers\n", "  Leaked 1 IndexBuffers\n",
                                                    "  Leaked 2 TextureBuffers\n", wideLine, squareLine}));
  // Destroying the renderer also lets go of the current context.
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  for (const auto& s : survivors) {
    EXPECT_EQ(s->renderer(), nullptr);
    EXPECT_TRUE(s->detached);
  }
  EXPECT_EQ(effect->renderer(), nullptr);
  EXPECT_EQ(ownWide->renderer(), nullptr);
  EXPECT_EQ(ownSquare->texture(), 0u);
  // An effect must still be able to describe itself with no renderer behind it.
  effect->describe();
  EXPECT_TRUE(log.has("GLEffect 'survivor'\n"));
  // Releasing them now touches nothing of the renderer.
  survivors.clear();
  effect = nullptr;
  wide = square = nullptr;
}

TEST(OGL, EffectsTakeReleasedIdsFirstAndCountIssuedOnes) {
  cRefPtr<cOGL> renderer = rendererMake();
  // Ids released earlier in this process come back first: take them.
  std::vector<cRefPtr<cOGLEffect>> earlier;
  // Ids are numbered from one counter, and a released one is lower than the count. Once the next
  // id equals the count, no released id is left and new effects number upwards from there. The
  // vector keeps the effects alive so that their ids stay taken.
  while (Util::cInstanceId<cOGLEffect>::peek() != renderer->effectIdCount())
    earlier.push_back(new cPlainEffect(renderer.get(), "earlier"));
  const int base = renderer->effectIdCount();

  cRefPtr<cOGLEffect> a(new cPlainEffect(renderer.get(), "a"));
  cRefPtr<cOGLEffect> b(new cPlainEffect(renderer.get(), "b"));
  cRefPtr<cOGLEffect> c(new cPlainEffect(renderer.get(), "c"));
  // With no free ids left, a, b and c take base, base + 1 and base + 2, and the count becomes base
  // + 3.
  EXPECT_EQ(a->id(), base);
  EXPECT_EQ(c->id(), base + 2);
  EXPECT_EQ(renderer->effectIdCount(), base + 3);
  EXPECT_STREQ(b->name(), "b");
  EXPECT_EQ(b->renderer(), renderer.get());
  // The effects made to use up old ids are registered too, so they count here.
  EXPECT_EQ(renderer->activeEffects().size(), earlier.size() + 3);

  const int first = a->id();
  a = nullptr;
  EXPECT_EQ(renderer->activeEffects().size(), earlier.size() + 2);
  // The entry of a leaves from before b and c, and c stays last.
  EXPECT_EQ(renderer->activeEffects().back(), static_cast<cOGLResource*>(c.get()));
  cRefPtr<cOGLEffect> d(new cPlainEffect(renderer.get(), "d"));
  // The id freed by a is used again before a new one is issued, so the count does not move.
  EXPECT_EQ(d->id(), first);
  EXPECT_EQ(renderer->effectIdCount(), base + 3);

  cLogRecorder log;
  d->describe();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"GLEffect 'd'\n"}));
}

// --------------------------------------------------------------- on GL

class OGLInitialised : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(renderer_->init(window_, 0x23)); }
  // Each test gets its own window, made before SetUp() hands it to init().
  void* window_ = freshWindow(32, 32);
  cRefPtr<cOGL> renderer_ = rendererMake();
};

TEST_F(OGLInitialised, GlErrorsAreReadOneAtATime) {
  cLogRecorder log;
  // With no error pending nothing is logged, which also shows that init() left none behind.
  reportGlError();
  EXPECT_TRUE(log.lines().empty());

  // The number is no GL capability, so GL records an invalid enum.
  glEnable(0x1234);
  reportGlError();
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"GL Error: Invalid enum\n"}));
  reportGlError();  // read: nothing more
  // GL keeps an error until it is read, so each faulty call is followed by its own report. A
  // negative width is an invalid value.
  glLineWidth(-1.0f);
  reportGlError();
  // Invalid without a glBegin before it.
  glEnd();
  reportGlError();
  glMatrixMode(GL_MODELVIEW);
  // The stack holds a single matrix at this point, and GL refuses to pop the last one.
  glPopMatrix();
  reportGlError();
  GLint depth = 0;
  glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &depth);
  // The stack already holds one matrix, so it has room for depth - 1 pushes and the last of these
  // overflows. With a depth of 32, 31 succeed and the 32nd fails.
  for (int i = 0; i < depth; ++i) glPushMatrix();
  reportGlError();
  EXPECT_EQ(log.errors(),
            (std::vector<std::string>{"GL Error: Invalid enum\n", "GL Error: Invalid value\n",
                                      "GL Error: Invalid operation\n", "GL Error: Stack underflow\n",
                                      "GL Error: Stack overflow\n"}));
}

TEST_F(OGLInitialised, DescriptionListsTheDriverAndEveryExtension) {
  // The expected text is built from GL's own strings, so the test does not depend on a particular
  // driver or its list of extensions.
  const std::string gl = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const std::string wgl = Platform::extensionsString(window_);
  std::string expected = std::string("OpenGL:\n    Vendor:\"") + reinterpret_cast<const char*>(glGetString(GL_VENDOR)) +
                         "\"\n    Renderer:\"" + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) +
                         "\"\n    Version:\"" + reinterpret_cast<const char*>(glGetString(GL_VERSION)) +
                         "\"\nGL Extensions:\n";
  for (const std::string& name : extensionNames(gl.c_str())) expected += "    " + name + "\n";
  expected += "WGL Extensions:\n";
  for (const std::string& name : extensionNames(wgl.c_str())) expected += "    " + name + "\n";

  const char* first = renderer_->description();
  EXPECT_EQ(first, expected);
  // Asking again must give the same text, not one with the extension lists appended a second time.
  EXPECT_EQ(std::string(renderer_->description()), expected);
  // Shows that the WGL list has content; were it empty, the comparison above would pass without
  // testing its lines.
  EXPECT_NE(wgl.find("WGL_ARB_pixel_format"), std::string::npos);
}

TEST(OGL, ExtensionListsHaveOneLinePerName) {
  const struct {
    const char* names;
    const char* lines;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"GL_A", "    GL_A\n"},
      {"  GL_A   GL_B ", "    GL_A\n    GL_B\n"},
      {"GL_A GL_B GL_C", "    GL_A\n    GL_B\n    GL_C\n"},
  };
  // Runs of spaces, also at either end, part the names but give no lines of their own.
  for (const auto& c : cases) EXPECT_EQ(extensionListAppend(c.names), c.lines) << '"' << c.names << '"';
  // A null list counts as an empty one.
  EXPECT_EQ(extensionListAppend(nullptr), "");
}

TEST_F(OGLInitialised, TheEffectContextAppliesTheGlStatesAndTheTwoSidedOne) {
  Platform::cCgContext* context = renderer_->cgContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->autoCompile(), Platform::eCgCompileMode::lazy);
  EXPECT_FALSE(context->manageTextureParameters());
  Platform::cCgState* state = context->stateFind("VertexProgramTwoSideEnable");
  ASSERT_NE(state, nullptr);
  // The state must be boolean for the effect source below to assign true and false to it.
  EXPECT_EQ(state->type(), Platform::tCgType::scalar(Platform::eCgBase::boolean));

  // The first pass also sets the depth test, so one effect covers an ordinary GL state beside the
  // two-sided one.
  Platform::cCgEffect* effect = context->effectCreate(
      "technique t { pass off { VertexProgramTwoSideEnable = false; DepthTestEnable = true; }"
      " pass on { VertexProgramTwoSideEnable = true; } }");
  ASSERT_NE(effect, nullptr) << context->lastListing();
  Platform::cCgGL& gl = context->gl();
  ASSERT_TRUE(gl.techniqueValidate(effect->technique(0))) << context->lastListing();
  Platform::cCgPass* off = effect->technique(0)->pass(0);
  Platform::cCgPass* on = effect->technique(0)->pass(1);

  // Two-sided lighting is on and the depth test off before any pass is set, so setting the first
  // pass must change both.
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_TWO_SIDE_ARB)) << "enabled by init";
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  ASSERT_TRUE(gl.passSet(off));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_TWO_SIDE_ARB));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  // Resetting undoes what the pass turned on: the depth test goes off again.
  gl.passReset(off);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  ASSERT_TRUE(gl.passSet(on));
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_TWO_SIDE_ARB));
  // Resetting turns two-sided lighting off, even though it was on after init(). The value from
  // before the first pass does not come back.
  gl.passReset(on);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_TWO_SIDE_ARB));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OGLInitialised, ReinitialisingMakesTheEffectContextAgain) {
  void* other = freshWindow(8, 8);
  // A second init() moves the renderer to another window. The state looked up below must be found
  // in the new effect context too, or effects that use it would not work after the change.
  ASSERT_TRUE(renderer_->init(other, 0x23));
  ASSERT_NE(renderer_->cgContext(), nullptr);
  EXPECT_NE(renderer_->cgContext()->stateFind("VertexProgramTwoSideEnable"), nullptr);
  EXPECT_EQ(renderer_->deviceContext(), other);
  // A null window is accepted and reported as success. It leaves the renderer without an effect
  // context, so callers must check cgContext() before use.
  ASSERT_TRUE(renderer_->init(nullptr, 0));
  EXPECT_EQ(renderer_->cgContext(), nullptr);
  EXPECT_EQ(renderer_->occlusionQueryCount(), 0u);
}

}  // namespace
}  // namespace Tarnwick::Test
