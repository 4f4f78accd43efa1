/*
 * Answers queries for a node without content of its own by passing them to its children; a
 * disabled node stops them for its whole subtree.
 */
#include "scene/core/node_dummy.h"

namespace Tarnwick::Scene {

using namespace Util;

cComponentDescription cNodeDummy::description_("Dummy", &cNode::description_, &createInstance<cNodeDummy>, nullptr);

cNodeDummy::cNodeDummy(const char* name) : cNode(name) { enabledSet(true); }

uint32_t cNodeDummy::layerMask() const { return 0; }

bool cNodeDummy::pick(const Base::cRay<float>& ray, tRayHit& hit) {
  if (!enabled_) return false;
  bool any = false;
  for (const cRefPtr<cNode>& child : children())
    if (child->pick(ray, hit)) any = true;
  return any;
}

bool cNodeDummy::collide(const Base::cSphere<float>& sphere, tSphereContact& contact) {
  if (!enabled_ || !worldBounds_.intersectsSphere(sphere.centre, sphere.radius)) return false;
  bool any = false;
  for (const cRefPtr<cNode>& child : children())
    if (child->collide(sphere, contact)) any = true;
  return any;
}

void cNodeDummy::enabledSet(bool on) {
  cSceneComponent::enabledSet(on);
  // The qualified call bypasses a child's own enabledSet, so a child that is itself a grouping
  // node does not pass the switch further down.
  for (const cRefPtr<cNode>& child : children()) child->cSceneComponent::enabledSet(on);
}

}  // namespace Tarnwick::Scene
