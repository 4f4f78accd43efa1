// The navigation controller in a scene of its own: defaults in the scene's
// units, what its set-up makes, taking over cameras, start points and
// jumps, orbit enter and leave, the transport's camera hand-over, its
// stream, its commands and its pick handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scene/core/application_services.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"
#include "scene/geometry/node_collision.h"
#include "scene/navigation/control_reader.h"
#include "scene/navigation/controller.h"
#include "scene/node/node_debug.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "tests/geometry/mesh_fixture.h"
#include "tests/geometry/square_fixture.h"
#include "tests/support/vector_file.h"
#include "util/event/action.h"
#include "util/event/builtin.h"
#include "util/event/context.h"
#include "util/stream/stream.h"
#include "util/system/process_pointers.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using namespace Util;
using Base::cMatrix4;
using tV = Base::cVector3<float>;

// A reader whose state the test sets; it records what the controller
// writes back.
class cScriptedReader : public cControlReader {
 public:
  // Movement, rotation, steps and keys are all neutral, so the look value is the only input a
  // frame can take from this reader.
  tVector translationInput() const override { return {0, 0, 0}; }
  tVector rotationInput() const override { return {0, 0, 0}; }
  int speedMode() const override { return 1; }
  tVector lookInput() const override { return look; }
  // Writes into the field the test sets, so a test can see the controller clear the look:
  // CameraSetTakesTheParentAsBody starts from 0.5, 0.25 and expects zero.
  void lookInputSet(const tVector& value) override { look = value; }
  tVector stepMove() const override { return {0, 0, 0}; }
  tVector stepRotation() const override { return {0, 0, 0}; }
  void stepUpdate() override {}
  void keySet(int, bool) override {}
  bool key(int) const override { return false; }
  bool stepModeEnabled() const override { return false; }
  void update(float) override {}
  bool isEnabled() const override { return enabled; }
  bool isLooking() const override { return looking; }
  void enable(bool on) override { enabled = on; }

  // Starts away from zero so that a reset shows. A test that wants no look waiting must clear it
  // first, as the start point jump does.
  tVector look{0.5f, 0.25f, 0};
  bool enabled = true;
  bool looking = false;
};

// The application as the controller sees it.
class cNavServices : public cApplicationServices {
 public:
  // These getters hand out plain pointers. The references below own the objects, so a pointer is
  // good only until the reference is reset in TearDown or replaced.
  cView* currentView() override { return view.get(); }
  cScene* currentScene() override { return cScene::current(); }
  cNode* contentRootNode() override { return contentRoot.get(); }
  cNodeCamera* applicationCamera() override { return applicationCam.get(); }
  void selectedSet(const cRefPtr<cNode>& node) override {
    // The count is needed beside the node: clearing the selection leaves `selected` null, as it
    // was at the start, so only `selections` shows that a call came.
    selected = node;
    ++selections;
  }

  cRefPtr<cView> view;
  cRefPtr<cNode> contentRoot;
  cRefPtr<cNodeCamera> applicationCam;
  cRefPtr<cNode> selected;
  int selections = 0;
};

// Records the attribute numbers a component notifies.
class cNotes : public cAttributeObserver {
 public:
  void attributeChanged(const cRefPtr<cComponent>&, int, const cAttributeDescription* description, int) override {
    // A change without a description is kept as "?", so the list still has one entry for each
    // notification, in order.
    names.push_back(description ? description->name() : "?");
  }
  std::vector<std::string> names;
};

class cCalls : public cAction {
 public:
  // Keeps a reference to the context, so its arguments can still be read after the event has run.
  void execute(cRefPtr<cContext>& context, cEvent*) override { contexts.push_back(context); }
  std::vector<cRefPtr<cContext>> contexts;
};

cMatrix4<float> translation(float x, float y, float z) { return cMatrix4<float>::translation(x, y, z); }

