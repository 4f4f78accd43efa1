/*
 * Keeps the scene visible only inside a turnable box and lets that box be resized by dragging
 * gizmo handles. Planes, outline and handle transforms are all worked out from the centre,
 * half-extents and rotation. A press on a handle's pick node stores the starting values and adds
 * the drag action to the controller; each drag then goes back through the setters, which notify
 * and move the handles. The box owns its actions, so they must leave the events before it goes.
 */
#include "scene/clip/clip_box.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "scene/clip/clip_guide.h"
#include "scene/core/application_services.h"
#include "scene/core/node_dummy.h"
#include "scene/core/node_merged_scene.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/material/material_features.h"
#include "scene/navigation/controller.h"
#include "scene/render/camera.h"
#include "util/event/context.h"
#include "util/renderer/renderer.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cMatrix4;
using Base::cVector2;
using Base::cVector3;
using Base::cVector4;

namespace {

// The handles by number; the names follow the gizmo file's own axes, the
// axes are the engine's.
struct tHandle {
  const char* name;
  cVector3<float> axis;
};
// Handles stand in pairs, + before -, so (handle - 1) / 2 gives the engine axis: 3 and 4 both give
// 1, which is y. handleDragged() relies on this order. The file's Z is the engine's y and its Y
// the engine's -z, hence GizmoBox_NY along +z.
constexpr tHandle kHandles[cClipBox::kHandleCount] = {
    {"", {0, 0, 0}},
    {"GizmoBox_PX", {1, 0, 0}},
    {"GizmoBox_NX", {-1, 0, 0}},
    {"GizmoBox_PZ", {0, 1, 0}},
    {"GizmoBox_NZ", {0, -1, 0}},
    {"GizmoBox_NY", {0, 0, 1}},
    {"GizmoBox_PY", {0, 0, -1}},
};
// Pick nodes are named this followed by the handle's name.
constexpr const char* kPickPrefix = "Pick_";
// Must equal the length of kPickPrefix, since names are cut here: "Pick_GizmoBox_PX" leaves
// "GizmoBox_PX".
constexpr size_t kPickPrefixLength = 5;

float component(const cVector3<float>& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

template <class T>
cRefPtr<T> argumentObject(const cRefPtr<cContext>& context, const char* name) {
  cRefPtr<T> object;
  if (context)
    if (const cRefPtr<cValue> value = context->argument(name)) value->objectGet(object);
  return object;
}

}  // namespace

tAttributeTable cClipBox::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("centre", &cClipBox::centre, &cClipBox::centreSet),
      attributeDescriptionCreate<1>("size", &cClipBox::size, &cClipBox::sizeSet),
      attributeDescriptionCreate<1>("rotation", &cClipBox::rotation, &cClipBox::rotationSet),
      attributeDescriptionCreate<1>("showGuide", &cClipBox::showGuide, &cClipBox::showGuideSet),
      attributeDescriptionCreate("pickCentre", &cClipBox::pickCentre),
      attributeDescriptionCreate("guide", &cClipBox::guide),
      attributeDescriptionCreate("handleMaterial", &cClipBox::handleMaterial),
      attributeDescriptionCreate("handles", &cClipBox::handles),
  };
  return table.entries();
}

cComponentDescription cClipBox::description_("Box", &cClip::description_, &createInstance<cClipBox>,
                                             &cClipBox::attributeTable, 0, &createStreamMade<cClipBox>);

void cClipBox::actionsMake() {
  pickAction_ = std::make_unique<tAction>(this, &cClipBox::handlePicked);
  releaseAction_ = std::make_unique<tAction>(this, &cClipBox::handleReleased);
  dragAction_ = std::make_unique<tAction>(this, &cClipBox::handleDragged);
}

// Makes no companions, as serialize() brings them in. The false flag makes the first
// handlesUpdate() fetch the bases from the gizmo file, since a stored handle's transform may
// already include its placement.
cClipBox::cClipBox(tStreamMade) : handleBasesKnown_(false) { actionsMake(); }

