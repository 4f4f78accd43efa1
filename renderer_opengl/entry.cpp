// Entry points of the OpenGL renderer plug-in: the only symbols it exports.
#include "util/base/export.h"
#include "util/renderer/loader.h"

using Tarnwick::Renderer::cRenderer;

// The version of the renderer interface this plug-in implements.
TW_EXPORT int Tarnwick_RendererInterface() { return Tarnwick::Renderer::kRendererInterfaceVersion; }

// The OpenGL renderer, with reference count 0; null when it cannot be made
// (for now always: the renderer is not built yet).
TW_EXPORT cRenderer* Tarnwick_RendererCreate(int /*layerCount*/, const char* const* /*layerNames*/, int, int) {
  return nullptr;
}

TW_EXPORT const char* Tarnwick_RendererName() { return "gl"; }
