// Keyboard, mouse and file drops as named events, and the owner of the game
// controllers.
//
// The input object is shared by the whole process ("Input" in the process
// table). attach() hooks the engine window's procedure: every message of the
// window passes through windowHook(), which keeps the mouse position and the
// qualifier keys and fires the events under "Key", "Mouse" and "Drop", then
// hands the message on. update() polls the controllers once per frame. An
// event is fired only when it, or an event above it, has a listener;
// otherwise nothing is built for it.
//
// Event arguments, in order: "x" and "y" (Int, the last mouse position in
// client coordinates), "qualifiers" (UInt: 0x01 Shift, 0x02 Control, 0x04
// Alt, 0x08 left, 0x10 middle, 0x20 right button), then the event's own:
// "vkey" (UInt) for keys, "deltax" and "deltay" (Int) for moves, "file"
// (String) for drops.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/input/controller.h"
#include "platform/window/window.h"
#include "util/event/event.h"

namespace Tarnwick::Util {

class cICDevice;
class cICDeviceSet;

class cInput {
 public:
  static constexpr uint32_t kQualifierShift = 0x01;
  static constexpr uint32_t kQualifierControl = 0x02;
  static constexpr uint32_t kQualifierAlt = 0x04;
  static constexpr uint32_t kQualifierLeft = 0x08;
  static constexpr uint32_t kQualifierMiddle = 0x10;
  static constexpr uint32_t kQualifierRight = 0x20;
  // Keys with events: two per key, "Key.Up.<name>" then "Key.Down.<name>".
  static constexpr int kKeyCount = 102;

  cInput();
  ~cInput();
  cInput(const cInput&) = delete;
  cInput& operator=(const cInput&) = delete;

  // The process-wide object.
  static cInput* instance();

  // Builds the key events and lists the attached game controllers of
  // `source` (the machine's input devices when null). A second call starts
  // over with a new set of controllers.
  void init(void* module, std::unique_ptr<Platform::cControllerSource> source = nullptr);
  // Hooks a window. Attaching while a window is attached is a programming
  // error and changes nothing.
  void attach(Platform::cWindow* window);
  // Unhooks the attached window, if any.
  void detach();
  // Polls every controller, in list order: once per frame.
  void update();
  // Deletes every controller.
  void controllersRelease();

  static intptr_t windowHook(Platform::cWindow& window, const Platform::cWindowMessage& message);

  // A context holding "x", "y", "qualifiers" and then each non-null extra.
  cRefPtr<cContext> contextCreate(const cRefPtr<cValue>& a = nullptr, const cRefPtr<cValue>& b = nullptr,
                                  const cRefPtr<cValue>& c = nullptr, const cRefPtr<cValue>& d = nullptr);

  Platform::cWindow* window() const noexcept { return window_; }
  int32_t positionX() const noexcept { return x_; }
  int32_t positionY() const noexcept { return y_; }
  uint32_t qualifiers() const noexcept { return qualifiers_; }
  void* module() const noexcept { return module_; }
  std::vector<cICDevice*>& controllers() noexcept { return controllers_; }
  // The event of a key ("Key.Down.A" ...); null for keys without one.
  cEventNamed* keyEvent(uint32_t virtualKey, bool down);

 private:
  void keyMessage(uint32_t virtualKey, bool down, bool repeat);
  void buttonMessage(const Platform::cWindowMessage& message, uint32_t qualifier, bool down, cEvent& event);
  void dropMessage(const Platform::cWindowMessage& message);
  void fire(cEvent& event, const cRefPtr<cValue>& a = nullptr, const cRefPtr<cValue>& b = nullptr);

  void* module_ = nullptr;
  Platform::cWindow* window_ = nullptr;
  Platform::cWindow::tProcedure previous_ = nullptr;
  int32_t x_ = 0;
  int32_t y_ = 0;
  uint32_t qualifiers_ = 0;
  std::map<uint32_t, int> keyMap_;  // virtual key to its "Up" event's index
  std::unique_ptr<cEventNamed[]> keyEvents_;
  std::unique_ptr<cICDeviceSet> controllerSet_;
  std::vector<cICDevice*> controllers_;
};

// The event a dropped file fires, chosen by its extension (without regard
// to case): "Drop.File.Script", ".Model", ".Image" or ".Unknown".
cEvent* dropEvent(const char* path);

}  // namespace Tarnwick::Util