// The handle material and the dummy node must exist before gizmoLoad(), which hangs the merged
// scene under the one and gives its parts the other. No handle is placed here; the first setter
// call does that.
cClipBox::cClipBox(const char* name) : cClip(name) {
  // The companions and the actions hold this box while it is made.
  cComponentHold hold(this);
  actionsMake();

  const cRefPtr<cNode> world = worldRoot();
  pickCentre_ = pickPointCreate("Centre", attributeValue("centre"));
  guide_ = new cNodeClipPlaneGuide("Clip_Guide");
  guide_->clipSet(cRefPtr<cClip>(this));
  if (world) guide_->parentSet(world);
  handleMaterial_ = new cMaterial("HandleMaterial", "ClipHandle");
  handles_ = new cNodeDummy("ClipBox-Gizmo");
  gizmoLoad();
  guidesShow(false);
}

void cClipBox::subscriptionsDrop() {
  for (auto& [event, action] : subscriptions_) {
    cRefPtr<cAction> held(action);
    event->remove(held);
    // The unique_ptr owns the action, so this temporary reference is given back without destroying
    // it.
    held.detach()->releaseNoDestroy();
  }
  subscriptions_.clear();
  // Cleared last: the events used above belong to these nodes, and this may be the last reference
  // to them.
  pickHolders_.clear();
}

cClipBox::~cClipBox() {
  // The pick nodes and the controller may outlive the box: none of their
  // events may call it any more.
  subscriptionsDrop();
  {
    // The current controller need not be the one that started the drag, so the action is taken off
    // both.
    cRefPtr<cAction> drag(dragAction_.get());
    if (cController* current = cController::current()) current->eventDrag()->remove(drag);
    if (dragController_) dragController_->eventDrag()->remove(drag);
    drag.detach()->releaseNoDestroy();
  }
  if (dragController_ && activeHandle_) dragController_->dragCaptureSet(false);
  companionDetach(pickCentre_);
  if (guide_) {
    // The guide's clip can also be set from outside, so the link is cleared only while it still
    // points here.
    if (guide_->clipPointer() == this) guide_->clipSet(nullptr);
    companionDetach(guide_);
  }
  companionDetach(handles_);
}

// ---- attributes ----

void cClipBox::centreSet(const cVector3<float>& centre) {
  centre_ = centre;
  notify(&description_, eAttrCentre);
  handlesUpdate();
}

void cClipBox::sizeSet(const cVector3<float>& size) {
  size_ = size;
  notify(&description_, eAttrSize);
  handlesUpdate();
}

void cClipBox::rotationSet(float degrees) {
  rotation_ = degrees;
  notify(&description_, eAttrRotation);
  handlesUpdate();
}

void cClipBox::showGuideSet(bool show) {
  showGuide_ = show;
  notify(&description_, eAttrShowGuide);
  if (guide_) guide_->enabledSet(show);
}

cRefPtr<cNode> cClipBox::pickCentre() const { return pickCentre_; }
cRefPtr<cNodeClipPlaneGuide> cClipBox::guide() const { return guide_; }
cRefPtr<cMaterial> cClipBox::handleMaterial() const { return handleMaterial_; }
cRefPtr<cNode> cClipBox::handles() const { return handles_; }

// Handles are hidden by taking them out of the world, while the pick point and the guide are only
// disabled. With no world to join, showing leaves the handles where they are.
void cClipBox::guidesShow(bool show) {
  if (pickCentre_) pickCentre_->enabledSet(show);
  if (guide_) guide_->enabledSet(show);
  if (!handles_) return;
  if (!show) {
    handles_->parentSet(nullptr);
  } else if (const cRefPtr<cNode> world = worldRoot()) {
    handles_->parentSet(world);
  }
}

// ---- geometry ----

cMatrix4<float> cClipBox::frame() const {
  // Matrices apply from left to right. With centre (10, 0, 0) and 180 degrees the box's middle
  // lands on (10, 0, 0); in the other order the rotation would swing it to (-10, 0, 0).
  return clipRotation(rotation_) * cMatrix4<float>::translation(centre_.x, centre_.y, centre_.z);
}

