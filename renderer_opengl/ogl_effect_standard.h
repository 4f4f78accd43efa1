// The second effect kind: one vertex and one fragment program with a fixed
// render state, whose passes, parameters and stream bindings are stored
// records rather than a technique of effect text. It is the kind the
// renderer saves and restores; a restored effect has no programs, only a
// copy of an effect that has them does.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "renderer_opengl/effect_binding.h"
#include "renderer_opengl/ogl_effect.h"

namespace Tarnwick::Platform {
class cCgGL;
class cCgParameter;
class cCgProgram;
}  // namespace Tarnwick::Platform

namespace Tarnwick::Renderer_OpenGL {

struct tStandardParameter {
  std::string name;
  int type = 0;      // engine value type id
  int program = 0;   // 1: the vertex program's, else the fragment program's
  std::map<std::string, std::string> annotations;
  Platform::cCgParameter* handle = nullptr;  // found by name, never saved
};

struct tStandardPass {
  std::string name;
  uint32_t layer = 0;
  std::vector<tStreamBinding> streams;
  // Stored, copied and saved; nothing reads them.
  std::vector<std::pair<int32_t, int32_t>> pairs;
  std::vector<tStandardParameter> parameters;
};

class cOGLEffectStandard final : public cOGLEffect {
 public:
  // Records read from a stream are capped at this many items per list.
  static constexpr int kListMax = 4096;

  // An empty effect, its profiles chosen by the GL extensions present.
  cOGLEffectStandard(cOGL* renderer, std::string name);
  ~cOGLEffectStandard() override;

  const char* techniqueAnnotation(const char*) override { return ""; }
  bool isOpaque() override { return opaque_; }
  int passCount() override { return int(passes_.size()); }
  const char* passName(int pass) override;
  const char* passAnnotation(int, const char*) override { return ""; }
  unsigned int passLayer(int pass) override;
  int passStreamCount(int pass) override;
  int passStream(int pass, int index) override;
  int parameterCount() override { return int(parameters_.size()); }
  // Names compare ignoring ASCII case; a parameter's semantic is its name.
  int parameterFind(const char* name) override;
  int parameterFindBySemantic(const char* semantic) override { return parameterFind(semantic); }
  const char* parameterName(int index) override;
  int parameterType(int index) override;
  const char* parameterSemantic(int index) override { return parameterName(index); }
  const char* parameterAnnotation(int index, const char* name) override;
  unsigned int parameterWord(int) override { return 0; }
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
  void drawParametersApply(int) override {}
  void passStateSet(int pass) override;
  void passParametersApply(int pass) override;
  void passTexturesUnbind(int) override {}
  void passStateReset(int) override {}
  void renderEnd() override;
  const std::vector<tStreamBinding>& passStreams(int pass) override;
  cRefPtr<cOGLEffect> clone() override;
  bool isPersistent() override { return true; }
  // Reading replaces every list and then finds the parameters in the
  // programs; a list longer than kListMax, like any damage the stream
  // finds, raises cFileException.
  Util::cStream& serialize(Util::cStream& stream) override;
  std::string kindName() override { return "Standard"; }

  // The programs the effect draws with, and its parameters found in them.
  // They stay the effect runtime's (their effect owns them).
  void programsSet(Platform::cCgProgram* vertex, Platform::cCgProgram* fragment);
  Platform::cCgProgram* vertexProgram() const { return vertexProgram_; }
  Platform::cCgProgram* fragmentProgram() const { return fragmentProgram_; }
  int vertexProfile() const { return vertexProfile_; }
  int fragmentProfile() const { return fragmentProfile_; }
  const std::vector<tStandardParameter>& parameters() const { return parameters_; }
  const std::vector<std::pair<int32_t, int32_t>>& automatics() const { return automatics_; }
  const std::vector<tStandardPass>& passes() const { return passes_; }
  const std::vector<cRefPtr<cTextureBuffer>>& environmentTextures() const { return textures_; }

 private:
  // Each parameter's handle: its name in the vertex program (selector 1)
  // or the fragment program; null when not found there.
  void parametersBind();
  // Parameters named SpecularEnvironmentMap or DiffuseEnvironmentMap get
  // the cube map of their file, when it can be found.
  void environmentMapsLoad();
  // The parameter's handle when the index is good and the runtime is there.
  Platform::cCgParameter* settable(int index) const;
  // Logs the runtime's pending error, if any.
  void cgErrorReport() const;
  Platform::cCgGL* gl() const;
  void rendererDetached() override;
  void textureGone(unsigned int texture) override;

  int32_t vertexProfile_;
  int32_t fragmentProfile_;
  std::string text1_, text2_;
  Platform::cCgProgram* vertexProgram_ = nullptr;
  Platform::cCgProgram* fragmentProgram_ = nullptr;
  std::vector<tStandardParameter> parameters_;
  // {automatic code, parameter index}
  std::vector<std::pair<int32_t, int32_t>> automatics_;
  std::vector<tStandardPass> passes_;
  uint32_t saved_ = 0;  // stored, copied and saved; nothing reads it
  bool opaque_ = true;
  std::vector<cRefPtr<cTextureBuffer>> textures_;
};

}  // namespace Tarnwick::Renderer_OpenGL
