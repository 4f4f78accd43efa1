#include "scene/geometry/node_geometry.h"

#include "scene/geometry/mesh.h"
#include "scene/material/material.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Scene {

using namespace Util;

// Not yet made by name: a stored geometry node needs its whole record.
cComponentDescription cNodeGeometry::description_("Geometry", &cNode::description_, nullptr, nullptr);

// Every geometry node's cut faces can be filled.
static constexpr uint32_t kClipFill = 1u << Renderer::kLayerClipFill;

cNodeGeometry::cNodeGeometry(const char* name) : cNode(name) { cSceneComponent::enabledSet(true); }

cNodeGeometry::~cNodeGeometry() = default;

uint32_t cNodeGeometry::layerMask() const {
  uint32_t mask = 0;
  for (const tGeometryPart& part : parts_)
    if (part.material) mask |= part.material->layerMask() | kClipFill;
  return mask;
}

void cNodeGeometry::partsSet(const std::vector<tGeometryPart>& parts) {
  if (&parts != &parts_) parts_ = parts;
  Base::cBounds3<float> bounds;
  for (const tGeometryPart& part : parts_)
    if (part.mesh) bounds.extend(part.mesh->bounds());
  bounds_ = bounds;
  flags_ |= eFlagContentsChanged | eFlagBoundsChanged;
}

}  // namespace Tarnwick::Scene
