// Entry points of the OpenGL renderer plug-in: the only symbols it exports.
#include <new>

#include "renderer_opengl/ogl.h"
#include "util/base/export.h"
#include "util/renderer/loader.h"

using Tarnwick::Renderer::cRenderer;

// The version of the renderer interface this plug-in implements.
TW_EXPORT int Tarnwick_RendererInterface() { return Tarnwick::Renderer::kRendererInterfaceVersion; }

// The OpenGL renderer, with reference count 0 and no context until its init;
// null when it cannot be allocated. It keeps the layer names by pointer: the
// loader keeps them alive as long as the renderer.
TW_EXPORT cRenderer* Tarnwick_RendererCreate(int layerCount, const char* const* layerNames, int, int) {
  return new (std::nothrow) Tarnwick::Renderer_OpenGL::cOGL(layerCount, layerNames);
}

TW_EXPORT const char* Tarnwick_RendererName() { return "gl"; }
