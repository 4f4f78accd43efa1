// Contact points: inert points with a radius that mark where a model rests
// on the ground. Editable nodes stand their models on the mean of their
// contact points.
#pragma once

#include "scene/core/node.h"

namespace Tarnwick::Scene {

class cNodeContactPoint : public cNode {
  TW_COMPONENT(cNodeContactPoint)

 public:
  enum : int { eAttrRadius };

  explicit cNodeContactPoint(const char* name = nullptr, float radius = 1.0f);

  // The node part, then the radius.
  Util::cStream& serialize(Util::cStream& stream) override;
  // FrontToBack.
  uint32_t layerMask() const override;

  float radius() const { return radius_; }
  void radiusSet(float radius);

  static Util::tAttributeTable attributeTable();

 private:
  float radius_;
};

}  // namespace Tarnwick::Scene