class Controller : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    // The scale must be set before a test makes its controller, because the expected defaults are
    // in scene units: eyeHeight is 190, or 1.9 m at 100 units to the metre.
    scene->metreSet(100.0f);
    world = scene->world();
    services.contentRoot = new cNodeDummy("Content-Root");
    services.contentRoot->parentSet(world);
    services.view = new cView("View");
    body = new cNodeDummy("Body");
    // The body is the camera's parent on purpose: setting a camera makes its parent the
    // controller's body, so the tests can move `body` and watch the controller act on it.
    body->parentSet(world);
    camera = new cNodeCamera("Camera");
    camera->parentSet(body);
    services.applicationCam = camera;
    // Installed last, once the view, content root and camera exist. The earlier services are kept,
    // since the pointer installed here is to a member of this fixture and must not stay in place
    // after it.
    previous = cApplicationServices::install(&services);
  }
  void TearDown() override {
    // The earlier services go back first, so nobody reaches this fixture's services through the
    // global pointer while their references are being dropped.
    cApplicationServices::install(previous);
    services.view.reset();
    services.contentRoot.reset();
    services.applicationCam.reset();
    // Fixture members would otherwise live until after TearDown. Dropping the nodes here releases
    // them before the base class takes down its own part.
    body.reset();
    camera.reset();
    world.reset();
    MeshTest::TearDown();
  }

  // A controller as the default scene sets one up, current and reading.
  cRefPtr<cController> viewer() {
    // The controller gets a plain pointer to the fixture's reader, which outlives a controller
    // held by a local in the test body.
    cRefPtr<cController> controller(new cController("Viewer", &reader));
    controller->defaultCameraSet(camera);
    controller->cameraSet(camera);
    // The caller must keep the returned reference: the current controller is cleared when that
    // controller ends, and the commands would then find none.
    cController::currentSet(controller.get());
    return controller;
  }
  // Runs one of the controller's commands, made (and so registered) first,
  // as the application's command table makes them.
  void run(const char* command) {
    commandActionWalk();
    commandActionFly();
    commandActionOrbit();
    commandActionLookAhead();
    cRefPtr<cActionBuiltin> action = cActionBuiltin::find(command);
    // A failed ASSERT leaves only this function, so the calling test goes on after a command that
    // was not found.
    ASSERT_TRUE(action) << command;
    cRefPtr<cContext> context(new cContext());
    // No event stands behind the command, hence the null. The command finds its target through the
    // current controller, not through the context, which is empty.
    action->execute(context, nullptr);
  }

  cNavServices services;
  cApplicationServices* previous = nullptr;
  cScriptedReader reader;
  cRefPtr<cNode> world;
  cRefPtr<cNode> body;
  cRefPtr<cNodeCamera> camera;
};

float floatOf(cController& controller, const char* name) {
  // NaN equals nothing, so an attribute that is missing or cannot be read as a float also fails
  // the caller's comparison.
  float value = NAN;
  const cRefPtr<cValue> attribute = controller.attributeValue(name);
  EXPECT_TRUE(attribute && attribute->get(value)) << name;
  return value;
}

TEST_F(Controller, DefaultsAreInTheScenesMetres) {
  cRefPtr<cController> controller(new cController("Viewer"));
  // Lengths and speeds are the metre values times 100: orbitDistanceLimitNear 50 is half a metre,
  // walkGravity 980 is 9.8. The three angle limits are a quarter turn in radians and do not depend
  // on the scale.
  const struct {
    const char* name;
    float value;
  } rows[] = {
      {"velocityNormal", 100},        {"velocityFast", 1000},          {"velocitySlow", 10},
      {"bodyRadius", 60},             {"eyeHeight", 190},              {"walkGravity", 980},
      {"orbitDistanceLimitNear", 50}, {"orbitDistanceLimitFar", 100000}, {"fixCamHeight", 180},
      {"walkLookLimitUp", 1.5707963f}, {"flyPitchLimitDown", 1.5707963f}, {"orbitPitchLimitUp", 1.5707963f},
      {"walkGroundHeight", 0},        {"dampingRotation", 0},          {"orbitDistance", 0},
  };
  for (const auto& row : rows) EXPECT_FLOAT_EQ(floatOf(*controller, row.name), row.value) << row.name;
  // In metres this is 1 along y and 10 along z.
  EXPECT_TRUE(controller->orbitOffset() == tV(0, 100, 1000));
  EXPECT_TRUE(controller->orbitTarget() == tV(0, 0, 0));
  EXPECT_EQ(controller->mode(), eNavigationMode::Walk);
  EXPECT_EQ(controller->startMode(), eNavigationMode::Walk);
  // Starts at -1 so that the 0 for Walk must have been written by the read.
  int32_t number = -1;
  EXPECT_TRUE(controller->attributeValue("mode")->get(number) && number == 0) << "the mode travels as its number";
  EXPECT_TRUE(controller->startPointEnabled() && controller->collisionEnabled() && controller->walkGroundEnabled());
  EXPECT_FALSE(controller->walkGravityEnabled() || controller->fixCamEnabled() || controller->isAnimating() ||
               controller->navigationAutoHorizon());
  EXPECT_TRUE(controller->levelPending());
  EXPECT_FALSE(controller->orbiting());
  EXPECT_TRUE(controller->touchedMatrix() == cMatrix4<float>());

  // Every row of the table is an attribute; only "handles" is read-only.
  EXPECT_EQ(controller->componentDescription()->attributeCountOwn(), cController::eAttrCount);
  EXPECT_TRUE(controller->attributeIsReadOnly("handles"));
  EXPECT_FALSE(controller->attributeIsReadOnly("camera"));
  // Descriptions are numbered with the inherited attributes first, so a controller's own enum
  // value needs baseAttributeCount() added to it. The lookup by number and the lookup by name must
  // give the same object.
  EXPECT_EQ(controller->componentDescription()->attributeDescriptionAt(
                controller->componentDescription()->baseAttributeCount() + cController::eAttrMpCollideAll),
            controller->attributeDescriptionFind("mpCollideAll"));

  // The registered type makes one with no name and no reader.
  cRefPtr<cSerializable> made = cSerializable::create("Serializable.Component.SceneComponent.Controller");
  // Only borrowed: `made` holds the reference that keeps the controller alive while this pointer
  // is used.
  auto* anonymous = dynamic_cast<cController*>(made.get());
  ASSERT_NE(anonymous, nullptr);
  EXPECT_STREQ(anonymous->name(), "");
  EXPECT_EQ(anonymous->controlReader(), nullptr);
}

