// The render layers: bit i of a layer mask (of materials, nodes, views and
// spatial indices) is render layer i. The names are those of ".layers"
// files and of the render-pass statistics.
#pragma once

#include <cstdint>
#include <optional>

namespace Tarnwick::Scene {

// X(name, bit number), in bit order.
#define TW_RENDER_LAYERS(X) \
  X(Back, 0)                \
  X(Environment, 1)         \
  X(Grid, 2)                \
  X(DepthOnly, 3)           \
  X(DepthOnlyDefault, 4)    \
  X(FrontToBack, 5)         \
  X(BackToFront, 6)         \
  X(ClipFill, 7)            \
  X(Front, 8)               \
  X(Highlight, 9)           \
  X(Debug, 10)              \
  X(Variable, 11)           \
  X(Occlusion, 12)          \
  X(Camera, 13)             \
  X(Light, 14)              \
  X(Reverb, 15)             \
  X(Emitter, 16)            \
  X(Pick, 17)               \
  X(Trigger, 18)            \
  X(Collision, 19)          \
  X(VisiblePick, 20)

enum eRenderLayer : int {
#define TW_RENDER_LAYER_ENUM(name, bit) eRenderLayer##name = bit,
  TW_RENDER_LAYERS(TW_RENDER_LAYER_ENUM)
#undef TW_RENDER_LAYER_ENUM
  kRenderLayerCount
};

enum : uint32_t {
#define TW_RENDER_LAYER_BIT(name, bit) kLayer##name = 1u << bit,
  TW_RENDER_LAYERS(TW_RENDER_LAYER_BIT)
#undef TW_RENDER_LAYER_BIT
};

// The name of layer i ("Back" ... "VisiblePick"); null outside 0..20.
const char* renderLayerName(int layer);

// The mask of one name, ignoring ASCII case: a layer's bit, 0 for "None",
// FrontToBack for "Default"; nothing for an unknown name.
std::optional<uint32_t> renderLayerMaskFind(const char* name);

}  // namespace Tarnwick::Scene
