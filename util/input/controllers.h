// Game controllers as named events.
//
// Every axis, slider, button and hat of every controller has its own events
// under "Controller.<name>.<object>", where <name> is the joystick number
// (or, without one, the device's own name) and <object> the object's name
// with spaces turned into '-' ("X-Axis", "Button-0", "POV-1"). Each frame
// the controller's state is read once and every object compares it with the
// state of the frame before:
//   axis, slider  "Changed" or "Unchanged" (every frame), with "current"
//                 and "delta" (Int)
//   button        "Down" or "Up" when it changed
//   hat           "<d>.Up" for the direction left, then "<d>.Down" for the
//                 direction taken, d one of N NE E SE S SW W NW
// A poll that finds the controller not acquired (the first one, or after
// the controller went away) only acquires it.
#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/controller.h"
#include "util/event/event.h"

namespace Tarnwick::Util {

class cInput;
class cICDevice;

// The controllers of one input object and the service they came from.
class cICDeviceSet {
 public:
  cICDeviceSet(cInput* input, std::unique_ptr<Platform::cControllerSource> source);
  // Deletes every controller of the input object, last first.
  ~cICDeviceSet();
  cICDeviceSet(const cICDeviceSet&) = delete;
  cICDeviceSet& operator=(const cICDeviceSet&) = delete;

  // Lists the attached controllers and appends them to the input object's.
  void enumerate();
  // One listed controller; true to go on listing.
  bool deviceAdd(std::unique_ptr<Platform::cControllerDevice> device);

 private:
  cInput* input_;
  std::unique_ptr<Platform::cControllerSource> source_;
};

class cICObject {
 public:
  cICObject(cICDevice* device, const std::string& name, uint32_t offset, uint32_t instance);
  virtual ~cICObject();
  cICObject(const cICObject&) = delete;
  cICObject& operator=(const cICObject&) = delete;

  // Compares the object's value in two states of `size` bytes.
  virtual void update(const uint8_t* newState, const uint8_t* oldState, size_t size) = 0;

  const std::string& fullName() const noexcept { return fullName_; }
  uint32_t offset() const noexcept { return offset_; }
  uint32_t instance() const noexcept { return instance_; }
  cEventNamed& event() noexcept { return event_; }

  // The name with every space replaced by '-'.
  static std::string nameDashed(const std::string& name);

 protected:
  // Fires when the event has listeners, with the mouse context and extras.
  void fire(cEvent& event, const cRefPtr<cValue>& a = nullptr, const cRefPtr<cValue>& b = nullptr);
  bool read32(const uint8_t* state, size_t size, uint32_t& value) const;

  cICDevice* device_;
  std::string fullName_;
  cEventNamed event_;
  uint32_t offset_;
  uint32_t instance_;
};

class cICObjectAxis : public cICObject {
 public:
  cICObjectAxis(cICDevice* device, const std::string& name, uint32_t offset, uint32_t instance);
  void update(const uint8_t* newState, const uint8_t* oldState, size_t size) override;

 private:
  cEventNamed changed_, unchanged_;
};

class cICObjectSlider final : public cICObjectAxis {
 public:
  using cICObjectAxis::cICObjectAxis;
};

class cICObjectButton final : public cICObject {
 public:
  cICObjectButton(cICDevice* device, const std::string& name, uint32_t offset, uint32_t instance);
  void update(const uint8_t* newState, const uint8_t* oldState, size_t size) override;

 private:
  cEventNamed down_, up_;
};

class cICObjectPOV final : public cICObject {
 public:
  static constexpr const char* kDirections[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};

  cICObjectPOV(cICDevice* device, const std::string& name, uint32_t offset, uint32_t instance);
  void update(const uint8_t* newState, const uint8_t* oldState, size_t size) override;
  // The direction (0 N .. 7 NW) of a hat value; -1 when centred.
  static int direction(uint32_t value);

 private:
  struct tDirection;
  std::vector<std::unique_ptr<tDirection>> directions_;
};

class cICDevice {
 public:
  // A controller over a listed device; null when it cannot be used.
  static cICDevice* create(cInput* input, std::unique_ptr<Platform::cControllerDevice> device);
  ~cICDevice();
  cICDevice(const cICDevice&) = delete;
  cICDevice& operator=(const cICDevice&) = delete;

  // Reads the state and lets every object compare it with the last one.
  void poll();
  // Binds the controller to a top-level window; false when refused.
  bool cooperativeLevelSet(uintptr_t rootWindow);

  const std::string& name() const noexcept { return name_; }
  const std::string& text() const noexcept { return text_; }
  cEventNamed& event() noexcept { return event_; }
  cInput* input() const noexcept { return input_; }
  const std::vector<std::unique_ptr<cICObject>>& objects() const noexcept { return objects_; }

 private:
  cICDevice(cInput* input, std::unique_ptr<Platform::cControllerDevice> device, std::string name);
  // Makes the object of one listed device object; false when it is none.
  bool objectAdd(const Platform::tControllerObject& object);

  std::vector<std::unique_ptr<cICObject>> objects_;
  std::string name_;
  std::string text_;
  cEventNamed event_;
  cInput* input_;
  std::unique_ptr<Platform::cControllerDevice> device_;
  std::bitset<Platform::kControllerStateSize> used_;  // state bytes claimed by an object
  int current_ = 0;
  bool firstPoll_ = true;
  Platform::tControllerState state_[2];
};

}  // namespace Tarnwick::Util
