// The keyboard and the mouse as they are at this moment, beside the
// messages a window receives: which keys and buttons are held, where the
// cursor is, and whether it shows. Navigation polls this once a frame.
//
// A module has one source at a time (each module that links this layer
// has its own). The engine installs the X11 one for the display of its
// window while the window is open; tests install the scripted one; without
// either nothing is down and the cursor stays where it is.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/window/x11_connection.h"

namespace Tarnwick::Platform {

class cKeyMouseState {
 public:
  virtual ~cKeyMouseState() = default;

  // Whether the keys of the given virtual-key codes (Windows numbering) are
  // held, all read at one instant: down[i] for keys[i]. Code 0 is never
  // down. The button codes 1 (left), 2 (right) and 4 (middle) name the
  // physical buttons, whatever the system's button setting.
  virtual void keysRead(std::span<const int32_t> keys, std::span<bool> down) = 0;
  // The cursor in screen coordinates; false (and no change) when unknown.
  virtual bool cursorPosition(int32_t& x, int32_t& y) = 0;
  virtual void cursorPositionSet(int32_t x, int32_t y) = 0;
  // Hides (false) or shows (true) the cursor. Calls nest: the cursor shows
  // while every hide has been matched by a show.
  virtual void cursorShow(bool show) = 0;

  bool keyDown(int32_t key) {
    bool down = false;
    keysRead(std::span(&key, 1), std::span(&down, 1));
    return down;
  }
};

// The installed source, or the idle one.
cKeyMouseState& keyMouseState() noexcept;
// Installs `state` (null: the idle one again); returns the previous one.
cKeyMouseState* keyMouseStateSet(cKeyMouseState* state) noexcept;

// A source driven by a test: keys are held and released by code, the
// cursor is moved as a user would move it, and every call is counted.
class cKeyMouseStateScripted final : public cKeyMouseState {
 public:
  void keysRead(std::span<const int32_t> keys, std::span<bool> down) override;
  bool cursorPosition(int32_t& x, int32_t& y) override;
  void cursorPositionSet(int32_t x, int32_t y) override;
  void cursorShow(bool show) override;

  void keySet(int32_t key, bool down);
  void releaseAll() { keys_.reset(); }
  // The user moves the cursor (not counted as a set).
  void cursorMove(int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
  }
  int32_t cursorX() const noexcept { return x_; }
  int32_t cursorY() const noexcept { return y_; }
  bool cursorVisible() const noexcept { return hidden_ == 0; }
  int cursorSets() const noexcept { return sets_; }

 private:
  std::bitset<256> keys_;
  int32_t x_ = 0;
  int32_t y_ = 0;
  int hidden_ = 0;
  int sets_ = 0;
};

// The state of an X11 display. Keys are read from the server's keymap
// through the same keysym table as key messages (the keypad follows Num
// Lock), buttons and the cursor from the pointer, the cursor is hidden with
// XFixes over `window` (0: the root window; without XFixes it stays shown).
// X reports logical buttons, so the pointer mapping is undone to answer for
// the physical ones. The connection stays its owner's: when the owner
// closes it first, nothing is held from then on and the cursor stays
// where it is.
class cKeyMouseStateX11 final : public cKeyMouseState, private cX11ConnectionListener {
 public:
  // Null without a display.
  static std::unique_ptr<cKeyMouseStateX11> create(Display* display, unsigned long window);
  ~cKeyMouseStateX11() override;

  void keysRead(std::span<const int32_t> keys, std::span<bool> down) override;
  bool cursorPosition(int32_t& x, int32_t& y) override;
  void cursorPositionSet(int32_t x, int32_t y) override;
  void cursorShow(bool show) override;

 private:
  cKeyMouseStateX11(Display* display, unsigned long window);
  void displayLost() override { display_ = nullptr; }

  Display* display_;  // null once its owner closed it
  unsigned long window_;
  unsigned long root_;
  unsigned numLockMask_ = 0;
  // The virtual key of each keycode with Num Lock off and on.
  uint8_t keyPlain_[256] = {};
  uint8_t keyNumLock_[256] = {};
  // Logical button of physical buttons 1 to 3.
  unsigned char buttonLogical_[3] = {1, 2, 3};
  bool fixes_ = false;
  int hidden_ = 0;
};

}  // namespace Tarnwick::Platform
