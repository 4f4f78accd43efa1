// Frames of 1,000,000 triangles into an 800 x 600 offscreen target on Mesa's
// llvmpipe: the OpenGL plug-in (one effect: transform by
// WorldViewProjection, vertex colour, depth test) against OpenSceneGraph
// drawing the same mesh through osgViewer's embedded graphics window on an
// EGL pbuffer context of the same configuration. The mesh is a 1000 x 500
// quad grid: 501,501 vertices with a position and a 4-byte colour, 32-bit
// indices, in static buffers. A frame is targetBegin to targetPresent (ours)
// or viewer.frame() (the peer's), then glFinish; both are timed after warm-up
// frames, when buffers and programs are resident. Before the timing the two
// frames are read back and must agree within 2 per channel on at least 99%
// of the pixels, so that both draw the same picture.
//
// llvmpipe rasterises on LP_NUM_THREADS threads besides the caller's; the
// times are the caller's CPU time, so LP_NUM_THREADS is 0 (all the work on
// the calling thread) unless the environment sets it.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <osg/Geometry>
#include <osg/Program>
#include <osg/Shader>
#include <osgViewer/Viewer>

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/window_headless.h"
#include "util/image/image_memory.h"
#include "util/math/matrix.h"
#include "util/renderer/loader.h"
#include "util/renderer/renderer.h"
#include "util/system/log.h"
#include "util/value/value_types.h"

namespace {

using namespace Tarnwick;
using Base::cMatrix4;
using Util::cRefPtr;

constexpr int kWidth = 800, kHeight = 600;
constexpr int kColumns = 1000, kRows = 500;
constexpr int kVertexCount = (kColumns + 1) * (kRows + 1);
constexpr int kIndexCount = kColumns * kRows * 6;

// Set before Mesa is loaded: software GL without a windowing system.
const bool kEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  return true;
}();

// ------------------------------------------------------------------ mesh

// The grid over [-2, 2] x [-1, 1] at z 0, its surface waved so that the
// depth test has work, each vertex coloured by where it is (bytes red,
// green, blue, alpha).
struct tMesh {
  std::vector<float> positions;  // x, y, z
  std::vector<uint8_t> colours;  // r, g, b, a
  std::vector<uint32_t> indices;
};

