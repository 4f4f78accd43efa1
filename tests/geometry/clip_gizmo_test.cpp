// The clip box's handles over the handle scene the build writes with the
// engine's own saver, merged by the application: the pick nodes and the
// handle material, the handles left where the file has them until the box
// first changes, their placement against GLM, and a scripted drag through
// the pick node's and the controller's events.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "scene/application/application.h"
#include "scene/clip/clip_box.h"
#include "scene/clip/clip_guide.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/navigation/controller.h"
#include "scene/render/camera.h"
#include "tests/support/debug_capture.h"
#include "tests/support/error_capture.h"
#include "tests/support/node_find.h"
#include "util/event/context.h"
#include "util/store/file_manager.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

using Base::cMatrix4;
using Base::cVector2;
using Base::cVector3;
using Scene::cClipBox;
using Scene::cController;
using Scene::cNode;
using Scene::cNodeGeometry;
using Scene::cNodePick;
using Scene::cScene;
using Util::cRefPtr;

// The controller's drag context as its pick handler makes it.
cRefPtr<Util::cContext> dragContext(cNode* pick, Scene::cNodeCamera* camera, cController* controller, bool button,
                                    cVector2<float> point) {
  using namespace Util;
  cContext::tArguments arguments;
  arguments.push_back(cValueOf<kValueRef, cValueNamed>::create("pick", cRefPtr<cSerializable>(pick)));
  arguments.push_back(cValueOf<kValueRef, cValueNamed>::create("camera", cRefPtr<cSerializable>(camera)));
  arguments.push_back(cValueOf<kValueRef, cValueNamed>::create("controller", cRefPtr<cSerializable>(controller)));
  arguments.push_back(cValueOf<kValueBool, cValueNamed>::create("qualified", false));
  arguments.push_back(cValueOf<kValueBool, cValueNamed>::create("button", button));
  arguments.push_back(cValueOf<kValueVector2f, cValueNamed>::create("point", point));
  return cRefPtr<cContext>(new cContext(std::move(arguments)));
}

void fire(Util::cEvent* event, const cRefPtr<Util::cContext>& context) {
  cRefPtr<Util::cContext> fired = context;
  event->fireNow(fired);
}

class ClipGizmo : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The application serves the merge.
    Scene::cApplication::instance();
  }
  void SetUp() override {
    ASSERT_EQ(cScene::current(), nullptr);
    Util::cFileManager::instance()->pathAdd(kFolder);
    scene = new cScene("Gizmo-Scene");
  }
  void TearDown() override {
    scene.reset();
    Util::cFileManager::instance()->pathRemove(kFolder);
    EXPECT_EQ(cScene::current(), nullptr);
  }
  // Where the build writes the handle scene.
  static constexpr const char* kFolder = TW_GIZMO_FOLDER;
  cRefPtr<cScene> scene;
};

