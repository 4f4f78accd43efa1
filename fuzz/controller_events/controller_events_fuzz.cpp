// Game controllers from arbitrary bytes: a device's description (joystick
// id, name, axes with their ranges and values, buttons, buttons held), then
// what it sends, as recorded from its event node: runs of input_event
// records (the kernel's layout) between frames, unplugging and plugging back
// in. The evdev controller decodes them and the input object turns each
// frame's state into "Controller" events, which a listener takes: an axis
// reports where it is within 0 to 65535 and moves by no more than that.
#include <linux/input.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "platform/input/controller_evdev.h"
#include "util/event/action.h"
#include "util/event/event.h"
#include "util/input/input.h"
#include "util/value/value.h"

using namespace Tarnwick;
using namespace Tarnwick::Platform;

namespace {

using Tarnwick::Fuzz::tByteReader;

// Every controller event, checked as it arrives.
class cListener : public Util::cAction {
 public:
  void execute(Util::cRefPtr<Util::cContext>& context, Util::cEvent*) override {
    int32_t current = 0, delta = 0;
    const Util::cRefPtr<Util::cValue> c = context->argument("current"), d = context->argument("delta");
    if (c->typeId() == Util::kValueVoid) return;
    if (!c->get(current) || !d->get(delta)) std::abort();
    if (current < 0 || current > kAxisMaximum || delta < -kAxisMaximum || delta > kAxisMaximum) std::abort();
  }
  void destroy() override {}
};

tEvdevDescription describe(tByteReader& in) {
  tEvdevDescription d;
  const size_t nameLength = in.byte() % 32;
  for (size_t i = 0; i < nameLength; ++i) d.name += char(in.byte());
  for (int n = in.byte() % 12; n > 0; --n) {
    const uint16_t code = in.byte() % (ABS_MAX + 2);
    const int32_t minimum = int32_t(in.bytes(4)), maximum = int32_t(in.bytes(4)), value = int32_t(in.bytes(4));
    d.axes.push_back({code, minimum, maximum, value});
  }
  for (int n = in.byte() % 40; n > 0; --n) d.keys.push_back(uint16_t(in.bytes(2)));
  for (int n = in.byte() % 8; n > 0; --n) d.keysDown.push_back(uint16_t(in.bytes(2)));
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never deleted: the event holds it until the very end of the process.
  static cListener* listener = [] {
    auto* made = new cListener;
    Util::cRefPtr<Util::cAction> action(made);
    if (Util::cEvent* root = Util::cEvent::find("Controller")) root->add(action, nullptr);
    return made;
  }();
  (void)listener;

  tByteReader in{data, size};
  const int joystickId = int(int8_t(in.byte()));
  const tEvdevDescription description = describe(in);
  auto script = std::make_shared<cEvdevReplay>(description);
  std::vector<std::unique_ptr<cControllerDevice>> devices;
  devices.push_back(cEvdevReplay::device(script, joystickId));
  Util::cInput* input = Util::cInput::instance();
  input->init(nullptr, controllerSourceList(std::move(devices)));

  for (int frames = 0; in.more() && frames < 256; ++frames) {
    const uint8_t control = in.byte();
    switch (control % 8) {
      case 0:
        script->unplug();
        break;
      case 1:
        script->plug(description);
        break;
      default: {
        std::vector<input_event> events(control / 8);
        for (input_event& event : events) {
          uint8_t record[sizeof(input_event)] = {};
          for (uint8_t& b : record) b = in.byte();
          std::memcpy(&event, record, sizeof event);
        }
        script->feed(events);
        break;
      }
    }
    input->update();
  }
  input->controllersRelease();
  return 0;
}
