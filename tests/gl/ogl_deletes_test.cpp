// GL objects of the OpenGL renderer let go of where its context is not
// current, on Mesa (EGL surfaceless): they wait and go together in the
// renderer's own context, with no make-current of their own, and none is
// left behind when the renderer goes. What is alive is asked of Mesa in a
// context of the test's own that shares the renderer's objects; the
// make-currents are counted at eglMakeCurrent, which this program takes
// over from libEGL and passes on.
#include <EGL/egl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_effect_cgfx.h"
#include "renderer_opengl/ogl_index_buffer.h"
#include "renderer_opengl/ogl_texture.h"
#include "renderer_opengl/ogl_vertex_buffer.h"
#include "tests/gl/gl_test_support.h"
#include "tests/gl/ogl_test_support.h"
#include "util/image/pixel_format.h"
#include "util/value/value_types.h"

namespace {

// Contexts made current on any thread since the count was last cleared.
std::atomic<int> makeCurrents{0};

}  // namespace

extern "C" EGLAPI EGLBoolean EGLAPIENTRY eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                                                          EGLContext context) {
  using tMakeCurrent = EGLBoolean(EGLAPIENTRY*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext);
  static const auto driver = reinterpret_cast<tMakeCurrent>(dlsym(RTLD_NEXT, "eglMakeCurrent"));
  if (context != EGL_NO_CONTEXT) ++makeCurrents;
  return driver(display, draw, read, context);
}

namespace Tarnwick::Test {
namespace {

using namespace Renderer_OpenGL;
using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;

cRefPtr<cOGL> rendererMake() {
  cRefPtr<cOGL> renderer(new cOGL(kRenderLayerCount, kRenderLayerNames));
  EXPECT_TRUE(renderer->init(freshWindow(8, 8), 0x23));
  return renderer;
}

// A context on a window of the test's own, sharing the objects of the
// renderer's context: it tells what lives in their share group without
// making the renderer current. No context is current after a question.
class cWitness {
 public:
  explicit cWitness(cOGL& renderer) {
    renderer.activeSet(true);
    const Platform::tGLContext shared = Platform::currentContext();
    const Platform::tPixelFormatDescriptor pfd = windowDescriptor(Platform::deviceColourBits(window_));
    const int format = Platform::pixelFormatChoose(window_, &pfd);
    EXPECT_TRUE(format && Platform::pixelFormatSet(window_, format, &pfd));
    context_ = Platform::contextCreate(window_);
    EXPECT_TRUE(Platform::contextShare(shared, context_));
    renderer.activeSet(false);
  }
  ~cWitness() { Platform::contextDelete(context_); }
  cWitness(const cWitness&) = delete;
  cWitness& operator=(const cWitness&) = delete;

  // How many of the names are textures and buffers there.
  int alive(const std::vector<GLuint>& textures, const std::vector<GLuint>& buffers) {
    EXPECT_TRUE(Platform::contextMakeCurrent(window_, context_));
    int count = 0;
    for (GLuint name : textures) count += glIsTexture(name) ? 1 : 0;
    for (GLuint name : buffers) count += glIsBufferARB(name) ? 1 : 0;
    Platform::contextMakeCurrent(nullptr, nullptr);
    return count;
  }
  // How many programs live there, among the first names GL hands out.
  int programsAlive() {
    EXPECT_TRUE(Platform::contextMakeCurrent(window_, context_));
    int count = 0;
    for (GLuint name = 1; name <= 4096; ++name) count += glIsProgram(name) ? 1 : 0;
    Platform::contextMakeCurrent(nullptr, nullptr);
    return count;
  }

 private:
  void* window_ = freshWindow(8, 8);
  Platform::tGLContext context_ = nullptr;
};

// Textures, index buffers and vertex buffers of a renderer, made with its
// context current, and the GL names they hold.
struct tObjects {
  std::vector<cRefPtr<cTextureBuffer>> textures;
  std::vector<cRefPtr<cIndexBuffer>> indices;
  std::vector<cRefPtr<cVertexBuffer>> vertices;
  std::vector<GLuint> textureNames, bufferNames;

