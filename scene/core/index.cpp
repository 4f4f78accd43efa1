#include "scene/core/index.h"

namespace Tarnwick::Scene {

Util::cComponentDescription cIndex::description_("Index", &cSceneComponent::description_, nullptr, nullptr);

}  // namespace Tarnwick::Scene
