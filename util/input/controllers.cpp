/*
 * Turns the raw state records of game controllers into named events. The set wraps each device its
 * source lists in a controller and appends it to the input object's list, which the set's
 * destructor empties again. A controller keeps two state records and switches between them on each
 * successful poll, so that its objects can compare new and old bytes at their own offsets. The
 * objects point back to their controller, through which they reach the input object for an event's
 * context.
 */
#include "util/input/controllers.h"

#include <cstring>

#include "util/base/format.h"
#include "util/input/input.h"
#include "util/value/value.h"

namespace Tarnwick::Util {

using Platform::eControllerObjectKind;
using Platform::eControllerResult;

// Set ---------------------------------------------------------------------

cICDeviceSet::cICDeviceSet(cInput* input, std::unique_ptr<Platform::cControllerSource> source)
    : input_(input), source_(std::move(source)) {}

cICDeviceSet::~cICDeviceSet() {
  std::vector<cICDevice*>& list = input_->controllers();
  // Each controller leaves the list before it is deleted, so the list holds no dead pointer while
  // the destructor runs. The source goes last, after the devices it listed.
  while (!list.empty()) {
    cICDevice* last = list.back();
    list.pop_back();
    delete last;
  }
  source_.reset();
}

void cICDeviceSet::enumerate() {
  if (!source_) return;
  for (auto& device : source_->enumerate())
    if (!deviceAdd(std::move(device))) break;
}

bool cICDeviceSet::deviceAdd(std::unique_ptr<Platform::cControllerDevice> device) {
  // The input object's list takes the raw pointer, and the set's destructor deletes it. A null
  // result is passed over and the listing goes on.
  if (cICDevice* made = cICDevice::create(input_, std::move(device))) input_->controllers().push_back(made);
  return true;
}

// Device ------------------------------------------------------------------

cICDevice* cICDevice::create(cInput* input, std::unique_ptr<Platform::cControllerDevice> device) {
  if (!device) return nullptr;
  const int id = device->joystickId();
  // The name has to be read before the device is moved into the controller.
  std::string name = id >= 0 ? formatString("%d", id) : device->instanceName();
  cICDevice* made = new cICDevice(input, std::move(device), std::move(name));
  // An object that objectAdd refuses is left out; the controller works with the rest.
  for (const Platform::tControllerObject& object : made->device_->objects()) made->objectAdd(object);
  return made;
}

cICDevice::cICDevice(cInput* input, std::unique_ptr<Platform::cControllerDevice> device, std::string name)
    : name_(std::move(name)),
      text_("Controller." + name_),
      event_("Controller", name_.c_str()),
      input_(input),
      device_(std::move(device)) {
  std::memset(state_, 0, sizeof state_);
}

cICDevice::~cICDevice() {
  // The objects go while the controller they point to is still whole, and the device is given up
  // before it is destroyed.
  device_->unacquire();
  objects_.clear();
  device_.reset();
}

bool cICDevice::objectAdd(const Platform::tControllerObject& object) {
  // A button is one byte of the state, everything else a 32-bit value. An axis at offset 4 claims
  // bytes 4 to 7, so a button at 7 is then refused.
  const size_t size = object.kind == eControllerObjectKind::Button ? 1 : 4;
  // An object must lie inside the state record, and no two objects may read
  // the same bytes.
  if (object.offset > Platform::kControllerStateSize - size) return false;
  for (size_t i = 0; i < size; ++i)
    if (used_[object.offset + i]) return false;
  std::unique_ptr<cICObject> made;
  switch (object.kind) {
    case eControllerObjectKind::Axis:
      made = std::make_unique<cICObjectAxis>(this, object.name, object.offset, object.instance);
      break;
    case eControllerObjectKind::Slider:
      made = std::make_unique<cICObjectSlider>(this, object.name, object.offset, object.instance);
      break;
    case eControllerObjectKind::Button:
      made = std::make_unique<cICObjectButton>(this, object.name, object.offset, object.instance);
      break;
    case eControllerObjectKind::Hat:
      made = std::make_unique<cICObjectPOV>(this, object.name, object.offset, object.instance);
      break;
  }
  if (!made) return false;
  for (size_t i = 0; i < size; ++i) used_[object.offset + i] = true;
  objects_.push_back(std::move(made));
  return true;
}

bool cICDevice::cooperativeLevelSet(uintptr_t rootWindow) { return device_->cooperativeLevelSet(rootWindow); }

void cICDevice::poll() {
  device_->poll();
  // The read goes into the record not in use, and current_ moves only on success. A failed read
  // therefore leaves the last good state in place for the next comparison.
  const int next = 1 - current_;
  const eControllerResult result = device_->stateGet(state_[next]);
  if (result == eControllerResult::Ok) {
    const uint8_t* fresh = reinterpret_cast<const uint8_t*>(&state_[next]);
    // On the first good read the new state is compared with itself: buttons and hats stay silent,
    // and axes report "Unchanged" with delta 0, instead of changes against the zeroed record.
    const uint8_t* old = firstPoll_ ? fresh : reinterpret_cast<const uint8_t*>(&state_[current_]);
    current_ = next;
    for (const auto& object : objects_) object->update(fresh, old, Platform::kControllerStateSize);
    firstPoll_ = false;
  } else if (result == eControllerResult::NotAcquired || result == eControllerResult::InputLost) {
    // No object is updated in this call; the state is read again at the next poll. firstPoll_ is
    // not set again, so after a loss the comparison is with the last state read before it.
    device_->acquire();
  }
}

// Objects -----------------------------------------------------------------

std::string cICObject::nameDashed(const std::string& name) {
  std::string dashed = name;
  for (char& c : dashed)
    if (c == ' ') c = '-';
  return dashed;
}

cICObject::cICObject(cICDevice* device, const std::string& name, uint32_t offset, uint32_t instance)
    : device_(device),
      fullName_(device->text() + "." + nameDashed(name)),
      event_(device->text().c_str(), nameDashed(name).c_str()),
      offset_(offset),
      instance_(instance) {}

cICObject::~cICObject() = default;

void cICObject::fire(cEvent& event, const cRefPtr<cValue>& a, const cRefPtr<cValue>& b) {
  // Tested first so that no context is built for an event nobody listens to.
  if (!event.hasListeners(true)) return;
  cRefPtr<cContext> context = device_->input()->contextCreate(a, b);
  event.fireNow(context);
}

bool cICObject::read32(const uint8_t* state, size_t size, uint32_t& value) const {
  // The size test keeps size - 4 from wrapping below zero. The value is copied bytewise because
  // its offset need not be a multiple of 4.
  if (size < 4 || offset_ > size - 4) return false;
  std::memcpy(&value, state + offset_, 4);
  return true;
}

cICObjectAxis::cICObjectAxis(cICDevice* device, const std::string& name, uint32_t offset, uint32_t instance)
    : cICObject(device, name, offset, instance),
      changed_(fullName_.c_str(), "Changed"),
      unchanged_(fullName_.c_str(), "Unchanged") {}

void cICObjectAxis::update(const uint8_t* newState, const uint8_t* oldState, size_t size) {
  uint32_t fresh = 0, old = 0;
  if (!read32(newState, size, fresh) || !read32(oldState, size, old)) return;
  cEventNamed& event = fresh == old ? unchanged_ : changed_;
  // fire tests this too, but only after its arguments exist; testing here saves making two values
  // per axis and frame.
  if (!event.hasListeners(true)) return;
  // The unsigned difference read as signed gives the direction of the move: from 32767 to 32000
  // the delta is -767.
  fire(event, cValueOf<kValueInt, cValueNamed>::create("current", static_cast<int32_t>(fresh)),
       cValueOf<kValueInt, cValueNamed>::create("delta", static_cast<int32_t>(fresh - old)));
}

cICObjectButton::cICObjectButton(cICDevice* device, const std::string& name, uint32_t offset, uint32_t instance)
    : cICObject(device, name, offset, instance),
      down_(fullName_.c_str(), "Down"),
      up_(fullName_.c_str(), "Up") {}

void cICObjectButton::update(const uint8_t* newState, const uint8_t* oldState, size_t size) {
  if (offset_ >= size) return;
  const uint8_t fresh = newState[offset_], old = oldState[offset_];
  if (fresh == old) return;
  // Any nonzero byte counts as down.
  fire(fresh ? down_ : up_);
}

struct cICObjectPOV::tDirection {
  tDirection(const std::string& parent, const char* name)
      : event(parent.c_str(), name), down((parent + "." + name).c_str(), "Down"), up((parent + "." + name).c_str(), "Up") {}
  cEventNamed event, down, up;
};

cICObjectPOV::cICObjectPOV(cICDevice* device, const std::string& name, uint32_t offset, uint32_t instance)
    : cICObject(device, name, offset, instance) {
  // Kept in the order of kDirections, because update uses the result of direction as the index.
  for (const char* direction : kDirections) directions_.push_back(std::make_unique<tDirection>(fullName_, direction));
}

// Each direction covers 4500 units centred on its own multiple, and values past the last sector
// wrap to N. 9000 gives 11250 / 4500 = 2, E; 34000 gives 36250 / 4500 = 8, which the modulo turns
// into 0. The sum is made in 64 bits so that a large value cannot overflow.
int cICObjectPOV::direction(uint32_t value) {
  if (value == 0xFFFFu || value == 0xFFFFFFFFu) return -1;
  return static_cast<int>(((uint64_t(value) + 2250) / 4500) % 8);
}

void cICObjectPOV::update(const uint8_t* newState, const uint8_t* oldState, size_t size) {
  uint32_t fresh = 0, old = 0;
  if (!read32(newState, size, fresh) || !read32(oldState, size, old) || fresh == old) return;
  const int from = direction(old), to = direction(fresh);
  // A centred hat has no entry, so leaving the centre fires only a "Down" and returning to it only
  // an "Up".
  if (from >= 0) fire(directions_[from]->up);
  if (to >= 0) fire(directions_[to]->down);
}

}  // namespace Tarnwick::Util
