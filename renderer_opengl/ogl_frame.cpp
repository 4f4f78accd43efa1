// A frame: activation, beginning, ending and presenting a target, the
// targets themselves, the scene-wide values effects read, effects and their
// passes, and occlusion queries.
#include <unistd.h>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_effect.h"
#include "renderer_opengl/ogl_target.h"
#include "util/base/format.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

using namespace Tarnwick::Platform;
using GL::glExtensionQueries;
using Util::logError;

// ------------------------------------------------------------ activation

bool cOGL::activeSet(bool active) {
  // The thread is noted before either path runs and goes back to 0 on release.
  threadId_ = active ? gettid() : 0;
  // Either end of an activation deletes what was let go of where the
  // context could not be had, with it current.
  if (!active) {
    // The deletion comes before the release because GL names can be deleted only under a context
    // that owns them. The false means no context is borrowed for it: if none of the renderer's is
    // current here, the names stay queued.
    deadObjectsDelete(false);
    return contextMakeCurrent(nullptr, nullptr);
  }
  // A current target draws with its own device context and context.
  const tDeviceContext deviceContext = target_ ? target_->deviceContext() : deviceContext_;
  // While target_ is set its context pair is the one made current, so callers set or clear target_
  // before they call this function, not after.
  const tGLContext context = target_ ? target_->context() : context_;
  if (contextMakeCurrent(deviceContext, context))
    deadObjectsDelete(false);
  else
    logError("cOGL::activeSet failed: (%p, %p), HDC=%p, HGLRC=%p thread=%08x %s\n", deviceContext,
             static_cast<void*>(context_), currentDeviceContext(), static_cast<void*>(currentContext()),
             unsigned(threadId_), Util::lastErrorText().c_str());
  // The renderer lock asks again for as long as this answers false.
  return true;
}

// ---------------------------------------------------------------- targets

void cOGL::targetCreate(cRefPtr<cTarget>& out, tDeviceContext deviceContext, const cBounds2<int>& rect, bool flag) {
  // The target draws on the caller's device context but with the renderer's own GL context.
  out = new cOGLTargetScreen(this, deviceContext, context_, rect, flag);
}

// The rectangle gives just a size here: one from (10, 20) to (650, 500) makes a target of 640 by
// 480, and its position is dropped.
void cOGL::targetCreateOffscreen(cRefPtr<cTarget>& out, const cBounds2<int>& rect, int flags) {
  // Single-buffered: drawing lands where imageRead reads.
  const int format = pixelFormatChoose(currentDeviceContext(), {kGLDrawToPbuffer, 1}, flags);
  out = cOGLTargetOffscreen::create(this, format, rect.max.x - rect.min.x, rect.max.y - rect.min.y, flags);
}

// Forgetting the current target along with its list entry keeps a later activeSet from asking a
// destroyed target for its context.
void cOGL::targetRemove(cOGLResource* target) {
  targets_.remove(target);
  if (target_ && static_cast<cOGLResource*>(target_) == target) target_ = nullptr;
}

// Looks the target up by address among this renderer's own. The result is null for a null target
// or one of another renderer, which is how targetBegin and targetPresent recognise a target they
// must refuse.
cOGLTarget* cOGL::targetOwn(const cRefPtr<cTarget>& target) const {
  return static_cast<cOGLTarget*>(targets_.find([&](cOGLResource* resource) {
    return static_cast<cTarget*>(static_cast<cOGLTarget*>(resource)) == target.get();
  }));
}

// ----------------------------------------------------------------- frames

bool cOGL::targetBegin(const cRefPtr<cTarget>& target, int face) {
  // Takes up an error left by earlier calls, so that it is not mistaken for one raised while this
  // target is set up.
  reportGlError();
  target_ = targetOwn(target);
  if (!target_) {
    logError("targetBegin: not a target of this renderer\n");
    return false;
  }
  // This has to follow the assignment of target_, whose context it makes current, and precede bind
  // and the GL calls below, which act on whatever context is current.
  activeSet(true);
  ++effectsClock_;
  target_->bind(face);
  const cBounds2<int>& rect = target_->rect();
  // Width and height are differences of the corners: (10, 20) to (650, 500) gives 640 by 480 at
  // (10, 20). The scissor gets the same box because glClear is limited by the scissor when that
  // test is on, not by the viewport.
  glViewport(rect.min.x, rect.min.y, rect.max.x - rect.min.x, rect.max.y - rect.min.y);
  glScissor(rect.min.x, rect.min.y, rect.max.x - rect.min.x, rect.max.y - rect.min.y);
  // Transparent black whatever the background colour.
  glDepthMask(GL_TRUE);
  // glClear obeys the write masks, so colour and depth writes are switched on first. A mask left
  // off by an earlier pass would let the old contents show through.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  reportGlError();
  return true;
}

