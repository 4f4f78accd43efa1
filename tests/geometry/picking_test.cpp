// Picking in the running application: scripted pointer moves and clicks on
// the headless window, one frame of the virtual clock each, through the
// default scene's controller. What the ray meets is checked against GLM's
// ray-triangle test over the world triangles; pick points follow the
// pointer, snap to corners and leave gizmos and ghosts out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/intersect.hpp>

#include "platform/system/clock.h"
#include "platform/window/key_mouse.h"
#include "platform/window/window_headless.h"
#include "scene/application/application.h"
#include "scene/clip/clip_box.h"
#include "scene/clip/measure.h"
#include "scene/core/event_roots.h"
#include "scene/core/key_bindings.h"
#include "scene/core/scene.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/navigation/controller.h"
#include "scene/navigation/node_pick_point.h"
#include "scene/navigation/picker.h"
#include "scene/render/camera.h"
#include "tests/application/application_access.h"
#include "tests/geometry/mesh_fixture.h"
#include "util/event/action.h"
#include "util/event/context.h"
#include "util/event/event.h"
#include "util/system/stopwatch.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Base::cMatrix4;
using Util::cContext;
using Util::cEvent;
using Util::cValue;
using A = cApplicationAccess;
using tV = Base::cVector3<float>;
using tLog = std::vector<std::string>;

