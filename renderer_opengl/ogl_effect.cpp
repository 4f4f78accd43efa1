#include "renderer_opengl/ogl_effect.h"

#include <utility>

#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

cOGLEffect::cOGLEffect(cOGL* renderer, std::string name)
    : cEffect(renderer), cOGLResource(renderer), name_(std::move(name)) {
  if (renderer) renderer->effectAdd(this);
}

cOGLEffect::~cOGLEffect() {
  if (cOGL* owner = renderer()) {
    owner->effectRemove(this);
    owner->streamMappingsDrop(id());
  }
}

void cOGLEffect::describe() { Util::logInfo("GLEffect '%s'\n", name_.c_str()); }

}  // namespace Tarnwick::Renderer_OpenGL