std::array<cVector4<float>, 6> cClipBox::planes() const {
  const cMatrix4<float> m = frame();
  std::array<cVector4<float>, 6> out;
  const float sx = size_.x, sy = size_.y, sz = size_.z;
  if (sx != 0.0f && sy != 0.0f && sz != 0.0f) {
    const cVector3<float> p[8] = {
        transformPoint(cVector3<float>(sx, sy, sz), m),    transformPoint(cVector3<float>(-sx, sy, sz), m),
        transformPoint(cVector3<float>(sx, -sy, sz), m),   transformPoint(cVector3<float>(sx, sy, -sz), m),
        transformPoint(cVector3<float>(-sx, -sy, -sz), m), transformPoint(cVector3<float>(sx, -sy, -sz), m),
        transformPoint(cVector3<float>(-sx, sy, -sz), m),  transformPoint(cVector3<float>(-sx, -sy, sz), m),
    };
    // Three corners per face, in the order +z, +x, +y, -z, -x, -y, all wound the same way as seen
    // from outside. Swapping two corners of a face would flip its plane and cut away the inside.
    static constexpr int kFaces[6][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {4, 6, 5}, {4, 7, 6}, {4, 5, 7}};
    for (int i = 0; i < 6; ++i) {
      const Base::cPlane<float> plane = Base::planeFromPoints(p[kFaces[i][0]], p[kFaces[i][1]], p[kFaces[i][2]]);
      out[size_t(i)] = cVector4<float>(plane.a, plane.b, plane.c, plane.d);
    }
    return out;
  }
  // A flat box has collinear corners: each face faces in along its axis
  // instead, so that a zero extent keeps nothing rather than giving NaN.
  const cVector3<float> axes[3] = {transformPoint(cVector3<float>(1, 0, 0), clipRotation(rotation_)),
                                   transformPoint(cVector3<float>(0, 1, 0), clipRotation(rotation_)),
                                   transformPoint(cVector3<float>(0, 0, 1), clipRotation(rotation_))};
  static constexpr int kAxis[3] = {2, 0, 1};  // +z, +x, +y faces first
  for (int i = 0; i < 3; ++i) {
    const cVector3<float> u = axes[kAxis[i]];
    const float half = std::fabs(component(size_, kAxis[i]));
    // With no rotation, centre (10, 0, 0) and size (5, 0, 5), c is 10 for x: the planes (-1, 0, 0,
    // 15) and (1, 0, 0, -5) keep x from 5 to 15. On y half is 0, so both planes meet at y = 0.
    const float c = Base::dot(u, centre_);
    // Inside the + face: (p - centre).u < half; inside the - face: > -half.
    out[size_t(i)] = cVector4<float>(-u.x, -u.y, -u.z, c + half);
    out[size_t(i + 3)] = cVector4<float>(u.x, u.y, u.z, half - c);
  }
  return out;
}

// Each group of four goes round the edge of its face, because guideDraw() hands the array to
// quadsDraw() as it is.
std::array<cVector3<float>, 24> cClipBox::outline() const {
  const float x = size_.x, y = size_.y, z = size_.z;
  const std::array<cVector3<float>, 24> corners = {{
      {-x, y, z},   {x, y, z},   {x, -y, z},   {-x, -y, z},    // +z
      {-x, y, z},   {-x, y, -z}, {x, y, -z},   {x, y, z},      // +y
      {-x, y, -z},  {-x, -y, -z}, {x, -y, -z}, {x, y, -z},     // -z
      {-x, -y, -z}, {-x, -y, z}, {x, -y, z},   {x, -y, -z},    // -y
      {x, -y, z},   {x, y, z},   {x, y, -z},   {x, -y, -z},    // +x
      {-x, -y, -z}, {-x, y, -z}, {-x, y, z},   {-x, -y, z},    // -x
  }};
  const cMatrix4<float> m = frame();
  std::array<cVector3<float>, 24> out;
  for (size_t i = 0; i < corners.size(); ++i) out[i] = transformPoint(corners[i], m);
  return out;
}

