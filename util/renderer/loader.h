// Choosing a renderer by name: the null renderer, or a renderer plug-in
// loaded at run time.
//
// A plug-in is the library "mobuRenderer<name>.so" in this module's folder
// or, failing that, in the install folder (the registry value InstallPath of
// the product "Viewer"); its file name is matched without regard to letter
// case, so "gl" finds mobuRendererGL.so. Names are plain ([A-Za-z0-9_]+):
// nothing else is ever turned into a file name. The plug-in exports
//
//   int Tarnwick_RendererInterface();            // must answer 6
//   cRenderer* Tarnwick_RendererCreate(int layerCount, const char* const* layerNames, int, int);
//   const char* Tarnwick_RendererName();         // not used by the loader
//
// and its renderer starts with reference count 0.
#pragma once

#include <string>

#include "util/renderer/renderer.h"

namespace Tarnwick::Renderer {

inline constexpr int kRendererInterfaceVersion = 6;

using tRendererInterfaceFunction = int (*)();
using tRendererCreateFunction = cRenderer* (*)(int layerCount, const char* const* layerNames, int, int);
using tRendererNameFunction = const char* (*)();

// The product whose install folder is searched for plug-ins.
inline constexpr const char* kRendererProductKey = "Viewer";

// "" and "none" give the null renderer. Any other name loads that plug-in
// and creates its renderer with the layer names (copied: they need not
// outlive the call) and the last two arguments; the library stays loaded
// while the renderer or any object it made is alive. On any failure `out`
// is null and the reason is logged; callers then take "none".
void loadRenderer(cRefPtr<cRenderer>& out, const std::string& name, int layerCount, const char* const* layerNames,
                  int a, int b);

// The name is non-empty and made of ASCII letters, digits and '_' only.
bool rendererNameIsPlain(const std::string& name);

}  // namespace Tarnwick::Renderer
