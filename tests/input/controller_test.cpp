// Game controllers: replayed evdev event arrays through the controller layer
// and the input object's per-frame poll.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/input/controller_evdev.h"
#include "platform/system/debug_output.h"
#include "platform/window/window_headless.h"
#include "tests/input/input_test_support.h"
#include "util/input/controllers.h"

namespace Tarnwick::Test {
namespace {

using Platform::cEvdevReplay;
using Platform::evdevEvent;
using Platform::tEvdevDescription;

input_event syn() { return evdevEvent(EV_SYN, SYN_REPORT, 0); }
input_event abs(uint16_t code, int32_t value) { return evdevEvent(EV_ABS, code, value); }
input_event btn(uint16_t code, int32_t value) { return evdevEvent(EV_KEY, code, value); }

tEvdevDescription gamepad() {
  tEvdevDescription d;
  d.name = "Test Pad";
  d.vendor = 0x1234;
  d.product = 0x5678;
  // Each axis is code, minimum, maximum, current value. Readings are scaled to 0 to 65535, so X at
  // 0 reads 32768 and Y at 128 of 255 reads 128 * 257 = 32896.
  d.axes = {{ABS_X, -32768, 32767, 0},   {ABS_Y, 0, 255, 128},     {ABS_Z, 0, 65535, 32767},
            {ABS_THROTTLE, 0, 1023, 0},  {ABS_HAT0X, -1, 1, 0},    {ABS_HAT0Y, -1, 1, 0}};
  // Buttons are not numbered in this order: BTN_SOUTH is 0, BTN_EAST 1, BTN_TRIGGER_HAPPY1 2, and
  // BTN_0 comes last as 3. KEY_VOLUMEUP gets no number, so its presses fire nothing.
  d.keys = {BTN_0, BTN_SOUTH, BTN_EAST, BTN_TRIGGER_HAPPY1, KEY_VOLUMEUP};
  return d;
}

// The events fired whose names contain `part`.
std::vector<tFired> only(const std::vector<tFired>& fired, const std::string& part) {
  // A case-sensitive substring search that keeps the firing order. "Changed" does not match
  // "Unchanged", whose c is small.
  std::vector<tFired> out;
  for (const tFired& f : fired)
    if (f.event.find(part) != std::string::npos) out.push_back(f);
  return out;
}

// Fixture that replays one gamepad through the whole input object. A test calls start and then
// usually frame twice: the first poll acquires the device, the second reads the state that later
// polls are compared with. After that it feeds events to script_ and checks what the next frame
// fires. frame needs hooked_, so start must come first.
class Controllers : public ::testing::Test {
 protected:
  // The input object with one replayed gamepad.
  void start(int joystickId = 0) {
    // The script is shared with the device, so the test can go on feeding, unplugging and plugging
    // after the device has been moved into the input object.
    script_ = std::make_shared<cEvdevReplay>(gamepad());
    std::vector<std::unique_ptr<Platform::cControllerDevice>> devices;
    devices.push_back(cEvdevReplay::device(script_, joystickId));
    hooked_ = std::make_unique<cInputHooked>(&window_, std::move(devices));
    // The mouse at (0, 0) without qualifiers: the input object outlives tests.
    Platform::cWindowMessage m;
    m.kind = Platform::eWindowMessageKind::MouseMove;
    window_.send(m);
    m.kind = Platform::eWindowMessageKind::SetFocus;
    window_.send(m);
    recorder().listen({"Controller"});
  }
  void TearDown() override { hooked_.reset(); }
  cRecorder& recorder() { return hooked_->recorder(); }
  std::vector<tFired> frame() {
    recorder().fired().clear();
    hooked_->input()->update();
    return recorder().fired();
  }