const tMesh& mesh() {
  static const tMesh m = [] {
    tMesh out;
    out.positions.reserve(size_t(kVertexCount) * 3);
    out.colours.reserve(size_t(kVertexCount) * 4);
    for (int j = 0; j <= kRows; ++j)
      for (int i = 0; i <= kColumns; ++i) {
        const float x = -2 + 4 * float(i) / kColumns, y = -1 + 2 * float(j) / kRows;
        out.positions.insert(out.positions.end(), {x, y, 0.25f * float((i * 7 + j * 13) % 17) / 17.0f});
        out.colours.insert(out.colours.end(),
                           {uint8_t(i * 255 / kColumns), uint8_t(j * 255 / kRows), uint8_t((i + j) % 256), 255});
      }
    out.indices.reserve(kIndexCount);
    const auto at = [](int i, int j) { return uint32_t(j * (kColumns + 1) + i); };
    for (int j = 0; j < kRows; ++j)
      for (int i = 0; i < kColumns; ++i)
        out.indices.insert(out.indices.end(),
                           {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    return out;
  }();
  return m;
}

// Column-vector matrices as OpenGL and OpenSceneGraph read them; the
// engine's row-vector matrices are the same 16 floats.
struct tCamera {
  float view[16], projection[16];
};

const tCamera& camera() {
  static const tCamera c = [] {
    tCamera out{};
    // Looking down at the grid from (0, -2.2, 2.6) towards the origin.
    const osg::Matrixf view = osg::Matrixf::lookAt(osg::Vec3(0, -2.2f, 2.6f), osg::Vec3(0, 0, 0), osg::Vec3(0, 0, 1));
    const osg::Matrixf projection = osg::Matrixf::perspective(45.0, double(kWidth) / kHeight, 0.5, 10.0);
    std::copy(view.ptr(), view.ptr() + 16, out.view);
    std::copy(projection.ptr(), projection.ptr() + 16, out.projection);
    return out;
  }();
  return c;
}

// The picture as red, green, blue, alpha bytes, bottom row first.
using tPicture = std::vector<uint8_t>;

// ---------------------------------------------------------------- ours

const char* const kEffect = R"(//CGFX
float4x4 wvp : WorldViewProjection;
void vertexMain(float4 position : POSITION, float4 colour : COLOR0, out float4 clip : POSITION,
                out float4 shade : COLOR0) {
  clip = mul(wvp, position);
  shade = colour;
}
float4 colourFragment(float4 shade : COLOR0) : COLOR { return shade; }
technique Shaded { pass FrontToBack {
  DepthTestEnable = true;
  DepthFunc = LEqual;
  VertexProgram = compile arbvp1 vertexMain();
  FragmentProgram = compile arbfp1 colourFragment();
} }
)";

class cOurs {
 public:
  cOurs() {
    Util::cLogManager::instance();  // the process table exists before the plug-in adopts it
    plugin_ = dlopen(TW_RENDERER_GL_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!plugin_) fail(dlerror());
    auto create = reinterpret_cast<Renderer::tRendererCreateFunction>(dlsym(plugin_, "Tarnwick_RendererCreate"));
    if (!create) fail("no Tarnwick_RendererCreate");
    renderer_ = create(Renderer::kRenderLayerCount, Renderer::kRenderLayerNames, 0, 0);
    if (!renderer_->init(const_cast<Platform::tWindowDrawable*>(window_.drawable()),
                         Renderer::kRendererDepth24 | Renderer::kRendererStencil8 | Renderer::kRendererNoVSync))
      fail("init failed");
    renderer_->targetCreateOffscreen(target_, Base::cBounds2<int>({0, 0}, {kWidth, kHeight}),
                                     Renderer::kRendererDepth24 | Renderer::kRendererStencil8);
    if (!target_) fail("no offscreen target");
    renderer_->effect(effect_, kEffect, {});
    if (!effect_) fail("the effect did not compile");

    const tMesh& m = mesh();
    renderer_->vertexBufferCreate(vertices_,
                                  {{Util::kValueVector3f, false, Renderer::kVertexPosition},
                                   {Util::kValueColour, false, Renderer::kVertexColour}},
                                  kVertexCount);
    // The engine stores colours blue, green, red, alpha.
    std::vector<Base::cColour> colours(kVertexCount);
    for (size_t v = 0; v < colours.size(); ++v)
      colours[v] = Base::cColour(m.colours[4 * v + 2], m.colours[4 * v + 1], m.colours[4 * v], m.colours[4 * v + 3]);
    vertices_->fill(Renderer::kVertexPosition, reinterpret_cast<const Base::cVector3<float>*>(m.positions.data()), 0,
                    -1, 0, 0);
    vertices_->fill(Renderer::kVertexColour, colours.data(), 0, -1, 0, 0);
    renderer_->indexBufferCreate(indices_, 0, kIndexCount, true);
    indices_->fill(m.indices.data(), 0, -1, 0);
    range_ = {Renderer::kPrimitiveTriangles, 0, uint32_t(kIndexCount), 0, uint32_t(kVertexCount - 1)};
  }
  ~cOurs() {
    indices_ = nullptr;
    vertices_ = nullptr;
    effect_ = nullptr;
    target_ = nullptr;
    renderer_ = nullptr;
    // The plug-in stays loaded: Mesa keeps what it registered.
  }

  void frame() {
    renderer_->targetBegin(target_, 0);
    cMatrix4<float> view, projection;
    std::copy(camera().view, camera().view + 16, view.m);
    std::copy(camera().projection, camera().projection + 16, projection.m);
    renderer_->viewSet(view);
    renderer_->projectionSet(projection);
    renderer_->worldSet(cMatrix4<float>(), 0);
    renderer_->renderAll(effect_, vertices_, indices_, &range_, 1, 1);
    renderer_->targetPresent(target_);
    glFinish();
  }

  tPicture picture() {
    cRefPtr<Util::cImage> image;
    Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8A8, Base::cBounds2<int>({0, 0}, {kWidth, kHeight}));
    if (!target_->imageRead(image)) fail("the target did not read back");
    tPicture out(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Top row first, blue first; turned to bottom row first, red first.
        const uint8_t* p = image->raster(0, 0).pixelAddress(unsigned(x), unsigned(kHeight - 1 - y));
        uint8_t* q = &out[(size_t(y) * kWidth + size_t(x)) * 4];
        q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
      }
    return out;
  }

 private:
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "gl_draw: ours: %s\n", what);
    std::exit(1);
  }

  void* plugin_ = nullptr;
  Platform::cWindowHeadless window_{16, 16};
  cRefPtr<Renderer::cRenderer> renderer_;
  cRefPtr<Renderer::cTarget> target_;
  cRefPtr<Renderer::cEffect> effect_;
  cRefPtr<Renderer::cVertexBuffer> vertices_;
  cRefPtr<Renderer::cIndexBuffer> indices_;
  Renderer::tDrawRange range_;
};

// ------------------------------------------------------------ the peer

const char* const kVertexShader = R"(#version 120
void main() {
  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
  gl_FrontColor = gl_Color;
}
)";
const char* const kFragmentShader = R"(#version 120
void main() { gl_FragColor = gl_Color; }
)";