// Notes each firing it hears under its tag, with the context.
class cHeard : public Util::cAction {
 public:
  cHeard(tLog* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  void execute(cRefPtr<cContext>& context, cEvent*) override {
    log_->push_back(tag_);
    contexts.push_back(context);
  }
  std::vector<cRefPtr<cContext>> contexts;

 private:
  tLog* log_;
  std::string tag_;
};

glm::vec3 g(const tV& v) { return {v.x, v.y, v.z}; }

// Our row-vector matrix of a GLM column-vector transform: the same 16
// floats read the other way round.
cMatrix4<float> fromGlm(const glm::mat4& m) {
  cMatrix4<float> r;
  std::copy(glm::value_ptr(m), glm::value_ptr(m) + 16, r.m);
  return r;
}

// One geometry node of the given triangles (counter-clockwise from the
// side they face), placed by `world`.
cRefPtr<cNodeGeometry> geometryOf(const char* name, const std::vector<tV>& corners,
                                  const std::vector<Scene::tFace>& faces, const glm::mat4& world) {
  cRefPtr<cMesh> mesh(new cMesh(name, {streamOf(Util::kValueVector3f, Renderer::kVertexPosition)},
                                uint32_t(corners.size()), uint32_t(faces.size())));
  for (uint32_t i = 0; i < corners.size(); ++i) *mesh->vertex<tV>(0, i) = corners[i];
  mesh->faces() = faces;
  cRefPtr<cNodeGeometry> node(new cNodeGeometry(name));
  node->partsSet({{mesh, cRefPtr<cMaterial>(new cMaterial("Paint"))}});
  node->transformSet(fromGlm(world));
  return node;
}

const std::vector<tV> kSquare = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
const std::vector<Scene::tFace> kSquareFaces = {Scene::tFace{{0, 1, 2}, 0}, Scene::tFace{{0, 2, 3}, 0}};

std::vector<std::string> argumentNames(const cRefPtr<cContext>& context) {
  std::vector<std::string> names;
  for (const cRefPtr<cValue>& value : context->arguments()) names.push_back(value->name());
  return names;
}

template <class T>
cRefPtr<T> objectArgument(const cRefPtr<cContext>& context, const char* name) {
  cRefPtr<T> object;
  context->argument(name)->objectGet(object);
  return object;
}

bool boolArgument(const cRefPtr<cContext>& context, const char* name) {
  bool value = false;
  EXPECT_TRUE(context->argument(name)->get(value)) << name;
  return value;
}

// The singleton's default scene on the null renderer, its engine window a
// headless window at (100, 50) on the screen, the pointer and buttons
// scripted, the clocks virtual. Everything a test hangs in the scene goes
// before the scene does.
class Picking : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cScene::current(), nullptr);
    clock.install();
    previousKeys = Platform::keyMouseStateSet(&keys);
    ASSERT_TRUE(app.defaultSceneCreate(1.0f));
    window.positionSet(kLeft, kTop);
    A::window(app) = &window;
    world = app.scene()->world();
    controller = A::controller(app);
    camera = A::camera(app);
    const Base::cBounds2<int> rect = A::target(app)->rect();
    width = rect.max.x - rect.min.x;
    height = rect.max.y - rect.min.y;
    frame();
    // The eye looks down -z; the scenes below are laid out for it.
    const Base::cRay<float> centre = camera->rayFromScreen({0, 0});
    ASSERT_LT(centre.direction.z, 0.0f);
    ASSERT_NEAR(centre.direction.x, 0.0f, 1e-3f * std::fabs(centre.direction.z));
  }
  void TearDown() override {
    keys.releaseAll();
    // A heard context holds the node whose event it came from.
    for (const cRefPtr<cHeard>& heard : hearers) heard->contexts.clear();
    hearers.clear();
    for (auto& [event, heard] : rootListeners) {
      cRefPtr<Util::cAction> action(heard);
      event->remove(action);
    }
    rootListeners.clear();
    for (const cRefPtr<cNode>& node : placed) node->parentSet(nullptr);
    placed.clear();
    // The singleton keeps its selection past the scene.
    app.selectedSet(nullptr);
    app.lastSelectedSet(nullptr);
    controller = nullptr;
    camera = nullptr;
    world = nullptr;
    A::window(app) = nullptr;
    for (cPicker* picker : std::vector<cPicker*>(app.pickHandlers())) app.pickHandlerRemove(picker);
    if (app.scene()) app.sceneDestroy();
    cScene::currentSet(nullptr);
    Platform::keyMouseStateSet(previousKeys);
    clock.uninstall();
  }

  void frame() {
    clock.advanceMs(40);
    app.update();
  }
  // Moves the pointer to the pixel nearest (x, y) of the target; `point`
  // is then what the application hands the pick handlers.
  void pointAt(float x, float y) {
    const int px = int(std::lround((x + 1) / 2 * float(width)));
    const int py = int(std::lround((y + 1) / 2 * float(height)));
    keys.cursorMove(kLeft + px, kTop + py);
    point = Base::cVector2<float>(float(px) / float(width) * 2 - 1, float(py) / float(height) * 2 - 1);
  }
  void button(bool down) { keys.keySet(primaryMouseButton, down); }
  void control(bool down) { keys.keySet(VK_CONTROL, down); }

  // The world point under (x, y) of the target in the plane of that z.
  tV under(float x, float y, float z) const {
    const Base::cRay<float> ray = camera->rayFromScreen({x, y});
    return ray.pointAt((z - ray.origin.z) / ray.direction.z);
  }
  template <class T>
  cRefPtr<T> place(cRefPtr<T> node) {
    node->parentSet(world);
    placed.emplace_back(node.get());
    return node;
  }
  // A square of side 2 facing the eye, centred under (x, y) at depth z.
  cRefPtr<cNodeGeometry> squareUnder(float x, float y, float z, const char* name) {
    const tV at = under(x, y, z);
    return place(geometryOf(name, kSquare, kSquareFaces, glm::translate(glm::mat4(1), g(at))));
  }
  cRefPtr<cNodePick> pickOf(const cRefPtr<cNodeGeometry>& geometry, const char* name) {
    cRefPtr<cNodePick> pick(new cNodePick(name));
    pick->nodeSet(cRefPtr<cNode>(geometry.get()));
    return place(pick);
  }
  cRefPtr<cHeard> listen(cEvent* event, const char* tag) {
    cRefPtr<cHeard> heard(new cHeard(&log, tag));
    cRefPtr<Util::cAction> action(heard.get());
    event->add(action, nullptr);
    hearers.push_back(heard);
    return heard;
  }
  // A listener on a process-wide root event, taken off after the test.
  cRefPtr<cHeard> listenRoot(cEvent* event, const char* tag) {
    cRefPtr<cHeard> heard = listen(event, tag);
    rootListeners.emplace_back(event, heard);
    return heard;
  }

  static constexpr int kLeft = 100, kTop = 50;
  cApplication& app = cApplication::instance();
  Platform::cVirtualClock clock{5'000'000'000ull};
  Platform::cKeyMouseStateScripted keys;
  Platform::cKeyMouseState* previousKeys = nullptr;
  Platform::cWindowHeadless window{800, 600};
  int width = 0, height = 0;
  Base::cVector2<float> point{0, 0};
  cRefPtr<cNode> world;
  cRefPtr<cController> controller;
  cRefPtr<cNodeCamera> camera;
  std::vector<cRefPtr<cNode>> placed;
  std::vector<cRefPtr<cHeard>> hearers;
  std::vector<std::pair<cEvent*, cRefPtr<cHeard>>> rootListeners;
  tLog log;
};