TEST_F(Controller, SetUpMakesIndicesCrosshairProxyAndEvents) {
  // The scene may hold indices already, so the test counts from here and finds the controller's
  // three at before, before + 1 and before + 2.
  const size_t before = scene->indices().size();
  {
    // The inner block ends the only reference the test holds, so the checks after it see the scene
    // without the controller.
    cRefPtr<cController> controller(new cController("Viewer", &reader));
    cController::currentSet(controller.get());

    ASSERT_EQ(scene->indices().size(), before + 3);
    // In the order the indices join the scene: collision, pick, trigger. The loop checks position
    // and mask together, so swapping two of them fails.
    const uint32_t masks[] = {0x80000, 0x20000, 0x40000};
    const cIndexCollisionSimple* mine[] = {controller->indexCollision(), controller->indexPick(),
                                           controller->indexTrigger()};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(scene->indices()[before + i].get(), mine[i]);
      EXPECT_EQ(mine[i]->nameString(), "IndexCollision");
      EXPECT_EQ(mine[i]->layerMask_, masks[i]);
    }

    cNodeDebugPrims* crosshair = controller->crosshair();
    EXPECT_EQ(crosshair->nameString(), "Orbit Crosshair");
    ASSERT_EQ(crosshair->points().size(), 1u);
    EXPECT_TRUE(crosshair->points()[0] == tV(0, 0, 0));
    EXPECT_EQ(crosshair->highlightIndex(), 0);
    EXPECT_EQ(crosshair->mBox(), 1);
    EXPECT_EQ(crosshair->parentPointer(), controller->crosshairHolder());
    EXPECT_EQ(controller->crosshairHolder()->nameString(), "Orbit dummy");
    EXPECT_EQ(controller->crosshairHolder()->parentPointer(), nullptr) << "hidden until shown";
    // Showing and hiding moves the holder in and out of the world; the crosshair stays the
    // holder's child throughout.
    controller->orbitMarkerShow(true);
    EXPECT_EQ(controller->crosshairHolder()->parentPointer(), world.get());
    EXPECT_TRUE(controller->orbitMarkerShown());
    controller->orbitMarkerShow(false);
    EXPECT_EQ(controller->crosshairHolder()->parentPointer(), nullptr);

    ASSERT_TRUE(controller->mpCollideAll());
    EXPECT_EQ(controller->mpCollideAll()->nameString(), "collide all proxy");
    // The proxy hangs under the content root that the services report, not directly under the
    // world, so the services must be installed before a controller is made.
    EXPECT_EQ(controller->mpCollideAll()->parentPointer(), services.contentRoot.get());

    cGlobalIndex<cEvent>* events = cGlobalIndex<cEvent>::instance();
    // The events are looked up by name in the global index, and must be the very objects that the
    // getters and the attribute hand out.
    EXPECT_EQ(events->find("DragRoot.Viewer"), controller->eventDrag());
    EXPECT_EQ(events->find("DragRoot.NoPick"), controller->eventNoPick());
    EXPECT_EQ(controller->attributeEvent("eventDrag"), controller->eventDrag());
  }
  EXPECT_EQ(scene->indices().size(), before) << "the indices leave with their controller";
  EXPECT_EQ(cController::current(), nullptr) << "the current controller's end clears the reference";
}

