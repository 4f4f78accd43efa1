/*
 * Keeps the viewer's camera, body and navigation mode in step through set-up, streaming, camera
 * changes, play and stop, pointer picks and commands. The header's attribute table is expanded
 * here into description rows, setters, defaults and stream calls, so one row order ties them
 * together. Camera changes usually go through cameraSet, which also makes the camera's parent the
 * body; callers then point the view at the camera and, where the mode changes, set it after that.
 * Pointer input runs through pick, which compares the node and button of the previous call with
 * the present ones to decide what fires. The commands work on currentController.
 */
#include "scene/navigation/controller.h"

#include <algorithm>
#include <cmath>

#include "scene/core/application_services.h"
#include "scene/core/event_roots.h"
#include "scene/core/index.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_collision.h"
#include "scene/navigation/control_reader.h"
#include "scene/node/node_debug.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "util/event/builtin.h"
#include "util/event/context.h"
#include "util/object/attribute_create.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cMatrix4;

namespace {

// A plain pointer that owns nothing. The destructor clears it, so it does not outlive the
// controller it names.
cController* currentController = nullptr;

// What the controller's stream holds of one attribute.
template <class T>
void streamField(cStream& stream, cRefPtr<T>& member) {
  serializeRef(stream, member);
}
// As a non-template this overload wins over the generic template below for the mode attributes,
// which therefore go through serializeEnum and not stream.serialize.
void streamField(cStream& stream, eNavigationMode& member) { serializeEnum(stream, member); }
template <class T>
void streamField(cStream& stream, T& member) {
  stream.serialize(member);
}

cApplicationServices& services() { return cApplicationServices::instance(); }

// A context of named pick arguments; "pick" leads when a node is given.
cRefPtr<cContext> pickContext(cNode* pick, bool withPick, const cRefPtr<cNodeCamera>& camera, cController* controller,
                              bool qualified, bool button, float x, float y) {
  cContext::tArguments arguments;
  // Without withPick the argument is left out of the list altogether. With withPick and a null
  // node, as a drag over empty space can give, "pick" is present but holds a null reference.
  if (withPick) arguments.push_back(cValueOf<kValueRef, cValueNamed>::create("pick", cRefPtr<cSerializable>(pick)));
  arguments.push_back(cValueOf<kValueRef, cValueNamed>::create("camera", cRefPtr<cSerializable>(camera.get())));
  arguments.push_back(cValueOf<kValueRef, cValueNamed>::create("controller", cRefPtr<cSerializable>(controller)));
  arguments.push_back(cValueOf<kValueBool, cValueNamed>::create("qualified", qualified));
  arguments.push_back(cValueOf<kValueBool, cValueNamed>::create("button", button));
  arguments.push_back(cValueOf<kValueVector2f, cValueNamed>::create("point", Base::cVector2<float>(x, y)));
  return cRefPtr<cContext>(new cContext(std::move(arguments)));
}

// Accepts a null event, so callers can pass a node's event pointer straight in. The context is
// already built by the time listeners are checked.
void fireIfHeard(cEvent* event, const cRefPtr<cContext>& context) {
  if (!event || !event->hasListeners(true)) return;
  // A local copy of the reference is fired, which leaves the caller's const reference as it was.
  cRefPtr<cContext> fired = context;
  event->fireNow(fired);
}

}  // namespace

// --- description ----------------------------------------------------------------------------

