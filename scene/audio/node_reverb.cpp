/*
 * Keeps a box-shaped zone and its six reverb values for other code to read; nothing here calls the
 * sound system. The values can be reached by name through the attribute table, as a block through
 * serialize, or singly through setters that store and notify. The attribute table, the enum in the
 * header and serialize all use the same order.
 */
#include "scene/audio/node_reverb.h"

#include "scene/core/notifying_setter.h"
#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;

tAttributeTable cNodeReverb::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("preDelay", &cNodeReverb::preDelay, &cNodeReverb::preDelaySet),
      attributeDescriptionCreate<1>("decayTime", &cNodeReverb::decayTime, &cNodeReverb::decayTimeSet),
      attributeDescriptionCreate<1>("stereoWidth", &cNodeReverb::stereoWidth, &cNodeReverb::stereoWidthSet),
      attributeDescriptionCreate<1>("hfDamping", &cNodeReverb::hfDamping, &cNodeReverb::hfDampingSet),
      attributeDescriptionCreate<1>("erLevel", &cNodeReverb::erLevel, &cNodeReverb::erLevelSet),
      attributeDescriptionCreate<1>("reverbLevel", &cNodeReverb::reverbLevel, &cNodeReverb::reverbLevelSet),
  };
  return table.entries();
}

cComponentDescription cNodeReverb::description_("Reverb", &cNode::description_, &createInstance<cNodeReverb>,
                                                &cNodeReverb::attributeTable);

cNodeReverb::cNodeReverb(const char* name, const Base::cBounds3<float>& zone) : cNode(name) {
  bounds_ = zone;
  // The bounds are written straight into the node's field, so the flag must be raised here to mark
  // them as changed.
  flags_ |= eFlagBoundsChanged;
}

cStream& cNodeReverb::serialize(cStream& stream) {
  cNode::serialize(stream);
  // The values go out without names, so their order is the stored format: swapping two lines would
  // read an existing stream's preDelay as its decayTime.
  stream.serialize(preDelay_);
  stream.serialize(decayTime_);
  stream.serialize(stereoWidth_);
  stream.serialize(hfDamping_);
  stream.serialize(erLevel_);
  return stream.serialize(reverbLevel_);
}

TW_NOTIFYING_SETTER(cNodeReverb, preDelaySet, float, preDelay_, eAttrPreDelay)
TW_NOTIFYING_SETTER(cNodeReverb, decayTimeSet, float, decayTime_, eAttrDecayTime)
TW_NOTIFYING_SETTER(cNodeReverb, stereoWidthSet, float, stereoWidth_, eAttrStereoWidth)
TW_NOTIFYING_SETTER(cNodeReverb, hfDampingSet, float, hfDamping_, eAttrHfDamping)
TW_NOTIFYING_SETTER(cNodeReverb, erLevelSet, float, erLevel_, eAttrErLevel)
TW_NOTIFYING_SETTER(cNodeReverb, reverbLevelSet, float, reverbLevel_, eAttrReverbLevel)

}  // namespace Tarnwick::Scene