// A controller made while the scene runs finds the collision nodes the
// scene has indexed already, and takes nothing with it when it goes.
TEST_F(Controller, ALateControllerHoldsTheIndexedNodes) {
  cRefPtr<cNodeCollision> wall(new cNodeCollision("Wall"));
  wall->enable();
  wall->parentSet(world);
  // Indexing happens in the scene's update, so the wall has to be enabled and parented before it.
  // The assertion below makes sure the test really starts with an indexed node.
  scene->update();
  ASSERT_TRUE(wall->flags() & cNode::eFlagIndexed);

  // The index keeps its nodes by id, so the search goes over the values and compares pointers.
  const auto holds = [&](const cIndexCollisionSimple* index) {
    for (const auto& [id, node] : index->nodes())
      if (node == wall.get()) return true;
    return false;
  };
  // Declared outside the block so that the index survives its controller; its content could not be
  // examined afterwards otherwise.
  cRefPtr<cIndexCollisionSimple> kept;
  {
    cRefPtr<cController> controller(new cController("Late", &reader));
    EXPECT_TRUE(holds(controller->indexCollision())) << "the wall was indexed before the controller came";
    kept = controller->indexCollision();
  }
  EXPECT_FALSE(holds(kept.get())) << "an index that outlives its controller keeps no node";
}

TEST_F(Controller, CameraSetTakesTheParentAsBody) {
  cRefPtr<cController> controller(new cController("Viewer", &reader));
  cRefPtr<cNotes> notes(new cNotes);
  controller->attributeObserverAdd(notes);

  // Goes through the attribute's generic reference value instead of cameraSet(), which proves that
  // this path also runs the setter: the body follows and both changes are told, camera first.
  controller->attributeValue("camera")->set(cRefPtr<cRefCount>(camera.get()));
  EXPECT_EQ(controller->camera(), camera);
  EXPECT_EQ(controller->body(), body);
  EXPECT_EQ(notes->names, (std::vector<std::string>{"camera", "body"}));

  cRefPtr<cNodeCamera> loose(new cNodeCamera("Loose"));
  controller->cameraSet(loose);
  EXPECT_EQ(controller->body(), nullptr) << "a camera without a parent leaves no body";

  // Auto horizon with a reader: the look starts level and at rest.
  camera->currentRotationXSet(0.7f);
  // The 0.7 pitch and the reader's look, still 0.5, 0.25, are both away from zero, so the reset by
  // cameraSet() can be seen.
  controller->navigationAutoHorizonSet(true);
  controller->cameraSet(camera);
  EXPECT_EQ(camera->currentRotationX(), 0.0f);
  EXPECT_TRUE(reader.look == tV(0, 0, 0));
  EXPECT_TRUE(controller->levelPending());

  // A scene without a frame rate steps no frame.
  scene->fpsSet(0);
  controller->cameraSet(camera);
  EXPECT_EQ(controller->camera(), camera);
}

TEST_F(Controller, JumpsToCamerasAndStartPoints) {
  cRefPtr<cController> controller = viewer();

  // A group whose first child is a camera: that camera is looked through.
  cRefPtr<cNode> group(new cNodeDummy("Group"));
  group->parentSet(world);
  cRefPtr<cNodeCamera> inside(new cNodeCamera("Inside"));
  inside->parentSet(group);
  // The camera inside becomes the current one and the group, as its parent, becomes the body. The
  // application's own camera and its body are left for the next jump.
  controller->jumpTo(group);
  EXPECT_EQ(controller->camera(), inside);
  EXPECT_EQ(controller->body(), group);
  EXPECT_EQ(services.view->camera(), inside);

  // Any other node is a start point for the application's camera: walking
  // from the node's position with its heading, which the update after the
  // jump hands to the body (no mouse look waiting).
  reader.look = tV(0, 0, 0);
  cRefPtr<cNode> spot(new cNodeDummy("Spot"));
  spot->parentSet(world);
  // The rotation stands before the translation, so the node turns about its own origin and its
  // position is exactly 3, 4, 5.
  spot->transformSet(Base::matrixFromAxisAngle(0.5f, tV(0, 1, 0)) * translation(3, 4, 5));
  // Fly is set first so that the return to Walk is the jump's doing and not the default.
  controller->modeSet(eNavigationMode::Fly);
  controller->jumpTo(spot);
  EXPECT_EQ(controller->camera(), camera);
  EXPECT_EQ(services.view->camera(), camera);
  EXPECT_EQ(controller->mode(), eNavigationMode::Walk);
  EXPECT_TRUE(body->position() == tV(3, 4, 5));
  EXPECT_NEAR(camera->currentRotationY(), 0.5f, 1e-6f) << "the start point's heading";
  // An unturned body looks along -z. Turned by 0.5 about y, that direction has x = -sin(0.5),
  // about -0.479, so the sign shows the sense of the turn as well.
  EXPECT_NEAR(body->front().x, -std::sin(0.5f), 1e-6f);

  // The start point is applied in Walk mode; in LookAround only a camera.
  controller->startPointSet(spot);
  // The body is put back to the origin before each apply, so its position tells whether the start
  // point was used.
  body->transformSet(cMatrix4<float>());
  controller->startPointApply();
  EXPECT_TRUE(body->position() == tV(3, 4, 5));
  controller->modeSet(eNavigationMode::LookAround);
  body->transformSet(cMatrix4<float>());
  controller->startPointApply();
  EXPECT_TRUE(body->transform() == cMatrix4<float>());
  // The mode is still LookAround, where the plain node had no effect; a start point that is a
  // camera is switched to, in the controller and in the view.
  controller->startPointSet(inside);
  controller->startPointApply();
  EXPECT_EQ(controller->camera(), inside);
  EXPECT_EQ(services.view->camera(), inside);
}