tAttributeTable cController::attributeTable() {
#define TW_CONTROLLER_ROW_Get(label, member) attributeDescriptionCreate(label, &cController::member)
#define TW_CONTROLLER_ROW_Own(label, member) \
  attributeDescriptionCreate(label, &cController::member, &cController::member##Set)
#define TW_CONTROLLER_ROW_Value TW_CONTROLLER_ROW_Own
#define TW_CONTROLLER_ROW_Ref TW_CONTROLLER_ROW_Own
// An event row has a getter that returns the event's address and no setter, so it is described
// like a read-only attribute.
#define TW_CONTROLLER_ROW_Event TW_CONTROLLER_ROW_Get
#define TW_CONTROLLER_ROW(access, e, label, T, member, initial, stored) TW_CONTROLLER_ROW_##access(label, member),
  // Built once, on the first call. The rows come out in table order, so a row's position here
  // equals its eAttr number: "handles" is 0 and "mpCollideAll" is 51.
  static const cAttributeTable table{TW_CONTROLLER_ATTRIBUTES(TW_CONTROLLER_ROW)};
#undef TW_CONTROLLER_ROW
#undef TW_CONTROLLER_ROW_Get
#undef TW_CONTROLLER_ROW_Own
#undef TW_CONTROLLER_ROW_Value
#undef TW_CONTROLLER_ROW_Ref
#undef TW_CONTROLLER_ROW_Event
  return table.entries();
}

cComponentDescription cController::description_(
    "Controller", &cSceneComponent::description_, &createInstance<cController>, &cController::attributeTable);

// Stops the build when a row is added or removed. It does not notice reordered rows, which would
// change both the notified numbers and the stream layout.
static_assert(cController::eAttrCount == 52);

// --- setters ----------------------------------------------------------------------------------

#define TW_CONTROLLER_SETTER_Value(e, T, member)  \
  void cController::member##Set(T value) {        \
    member##_ = value;                            \
    notify(&description_, eAttr##e);              \
  }
#define TW_CONTROLLER_SETTER_Ref(e, T, member)    \
  void cController::member##Set(const T& value) { \
    member##_ = value;                            \
    notify(&description_, eAttr##e);              \
  }
// Get, Own and Event rows expand to nothing. The one Own row, camera, has its setter written out
// below because it must also change the body.
#define TW_CONTROLLER_SETTER_Get(e, T, member)
#define TW_CONTROLLER_SETTER_Own TW_CONTROLLER_SETTER_Get
#define TW_CONTROLLER_SETTER_Event TW_CONTROLLER_SETTER_Get
#define TW_CONTROLLER_SETTER(access, e, label, T, member, initial, stored) TW_CONTROLLER_SETTER_##access(e, T, member)
// The generated setters store first and notify second, so a listener that reads the attribute back
// sees the new value. They notify even when the value is unchanged, and do nothing further:
// defaultCameraSet, for one, does not switch the view.
TW_CONTROLLER_ATTRIBUTES(TW_CONTROLLER_SETTER)
#undef TW_CONTROLLER_SETTER
#undef TW_CONTROLLER_SETTER_Value
#undef TW_CONTROLLER_SETTER_Ref
#undef TW_CONTROLLER_SETTER_Get
#undef TW_CONTROLLER_SETTER_Own
#undef TW_CONTROLLER_SETTER_Event

// --- life -------------------------------------------------------------------------------------

cController::cController(const char* name, cControlReader* reader)
    : cSceneComponent(name),
      eventDrag_(dragRootEvent(), name),
      eventNoPick_(dragRootEvent(), "NoPick"),
      reader_(reader) {
  setUp();
}

cController::~cController() {
  // Destroying a controller that is not the current one leaves the current one in place.
  if (currentController == this) currentController = nullptr;
  // The indices leave the scene they joined, if it is still there.
  if (cScene* joined = scene())
    for (const cRefPtr<cIndexCollisionSimple>& index : indices_) indexLeave(*joined, index);
  // While the marker is shown the holder hangs under the scene's world, so it is detached here and
  // does not stay behind in the graph.
  if (crosshairHolder_) crosshairHolder_->parentSet(nullptr);
}

cController* cController::current() noexcept { return currentController; }
void cController::currentSet(cController* controller) noexcept { currentController = controller; }

void cController::setUp() {
  // The order fixes the meaning of indices_: 0 collision, 1 pick, 2 trigger. The getters in the
  // header and the ray query in pick rely on these positions.
  static constexpr uint32_t kIndexLayers[3] = {cNodeCollision::kLayerCollision, cNodePick::kLayerPick,
                                               cNodeTrigger::kLayerTrigger};
  cScene* joined = scene();
  for (int i = 0; i < 3; ++i) indices_[i] = cIndexCollisionSimple::create("IndexCollision", kIndexLayers[i]);
  // Without a scene the indices still exist, so the getters return objects, but they are joined to
  // nothing.
  if (joined) indexJoin(*joined, {indices_[0].get(), indices_[1].get(), indices_[2].get()});

  crosshair_ = new cNodeDebugPrims("Orbit Crosshair");
  crosshair_->points().emplace_back(0.0f, 0.0f, 0.0f);
  crosshair_->highlightIndexSet(0);
  crosshair_->mBoxSet(1);
  // The holder starts without a parent, so the crosshair below it is in no scene until
  // orbitMarkerShow puts the holder under the world.
  crosshairHolder_ = new cNodeDummy("Orbit dummy");
  crosshair_->parentSet(crosshairHolder_);

  // Must come before the proxy is made, because the defaults set mpCollideAll_ to null. Without a
  // scene the metre is 0 and the defaults derived from it become 0 too.
  defaultsSet(joined ? double(joined->metre()) : 0.0);
  touchedCollision_ = nullptr;
  touchedTrigger_ = nullptr;
  rememberedCamera_ = nullptr;
  orbit_ = false;
  crosshairShown_ = false;
  levelPending_ = true;

  mpCollideAll_ = new cNodeCollision("collide all proxy");
  if (cNode* contentRoot = services().contentRootNode()) mpCollideAll_->parentSet(cRefPtr<cNode>(contentRoot));
  startPointApply();
}

// The parameter has to be called m, since the default expressions in the table use that name. With
// m = 2 the eye height becomes 3.8 and the fast speed 20, while the pitch limits are angles and do
// not scale.
void cController::defaultsSet(double m) {
#define TW_CONTROLLER_DEFAULT_Get(T, member, initial) member##_ = T(initial);
#define TW_CONTROLLER_DEFAULT_Own TW_CONTROLLER_DEFAULT_Get
#define TW_CONTROLLER_DEFAULT_Value TW_CONTROLLER_DEFAULT_Get
#define TW_CONTROLLER_DEFAULT_Ref TW_CONTROLLER_DEFAULT_Get
// Event rows have an empty default column and are skipped. The constructor's initialiser list has
// already given the events their names.
#define TW_CONTROLLER_DEFAULT_Event(T, member, initial)
#define TW_CONTROLLER_DEFAULT(access, e, label, T, member, initial, stored) \
  TW_CONTROLLER_DEFAULT_##access(T, member, initial)
  TW_CONTROLLER_ATTRIBUTES(TW_CONTROLLER_DEFAULT)
#undef TW_CONTROLLER_DEFAULT
#undef TW_CONTROLLER_DEFAULT_Get
#undef TW_CONTROLLER_DEFAULT_Own
#undef TW_CONTROLLER_DEFAULT_Value
#undef TW_CONTROLLER_DEFAULT_Ref
#undef TW_CONTROLLER_DEFAULT_Event
}

// --- stream -----------------------------------------------------------------------------------

cStream& cController::serialize(cStream& stream) {
  // A loaded controller takes the proxy of the file; the one its set-up
  // made leaves the content root again.
  const cRefPtr<cNodeCollision> madeProxy = mpCollideAll_;
  // The base part comes first, and the same calls serve saving and loading, so their order is the
  // stream's layout. Moving a row or a call makes existing streams read wrongly.
  cSceneComponent::serialize(stream);
#define TW_CONTROLLER_STREAM_Yes(member) streamField(stream, member##_);
#define TW_CONTROLLER_STREAM_No(member)
#define TW_CONTROLLER_STREAM(access, e, label, T, member, initial, stored) TW_CONTROLLER_STREAM_##stored(member)
  TW_CONTROLLER_ATTRIBUTES(TW_CONTROLLER_STREAM)
#undef TW_CONTROLLER_STREAM
#undef TW_CONTROLLER_STREAM_Yes
#undef TW_CONTROLLER_STREAM_No
  stream.serialize(turnRate_);
  stream.serialize(spare_);
  serializeRef(stream, touchedCollision_);
  stream.serialize(touchedMatrix_);
  serializeRef(stream, touchedTrigger_);
  // The comparison matters when the stream leaves the member on the same proxy: that one must stay
  // under the content root.
  if (stream.isLoading() && madeProxy && madeProxy != mpCollideAll_) madeProxy->parentSet(nullptr);
  return stream;
}

// --- update -----------------------------------------------------------------------------------

void cController::updateSelf(Base::tTime) { updateLocal(std::max(0.0f, updateClock().deltaSeconds())); }

// --- camera and start point -------------------------------------------------------------------

void cController::anglesFromMatrix(cNodeCamera& camera, const cMatrix4<float>& matrix) {
  const float* m = matrix.m;
  // The matrix is column-major and is read as yaw about Y, then roll about Z, then pitch about X,
  // which makes m[1] the sine of the roll. For a pure yaw of 90 degrees m[0] is 0 and m[2] is -1,
  // so yaw is atan2(1, 0), a quarter turn, and pitch is 0. The roll is dropped.
  if (m[1] != 1.0f && m[1] != -1.0f) {
    camera.currentRotationXSet(std::atan2(-m[9], m[5]));
    camera.currentRotationYSet(std::atan2(-m[2], m[0]));
  } else {
    // With m[1] at 1 or -1 the four terms used above are zero and pitch and yaw turn about the
    // same axis. The combined turn is put into pitch and yaw is set to 0.
    camera.currentRotationXSet(std::atan2(m[6], m[10]));
    camera.currentRotationYSet(0.0f);
  }
}

void cController::cameraSet(const cRefPtr<cNodeCamera>& camera) {
  camera_ = camera;
  notify(&description_, eAttrCamera);
  // Goes through the setter, so listeners hear of the new body as well as the new camera. A null
  // camera also clears the body.
  bodySet(camera ? camera->parent() : cRefPtr<cNode>());
  if (camera && navigationAutoHorizon_ && reader_) {
    // The reader's look input is zeroed along with the camera's pitch, so that input left from the
    // previous camera does not tilt the new one.
    reader_->lookInputSet(tVector(0, 0, 0));
    camera->currentRotationXSet(0.0f);
  }
  // One frame on and back, so that what the timelines drive is current.
  if (cScene* scene = cScene::current()) {
    scene->frameForward();
    scene->frameBackwards();
  }
  levelPending_ = true;
}

void cController::cameraSwitch(const cRefPtr<cNodeCamera>& camera) {
  cameraSet(camera);
  if (cView* view = services().currentView()) view->cameraSet(camera);
  // Callers that want another mode have to set it after this call, as navigationModeEnter does.
  modeSet(eNavigationMode::LookAround);
}

void cController::startPointJump(const cRefPtr<cNodeCamera>& camera, const cRefPtr<cNode>& startPoint) {
  if (!camera || !startPoint) {
    logError("Controller %s: a start-point jump needs a camera and a start point\n", name());
    return;
  }
  cameraSet(camera);
  if (cView* view = services().currentView()) view->cameraSet(camera);
  modeSet(eNavigationMode::Walk);
  // The turn goes to the camera and only the place to the body. A start point at (3, 0, 5) gives
  // the body a bare translation by those values, with no rotation or scale.
  camera->currentRotationSet(startPoint->transform());
  if (body_) {
    const tVector at = startPoint->position();
    body_->worldTransformSet(cMatrix4<float>::translation(at.x, at.y, at.z));
  }
  updateLocal(0.0f);
}

void cController::startPointApply() {
  if (!startPoint_) return;
  if (mode_ == eNavigationMode::Walk) {
    // camera_ may be null here; startPointJump then logs an error and changes nothing.
    startPointJump(camera_, startPoint_);
  } else if (mode_ == eNavigationMode::LookAround) {
    if (auto* camera = dynamic_cast<cNodeCamera*>(startPoint_.get())) cameraSwitch(cRefPtr<cNodeCamera>(camera));
  }
}

void cController::jumpTo(const cRefPtr<cNode>& node) {
  if (!node) {
    logError("Controller %s: no node to jump to\n", name());
    return;
  }
  cRefPtr<cNodeCamera> camera(dynamic_cast<cNodeCamera*>(node.get()));
  if (!camera) {
    const std::vector<cRefPtr<cNode>> children = node->children();
    // Only the first child is looked at. A node whose camera is its second child counts as having
    // none and is used as a start point.
    if (!children.empty()) camera = dynamic_cast<cNodeCamera*>(children.front().get());
  }
  if (!camera) {
    startPointJump(cRefPtr<cNodeCamera>(services().applicationCamera()), node);
    return;
  }
  // The aspect is set before the view starts to use the camera. Unlike cameraSwitch, this path
  // leaves the navigation mode as it is.
  if (Renderer::cTarget* target = services().renderTarget()) camera->aspectSet(target->aspect());
  cameraSet(camera);
  if (cView* view = services().currentView()) view->cameraSet(camera);
}

// --- orbit ------------------------------------------------------------------------------------

float cController::eyeHeightCurrent() const {
  // With fixCamEnabled_ on, each path below returns fixCamHeight_. With it off, the result is
  // eyeHeight_ for the default camera, and 0 for another camera or while the user looks around
  // during animation. For a metre of 1 that means 1.8, 1.9 or 0.
  const float fixed = fixCamEnabled_ ? fixCamHeight_ : 0.0f;
  if (camera_ != defaultCamera_) return fixed;
  if (reader_ && reader_->isLooking() && isAnimating_) return fixed;
  return fixCamEnabled_ ? fixCamHeight_ : eyeHeight_;
}

void cController::navigationModeEnter(eNavigationMode mode) {
  // Comes before orbitLeave, which lowers the body of the camera now set by a height that depends
  // on whether that camera is the default one.
  cameraSwitch(defaultCamera());
  if (mode == eNavigationMode::Orbit)
    orbitEnter();
  else
    orbitLeave();
  // Set last because cameraSwitch has put the mode to LookAround. Listeners to the mode therefore
  // hear two changes.
  modeSet(mode);
}

void cController::orbitLeave() {
  if (!orbit_) return;
  // Cleared before the body is checked, so orbiting ends even without a body, and a second call
  // cannot lower the body again.
  orbit_ = false;
  if (!body_) return;
  cMatrix4<float> lowered = body_->transform();
  // Element 13 is the Y translation. A body at height 5 with an eye height of 1.9 comes down to
  // 3.1.
  lowered.m[13] -= eyeHeightCurrent();
  body_->transformSet(lowered);
  // The body is refreshed before the camera, whose world matrix builds on that of its parent.
  for (cNode* node : {static_cast<cNode*>(body_.get()), static_cast<cNode*>(camera_.get())}) {
    if (!node) continue;
    node->worldTransformUpdateUp();
    node->worldTransformUpdateDown();
  }
}

void cController::orbitMarkerShow(bool show) {
  // Records the wish even when there is no holder or scene, so orbitMarkerShown can be true while
  // nothing is displayed.
  crosshairShown_ = show;
  if (!crosshairHolder_) return;
  cScene* joined = scene();
  crosshairHolder_->parentSet(show && joined ? joined->world() : nullptr);
}

// --- transport --------------------------------------------------------------------------------

void cController::playStateSet(bool playing) {
  // isAnimating_ is only read here, so it must still describe the state before the change when
  // this is called. Playing while already animating, and stopping while not, do nothing.
  if (isAnimating_) {
    if (playing) return;
    // Local references keep the animated camera and its parent at hand while camera_ and body_ are
    // replaced below.
    const cRefPtr<cNodeCamera> animated = camera_;
    const cRefPtr<cNode> animatedBody = animated ? animated->parent() : nullptr;
    if (!animatedBody || !defaultCamera_) {
      logError("Controller %s: no animated camera on a parent, or no default camera, to stop\n", name());
      return;
    }
    // Kept so that the next play can return to this camera.
    rememberedCamera_ = animated;
    // Set directly and not through cameraSet, so the scene is not stepped a frame on and back and
    // no levelling is requested.
    camera_ = defaultCamera_;
    notify(&description_, eAttrCamera);
    bodySet(defaultCamera_->parent());
    if (cView* view = services().currentView()) view->cameraSet(defaultCamera_);
    const cMatrix4<float> where = animatedBody->worldTransform();
    anglesFromMatrix(*defaultCamera_, where);
    if (body_) {
      cMatrix4<float> lowered = where;
      // The body takes the animated body's world matrix moved down by fixCamHeight_: from height
      // 10 with 1.8 it lands at 8.2.
      lowered.m[13] -= fixCamHeight_;
      body_->worldTransformSet(lowered);
    }
    modeSet(eNavigationMode::Fly);
    return;
  }
  if (playing && rememberedCamera_) {
    // The remembered camera is not cleared, and the mode stays as it was.
    cameraSet(rememberedCamera_);
    if (cView* view = services().currentView()) view->cameraSet(rememberedCamera_);
  }
}

// --- picking ----------------------------------------------------------------------------------

bool cController::pick(float x, float y, bool button, bool, bool qualified) {
  if (!reader_ || !reader_->isEnabled()) return true;
  // Held: a listener may drop the controller's last other reference.
  cComponentHold hold(this);

  // Capture without a listener falls through to ordinary picking. While captured, pickNode_ and
  // pickButton_ stay frozen, so a release during the drag is noticed on the first call after the
  // capture ends, and the pick-off event fires then.
  if (dragCapture_ && eventDrag_.hasListeners(true)) {
    fireIfHeard(&eventDrag_, pickContext(pickNode_.get(), true, camera_, this, qualified, button, x, y));
    return true;
  }
  // Runs before the new ray is cast, so the release goes to the node found by the previous call,
  // even if the pointer has since left it.
  if (pickButton_ && !button && pickNode_)
    if (auto* pickNode = dynamic_cast<cNodePick*>(pickNode_.get()))
      fireIfHeard(pickNode->eventPickOff(), pickContext(pickNode, true, camera_, this, qualified, false, x, y));

  cRefPtr<cNode> under;
  if (camera_ && indices_[1]) {
    tRayHit hit;
    hit.t = 1.0f;
    // A hit on the proxy counts as empty space: under stays null, and a press there fires
    // "NoPick".
    if (indices_[1]->pick(camera_->rayFromScreen(Base::cVector2<float>(x, y)), hit) && hit.node &&
        hit.node != mpCollideAll_.get())
      under = hit.node;
  }

  // Staying on the same node fires nothing. On a change the old node hears "off" before the new
  // one hears "on", and pickNode_ moves only after both.
  if (under != pickNode_) {
    if (auto* leaving = dynamic_cast<cNodeCollision*>(pickNode_.get()))
      fireIfHeard(leaving->eventCollisionOff(), pickContext(leaving, true, camera_, this, qualified, button, x, y));
    if (auto* entering = dynamic_cast<cNodeCollision*>(under.get()))
      fireIfHeard(entering->eventCollisionOn(), pickContext(entering, true, camera_, this, qualified, button, x, y));
    pickNode_ = under;
  }

  // True only on the call where the button goes down. The reader is asked again because a listener
  // called above may have disabled it.
  if (button != pickButton_ && reader_->isEnabled() && button) {
    if (!pickNode_) {
      fireIfHeard(&eventNoPick_, pickContext(nullptr, false, camera_, this, qualified, button, x, y));
      // A press on nothing also clears the application's selection; a press on a pick node leaves
      // the selection to that node's listeners.
      services().selectedSet(cRefPtr<cNode>());
    } else if (auto* pickNode = dynamic_cast<cNodePick*>(pickNode_.get())) {
      fireIfHeard(pickNode->eventPickOn(), pickContext(pickNode, true, camera_, this, qualified, button, x, y));
    }
  }
  // Stored last, since the tests above need the previous state. For the button sequence up, down,
  // down, up over one pick node, pick-on fires at the second call and pick-off at the fourth.
  pickButton_ = button;
  return true;
}

// --- commands ---------------------------------------------------------------------------------

namespace {

// The current controller with a default camera; logs and answers null
// without.
cController* controllerWithDefaultCamera(const char* command) {
  cController* controller = cController::current();
  // navigationModeEnter hands the default camera on unchecked, and a null one would leave the
  // controller without camera and body.
  if (!controller || !controller->defaultCamera()) {
    logError("%s: no current controller with a default camera\n", command);
    return nullptr;
  }
  return controller;
}

void actionWalkCommand(cRefPtr<cContext>&, cEvent*) {
  if (cController* controller = controllerWithDefaultCamera("actionWalk")) {
    controller->navigationModeEnter(eNavigationMode::Walk);
  }
}

void actionFlyCommand(cRefPtr<cContext>&, cEvent*) {
  if (cController* controller = controllerWithDefaultCamera("actionFly")) {
    controller->navigationModeEnter(eNavigationMode::Fly);
  }
}

void actionOrbitCommand(cRefPtr<cContext>&, cEvent*) {
  if (cController* controller = controllerWithDefaultCamera("actionOrbit")) {
    controller->navigationModeEnter(eNavigationMode::Orbit);
  }
}

void actionLookAheadCommand(cRefPtr<cContext>&, cEvent*) {
  cController* controller = cController::current();
  // Works on whichever camera is in use, so no default camera is required.
  if (!controller || !controller->camera()) {
    logError("actionLookAhead: no current controller with a camera\n");
    return;
  }
  // Only the pitch is reset; the yaw and the navigation mode stay.
  controller->camera()->currentRotationXSet(0.0f);
}

}  // namespace

cActionBuiltin* commandActionWalk() {
  // The local static keeps one command object for the process, so repeated calls return the same
  // address and the caller does not own it.
  static cActionBuiltin command("actionWalk", "walk mode", &actionWalkCommand);
  return &command;
}
cActionBuiltin* commandActionFly() {
  static cActionBuiltin command("actionFly", "fly mode", &actionFlyCommand);
  return &command;
}
cActionBuiltin* commandActionOrbit() {
  static cActionBuiltin command("actionOrbit", "orbit mode", &actionOrbitCommand);
  return &command;
}
cActionBuiltin* commandActionLookAhead() {
  static cActionBuiltin command("actionLookAhead", "Reset horizon", &actionLookAheadCommand);
  return &command;
}

}  // namespace Tarnwick::Scene
