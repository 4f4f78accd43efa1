// Drawing with a CgFX effect: its passes' render state set and reset
// through the effect runtime, and the textures of each pass bound on the
// units its programs sample. The renderer's other automatic values (the
// transforms, fog, time, clip planes) and the typed parameter setters are
// not applied yet, nor are values other than textures given through the
// typed setters: those parameters keep the values the effect text gives.
#include "platform/cgfx/cgfx_gl.h"
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl_effect_cgfx.h"
#include "renderer_opengl/ogl_texture.h"

namespace Tarnwick::Renderer_OpenGL {

int cOGLEffectCgFX::renderBegin() { return effect_ ? int(passes_.size()) : 0; }

void cOGLEffectCgFX::renderEnd() {
  if (effect_) reportGlError();
}

void cOGLEffectCgFX::passStateSet(int pass) {
  const tEffectPass* record = passAt(pass);
  if (Platform::cCgGL* runtime = gl(); runtime && record) runtime->passSet(record->pass);
}

void cOGLEffectCgFX::passStateReset(int pass) {
  const tEffectPass* record = passAt(pass);
  if (Platform::cCgGL* runtime = gl(); runtime && record) runtime->passReset(record->pass);
}

void cOGLEffectCgFX::passParametersApply(int pass) {
  const tEffectPass* record = passAt(pass);
  if (!record || !gl()) return;
  for (size_t i = 0; i < record->parameters.size(); ++i) {
    const tEffectParameter& parameter = parameters_[size_t(record->parameters[i])];
    // A texture no program samples has no unit, and a plain texture
    // parameter no target: nothing to bind.
    if (parameter.code != kAutomaticTexture || !record->units[i]) continue;
    glActiveTexture(GLenum(record->units[i]));
    reportGlError();
    if (!parameter.target) continue;
    glEnable(GLenum(parameter.target));
    reportGlError();
    glBindTexture(GLenum(parameter.target), parameter.texture);
    reportGlError();
  }
}

void cOGLEffectCgFX::drawParametersApply(int) {}

void cOGLEffectCgFX::passTexturesUnbind(int pass) {
  const tEffectPass* record = passAt(pass);
  if (!record || !gl()) return;
  for (size_t i = 0; i < record->parameters.size(); ++i) {
    const tEffectParameter& parameter = parameters_[size_t(record->parameters[i])];
    if (parameter.code != kAutomaticTexture || !record->units[i]) continue;
    glActiveTexture(GLenum(record->units[i]));
    reportGlError();
    if (!parameter.target) continue;
    glDisable(GLenum(parameter.target));
    glBindTexture(GLenum(parameter.target), 0);
  }
}

void cOGLEffectCgFX::parameterSet(int index, const cRefPtr<cTextureBuffer>& texture) {
  // Only a texture of this renderer has a GL name; anything else leaves
  // the name set before.
  cOGL* owner = renderer();
  if (!owner || index < 0 || size_t(index) >= parameters_.size()) return;
  if (const cOGLTextureBuffer* own = owner->textureOwn(texture.get())) parameters_[size_t(index)].texture = own->texture();
}
void cOGLEffectCgFX::parameterSet(int, const std::string&) {}
void cOGLEffectCgFX::parameterSet(int, const cColour&) {}
void cOGLEffectCgFX::parameterSet(int, const cMatrix4<float>&) {}
void cOGLEffectCgFX::parameterSet(int, const Base::cMatrix32<float>&) {}
void cOGLEffectCgFX::parameterSet(int, const cVector4<float>&) {}
void cOGLEffectCgFX::parameterSet(int, const cVector3<float>&) {}
void cOGLEffectCgFX::parameterSet(int, float) {}
void cOGLEffectCgFX::parameterSet(int, unsigned int) {}
void cOGLEffectCgFX::parameterSet(int, bool) {}

}  // namespace Tarnwick::Renderer_OpenGL
