/*
 * Ties a reference-held instance block to a collision node: the constructor supplies the first
 * block, the attribute table exposes its getter and setter, and the stream keeps it behind the
 * base node's record.
 */
#include "scene/geometry/node_instance_block.h"

#include "util/object/attribute_create.h"
#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;

tAttributeTable cNodeInstanceBlock::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("mInstanceBlock", &cNodeInstanceBlock::mInstanceBlock,
                                 &cNodeInstanceBlock::mInstanceBlockSet),
  };
  return table.entries();
}

cComponentDescription cNodeInstanceBlock::description_("NodeInstanceBlock", &cNodeCollision::description_,
                                                       &createInstance<cNodeInstanceBlock>,
                                                       &cNodeInstanceBlock::attributeTable);

cNodeInstanceBlock::cNodeInstanceBlock(const char* name)
    : cNodeCollision(name), mInstanceBlock_(new cInstanceBlock) {}

cNodeInstanceBlock::~cNodeInstanceBlock() = default;

void cNodeInstanceBlock::mInstanceBlockSet(const cRefPtr<cInstanceBlock>& block) {
  // Stored before the notification, so that a listener reading the attribute back gets the new
  // block. Setting the same block again still notifies.
  mInstanceBlock_ = block;
  notify(&description_, eAttrInstanceBlock);
}

cStream& cNodeInstanceBlock::serialize(cStream& stream) {
  cNodeCollision::serialize(stream);
  return serializeRef(stream, mInstanceBlock_);
}

}  // namespace Tarnwick::Scene
