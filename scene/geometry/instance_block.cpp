/*
 * Gives a repeated mesh's block its attribute table, its stored record and its random placement
 * draws. One field list generates both the table and the record, so a setting added to that list
 * enters both at the same place. The draws of all blocks come from one shared generator, so the
 * order of the calls decides which numbers a copy gets.
 */
#include "scene/geometry/instance_block.h"

#include "util/object/attribute_create.h"
#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;

tAttributeTable cInstanceBlock::attributeTable() {
  static const cAttributeTable table{
#define TW_INSTANCE_BLOCK_ATTRIBUTE(T, stem, initial) \
  attributeDescriptionCreate("m" #stem, &cInstanceBlock::m##stem, &cInstanceBlock::m##stem##Set),
      TW_INSTANCE_BLOCK_FIELDS(TW_INSTANCE_BLOCK_ATTRIBUTE)
#undef TW_INSTANCE_BLOCK_ATTRIBUTE
  };
  return table.entries();
}

// Made by name, so that an object stream can bring back the block a node
// was saved with.
cComponentDescription cInstanceBlock::description_("InstanceBlock", &cSceneComponent::description_,
                                                   &createInstance<cInstanceBlock>, &cInstanceBlock::attributeTable);

cInstanceBlock::cInstanceBlock(const char* name) : cSceneComponent(name) {}

cInstanceBlock::~cInstanceBlock() = default;

cStream& cInstanceBlock::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
// Nothing but the order marks a field here, so reordering the list changes the layout of the
// stored record.
#define TW_INSTANCE_BLOCK_SERIALIZE(T, stem, initial) stream.serialize(m##stem##_);
  TW_INSTANCE_BLOCK_FIELDS(TW_INSTANCE_BLOCK_SERIALIZE)
#undef TW_INSTANCE_BLOCK_SERIALIZE
  return stream;
}

std::mt19937& instancePlacementRandom() {
  // Default-seeded on the first call, so the sequence is fixed even before a mesh seeds it.
  static std::mt19937 generator;
  return generator;
}

namespace {

// Per axis: r in 0 .. 65534, then r steps of (max - min) / 65535 from min,
// the step in single precision.
Base::cVector3<float> randomBetween(const Base::cVector3<float>& min, const Base::cVector3<float>& max) {
  std::mt19937& generator = instancePlacementRandom();
  Base::cVector3<float> v;
  for (int i = 0; i < 3; ++i) {
    const auto r = float(generator() % 65535u);
    const float step = (max[i] - min[i]) / 65535.0f;
    // With min 2, max 4 and r 13107 this gives about 2.4. Equal limits give min, yet still use up
    // a draw.
    v[i] = r * step + min[i];
  }
  return v;
}

}  // namespace

Base::cVector3<float> cInstanceBlock::randomTranslate() const { return randomBetween(mTranslateMin_, mTranslateMax_); }
Base::cVector3<float> cInstanceBlock::randomRotate() const { return randomBetween(mRotateMin_, mRotateMax_); }
Base::cVector3<float> cInstanceBlock::randomScale() const { return randomBetween(mScaleMin_, mScaleMax_); }

}  // namespace Tarnwick::Scene
