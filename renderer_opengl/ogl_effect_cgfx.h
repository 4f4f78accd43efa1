// The effect kind every effect request makes: effect text compiled by the
// CgFX runtime, one technique chosen, its passes bound to render layers,
// vertex streams and the parameters they use.
#pragma once

#include <string>
#include <vector>

#include "renderer_opengl/effect_binding.h"
#include "renderer_opengl/ogl_effect.h"

namespace Tarnwick::Platform {
class cCgEffect;
class cCgGL;
class cCgParameter;
class cCgPass;
class cCgTechnique;
}  // namespace Tarnwick::Platform

namespace Tarnwick::Renderer_OpenGL {

// Preprocesses `text` (named `name` in messages, with `defines`), compiles
// it in the renderer's effect context and builds an effect over the first
// technique the current GL context runs, skipping techniques marked
// Ignore. Null when the text does not preprocess or compile or no technique
// qualifies; only preprocessing errors and malformed annotations are
// logged.
cRefPtr<cEffect> effectCompile(cOGL* renderer, const std::string& text, const std::string& name,
                               const std::vector<std::string>& defines);

// Logs every state assignment of the pass: programs with their compiled
// text (compiling one not compiled yet) and the parameters they reference,
// other states with the parameters they depend on.
void passDump(Platform::cCgPass* pass);
// Logs what the effect runtime knows of the parameter, ten spaces in.
void parameterDump(Platform::cCgParameter* parameter);

class cOGLEffectCgFX final : public cOGLEffect {
 public:
  // Takes over `effect`, whose technique `technique` is the one drawn with.
  cOGLEffectCgFX(cOGL* renderer, std::string name, Platform::cCgEffect* effect, Platform::cCgTechnique* technique);
  ~cOGLEffectCgFX() override;

  // Indices come from scene data through materials: out of range ones
  // answer null, -1 or 0 and are otherwise ignored.
  const char* techniqueAnnotation(const char* name) override;
  bool isOpaque() override { return opaque_; }
  int passCount() override { return int(passes_.size()); }
  const char* passName(int pass) override;
  const char* passAnnotation(int pass, const char* name) override;
  unsigned int passLayer(int pass) override;
  int passStreamCount(int pass) override;
  int passStream(int pass, int index) override;
  int parameterCount() override { return int(parameters_.size()); }
  int parameterFind(const char* name) override;
  int parameterFindBySemantic(const char* semantic) override;
  const char* parameterName(int index) override;
  int parameterType(int index) override;
  const char* parameterSemantic(int index) override;
  const char* parameterAnnotation(int index, const char* name) override;
  unsigned int parameterWord(int index) override;
  void parameterSet(int index, const cRefPtr<cTextureBuffer>& texture) override;
  void parameterSet(int index, const std::string& text) override;
  void parameterSet(int index, const cColour& colour) override;
  void parameterSet(int index, const cMatrix4<float>& matrix) override;
  void parameterSet(int index, const Base::cMatrix32<float>& matrix) override;
  void parameterSet(int index, const cVector4<float>& vector) override;
  void parameterSet(int index, const cVector3<float>& vector) override;
  void parameterSet(int index, float value) override;
  void parameterSet(int index, unsigned int value) override;
  void parameterSet(int index, bool value) override;

  int renderBegin() override;
  void drawParametersApply(int pass) override;
  void passStateSet(int pass) override;
  void passParametersApply(int pass) override;
  void passTexturesUnbind(int pass) override;
  void passStateReset(int pass) override;
  void renderEnd() override;
  const std::vector<tStreamBinding>& passStreams(int pass) override;
  cRefPtr<cOGLEffect> clone() override { return nullptr; }
  bool isPersistent() override { return false; }
  Util::cStream& serialize(Util::cStream& stream) override { return stream; }
  std::string kindName() override { return "CgFX"; }
  void describe() override;

  // The records the passes are drawn with.
  const std::vector<tEffectParameter>& parameters() const { return parameters_; }
  const std::vector<tEffectPass>& passes() const { return passes_; }
  Platform::cCgEffect* cgEffect() const { return effect_; }
  Platform::cCgTechnique* technique() const { return technique_; }

 private:
  void passBuild(Platform::cCgPass* pass, int index);
  // A Ref record: its texture target, and the texture its "File"
  // annotation names, loaded and given to the sampler.
  void parameterTextureSetup(tEffectParameter& record);
  const tEffectPass* passAt(int pass) const;
  const tEffectParameter* parameterAt(int index) const;
  // Gives entry `entry` of the pass its value from the renderer's state.
  void automaticApply(Platform::cCgGL& runtime, const tEffectPass& pass, size_t entry);
  // Binds the texture of the pass's entry on the entry's unit, or unbinds
  // it there.
  void passTextureBind(const tEffectPass& pass, size_t entry, bool bind);
  // The record's parameter when the index is good, the effect has its
  // runtime and the record is of value type `type` (any type for 0).
  Platform::cCgParameter* settable(int index, int type) const;
  // The renderer's effect runtime; null once the renderer has gone.
  Platform::cCgGL* gl() const;
  void rendererDetached() override;
  void textureGone(unsigned int texture) override;

  Platform::cCgEffect* effect_;
  std::vector<tEffectParameter> parameters_;
  Platform::cCgTechnique* technique_;
  std::vector<tEffectPass> passes_;
  bool opaque_ = true;
  // Loaded for "File" annotations; kept only to hold them alive.
  std::vector<cRefPtr<cTextureBuffer>> textures_;
};

}  // namespace Tarnwick::Renderer_OpenGL
