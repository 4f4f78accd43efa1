// The renderer's set-up: construction, init (pixel format, context, the
// version check, the default GL state, occlusion queries and the effect
// context), the layer-mask lookup and destruction.
#include "renderer_opengl/ogl.h"

#include <cstring>

#include "platform/cgfx/cgfx.h"
#include "platform/cgfx/cgfx_gl.h"
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl_effect.h"
#include "renderer_opengl/ogl_index_buffer.h"
#include "renderer_opengl/ogl_vertex_buffer.h"
#include "util/base/format.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

using namespace Tarnwick::Platform;
using GL::glExtensionQueries;
using Util::logError;
using Util::logInfo;

cOGL* rendererInstance = nullptr;

namespace {

// Names of the query slots a renderer needs.
constexpr unsigned int kOcclusionQueryCount = 16000;

}  // namespace

int glVersionCode(const char* version) {
  static constexpr struct {
    const char* text;
    int code;
  } kVersions[] = {{"1.0", 0x10}, {"1.1", 0x11}, {"1.2", 0x12}, {"1.3", 0x13},
                   {"1.4", 0x14}, {"1.5", 0x15}, {"2.0", 0x20}};
  if (!version) return 0x11;
  for (const auto& v : kVersions)
    if (std::strncmp(version, v.text, 3) == 0) return v.code;
  return 0x11;
}

cOGL::cOGL(int layerCount, const char* const* layerNames)
    : layerCount_(layerNames ? layerCount : 0), layerNames_(layerNames) {
  rendererInstance = this;
}

cOGL::~cOGL() {
  if (rendererInstance == this) rendererInstance = nullptr;
  if (destroyed_) {
    logError("cOGL::~cOGL() called twice\n");
    return;
  }
  destroyed_ = true;
  // Nothing was ever made current when no device context is held, and
  // activating would take another renderer's context off this thread.
  // Made current first, so that the cached effects, and what waits to be
  // deleted, go with no context borrowed for each.
  if (deviceContext_) activeSet(true);
  effects_.clear();
  effectsScene_ = 0;
  leakReport();
  survivorsDetach();
  init(nullptr, 0);
}

int cOGL::layerMask(const char* text) const {
  if (!text) return 0;
  int mask = 0;
  size_t longest = 0;
  for (int i = 0; i < layerCount_; ++i) {
    const char* name = layerNames_[i];
    if (!name) continue;
    const size_t n = std::strlen(name);
    if (n <= longest) continue;
    bool match = true;
    for (size_t k = 0; k < n && match; ++k) {
      char a = text[k], b = name[k];  // text ends first: its '\0' differs
      if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
      match = a == b;
    }
    if (match) {
      mask = 1 << i;
      longest = n;
    }
  }
  return mask;
}

int cOGL::effectIdCount() { return Util::cInstanceId<cOGLEffect>::issuedCount(); }

// ---------------------------------------------------------------- init

