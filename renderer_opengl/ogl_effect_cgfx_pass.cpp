// Drawing with a CgFX effect: its passes' render state set and reset
// through the effect runtime, the values the renderer supplies (transforms,
// fog, time, clip planes, face winding, textures) given to each pass's
// parameters, and the values materials set through the typed setters.
//
// The engine's matrices are row-major for row vectors; a Cg matrix works on
// column vectors, so it is the engine matrix transposed: the engine's 16
// floats go to the runtime as columns. An inverse given as rows is the
// inverse transpose.
#include <algorithm>

#include "platform/cgfx/cgfx_gl.h"
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl_effect_cgfx.h"
#include "renderer_opengl/ogl_texture.h"
#include "util/value/value_types.h"

namespace Tarnwick::Renderer_OpenGL {

using Platform::cCgGL;
using Platform::cCgParameter;

namespace {

bool isTransform(int code) { return code >= kAutomaticWorld && code <= kAutomaticViewProjectionIT; }

// The clip planes as one float4 array parameter: `element`, when it is the
// first element of an array, stands for the whole array; a plain float4
// is an array of one. Null for the other elements, which the first covers.
cCgParameter* planeArrayOf(cCgParameter* element, int& capacity) {
  cCgParameter* array = element->parent();
  if (!array || !array->type().isArray()) {
    capacity = 1;
    return element;
  }
  if (array->child(0) != element) return nullptr;
  capacity = array->childCount();
  return array;
}

}  // namespace

int cOGLEffectCgFX::renderBegin() { return effect_ ? int(passes_.size()) : 0; }

void cOGLEffectCgFX::renderEnd() {
  if (effect_) reportGlError();
}

void cOGLEffectCgFX::passStateSet(int pass) {
  const tEffectPass* record = passAt(pass);
  if (cCgGL* runtime = gl(); runtime && record) runtime->passSet(record->pass);
}

void cOGLEffectCgFX::passStateReset(int pass) {
  const tEffectPass* record = passAt(pass);
  if (cCgGL* runtime = gl(); runtime && record) runtime->passReset(record->pass);
}

void cOGLEffectCgFX::passTextureBind(const tEffectPass& pass, size_t entry, bool bind) {
  const tEffectParameter& record = parameters_[size_t(pass.parameters[entry])];
  // A texture no program samples has no unit, and a plain texture
  // parameter no target: nothing to bind.
  if (!pass.units[entry]) return;
  glActiveTexture(GLenum(pass.units[entry]));
  reportGlError();
  if (!record.target) return;
  const auto target = GLenum(record.target);
  if (bind)
    glEnable(target);
  else
    glDisable(target);
  reportGlError();
  glBindTexture(target, bind ? record.texture : 0);
  reportGlError();
}

void cOGLEffectCgFX::automaticApply(cCgGL& runtime, const tEffectPass& pass, size_t entry) {
  const tEffectParameter& record = parameters_[size_t(pass.parameters[entry])];
  cCgParameter* parameter = record.handle;
  const cOGL& state = *renderer();
  const int code = record.code;
  if (transformApply(runtime, parameter, state, code)) return;
  if (code >= kAutomaticClipPlane0 && code <= kAutomaticClipPlane5) {
    runtime.parameterSet(parameter, &state.clipPlanes()[code - kAutomaticClipPlane0].x, 4);
    return;
  }
  switch (code) {
    case kAutomaticFogColour: runtime.parameterSet(parameter, &state.fogColour().x, 4); break;
    case kAutomaticFogEnabled: runtime.parameterSeti(parameter, state.fogEnabled() ? 1 : 0); break;
    case kAutomaticFogHither: runtime.parameterSet(parameter, state.fogHither()); break;
    case kAutomaticFogYon: runtime.parameterSet(parameter, state.fogYon()); break;
    case kAutomaticFogHitherLevel: runtime.parameterSet(parameter, 0.0f); break;
    case kAutomaticFogYonLevel: runtime.parameterSet(parameter, 1.0f); break;
    case kAutomaticTime: runtime.parameterSet(parameter, state.time()); break;
    case kAutomaticEyePos: runtime.parameterSet(parameter, &state.eyePosition().x, 4); break;
    // A mirroring transform turns clockwise faces into the front ones.
    case kAutomaticCullFront:
      runtime.parameterSeti(parameter, state.frontFaceSign() < 0 ? GL_CW : GL_CCW);
      break;
    case kAutomaticCullBack:
      runtime.parameterSeti(parameter, state.frontFaceSign() < 0 ? GL_CCW : GL_CW);
      break;
    case kAutomaticTexture: passTextureBind(pass, entry, true); break;
    case kAutomaticCylFogCentre: {
      const cVector3<float>& centre = state.cylFogCentre();
      runtime.parameterSet(parameter, centre.x, centre.y, centre.z, 1.0f);
      break;
    }
    case kAutomaticCylFogStart: runtime.parameterSet(parameter, state.cylFogStart()); break;
    case kAutomaticCylFogRange: runtime.parameterSet(parameter, state.cylFogRange()); break;
    case kAutomaticCylFogDensityStart: runtime.parameterSet(parameter, state.cylFogDensityStart()); break;
    case kAutomaticCylFogDensityRange: runtime.parameterSet(parameter, state.cylFogDensityRange()); break;
    case kAutomaticCylFogColour: runtime.parameterSet(parameter, &state.cylFogColour().x, 4); break;
    case kAutomaticClipPlanes: {
      int capacity = 0;
      if (cCgParameter* planes = planeArrayOf(parameter, capacity)) {
        const int count = std::min(int(state.clipPlaneCount()), capacity);
        if (planes == parameter) {
          if (count) runtime.parameterSet(parameter, &state.clipPlanes()[0].x, 4);
        } else {
          runtime.arraySet4f(planes, 0, count, &state.clipPlanes()[0].x);
        }
      }
      break;
    }
    case kAutomaticNumClipPlanes: runtime.parameterSeti(parameter, int(state.clipPlaneCount())); break;
    default: break;  // None, Background
  }
}

void cOGLEffectCgFX::passParametersApply(int pass) {
  const tEffectPass* record = passAt(pass);
  cCgGL* runtime = gl();
  if (!record || !runtime) return;
  for (size_t i = 0; i < record->parameters.size(); ++i) automaticApply(*runtime, *record, i);
}

void cOGLEffectCgFX::drawParametersApply(int pass) {
  const tEffectPass* record = passAt(pass);
  cCgGL* runtime = gl();
  if (!record || !runtime) return;
  // Only the transforms at the head of the list change from draw to draw.
  for (size_t i = 0; i < record->parameters.size() && i < 2; ++i) {
    const int code = parameters_[size_t(record->parameters[i])].code;
    if (isTransform(code) || code == kAutomaticEyePos) automaticApply(*runtime, *record, i);
  }
}

void cOGLEffectCgFX::passTexturesUnbind(int pass) {
  const tEffectPass* record = passAt(pass);
  if (!record || !gl()) return;
  for (size_t i = 0; i < record->parameters.size(); ++i)
    if (parameters_[size_t(record->parameters[i])].code == kAutomaticTexture) passTextureBind(*record, i, false);
}

// ---------------------------------------------------------- typed values

cCgParameter* cOGLEffectCgFX::settable(int index, int type) const {
  const tEffectParameter* record = parameterAt(index);
  if (!record || !gl() || (type && record->type != type)) return nullptr;
  return record->handle;
}

void cOGLEffectCgFX::parameterSet(int index, const cRefPtr<cTextureBuffer>& texture) {
  // Only a texture of this renderer has a GL name; anything else leaves
  // the name set before.
  cCgParameter* parameter = settable(index, 0);
  const cOGLTextureBuffer* own = parameter ? renderer()->textureOwn(texture.get()) : nullptr;
  if (!own) return;
  parameters_[size_t(index)].texture = own->texture();
  // The runtime binds samplers itself when a pass is set: the same name.
  if (parameter->type().isSampler()) gl()->textureSet(parameter, own->texture());
}

void cOGLEffectCgFX::textureGone(unsigned int texture) {
  cCgGL* runtime = gl();
  for (tEffectParameter& record : parameters_) {
    if (record.code != kAutomaticTexture || record.texture != texture) continue;
    record.texture = 0;
    if (runtime && record.handle->type().isSampler()) runtime->textureSet(record.handle, 0);
  }
}

void cOGLEffectCgFX::parameterSet(int, const std::string&) {}

void cOGLEffectCgFX::parameterSet(int index, const cColour& colour) {
  const tEffectParameter* record = parameterAt(index);
  cCgParameter* parameter = settable(index, 0);
  if (!parameter) return;
  const float rgba[] = {float(colour.red) / 255.0f, float(colour.green) / 255.0f, float(colour.blue) / 255.0f,
                        float(colour.alpha) / 255.0f};
  int count = 0;
  switch (record->type) {
    case Util::kValueFloat: count = 1; break;
    case Util::kValueVector2f: count = 2; break;
    case Util::kValueVector3f: count = 3; break;
    case Util::kValueVector4f: count = 4; break;
    default: return;
  }
  gl()->parameterSet(parameter, rgba, count);
}

void cOGLEffectCgFX::parameterSet(int index, const cMatrix4<float>& matrix) {
  if (cCgParameter* parameter = settable(index, Util::kValueMatrix4f)) gl()->matrixSetColumns(parameter, matrix.m);
}

void cOGLEffectCgFX::parameterSet(int index, const Base::cMatrix32<float>& matrix) {
  if (cCgParameter* parameter = settable(index, Util::kValueMatrix32f)) gl()->matrixSetColumns(parameter, matrix.m);
}

void cOGLEffectCgFX::parameterSet(int index, const cVector4<float>& vector) {
  if (cCgParameter* parameter = settable(index, 0)) gl()->parameterSet(parameter, &vector.x, 4);
}

void cOGLEffectCgFX::parameterSet(int index, const cVector3<float>& vector) {
  if (cCgParameter* parameter = settable(index, 0)) gl()->parameterSet(parameter, &vector.x, 3);
}

void cOGLEffectCgFX::parameterSet(int index, float value) {
  if (cCgParameter* parameter = settable(index, 0)) gl()->parameterSet(parameter, value);
}

void cOGLEffectCgFX::parameterSet(int index, unsigned int value) {
  if (cCgParameter* parameter = settable(index, 0)) gl()->parameterSeti(parameter, int(value));
}

void cOGLEffectCgFX::parameterSet(int index, bool value) {
  if (cCgParameter* parameter = settable(index, 0)) gl()->parameterSeti(parameter, value ? 1 : 0);
}

}  // namespace Tarnwick::Renderer_OpenGL
