/*
 * Registers the light under the type name "Light" and exposes its four values twice: by name
 * through the attribute table, and in a fixed order through serialize.
 */
#include "scene/node/node_light.h"

#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;

tAttributeTable cNodeLight::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("point", &cNodeLight::point, &cNodeLight::pointSet),
      attributeDescriptionCreate("innerCone", &cNodeLight::innerCone, &cNodeLight::innerConeSet),
      attributeDescriptionCreate("outerCone", &cNodeLight::outerCone, &cNodeLight::outerConeSet),
      attributeDescriptionCreate("colour", &cNodeLight::colour, &cNodeLight::colourSet),
  };
  return table.entries();
}

cComponentDescription cNodeLight::description_("Light", &cNode::description_, &createInstance<cNodeLight>,
                                               &cNodeLight::attributeTable, 0);

cNodeLight::cNodeLight(const char* name) : cNode(name) {}

cNodeLight::~cNodeLight() = default;

cStream& cNodeLight::serialize(cStream& stream) {
  cNode::serialize(stream);
  // One chain serves both loading and saving, so its order is the stored layout; swapping two
  // fields would misread scenes already saved.
  return stream.serialize(point_).serialize(innerCone_).serialize(outerCone_).serialize(colour_);
}

}  // namespace Tarnwick::Scene