bool cOGL::init(tDeviceContext deviceContext, int flags) {
  if (deviceContext == deviceContext_ && flags == flags_) return true;
  if (deviceContext_) tearDown();
  deviceContext_ = deviceContext;
  flags_ = flags;
  if (!deviceContext) return true;

  context_ = contextCreateARB(deviceContext, flags);
  if (!context_) context_ = contextCreate(deviceContext, flags);
  if (!context_ || !contextMakeCurrent(deviceContext, context_)) {
    logError("wglCreateContext() failed\n");
    // Forgotten, so that the same call again tries again.
    tearDown();
    return false;
  }

  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  glVersion_ = glVersionCode(version);
  if (glVersion_ < 0x11) {
    logError("Unsupported version of OpenGL %s\n", version);
    tearDown();
    return false;
  }
  driverRead();

  // Each kind of buffer is made by the first factory the driver offers.
  vertexBufferFactory_ = vertexBufferFactoryCreateVBO(this);
  if (!vertexBufferFactory_) vertexBufferFactory_ = vertexBufferFactoryCreateVAR(this);
  if (!vertexBufferFactory_) vertexBufferFactory_ = vertexBufferFactoryCreateArray(this);
  indexBufferFactory_ = indexBufferFactoryCreateVBO(this);
  if (!indexBufferFactory_) indexBufferFactory_ = indexBufferFactoryCreateSimple(this);

  if ((this->flags() & Renderer::kRendererNoVSync) && glExtensionQueries.wgl_EXT_swap_control())
    wglSwapIntervalEXT(0);

  contextDefaultsSet();

  glDrawBuffer(GL_BACK);
  glClearColor(background_.red / 255.0f, background_.green / 255.0f, background_.blue / 255.0f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  reportGlError();

  fontTextureCreate();

  // Same meaning either way: samples that passed the depth test.
  if (glExtensionQueries.gl_NV_occlusion_query() || glExtensionQueries.gl_ARB_occlusion_query()) {
    occlusionQueryCount_ = kOcclusionQueryCount;
    occlusionQueries_.assign(kOcclusionQueryCount, 0);
    if (glExtensionQueries.gl_NV_occlusion_query())
      glGenOcclusionQueriesNV(GLsizei(kOcclusionQueryCount), occlusionQueries_.data());
    else
      glGenQueriesARB(GLsizei(kOcclusionQueryCount), occlusionQueries_.data());
    reportGlError();
  }

  cgContextCreate();

  activeSet(true);
  worldSet(cMatrix4<float>(), 0);
  viewSet(cMatrix4<float>());
  projectionSet(cMatrix4<float>());
  worldIsIdentity_ = true;
  return true;
}

void cOGL::contextDefaultsSet() {
  if (glExtensionQueries.gl_ARB_multisample() &&
      (flags_ & (Renderer::kRendererMultisample2 | Renderer::kRendererMultisample4))) {
    glEnable(GL_MULTISAMPLE_ARB);
    if (glExtensionQueries.gl_NV_multisample_filter_hint()) glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
  }
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_DITHER);
  glDisable(GL_LIGHTING);
  if (glExtensionQueries.gl_ARB_vertex_program()) glEnable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
  reportGlError();
}

void cOGL::tearDown() {
  // What waits to be deleted goes before the context, with it current.
  deadObjectsDelete(true);
  effects_.clear();
  effectsScene_ = 0;
  // Buffers still alive lose their GL objects with the context, and the
  // pool their blocks lie in with its factory.
  listDetach(vertexBuffers_);
  listDetach(indexBuffers_);
  vertexBufferFactory_.reset();
  indexBufferFactory_.reset();
  // Effects still held elsewhere lose their effects of the runtime, which
  // go with its context.
  listDetach(activeEffects_);
  cgContext_.reset();
  // Textures still alive lose their names, which the next context hands
  // out again: deleting them there would take a newer texture's. That
  // also empties the cache of loaded textures. Targets lose the context
  // they draw with and their pixel buffers; a new one is made for the next
  // context.
  listDetach(textureBuffers_);
  listDetach(targets_);
  target_ = nullptr;
  // The font texture and the query names go with the context.
  fontTexture_ = 0;
  occlusionQueries_.clear();
  occlusionQueries_.shrink_to_fit();
  occlusionQueryCount_ = 0;
  // What could not be deleted (the context is current on another thread)
  // goes with the context.
  {
    std::lock_guard lock(deadLock_);
    for (std::vector<unsigned int>& names : deadObjects_) names.clear();
  }
  contextMakeCurrent(nullptr, nullptr);
  if (context_) contextDelete(context_);
  context_ = nullptr;
  deviceContext_ = nullptr;
  flags_ = 0;
  driver_ = {};
}

void cOGL::cgContextCreate() {
  if (!cgContext_) cgContext_ = std::make_unique<cCgContext>();
  // The programs of effects let go of wait with the other GL objects for a
  // context of the renderer's.
  cgContext_->gl().programsDeleterSet([this](unsigned program) { objectsDelete(eGLObject::program, {program}); });
  cgContext_->gl().statesRegister();
  if (cCgState* state =
          cgContext_->stateCreate("VertexProgramTwoSideEnable", tCgType::scalar(eCgBase::boolean)))
    state->callbacksSet(twoSideStateSet, twoSideStateReset, twoSideStateValidate);
  cgContext_->autoCompileSet(eCgCompileMode::lazy);
  // Effects bind their textures themselves, pass by pass.
  cgContext_->manageTextureParametersSet(false);
}

bool twoSideStateSet(cCgStateAssignment& assignment) {
  const std::vector<bool>& values = assignment.boolValues();
  if (values.size() != 1) return false;
  if (values[0])
    glEnable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
  else
    glDisable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
  return true;
}

bool twoSideStateReset(cCgStateAssignment&) {
  glDisable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
  return true;
}

bool twoSideStateValidate(cCgStateAssignment&) { return glExtensionQueries.gl_ARB_vertex_program() != 0; }

