// An effect that does nothing: what the renderer's suites derive their
// effects from.
#pragma once

#include <string>
#include <vector>

#include "renderer_opengl/ogl_effect.h"

namespace Tarnwick::Test {

using namespace Renderer_OpenGL;

// An effect kind with nothing behind it.
class cPlainEffect : public cOGLEffect {
 public:
  using cOGLEffect::cOGLEffect;
  const char* techniqueAnnotation(const char*) override { return nullptr; }
  bool isOpaque() override { return true; }
  // With no passes, no index is valid for the functions that take a pass, so their return values
  // are mere placeholders. A derived effect that reports passes must override those functions as
  // well.
  int passCount() override { return 0; }
  const char* passName(int) override { return nullptr; }
  const char* passAnnotation(int, const char*) override { return nullptr; }
  unsigned int passLayer(int) override { return 0; }
  int passStreamCount(int) override { return 0; }
  int passStream(int, int) override { return 0; }
  int parameterCount() override { return 0; }
  // Returns -1 because 0 would name the first parameter. The lookup by semantic does the same.
  int parameterFind(const char*) override { return -1; }
  int parameterFindBySemantic(const char*) override { return -1; }
  const char* parameterName(int) override { return nullptr; }
  int parameterType(int) override { return 0; }
  const char* parameterSemantic(int) override { return nullptr; }
  const char* parameterAnnotation(int, const char*) override { return nullptr; }
  unsigned int parameterWord(int) override { return 0; }
  // This and the other overloads drop the value. Overriding one overload in a derived class hides
  // the rest from calls made through that class, unless a using-declaration brings them back.
  void parameterSet(int, const cRefPtr<cTextureBuffer>&) override {}
  void parameterSet(int, const std::string&) override {}
  void parameterSet(int, const cColour&) override {}
  void parameterSet(int, const cMatrix4<float>&) override {}
  void parameterSet(int, const Base::cMatrix32<float>&) override {}
  void parameterSet(int, const cVector4<float>&) override {}
  void parameterSet(int, const cVector3<float>&) override {}
  void parameterSet(int, float) override {}
  void parameterSet(int, unsigned int) override {}
  void parameterSet(int, bool) override {}
  // Zero agrees with passCount: there is no pass to run.
  int renderBegin() override { return 0; }
  void drawParametersApply(int) override {}
  void passStateSet(int) override {}
  void passParametersApply(int) override {}
  void passTexturesUnbind(int) override {}
  void passStateReset(int) override {}
  void renderEnd() override {}
  // Returns a reference, so the empty list has to be a member that lives as long as the effect.
  const std::vector<tStreamBinding>& passStreams(int) override { return streams_; }
  // Gives no copy, so a test that needs clones must override this.
  cRefPtr<cOGLEffect> clone() override { return nullptr; }
  bool isPersistent() override { return false; }
  // Writes and reads nothing, but hands the stream back so that calls can be chained.
  Util::cStream& serialize(Util::cStream& stream) override { return stream; }
  std::string kindName() override { return "Plain"; }

 private:
  std::vector<tStreamBinding> streams_;
};

}  // namespace Tarnwick::Test
