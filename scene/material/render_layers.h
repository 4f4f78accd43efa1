// Render-layer masks read from text: the renderer's layer names (bit i is
// layer i), "None" for no layer and "Default" for FrontToBack.
#pragma once

#include <cstdint>
#include <optional>

#include "util/renderer/renderer.h"

namespace Tarnwick::Scene {

// The mask of one name, ignoring ASCII case; nothing for an unknown name.
std::optional<uint32_t> renderLayerMaskFind(const char* name);

}  // namespace Tarnwick::Scene
