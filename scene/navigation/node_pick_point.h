// Pick points: indicator nodes with which the interactive tools (clip
// volumes, measures) let the user place a point on the scene's surfaces.
//
// A pick point listens to the current controller's "eventDrag". While its
// "picking" flag is set (and the controller captures drags) it follows the
// surface under the pointer each frame, writing the point into its target
// value, until the next button press places the point for good. It draws a
// cross of two 20-pixel lines where its target lies: white while picking,
// yellow with the node's name once placed.
#pragma once

#include "scene/core/node.h"
#include "scene/geometry/index_simple.h"
#include "util/event/event.h"
#include "util/event/member_action.h"

namespace Tarnwick::Util {
class cValue;
}

namespace Tarnwick::Scene {

class cMaterial;

// Keeps the scene's editing helpers out of point picking: the gizmos (names
// beginning "_GIZMO") and ghost copies (names beginning "Ghost"). The
// comparison is exact, so "Gizmo" and "ghost" pass.
class cPointPickFilter : public cIndexFilter {
 public:
  bool accept(cNode* node) override;
};

class cNodePickPoint : public cNode {
  TW_COMPONENT(cNodePickPoint)

 public:
  // Screen pixels from the centre of the cross to its ends.
  static constexpr float kCrossHalf = 10.0f;
  // Where the name is written, right of and beyond the point.
  static constexpr float kNameOffset = 8.0f;

  enum : int { eAttrMaterial, eAttrTarget, eAttrTargetNode, eAttrPicking, eAttrPickedNode };

  // Enabled, with its own material "PickPoint" of the effect "Label", and
  // listening to the current controller's "eventDrag" (to none without a
  // current controller). Made while its scene is read apart, it listens to
  // the controller that is current once that content is taken over.
  explicit cNodePickPoint(const char* name = nullptr);
  ~cNodePickPoint() override;

  // Listens to the current controller's "eventDrag", unless it listens to
  // a controller already.
  void currentBind() override;

  // The node part, material, target, targetNode, picking, pickedNode.
  Util::cStream& serialize(Util::cStream& stream) override;
  // The component whose attribute the target is bound to.
  void namedVisit(const std::function<void(Util::cComponent*)>& visit) const override;
  // One item at the node's world position while a target is set.
  void render(cRenderContext* context, bool fullyInside) override;
  // The cross at the target's point when it lies before the eye, and the
  // name once the point is placed.
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;

  cRefPtr<cMaterial> material() const;
  // The value that receives the picked point (a Vector3f is written).
  cRefPtr<Util::cValue> target() const;
  void targetSet(const cRefPtr<Util::cValue>& target);
  // The value that is told the node hit (a Ref is written; null on a miss).
  cRefPtr<Util::cValue> targetNode() const;
  void targetNodeSet(const cRefPtr<Util::cValue>& targetNode);
  bool picking() const { return picking_; }
  void pickingSet(bool picking);
  // Kept and stored for the tools.
  cRefPtr<cNode> pickedNode() const;
  void pickedNodeSet(const cRefPtr<cNode>& node);

  // The listener on the controller's drag event. From the event's context
  // ("camera", "point", "button", "qualified"): the ray through the point
  // against the current view's visibility index (gizmos and ghosts left
  // out), the target given the hit point, or with "qualified" the hit
  // triangle's vertex that the hit lies nearest to. A press stops picking
  // and ends the controller's drag capture; the point is placed once more.
  void pickCallback(cRefPtr<Util::cContext>& context, Util::cEvent* from);

  static Util::tAttributeTable attributeTable();

 private:
  cRefPtr<cMaterial> material_;
  cRefPtr<Util::cValue> target_;
  cRefPtr<Util::cValue> targetNode_;
  bool picking_ = false;
  cRefPtr<cNode> pickedNode_;
  Util::cActionMember<cNodePickPoint> pickAction_;
  // The drag event listened to, and whether it still exists: the
  // controller may go first.
  Util::cEvent* dragEvent_ = nullptr;
  cRefPtr<Util::cEventLife> dragEventLife_;
};

}  // namespace Tarnwick::Scene
