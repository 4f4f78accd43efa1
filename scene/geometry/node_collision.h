// Collision, pick and trigger nodes: nodes that lend the node they wrap
// (usually a geometry node) to the collision and pick queries of
// navigation. Each lies in a render layer of its own, so that a collision
// index collects it, answers ray and sphere queries through the wrapped
// node and claims the hits as its own, and carries the events that
// navigation fires when the viewer bumps into it or the cursor passes over
// and clicks it. None of them draws anything.
//
// The events are named after the node: "CollisionRoot.<name>" with its
// children "On" and "Off", and for pick nodes also "PickRoot.<name>" with
// its "On" and "Off". Nodes of one name share the full names; the event
// index keeps the first and only ever removes an event's own entry.
#pragma once

#include "scene/core/node.h"
#include "util/event/event.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Scene {

class cNodeCollision : public cNode {
  TW_COMPONENT(cNodeCollision)

 public:
  // The Collision render layer.
  static constexpr uint32_t kLayerCollision = 1u << Renderer::kLayerCollision;

  enum : int { eAttrNode, eAttrEventCollision, eAttrEventCollisionOn, eAttrEventCollisionOff };

  // Starts disabled, like any scene component.
  explicit cNodeCollision(const char* name = nullptr);
  ~cNodeCollision() override;

  // The node part, the wrapped node, the three events.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override;
  // While enabled and wrapping a node: the wrapped node's answer, and on a
  // hit this node becomes the record's node.
  bool pick(const Base::cRay<float>& ray, tRayHit& hit) override;
  bool collide(const Base::cSphere<float>& sphere, tSphereContact& contact) override;

  cRefPtr<cNode> node() const { return node_; }
  void nodeSet(const cRefPtr<cNode>& node);
  // Touched (fired by its children only), touching begins, touching ends.
  Util::cEventNamed* eventCollision() { return &eventCollision_; }
  Util::cEventNamed* eventCollisionOn() { return &eventCollisionOn_; }
  Util::cEventNamed* eventCollisionOff() { return &eventCollisionOff_; }

  static Util::tAttributeTable attributeTable();

 protected:
  // Registers an event family under `root`.<leaf>: the event itself and
  // its "On" and "Off".
  static void eventsName(Util::cEventNamed& event, Util::cEventNamed& on, Util::cEventNamed& off, const char* root,
                         const char* leaf);

 private:
  cRefPtr<cNode> node_;
  Util::cEventNamed eventCollision_;
  Util::cEventNamed eventCollisionOn_;
  Util::cEventNamed eventCollisionOff_;
  // Set while a query runs through the wrapped node: a node that wraps
  // itself, or an ancestor of itself, answers false instead of recursing.
  bool querying_ = false;
};

class cNodePick : public cNodeCollision {
  TW_COMPONENT(cNodePick)

 public:
  // The Pick render layer.
  static constexpr uint32_t kLayerPick = 1u << Renderer::kLayerPick;

  enum : int { eAttrEventPick, eAttrEventPickOn, eAttrEventPickOff };

  // Starts enabled.
  explicit cNodePick(const char* name = nullptr);
  ~cNodePick() override;

  // The collision node's record, then the three pick events.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override;

  // Clicked (fired by its children only), pressed, released.
  Util::cEventNamed* eventPick() { return &eventPick_; }
  Util::cEventNamed* eventPickOn() { return &eventPickOn_; }
  Util::cEventNamed* eventPickOff() { return &eventPickOff_; }

  static Util::tAttributeTable attributeTable();

 private:
  Util::cEventNamed eventPick_;
  Util::cEventNamed eventPickOn_;
  Util::cEventNamed eventPickOff_;
};

// A collision node of the Trigger layer: a volume walked through.
class cNodeTrigger : public cNodeCollision {
  TW_COMPONENT(cNodeTrigger)

 public:
  static constexpr uint32_t kLayerTrigger = 1u << Renderer::kLayerTrigger;

  // Starts disabled.
  explicit cNodeTrigger(const char* name = nullptr);
  ~cNodeTrigger() override;

  uint32_t layerMask() const override;
};

}  // namespace Tarnwick::Scene
