// The navigation controller: the scene component that moves the viewer.
//
// It drives two nodes of the scene graph, a body (the viewer's feet, which
// walking and flying move and turn) and a camera that is a child of the
// body, lifted to eye height. Distances and speeds are set in units of the
// current scene's "metre" when the controller is made. It keeps three
// collision indices of its own in the scene it joined (the Collision, Pick
// and Trigger layers), the orbit crosshair, and the proxy collision node
// through which collision queries over the visible geometry report what
// they hit.
//
// The process has one current controller, the one the default scene makes;
// the built-in commands and the control's menu act on it.
#pragma once

#include "scene/core/node_dummy.h"
#include "scene/core/scene_component.h"
#include "scene/geometry/index_simple.h"
#include "scene/geometry/node_collision.h"
#include "scene/navigation/picker.h"
#include "scene/node/node_debug.h"
#include "scene/render/camera.h"
#include "util/event/builtin.h"
#include "util/event/event.h"
#include "util/math/matrix.h"
#include "util/math/vector.h"
#include "util/object/enumerations.h"

namespace Tarnwick::Scene {

class cControlReader;

// The attribute table in numbering order: the position of a row is the
// number its setter notifies. Columns: how the row is reached, enumerator,
// name, type, member, default (m is the scene's metre), whether the
// controller's stream holds it. Access:
//   Get     read-only getter
//   Own     getter and a setter written by hand
//   Value   getter and a setter taking the value
//   Ref     getter and a setter taking a const reference
//   Event   the controller's own event
// clang-format off
#define TW_CONTROLLER_ATTRIBUTES(X)                                                                                \
  X(Get,   Handles, "handles", cRefPtr<cNodeHandles>, handles, nullptr, Yes)                                         \
  X(Own,   Camera, "camera", cRefPtr<cNodeCamera>, camera, nullptr, Yes)                                             \
  X(Ref,   DefaultCamera, "defaultCamera", cRefPtr<cNodeCamera>, defaultCamera, nullptr, Yes)                        \
  X(Ref,   Body, "body", cRefPtr<cNode>, body, nullptr, Yes)                                                         \
  X(Ref,   StartPoint, "startPoint", cRefPtr<cNode>, startPoint, nullptr, Yes)                                       \
  X(Value, StartPointEnabled, "startPointEnabled", bool, startPointEnabled, true, Yes)                               \
  X(Value, StartModeEnabled, "startModeEnabled", bool, startModeEnabled, false, Yes)                                 \
  X(Value, NavigationAutoHorizon, "navigationAutoHorizon", bool, navigationAutoHorizon, false, Yes)                  \
  X(Value, StartMode, "startMode", Util::eNavigationMode, startMode, Util::eNavigationMode::Walk, Yes)               \
  X(Value, Mode, "mode", Util::eNavigationMode, mode, Util::eNavigationMode::Walk, Yes)                              \
  X(Value, VelocityNormal, "velocityNormal", float, velocityNormal, m, Yes)                                          \
  X(Value, VelocityFast, "velocityFast", float, velocityFast, 10 * m, Yes)                                           \
  X(Value, VelocitySlow, "velocitySlow", float, velocitySlow, 0.1 * m, Yes)                                          \
  X(Value, DampingTranslation, "dampingTranslation", float, dampingTranslation, 0, Yes)                              \
  X(Value, DampingRotation, "dampingRotation", float, dampingRotation, 0, Yes)                                       \
  X(Value, Momentum, "momentum", float, momentum, 0, Yes)                                                            \
  X(Value, CollisionEnabled, "collisionEnabled", bool, collisionEnabled, true, Yes)                                  \
  X(Value, BodyRadius, "bodyRadius", float, bodyRadius, 0.6 * m, Yes)                                                \
  X(Value, EyeHeight, "eyeHeight", float, eyeHeight, 1.9 * m, Yes)                                                   \
  X(Value, CollisionGeometryAll, "collisionGeometryAll", bool, collisionGeometryAll, false, Yes)                     \
  X(Value, CollisionGeometryTransparent, "collisionGeometryTransparent", bool, collisionGeometryTransparent, false,  \
    Yes)                                                                                                             \
  X(Value, WalkGravityEnabled, "walkGravityEnabled", bool, walkGravityEnabled, false, Yes)                           \
  X(Value, WalkGravity, "walkGravity", float, walkGravity, 9.8 * m, Yes)                                             \
  X(Value, WalkGroundEnabled, "walkGroundEnabled", bool, walkGroundEnabled, true, Yes)                               \
  X(Value, WalkGroundHeight, "walkGroundHeight", float, walkGroundHeight, 0, Yes)                                    \
  X(Value, WalkLookLimitEnabled, "walkLookLimitEnabled", bool, walkLookLimitEnabled, false, Yes)                     \
  X(Value, WalkLookLimitUp, "walkLookLimitUp", float, walkLookLimitUp, kPitchLimit, Yes)                             \
  X(Value, WalkLookLimitDown, "walkLookLimitDown", float, walkLookLimitDown, kPitchLimit, Yes)                       \
  X(Value, FlyGroundEnabled, "flyGroundEnabled", bool, flyGroundEnabled, false, Yes)                                 \
  X(Value, FlyGroundHeight, "flyGroundHeight", float, flyGroundHeight, 0, Yes)                                       \
  X(Value, FlyPitchLimitEnabled, "flyPitchLimitEnabled", bool, flyPitchLimitEnabled, false, Yes)                     \
  X(Value, FlyPitchLimitUp, "flyPitchLimitUp", float, flyPitchLimitUp, kPitchLimit, Yes)                             \
  X(Value, FlyPitchLimitDown, "flyPitchLimitDown", float, flyPitchLimitDown, kPitchLimit, Yes)                       \
  X(Value, OrbitGroundEnabled, "orbitGroundEnabled", bool, orbitGroundEnabled, false, Yes)                           \
  X(Value, OrbitGroundHeight, "orbitGroundHeight", float, orbitGroundHeight, 0, Yes)                                 \
  X(Value, OrbitPitchLimitEnabled, "orbitPitchLimitEnabled", bool, orbitPitchLimitEnabled, false, Yes)               \
  X(Value, OrbitPitchLimitUp, "orbitPitchLimitUp", float, orbitPitchLimitUp, kPitchLimit, Yes)                       \
  X(Value, OrbitPitchLimitDown, "orbitPitchLimitDown", float, orbitPitchLimitDown, kPitchLimit, Yes)                 \
  X(Value, OrbitDistanceLimitEnabled, "orbitDistanceLimitEnabled", bool, orbitDistanceLimitEnabled, false, Yes)      \
  X(Value, OrbitDistanceLimitNear, "orbitDistanceLimitNear", float, orbitDistanceLimitNear, 0.5 * m, Yes)            \
  X(Value, OrbitDistanceLimitFar, "orbitDistanceLimitFar", float, orbitDistanceLimitFar, 1000 * m, Yes)              \
  X(Ref,   OrbitOffset, "orbitOffset", Base::cVector3<float>, orbitOffset, tVector(0, float(m), float(10 * m)), Yes) \
  X(Event, EventDrag, "eventDrag", Util::cEventNamed, eventDrag, , No)                                               \
  X(Event, EventNoPick, "eventNoPick", Util::cEventNamed, eventNoPick, , No)                                         \
  X(Value, FixCamEnabled, "fixCamEnabled", bool, fixCamEnabled, false, No)                                           \
  X(Value, FixCamHeight, "fixCamHeight", float, fixCamHeight, 1.8 * m, No)                                           \
  X(Value, IsAnimating, "isAnimating", bool, isAnimating, false, No)                                                 \
  X(Value, GravityPaused, "gravityPaused", bool, gravityPaused, false, Yes)                                          \
  X(Ref,   OrbitTarget, "orbitTarget", Base::cVector3<float>, orbitTarget, tVector(0, 0, 0), Yes)                    \
  X(Value, OrbitDistance, "orbitDistance", float, orbitDistance, 0, Yes)                                             \
  X(Value, OrbitSource, "orbitSource", float, orbitSource, 0, Yes)                                                   \
  X(Ref,   MpCollideAll, "mpCollideAll", cRefPtr<cNodeCollision>, mpCollideAll, nullptr, Yes)
// clang-format on

class cController : public cSceneComponent, public cPicker {
  TW_COMPONENT(cController)