// --- the controller's pick handler ------------------------------------------------------

TEST_F(Picking, HoverPressReleaseAndAClickOnNothing) {
  cRefPtr<cNodePick> alpha = pickOf(squareUnder(-0.5f, 0, -10, "Square A"), "Alpha");
  cRefPtr<cNodePick> beta = pickOf(squareUnder(0.5f, 0, -10, "Square B"), "Beta");
  cRefPtr<cHeard> betaPress, betaRelease;
  for (const cRefPtr<cNodePick>& pick : {alpha, beta}) {
    const std::string name = pick->name();
    listen(pick->eventCollisionOn(), (name + ".On").c_str());
    listen(pick->eventCollisionOff(), (name + ".Off").c_str());
    cRefPtr<cHeard> press = listen(pick->eventPickOn(), (name + ".PickOn").c_str());
    cRefPtr<cHeard> release = listen(pick->eventPickOff(), (name + ".PickOff").c_str());
    if (pick == beta) betaPress = press, betaRelease = release;
  }
  cRefPtr<cHeard> dragRoot = listenRoot(dragRootEvent(), "DragRoot");
  frame();  // the pick nodes join the controller's index
  ASSERT_TRUE(log.empty());

  // From A to B: A is left before B is entered.
  pointAt(-0.5f, 0);
  frame();
  pointAt(0.5f, 0);
  frame();
  EXPECT_EQ(log, (tLog{"Alpha.On", "Alpha.Off", "Beta.On"}));

  // Pressed with Control and released over B, each with the six arguments.
  log.clear();
  control(true);
  button(true);
  frame();
  control(false);
  button(false);
  frame();
  ASSERT_EQ(log, (tLog{"Beta.PickOn", "Beta.PickOff"}));
  const cRefPtr<cContext> press = betaPress->contexts.at(0);
  const cRefPtr<cContext> release = betaRelease->contexts.at(0);
  const std::vector<std::string> six = {"pick", "camera", "controller", "qualified", "button", "point"};
  for (const cRefPtr<cContext>& context : {press, release}) {
    EXPECT_EQ(argumentNames(context), six);
    EXPECT_EQ(objectArgument<cNode>(context, "pick"), beta);
    EXPECT_EQ(objectArgument<cNodeCamera>(context, "camera"), camera);
    EXPECT_EQ(objectArgument<cController>(context, "controller"), controller);
    Base::cVector2<float> at;
    EXPECT_TRUE(context->argument("point")->get(at));
    EXPECT_EQ(at.x, point.x);
    EXPECT_EQ(at.y, point.y);
  }
  EXPECT_TRUE(boolArgument(press, "button"));
  EXPECT_TRUE(boolArgument(press, "qualified"));
  EXPECT_FALSE(boolArgument(release, "button"));
  EXPECT_FALSE(boolArgument(release, "qualified"));

  // A click on nothing: "NoPick", heard under "DragRoot" with five
  // arguments, clears the selection, which moves to "lastSelected".
  const cRefPtr<cNode> chosen(new cNodeEditable("Chosen"));
  app.selectedSet(chosen);
  log.clear();
  pointAt(0, 0.8f);
  frame();
  button(true);
  frame();
  button(false);
  frame();
  EXPECT_EQ(log, (tLog{"Beta.Off", "DragRoot"}));
  ASSERT_EQ(dragRoot->contexts.size(), 1u);
  EXPECT_EQ(argumentNames(dragRoot->contexts[0]), std::vector<std::string>(six.begin() + 1, six.end()));
  EXPECT_FALSE(app.selected());
  EXPECT_EQ(app.lastSelected(), chosen);
}

