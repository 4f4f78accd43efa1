/*
 * Adds a radius to the plain node: stored after the node's own part, published as an attribute,
 * and announced to listeners by radiusSet, while the constructor sets it silently.
 */
#include "scene/node/node_contact_point.h"

#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;

tAttributeTable cNodeContactPoint::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("radius", &cNodeContactPoint::radius, &cNodeContactPoint::radiusSet),
  };
  return table.entries();
}

cComponentDescription cNodeContactPoint::description_("ContactPoint", &cNode::description_,
                                                      &createInstance<cNodeContactPoint>,
                                                      &cNodeContactPoint::attributeTable);

cNodeContactPoint::cNodeContactPoint(const char* name, float radius) : cNode(name), radius_(radius) {}

cStream& cNodeContactPoint::serialize(cStream& stream) {
  // The node part has to stay first, as the order is the stored layout.
  cNode::serialize(stream);
  return stream.serialize(radius_);
}

uint32_t cNodeContactPoint::layerMask() const { return kLayerMaskDefault; }

void cNodeContactPoint::radiusSet(float radius) {
  // Any value is accepted, and listeners are notified even when it is unchanged.
  radius_ = radius;
  notify(&description_, eAttrRadius);
}

}  // namespace Tarnwick::Scene