void cClipBox::rendererApply(cView* view, Renderer::cRenderer* renderer, Renderer::cTarget*) {
  if (!renderer) return;
  const std::array<cVector4<float>, 6> p = planes();
  renderer->clipPlanesSet(p.data(), 6);
  clipFillSet(view);
}

void cClipBox::guideDraw(cView*, Renderer::cRenderer* renderer, Renderer::cTarget*) {
  if (!renderer) return;
  const std::array<cVector3<float>, 24> corners = outline();
  renderer->quadsDraw(corners.data(), 24, 0);
}

cRefPtr<cShader> cClipBox::shadeTreeWrap(cMaterial* owner, const cRefPtr<cShader>& colour) {
  return applyClipBox(cRefPtr<cComponent>(owner), colour);
}

// ---- the gizmo ----

int cClipBox::handleIndex(const char* name) {
  if (!name) return 0;
  for (int i = 1; i < kHandleCount; ++i)
    if (strcasecmp(name, kHandles[i].name) == 0) return i;
  return 0;
}

cVector3<float> cClipBox::handleAxis(int handle) {
  return handle > 0 && handle < kHandleCount ? kHandles[handle].axis : cVector3<float>(0, 0, 0);
}

cRefPtr<cNode> cClipBox::gizmoMerge() {
  // The gizmo file is read while the box is made, so a gizmo file that
  // holds a clip box would load itself again and again: the boxes it holds
  // get no handles.
  static bool loading = false;
  if (loading) {
    logError("Gizmo %s holds a clip box of its own; that box gets no handles\n", kGizmoFile);
    return nullptr;
  }
  const cRefPtr<cFile> file = cFileManager::instance()->open(kGizmoFile, 0, 0);
  if (!file) {
    logError("Could not open gizmo %s\n", kGizmoFile);
    return nullptr;
  }
  cRefPtr<cNodeMergedScene> merged;
  bool loaded;
  {
    // Clears the flag on every way out of the block, an exception included; left set, it would
    // deny handles to later boxes.
    struct tLoading {
      tLoading() { loading = true; }
      ~tLoading() { loading = false; }
    } guard;
    loaded = cApplicationServices::instance().sceneMerge(file, nullptr, kGizmoFile, &merged);
  }
  if (!loaded) logError("Could not load gizmo %s\n", kGizmoFile);
  // Unhooked so that the caller decides its place: gizmoLoad() hangs it under the dummy node,
  // while handlesUpdate() only reads it and lets it go.
  if (merged) merged->parentSet(nullptr);
  return merged;
}

void cClipBox::gizmoLoad() {
  if (const cRefPtr<cNode> merged = gizmoMerge()) merged->parentSet(handles_);
  gizmoBuild(handles_);
}

// The event is remembered as a raw pointer, so callers must first put its pick node into
// pickHolders_.
void cClipBox::subscribe(cEvent* event, tAction* action) {
  cRefPtr<cAction> held(action);
  event->add(held, nullptr);
  subscriptions_.emplace_back(event, action);
}

void cClipBox::gizmoBuild(const cRefPtr<cNode>& node) {
  if (!node) return;
  auto* geometry = dynamic_cast<cNodeGeometry*>(node.get());
  if (geometry && std::strncmp(node->name(), kHandlePrefix, std::strlen(kHandlePrefix)) == 0) {
    // A name with the prefix but no known handle, such as "GizmoBox_X", gives 0: it still gets the
    // material and a pick node, but handlePicked() starts no drag for it.
    const int a = handleIndex(node->name());
    // Recorded before any placing, because handlesUpdate() overwrites the node's transform.
    handleBases_[size_t(a)] = node->transform();
    std::vector<tGeometryPart> parts = geometry->parts();
    for (tGeometryPart& part : parts) part.material = handleMaterial_;
    geometry->partsSet(parts);
    const std::string pickName = std::string(kPickPrefix) + node->name();
    cRefPtr<cNodePick> pick(new cNodePick(pickName.c_str()));
    pick->nodeSet(node);
    if (const cRefPtr<cNode> parent = node->parent()) pick->parentSet(parent);
    // The box keeps the pick node while it listens to its events.
    pickHolders_.push_back(pick);
    subscribe(pick->eventPickOn(), pickAction_.get());
    subscribe(pick->eventPickOff(), releaseAction_.get());
  }
  for (const cRefPtr<cNode>& child : node->children()) gizmoBuild(child);
}