 public:
  using tVector = Base::cVector3<float>;

  // The largest pitch up or down that the look limits allow by default.
  static constexpr float kPitchLimit = 1.5707963f;

  // Attribute numbers within the "Controller" description.
#define TW_CONTROLLER_ENUMERATOR(access, e, ...) eAttr##e,
  enum : int { TW_CONTROLLER_ATTRIBUTES(TW_CONTROLLER_ENUMERATOR) eAttrCount };
#undef TW_CONTROLLER_ENUMERATOR

  // Joins the current scene, names its drag events after itself under
  // "DragRoot", keeps the reader (which its owner keeps alive; null: the
  // controller never moves) and sets itself up: its indices in the current
  // scene, the crosshair, the defaults for the scene's metre, the proxy
  // collision node under the application's content root, and the start
  // point.
  explicit cController(const char* name = nullptr, cControlReader* reader = nullptr);
  ~cController() override;

  // The process's current controller, or null. Destroying it clears it.
  static cController* current() noexcept;
  static void currentSet(cController* controller) noexcept;

  // The scene-component part, then every attribute that is stored (the
  // table's order, without the events, fixCamEnabled, fixCamHeight and
  // isAnimating), the turn rate, a spare vector, the touched collision
  // node, the touched-node matrix and the touched trigger node.
  Util::cStream& serialize(Util::cStream& stream) override;
  // The frame's movement, with the update clock's elapsed seconds.
  void updateSelf(Base::tTime previous) override;
  // One step of movement over `elapsedSeconds`; nothing without a reader.
  void updateLocal(float elapsedSeconds);
  // The pointer over the target; always consumes it.
  bool pick(float x, float y, bool primary, bool secondary, bool control) override;

