// Game controllers: the service that lists the attached controllers, names
// their objects (axes, sliders, buttons, hats) and reports their state.
//
// A controller's state is the joystick record below, 272 bytes: axes and
// sliders scaled to 0..65535, hats as an angle in hundredths of a degree
// clockwise from north (kHatCentred when centred), buttons 0x80 when down.
// A controller must be acquired before its state can be read; one that went
// away reports InputLost and is acquired again once it is back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

struct tControllerState {
  int32_t x, y, z;     // axes
  int32_t rx, ry, rz;  // rotations
  int32_t slider[2];
  uint32_t hat[4];
  uint8_t button[128];
  int32_t vx, vy, vz, vrx, vry, vrz, vslider[2];  // velocities (unused here)
  int32_t ax, ay, az, arx, ary, arz, aslider[2];  // accelerations (unused)
  int32_t fx, fy, fz, frx, fry, frz, fslider[2];  // forces (unused)
};
static_assert(sizeof(tControllerState) == 272);
static_assert(offsetof(tControllerState, hat) == 32 && offsetof(tControllerState, button) == 48);

constexpr size_t kControllerStateSize = sizeof(tControllerState);
constexpr uint32_t kHatCentred = 0xFFFFFFFFu;
constexpr int32_t kAxisMaximum = 65535;

enum class eControllerObjectKind : uint8_t { Axis, Slider, Button, Hat };

struct tControllerObject {
  eControllerObjectKind kind;
  std::string name;  // "X Axis", "Button 0", "POV 1" ...
  uint32_t offset;   // byte offset of the value in tControllerState
  uint32_t instance; // number among the objects of its kind
};

enum class eControllerResult : uint8_t { Ok, NotAcquired, InputLost, Failed };

class cControllerDevice {
 public:
  virtual ~cControllerDevice() = default;

  // The device's own name ("Gamepad F310" ...).
  virtual std::string instanceName() = 0;
  // The controller's number among the joysticks, -1 when it has none.
  virtual int joystickId() = 0;
  // Its objects, in enumeration order: axes, sliders, hats, buttons.
  virtual const std::vector<tControllerObject>& objects() = 0;
  // Binds the controller to a top-level window; false when refused.
  virtual bool cooperativeLevelSet(uintptr_t rootWindow) = 0;
  virtual eControllerResult acquire() = 0;
  virtual void unacquire() = 0;
  virtual void poll() = 0;
  // The current state; NotAcquired before acquire(), InputLost once the
  // controller has gone (it then needs acquire() again).
  virtual eControllerResult stateGet(tControllerState& state) = 0;
};

class cControllerSource {
 public:
  virtual ~cControllerSource() = default;
  // The controllers attached now, in a stable order.
  virtual std::vector<std::unique_ptr<cControllerDevice>> enumerate() = 0;
};

// Controllers of Linux input devices: the event nodes in `directory`
// ("/dev/input" when null) that are joysticks or gamepads.
std::unique_ptr<cControllerSource> controllerSourceEvdev(const char* directory = nullptr);

}  // namespace Tarnwick::Platform