void cClipBox::handleBasesRecord(const cRefPtr<cNode>& node) {
  if (!node) return;
  if (dynamic_cast<cNodeGeometry*>(node.get()) &&
      std::strncmp(node->name(), kHandlePrefix, std::strlen(kHandlePrefix)) == 0)
    handleBases_[size_t(handleIndex(node->name()))] = node->transform();
  for (const cRefPtr<cNode>& child : node->children()) handleBasesRecord(child);
}

// Stored handles bring their pick nodes along, so none are made here; their events are only joined
// to this box's actions.
void cClipBox::handlesAdopt(const cRefPtr<cNode>& node) {
  if (!node) return;
  auto* pick = dynamic_cast<cNodePick*>(node.get());
  if (pick && std::strncmp(node->name(), kPickPrefix, kPickPrefixLength) == 0 &&
      handleIndex(node->name() + kPickPrefixLength) != 0) {
    pickHolders_.emplace_back(pick);
    subscribe(pick->eventPickOn(), pickAction_.get());
    subscribe(pick->eventPickOff(), releaseAction_.get());
  }
  for (const cRefPtr<cNode>& child : node->children()) handlesAdopt(child);
}

void cClipBox::handlesUpdate(const cRefPtr<cNode>& node) {
  if (!node) return;
  if (!handleBasesKnown_) {
    // Once, whether or not the gizmo file can be read.
    handleBasesKnown_ = true;
    // Merges a throwaway copy of the gizmo just to read its transforms. If that fails, null is
    // passed on and the bases keep their initial values.
    handleBasesRecord(gizmoMerge());
  }
  if (dynamic_cast<cNodeGeometry*>(node.get())) {
    const int a = handleIndex(node->name());
    const cVector3<float> axis = handleAxis(a);
    const cVector3<float> offset(axis.x * size_.x, axis.y * size_.y, axis.z * size_.z);
    // Handles grow with the box but keep a least size: half-extents of (100, 100, 100) have length
    // 173.2, so k is about 6.73, and a box of no size still gets 5.
    const float k = size_.length() / 100.0f + 5.0f;
    const cMatrix4<float> scale(k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1);
    // Starts from the recorded base, not the node's current transform, so repeated calls do not
    // pile up. In order: scale, file transform, shift out to the face, box frame.
    const cMatrix4<float> local = scale * handleBases_[size_t(a)] *
                                  cMatrix4<float>::translation(offset.x, offset.y, offset.z) * frame();
    node->transformSet(local);
  }
  for (const cRefPtr<cNode>& child : node->children()) handlesUpdate(child);
}

// ---- dragging ----

float cClipBox::dragParameter(const cVector2<float>& point) const {
  if (!dragCamera_) return 0.0f;
  const Base::cRay<float> ray = dragCamera_->rayFromScreen(point);
  float alongAxis = 0.0f, alongRay = 0.0f;
  // Parallel lines leave both parameters at 0.
  dragAxis_.closestApproach(ray, alongAxis, alongRay);
  return alongAxis;
}

void cClipBox::handlePicked(cRefPtr<cContext>& context, cEvent*) {
  dragCamera_ = argumentObject<cNodeCamera>(context, "camera");
  dragPick_ = argumentObject<cNode>(context, "pick");
  dragController_ = argumentObject<cController>(context, "controller");
  const char* pickName = dragPick_ ? dragPick_->name() : "";
  activeHandle_ = std::strlen(pickName) >= kPickPrefixLength ? handleIndex(pickName + kPickPrefixLength) : 0;
  if (!activeHandle_) return;

  const cVector3<float> direction = transformPoint(handleAxis(activeHandle_), clipRotation(rotation_));
  // The axis runs outward from the centre, so a larger parameter means further out for + and -
  // handles alike. It stays as it was at the press, although dragging moves the centre.
  dragAxis_ = Base::cRay<float>(centre_, direction);
  cVector2<float> point(0, 0);
  if (context)
    if (const cRefPtr<cValue> value = context->argument("point")) value->get(point);
  // Each drag is measured from these starting values rather than from the last drag, so rounding
  // does not add up.
  dragStart_ = dragParameter(point);
  centreStart_ = centre_;
  sizeStart_ = size_;

  if (cController* current = cController::current()) {
    cRefPtr<cAction> drag(dragAction_.get());
    // Once only, however often the handle is pressed.
    current->eventDrag()->remove(drag);
    current->eventDrag()->add(drag, nullptr);
  }
  if (dragController_) dragController_->dragCaptureSet(true);
}

