// Entry points of the OpenGL renderer plug-in.
#include "util/base/export.h"

namespace Tarnwick::Renderer {
class cRenderer;
}

// The version of the renderer interface this plug-in implements.
TW_EXPORT int Tarnwick_RendererInterface() { return 6; }

// The OpenGL renderer, with reference count 0; null when it cannot be made.
TW_EXPORT Tarnwick::Renderer::cRenderer* Tarnwick_RendererCreate(int /*layerCount*/,
                                                                 const char* const* /*layerNames*/,
                                                                 int, int) {
  return nullptr;
}

TW_EXPORT const char* Tarnwick_RendererName() { return "gl"; }