  cControlReader* controlReader() const { return reader_; }
  void controlReaderSet(cControlReader* reader) { reader_ = reader; }

  // Takes over a camera: the body becomes its parent (null when it has
  // none). With navigationAutoHorizon and a reader the look starts level.
  // The current scene steps one frame on and back, so that animated values
  // refresh, and the view is levelled at the next update.
  void cameraSet(const cRefPtr<cNodeCamera>& camera);
  // cameraSet, the current view looks through the camera, mode LookAround.
  void cameraSwitch(const cRefPtr<cNodeCamera>& camera);
  // Walks from a start point: the camera turned as the start point is, the
  // body unturned at its position, then one update without elapsed time.
  void startPointJump(const cRefPtr<cNodeCamera>& camera, const cRefPtr<cNode>& startPoint);
  // The start point in Walk mode, or in LookAround mode when it is a
  // camera; nothing otherwise.
  void startPointApply();
  // A camera (the node, else its first child) is looked through at the
  // target's aspect; any other node is a start point for the application's
  // camera.
  void jumpTo(const cRefPtr<cNode>& node);
  // The body was placed by orbiting.
  void orbitEnter() { orbit_ = true; }
  // Walk, Fly or Orbit through the default camera: the view switches to
  // it, orbiting is entered for Orbit and left otherwise, then the mode.
  void navigationModeEnter(Util::eNavigationMode mode);
  // Back from orbiting: the body comes down by the eye height, once.
  void orbitLeave();
  bool orbiting() const { return orbit_; }
  // The crosshair shows at the orbit target while on.
  void orbitMarkerShow(bool show);
  bool orbitMarkerShown() const { return crosshairShown_; }
  // The transport's play state. Stopping an animated camera hands the view
  // back to the default camera where the animated one was, flying.
  void playStateSet(bool playing);

  // The eye's height above the body in the present state.
  float eyeHeightCurrent() const;
  // The body is to be levelled at the next update.
  bool levelPending() const { return levelPending_; }
  // Drags go to "eventDrag" while set (the edit handles and pick points
  // set and clear it).
  bool dragCapture() const { return dragCapture_; }
  void dragCaptureSet(bool capture) { dragCapture_ = capture; }