void cClipBox::handleReleased(cRefPtr<cContext>&, cEvent*) {
  if (cController* current = cController::current()) {
    cRefPtr<cAction> drag(dragAction_.get());
    current->eventDrag()->remove(drag);
  }
  activeHandle_ = 0;
}

void cClipBox::handleDragged(cRefPtr<cContext>& context, cEvent*) {
  if (!activeHandle_) return;
  bool button = false;
  if (context)
    if (const cRefPtr<cValue> value = context->argument("button")) value->get(button);
  // A missing context or argument leaves the button false and so ends the drag too; past this
  // block the context is known to be set.
  if (!button) {
    if (dragController_) dragController_->dragCaptureSet(false);
    activeHandle_ = 0;
    dragCamera_.reset();
    dragPick_.reset();
    dragController_.reset();
    return;
  }
  cVector2<float> point(0, 0);
  if (const cRefPtr<cValue> value = context->argument("point")) value->get(point);
  float delta = dragParameter(point) - dragStart_;

  // The dragged face stops at the opposite one: the box flattens on that
  // axis rather than turning inside out.
  const int axis = (activeHandle_ - 1) / 2;
  const float h0 = component(sizeStart_, axis);
  // The face moves by delta, its half-extent by delta / 2. From 100, a delta of -250 would give
  // -25, so it is cut to -200 and the half-extent ends at 0.
  if (h0 + delta / 2.0f < 0.0f) delta = -2.0f * h0;
  const float half = delta / 2.0f;

  const cVector3<float> direction = handleAxis(activeHandle_);
  cVector3<float> grow(0, 0, 0);
  (axis == 0 ? grow.x : axis == 1 ? grow.y : grow.z) = half;
  // The shift takes the handle's sign, the growth does not. Centre 0, half-extent 100 and a delta
  // of 20 on +x give centre 10 and half-extent 110: faces at 120 and, unmoved, -100.
  const cVector3<float> shift(direction.x * half, direction.y * half, direction.z * half);
  centreSet(centreStart_ + transformPoint(shift, clipRotation(rotation_)));
  sizeSet(sizeStart_ + grow);
}

// ---- stream ----

cStream& cClipBox::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  stream.serialize(centre_).serialize(size_).serialize(rotation_).serialize(showGuide_);
  // Loading may replace the members, so these references keep the constructor's companions alive
  // until they are unhooked. In a box made for the stream they start out null.
  const cRefPtr<cNode> madePick = pickCentre_, madeHandles = handles_;
  const cRefPtr<cNodeClipPlaneGuide> madeGuide = guide_;
  serializeRef(stream, pickCentre_);
  serializeRef(stream, guide_);
  serializeRef(stream, handleMaterial_);
  serializeRef(stream, handles_);
  // A box read into takes the stored companions; those its construction
  // placed in the world go. The stored handles' pick nodes call this box.
  if (stream.isLoading()) {
    if (madePick != pickCentre_) companionDetach(madePick);
    if (madeHandles != handles_) companionDetach(madeHandles);
    subscriptionsDrop();
    handlesAdopt(handles_);
    if (madeGuide && madeGuide != guide_) {
      // The replaced guide links back by raw pointer, and the destructor clears only the link of
      // the guide held by then.
      madeGuide->clipSet(nullptr);
      companionDetach(madeGuide);
    }
  }
  return stream;
}

}  // namespace Tarnwick::Scene
