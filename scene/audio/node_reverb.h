// Reverb zones: boxes of the scene in which the listener hears a reverb of
// their own. The zone is the node's own bounds, placed by its world
// transform; the audio index switches the sound system's reverb as the
// listener enters and leaves zones.
#pragma once

#include "scene/core/node.h"

namespace Tarnwick::Scene {

class cNodeReverb : public cNode {
  TW_COMPONENT(cNodeReverb)

 public:
  enum : int { eAttrPreDelay, eAttrDecayTime, eAttrStereoWidth, eAttrHfDamping, eAttrErLevel, eAttrReverbLevel };

  // The Reverb render layer, which only the audio index collects.
  static constexpr uint32_t kLayerReverb = 0x8000;

  // The zone becomes the node's bounds. A zone made by type name has empty
  // bounds and is in no zone's way.
  explicit cNodeReverb(const char* name = nullptr, const Base::cBounds3<float>& zone = Base::cBounds3<float>());

  // The node part, then the six reverb values in attribute order.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override { return kLayerReverb; }
  // A zone has no visible form.
  void render(cRenderContext*, bool) override {}
  void draw(cRenderContext*, tRenderItem*, unsigned, int) override {}

  float preDelay() const { return preDelay_; }
  void preDelaySet(float value);
  float decayTime() const { return decayTime_; }
  void decayTimeSet(float value);
  float stereoWidth() const { return stereoWidth_; }
  void stereoWidthSet(float value);
  float hfDamping() const { return hfDamping_; }
  void hfDampingSet(float value);
  float erLevel() const { return erLevel_; }
  void erLevelSet(float value);
  float reverbLevel() const { return reverbLevel_; }
  void reverbLevelSet(float value);

  static Util::tAttributeTable attributeTable();

 private:
  float preDelay_ = 0.0f;
  float decayTime_ = 0.0f;
  float stereoWidth_ = 0.0f;
  float hfDamping_ = 0.0f;
  float erLevel_ = 0.0f;
  float reverbLevel_ = 0.0f;
};

}  // namespace Tarnwick::Scene