// ------------------------------------------------------ pixel formats

tPixelFormatDescriptor cOGL::pixelFormatDescriptor(tDeviceContext deviceContext, int flags) const {
  tPixelFormatDescriptor pfd;
  pfd.flags = kPfdDrawToWindow | kPfdSupportOpenGL | kPfdDoubleBuffer |
              ((flags & Renderer::kRendererStereo) ? kPfdStereo : 0);
  pfd.pixelType = kPfdTypeRgba;
  pfd.colourBits = uint8_t(deviceColourBits(deviceContext));
  pfd.alphaBits = 8;
  pfd.depthBits = (flags & Renderer::kRendererDepth24) ? 24 : 0;
  pfd.stencilBits = (flags & Renderer::kRendererStencil8) ? 8 : 0;
  return pfd;
}

tGLContext cOGL::contextCreateARB(tDeviceContext deviceContext, int flags) {
  const tPixelFormatDescriptor pfd = pixelFormatDescriptor(deviceContext, flags);
  // A window takes one pixel format for good, so the strict chooser is
  // found through a throwaway window and context of the same backend: its
  // queries need a current context.
  int candidate = 0;
  if (tGLDeviceContext hidden = hiddenWindowCreate(deviceContext)) {
    candidate = Platform::pixelFormatChoose(hidden, &pfd);
    if (candidate && pixelFormatSet(hidden, candidate, &pfd)) {
      tGLContext temporary = Platform::contextCreate(hidden);
      if (temporary && contextMakeCurrent(hidden, temporary) && glExtensionQueries.wgl_ARB_pixel_format())
        candidate = pixelFormatChoose(deviceContext, {kGLDrawToWindow, 1, kGLDoubleBuffer, 1}, flags);
      contextMakeCurrent(nullptr, nullptr);
      if (temporary) contextDelete(temporary);
    }
    hiddenWindowDestroy(hidden);
  }
  if (!candidate) {
    logError("GL:createContextARB() failed\n");
    return nullptr;
  }
  logInfo("Using pixel format %d\n", candidate);
  if (!pixelFormatSet(deviceContext, candidate, &pfd)) {
    logError("SetPixelFormat() failed\n");
    return nullptr;
  }
  return Platform::contextCreate(deviceContext);
}

int cOGL::pixelFormatChoose(tDeviceContext deviceContext, std::vector<int> list, int flags) {
  list.insert(list.end(), {kGLSupportOpenGL, 1, kGLAcceleration, kGLFullAcceleration, kGLColourBits, 24,
                           kGLAlphaBits, 8});
  if (flags & Renderer::kRendererStereo) list.insert(list.end(), {kGLStereo, 1});
  if (flags & Renderer::kRendererDepth24) list.insert(list.end(), {kGLDepthBits, 24});
  if (flags & Renderer::kRendererStencil8) list.insert(list.end(), {kGLStencilBits, 8});
  auto choose = [&] {
    list.insert(list.end(), {kGLEnd, kGLEnd});
    int format = 0;
    unsigned count = 0;
    const bool found = wglChoosePixelFormatARB(deviceContext, list.data(), nullptr, 1, &format, &count) && count;
    list.resize(list.size() - 2);
    return found ? format : 0;
  };
  int result = choose();
  if (!glExtensionQueries.gl_ARB_multisample()) return result;
  // Each sample count asked for that a format offers replaces the result.
  list.insert(list.end(), {kGLSampleBuffers, 1, kGLSamples, 1});
  if (flags & Renderer::kRendererMultisample2) {
    list.back() = 2;
    if (const int format = choose()) result = format;
  }
  if (flags & Renderer::kRendererMultisample4) {
    list.back() = 4;
    if (const int format = choose()) result = format;
  }
  return result;
}

tGLContext cOGL::contextCreate(tDeviceContext deviceContext, int flags) {
  const tPixelFormatDescriptor pfd = pixelFormatDescriptor(deviceContext, flags);
  const int format = Platform::pixelFormatChoose(deviceContext, &pfd);
  if (!format) {
    logError("ChoosePixelFormat() failed\n");
    return nullptr;
  }
  logInfo("Using pixel format %d\n", format);
  if (!pixelFormatSet(deviceContext, format, &pfd)) {
    logError("SetPixelFormat() failed\n");
    return nullptr;
  }
  return Platform::contextCreate(deviceContext);
}

}  // namespace Tarnwick::Renderer_OpenGL
