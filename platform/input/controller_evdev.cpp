/*
 * Turns Linux input events into controller states. A device's description fixes two maps at
 * construction, from axis codes to places in the state record and from key codes to button
 * numbers, and later events go through them. Events change a pending state, which becomes the
 * readable one at each SYN_REPORT, so a caller does not see half a report. When the channel is
 * lost, the device closes it and has to be acquired again, which reopens it and seeds the state
 * anew. A scripted channel can take the place of an input device, driven by unplug and plug.
 */
#include "platform/input/controller_evdev.h"

#include <algorithm>
#include <cstring>

namespace Tarnwick::Platform {

namespace {

struct tAxisRow {
  uint16_t code;
  const char* name;
  uint32_t offset;
};

constexpr tAxisRow kAxes[] = {
    {ABS_X, "X Axis", offsetof(tControllerState, x)},       {ABS_Y, "Y Axis", offsetof(tControllerState, y)},
    {ABS_Z, "Z Axis", offsetof(tControllerState, z)},       {ABS_RX, "X Rotation", offsetof(tControllerState, rx)},
    {ABS_RY, "Y Rotation", offsetof(tControllerState, ry)}, {ABS_RZ, "Z Rotation", offsetof(tControllerState, rz)},
};
// Codes are tried in this order for the two slider places. With ABS_RUDDER, ABS_GAS and ABS_BRAKE
// present, the rudder and gas become sliders and the brake is ignored.
constexpr uint16_t kSliderCodes[] = {ABS_THROTTLE, ABS_RUDDER, ABS_WHEEL, ABS_GAS, ABS_BRAKE};
constexpr const char* kSliderNames[] = {"Slider 1", "Slider 2"};
constexpr const char* kHatNames[] = {"POV 1", "POV 2", "POV 3", "POV 4"};

// Button code ranges in the order their buttons are numbered.
struct tCodeRange {
  uint16_t first, last;
};
// The general buttons starting at BTN_MISC have the lowest codes but come last, so joystick and
// gamepad buttons start at Button 0 whether or not a device has them.
constexpr tCodeRange kButtonRanges[] = {
    {BTN_JOYSTICK, BTN_DIGI - 1},
    {BTN_TRIGGER_HAPPY1, BTN_TRIGGER_HAPPY40},
    {BTN_MISC, BTN_MOUSE - 1},
};

bool inRange(uint16_t code, uint16_t first, uint16_t last) { return code >= first && code <= last; }

// (sign of x, sign of y) to the hat angle; y negative is north.
uint32_t hatAngle(int x, int y) {
  static constexpr uint32_t angles[3][3] = {
      // y = -1   0       1
      {31500, 27000, 22500},            // x = -1
      {0, kHatCentred, 18000},          // x = 0
      {4500, 9000, 13500},              // x = 1
  };
  // Both arguments must be -1, 0 or 1, which sign() ensures. Right and up, (1, -1), reads
  // angles[2][0] = 4500, north-east.
  return angles[x + 1][y + 1];
}

int sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int32_t axisScale(int32_t value, int32_t minimum, int32_t maximum) {
  // An empty range would divide by zero, so it reads as 32767, about the middle.
  if (maximum <= minimum) return kAxisMaximum / 2;
  const int64_t v = std::clamp<int64_t>(value, minimum, maximum);
  const int64_t range = int64_t(maximum) - minimum;
  // The product needs 64 bits, and adding half the range rounds to nearest: for 0..255, 128 gives
  // (128 * 65535 + 127) / 255 = 32896.
  return static_cast<int32_t>(((v - minimum) * kAxisMaximum + range / 2) / range);
}

void store(tControllerState& state, uint32_t offset, const void* value, size_t size) {
  if (offset + size <= sizeof state) std::memcpy(reinterpret_cast<uint8_t*>(&state) + offset, value, size);
}

}  // namespace

bool evdevIsController(const tEvdevDescription& description) {
  bool buttons = false;
  for (uint16_t code : description.keys) {
    // One touch, pen or left mouse key rules the device out even if it also has joystick buttons.
    // Keys from BTN_MISC are numbered later but do not make a device a controller.
    if (code == BTN_TOUCH || code == BTN_TOOL_FINGER || code == BTN_TOOL_PEN || code == BTN_LEFT) return false;
    if (inRange(code, BTN_JOYSTICK, BTN_DIGI - 1) || inRange(code, BTN_TRIGGER_HAPPY1, BTN_TRIGGER_HAPPY40))
      buttons = true;
  }
  return buttons;
}

cControllerDeviceEvdev::cControllerDeviceEvdev(std::unique_ptr<cEvdevChannel> channel, int joystickId)
    : channel_(std::move(channel)), joystickId_(joystickId) {
  // Button numbers start at 0, so -1 marks a key without a button.
  buttonOf_.fill(-1);
  const tEvdevDescription& d = channel_->description();
  name_ = d.name;
  auto hasAbs = [&](uint16_t code) {
    return std::any_of(d.axes.begin(), d.axes.end(), [&](const tEvdevAxis& a) { return a.code == code; });
  };
  uint32_t axisInstance = 0;
  for (const tAxisRow& row : kAxes) {
    if (!hasAbs(row.code)) continue;
    // The last two zeros are the limits, filled in by seed().
    abs_[row.code] = {eAbs::Axis, 0, row.offset, 0, 0};
    objects_.push_back({eControllerObjectKind::Axis, row.name, row.offset, axisInstance++});
  }
  uint32_t slider = 0;
  for (uint16_t code : kSliderCodes) {
    if (slider == 2 || !hasAbs(code)) continue;
    const uint32_t offset = uint32_t(offsetof(tControllerState, slider)) + 4 * slider;
    abs_[code] = {eAbs::Axis, 0, offset, 0, 0};
    objects_.push_back({eControllerObjectKind::Slider, kSliderNames[slider], offset, slider});
    ++slider;
  }
  for (uint8_t hat = 0; hat < 4; ++hat) {
    const uint16_t cx = uint16_t(ABS_HAT0X + 2 * hat), cy = uint16_t(ABS_HAT0Y + 2 * hat);
    if (!hasAbs(cx) && !hasAbs(cy)) continue;
    const uint32_t offset = uint32_t(offsetof(tControllerState, hat)) + 4 * hat;
    // Both codes get a slot even if one is absent; its sign then stays 0. Hat 1 writes at offset
    // 32 + 4 = 36.
    abs_[cx] = {eAbs::HatX, hat, offset, 0, 0};
    abs_[cy] = {eAbs::HatY, hat, offset, 0, 0};
    objects_.push_back({eControllerObjectKind::Hat, kHatNames[hat], offset, hat});
  }
  std::vector<uint16_t> keys = d.keys;
  std::sort(keys.begin(), keys.end());
  // A repeated code would take two numbers, and the first would stay up because buttonOf_ keeps
  // the last.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  uint32_t button = 0;
  for (const tCodeRange& range : kButtonRanges) {
    for (uint16_t code : keys) {
      if (button == 128 || !inRange(code, range.first, range.last) || code >= KEY_CNT) continue;
      buttonOf_[code] = static_cast<int16_t>(button);
      const uint32_t offset = uint32_t(offsetof(tControllerState, button)) + button;
      objects_.push_back({eControllerObjectKind::Button, "Button " + std::to_string(button), offset, button});
      ++button;
    }
  }
  // Comes last, because it applies values through the maps built above.
  seed();
}

cControllerDeviceEvdev::~cControllerDeviceEvdev() { channel_->close(); }

// The state from the values the device reported when it was opened.
void cControllerDeviceEvdev::seed() {
  const tEvdevDescription& d = channel_->description();
  std::memset(&pending_, 0, sizeof pending_);
  // Zero is a real angle, north, so the cleared hats must be set to centred.
  for (uint32_t& h : pending_.hat) h = kHatCentred;
  std::memset(hatX_, 0, sizeof hatX_);
  std::memset(hatY_, 0, sizeof hatY_);
  for (const tEvdevAxis& axis : d.axes) {
    if (axis.code >= ABS_CNT) continue;
    // The limits go in before absApply, which scales by them.
    abs_[axis.code].minimum = axis.minimum;
    abs_[axis.code].maximum = axis.maximum;
    absApply(axis.code, axis.value);
  }
  for (uint16_t code : d.keysDown)
    if (code < KEY_CNT && buttonOf_[code] >= 0) pending_.button[buttonOf_[code]] = 0x80;
  committed_ = pending_;
}

void cControllerDeviceEvdev::absApply(uint16_t code, int32_t value) {
  if (code >= ABS_CNT) return;
  const tAbsSlot& slot = abs_[code];
  switch (slot.kind) {
    case eAbs::Unused:
      return;
    case eAbs::Axis: {
      const int32_t scaled = axisScale(value, slot.minimum, slot.maximum);
      store(pending_, slot.offset, &scaled, sizeof scaled);
      return;
    }
    case eAbs::HatX:
    case eAbs::HatY: {
      (slot.kind == eAbs::HatX ? hatX_ : hatY_)[slot.hat] = static_cast<int8_t>(sign(value));
      // The two axes arrive as separate events, so each sign is remembered: x = 1 alone gives
      // 9000, then y = -1 turns it to 4500.
      const uint32_t angle = hatAngle(hatX_[slot.hat], hatY_[slot.hat]);
      store(pending_, slot.offset, &angle, sizeof angle);
      return;
    }
  }
}

void cControllerDeviceEvdev::apply(const input_event& event) {
  switch (event.type) {
    case EV_ABS:
      absApply(event.code, event.value);
      break;
    case EV_KEY:
      if (event.code < KEY_CNT && buttonOf_[event.code] >= 0)
        pending_.button[buttonOf_[event.code]] = event.value ? 0x80 : 0;
      break;
    case EV_SYN:
      if (event.code == SYN_REPORT) committed_ = pending_;
      break;
    default:
      break;
  }
}

eControllerResult cControllerDeviceEvdev::acquire() {
  if (acquired_) return eControllerResult::Ok;
  // A channel still open keeps its state, and queued events are applied by the next stateGet().
  // After a loss it is closed, so it is reopened and seeded.
  if (!channel_->isOpen()) {
    if (!channel_->open()) return eControllerResult::Failed;
    seed();
  }
  acquired_ = true;
  return eControllerResult::Ok;
}

eControllerResult cControllerDeviceEvdev::stateGet(tControllerState& state) {
  if (!acquired_) return eControllerResult::NotAcquired;
  input_event event;
  // The bound keeps a steady stream of events from holding the caller; what is left waits for the
  // next call.
  for (int n = 0; n < kEventsPerPoll; ++n) {
    const cEvdevChannel::eRead read = channel_->next(event);
    if (read == cEvdevChannel::eRead::Empty) break;
    if (read == cEvdevChannel::eRead::Lost) {
      channel_->close();
      acquired_ = false;
      return eControllerResult::InputLost;
    }
    apply(event);
  }
  state = committed_;
  return eControllerResult::Ok;
}

// The replay ---------------------------------------------------------------

class cEvdevReplay::cChannel final : public cEvdevChannel {
 public:
  explicit cChannel(std::shared_ptr<cEvdevReplay> script) : script_(std::move(script)) {
    description_ = script_->description_;
  }
  bool open() override {
    if (!script_->present_) return false;
    open_ = true;
    script_->lost_ = false;
    description_ = script_->description_;
    return true;
  }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  const tEvdevDescription& description() const override { return description_; }
  eRead next(input_event& event) override {
    if (!open_ || script_->lost_) return eRead::Lost;
    if (script_->events_.empty()) return eRead::Empty;
    event = script_->events_.front();
    script_->events_.pop_front();
    return eRead::Event;
  }
  bool cooperativeLevelSet(uintptr_t rootWindow) override {
    if (script_->cooperativeRefused_) return false;
    script_->cooperativeWindow_ = rootWindow;
    return true;
  }

