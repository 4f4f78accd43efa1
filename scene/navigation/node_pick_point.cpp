/*
 * Places a point in the scene by pointer and marks it on screen with a cross. A constructed node
 * hooks its own action onto the drag event of the current controller, unless its scene is being
 * read apart, in which case currentBind has to be called afterwards. While picking_ is set, each
 * drag event casts a ray from the camera and writes the hit into target_ and targetNode_. Drawing
 * reads the point back from target_, so that value is the only link between picking and display. A
 * press of the button ends picking.
 */
#include "scene/navigation/node_pick_point.h"

#include <string_view>

#include "scene/core/application_services.h"
#include "scene/core/notifying_setter.h"
#include "scene/core/scene.h"
#include "scene/geometry/triangle_tree.h"
#include "scene/material/material.h"
#include "scene/navigation/controller.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "util/event/context.h"
#include "util/object/attribute_create.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cColour;
using Base::cVector2;
using Base::cVector3;
using Base::cVector4;

// ---- filter ----

bool cPointPickFilter::accept(cNode* node) {
  // A missing node or a null name becomes the empty string, which matches neither prefix, so
  // unnamed nodes can be picked.
  const std::string_view name = node && node->name() ? node->name() : "";
  return !name.starts_with("_GIZMO") && !name.starts_with("Ghost");
}

// ---- description ----

tAttributeTable cNodePickPoint::attributeTable() {
  // Built on the first call and kept for the whole run, so the entries returned stay valid.
  static const cAttributeTable table{
      attributeDescriptionCreate("material", &cNodePickPoint::material),
      attributeDescriptionCreate("target", &cNodePickPoint::target, &cNodePickPoint::targetSet),
      attributeDescriptionCreate("targetNode", &cNodePickPoint::targetNode, &cNodePickPoint::targetNodeSet),
      attributeDescriptionCreate("picking", &cNodePickPoint::picking, &cNodePickPoint::pickingSet),
      attributeDescriptionCreate("pickedNode", &cNodePickPoint::pickedNode, &cNodePickPoint::pickedNodeSet),
  };
  return table.entries();
}

cComponentDescription cNodePickPoint::description_("PickPoint", &cNode::description_,
                                                   &createInstance<cNodePickPoint>, &cNodePickPoint::attributeTable);

// ---- life ----

cNodePickPoint::cNodePickPoint(const char* name)
    : cNode(name), material_(new cMaterial("PickPoint", "Label")), pickAction_(this, &cNodePickPoint::pickCallback) {
  enabledSet(true);
  // While its scene is read apart, the current controller is the one the
  // file's content is about to replace.
  const cScene* joined = scene();
  if (!joined || !joined->readApart()) currentBind();
}

// Can be called repeatedly: while the bound event is alive it does nothing, so the action is not
// added twice. Once that event is gone, the next call binds to the controller current by then.
void cNodePickPoint::currentBind() {
  if (dragEvent_ && dragEventLife_->alive) return;
  // Made while no controller is current (a tool without navigation), the
  // point never follows the pointer.
  cController* controller = cController::current();
  if (!controller) return;
  dragEvent_ = controller->eventDrag();
  // Kept beside the event so that its end can be noticed: alive is tested before anything is
  // called through dragEvent_.
  dragEventLife_ = dragEvent_->life();
  cRefPtr<cAction> action(&pickAction_);
  dragEvent_->add(action, nullptr);
  // The action is a member of this node, not a heap object of its own. Giving the local reference
  // back without destroying keeps the count balanced and never deletes the member.
  action.detach()->releaseNoDestroy();
}

// The event must let go of the action before the member dies with the node; an event already gone
// is left alone.
cNodePickPoint::~cNodePickPoint() {
  if (dragEvent_ && dragEventLife_->alive) {
    cRefPtr<cAction> action(&pickAction_);
    dragEvent_->remove(action);
    action.detach()->releaseNoDestroy();
  }
}

void cNodePickPoint::namedVisit(const std::function<void(Util::cComponent*)>& visit) const {
  if (Util::cComponent* bound = target_ ? target_->object() : nullptr) visit(bound);
}

cRefPtr<cMaterial> cNodePickPoint::material() const { return material_; }
cRefPtr<cValue> cNodePickPoint::target() const { return target_; }
cRefPtr<cValue> cNodePickPoint::targetNode() const { return targetNode_; }
cRefPtr<cNode> cNodePickPoint::pickedNode() const { return pickedNode_; }

TW_NOTIFYING_SETTER(cNodePickPoint, targetSet, const cRefPtr<cValue>&, target_, eAttrTarget)
TW_NOTIFYING_SETTER(cNodePickPoint, targetNodeSet, const cRefPtr<cValue>&, targetNode_, eAttrTargetNode)
TW_NOTIFYING_SETTER(cNodePickPoint, pickingSet, bool, picking_, eAttrPicking)
TW_NOTIFYING_SETTER(cNodePickPoint, pickedNodeSet, const cRefPtr<cNode>&, pickedNode_, eAttrPickedNode)

