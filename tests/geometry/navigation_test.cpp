// The navigation controller's frames, driven through the keyboard-and-mouse
// reader over a scripted key state on a virtual clock, in a scene of metre
// 100 (body radius 60, eye height 190, speeds 10, 100 and 1000 a second):
// turning and its smoothing, the angle wrap, mouse look, walking with and
// without collision, gravity, walls met ahead and at the side, triggers,
// flying straight up, and orbiting. Headings and orbit eyes are checked
// against GLM.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <vector>

#include "platform/system/clock.h"
#include "platform/window/key_mouse.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/navigation/control_reader.h"
#include "scene/navigation/controller.h"
#include "scene/render/camera.h"
#include "util/event/action.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Base::cVector3;
using Util::cRefPtr;
using tV = cVector3<float>;

constexpr float kMetre = 100.0f;
constexpr float kRadius = 0.6f * kMetre;
constexpr float kEye = 1.9f * kMetre;
constexpr int kFrameMs = 10;

Platform::cVirtualClock& virtualClock() {
  static Platform::cVirtualClock clock(1000ull * 1000000000ull);
  return clock;
}

// Counts its runs.
class cCount : public Util::cAction {
 public:
  void execute(cRefPtr<Util::cContext>&, Util::cEvent*) override { ++runs; }
  int runs = 0;
};

class Navigation : public testing::Test {
 protected:
  void SetUp() override {
    virtualClock().install();
    tick(1000);
    Platform::keyMouseStateSet(&keys);
    ASSERT_EQ(cScene::current(), nullptr);
    scene = new cScene("Walk-Scene");
    scene->metreSet(kMetre);
    const tKeyBindingTable table = keyBindingsDefault(false);
    reader = std::make_unique<cControlReaderKeyMouse>(table.data(), int(table.size()));
    reader->enable(true);
    controller = new cController("Walker", reader.get());
    cController::currentSet(controller.get());
    body = new cNodeDummy("Body");
    body->parentSet(scene->world());
    camera = new cNodeCamera("Eye");
    camera->parentSet(body);
    controller->defaultCameraSet(camera);
    controller->cameraSet(camera);
    frame();
  }
  void TearDown() override {
    for (Util::cEvent* event : listened) event->clear();
    controller.reset();
    EXPECT_EQ(cController::current(), nullptr);
    camera.reset();
    body.reset();
    obstacles.clear();
    scene.reset();
    reader.reset();
    Platform::keyMouseStateSet(nullptr);
    virtualClock().uninstall();
  }

  static void tick(int ms) {
    virtualClock().advanceMs(uint64_t(ms));
    Util::frameClock().tick();
    Util::updateClock().tick();
  }