bool cOGL::targetEnd() {
  reportGlError();
  if (!target_) return false;
  // The target is unbound while it is still the current one. Once target_ is null, activeSet falls
  // back to the renderer's own device context and context.
  target_->unbind();
  target_ = nullptr;
  activeSet(true);
  return true;
}

// The target to present is named by the caller and need not be the one last begun. It becomes
// target_ just long enough for activeSet to choose its context, and that context is still current
// on return.
bool cOGL::targetPresent(const cRefPtr<cTarget>& target) {
  target_ = targetOwn(target);
  if (!target_) {
    logError("targetPresent: not a target of this renderer\n");
    return false;
  }
  activeSet(true);
  glFlush();
  const bool result = target_->present();
  // Both counters advance even when present reports failure.
  ++statistics_.frames;
  ++frameCount_;
  target_ = nullptr;
  return result;
}

// ------------------------------------------------------ scene-wide values

void cOGL::fogSet(bool enabled, const cColour& colour, float hither, float yon, float parameter) {
  fogEnabled_ = enabled;
  // Components are scaled from 0..255 to the 0..1 that shaders work in: 51 becomes 0.2 and 255
  // becomes 1.
  fogColour_ = {colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, colour.alpha / 255.0f};
  fogHither_ = hither;
  fogYon_ = yon;
  fogParameter_ = parameter;
}

void cOGL::backgroundSet(const cColour& colour) { background_ = colour; }

// Dividing by a double keeps the fraction: 1500 milliseconds are stored as 1.5 seconds.
void cOGL::timeSet(Base::tTime milliseconds) { time_ = float(unsigned(milliseconds) / 1000.0); }

// Too many planes change nothing, so the previous set stays in force. A count of 0 switches the
// planes off without reading the pointer, and entries past the count keep old values that
// clipPlaneCount_ excludes.
void cOGL::clipPlanesSet(const cVector4<float>* planes, unsigned int count) {
  if (count > kClipPlaneMax) {
    logError("Try to use %d clip planes, only %d supported\n", int(count), int(kClipPlaneMax));
    return;
  }
  clipPlaneCount_ = count;
  for (unsigned int i = 0; i < count; ++i) clipPlanes_[i] = planes[i];
}

void cOGL::cylinderFogSet(const cVector3<float>& centre, float start, float range, float densityStart,
                          float densityRange, const cColour& colour) {
  cylFogCentre_ = centre;
  cylFogStart_ = start;
  cylFogRange_ = range;
  cylFogDensityStart_ = densityStart;
  cylFogDensityRange_ = densityRange;
  cylFogColour_ = {colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, colour.alpha / 255.0f};
}

// ---------------------------------------------------------- effects, passes

void cOGL::passApply(int pass) {
  // effectPass_ is the pass whose state is set, or -1 for none. Drawing again with the same pass
  // sends the parameters anew, as they may have changed between draws, but skips the state change.
  if (pass == effectPass_) {
    effect_->passParametersApply(pass);
    return;
  }
  // The old pass is reset before the new one is set; the other way round, the reset could undo
  // state the new pass had just set.
  if (effectPass_ != -1) effect_->passStateReset(effectPass_);
  effectPass_ = pass;
  // The values first: a pass's state may read them (a face winding that
  // follows the world's handedness).
  if (pass != -1) {
    effect_->passParametersApply(pass);
    effect_->passStateSet(pass);
  }
  reportGlError();
}

int cOGL::renderBegin(const cRefPtr<cEffect>& effect) {
  // Every effect of this renderer is a cOGLEffect; the caller keeps it
  // alive until renderEnd.
  effect_ = static_cast<cOGLEffect*>(effect.get());
  // With no pass selected, the first passApply is sure to set its pass's state.
  effectPass_ = -1;
  if (!effect_) {
    logError("renderBegin: effect == 0\n");
    // No passes to draw, so a loop over the returned count does nothing.
    return 0;
  }
  ++statistics_.materials;
  const int passes = effect_->renderBegin();
  reportGlError();
  return passes;
}

