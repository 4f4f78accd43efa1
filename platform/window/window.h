// Windows and their messages, independent of the windowing system.
//
// A window hands every message it gets to its current window procedure. A
// procedure is replaced with procedureSet(), which returns the one it
// replaced, so a hook can see every message first and then pass it on to the
// procedure it displaced (subclassing). Backends: a headless window fed with
// scripted messages, and an X11 window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/drawable.h"

namespace Tarnwick::Platform {

enum class eWindowMessageKind : uint8_t {
  KeyDown,     // a plain key press; `repeat` when the key was already down
  KeyUp,
  SysKeyDown,  // Alt, keys pressed while Alt is held, and F10
  SysKeyUp,
  SetFocus,    // the window got the keyboard focus
  KillFocus,   // and lost it
  MouseMove,
  LButtonDown,
  LButtonUp,
  MButtonDown,
  MButtonUp,
  RButtonDown,
  RButtonUp,
  MouseWheel,  // `wheel` steps of 120, positive away from the user
  DropFiles,   // `files`: full local paths, in the order they were dropped
  Close,       // the user asked to close the window
};

// One message. Positions are client coordinates of the window receiving it
// (also for the wheel), signed: a drag past the left or top edge goes
// negative.
struct cWindowMessage {
  eWindowMessageKind kind = eWindowMessageKind::MouseMove;
  uint32_t virtualKey = 0;  // the engine's virtual-key code (Windows numbering)
  bool repeat = false;      // KeyDown only: the key was down before (auto-repeat)
  int32_t x = 0;
  int32_t y = 0;
  int32_t wheel = 0;
  std::vector<std::string> files;
};

class cWindow {
 public:
  using tProcedure = intptr_t (*)(cWindow& window, const cWindowMessage& message);

  cWindow() = default;
  virtual ~cWindow() = default;
  cWindow(const cWindow&) = delete;
  cWindow& operator=(const cWindow&) = delete;

  // What every window does with a message nobody handled: nothing, 0.
  static intptr_t procedureDefault(cWindow& window, const cWindowMessage& message);

  tProcedure procedure() const noexcept { return procedure_; }
  // Installs a procedure (null means the default) and returns the previous
  // one, which the new procedure should call for whatever it passes on.
  tProcedure procedureSet(tProcedure procedure) noexcept;
  // Runs the current procedure on a message; returns its result.
  intptr_t dispatch(const cWindowMessage& message) { return procedure_(*this, message); }

  // Whether files dropped on the window are delivered as DropFiles.
  virtual void dropAcceptSet(bool accept) { dropAccept_ = accept; }
  bool dropAccept() const noexcept { return dropAccept_; }

  // Delivers the messages that are waiting, after waiting up to timeoutMs
  // milliseconds for the first (0: only those already there). Returns how
  // many were dispatched.
  virtual int pump(int timeoutMs) = 0;
  // The windowing system's handle of the window, and of its top-level
  // ancestor (the window itself when it has no parent).
  virtual uintptr_t nativeHandle() const = 0;
  virtual uintptr_t rootHandle() const { return nativeHandle(); }
  // What GL draws into on this window; lives as long as the window.
  virtual const tWindowDrawable* drawable() const = 0;
  // Turns a position on the screen into client coordinates of the window.
  virtual void clientFromScreen(int32_t& x, int32_t& y) const = 0;

 private:
  tProcedure procedure_ = &procedureDefault;
  bool dropAccept_ = false;
};

}  // namespace Tarnwick::Platform