  // One frame as the application runs it: the reader's poll, the
  // controller, then the world update.
  void frame(int ms = kFrameMs) {
    tick(ms);
    reader->update(Util::updateClock().deltaSeconds());
    controller->update();
    scene->update();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void hold(std::initializer_list<int32_t> vks, bool down = true) {
    for (int32_t vk : vks) keys.keySet(vk, down);
  }
  void hold(const std::vector<int32_t>& vks) {
    for (int32_t vk : vks) keys.keySet(vk, true);
  }

  // A collision node (or trigger) over a quad of world corners, facing the
  // side from which a, b, c run counterclockwise; enabled under the world
  // and in the controller's indices after the next world update.
  template <class T = cNodeCollision>
  cRefPtr<T> obstacle(const char* name, tV a, tV b, tV c, tV d) {
    cRefPtr<cMesh> mesh(
        new cMesh(name, {Renderer::tVertexStream{Util::kValueVector3f, false, Renderer::kVertexPosition}}, 4, 2));
    const tV corners[] = {a, b, c, d};
    for (uint32_t i = 0; i < 4; ++i) *mesh->vertex<tV>(0, i) = corners[i];
    mesh->faces() = {tFace{{0, 1, 2}, 0}, tFace{{0, 2, 3}, 0}};
    cRefPtr<cNodeGeometry> geometry(new cNodeGeometry(name));
    geometry->partsSet({{mesh, cRefPtr<cMaterial>(new cMaterial("Paint"))}});
    cRefPtr<T> node(new T(name));
    node->nodeSet(geometry);
    node->parentSet(scene->world());
    node->enable();
    obstacles.emplace_back(node.get());
    scene->update();
    return node;
  }
  // A wall across the way ahead (-z) at distance z, facing the walker,
  // from 100 below the feet to 400 above.
  cRefPtr<cNodeCollision> wallAhead(float z, const char* name = "Ahead") {
    return obstacle(name, tV(-1000, -100, -z), tV(1000, -100, -z), tV(1000, 400, -z), tV(-1000, 400, -z));
  }
  // A wall along the way at x = -distance, facing the walker.
  cRefPtr<cNodeCollision> wallLeft(float distance) {
    const float x = -distance;
    return obstacle("Left", tV(x, -100, 1000), tV(x, -100, -1000), tV(x, 400, -1000), tV(x, 400, 1000));
  }

  cRefPtr<cCount> listen(Util::cEvent* event) {
    cRefPtr<cCount> count(new cCount);
    cRefPtr<Util::cAction> action(count);
    event->add(action, nullptr);
    listened.push_back(event);
    return count;
  }

  tV feet() const { return body->position(); }

  Platform::cKeyMouseStateScripted keys;
  cRefPtr<cScene> scene;
  std::unique_ptr<cControlReaderKeyMouse> reader;
  cRefPtr<cController> controller;
  cRefPtr<cNode> body;
  cRefPtr<cNodeCamera> camera;
  std::vector<cRefPtr<cNode>> obstacles;
  std::vector<Util::cEvent*> listened;
};

TEST_F(Navigation, TurnKeysBuildTheYawRateUpAndLetItDieAway) {
  struct tCase {
    const char* name;
    std::vector<int32_t> keys;
    float velocityNormal;
    float rateAfter10, rateAfter40, yawAfter40;
  };
  // Normal: 5 rad/s^2 up to 1.6 rad/s, reached after 32 frames:
  // yaw = 0.01 * (0.05 * (1 + ... + 32) + 8 * 1.6).
  const float normalYaw = 0.01f * (0.05f * 528 + 8 * 1.6f);
  const tCase cases[] = {
      {"normal left", {VK_LEFT}, kMetre, 0.5f, 1.6f, normalYaw},
      {"normal right", {VK_RIGHT}, kMetre, -0.5f, -1.6f, -normalYaw},
      // Slow turns at 1.6 * 10 / 100.
      {"slow", {VK_LEFT, VK_CONTROL}, kMetre, 0.16f, 0.16f, 0.01f * (0.05f + 0.1f + 0.15f + 37 * 0.16f)},
      // Fast would allow 16 rad/s: still building up after 40 frames.
      {"fast", {VK_LEFT, VK_SHIFT}, kMetre, 0.5f, 2.0f, 0.01f * 0.05f * 820},
      // No normal speed to compare with: the normal rate.
      {"fast without a normal speed", {VK_LEFT, VK_SHIFT}, 0.0f, 0.5f, 1.6f, normalYaw},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    camera->currentRotationYSet(0);
    controller->velocityNormalSet(c.velocityNormal);
    hold(c.keys);
    frames(10);
    EXPECT_NEAR(controller->turnRate(), c.rateAfter10, 1e-5f);
    frames(30);
    EXPECT_NEAR(controller->turnRate(), c.rateAfter40, 1e-5f);
    EXPECT_NEAR(camera->currentRotationY(), c.yawAfter40, 1e-4f);
    keys.releaseAll();
    // Released: 2 rad/s^2 toward rest, never past it.
    frames(10);
    const float sign = c.rateAfter40 > 0 ? 1.0f : -1.0f;
    EXPECT_NEAR(controller->turnRate(), sign * std::max(std::fabs(c.rateAfter40) - 0.2f, 0.0f), 1e-5f);
    frames(100);
    EXPECT_EQ(controller->turnRate(), 0.0f);
  }
}

TEST_F(Navigation, AnglesWrapOnceIntoAHalfTurnEitherWay) {
  struct tCase {
    float angle, wrapped;
  } const cases[] = {
      {3.2f, 3.2f - 6.283185f},
      {-3.2f, -3.2f + 6.283185f},
      {3.1415925f, 3.1415925f},
      {-3.1415925f, -3.1415925f},
      {1.0f, 1.0f},
      {10.0f, 10.0f - 6.283185f},  // once a frame only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    camera->currentRotationXSet(c.angle);
    camera->currentRotationYSet(-c.angle);
    frame();
    EXPECT_FLOAT_EQ(camera->currentRotationX(), c.wrapped);
    EXPECT_FLOAT_EQ(camera->currentRotationY(), -c.wrapped);
  }
}

TEST_F(Navigation, MouseLookIsAppliedHalfAtATimeAndTwiceInAll) {
  reader->lookInputSet(tV(0.1f, 0.2f, 0));
  frame();
  EXPECT_FLOAT_EQ(camera->currentRotationX(), 0.1f);
  EXPECT_FLOAT_EQ(camera->currentRotationY(), 0.2f);
  EXPECT_FLOAT_EQ(reader->lookInput().x, 0.05f);
  frames(40);
  EXPECT_NEAR(camera->currentRotationX(), 0.2f, 1e-5f);
  EXPECT_NEAR(camera->currentRotationY(), 0.4f, 1e-5f);
  // The body carries the view: pitch about x first, then yaw about y, with
  // the eye straight above the feet.
  const glm::mat4 rc =
      glm::rotate(glm::mat4(1), 0.4f, glm::vec3(0, 1, 0)) * glm::rotate(glm::mat4(1), 0.2f, glm::vec3(1, 0, 0));
  const glm::vec4 view = rc * glm::vec4(0, 0, -1, 0);
  const tV front = body->front();
  EXPECT_NEAR(front.x, view.x, 1e-4f);
  EXPECT_NEAR(front.y, view.y, 1e-4f);
  EXPECT_NEAR(front.z, view.z, 1e-4f);
  const tV eye = camera->worldPosition() - body->worldPosition();
  EXPECT_NEAR(eye.x, 0, 1e-3f);
  EXPECT_NEAR(eye.y, kEye, 1e-3f);
  EXPECT_NEAR(eye.z, 0, 1e-3f);
}

TEST_F(Navigation, WalkingWithoutCollisionKeepsTheFeetOnTheGroundAlongTheHeading) {
  controller->collisionEnabledSet(false);
  controller->walkGroundHeightSet(50);
  wallAhead(300);  // not in the way without collision
  camera->currentRotationXSet(-0.3f);
  camera->currentRotationYSet(0.5f);
  frame();
  EXPECT_FLOAT_EQ(feet().y, 50) << "raised to the ground at once";
  const tV start = feet();
  hold({VK_UP, VK_SHIFT});
  frames(100);
  // Walking ignores the pitch's height and goes where the yaw points, at
  // the pitch's cosine of the speed: 10 a frame.
  const glm::vec4 heading =
      glm::rotate(glm::mat4(1), 0.5f, glm::vec3(0, 1, 0)) * glm::vec4(0, 0, -1000 * std::cos(0.3f), 0);
  EXPECT_NEAR(feet().x - start.x, heading.x, 0.05f);
  EXPECT_FLOAT_EQ(feet().y, 50);
  EXPECT_NEAR(feet().z - start.z, heading.z, 0.05f);
  EXPECT_EQ(controller->touchedCollision(), nullptr);
}

TEST_F(Navigation, GravityDropsTheBodyUntilItStandsOnTheFloor) {
  controller->walkGroundEnabledSet(false);
  controller->walkGravityEnabledSet(true);
  // Nothing below yet: a fall of walkGravity * dt a frame.
  for (int i = 1; i <= 5; ++i) {
    frame();
    EXPECT_NEAR(feet().y, -9.8f * float(i), 1e-3f);
  }
  obstacle("Floor", tV(-1000, -500, 1000), tV(1000, -500, 1000), tV(1000, -500, -1000), tV(-1000, -500, -1000));
  float above = feet().y;
  int frame_count = 0;
  while (feet().y > -500 + 1e-3f && frame_count++ < 100) {
    frame();
    EXPECT_LE(feet().y, above);
    EXPECT_GE(feet().y, -500 - 1e-3f) << "never below the floor";
    above = feet().y;
  }
  EXPECT_NEAR(feet().y, -500, 1e-3f);
  EXPECT_EQ(frame_count, int(std::ceil((500 - 49.0f) / 9.8f)));
  frames(20);
  EXPECT_NEAR(feet().y, -500, 1e-3f) << "rests on the floor";
}

TEST_F(Navigation, PausedGravityTurnsOnAfterOneFrame) {
  controller->gravityPausedSet(true);
  frame();
  EXPECT_TRUE(controller->walkGravityEnabled());
  EXPECT_FALSE(controller->gravityPaused());
}

TEST_F(Navigation, AWallAheadStopsTheWalkerWithinTwoRadiiAndFiresItsEvents) {
  cRefPtr<cNodeCollision> wall = wallAhead(1000, "Wall");
  cRefPtr<cCount> on = listen(wall->eventCollisionOn());
  cRefPtr<cCount> off = listen(wall->eventCollisionOff());
  hold({VK_UP, VK_SHIFT});  // 10 a frame
  frames(150);
  const float gap = 1000 + feet().z;
  EXPECT_LE(gap, 2 * kRadius);
  EXPECT_GE(gap, 2 * kRadius - 10 - 1e-3f);
  EXPECT_EQ(controller->touchedCollision(), wall);
  EXPECT_EQ(on->runs, 1);
  EXPECT_EQ(off->runs, 0);
  // Still pushing: still touching, no new event.
  frames(10);
  EXPECT_FLOAT_EQ(1000 + feet().z, gap);
  EXPECT_EQ(on->runs, 1);
  // Letting go ends the touch.
  keys.releaseAll();
  frame();
  EXPECT_EQ(controller->touchedCollision(), nullptr);
  EXPECT_EQ(off->runs, 1);
  // Backing away is free.
  hold({VK_DOWN, VK_SHIFT});
  frames(10);
  EXPECT_NEAR(1000 + feet().z, gap + 100, 1e-3f);
  EXPECT_EQ(on->runs, 1);
}

// However long a frame takes, its walk ends before a wall it would pass
// through: a slow frame's move is probed piece by piece.
TEST_F(Navigation, ASlowFrameWalksNoFurtherThanTheWall) {
  cRefPtr<cNodeCollision> wall = wallAhead(500, "Wall");
  hold({VK_UP, VK_SHIFT});  // 10 a frame of 10 ms: 1000 in this one
  frame(100 * kFrameMs);
  const float gap = 500 + feet().z;
  EXPECT_GE(gap, 0.0f) << "the walker went through the wall";
  EXPECT_LE(gap, 2 * kRadius);
  EXPECT_EQ(controller->touchedCollision(), wall);
}

TEST_F(Navigation, ObstaclesBelowTheFanOrWithoutCollisionAreWalkedThrough) {
  // The fan's lowest ray runs 0.8 radii below the eye above the centre.
  obstacle("Kerb", tV(-1000, -100, -300), tV(1000, -100, -300), tV(1000, 150, -300), tV(-1000, 150, -300));
  hold({VK_UP, VK_SHIFT});
  frames(60);
  EXPECT_NEAR(feet().z, -600, 1e-2f);
  EXPECT_EQ(controller->touchedCollision(), nullptr);
}

TEST_F(Navigation, AWallBetweenTwoAndEightRadiiBlocksOnlyThroughASideProbe) {
  struct tCase {
    const char* name;
    float ahead;  // 0: none
    float left;   // 0: none
    bool blocked;
  } const cases[] = {
      {"ahead at 5 radii alone", 5 * kRadius, 0, false},
      {"ahead at 5 radii, a side wall at 1.5 radii", 5 * kRadius, 1.5f * kRadius, true},
      {"ahead at 5 radii, a side wall at 2.5 radii", 5 * kRadius, 2.5f * kRadius, false},
      {"ahead at 9 radii, a side wall at 1.5 radii", 9 * kRadius, 1.5f * kRadius, false},
      {"a side wall at 1.5 radii alone", 0, 1.5f * kRadius, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const cRefPtr<cNode>& node : obstacles) node->parentSet(nullptr);
    obstacles.clear();
    body->transformSet(Base::cMatrix4<float>());
    frame();
    if (c.ahead > 0) wallAhead(c.ahead);
    cRefPtr<cNodeCollision> side = c.left > 0 ? wallLeft(c.left) : nullptr;
    hold({VK_UP, VK_SHIFT});
    frame();
    keys.releaseAll();
    EXPECT_FLOAT_EQ(feet().z, c.blocked ? 0.0f : -10.0f);
    if (c.blocked) {
      EXPECT_EQ(controller->touchedCollision(), side);
    }
  }
}

TEST_F(Navigation, TheProbeRadiusGrowsWithANearPlaneWiderThanTheBody) {
  camera->hitherSet(100);  // probe radius 110: stops within 220
  wallAhead(1000);
  hold({VK_UP, VK_SHIFT});
  frames(150);
  const float gap = 1000 + feet().z;
  EXPECT_LE(gap, 220);
  EXPECT_GE(gap, 210 - 1e-3f);
}

TEST_F(Navigation, ATriggerWalkedThroughFiresOnOnceAndOffOnce) {
  cRefPtr<cNodeTrigger> gate = obstacle<cNodeTrigger>("Gate", tV(-1000, -100, -500), tV(1000, -100, -500),
                                                      tV(1000, 400, -500), tV(-1000, 400, -500));
  cRefPtr<cCount> on = listen(gate->eventCollisionOn());
  cRefPtr<cCount> off = listen(gate->eventCollisionOff());
  hold({VK_UP, VK_SHIFT});
  bool inside = false;
  for (int i = 0; i < 100; ++i) {
    frame();
    const float distance = std::fabs(feet().z + 500);
    if (controller->touchedTrigger()) {
      inside = true;
      EXPECT_LT(distance, kRadius + 1e-3f);
    } else {
      EXPECT_GE(distance, kRadius - 1e-3f);
    }
  }
  EXPECT_TRUE(inside);
  EXPECT_NEAR(feet().z, -1000, 1e-2f) << "a trigger does not block";
  EXPECT_EQ(on->runs, 1);
  EXPECT_EQ(off->runs, 1);
}

TEST_F(Navigation, FlyingStraightUpStopsBelowACeiling) {
  controller->modeSet(Util::eNavigationMode::Fly);
  obstacle("Ceiling", tV(-1000, 1000, -1000), tV(1000, 1000, -1000), tV(1000, 1000, 1000), tV(-1000, 1000, 1000));
  hold({VK_PRIOR, VK_SHIFT});
  frames(150);
  const float centre = feet().y + kRadius;
  EXPECT_LE(1000 - centre, 2 * kRadius);
  EXPECT_GE(1000 - centre, 2 * kRadius - 10 - 1e-3f);
  EXPECT_TRUE(std::isfinite(feet().x) && std::isfinite(feet().z));
  EXPECT_NE(controller->touchedCollision(), nullptr);
}

TEST_F(Navigation, FlyingGoesWhereTheViewPoints) {
  controller->modeSet(Util::eNavigationMode::Fly);
  camera->currentRotationXSet(0.4f);
  camera->currentRotationYSet(-1.0f);
  frame();
  const tV start = feet();
  hold({VK_UP, VK_SHIFT});
  frames(10);
  const glm::vec4 way = glm::rotate(glm::mat4(1), -1.0f, glm::vec3(0, 1, 0)) *
                        glm::rotate(glm::mat4(1), 0.4f, glm::vec3(1, 0, 0)) * glm::vec4(0, 0, -100, 0);
  const tV moved = feet() - start;
  EXPECT_NEAR(moved.x, way.x, 1e-2f);
  EXPECT_NEAR(moved.y, way.y, 1e-2f);
  EXPECT_NEAR(moved.z, way.z, 1e-2f);
}

TEST_F(Navigation, StepCommandsMoveOneSpeedUpAlongTheStepHeading) {
  // Holds a keypad key until its command is under way (the reader queues
  // it and the controller takes it in the same frame), then lets it run out.
  const auto command = [&](int32_t vk, const std::function<bool()>& started) {
    hold({vk});
    for (int i = 0; i < 40 && !started(); ++i) frame();
    hold({vk}, false);
    ASSERT_TRUE(started());
    frames(30);
    ASSERT_TRUE(reader->stepQueue().empty()) << "one command only";
  };
  command(VK_NUMPAD5, [&] { return reader->stepModeEnabled(); });
  command(VK_DIVIDE, [&] { return reader->stepRotation().y == 1.0f; });
  camera->currentRotationYSet(-1.0f);  // the step heading does not follow the yaw
  struct tCase {
    const char* name;
    std::vector<int32_t> speed;
    float velocity;
  } const cases[] = {
      {"normal keys step fast", {}, 1000},
      {"slow keys step at normal speed", {VK_CONTROL}, 100},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    const tV start = feet();
    hold(c.speed);
    command(VK_NUMPAD8, [&] { return !(feet() == start); });
    keys.releaseAll();
    // One command moves for 0.15 seconds, less the frame that takes it.
    const tV moved = feet() - start;
    const float distance = moved.length();
    EXPECT_GE(distance, 0.14f * c.velocity - 1e-2f);
    EXPECT_LE(distance, 0.15f * c.velocity + 1e-2f);
    const glm::vec4 way = glm::rotate(glm::mat4(1), 0.7853981f, glm::vec3(0, 1, 0)) * glm::vec4(0, 0, -distance, 0);
    EXPECT_NEAR(moved.x, way.x, 1e-2f);
    EXPECT_NEAR(moved.y, 0, 1e-3f);
    EXPECT_NEAR(moved.z, way.z, 1e-2f);
  }
}

TEST_F(Navigation, OrbitingKeepsTheEyeOnTheRotatedOffsetWithinTheDistanceLimits) {
  controller->modeSet(Util::eNavigationMode::Orbit);
  controller->orbitDistanceLimitEnabledSet(true);
  const tV target(10, 20, 30);
  controller->orbitTargetSet(target);
  camera->currentRotationXSet(0.3f);
  camera->currentRotationYSet(0.7f);
  hold({VK_UP, VK_SHIFT});  // nearer by 10 a frame
  frames(50);
  EXPECT_NEAR(controller->orbitOffset().z, 500, 1e-2f);
  frames(100);
  EXPECT_FLOAT_EQ(controller->orbitOffset().z, controller->orbitDistanceLimitNear());
  EXPECT_FLOAT_EQ(controller->orbitOffset().z, 50);
  const glm::vec4 eye = glm::translate(glm::mat4(1), glm::vec3(10, 20, 30)) *
                        glm::rotate(glm::mat4(1), 0.7f, glm::vec3(0, 1, 0)) *
                        glm::rotate(glm::mat4(1), 0.3f, glm::vec3(1, 0, 0)) * glm::vec4(0, 0, 50, 1);
  EXPECT_NEAR(feet().x, eye.x, 1e-3f);
  EXPECT_NEAR(feet().y, eye.y, 1e-3f);
  EXPECT_NEAR(feet().z, eye.z, 1e-3f);
  EXPECT_EQ(camera->transform(), Base::cMatrix4<float>()) << "the body carries the view";
  controller->orbitDistanceLimitFarSet(500);
  keys.releaseAll();
  hold({VK_DOWN, VK_SHIFT});
  frames(100);
  EXPECT_FLOAT_EQ(controller->orbitOffset().z, 500);
}

TEST_F(Navigation, OrbitingBelowTheGroundRaisesTheEyeAndLevelsThePitch) {
  controller->modeSet(Util::eNavigationMode::Orbit);
  controller->orbitGroundEnabledSet(true);
  controller->orbitTargetSet(tV(0, -50, 0));
  struct tCase {
    float pitch, pitchAfter, eyeHeight;
  } const cases[] = {
      // Looking down from above: left alone (and the target raised).
      {-0.5f, -0.5f, 1000 * std::sin(0.5f)},
      // Looking up from below the ground: level again.
      {0.5f, 0.0f, 0.0f},
      // Over the top: turned the other way round.
      {2.0f, -3.1415925f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pitch);
    camera->currentRotationXSet(c.pitch);
    camera->currentRotationYSet(0);
    frame();
    EXPECT_FLOAT_EQ(controller->orbitTarget().y, 0);
    EXPECT_FLOAT_EQ(camera->currentRotationX(), c.pitchAfter);
    EXPECT_NEAR(feet().y, c.eyeHeight, 1e-2f);
  }
}

}  // namespace
}  // namespace Tarnwick::Test