TEST_F(Controller, OrbitLeavesOnceByTheEyeHeight) {
  cRefPtr<cController> controller = viewer();
  body->transformSet(translation(1, 2, 3));

  // Walking without having orbited gives the test its plain starting mode; the transform check
  // after entering orbit also shows that this command left the body where it was.
  run("actionWalk");
  EXPECT_EQ(controller->mode(), eNavigationMode::Walk);
  run("actionOrbit");
  EXPECT_TRUE(controller->orbiting());
  EXPECT_EQ(controller->mode(), eNavigationMode::Orbit);
  EXPECT_TRUE(body->transform() == translation(1, 2, 3)) << "entering orbit leaves the body";

  // Stands for a body moved while orbiting. Leaving orbit lowers it by the eye height: 500 - 190 =
  // 310.
  body->transformSet(translation(1, 500, 3));
  run("actionWalk");
  EXPECT_FALSE(controller->orbiting());
  EXPECT_TRUE(body->transform() == translation(1, 500 - 190, 3));
  // Element 13 is the y part of the translation. The camera has no offset of its own here, so its
  // world height equals the body's.
  EXPECT_FLOAT_EQ(body->worldTransform().m[13], 310.0f) << "the world transforms are refreshed";
  EXPECT_FLOAT_EQ(camera->worldTransform().m[13], 310.0f);
  // Orbit has been left already, so a second walk command must not take off another 190.
  run("actionWalk");
  EXPECT_TRUE(body->transform() == translation(1, 310, 3)) << "only once";

  // The eye height of a fixed camera.
  controller->fixCamEnabledSet(true);
  // Orbit has to be entered again for the next drop, and Fly leaves it just as Walk does. With the
  // fixed camera the drop is 180, so 310 becomes 130.
  run("actionOrbit");
  run("actionFly");
  EXPECT_TRUE(body->transform() == translation(1, 310 - 180, 3));
}

TEST_F(Controller, CommandsActOnTheCurrentController) {
  cRefPtr<cController> controller = viewer();
  cRefPtr<cNotes> notes(new cNotes);
  controller->attributeObserverAdd(notes);

  run("actionFly");
  EXPECT_EQ(controller->mode(), eNavigationMode::Fly);
  int32_t number = -1;
  EXPECT_TRUE(controller->attributeValue("mode")->get(number) && number == 1);
  // Only the last name is looked at, so the command may tell other changes before the mode.
  EXPECT_EQ(notes->names.back(), "mode");
  EXPECT_EQ(services.view->camera(), camera);

  // A pitch other than zero, so that the reset by the next command can be seen.
  camera->currentRotationXSet(0.4f);
  run("actionLookAhead");
  EXPECT_EQ(camera->currentRotationX(), 0.0f);

  EXPECT_STREQ(cActionBuiltin::find("actionWalk")->help(), "walk mode");
  EXPECT_STREQ(cActionBuiltin::find("actionLookAhead")->help(), "Reset horizon");

  // Without a current controller, or without its default camera, each
  // command only logs.
  controller->defaultCameraSet(nullptr);
  // Collects the logged error lines from here on, over both loops below.
  cErrorLines errors;
  for (const char* command : {"actionWalk", "actionFly", "actionOrbit"}) run(command);
  // The failed commands must not have changed the mode on their way out.
  EXPECT_EQ(controller->mode(), eNavigationMode::Fly);
  cController::currentSet(nullptr);
  for (const char* command : {"actionWalk", "actionFly", "actionOrbit", "actionLookAhead"}) run(command);
  // Three commands without the default camera and four without a current controller, with one line
  // each: 3 + 4 = 7.
  EXPECT_EQ(errors.lines.size(), 7u);
}