// Returns 1 when the pass can be drawn and 0 outside renderBegin and renderEnd. drawPass_ marks
// the span up to passEnd, while effectPass_ outlives it.
int cOGL::passBegin(int pass) {
  if (!effect_) return 0;
  passApply(pass);
  drawPass_ = pass;
  return 1;
}

int cOGL::passEnd(int pass) {
  if (!effect_) return 0;
  // The pass stays selected until another is, or renderEnd.
  effect_->passTexturesUnbind(pass);
  drawPass_ = -1;
  return 1;
}

bool cOGL::renderEnd() {
  if (!effect_) {
    logError("renderEnd: effect == 0\n");
    return false;
  }
  if (effectPass_ != -1) {
    // The pass's state is undone before the effect itself ends, and both come before effect_ is
    // cleared, since they are calls on it.
    effect_->passStateReset(effectPass_);
    effectPass_ = -1;
    reportGlError();
  }
  effect_->renderEnd();
  effect_ = nullptr;
  effectPass_ = -1;
  drawPass_ = -1;
  reportGlError();
  return true;
}

// Bit n of the mask stands for pass n: a mask of 5 draws passes 0 and 2. The loop stops at 32
// because the mask has no more bits and a wider shift is undefined. With a null effect the loop is
// skipped and renderEnd returns false.
bool cOGL::renderAll(const cRefPtr<cEffect>& effect, const cRefPtr<cVertexBuffer>& vertices,
                     const cRefPtr<cIndexBuffer>& indices, const tDrawRange* ranges, unsigned int rangeCount,
                     unsigned int passMask) {
  const int passes = renderBegin(effect);
  for (int pass = 0; pass < passes && pass < 32; ++pass)
    if (passMask & (1u << pass)) draw(vertices, indices, ranges, rangeCount, pass, 1);
  return renderEnd();
}

// ---------------------------------------------------------------- occlusion

// Both extensions count the samples that passed the depth test.
void cOGL::occlusionBegin(int index) {
  if (index < 0 || unsigned(index) >= occlusionQueryCount_) {
    logError("occlusionBegin: no query %d\n", index);
    return;
  }
  if (glExtensionQueries.gl_NV_occlusion_query())
    glBeginOcclusionQueryNV(occlusionQueries_[size_t(index)]);
  else
    glBeginQueryARB(GL_SAMPLES_PASSED_ARB, occlusionQueries_[size_t(index)]);
  occlusionQueryActive_ = index;
  reportGlError();
}

void cOGL::occlusionEnd(int) {
  // GL has one sample-counting query open at a time, so ending it needs no index.
  if (!occlusionQueryCount_) return;
  if (glExtensionQueries.gl_NV_occlusion_query())
    glEndOcclusionQueryNV();
  else
    glEndQueryARB(GL_SAMPLES_PASSED_ARB);
  occlusionQueryActive_ = 0;
  reportGlError();
}

// Answers 0 when the result is not ready or the index is bad, 1 when no sample passed and 2 when
// at least one did.
int cOGL::occlusionResult(int index, bool wait) {
  if (index < 0 || unsigned(index) >= occlusionQueryCount_) {
    logError("occlusionResult: no query %d\n", index);
    return 0;
  }
  const GLuint query = occlusionQueries_[size_t(index)];
  const bool nv = glExtensionQueries.gl_NV_occlusion_query();
  GLuint value = 0;
  // Polling asks first whether the count has arrived. With wait set that question is skipped, and
  // reading the count below blocks until GL has it.
  if (!wait) {
    if (nv)
      glGetOcclusionQueryuivNV(query, GL_PIXEL_COUNT_AVAILABLE_NV, &value);
    else
      glGetQueryObjectuivARB(query, GL_QUERY_RESULT_AVAILABLE_ARB, &value);
    if (!value) return 0;
  }
  if (nv)
    glGetOcclusionQueryuivNV(query, GL_PIXEL_COUNT_NV, &value);
  else
    glGetQueryObjectuivARB(query, GL_QUERY_RESULT_ARB, &value);
  reportGlError();
  return value ? 2 : 1;
}

}  // namespace Tarnwick::Renderer_OpenGL
