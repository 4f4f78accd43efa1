// A light: the parameters of a point or spot light, kept and stored for the
// effects that read them. It is never drawn, and its setters tell nobody.
#pragma once

#include "scene/core/node.h"
#include "util/math/colour.h"

namespace Tarnwick::Scene {

class cNodeLight : public cNode {
  TW_COMPONENT(cNodeLight)

 public:
  // The Light render layer, which no view draws.
  static constexpr uint32_t kLayerMask = 0x4000;
  // A full turn: no cone.
  static constexpr float kFullCone = 6.2831855f;

  explicit cNodeLight(const char* name = nullptr);
  ~cNodeLight() override;

  // The node part, point, the two cones, the colour.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override { return kLayerMask; }

  bool point() const { return point_; }
  void pointSet(bool point) { point_ = point; }
  // Cone angles in radians.
  float innerCone() const { return innerCone_; }
  void innerConeSet(float angle) { innerCone_ = angle; }
  float outerCone() const { return outerCone_; }
  void outerConeSet(float angle) { outerCone_ = angle; }
  Base::cColour colour() const { return colour_; }
  void colourSet(Base::cColour colour) { colour_ = colour; }

  static Util::tAttributeTable attributeTable();

 private:
  bool point_ = false;
  float innerCone_ = kFullCone;
  float outerCone_ = kFullCone;
  Base::cColour colour_{255, 255, 255, 0};
};

}  // namespace Tarnwick::Scene
