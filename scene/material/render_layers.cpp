#include "scene/material/render_layers.h"

#include "util/base/format.h"

namespace Tarnwick::Scene {

namespace {

constexpr Util::tNameValue kLayerNames[] = {
    {"None", 0},
#define TW_RENDER_LAYER_NAME(name, bit) {#name, 1 << bit},
    TW_RENDER_LAYERS(TW_RENDER_LAYER_NAME)
#undef TW_RENDER_LAYER_NAME
    {"Default", int(kLayerFrontToBack)},
    {nullptr, 0},
};

}  // namespace

const char* renderLayerName(int layer) {
  return layer >= 0 && layer < kRenderLayerCount ? kLayerNames[layer + 1].name : nullptr;
}

std::optional<uint32_t> renderLayerMaskFind(const char* name) {
  const int mask = name ? Util::valueFromName(name, kLayerNames, -1) : -1;
  if (mask < 0) return std::nullopt;
  return uint32_t(mask);
}

}  // namespace Tarnwick::Scene
