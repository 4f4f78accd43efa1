#include "scene/geometry/node_collision.h"

#include "util/object/attribute_create.h"

namespace Tarnwick::Scene {

using namespace Util;

tAttributeTable cNodeCollision::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("node", &cNodeCollision::node, &cNodeCollision::nodeSet),
      attributeDescriptionCreate("eventCollision", &cNodeCollision::eventCollision),
      attributeDescriptionCreate("eventCollisionOn", &cNodeCollision::eventCollisionOn),
      attributeDescriptionCreate("eventCollisionOff", &cNodeCollision::eventCollisionOff),
  };
  return table.entries();
}

tAttributeTable cNodePick::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("eventPick", &cNodePick::eventPick),
      attributeDescriptionCreate("eventPickOn", &cNodePick::eventPickOn),
      attributeDescriptionCreate("eventPickOff", &cNodePick::eventPickOff),
  };
  return table.entries();
}

// Not yet made by name: their stored records come with navigation.
cComponentDescription cNodeCollision::description_("Collision", &cNode::description_, nullptr,
                                                   &cNodeCollision::attributeTable);
cComponentDescription cNodePick::description_("NodePick", &cNodeCollision::description_, nullptr,
                                              &cNodePick::attributeTable);

cNodeCollision::cNodeCollision(const char* name) : cNode(name) {}

cNodeCollision::~cNodeCollision() { node_.reset(); }

uint32_t cNodeCollision::layerMask() const { return kLayerCollision; }

void cNodeCollision::nodeSet(const cRefPtr<cNode>& node) {
  node_ = node;
  notify(&description_, eAttrNode);
}

cNodePick::cNodePick(const char* name) : cNodeCollision(name) { cSceneComponent::enabledSet(true); }

cNodePick::~cNodePick() = default;

uint32_t cNodePick::layerMask() const { return kLayerPick; }

}  // namespace Tarnwick::Scene