TEST_F(ClipGizmo, HandlesComeFromTheFileWithPickNodesAndTheHandleMaterial) {
  cDebugCapture log;
  cRefPtr<cClipBox> box(new cClipBox("Box"));
  EXPECT_FALSE(log.has("gizmo")) << log.text();
  const cMatrix4<float> fileTransform(0.75f, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 1);
  for (int handle = 1; handle < cClipBox::kHandleCount; ++handle) {
    static const char* const names[] = {"", "GizmoBox_PX", "GizmoBox_NX", "GizmoBox_PZ",
                                        "GizmoBox_NZ", "GizmoBox_NY", "GizmoBox_PY"};
    SCOPED_TRACE(names[handle]);
    auto* geometry = dynamic_cast<cNodeGeometry*>(nodeFind(box->handles(), names[handle]).get());
    ASSERT_TRUE(geometry);
    EXPECT_EQ(cClipBox::handleIndex(names[handle]), handle);
    EXPECT_EQ(box->handleBase(handle), fileTransform);
    // Still where the file has it.
    EXPECT_EQ(geometry->transform(), fileTransform);
    ASSERT_FALSE(geometry->parts().empty());
    for (const Scene::tGeometryPart& part : geometry->parts()) EXPECT_EQ(part.material, box->handleMaterial());
    auto* pick = dynamic_cast<cNodePick*>(nodeFind(box->handles(), std::string("Pick_") + names[handle]).get());
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->node(), cRefPtr<cNode>(geometry));
    EXPECT_EQ(pick->parent(), geometry->parent());
    EXPECT_TRUE(pick->eventPickOn()->hasListeners(false));
    EXPECT_TRUE(pick->eventPickOff()->hasListeners(false));
  }
  EXPECT_EQ(cClipBox::handleIndex("gizmobox_px"), 1);
  EXPECT_EQ(cClipBox::handleIndex("GizmoBox_QX"), 0);

  // The first change places every handle: scaled by |size| / 100 + 5 and
  // moved out to its face of the turned box.
  box->rotationSet(30);
  box->centreSet({10, 20, 30});
  box->sizeSet({100, 100, 100});
  const float k = 6.7320508f;
  const glm::mat4 frame = glm::translate(glm::mat4(1), glm::vec3(10, 20, 30)) *
                          glm::rotate(glm::mat4(1), glm::radians(30.0f), glm::vec3(0, 1, 0));
  const struct {
    const char* name;
    glm::vec3 offset;
  } faces[] = {{"GizmoBox_PX", {100, 0, 0}}, {"GizmoBox_NY", {0, 0, 100}}, {"GizmoBox_NZ", {0, -100, 0}}};
  for (const auto& face : faces) {
    const cMatrix4<float>& m = nodeFind(box->handles(), face.name)->transform();
    // Row-vector transform: rows 0-2 the scaled axes, row 3 the origin.
    const glm::vec3 origin = glm::vec3(frame * glm::vec4(face.offset, 1));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[12 + c], origin[c], 1e-3f) << face.name;
    const glm::vec3 xAxis = glm::vec3(frame * glm::vec4(k * 0.75f, 0, 0, 0));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[c], xAxis[c], 1e-4f) << face.name;
  }
  // Moving the box moves its handles with it, and nothing changes twice.
  const cMatrix4<float> before = nodeFind(box->handles(), "GizmoBox_PX")->transform();
  box->centreSet({10, 20, 31});
  EXPECT_NEAR(nodeFind(box->handles(), "GizmoBox_PX")->transform().m[14] - before.m[14], 1.0f, 1e-4f);
}

// The parameter along the line (origin, direction) where the line comes
// closest to the ray, in double.
double closestOnLine(const glm::dvec3& origin, const glm::dvec3& direction, const glm::dvec3& rayOrigin,
                     const glm::dvec3& rayDirection) {
  const glm::dvec3 w = origin - rayOrigin;
  const double a = glm::dot(direction, direction), b = glm::dot(direction, rayDirection);
  const double c = glm::dot(rayDirection, rayDirection), d = glm::dot(direction, w), e = glm::dot(rayDirection, w);
  return (b * e - c * d) / (a * c - b * b);
}

