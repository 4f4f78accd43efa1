// The operation whose work this renderer does not have yet: restoring
// saved effects, which needs the effect kind that is saved. It reads
// nothing, so callers keep the effects they have.
#include "renderer_opengl/ogl.h"

namespace Tarnwick::Renderer_OpenGL {

void cOGL::effectsRestore(Util::cStream&) {}

}  // namespace Tarnwick::Renderer_OpenGL