  // Attribute accessors.
#define TW_CONTROLLER_ACCESS_Get(T, member) \
  T member() const { return member##_; }
#define TW_CONTROLLER_ACCESS_Own(T, member) TW_CONTROLLER_ACCESS_Get(T, member)
#define TW_CONTROLLER_ACCESS_Value(T, member) \
  TW_CONTROLLER_ACCESS_Get(T, member)         \
  void member##Set(T value);
#define TW_CONTROLLER_ACCESS_Ref(T, member) \
  TW_CONTROLLER_ACCESS_Get(T, member)       \
  void member##Set(const T& value);
#define TW_CONTROLLER_ACCESS_Event(T, member) \
  T* member() { return &member##_; }
#define TW_CONTROLLER_ACCESS(access, e, label, T, member, initial, stored) TW_CONTROLLER_ACCESS_##access(T, member)
  TW_CONTROLLER_ATTRIBUTES(TW_CONTROLLER_ACCESS)
#undef TW_CONTROLLER_ACCESS
#undef TW_CONTROLLER_ACCESS_Get
#undef TW_CONTROLLER_ACCESS_Own
#undef TW_CONTROLLER_ACCESS_Value
#undef TW_CONTROLLER_ACCESS_Ref
#undef TW_CONTROLLER_ACCESS_Event

  // The three indices, the crosshair and its holder.
  cIndexCollisionSimple* indexCollision() const { return indices_[0].get(); }
  cIndexCollisionSimple* indexPick() const { return indices_[1].get(); }
  cIndexCollisionSimple* indexTrigger() const { return indices_[2].get(); }
  cNodeDebugPrims* crosshair() const { return crosshair_.get(); }
  cNodeDummy* crosshairHolder() const { return crosshairHolder_.get(); }
  // What the last movement touched, and the world transform of the node the
  // touched collision node wraps.
  cRefPtr<cNodeCollision> touchedCollision() const { return touchedCollision_; }
  cRefPtr<cNodeTrigger> touchedTrigger() const { return touchedTrigger_; }
  const Base::cMatrix4<float>& touchedMatrix() const { return touchedMatrix_; }
  float turnRate() const { return turnRate_; }

  static Util::tAttributeTable attributeTable();

  // The process-wide switch that freezes all movement; nothing in the
  // engine turns it on.
  static bool movementFrozen() noexcept;
  static void movementFrozenSet(bool frozen) noexcept;
  // Moves the body's collision sphere (the body's position raised by the
  // body radius) by the horizontal move, unless an obstacle probe stops it
  // for this frame, and then by the vertical move onto what lies in its
  // way; with ground following the sphere stays above `groundHeight`. Fires
  // the collision and trigger events of what the body starts and stops
  // touching.
  void moveWithCollision(const tVector& move, const tVector& vertical, bool groundFollow, float groundHeight);
  // Whether the move from `centre` is blocked: three rays ahead from eye
  // height down, and when something lies within 8 probe radii ahead, rays
  // to the sides. The blocking hit goes to `hit`, which starts at t 1.
  bool obstacleProbe(const tVector& centre, const tVector& move, float radius, float eyeHeight, tRayHit& hit) const;

 private:
  // The reader's input of one frame, in this frame's distances and angles.
  struct tFrameInput;
  // The input shared by every mode: the keys at the chosen speed, the
  // smoothed turn, the mode's pitch limits and, when asked, the fall.
  tFrameInput inputStep(float dt, bool gravity, bool pitchLimit, float limitUp, float limitDown);
  void walkOrFly(float dt, bool walk, const tVector& step);
  void orbitStep(float dt);
  void setUp();
  void defaultsSet(double m);
  // Sets the camera's pitch and yaw as a rotation matrix turns a view.
  static void anglesFromMatrix(cNodeCamera& camera, const Base::cMatrix4<float>& m);

  // Set to their defaults by the set-up.
#define TW_CONTROLLER_MEMBER(access, e, label, T, member, initial, stored) T member##_{};
  TW_CONTROLLER_ATTRIBUTES(TW_CONTROLLER_MEMBER)
#undef TW_CONTROLLER_MEMBER

  // Owned by the application.
  cControlReader* reader_ = nullptr;
  cRefPtr<cIndexCollisionSimple> indices_[3];
  cRefPtr<cNodeCollision> touchedCollision_;
  cRefPtr<cNodeTrigger> touchedTrigger_;
  // Identity until a collision node is touched.
  Base::cMatrix4<float> touchedMatrix_;
  cRefPtr<cNodeDebugPrims> crosshair_;
  cRefPtr<cNodeDummy> crosshairHolder_;
  cRefPtr<cNodeCamera> rememberedCamera_;
  // Streamed and kept; nothing reads it.
  tVector spare_{0, 0, 0};
  float turnRate_ = 0.0f;
  bool crosshairShown_ = false;
  bool orbit_ = false;
  bool levelPending_ = true;
  // The pick handler's state: the pick node under the pointer, the last
  // button state, and whether drags go to "eventDrag".
  cRefPtr<cNode> pickNode_;
  bool pickButton_ = false;
  bool dragCapture_ = false;
};

// The commands on the current controller: "actionWalk", "actionFly",
// "actionOrbit" and "actionLookAhead", each made (and so registered) on
// its first call; the application makes them in its command order.
Util::cActionBuiltin* commandActionWalk();
Util::cActionBuiltin* commandActionFly();
Util::cActionBuiltin* commandActionOrbit();
Util::cActionBuiltin* commandActionLookAhead();

}  // namespace Tarnwick::Scene