TEST_F(Picking, AHitOnTheCollisionProxyAloneIsNoPick) {
  // With "collisionGeometryAll" the pick index asks the view's visibility
  // index and reports plain geometry through the proxy.
  cRefPtr<cNodeGeometry> plain = squareUnder(0, 0, -10, "Plain");
  controller->collisionGeometryAllSet(true);
  listenRoot(collisionRootEvent(), "CollisionRoot");
  listenRoot(pickRootEvent(), "PickRoot");
  cRefPtr<cHeard> dragRoot = listenRoot(dragRootEvent(), "DragRoot");
  frame();
  pointAt(0, 0);
  frame();
  button(true);
  frame();
  EXPECT_EQ(controller->mpCollideAll()->node(), plain) << "the ray met the square through the proxy";
  EXPECT_EQ(log, (tLog{"DragRoot"}));
  EXPECT_EQ(argumentNames(dragRoot->contexts.at(0)).size(), 5u);
}

// Pick nodes strewn along the line of sight, turned every way (so some show
// their back): a click reports the node whose front face GLM finds first.
TEST_F(Picking, AClickReportsTheNearestFrontFaceThatGlmFinds) {
  int backInFront = 0;  // layouts whose nearest face is turned away
  for (const unsigned seed : {3u, 8u, 21u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> offset(-1.2f, 1.2f), depth(-30.0f, -4.0f), angle(-3.1f, 3.1f),
        axis(-1.0f, 1.0f);
    const tV ahead = under(0, 0, -10);
    std::vector<cRefPtr<cNodePick>> picks;
    std::vector<std::vector<glm::vec3>> triangles;  // world corners, three per triangle, per node
    for (int i = 0; i < 12; ++i) {
      const glm::vec3 at(ahead.x + offset(random), ahead.y + offset(random), depth(random));
      const glm::mat4 world = glm::rotate(glm::translate(glm::mat4(1), at), angle(random) * 0.5f,
                                          glm::normalize(glm::vec3(axis(random), axis(random), 1.0f)));
      const std::string name = "Target" + std::to_string(i);
      cRefPtr<cNodeGeometry> geometry =
          place(geometryOf(("Square" + std::to_string(i)).c_str(), kSquare, kSquareFaces,
                           i % 3 == 2 ? glm::rotate(world, 3.14159265f, glm::vec3(0, 1, 0)) : world));
      picks.push_back(pickOf(geometry, name.c_str()));
      std::vector<glm::vec3> corners;
      for (const Scene::tFace& face : kSquareFaces)
        for (uint32_t index : face.indices) {
          const glm::vec4 w = glm::make_mat4(geometry->transform().m) * glm::vec4(g(kSquare[index]), 1);
          corners.emplace_back(w);
        }
      triangles.push_back(corners);
    }
    for (const cRefPtr<cNodePick>& pick : picks) listen(pick->eventPickOn(), pick->name());
    frame();

    pointAt(0, 0);
    const Base::cRay<float> ray = camera->rayFromScreen(point);
    float nearest = 1.0f, nearestAny = 1.0f;
    int expected = -1, candidates = 0;
    for (size_t n = 0; n < triangles.size(); ++n) {
      for (size_t k = 0; k < triangles[n].size(); k += 3) {
        const glm::vec3 &p0 = triangles[n][k], &p1 = triangles[n][k + 1], &p2 = triangles[n][k + 2];
        glm::vec2 bary;
        float distance;
        if (!glm::intersectRayTriangle(g(ray.origin), g(ray.direction), p0, p1, p2, bary, distance) ||
            distance < 0 || distance > 1)
          continue;
        nearestAny = std::min(nearestAny, distance);
        if (glm::dot(glm::cross(p1 - p0, p2 - p0), g(ray.direction)) >= 0) continue;  // its back
        ++candidates;
        if (distance < nearest) {
          nearest = distance;
          expected = int(n);
        }
      }
    }
    ASSERT_GE(candidates, 2) << "the click must choose between faces";
    ASSERT_GE(expected, 0);
    if (nearestAny < nearest) ++backInFront;

    log.clear();
    frame();
    button(true);
    frame();
    button(false);
    frame();
    EXPECT_EQ(log, (tLog{picks[size_t(expected)]->name()}));

    for (const cRefPtr<cNode>& node : placed) node->parentSet(nullptr);
    placed.clear();
    pointAt(0, 0.9f);
    frame();
  }
  EXPECT_GE(backInFront, 1) << "some layout must hide its front face behind a back face";
}

// --- pick points -------------------------------------------------------------------------

// How near a hit point found along the eye's ray comes to the exact one: the
// ray runs to the far plane, so its parameter's rounding is scaled up.
constexpr float kNear = 2e-3f;

cRefPtr<cValue> vectorValue(const tV& v) { return Util::cValueOf<Util::kValueVector3f>::create(v); }
cRefPtr<cValue> refValue(Util::cSerializable* object) {
  return Util::cValueOf<Util::kValueRef>::create(cRefPtr<Util::cSerializable>(object));
}
tV vectorOf(const cRefPtr<cValue>& value) {
  tV v(NAN, NAN, NAN);
  EXPECT_TRUE(value->get(v));
  return v;
}
cRefPtr<cNode> nodeOf(const cRefPtr<cValue>& value) {
  cRefPtr<cNode> node;
  value->objectGet(node);
  return node;
}

class PickPoints : public Picking {
 protected:
  void SetUp() override {
    Picking::SetUp();
    pickPoint = place(cRefPtr<cNodePickPoint>(new cNodePickPoint("Marker")));
    pickPoint->targetSet(target);
    pickPoint->targetNodeSet(targetNode);
  }
  // Picking on, and the controller's drags captured, as the tools start it.
  void start() {
    pickPoint->pickingSet(true);
    controller->dragCaptureSet(true);
  }

  cRefPtr<cNodePickPoint> pickPoint;
  cRefPtr<cValue> target = vectorValue({7, 7, 7});
  cRefPtr<cValue> targetNode = refValue(nullptr);
};

TEST_F(PickPoints, FollowThePointerUntilThePress) {
  cRefPtr<cNodeGeometry> square = squareUnder(0, 0, -10, "Floor");
  cRefPtr<cNodePick> knob = pickOf(square, "Knob");
  listen(knob->eventCollisionOn(), "Knob.On");
  frame();
  start();

  // Over nothing: told no node, the point stays.
  targetNode->set(cRefPtr<Util::cRefCount>(square.get()));
  pointAt(0, 0.9f);
  frame();
  EXPECT_FALSE(nodeOf(targetNode));
  EXPECT_EQ(vectorOf(target), tV(7, 7, 7));

  // Over the square: the exact point where the ray meets its plane, and
  // the square; the controller's own hover stays quiet while it captures.
  pointAt(0.1f, 0.05f);
  frame();
  const Base::cRay<float> ray = camera->rayFromScreen(point);
  const float t = (square->worldPosition().z - ray.origin.z) / ray.direction.z;
  const tV expected = ray.pointAt(t);
  tV got = vectorOf(target);
  EXPECT_NEAR(got.x, expected.x, kNear);
  EXPECT_NEAR(got.y, expected.y, kNear);
  EXPECT_NEAR(got.z, expected.z, kNear);
  EXPECT_EQ(nodeOf(targetNode), square);
  EXPECT_TRUE(pickPoint->picking());
  EXPECT_TRUE(log.empty());

  // The press places it once more and ends picking and the capture.
  pointAt(-0.1f, 0.0f);
  frame();
  button(true);
  frame();
  button(false);
  EXPECT_FALSE(pickPoint->picking());
  EXPECT_FALSE(controller->dragCapture());
  const tV placedAt = vectorOf(target);
  EXPECT_NEAR(placedAt.x, under(point.x, point.y, -10).x, kNear);

  // Later moves leave it where it is, and the controller hovers again.
  pointAt(0.05f, 0.05f);
  frame();
  EXPECT_EQ(vectorOf(target), placedAt);
  EXPECT_EQ(log, (tLog{"Knob.On"}));
}

// The hit lies on a triangle at chosen weights of p1 and p2; with Control
// the point snaps to the corner that carries at least half the weight.
TEST_F(PickPoints, WithControlThePointSnapsToTheHeaviestCorner) {
  const std::vector<tV> corners = {{-2, -1, 0}, {2.5f, -1.5f, 0.5f}, {0.2f, 2, -0.3f}};
  const glm::mat4 turn = glm::rotate(glm::mat4(1), 0.4f, glm::normalize(glm::vec3(0.3f, 1, 0.2f)));
  const tV ahead = under(0, 0, -10);

  const struct {
    bool qualified;
    float weight1, weight2;
    int corner;  // -1: the hit itself
  } cases[] = {
      {true, 0.6f, 0.3f, 1}, {true, 0.3f, 0.6f, 2}, {true, 0.3f, 0.3f, 0},
      {true, 0.15f, 0.2f, 0}, {true, 0.45f, 0.55f, 2}, {false, 0.6f, 0.3f, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.qualified) + " " + std::to_string(c.weight1) + " " + std::to_string(c.weight2));
    // Turned, then moved so that the point of those weights lies straight
    // ahead of the eye.
    const glm::vec3 local =
        g(corners[0]) + c.weight1 * g(corners[1] - corners[0]) + c.weight2 * g(corners[2] - corners[0]);
    const glm::vec3 turned(turn * glm::vec4(local, 1));
    const glm::mat4 world = glm::translate(glm::mat4(1), g(ahead) - turned) * turn;
    cRefPtr<cNodeGeometry> triangle = place(geometryOf("Triangle", corners, {Scene::tFace{{0, 1, 2}, 0}}, world));
    frame();

    start();
    control(c.qualified);
    pointAt(0, 0);
    frame();
    button(true);
    frame();
    button(false);
    control(false);
    frame();

    const glm::vec3 expected =
        c.corner < 0 ? g(ahead) : glm::vec3(world * glm::vec4(g(corners[size_t(c.corner)]), 1));
    // A corner goes only through the node's transform; the hit itself
    // carries the rounding of a ray that reaches the far plane.
    const float tolerance = c.corner < 0 ? kNear : 1e-5f;
    const tV got = vectorOf(target);
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
    EXPECT_EQ(nodeOf(targetNode), triangle);
    triangle->parentSet(nullptr);
    placed.pop_back();
  }
}

