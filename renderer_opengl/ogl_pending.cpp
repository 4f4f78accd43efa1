// The operations whose GL work this renderer does not have yet: effects.
// Each one does nothing and answers as a failure would (no
// object, no passes, false), so callers take their fallback paths. Each
// moves to its own source file as it is written.
#include "renderer_opengl/ogl.h"

namespace Tarnwick::Renderer_OpenGL {

void cOGL::effect(cRefPtr<cEffect>& out, const std::string&, const std::vector<std::string>&) { out = nullptr; }
void cOGL::effectsSave(Util::cStream&) {}
void cOGL::effectsRestore(Util::cStream&) {}

}  // namespace Tarnwick::Renderer_OpenGL
