// The plain grouping node. It draws nothing (no render layers), forwards
// pick and collision queries to its children, and switches itself and its
// direct children on and off together. The scene's root "World" is one.
#pragma once

#include "scene/core/node.h"

namespace Tarnwick::Scene {

class cNodeDummy : public cNode {
  TW_COMPONENT(cNodeDummy)

 public:
  // Starts enabled, unlike a plain node.
  explicit cNodeDummy(const char* name = nullptr);

  uint32_t layerMask() const override;
  // False when disabled; else every child is asked, even after a hit.
  bool pick(const Base::cRay<float>& ray, tRayHit& hit) override;
  // False when disabled or when the sphere misses the world bounds; else
  // every child is asked.
  bool collide(const Base::cSphere<float>& sphere, tSphereContact& contact) override;

  // Sets the enabled flag of this node and of its direct children;
  // grandchildren keep their own.
  void enabledSet(bool on);
};

}  // namespace Tarnwick::Scene
