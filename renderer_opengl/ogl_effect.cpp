/*
 * Ties an effect's lifetime to its renderer's bookkeeping, and turns automatic transform codes
 * into matrices handed to the Cg runtime.
 */
#include "renderer_opengl/ogl_effect.h"

#include <utility>

#include "platform/cgfx/cgfx_gl.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

cOGLEffect::cOGLEffect(cOGL* renderer, std::string name)
    : cEffect(renderer), cOGLResource(renderer), name_(std::move(name)) {
  // The derived constructor has not run yet, so the pure virtual operations cannot be called from
  // within this registration.
  if (renderer) renderer->effectAdd(this);
}

cOGLEffect::~cOGLEffect() {
  // Null once the renderer has gone; there is then nothing to leave.
  if (cOGL* owner = renderer()) {
    owner->effectRemove(this);
    owner->streamMappingsDrop(id());
  }
}

bool transformApply(Platform::cCgGL& runtime, Platform::cCgParameter* parameter, const cOGL& state, int code) {
  // Keeps the table index below within 0 to 5; on false, automaticApply goes on to the other
  // codes.
  if (code < kAutomaticWorld || code > kAutomaticViewProjectionIT) return false;
  // World, View, Projection, WorldView, WorldViewProjection and
  // ViewProjection, each followed by its I and IT variants.
  using tGetter = const cMatrix4<float>& (cOGL::*)() const;
  static constexpr tGetter plain[] = {&cOGL::world,     &cOGL::view,
                                      &cOGL::projection, &cOGL::worldView,
                                      &cOGL::worldViewProjection, &cOGL::viewProjection};
  static constexpr tGetter inverse[] = {&cOGL::worldInverse,     &cOGL::viewInverse,
                                        &cOGL::projectionInverse, &cOGL::worldViewInverse,
                                        &cOGL::worldViewProjectionInverse, &cOGL::viewProjectionInverse};
  // Code 6 gives variant 5 % 3 = 2 and index 5 / 3 = 1: viewInverse, sent by rows as the inverse
  // transpose.
  const int variant = (code - kAutomaticWorld) % 3;
  const cMatrix4<float>& matrix = (state.*(variant ? inverse : plain)[(code - kAutomaticWorld) / 3])();
  if (variant == 2)
    runtime.matrixSetRows(parameter, matrix.m);
  else
    runtime.matrixSetColumns(parameter, matrix.m);
  return true;
}

void cOGLEffect::describe() { Util::logInfo("GLEffect '%s'\n", name_.c_str()); }

}  // namespace Tarnwick::Renderer_OpenGL
