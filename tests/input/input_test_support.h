// Shared pieces of the input tests: a listener that records every input
// event fired (by its full name, with its arguments), and the input object
// hooked to a window with no controllers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/controller_evdev.h"
#include "platform/window/window.h"
#include "util/event/action.h"
#include "util/event/event.h"
#include "util/input/input.h"
#include "util/value/value.h"

namespace Tarnwick::Test {

// One event as fired: "Key.Down.A" with "x=1 y=1 qualifiers=1 vkey=65".
struct tFired {
  std::string event;
  std::string arguments;
  std::string types;  // "Int Int UInt UInt"
  friend bool operator==(const tFired&, const tFired&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const tFired& f) {
  return out << "{" << f.event << " | " << f.arguments << "}";
}

// Listens to every event under the given roots and keeps the event that
// started each firing (a firing also runs the listeners of every event above
// it, with the same context).
class cRecorder : public Util::cAction {
 public:
  void execute(Util::cRefPtr<Util::cContext>& context, Util::cEvent* from) override {
    if (context.get() == last_.get()) return;
    last_ = context;  // held, so that no later context reuses its address
    tFired fired{from->fullName(), "", ""};
    for (const auto& value : context->arguments()) {
      if (!fired.arguments.empty()) fired.arguments += ' ';
      if (!fired.types.empty()) fired.types += ' ';
      fired.arguments += std::string(value->name()) + "=" + text(*value);
      fired.types += Util::cValue::typeName(value->typeId());
    }
    fired_.push_back(fired);
  }

  static std::string text(const Util::cValue& value) {
    std::string s;
    if (value.typeId() == Util::kValueString) {
      value.get(s);
      return s;
    }
    int64_t n = 0;
    value.get(n);
    return std::to_string(n);
  }

  // Adds this recorder to every registered event under the roots (and the
  // roots themselves).
  void listen(const std::vector<std::string>& roots) {
    auto* index = Util::cGlobalIndex<Util::cEvent>::instance();
    Util::cRefPtr<Util::cAction> self(this);
    for (int i = 0; i < index->count(); ++i) {
      Util::cEvent* event = index->at(i);
      const std::string name = event->fullName();
      for (const std::string& root : roots) {
        if (name == root || name.rfind(root + ".", 0) == 0) {
          event->add(self, nullptr);
          events_.push_back(event);
          break;
        }
      }
    }
  }
  void unlisten() {
    Util::cRefPtr<Util::cAction> self(this);
    for (Util::cEvent* event : events_) event->remove(self);
    events_.clear();
  }

  std::vector<tFired>& fired() { return fired_; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const tFired& f : fired_) out.push_back(f.event);
    return out;
  }

 private:
  Util::cRefPtr<Util::cContext> last_;
  std::vector<tFired> fired_;
  std::vector<Util::cEvent*> events_;
};

// The keys, the left drag and the wheel steps that both the scripted window
// and the X11 window replay, starting with the pointer at (1, 1), and what
// they must fire.
inline const std::vector<tFired>& typingAndDragExpected() {
  static const std::vector<tFired> expected = {
      {"Key.Down.Shift", "x=1 y=1 qualifiers=1 vkey=16", "Int Int UInt UInt"},
      {"Key.Down.A", "x=1 y=1 qualifiers=1 vkey=65", "Int Int UInt UInt"},
      {"Key.Up.A", "x=1 y=1 qualifiers=1 vkey=65", "Int Int UInt UInt"},
      {"Key.Up.Shift", "x=1 y=1 qualifiers=0 vkey=16", "Int Int UInt UInt"},
      {"Mouse.Move", "x=10 y=20 qualifiers=0 deltax=9 deltay=19", "Int Int UInt Int Int"},
      {"Mouse.Down.L", "x=10 y=20 qualifiers=8", "Int Int UInt"},
      {"Mouse.Move", "x=15 y=18 qualifiers=8 deltax=5 deltay=-2", "Int Int UInt Int Int"},
      {"Mouse.Up.L", "x=15 y=18 qualifiers=0", "Int Int UInt"},
      {"Mouse.Wheel.Up", "x=15 y=18 qualifiers=0", "Int Int UInt"},
      {"Mouse.Wheel.Down", "x=15 y=18 qualifiers=0", "Int Int UInt"},
  };
  return expected;
}

// The shared input object, initialised without controllers, hooked to a
// window while the test runs.
class cInputHooked {
 public:
  explicit cInputHooked(Platform::cWindow* window,
                        std::vector<std::unique_ptr<Platform::cControllerDevice>> controllers = {})
      : input_(Util::cInput::instance()) {
    input_->init(nullptr, Platform::controllerSourceList(std::move(controllers)));
    input_->attach(window);
  }
  ~cInputHooked() {
    recorder_->unlisten();
    input_->detach();
    input_->controllersRelease();
  }
  Util::cInput* operator->() const { return input_; }
  Util::cInput* input() const { return input_; }
  cRecorder& recorder() { return *recorder_; }

 private:
  Util::cInput* input_;
  Util::cRefPtr<cRecorder> recorder_{new cRecorder};
};

}  // namespace Tarnwick::Test