TEST_F(Controller, StoppingAnAnimatedCameraHandsTheViewBack) {
  cRefPtr<cController> controller = viewer();
  cRefPtr<cNode> rail(new cNodeDummy("Rail"));
  rail->parentSet(world);
  rail->transformSet(Base::matrixFromAxisAngle(0.25f, tV(0, 1, 0)) * translation(10, 400, -20));
  // The expected transform below is read from the rail's world transform, so it has to be brought
  // up to date by hand after the move.
  rail->worldTransformUpdateUp();
  cRefPtr<cNodeCamera> animated(new cNodeCamera("Animated"));
  animated->parentSet(rail);
  controller->cameraSwitch(animated);
  // This flag decides what the transport does: with it set, stopping hands the view to the default
  // camera; with it clear, playing takes the animated one back.
  controller->isAnimatingSet(true);

  controller->playStateSet(true);
  EXPECT_EQ(controller->camera(), animated) << "playing on changes nothing while animating";

  controller->playStateSet(false);
  EXPECT_EQ(controller->camera(), camera);
  EXPECT_EQ(controller->body(), body);
  EXPECT_EQ(services.view->camera(), camera);
  EXPECT_EQ(controller->mode(), eNavigationMode::Fly);
  cMatrix4<float> expected = rail->worldTransform();
  // The body takes the animated camera's place, lowered by 180, the same number as the default
  // fixCamHeight and not the eye height of 190. The rail's y of 400 becomes 220.
  expected.m[13] -= 180.0f;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(body->transform().m[i], expected.m[i], 1e-4f) << i;
  // Reads the heading out of the matrix: a turn by a about y puts cos a in element 0 and -sin a in
  // element 2, so atan2 gives back a, here 0.25.
  EXPECT_NEAR(camera->currentRotationY(), std::atan2(-expected.m[2], expected.m[0]), 1e-6f);

  // Playing again, not animating, takes the animated camera back.
  controller->isAnimatingSet(false);
  controller->playStateSet(true);
  EXPECT_EQ(controller->camera(), animated);
  EXPECT_EQ(services.view->camera(), animated);

  // An animated camera without a parent cannot be stopped.
  cRefPtr<cNodeCamera> loose(new cNodeCamera("Loose"));
  controller->cameraSet(loose);
  controller->isAnimatingSet(true);
  cErrorLines errors;
  controller->playStateSet(false);
  // The refused stop leaves the loose camera in place and logs one line.
  EXPECT_EQ(controller->camera(), loose);
  EXPECT_EQ(errors.lines.size(), 1u);
}

