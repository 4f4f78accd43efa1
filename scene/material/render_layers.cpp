/*
 * Turns one layer name into its bit mask by searching a constant name table.
 */
#include "scene/material/render_layers.h"

#include "util/base/format.h"

namespace Tarnwick::Scene {

namespace {

constexpr Util::tNameValue kLayerNames[] = {
    {"None", 0},
#define TW_RENDER_LAYER_MASK(index, name) {#name, 1 << index},
    TW_RENDER_LAYERS(TW_RENDER_LAYER_MASK)
#undef TW_RENDER_LAYER_MASK
    {"Default", 1 << Renderer::kLayerFrontToBack},
    {nullptr, 0},
};

}  // namespace

std::optional<uint32_t> renderLayerMaskFind(const char* name) {
  // A miss gives -1, so "None", whose mask is 0, still counts as found.
  const int mask = name ? Util::valueFromName(name, kLayerNames, -1) : -1;
  if (mask < 0) return std::nullopt;
  return uint32_t(mask);
}

}  // namespace Tarnwick::Scene
