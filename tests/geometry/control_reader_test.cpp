// The keyboard-and-mouse reader over a scripted key and mouse state on a
// virtual clock: movement and speed keys, the keypad step queue, mouse look,
// the frame-statistics key, enabling and disabling.
#include <gtest/gtest.h>

#include <vector>

#include "platform/system/clock.h"
#include "platform/window/key_mouse.h"
#include "scene/core/application_services.h"
#include "scene/navigation/control_reader.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Base::cVector3;

// Answers the reader's two questions to the application.
class cReaderServices : public cApplicationServices {
 public:
  bool navigationAutoHorizon() override { return autoHorizon; }
  void frameStatsToggle() override { ++toggles; }
  bool autoHorizon = false;
  int toggles = 0;
};

// One virtual clock for the whole program: the reader's tick stamps are
// shared by every reader, so time never runs back between tests.
Platform::cVirtualClock& virtualClock() {
  static Platform::cVirtualClock clock(1000ull * 1000000000ull);
  return clock;
}

class cReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    virtualClock().install();
    virtualClock().advanceMs(1000);
    Util::frameClock().tick();
    Platform::keyMouseStateSet(&keys);
    previousServices = cApplicationServices::install(&services);
    const tKeyBindingTable table = keyBindingsDefault(false);
    reader = std::make_unique<cControlReaderKeyMouse>(table.data(), int(table.size()));
    reader->enable(true);
  }
  void TearDown() override {
    reader.reset();
    cApplicationServices::install(previousServices);
    Platform::keyMouseStateSet(nullptr);
    virtualClock().uninstall();
  }

  // One frame of `ms` milliseconds: the clock moves, the application polls
  // the reader and the controller advances the step queue.
  void frame(int ms = 10) {
    virtualClock().advanceMs(uint64_t(ms));
    Util::frameClock().tick();
    reader->update(float(ms) * 0.001f);
    reader->stepUpdate();
  }
  void hold(std::initializer_list<int32_t> vks, bool down = true) {
    for (int32_t vk : vks) keys.keySet(vk, down);
  }
  // Only the poll, as the application runs it before the controller.
  void poll(int ms) {
    virtualClock().advanceMs(uint64_t(ms));
    Util::frameClock().tick();
    reader->update(float(ms) * 0.001f);
  }
  // Holds keypad 5 until the toggle is queued, then lets the controller
  // take it from the queue.
  void stepModeToggle() {
    const bool before = reader->stepModeEnabled();
    hold({VK_NUMPAD5});
    for (int i = 0; i < 20 && reader->stepQueue().empty(); ++i) poll(10);
    hold({VK_NUMPAD5}, false);
    ASSERT_EQ(reader->stepQueue(), std::vector<int>{24});
    EXPECT_EQ(reader->stepModeEnabled(), before) << "toggles only when dequeued";
    for (int i = 0; i < 40 && reader->stepModeEnabled() == before; ++i) frame(10);
    ASSERT_NE(reader->stepModeEnabled(), before);
    frame(200);  // past the step interval of the toggle
  }

  Platform::cKeyMouseStateScripted keys;
  cReaderServices services;
  cApplicationServices* previousServices = nullptr;
  std::unique_ptr<cControlReaderKeyMouse> reader;
};

