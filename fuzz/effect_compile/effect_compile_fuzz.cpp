// Effect text from outside compiled into an effect on Mesa (EGL
// surfaceless): it builds or gives null, and whatever builds answers every
// query and draws its passes' set-up without reading past its records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/window/window_headless.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_effect_cgfx.h"

namespace {

using namespace Tarnwick;
using namespace Tarnwick::Renderer_OpenGL;

cOGL* renderer() {
  static cOGL* made = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    static Platform::cWindowHeadless window(8, 8);
    auto* r = new cOGL(Renderer::kRenderLayerCount, Renderer::kRenderLayerNames);
    r->addRef();
    if (!r->init(const_cast<Platform::tWindowDrawable*>(window.drawable()), 0x23)) std::abort();
    return r;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text = "//CGFX\n" + std::string(reinterpret_cast<const char*>(data), size);
  Util::cRefPtr<cEffect> effect = effectCompile(renderer(), text, "cgfx", {});
  if (!effect) return 0;
  auto* own = static_cast<cOGLEffectCgFX*>(effect.get());
  volatile size_t sum = 0;
  for (int p = -1; p <= own->passCount(); ++p) {
    sum = sum + own->passLayer(p) + size_t(own->passStreamCount(p));
    for (int s = 0; s < own->passStreamCount(p); ++s) sum = sum + size_t(own->passStream(p, s));
    if (const char* name = own->passName(p)) sum = sum + name[0];
    if (const char* note = own->passAnnotation(p, "Layer")) sum = sum + note[0];
  }
  for (int i = -1; i <= own->parameterCount(); ++i) {
    if (const char* name = own->parameterName(i)) sum = sum + size_t(own->parameterFind(name));
    if (const char* semantic = own->parameterSemantic(i)) sum = sum + size_t(own->parameterFindBySemantic(semantic));
    if (const char* file = own->parameterAnnotation(i, "File")) sum = sum + file[0];
    sum = sum + own->parameterWord(i) + size_t(own->parameterType(i));
  }
  own->describe();
  // The set-up of every pass, as a draw outside a pass makes it.
  const int passes = own->renderBegin();
  for (int p = 0; p < passes; ++p) {
    own->passStateSet(p);
    own->passParametersApply(p);
    own->passTexturesUnbind(p);
    own->passStateReset(p);
  }
  own->renderEnd();
  return 0;
}