cStream& cNodePickPoint::serialize(cStream& stream) {
  // The order of these calls is the layout in the stream, so reordering or inserting one makes
  // data written earlier unreadable.
  cNode::serialize(stream);
  serializeRef(stream, material_);
  serializeRef(stream, target_);
  serializeRef(stream, targetNode_);
  stream.serialize(picking_);
  return serializeRef(stream, pickedNode_);
}

// ---- picking ----

namespace {

// The point a hit gives: the hit itself, or qualified the corner of the hit
// triangle that carries at least half the weight (p0 when none does), in
// world space.
cVector3<float> pickedPoint(const Base::cRay<float>& ray, const tRayHit& hit, bool qualified) {
  const tTriangleRecord* triangle = hit.triangle;
  if (!qualified || !triangle) return ray.pointAt(hit.t);
  const cVector3<float>* corner = &triangle->p0;
  // The weights belong to p1 and p2, and p0 has the remainder. Weights of 0.3 and 0.6 give p2, an
  // even 0.5 and 0.5 also gives p2, and 0.3 and 0.3 stays with p0 although it carries just 0.4.
  if (hit.weight2 >= hit.weight1 && hit.weight2 >= 0.5f)
    corner = &triangle->p2;
  else if (hit.weight1 > hit.weight2 && hit.weight1 >= 0.5f)
    corner = &triangle->p1;
  // The corners are kept in the frame of the geometry hit.
  return hit.node ? Base::transformPoint(*corner, hit.node->worldTransform()) : *corner;
}

}  // namespace

void cNodePickPoint::pickCallback(cRefPtr<cContext>& context, cEvent*) {
  if (!picking_ || !context) return;
  bool button = false, qualified = false;
  cVector2<float> point(0, 0);
  cRefPtr<cNodeCamera> camera;
  context->argument("button")->get(button);
  context->argument("point")->get(point);
  context->argument("qualified")->get(qualified);
  context->argument("camera")->objectGet(camera);
  // Held: what the target's setter runs may let go of this point.
  cComponentHold hold(this);

  // There is no return here: the same event goes on to the pick below, so the point lands where
  // the press happened.
  if (button) {
    // The press places the point for the last time.
    pickingSet(false);
    if (cController* controller = cController::current()) controller->dragCaptureSet(false);
  }

  // Without a camera to cast from, or a view to pick in, nothing is hit.
  cView* view = cApplicationServices::instance().currentView();
  auto* index = view ? dynamic_cast<cIndexVisibilitySimple*>(view->visibilityIndex().get()) : nullptr;
  if (camera && index) {
    const Base::cRay<float> ray = camera->rayFromScreen(point);
    tRayHit hit;
    // Limits the pick to the length of the ray, since pointAt takes the parameter as a fraction of
    // it.
    hit.t = 1.0f;
    cPointPickFilter filter;
    if (index->pick(ray, hit, &filter) && hit.node) {
      if (target_) target_->set(pickedPoint(ray, hit, qualified));
      if (targetNode_) targetNode_->set(cRefPtr<cRefCount>(hit.node));
      return;
    }
  }
  // A miss clears the node but leaves target_ alone, so the point stays at the last place hit.
  if (targetNode_) targetNode_->set(nullptr);
}

// ---- drawing ----

void cNodePickPoint::render(cRenderContext* context, bool) {
  if (!target_ || !material_) return;
  // Validated only while the material has no effect; if there is still none afterwards, nothing is
  // queued and draw is not reached through this item.
  if (!material_->effect()) material_->validate(context->renderer());
  if (material_->effect()) context->itemAdd(material_.get(), worldPosition(), this, 0);
}

void cNodePickPoint::draw(cRenderContext* context, tRenderItem*, unsigned, int) {
  static constexpr cColour kWhite(255, 255, 255, 255);
  static constexpr cColour kYellow(0, 255, 255, 255);
  cVector3<float> point;
  if (!target_ || !target_->get(point)) return;
  Renderer::cRenderer* renderer = context->renderer();
  renderer->worldSet(worldTransform_, 0);
  cVector4<float> clip;
  renderer->transformObject(clip, point);
  // A point with w of zero or less lies at or behind the eye, where dividing by w would fail or
  // mirror it onto the screen.
  if (clip.w <= 0.0f) return;
  cVector2<float> at;
  renderer->projectObject(at, point);
  const cColour colour = picking_ ? kWhite : kYellow;
  if (!picking_)
    renderer->textDrawScreen(cVector2<float>(at.x + kNameOffset, at.y + kNameOffset), 1.0f, colour, name());
  renderer->lineDrawScreen(cVector2<float>(at.x - kCrossHalf, at.y), cVector2<float>(at.x + kCrossHalf, at.y), colour);
  renderer->lineDrawScreen(cVector2<float>(at.x, at.y - kCrossHalf), cVector2<float>(at.x, at.y + kCrossHalf), colour);
}

}  // namespace Tarnwick::Scene
