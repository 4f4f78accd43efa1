// Game controllers over Linux input events (evdev).
//
// A controller reads struct input_event from a channel: the device node
// through libevdev, or a replay of scripted event arrays for tests. Its
// objects and their names come from the device's capabilities through one
// table:
//
//   ABS_X "X Axis", ABS_Y "Y Axis", ABS_Z "Z Axis", ABS_RX "X Rotation",
//   ABS_RY "Y Rotation", ABS_RZ "Z Rotation"   axes, in that record order
//   ABS_THROTTLE, ABS_RUDDER, ABS_WHEEL,
//   ABS_GAS, ABS_BRAKE                          the first two present are
//                                               "Slider 1" and "Slider 2"
//   ABS_HAT0X/Y .. ABS_HAT3X/Y                 "POV 1" .. "POV 4"
//   joystick and gamepad buttons                "Button 0" .. "Button 127",
//     (BTN_JOYSTICK..BTN_DIGI-1, then BTN_TRIGGER_HAPPY1..40,
//      then BTN_0..BTN_9 and the rest of BTN_MISC), in code order
//
// Axes and sliders are scaled from the device's range to 0..65535. A hat
// reads the signs of its X and Y codes (Y negative is north) as one of eight
// angles in hundredths of a degree, or kHatCentred. Changes take effect at
// each SYN_REPORT, so a state never shows half an update.
#pragma once

#include <linux/input.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/controller.h"

namespace Tarnwick::Platform {

struct tEvdevAxis {
  uint16_t code;
  int32_t minimum, maximum, value;
};

// What a device node says about itself: identity, capabilities and the
// current values of its axes and keys.
struct tEvdevDescription {
  std::string name, phys, uniq;
  uint16_t bustype = 0, vendor = 0, product = 0;
  std::vector<tEvdevAxis> axes;
  std::vector<uint16_t> keys;      // every key and button code it has
  std::vector<uint16_t> keysDown;  // those held now
};

// Joysticks and gamepads (joystick or gamepad buttons, or the extra
// "trigger happy" buttons), but not touch devices, tablets or mice.
bool evdevIsController(const tEvdevDescription& description);

class cEvdevChannel {
 public:
  enum class eRead : uint8_t { Event, Empty, Lost };
  virtual ~cEvdevChannel() = default;
  // (Re)opens the device; refreshes description(). False while it is absent.
  virtual bool open() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  virtual const tEvdevDescription& description() const = 0;
  // The next pending event, Empty when there is none, Lost when the device
  // has gone.
  virtual eRead next(input_event& event) = 0;
  virtual bool cooperativeLevelSet(uintptr_t rootWindow) = 0;
};

class cControllerDeviceEvdev final : public cControllerDevice {
 public:
  // Events read in one poll at most; the rest wait for the next frame.
  static constexpr int kEventsPerPoll = 4096;

  cControllerDeviceEvdev(std::unique_ptr<cEvdevChannel> channel, int joystickId);
  ~cControllerDeviceEvdev() override;

  std::string instanceName() override { return name_; }
  int joystickId() override { return joystickId_; }
  const std::vector<tControllerObject>& objects() override { return objects_; }
  bool cooperativeLevelSet(uintptr_t rootWindow) override { return channel_->cooperativeLevelSet(rootWindow); }
  eControllerResult acquire() override;
  void unacquire() override { acquired_ = false; }
  void poll() override {}
  eControllerResult stateGet(tControllerState& state) override;

 private:
  enum class eAbs : uint8_t { Unused, Axis, HatX, HatY };
  struct tAbsSlot {
    eAbs kind = eAbs::Unused;
    uint8_t hat = 0;
    uint32_t offset = 0;
    int32_t minimum = 0, maximum = 0;
  };

  void seed();
  void apply(const input_event& event);
  void absApply(uint16_t code, int32_t value);

  std::unique_ptr<cEvdevChannel> channel_;
  int joystickId_;
  std::string name_;
  std::vector<tControllerObject> objects_;
  std::array<tAbsSlot, ABS_CNT> abs_{};
  std::array<int16_t, KEY_CNT> buttonOf_{};
  int8_t hatX_[4] = {}, hatY_[4] = {};
  tControllerState pending_{}, committed_{};
  bool acquired_ = false;
};

// A scripted device for tests: events fed as arrays come out of the channel
// in order; the device can be unplugged and plugged back in.
class cEvdevReplay {
 public:
  explicit cEvdevReplay(tEvdevDescription description) : description_(std::move(description)) {}

  void feed(const std::vector<input_event>& events) { events_.insert(events_.end(), events.begin(), events.end()); }
  // Gone: the next read reports it lost, and opening fails until plug().
  void unplug();
  // Back, with the values of `description` as its current state.
  void plug(tEvdevDescription description);
  void cooperativeLevelRefuse(bool refuse) { cooperativeRefused_ = refuse; }
  bool present() const { return present_; }
  uintptr_t cooperativeWindow() const { return cooperativeWindow_; }

  // A controller that reads this script.
  static std::unique_ptr<cControllerDevice> device(const std::shared_ptr<cEvdevReplay>& script, int joystickId);

 private:
  class cChannel;
  tEvdevDescription description_;
  std::deque<input_event> events_;
  bool present_ = true;
  bool lost_ = false;  // unplugged since the channel last opened
  bool cooperativeRefused_ = false;
  uintptr_t cooperativeWindow_ = 0;
};

// A source that hands out a fixed list of controllers, once.
std::unique_ptr<cControllerSource> controllerSourceList(std::vector<std::unique_ptr<cControllerDevice>> devices);

// An input_event with no time stamp.
inline input_event evdevEvent(uint16_t type, uint16_t code, int32_t value) {
  input_event event{};
  event.type = type;
  event.code = code;
  event.value = value;
  return event;
}

}  // namespace Tarnwick::Platform