  tObjects(cOGL& renderer, int count) {
    renderer.activeSet(true);
    for (int i = 0; i < count; ++i) {
      cRefPtr<cTextureBuffer> texture;
      renderer.textureCreate(texture, Util::ePixelFormatB8G8R8A8, 4, 4, 0);
      textureNames.push_back(static_cast<cOGLTextureBuffer*>(texture.get())->texture());
      textures.push_back(texture);
      cRefPtr<cIndexBuffer> index;
      renderer.indexBufferCreate(index, 0, 6, false);
      bufferNames.push_back(static_cast<cOGLIndexBufferVBO*>(index.get())->buffer());
      indices.push_back(index);
      cRefPtr<cVertexBuffer> vertex;
      renderer.vertexBufferCreate(vertex, {{Util::kValueVector3f, false, Renderer::kVertexPosition}}, 4);
      bufferNames.push_back(static_cast<cOGLVertexBufferVBO*>(vertex.get())->staticBuffer());
      vertices.push_back(vertex);
    }
    renderer.activeSet(false);
  }
  size_t names() const { return textureNames.size() + bufferNames.size(); }
  void letGo() {
    textures.clear();
    indices.clear();
    vertices.clear();
  }
};

TEST(OGLDeletes, LetGoOfBetweenFramesTheyGoAtTheNextActivationWithNoMakeCurrentOfTheirOwn) {
  cRefPtr<cOGL> renderer = rendererMake();
  cWitness witness(*renderer);
  tObjects objects(*renderer, 100);
  ASSERT_EQ(witness.alive(objects.textureNames, objects.bufferNames), 300);

  makeCurrents = 0;
  objects.letGo();
  EXPECT_EQ(makeCurrents, 0) << "the context was made current for objects let go of";
  EXPECT_EQ(witness.alive(objects.textureNames, objects.bufferNames), 300) << "they wait for the context";

  makeCurrents = 0;
  renderer->activeSet(true);
  EXPECT_EQ(makeCurrents, 1) << "the activation's own, and no other";
  for (GLuint name : objects.textureNames) EXPECT_FALSE(glIsTexture(name)) << "texture " << name;
  for (GLuint name : objects.bufferNames) EXPECT_FALSE(glIsBufferARB(name)) << "buffer " << name;
  renderer->activeSet(false);
}

// So many that they go at once rather than wait for a frame that may not
// come: the context is borrowed once for all of them.
TEST(OGLDeletes, AsManyAsMayWaitGoAtOnceInOneBorrowedMakeCurrent) {
  cRefPtr<cOGL> renderer = rendererMake();
  cWitness witness(*renderer);
  tObjects objects(*renderer, int(cOGL::kDeadObjectsMax / 3 + 1));
  ASSERT_GE(objects.names(), cOGL::kDeadObjectsMax);

  makeCurrents = 0;
  objects.letGo();
  EXPECT_EQ(makeCurrents, 1);
  EXPECT_EQ(Platform::currentContext(), nullptr) << "what was current (nothing) is current again";
  // What the last object let go of after the bound still waits.
  EXPECT_LT(witness.alive(objects.textureNames, objects.bufferNames), 3);
}

// Two renderers, each with a context of its own and textures of the same
// GL names: the one's textures let go of while the other draws wait for
// their own context, and the other's stay.
TEST(OGLDeletes, ObjectsGoInTheirOwnRenderersContextOnly) {
  cRefPtr<cOGL> first = rendererMake(), second = rendererMake();
  tObjects firsts(*first, 20), seconds(*second, 20);
  ASSERT_EQ(firsts.textureNames, seconds.textureNames) << "each context gives out the same names";

  second->activeSet(true);
  makeCurrents = 0;
  firsts.letGo();
  EXPECT_EQ(makeCurrents, 0) << "the first renderer's context was borrowed";
  for (GLuint name : seconds.textureNames) EXPECT_TRUE(glIsTexture(name)) << "the second's texture " << name;
  for (GLuint name : seconds.bufferNames) EXPECT_TRUE(glIsBufferARB(name)) << "the second's buffer " << name;
  second->activeSet(false);

  first->activeSet(true);
  for (GLuint name : firsts.textureNames) EXPECT_FALSE(glIsTexture(name)) << "the first's texture " << name;
  for (GLuint name : firsts.bufferNames) EXPECT_FALSE(glIsBufferARB(name)) << "the first's buffer " << name;
  first->activeSet(false);
  second->activeSet(true);
  for (GLuint name : seconds.textureNames) EXPECT_TRUE(glIsTexture(name));
  second->activeSet(false);
}

// Let go of on another thread while the renderer is current on this one:
// its context cannot be had there, and the end of the activation deletes
// them.
TEST(OGLDeletes, LetGoOfOnAnotherThreadDuringAnActivationTheyGoAtItsEnd) {
  cRefPtr<cOGL> renderer = rendererMake();
  cWitness witness(*renderer);
  tObjects objects(*renderer, 20);
  renderer->activeSet(true);
  std::thread([&objects] { objects.letGo(); }).join();
  renderer->activeSet(false);
  EXPECT_EQ(witness.alive(objects.textureNames, objects.bufferNames), 0);
}

// Effects let go of between frames (a scene replaced, the effect cache
// letting go of what the scene before used): their programs wait with the
// other objects, with no make-current of their own, and go at the next
// activation.
TEST(OGLDeletes, ProgramsOfEffectsLetGoOfBetweenFramesGoAtTheNextActivation) {
  cRefPtr<cOGL> renderer = rendererMake();
  cWitness witness(*renderer);
  std::vector<cRefPtr<cEffect>> effects;
  renderer->activeSet(true);
  for (int i = 0; i < 20; ++i) effects.push_back(effectCompile(renderer.get(), kFlatEffect, "cgfx", {}));
  renderer->activeSet(false);
  for (const cRefPtr<cEffect>& effect : effects) ASSERT_TRUE(effect);
  const int made = witness.programsAlive();
  ASSERT_GE(made, 20) << "each effect links its pass";

  makeCurrents = 0;
  effects.clear();
  EXPECT_EQ(makeCurrents, 0) << "the context was made current for effects let go of";
  EXPECT_EQ(witness.programsAlive(), made) << "they wait for the context";

  makeCurrents = 0;
  renderer->activeSet(true);
  EXPECT_EQ(makeCurrents, 1) << "the activation's own, and no other";
  renderer->activeSet(false);
  EXPECT_EQ(witness.programsAlive(), 0);
}

// Objects that wait when the renderer goes, or takes another window, are
// deleted before its context goes: in the share group that outlives it,
// none is left.
TEST(OGLDeletes, NothingThatWaitsOutlivesTheRenderersContext) {
  const struct {
    const char* what;
    void (*end)(cRefPtr<cOGL>& renderer);
  } cases[] = {
      {"the renderer goes", [](cRefPtr<cOGL>& renderer) { renderer = nullptr; }},
      {"the renderer takes another window",
       [](cRefPtr<cOGL>& renderer) { EXPECT_TRUE(renderer->init(freshWindow(8, 8), 0x23)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cRefPtr<cOGL> renderer = rendererMake();
    cWitness witness(*renderer);
    tObjects objects(*renderer, 20);
    makeCurrents = 0;
    objects.letGo();
    EXPECT_EQ(makeCurrents, 0);
    ASSERT_EQ(witness.alive(objects.textureNames, objects.bufferNames), int(objects.names())) << "they wait";
    c.end(renderer);
    EXPECT_EQ(witness.alive(objects.textureNames, objects.bufferNames), 0);
    if (renderer) {
      EXPECT_TRUE(renderer->textureBuffers().empty());
      EXPECT_TRUE(renderer->vertexBuffers().empty());
      EXPECT_TRUE(renderer->indexBuffers().empty());
    }
  }
}

}  // namespace
}  // namespace Tarnwick::Test