// Every stored attribute written, read back into a new controller.
TEST_F(Controller, StreamRestoresEveryStoredAttribute) {
  cRefPtr<cController> saved(new cController("Saved", &reader));
  // cameraSet() also makes the camera's parent the body. With the same camera as default and the
  // body as start point, the saved controller holds two pairs of shared references for the load to
  // restore.
  saved->defaultCameraSet(camera);
  saved->cameraSet(camera);
  saved->startPointSet(body);
  const cComponentDescription* description = saved->componentDescription();
  const int base = description->baseAttributeCount();
  // These attributes are left out of the stream. After loading they are compared with a new
  // controller's defaults, so the list must change along with what is stored.
  const std::vector<std::string> notStored = {"fixCamEnabled", "fixCamHeight", "isAnimating"};
  auto stored = [&](const std::string& name) {
    return std::find(notStored.begin(), notStored.end(), name) == notStored.end();
  };

  // A value of its own for every plain attribute, whatever its type.
  for (int i = 0; i < cController::eAttrCount; ++i) {
    const cRefPtr<cValue> value = saved->attributeValue(base + i);
    // An attribute without a value is passed over here and in the comparison below.
    if (!value) continue;
    // Differs from one attribute to the next, so floats read back in the wrong place do not match:
    // attribute 4 gets 5.5 and attribute 5 gets 6.5.
    const float f = 1.5f + float(i);
    switch (value->typeId()) {
      case kValueBool: {
        bool b = false;
        value->get(b);
        // Flipped from whatever it was, since a fixed value could equal the default and would then
        // pass without having been stored.
        ASSERT_TRUE(value->set(!b));
        break;
      }
      case kValueFloat: ASSERT_TRUE(value->set(f)); break;
      case kValueInt: ASSERT_TRUE(value->set(int32_t(2))); break;
      // Three different components, so an exchange of axes or a lost sign is noticed.
      case kValueVector3f: ASSERT_TRUE(value->set(tV(f, -f, 2 * f))); break;
      // References and other types keep what they have; the references were set up above.
      default: break;
    }
  }

  cTestFileVector file;
  {
    // The block ends the saving stream before the file is rewound and read.
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    serializeObjectWrite(*save, cRefPtr<cSerializable>(saved.get()));
  }
  file.position_ = 0;
  cRefPtr<cSerializable> object;
  {
    std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
    serializeObjectRead(*load, object);
  }
  auto* loaded = dynamic_cast<cController*>(object.get());
  ASSERT_NE(loaded, nullptr);
  // Supplies the defaults for attributes that are not stored. It also sets up a proxy of its own,
  // which the count at the end includes.
  const cRefPtr<cController> fresh(new cController("Fresh"));

  int compared = 0;
  for (int i = 0; i < cController::eAttrCount; ++i) {
    const cAttributeDescription* attribute = description->attributeDescriptionAt(base + i);
    const std::string name = attribute->name();
    const cRefPtr<cValue> was = saved->attributeValue(base + i);
    // References cannot be compared with the saved ones, because loading makes new objects; they
    // are checked one by one after the loop.
    if (!was || was->typeId() == kValueRef) continue;
    const cRefPtr<cValue> now = loaded->attributeValue(base + i);
    if (stored(name)) {
      EXPECT_TRUE(now->equals(was)) << name << ": " << now->toString() << " for " << was->toString();
      ++compared;
    } else {
      EXPECT_TRUE(now->equals(fresh->attributeValue(base + i))) << name << " keeps its default";
    }
  }
  // Keeps the loop from passing by comparing too little. The number has to follow when a stored
  // attribute that is not a reference is added or removed.
  EXPECT_EQ(compared, 41);
  EXPECT_EQ(loaded->nameString(), "Saved");
  EXPECT_EQ(loaded->controlReader(), nullptr);
  // The references come back as the objects read with it.
  ASSERT_TRUE(loaded->camera() && loaded->defaultCamera() && loaded->body() && loaded->startPoint());
  // An object referred to twice must be read as one object: camera and default camera were the
  // same when saved, and so were body and start point.
  EXPECT_EQ(loaded->camera(), loaded->defaultCamera());
  EXPECT_EQ(loaded->camera()->nameString(), "Camera");
  EXPECT_EQ(loaded->body(), loaded->startPoint());
  EXPECT_EQ(loaded->camera()->parent(), loaded->body());
  ASSERT_TRUE(loaded->mpCollideAll());
  EXPECT_EQ(loaded->mpCollideAll()->nameString(), "collide all proxy");
  EXPECT_TRUE(loaded->touchedMatrix() == cMatrix4<float>());
  // Its own set-up's proxy gave way to the one read.
  int proxies = 0;
  // The comparison adds 1 for a matching name and 0 otherwise. Three controllers are alive at this
  // point, yet only two proxies may hang under the content root.
  for (const cRefPtr<cNode>& child : services.contentRoot->children())
    proxies += child->nameString() == "collide all proxy";
  EXPECT_EQ(proxies, 2) << "the saved controller's and the fresh one's";
}

// The names of a context's arguments, in order.
std::vector<std::string> argumentNames(const cRefPtr<cContext>& context) {
  std::vector<std::string> names;
  for (const cRefPtr<cValue>& value : context->arguments())
    names.push_back(value->name());
  return names;
}

