// The base of the renderer's effects: the id, the name and the renderer
// that made the effect, and the operations the renderer drives an effect
// with while it draws.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "renderer_opengl/effect_binding.h"
#include "renderer_opengl/ogl.h"
#include "util/base/instance_id.h"

namespace Tarnwick::Platform {
class cCgGL;
class cCgParameter;
}  // namespace Tarnwick::Platform

namespace Tarnwick::Renderer_OpenGL {

// Automatic codes 1 to 18 (World to ViewProjectionIT): gives the parameter
// the renderer's transform of that code and answers true; false for any
// other code. The engine's matrices are row-major for row vectors and a Cg
// matrix works on column vectors, so the plain and I variants go column by
// column (transposed) and the IT variants as the inverse row by row.
bool transformApply(Platform::cCgGL& runtime, Platform::cCgParameter* parameter, const cOGL& state, int code);

class cOGLEffect : public cEffect, public Util::cInstanceId<cOGLEffect>, public cOGLResource {
 public:
  // Joins the renderer's active effects under a new id.
  cOGLEffect(cOGL* renderer, std::string name);
  ~cOGLEffect() override;

  int id() override { return Util::cInstanceId<cOGLEffect>::id(); }
  const char* name() override { return name_.c_str(); }

  // Starts using the effect; its pass count.
  virtual int renderBegin() = 0;
  // Refreshes the transform parameters before a draw inside a pass begun
  // explicitly.
  virtual void drawParametersApply(int pass) = 0;
  virtual void passStateSet(int pass) = 0;
  // The pass's parameters and textures that the renderer supplies.
  virtual void passParametersApply(int pass) = 0;
  virtual void passTexturesUnbind(int pass) = 0;
  virtual void passStateReset(int pass) = 0;
  virtual void renderEnd() = 0;
  virtual const std::vector<tStreamBinding>& passStreams(int pass) = 0;
  // A new copy of the effect, or null.
  virtual cRefPtr<cOGLEffect> clone() = 0;
  // Whether the renderer's saved effects include it.
  virtual bool isPersistent() = 0;
  // Writes or reads the effect, by the stream's direction.
  virtual Util::cStream& serialize(Util::cStream& stream) = 0;
  // "CgFX" or "Standard".
  virtual std::string kindName() = 0;
  // Logs what the effect is.
  virtual void describe();

  // Whether a material of the scene taken last asks for it: the cache
  // keeps it compiled while nothing draws with it (see
  // cOGL::effectsUnusedRelease).
  bool sceneNamed() const { return sceneNamed_; }
  void sceneNamedSet(bool named) { sceneNamed_ = named; }

  // Compiled for a scene's request, with what the scene was charged for
  // it: given back when the effect goes.
  bool forScene() const { return forScene_; }
  void chargeHold(cRefPtr<Util::cRefCount> charge) {
    charge_ = std::move(charge);
    forScene_ = true;
  }
  // When the cache last handed the effect out, by the renderer's count of
  // targets begun.
  unsigned handedOut() const { return handedOut_; }
  void handedOutSet(unsigned frame) { handedOut_ = frame; }

 protected:
  std::string name_;

 private:
  bool sceneNamed_ = false;
  bool forScene_ = false;
  unsigned handedOut_ = 0;
  cRefPtr<Util::cRefCount> charge_;
};

}  // namespace Tarnwick::Renderer_OpenGL
