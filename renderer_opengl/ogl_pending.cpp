// The operations whose GL work this renderer does not have yet: transforms,
// drawing, buffers, textures and effects. Each one does nothing and answers as a failure would (no object, no passes, false), so
// callers take their fallback paths. Each moves to its own source file as
// it is written.
#include "renderer_opengl/ogl.h"

namespace Tarnwick::Renderer_OpenGL {

void cOGL::draw(const cRefPtr<cVertexBuffer>&, const cRefPtr<cIndexBuffer>&, const tDrawRange*, unsigned int, int,
                int) {}
void cOGL::boxDraw(const cBounds3<float>&, int) {}
void cOGL::trianglesDraw(const cVector3<float>*, int, int) {}
void cOGL::quadsDraw(const cVector3<float>*, int, int) {}
void cOGL::linesDraw(const cVector3<float>*, int, int) {}
void cOGL::rectDraw(const cBounds2<float>&, float, int) {}

void cOGL::lineDraw(const cVector3<float>&, const cVector3<float>&, const cColour&) {}
int cOGL::textDraw(const cVector3<float>&, float, const cColour&, const char*) { return 0; }
int cOGL::textPrintf(const cVector3<float>&, float, const cColour&, const char*, ...) { return 0; }
void cOGL::boxWireDraw(const cBounds3<float>&, const cColour&) {}
void cOGL::lineDrawWorld(const cVector3<float>&, const cVector3<float>&, const cColour&) {}
int cOGL::textDrawWorld(const cVector3<float>&, float, const cColour&, const char*) { return 0; }
int cOGL::textPrintfWorld(const cVector3<float>&, float, const cColour&, const char*, ...) { return 0; }
void cOGL::boxWireDrawWorld(const cBounds3<float>&, const cColour&, bool) {}
void cOGL::lineDrawScreen(const cVector2<float>&, const cVector2<float>&, const cColour&) {}
int cOGL::textDrawScreen(const cVector2<float>&, float, const cColour&, const char*) { return 0; }
int cOGL::textPrintfScreen(const cVector2<float>&, float, const cColour&, const char*, ...) { return 0; }
void cOGL::rectDrawScreen(const cBounds2<float>&, const cColour&) {}

void cOGL::textureCreate(cRefPtr<cTextureBuffer>& out, int, int, int, int) { out = nullptr; }
void cOGL::textureCreateVolume(cRefPtr<cTextureBuffer>& out, int, int, int, int, int) { out = nullptr; }
void cOGL::textureCreateCube(cRefPtr<cTextureBuffer>& out, int, int, int, int) { out = nullptr; }
void cOGL::textureLoad(cRefPtr<cTextureBuffer>& out, const std::string&) { out = nullptr; }
void cOGL::effect(cRefPtr<cEffect>& out, const std::string&, const std::vector<std::string>&) { out = nullptr; }
void cOGL::effectsSave(Util::cStream&) {}
void cOGL::effectsRestore(Util::cStream&) {}

}  // namespace Tarnwick::Renderer_OpenGL