class cPeer {
 public:
  cPeer() {
    display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) fail("no EGL display");
    // What the plug-in asks for: 8-bit RGBA, 24-bit depth, 8-bit stencil.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                 EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display_, attributes, &config, 1, &count) || count < 1) fail("no EGL configuration");
    const EGLint size[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, size);
    eglBindAPI(EGL_OPENGL_API);
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
    if (surface_ == EGL_NO_SURFACE || context_ == EGL_NO_CONTEXT) fail("no EGL pbuffer context");
    current();

    const tMesh& m = mesh();
    osg::ref_ptr<osg::Vec3Array> positions = new osg::Vec3Array(kVertexCount);
    std::copy(m.positions.begin(), m.positions.end(), &(*positions)[0].x());
    osg::ref_ptr<osg::Vec4ubArray> colours = new osg::Vec4ubArray(kVertexCount);
    std::copy(m.colours.begin(), m.colours.end(), &(*colours)[0].r());
    osg::ref_ptr<osg::DrawElementsUInt> triangles =
        new osg::DrawElementsUInt(GL_TRIANGLES, m.indices.begin(), m.indices.end());
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    geometry->setVertexArray(positions);
    geometry->setColorArray(colours, osg::Array::BIND_PER_VERTEX);
    geometry->addPrimitiveSet(triangles);
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->addShader(new osg::Shader(osg::Shader::VERTEX, kVertexShader));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, kFragmentShader));
    osg::StateSet* state = geometry->getOrCreateStateSet();
    state->setAttributeAndModes(program);
    state->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);

    viewer_.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer_.setUpViewerAsEmbeddedInWindow(0, 0, kWidth, kHeight);
    viewer_.setSceneData(geometry);
    osg::Camera* view = viewer_.getCamera();
    view->setViewMatrix(osg::Matrixd(camera().view));
    view->setProjectionMatrix(osg::Matrixd(camera().projection));
    view->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    view->setCullingMode(view->getCullingMode() & ~osg::CullSettings::SMALL_FEATURE_CULLING);
    view->setClearColor(osg::Vec4(0, 0, 0, 0));
    view->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewer_.setCameraManipulator(nullptr);
    viewer_.realize();
  }
  ~cPeer() {
    current();
    viewer_.setSceneData(nullptr);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglDestroySurface(display_, surface_);
  }

  void current() {
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) fail("the context cannot be made current");
  }

  void frame() {
    current();
    viewer_.frame();
    glFinish();
  }

  tPicture picture() {
    current();
    tPicture out(size_t(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }

 private:
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "gl_draw: peer: %s (EGL error 0x%x)\n", what, unsigned(eglGetError()));
    std::exit(1);
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  osgViewer::Viewer viewer_;
};

// ------------------------------------------------------------ the runs

constexpr int kWarmUp = 3;

struct tSides {
  cOurs ours;
  cPeer peer;
};

// Both sides made once, warmed up and compared.
tSides& sides() {
  static tSides* made = [] {
    auto* s = new tSides;
    for (int i = 0; i < kWarmUp; ++i) {
      s->ours.frame();
      s->peer.frame();
    }
    const tPicture ours = s->ours.picture(), peer = s->peer.picture();
    size_t agree = 0, covered = 0;
    for (size_t p = 0; p < ours.size(); p += 4) {
      bool same = true;
      for (size_t c = 0; c < 4; ++c) same = same && std::abs(int(ours[p + c]) - int(peer[p + c])) <= 2;
      agree += same;
      covered += ours[p + 3] != 0;
    }
    const double share = double(agree) / double(ours.size() / 4);
    std::printf("pixels: %.3f%% agree within 2 per channel, %.1f%% covered by our frame, LP_NUM_THREADS=%s\n",
                100 * share, 100.0 * double(covered) / double(ours.size() / 4), std::getenv("LP_NUM_THREADS"));
    if (share < 0.99 || covered == 0) {
      std::fprintf(stderr, "gl_draw: the two frames differ; the work is not the same\n");
      std::exit(1);
    }
    return s;
  }();
  return *made;
}

void ours_frame(benchmark::State& state) {
  cOurs& ours = sides().ours;
  for (auto _ : state) ours.frame();
  state.SetItemsProcessed(state.iterations() * (kIndexCount / 3));
}

void peer_frame(benchmark::State& state) {
  cPeer& peer = sides().peer;
  for (auto _ : state) peer.frame();
  state.SetItemsProcessed(state.iterations() * (kIndexCount / 3));
}

BENCHMARK(ours_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(peer_frame)->Unit(benchmark::kMillisecond);

}  // namespace