void expectVector(const cVector3<float>& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

TEST_F(cReaderTest, MovementTurnAndSpeedKeys) {
  struct tCase {
    std::vector<int32_t> keys;
    cVector3<float> translation, rotation;
    int speed;
  };
  // clang-format off
  const tCase cases[] = {
      {{}, {0, 0, 0}, {0, 0, 0}, 1},
      {{VK_DELETE}, {-1, 0, 0}, {0, 0, 0}, 1},
      {{VK_END}, {1, 0, 0}, {0, 0, 0}, 1},
      {{VK_UP}, {0, 0, -1}, {0, 0, 0}, 1},
      {{VK_DOWN}, {0, 0, 1}, {0, 0, 0}, 1},
      {{VK_PRIOR}, {0, 1, 0}, {0, 0, 0}, 1},
      {{VK_NEXT}, {0, -1, 0}, {0, 0, 0}, 1},
      {{VK_LEFT}, {0, 0, 0}, {0, 1, 0}, 1},
      {{VK_RIGHT}, {0, 0, 0}, {0, -1, 0}, 1},
      {{VK_UP, VK_DOWN, VK_LEFT}, {0, 0, 0}, {0, 1, 0}, 1},
      {{VK_UP, VK_END, VK_PRIOR}, {1, 1, -1}, {0, 0, 0}, 1},
      {{VK_SHIFT}, {0, 0, 0}, {0, 0, 0}, 2},
      {{VK_CONTROL}, {0, 0, 0}, {0, 0, 0}, 0},
      {{VK_SHIFT, VK_CONTROL}, {0, 0, 0}, {0, 0, 0}, 0},
  };
  // clang-format on
  for (const tCase& c : cases) {
    keys.releaseAll();
    for (int32_t vk : c.keys) keys.keySet(vk, true);
    frame();
    SCOPED_TRACE(c.keys.empty() ? 0 : c.keys.front());
    expectVector(reader->translationInput(), c.translation.x, c.translation.y, c.translation.z);
    expectVector(reader->rotationInput(), c.rotation.x, c.rotation.y, c.rotation.z);
    EXPECT_EQ(reader->speedMode(), c.speed);
  }
}

TEST_F(cReaderTest, KeypadStepsQueueTheirDirections) {
  // The keypad does nothing until step mode is on.
  hold({VK_NUMPAD8});
  frame(200);
  frame(200);
  EXPECT_TRUE(reader->stepQueue().empty());
  hold({VK_NUMPAD8}, false);
  stepModeToggle();
  ASSERT_TRUE(reader->stepModeEnabled());

  struct tCase {
    std::vector<int32_t> keys;
    cVector3<float> direction;
  };
  const tCase cases[] = {
      {{VK_NUMPAD8}, {0, 0, -1}},
      {{VK_NUMPAD8, VK_NUMPAD6}, {1, 0, -1}},
      {{VK_NUMPAD8, VK_NUMPAD4}, {-1, 0, -1}},
      {{VK_NUMPAD2, VK_NUMPAD6}, {1, 0, 1}},
      {{VK_NUMPAD2, VK_NUMPAD4}, {-1, 0, 1}},
      {{VK_NUMPAD2}, {0, 0, 1}},
      {{VK_NUMPAD4}, {-1, 0, 0}},
      {{VK_NUMPAD6}, {1, 0, 0}},
      {{VK_NUMPAD7}, {-1, 0, -1}},
      {{VK_NUMPAD9}, {1, 0, -1}},
      {{VK_NUMPAD1}, {-1, 0, 1}},
      {{VK_NUMPAD3}, {1, 0, 1}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.keys.front() * 1000 + c.keys.back());
    for (int32_t vk : c.keys) keys.keySet(vk, true);
    frame(1);
    keys.releaseAll();
    // The command is taken from the queue once the last one has run its
    // 0.15 s, and then moves along its direction for the time that passes.
    while (!reader->stepQueue().empty()) frame(10);
    frame(20);
    const cVector3<float> move = reader->stepMove();
    expectVector(move, c.direction.x * 0.02f, 0, c.direction.z * 0.02f);
    frame(200);
    expectVector(reader->stepMove(), 0, 0, 0);
  }

  // Heading keys count 45-degree units.
  hold({VK_MULTIPLY});
  frame(1);
  keys.releaseAll();
  frame(200);
  EXPECT_FLOAT_EQ(reader->stepRotation().y, -1);
  hold({VK_DIVIDE});
  frame(1);
  keys.releaseAll();
  frame(200);
  frame(200);
  EXPECT_FLOAT_EQ(reader->stepRotation().y, 0);
}

TEST_F(cReaderTest, HeldKeypadQueuesOncePerIntervalAndNeverANinth) {
  stepModeToggle();
  hold({VK_NUMPAD8});
  // Polls alone, as if the controller stopped taking commands.
  size_t last = reader->stepQueue().size();
  int lastGrowth = -1000;
  for (int ms = 0; ms <= 3000; ms += 10) {
    poll(10);
    const size_t size = reader->stepQueue().size();
    if (size != last) {
      EXPECT_EQ(size, last + 1);
      EXPECT_GE(ms - lastGrowth, 150) << "at " << ms << " ms";
      lastGrowth = ms;
      last = size;
    }
  }
  EXPECT_EQ(reader->stepQueue().size(), cControlReaderKeyMouse::kStepQueueMax);
  for (int command : reader->stepQueue()) EXPECT_EQ(command, 14);
}

TEST_F(cReaderTest, MouseLookMovesAndRestoresTheCursor) {
  keys.cursorMove(300, 200);
  reader->lookInputSet({0.5f, 0.25f, 0});
  hold({VK_RBUTTON});
  frame(20);
  EXPECT_TRUE(reader->isLooking());
  EXPECT_FALSE(keys.cursorVisible());
  expectVector(reader->lookInput(), 0.5f, 0.25f, 0);  // no auto horizon: kept

  keys.cursorMove(310, 195);  // the user moves the mouse
  frame(20);
  expectVector(reader->lookInput(), 0.5f + 5 * 0.004f, 0.25f - 10 * 0.002f, 0);
  EXPECT_EQ(keys.cursorX(), 300);
  EXPECT_EQ(keys.cursorY(), 200);
  frame(20);  // the deltas were cleared after 10 ms: no further look
  expectVector(reader->lookInput(), 0.5f + 5 * 0.004f, 0.25f - 10 * 0.002f, 0);

  hold({VK_RBUTTON}, false);
  keys.cursorMove(10, 10);
  frame(20);
  EXPECT_FALSE(reader->isLooking());
  EXPECT_TRUE(keys.cursorVisible());
  EXPECT_EQ(keys.cursorX(), 300);
  EXPECT_EQ(keys.cursorY(), 200);

  // With the controller levelling the view, a new look starts from rest.
  services.autoHorizon = true;
  hold({VK_RBUTTON});
  frame(20);
  expectVector(reader->lookInput(), 0, 0, 0);
}

TEST_F(cReaderTest, DisablingEndsTheLookAndReleasesTheKeys) {
  keys.cursorMove(50, 60);
  hold({VK_RBUTTON, VK_UP});
  frame();
  ASSERT_TRUE(reader->isLooking());
  keys.cursorMove(70, 90);
  reader->enable(false);
  EXPECT_FALSE(reader->isLooking());
  EXPECT_TRUE(keys.cursorVisible());
  EXPECT_EQ(keys.cursorX(), 50);
  EXPECT_EQ(keys.cursorY(), 60);
  EXPECT_FALSE(reader->key(2));
  EXPECT_FALSE(reader->key(5));
  frame();
  expectVector(reader->translationInput(), 0, 0, 0);
  EXPECT_TRUE(keys.cursorVisible());

  // Enabling reads every key at once; pushed key states are ignored.
  reader->enable(true);
  EXPECT_TRUE(reader->key(2));
  EXPECT_TRUE(reader->key(5));
  reader->keySet(6, true);
  EXPECT_FALSE(reader->key(6));
  EXPECT_FALSE(reader->key(-1));
  EXPECT_FALSE(reader->key(25));
}

TEST_F(cReaderTest, FrameStatisticsToggleAtMostEvery200Ms) {
  frame(10);  // the first poll of the process starts the timer
  frame(1000);
  hold({VK_H});
  for (int ms = 0; ms <= 1000; ms += 50) frame(ms == 0 ? 1 : 50);
  EXPECT_EQ(services.toggles, 5) << "at 0, 250, 500, 750 and 1000 ms";
}

}  // namespace
}  // namespace Tarnwick::Test
