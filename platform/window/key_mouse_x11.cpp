/*
 * Reads held keys, mouse buttons and the cursor from an X server, and moves or hides the cursor
 * there. The constructor builds its tables once, from keycode to virtual key and from physical to
 * logical button, and keysRead looks the server's current state up in them. The methods check the
 * display pointer first, since displayLost clears it when the connection ends.
 */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/window/key_mouse.h"
#include "platform/window/window_x11.h"

namespace Tarnwick::Platform {

namespace {
// Windows' button codes.
constexpr int32_t kButtonLeft = 1, kButtonRight = 2, kButtonMiddle = 4;
}  // namespace

std::unique_ptr<cKeyMouseStateX11> cKeyMouseStateX11::create(Display* display, unsigned long window) {
  if (!display) return nullptr;
  return std::unique_ptr<cKeyMouseStateX11>(new cKeyMouseStateX11(display, window));
}

cKeyMouseStateX11::cKeyMouseStateX11(Display* display, unsigned long window)
    : display_(display), root_(DefaultRootWindow(display)) {
  window_ = window ? window : root_;
  int event = 0, error = 0;
  fixes_ = XFixesQueryExtension(display_, &event, &error);

  int first = 0, last = 0;
  XDisplayKeycodes(display_, &first, &last);
  for (int code = first; code <= last && code < 256; ++code) {
    const KeySym plain = XkbKeycodeToKeysym(display_, KeyCode(code), 0, 0);
    keyPlain_[code] = uint8_t(x11VirtualKey(plain));
    keyNumLock_[code] = keyPlain_[code];
    // Only keypad keys change their meaning with Num Lock; a key without a second level keeps its
    // plain one.
    if (IsKeypadKey(plain)) {
      const KeySym shifted = XkbKeycodeToKeysym(display_, KeyCode(code), 0, 1);
      if (shifted != NoSymbol) keyNumLock_[code] = uint8_t(x11VirtualKey(shifted));
    }
  }
  if (XModifierKeymap* map = XGetModifierMapping(display_)) {
    const KeyCode numLock = XKeysymToKeycode(display_, XK_Num_Lock);
    // The map is eight rows of max_keypermod keycodes, one row a modifier: Num Lock found in row 4
    // gives the mask 1 << 4 = 16. Without such a key the mask stays 0 and the plain table always
    // serves.
    for (int mod = 0; mod < 8 && numLock; ++mod)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (map->modifiermap[mod * map->max_keypermod + k] == numLock) numLockMask_ = 1u << mod;
    XFreeModifiermap(map);
  }
  unsigned char mapping[256];
  const int count = XGetPointerMapping(display_, mapping, sizeof mapping);
  // Entry i is the logical button that physical button i + 1 sends: a left-handed mapping 3, 2, 1
  // makes physical button 1 logical 3.
  for (int i = 0; i < 3 && i < count; ++i) buttonLogical_[i] = mapping[i];
  x11ConnectionListen(display_, this);
}

cKeyMouseStateX11::~cKeyMouseStateX11() {
  if (!display_) return;
  x11ConnectionUnlisten(display_, this);
  // A hidden cursor would stay hidden for as long as the connection lives.
  for (; hidden_ > 0 && fixes_; --hidden_) XFixesShowCursor(display_, window_);
  XFlush(display_);
}

void cKeyMouseStateX11::keysRead(std::span<const int32_t> keys, std::span<bool> down) {
  if (!display_) {
    std::ranges::fill(down, false);
    return;
  }
  char keymap[32];
  XQueryKeymap(display_, keymap);
  Window root, child;
  int rootX, rootY, x, y;
  unsigned mask = 0;
  XQueryPointer(display_, root_, &root, &child, &rootX, &rootY, &x, &y, &mask);
  const uint8_t* table = (mask & numLockMask_) ? keyNumLock_ : keyPlain_;

  // Logical 0 is a disabled button, and the pointer mask has bits for buttons 1 to 5 only;
  // anything else reads as not held.
  auto button = [&](int physical) {
    const unsigned logical = buttonLogical_[physical - 1];
    return logical >= 1 && logical <= 5 && (mask & (Button1Mask << (logical - 1))) != 0;
  };
  for (size_t i = 0; i < keys.size() && i < down.size(); ++i) {
    const int32_t key = keys[i];
    bool held = false;
    // Buttons are told apart before the table is searched. Code 0 must not reach the search, where
    // it would match keycodes that have no virtual key.
    if (key == kButtonLeft)
      held = button(1);
    else if (key == kButtonMiddle)
      held = button(2);
    else if (key == kButtonRight)
      held = button(3);
    else if (key > 0 && key < 256)
      for (int code = 0; code < 256 && !held; ++code)
        held = table[code] == key && (keymap[code >> 3] & (1 << (code & 7)));
    down[i] = held;
  }
}

bool cKeyMouseStateX11::cursorPosition(int32_t& x, int32_t& y) {
  Window root, child;
  int rootX, rootY, winX, winY;
  unsigned mask;
  if (!display_ || !XQueryPointer(display_, root_, &root, &child, &rootX, &rootY, &winX, &winY, &mask)) return false;
  x = rootX;
  y = rootY;
  return true;
}

void cKeyMouseStateX11::cursorPositionSet(int32_t x, int32_t y) {
  if (!display_) return;
  XWarpPointer(display_, None, root_, 0, 0, 0, 0, x, y);
  XFlush(display_);
}

void cKeyMouseStateX11::cursorShow(bool show) {
  if (!fixes_ || !display_) return;
  if (show) {
    // Only the first hide and the show that matches it reach the server: hide, hide, show leaves
    // hidden_ at 1 and the cursor hidden.
    if (hidden_ > 0 && --hidden_ == 0) XFixesShowCursor(display_, window_);
  } else if (hidden_++ == 0) {
    XFixesHideCursor(display_, window_);
  }
  XFlush(display_);
}

}  // namespace Tarnwick::Platform