// A nearer square of each name before a wall: gizmos and ghosts are looked
// through, by the exact start of their names.
TEST_F(PickPoints, GizmosAndGhostsAreNeverReported) {
  cRefPtr<cNodeGeometry> wall = squareUnder(0, 0, -14, "Wall");
  const struct {
    const char* name;
    bool reported;
  } cases[] = {
      {"_GIZMO1", false}, {"_GIZMO", false}, {"Ghost", false}, {"Ghostly", false},
      {"Gizmo", true},    {"_GIZM0", true},  {"ghost", true},  {"MyGhost", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cRefPtr<cNodeGeometry> front = squareUnder(0, 0, -8, c.name);
    frame();
    start();
    pointAt(0, 0);
    frame();
    EXPECT_EQ(nodeOf(targetNode), c.reported ? front : wall);
    EXPECT_NEAR(vectorOf(target).z, c.reported ? -8.0f : -14.0f, kNear);
    front->parentSet(nullptr);
    placed.pop_back();
  }
}

// The pick points of a measure and of a clip box, in a scene built in
// place and in that scene saved and loaded over the open one: picking, each
// follows the pointer to the floor and a press places it there.
TEST_F(Picking, PickPointsOfALoadedSceneArePlacedByAPress) {
  squareUnder(0, 0, -10, "Floor");
  cRefPtr<cMeasureDistance> measure(new cMeasureDistance("Tape"));
  cRefPtr<cClipBox> box(new cClipBox("Crate"));
  app.clips().push_back(box);

  // Each pick point of the scene, by name: the measure's "1" and "2", the
  // box's "Centre".
  const auto pickPoints = [this] {
    std::vector<cRefPtr<cNodePickPoint>> points;
    for (const cRefPtr<cNode>& node : app.scene()->nodes())
      if (auto* point = dynamic_cast<cNodePickPoint*>(node.get()); point && point->target()) points.emplace_back(point);
    std::sort(points.begin(), points.end(),
              [](const auto& a, const auto& b) { return std::string(a->name()) < b->name(); });
    return points;
  };
  const auto placeEach = [&](const char* scene) {
    SCOPED_TRACE(scene);
    const std::vector<cRefPtr<cNodePickPoint>> points = pickPoints();
    std::vector<std::string> names;
    for (const cRefPtr<cNodePickPoint>& point : points) names.push_back(point->name());
    ASSERT_EQ(names, (std::vector<std::string>{"1", "2", "Centre"}));
    const cRefPtr<cController> current = A::controller(app);
    camera = A::camera(app);
    // Three places on the floor, which spans two units across.
    float x = -0.1f;
    for (const cRefPtr<cNodePickPoint>& pick : points) {
      SCOPED_TRACE(pick->name());
      pick->pickingSet(true);
      current->dragCaptureSet(true);
      pointAt(x, 0.02f);
      frame();
      button(true);
      frame();
      button(false);
      frame();
      EXPECT_FALSE(pick->picking());
      EXPECT_FALSE(current->dragCapture());
      const tV expected = under(point.x, point.y, -10);
      const tV got = vectorOf(pick->target());
      EXPECT_NEAR(got.x, expected.x, kNear);
      EXPECT_NEAR(got.y, expected.y, kNear);
      EXPECT_NEAR(got.z, expected.z, kNear);
      x += 0.1f;
    }
  };
  frame();
  placeEach("built in place");

  char pattern[] = "/tmp/tw_picking_XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::filesystem::path file = std::filesystem::path(pattern) / "points.vexa";
  ASSERT_TRUE(app.sceneSave(file.c_str(), nullptr));
  measure = nullptr;
  box = nullptr;
  app.clips().clear();
  const bool loaded = app.sceneLoadFile(file.c_str(), nullptr);
  std::filesystem::remove_all(pattern);
  ASSERT_TRUE(loaded);
  controller = A::controller(app);
  frame();
  frame();
  placeEach("loaded over the open scene");
  app.clips().clear();
}

}  // namespace
}  // namespace Tarnwick::Test