TEST_F(ClipGizmo, DraggingAFaceFollowsTheMouseAndStopsAtTheOppositeFace) {
  // Made before the controller is current: its pick point then listens to
  // no drag event, and the box's drag action is the only listener.
  cRefPtr<cClipBox> box(new cClipBox("Box"));
  box->rotationSet(90);
  cRefPtr<cController> controller(new cController("Viewer"));
  cController::currentSet(controller.get());
  cRefPtr<Scene::cNodeCamera> camera(new Scene::cNodeCamera("Above"));
  camera->parentSet(scene->world());
  // High above the origin, looking straight down.
  camera->transformSet(Base::matrixFromAxisAngle(-1.5707964f, {1, 0, 0}) *
                       cMatrix4<float>::translation(0, 1000, 0));
  camera->worldTransformUpdateUp();

  const cRefPtr<cNode> pick = nodeFind(box->handles(), "Pick_GizmoBox_PX");
  ASSERT_TRUE(pick);
  auto* pickNode = dynamic_cast<cNodePick*>(pick.get());

  // Pressed over the middle of the view, straight above the box.
  fire(pickNode->eventPickOn(), dragContext(pick.get(), camera.get(), controller.get(), true, {0, 0}));
  EXPECT_EQ(box->activeHandle(), 1);
  EXPECT_TRUE(controller->dragCapture());
  EXPECT_TRUE(controller->eventDrag()->hasListeners(false));

  // The box's +x lies along world -z after a quarter turn.
  auto along = [&](cVector2<float> point) {
    const Base::cRay<float> ray = camera->rayFromScreen(point);
    return closestOnLine({0, 0, 0}, {0, 0, -1}, {ray.origin.x, ray.origin.y, ray.origin.z},
                         {ray.direction.x, ray.direction.y, ray.direction.z});
  };
  const double start = along({0, 0});
  const cVector2<float> outward = along({0, 0.3f}) > start ? cVector2<float>(0, 0.3f) : cVector2<float>(0, -0.3f);
  const cVector2<float> inward(0, -9 * outward.y / 3);
  const double delta = along(outward) - start;
  ASSERT_GT(delta, 10.0);

  fire(controller->eventDrag(), dragContext(pick.get(), camera.get(), controller.get(), true, outward));
  EXPECT_NEAR(box->size().x, 100 + delta / 2, 1e-2);
  EXPECT_EQ(box->size().y, 100.0f);
  EXPECT_EQ(box->size().z, 100.0f);
  EXPECT_NEAR(box->centre().x, 0.0f, 1e-4f);
  EXPECT_EQ(box->centre().y, 0.0f);
  EXPECT_NEAR(box->centre().z, -delta / 2, 1e-2);
  // The dragged face moved with the mouse, the opposite one stayed.
  EXPECT_NEAR(box->centre().z - box->size().x, -100 - delta, 1e-2);
  EXPECT_NEAR(box->centre().z + box->size().x, 100, 1e-2);

  // Past the opposite face: flat on that axis, the centre on the fixed face.
  ASSERT_LT(along(inward) - start, -200.0);
  fire(controller->eventDrag(), dragContext(pick.get(), camera.get(), controller.get(), true, inward));
  EXPECT_EQ(box->size().x, 0.0f);
  EXPECT_NEAR(box->centre().z, 100.0f, 1e-3f);
  EXPECT_NEAR(box->centre().x, 0.0f, 1e-3f);

  // Button up: the controller navigates again and later drags change
  // nothing; the pick node's release takes the drag action away.
  fire(controller->eventDrag(), dragContext(pick.get(), camera.get(), controller.get(), false, outward));
  EXPECT_FALSE(controller->dragCapture());
  EXPECT_EQ(box->activeHandle(), 0);
  const cVector3<float> size = box->size();
  fire(controller->eventDrag(), dragContext(pick.get(), camera.get(), controller.get(), true, outward));
  EXPECT_EQ(box->size(), size);
  fire(pickNode->eventPickOff(), dragContext(pick.get(), camera.get(), controller.get(), false, outward));
  EXPECT_FALSE(controller->eventDrag()->hasListeners(false));
  fire(pickNode->eventPickOff(), dragContext(pick.get(), camera.get(), controller.get(), false, outward));

  // A box that goes mid-drag leaves nothing behind that would call it.
  fire(pickNode->eventPickOn(), dragContext(pick.get(), camera.get(), controller.get(), true, {0, 0}));
  EXPECT_TRUE(controller->eventDrag()->hasListeners(false));
  box.reset();
  EXPECT_FALSE(controller->eventDrag()->hasListeners(false));
  EXPECT_FALSE(controller->dragCapture());
  cController::currentSet(nullptr);
}

// A handle scene that holds a clip box of its own (its guide node names
// it): the box inside is read as the file has it, without loading the
// handle scene again for it, and the outer box gets its handles from the
// file.
TEST(ClipGizmoFile, AHandleSceneHoldingAClipBoxIsReadOnce) {
  ASSERT_EQ(cScene::current(), nullptr);
  char pattern[] = "/tmp/tw_gizmo_XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string folder = std::string(pattern) + "/";
  Scene::cApplication& app = Scene::cApplication::instance();
  {
    ASSERT_TRUE(app.defaultSceneCreate(1.0f));
    cDebugCapture quiet;  // no handle scene on the path yet
    cRefPtr<cClipBox> inner(new cClipBox("Inner"));
    const cRefPtr<cNode> handle(new cNodeGeometry("GizmoBox_PX"));
    handle->parentSet(app.contentRoot());
    ASSERT_TRUE(app.sceneSave((folder + "gizmo_box.vexa").c_str(), nullptr));
    app.sceneDestroy();
  }
  ASSERT_EQ(cScene::current(), nullptr);

  Util::cFileManager::instance()->pathAdd(folder.c_str());
  {
    cRefPtr<cScene> scene(new cScene("Outer-Scene"));
    cErrorCapture log;
    cRefPtr<cClipBox> box(new cClipBox("Outer"));
    EXPECT_EQ(log.text(), "");
    // The outer box has the file's handle and its pick node.
    EXPECT_TRUE(nodeFind(box->handles(), "GizmoBox_PX"));
    EXPECT_TRUE(nodeFind(box->handles(), "Pick_GizmoBox_PX"));
    box.reset();
    scene.reset();
  }
  Util::cFileManager::instance()->pathRemove(folder.c_str());
  std::remove((folder + "gizmo_box.vexa").c_str());
  rmdir(pattern);
}

}  // namespace
}  // namespace Tarnwick::Test