 private:
  std::shared_ptr<cEvdevReplay> script_;
  tEvdevDescription description_;
  bool open_ = true;  // a device is open from the moment it is listed
};

void cEvdevReplay::unplug() {
  present_ = false;
  lost_ = true;
  events_.clear();
}

// Leaves lost_ set, so a device that was open still reports the loss; open() clears it.
void cEvdevReplay::plug(tEvdevDescription description) {
  description_ = std::move(description);
  present_ = true;
}

std::unique_ptr<cControllerDevice> cEvdevReplay::device(const std::shared_ptr<cEvdevReplay>& script,
                                                        int joystickId) {
  return std::make_unique<cControllerDeviceEvdev>(std::make_unique<cChannel>(script), joystickId);
}

namespace {

class cSourceList final : public cControllerSource {
 public:
  explicit cSourceList(std::vector<std::unique_ptr<cControllerDevice>> devices) : devices_(std::move(devices)) {}
  std::vector<std::unique_ptr<cControllerDevice>> enumerate() override {
    std::vector<std::unique_ptr<cControllerDevice>> out;
    // The devices are moved out, so a second call gives an empty list.
    out.swap(devices_);
    return out;
  }

 private:
  std::vector<std::unique_ptr<cControllerDevice>> devices_;
};

}  // namespace

std::unique_ptr<cControllerSource> controllerSourceList(std::vector<std::unique_ptr<cControllerDevice>> devices) {
  return std::make_unique<cSourceList>(std::move(devices));
}

}  // namespace Tarnwick::Platform