// The pick handler: hover, press, release, drags and clicks on nothing.
TEST_F(Controller, PicksThroughThePickIndex) {
  cRefPtr<cController> controller = viewer();
  // The camera looks along -z from z = 10. No scene update runs before the first pick, so the
  // world transform is refreshed by hand on the next line.
  camera->transformSet(translation(0, 0, 10));
  camera->worldTransformUpdateUp();

  cRefPtr<cNodePick> knob(new cNodePick("Knob"));
  // The knob has no shape of its own; the square is the geometry that a ray is tested against.
  knob->nodeSet(cRefPtr<cNode>(squareAt(0.0f).get()));
  // Put into the index directly, so the knob needs neither a parent nor a scene update to be
  // found.
  controller->indexPick()->nodeAdd(knob);
  cRefPtr<cCalls> enter(new cCalls), leave(new cCalls), press(new cCalls), release(new cCalls),
      nothing(new cCalls), drag(new cCalls);
  // Plain pointers only; the references just above keep the recorders alive until the end of the
  // test.
  const std::pair<cEvent*, cCalls*> listeners[] = {
      {knob->eventCollisionOn(), enter.get()}, {knob->eventCollisionOff(), leave.get()},
      {knob->eventPickOn(), press.get()},      {knob->eventPickOff(), release.get()},
      {controller->eventNoPick(), nothing.get()}, {controller->eventDrag(), drag.get()}};
  for (auto [event, calls] : listeners) {
    cRefPtr<cAction> action(calls);
    event->add(action, nullptr);
  }
  const std::vector<std::string> six = {"pick", "camera", "controller", "qualified", "button", "point"};

  // Over the knob: it is entered.
  EXPECT_TRUE(controller->pick(0.0f, 0.0f, false, false, true));
  ASSERT_EQ(enter->contexts.size(), 1u);
  EXPECT_EQ(argumentNames(enter->contexts[0]), six);
  cRefPtr<cNode> picked;
  EXPECT_TRUE(enter->contexts[0]->argument("pick")->objectGet(picked));
  EXPECT_EQ(picked, knob);
  // The last argument of pick() arrives as "qualified"; it was the only true one in that call.
  bool qualified = false;
  EXPECT_TRUE(enter->contexts[0]->argument("qualified")->get(qualified) && qualified);

  // Pressed and released over it.
  controller->pick(0.0f, 0.0f, true, false, false);
  // The third argument of pick() is the button. Going from false to true over the knob counts as a
  // press, and back to false as a release.
  ASSERT_EQ(press->contexts.size(), 1u);
  bool down = false;
  EXPECT_TRUE(press->contexts[0]->argument("button")->get(down) && down);
  controller->pick(0.1f, 0.0f, false, false, false);
  ASSERT_EQ(release->contexts.size(), 1u);
  Base::cVector2<float> point;
  EXPECT_TRUE(release->contexts[0]->argument("point")->get(point) && point.x == 0.1f);
  // The pointer moved from 0 to 0.1 but stayed on the knob, so it is not entered a second time.
  EXPECT_EQ(enter->contexts.size(), 1u) << "still over the same knob";

  // Off it, then a click on nothing: "NoPick" without "pick", and the
  // selection is cleared.
  controller->pick(0.9f, 0.9f, false, false, false);
  EXPECT_EQ(leave->contexts.size(), 1u);
  controller->pick(0.9f, 0.9f, true, false, false);
  ASSERT_EQ(nothing->contexts.size(), 1u);
  // The same list without its first name: with nothing hit there is no "pick" to pass on.
  EXPECT_EQ(argumentNames(nothing->contexts[0]), std::vector<std::string>(six.begin() + 1, six.end()));
  // Clearing is recognised by the number of calls, because the selected node is null before and
  // after.
  EXPECT_EQ(services.selections, 1);
  controller->pick(0.9f, 0.9f, true, false, false);
  EXPECT_EQ(nothing->contexts.size(), 1u) << "only when the button goes down";

  // What only the proxy hits is no pick.
  controller->mpCollideAll()->nodeSet(cRefPtr<cNode>(squareAt(1.0f).get()));
  controller->mpCollideAll()->enabledSet(true);
  controller->indexPick()->nodeAdd(controller->mpCollideAll());
  // The pointer is back where the knob was entered at first, and the knob has been left since. A
  // second enter would follow if the proxy's hit did not stand in its way.
  controller->pick(0.0f, 0.0f, false, false, false);
  EXPECT_EQ(enter->contexts.size(), 1u);

  // While drags are captured they go to "eventDrag" and nothing else runs.
  controller->dragCaptureSet(true);
  controller->pick(0.0f, 0.0f, true, false, false);
  // The press goes to the drag event with all six arguments, and the count for clicks on nothing
  // stays at 1.
  ASSERT_EQ(drag->contexts.size(), 1u);
  EXPECT_EQ(argumentNames(drag->contexts[0]), six);
  EXPECT_EQ(nothing->contexts.size(), 1u);
  controller->dragCaptureSet(false);

  // A disabled reader: the pointer is consumed and nothing fires.
  reader.enabled = false;
  // True means that the pointer was consumed, although no listener hears of it.
  EXPECT_TRUE(controller->pick(0.9f, 0.9f, false, false, false));
  EXPECT_EQ(leave->contexts.size(), 1u);
}

}  // namespace
}  // namespace Tarnwick::Test