  Platform::cWindowHeadless window_;
  std::shared_ptr<cEvdevReplay> script_;
  std::unique_ptr<cInputHooked> hooked_;
};

TEST_F(Controllers, ObjectsAreNamedFromTheTableAndGetTheirEvents) {
  start();
  auto& controllers = hooked_->input()->controllers();
  ASSERT_EQ(controllers.size(), 1u);
  std::vector<std::string> names;
  for (const auto& object : controllers[0]->objects()) names.push_back(object->fullName());
  // Objects are listed as axes, slider, hat, buttons. ABS_THROTTLE becomes Slider-1, and the two
  // hat axes together make the one POV-1.
  EXPECT_EQ(names, (std::vector<std::string>{"Controller.0.X-Axis", "Controller.0.Y-Axis", "Controller.0.Z-Axis",
                                             "Controller.0.Slider-1", "Controller.0.POV-1", "Controller.0.Button-0",
                                             "Controller.0.Button-1", "Controller.0.Button-2",
                                             "Controller.0.Button-3"}));
  for (const char* name : {"Controller.0", "Controller.0.X-Axis.Changed", "Controller.0.Slider-1.Unchanged",
                           "Controller.0.Button-3.Up", "Controller.0.POV-1.N", "Controller.0.POV-1.NW.Down",
                           "Controller.0.POV-1.SE.Up"}) {
    // find can answer with an event called "Dummy" when the name is gone, so getting a result is
    // not enough; its full name has to match.
    Util::cEvent* event = Util::cEvent::find(name);
    EXPECT_EQ(event->fullName(), name);
  }
  Util::cEvent* down = Util::cEvent::find("Controller.0.POV-1.E.Down");
  EXPECT_EQ(down->parent(), Util::cEvent::find("Controller.0.POV-1.E"));
  EXPECT_EQ(down->parent()->parent()->parent()->parent(), Util::cEvent::find("Controller"));
}

TEST_F(Controllers, FirstPollOnlyAcquiresThenAxesAreUnchangedEveryFrame) {
  start();
  // Button and hat are already pressed when the device is acquired. Since there is no earlier
  // state, the first read takes them as given and no Down follows.
  script_->feed({btn(BTN_SOUTH, 1), abs(ABS_HAT0Y, -1), syn()});
  EXPECT_TRUE(frame().empty());
  const std::vector<tFired> unchanged = {
      {"Controller.0.X-Axis.Unchanged", "x=0 y=0 qualifiers=0 current=32768 delta=0", "Int Int UInt Int Int"},
      {"Controller.0.Y-Axis.Unchanged", "x=0 y=0 qualifiers=0 current=32896 delta=0", "Int Int UInt Int Int"},
      {"Controller.0.Z-Axis.Unchanged", "x=0 y=0 qualifiers=0 current=32767 delta=0", "Int Int UInt Int Int"},
      {"Controller.0.Slider-1.Unchanged", "x=0 y=0 qualifiers=0 current=0 delta=0", "Int Int UInt Int Int"},
  };
  // The first state read is compared with itself: no button or hat events.
  EXPECT_EQ(frame(), unchanged);
  EXPECT_EQ(frame(), unchanged);
}

TEST_F(Controllers, AxisChangesCarryCurrentAndDelta) {
  start();
  frame();
  frame();
  script_->feed({abs(ABS_Z, 40000), syn()});
  // The delta is against the previous poll: 40000 - 32767 = 7233. The next frame compares 40000
  // with itself and is Unchanged again.
  EXPECT_EQ(only(frame(), "Z-Axis"),
            (std::vector<tFired>{{"Controller.0.Z-Axis.Changed", "x=0 y=0 qualifiers=0 current=40000 delta=7233",
                                  "Int Int UInt Int Int"}}));
  EXPECT_EQ(only(frame(), "Z-Axis"),
            (std::vector<tFired>{{"Controller.0.Z-Axis.Unchanged", "x=0 y=0 qualifiers=0 current=40000 delta=0",
                                  "Int Int UInt Int Int"}}));
  // Half a report is not applied until its SYN_REPORT arrives.
  script_->feed({abs(ABS_X, -32768), abs(ABS_THROTTLE, 1023)});
  EXPECT_EQ(only(frame(), "Changed").size(), 0u);
  script_->feed({syn()});
  // Both axes change in the one frame after the SYN_REPORT. X drops from 32768 to 0; the slider's
  // 1023 is its maximum and reads 65535.
  EXPECT_EQ(only(frame(), ".Changed"),
            (std::vector<tFired>{
                {"Controller.0.X-Axis.Changed", "x=0 y=0 qualifiers=0 current=0 delta=-32768", "Int Int UInt Int Int"},
                {"Controller.0.Slider-1.Changed", "x=0 y=0 qualifiers=0 current=65535 delta=65535",
                 "Int Int UInt Int Int"}}));
}

TEST_F(Controllers, ButtonsFireOnceWhenPressedAndOnceWhenReleased) {
  start();
  frame();
  frame();
  script_->feed({btn(BTN_SOUTH, 1), syn()});
  EXPECT_EQ(only(frame(), "Button"),
            (std::vector<tFired>{{"Controller.0.Button-0.Down", "x=0 y=0 qualifiers=0", "Int Int UInt"}}));
  script_->feed({btn(BTN_SOUTH, 2), syn()});  // the kernel's auto-repeat
  EXPECT_TRUE(only(frame(), "Button").empty());
  EXPECT_TRUE(only(frame(), "Button").empty());
  script_->feed({btn(BTN_SOUTH, 0), btn(BTN_TRIGGER_HAPPY1, 1), btn(KEY_VOLUMEUP, 1), syn()});
  EXPECT_EQ(only(frame(), "Button"),
            (std::vector<tFired>{{"Controller.0.Button-0.Up", "x=0 y=0 qualifiers=0", "Int Int UInt"},
                                 {"Controller.0.Button-2.Down", "x=0 y=0 qualifiers=0", "Int Int UInt"}}));
}

TEST_F(Controllers, HatTurnsReleaseTheOldDirectionBeforePressingTheNew) {
  start();
  frame();
  frame();
  struct tCase {
    int x, y;
    std::vector<std::string> fired;
  };
  // The rows run in sequence, so the released direction is the one the row before pressed. HAT0Y
  // is -1 for north: (1, 1) is southeast and (-1, -1) northwest. A turn straight from southeast to
  // northwest still gives one Up and one Down.
  const tCase cases[] = {
      {0, -1, {"Controller.0.POV-1.N.Down"}},
      {1, 0, {"Controller.0.POV-1.N.Up", "Controller.0.POV-1.E.Down"}},  // north to east
      {1, 1, {"Controller.0.POV-1.E.Up", "Controller.0.POV-1.SE.Down"}},
      {-1, -1, {"Controller.0.POV-1.SE.Up", "Controller.0.POV-1.NW.Down"}},
      {0, 0, {"Controller.0.POV-1.NW.Up"}},
      {0, 0, {}},
  };
  for (const tCase& c : cases) {
    script_->feed({abs(ABS_HAT0X, c.x), abs(ABS_HAT0Y, c.y), syn()});
    std::vector<std::string> names;
    for (const tFired& f : only(frame(), "POV")) names.push_back(f.event);
    EXPECT_EQ(names, c.fired) << c.x << "," << c.y;
  }
}

TEST(ControllerHat, DirectionsCoverFortyFiveDegreesAroundTheirCentre) {
  struct tCase {
    uint32_t value;
    int direction;
  };
  // Values are hundredths of a degree clockwise from north, with eight directions 4500 apart. Each
  // begins 2250 before its centre: 2249 is still direction 0, 2250 is direction 1. From 33750 the
  // circle closes and direction 0 returns. 0xFFFF and 0xFFFFFFFF both mean a centred hat, -1.
  const tCase cases[] = {{0, 0},      {2249, 0},    {2250, 1},     {9000, 2},  {13500, 3}, {18000, 4},
                         {31500, 7},  {33749, 7},   {33750, 0},    {35000, 0}, {0xFFFF, -1},
                         {0xFFFFFFFFu, -1}};
  for (const tCase& c : cases) EXPECT_EQ(Util::cICObjectPOV::direction(c.value), c.direction) << c.value;
}

TEST_F(Controllers, AControllerThatComesBackIsAcquiredAgain) {
  start();
  frame();
  frame();
  script_->feed({btn(BTN_EAST, 1), syn()});
  EXPECT_EQ(only(frame(), "Button").size(), 1u);

  script_->unplug();
  EXPECT_TRUE(frame().empty());  // lost: tries to acquire, which fails
  EXPECT_TRUE(frame().empty());
  EXPECT_FALSE(script_->present());

  tEvdevDescription back = gamepad();
  back.axes[0].value = 32767;  // X pushed right while it was away
  back.keysDown = {BTN_SOUTH};  // and button 0 held; button 1 released
  script_->plug(back);
  EXPECT_TRUE(frame().empty());  // acquires
  // The state from before the loss is kept and serves for the comparison: button 1 was down then
  // and is up now, button 0 the reverse, and X went from 32768 to 65535. So changes missed while
  // unplugged are made up for, unlike at the first acquisition.
  const std::vector<tFired> fired = frame();
  EXPECT_EQ(only(fired, "Button"),
            (std::vector<tFired>{{"Controller.0.Button-0.Down", "x=0 y=0 qualifiers=0", "Int Int UInt"},
                                 {"Controller.0.Button-1.Up", "x=0 y=0 qualifiers=0", "Int Int UInt"}}));
  EXPECT_EQ(only(fired, "X-Axis"),
            (std::vector<tFired>{{"Controller.0.X-Axis.Changed", "x=0 y=0 qualifiers=0 current=65535 delta=32767",
                                  "Int Int UInt Int Int"}}));
  script_->feed({btn(BTN_SOUTH, 0), syn()});
  EXPECT_EQ(only(frame(), "Button").size(), 1u);
}

TEST_F(Controllers, WithoutAJoystickNumberTheDeviceNameNamesTheEvents) {
  // Joystick number -1 means none, so the device name takes the number's place in the event names,
  // space included.
  start(-1);
  EXPECT_EQ(hooked_->input()->controllers()[0]->name(), "Test Pad");
  frame();
  frame();
  script_->feed({btn(BTN_0, 1), syn()});
  EXPECT_EQ(only(frame(), "Button"),
            (std::vector<tFired>{{"Controller.Test Pad.Button-3.Down", "x=0 y=0 qualifiers=0", "Int Int UInt"}}));
}

TEST_F(Controllers, ControllersReportTheMouseOfTheWindow) {
  start();
  frame();
  frame();
  Platform::cWindowMessage move;
  move.kind = Platform::eWindowMessageKind::MouseMove;
  move.x = 12;
  move.y = 34;
  window_.send(move);
  Platform::cWindowMessage shift;
  shift.kind = Platform::eWindowMessageKind::KeyDown;
  // 16 is the Windows virtual key code of Shift, reported as qualifier 1. Position and qualifiers
  // come from the window's messages, the button from the script.
  shift.virtualKey = 16;
  window_.send(shift);
  script_->feed({btn(BTN_EAST, 1), syn()});
  EXPECT_EQ(only(frame(), "Button"),
            (std::vector<tFired>{{"Controller.0.Button-1.Down", "x=12 y=34 qualifiers=1", "Int Int UInt"}}));
}

// The refusing device comes first in the list, so the test shows that binding goes on after a
// failure: the second device still gets the window's root handle. The refusing controller is
// counted too, with its window left at 0.
TEST(ControllerAttach, ARefusedCooperativeLevelIsLoggedAndTheNextControllerIsBound) {
  auto refusing = std::make_shared<cEvdevReplay>(gamepad());
  refusing->cooperativeLevelRefuse(true);
  auto willing = std::make_shared<cEvdevReplay>(gamepad());
  std::vector<std::unique_ptr<Platform::cControllerDevice>> devices;
  devices.push_back(cEvdevReplay::device(refusing, 0));
  devices.push_back(cEvdevReplay::device(willing, 1));

  // The lambda below captures nothing and can reach this string because it is static. The string
  // outlives one run of the test and is therefore cleared.
  static std::string captured;
  captured.clear();
  auto previous = Platform::debugOutputHookSet([](const char* text, void*) { captured += text; });
  Platform::cWindowHeadless window;
  {
    cInputHooked hooked(&window, std::move(devices));
    EXPECT_EQ(hooked->controllers().size(), 2u);
  }
  // Restored after the inner scope, so output from taking down hooked is captured as well.
  Platform::debugOutputHookSet(previous);
  EXPECT_NE(captured.find("Failed to SetCooperativeLevel() for device\n"), std::string::npos) << captured;
  EXPECT_EQ(willing->cooperativeWindow(), window.rootHandle());
  EXPECT_EQ(refusing->cooperativeWindow(), 0u);
}

TEST(ControllerRelease, ReleasingDeletesTheControllersAndTheirEvents) {
  auto script = std::make_shared<cEvdevReplay>(gamepad());
  std::vector<std::unique_ptr<Platform::cControllerDevice>> devices;
  devices.push_back(cEvdevReplay::device(script, 7));
  Util::cInput* input = Util::cInput::instance();
  input->init(nullptr, Platform::controllerSourceList(std::move(devices)));
  EXPECT_EQ(Util::cEvent::find("Controller.7.Button-0.Down")->fullName(), "Controller.7.Button-0.Down");
  input->controllersRelease();
  EXPECT_TRUE(input->controllers().empty());
  EXPECT_STREQ(Util::cEvent::find("Controller.7.Button-0.Down")->name(), "Dummy");
  input->update();  // nothing to poll
}

// The evdev layer on its own ----------------------------------------------

TEST(EvdevController, AxesAreScaledToTheFullRange) {
  tEvdevDescription d;
  d.name = "Stick";
  d.axes = {{ABS_X, -32768, 32767, -32768}, {ABS_Y, 0, 255, 255}, {ABS_RX, -100, 100, 500},
            {ABS_RY, 5, 5, 5},              {ABS_RZ, 0, 1, 1}};
  d.keys = {BTN_TRIGGER};
  auto script = std::make_shared<cEvdevReplay>(d);
  auto device = cEvdevReplay::device(script, 0);
  Platform::tControllerState state{};
  EXPECT_EQ(device->stateGet(state), Platform::eControllerResult::NotAcquired);
  ASSERT_EQ(device->acquire(), Platform::eControllerResult::Ok);
  ASSERT_EQ(device->stateGet(state), Platform::eControllerResult::Ok);
  EXPECT_EQ(state.x, 0);
  EXPECT_EQ(state.y, 65535);
  EXPECT_EQ(state.rx, 65535);  // out of its range: clamped
  EXPECT_EQ(state.ry, 32767);  // no range at all: the centre
  EXPECT_EQ(state.rz, 65535);
  for (uint32_t hat : state.hat) EXPECT_EQ(hat, Platform::kHatCentred);
  script->feed({abs(ABS_X, 0), abs(ABS_Y, 128), abs(ABS_RX, -100), syn()});
  ASSERT_EQ(device->stateGet(state), Platform::eControllerResult::Ok);
  // X is (0 + 32768) * 65535 / 65535 = 32768, Y is 128 * 65535 / 255 = 32896, and RX at its
  // minimum is 0.
  EXPECT_EQ(state.x, 32768);
  EXPECT_EQ(state.y, 32896);
  EXPECT_EQ(state.rx, 0);
  script->unplug();
  // The first read after the loss says InputLost; once acquire has failed, a read says
  // NotAcquired.
  EXPECT_EQ(device->stateGet(state), Platform::eControllerResult::InputLost);
  EXPECT_EQ(device->acquire(), Platform::eControllerResult::Failed);
  EXPECT_EQ(device->stateGet(state), Platform::eControllerResult::NotAcquired);
}

TEST(EvdevController, OnlyJoysticksAndGamepadsCount) {
  struct tCase {
    const char* what;
    std::vector<uint16_t> keys;
    bool controller;
  };
  // The decision rests on the keys here, as no axes are given. Joystick, gamepad and trigger-happy
  // buttons count; BTN_0 and BTN_1 alone do not, which keeps out remotes and tablets, though the
  // gamepad above still gets a number for its BTN_0.
  const tCase cases[] = {
      {"gamepad", {BTN_SOUTH, BTN_EAST, BTN_START}, true},
      {"joystick", {BTN_TRIGGER, BTN_THUMB}, true},
      {"dance mat", {BTN_TRIGGER_HAPPY1, BTN_TRIGGER_HAPPY2}, true},
      {"keyboard", {KEY_A, KEY_LEFTSHIFT}, false},
      {"mouse", {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}, false},
      {"touchpad", {BTN_TOUCH, BTN_TOOL_FINGER, BTN_LEFT}, false},
      {"tablet with buttons", {BTN_TOOL_PEN, BTN_STYLUS, BTN_0}, false},
      {"remote", {BTN_0, BTN_1}, false},
      {"nothing", {}, false},
  };
  for (const tCase& c : cases) {
    tEvdevDescription d;
    d.keys = c.keys;
    EXPECT_EQ(Platform::evdevIsController(d), c.controller) << c.what;
  }
}

TEST(EvdevSource, NodesThatAreNoInputDevicesAreSkipped) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tw_input_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // event0 and event1 have names that fit but are a text file and a link to the null device;
  // mouse0 and eventX have names that don't. None may be listed, and a missing directory gives an
  // empty list too rather than an error.
  std::ofstream(dir / "event0") << "not a device";
  std::filesystem::create_symlink("/dev/null", dir / "event1");
  std::ofstream(dir / "mouse0") << "";
  std::ofstream(dir / "eventX") << "";
  EXPECT_TRUE(Platform::controllerSourceEvdev(dir.c_str())->enumerate().empty());
  EXPECT_TRUE(Platform::controllerSourceEvdev((dir / "missing").c_str())->enumerate().empty());
  // Removes the link event1, not the device it points to. The checks above are EXPECT, so a failed
  // one still gets here.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Tarnwick::Test
