// Collision and pick nodes: nodes that lend the node they wrap (usually a
// geometry node) to the collision and pick queries of navigation, in render
// layers of their own, and carry the events that navigation fires when the
// viewer bumps into them or the cursor passes over and clicks them.
//
// What is here is the wrapped node, the layers and the events. The queries
// themselves and the stored record come with navigation's picking.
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

  uint32_t layerMask() const override;

  cRefPtr<cNode> node() const { return node_; }
  void nodeSet(const cRefPtr<cNode>& node);
  // Touched, touching begins, touching ends.
  Util::cEvent* eventCollision() { return &eventCollision_; }
  Util::cEvent* eventCollisionOn() { return &eventCollisionOn_; }
  Util::cEvent* eventCollisionOff() { return &eventCollisionOff_; }

  static Util::tAttributeTable attributeTable();

 private:
  cRefPtr<cNode> node_;
  Util::cEvent eventCollision_;
  Util::cEvent eventCollisionOn_;
  Util::cEvent eventCollisionOff_;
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

  uint32_t layerMask() const override;

  // Clicked, pressed, released.
  Util::cEvent* eventPick() { return &eventPick_; }
  Util::cEvent* eventPickOn() { return &eventPickOn_; }
  Util::cEvent* eventPickOff() { return &eventPickOff_; }

  static Util::tAttributeTable attributeTable();

 private:
  Util::cEvent eventPick_;
  Util::cEvent eventPickOn_;
  Util::cEvent eventPickOff_;
};

}  // namespace Tarnwick::Scene
