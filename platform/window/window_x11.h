// A window on an X11 display.
//
// Key presses become the engine's virtual-key codes (one table, in
// window_x11_keys.cpp); an auto-repeated press is a KeyDown with `repeat`
// set, with no KeyUp between. Alt, keys pressed while Alt is held and F10
// arrive as system-key messages, as a Windows host gives them. Buttons 1, 2
// and 3 are left, middle and right; buttons 4 and 5 are one wheel step of
// +120 and -120. Files dropped through XDND (text/uri-list) arrive as one
// DropFiles message holding their local paths, percent-decoded; URIs that
// name no local file are left out. Drag sources look for drop targets among
// top-level windows, so only a window without a parent receives drops.
//
// Windows made by windowCreate() also get their paints from Expose and
// their size from the server's configure notices; "Static" and "BUTTON"
// windows draw their text in the server's default font.
//
// A window has the focus while the server gives it the keyboard's input:
// while it is the server's focus window, or, when the focus follows the
// pointer (PointerRoot, or a window above the pointer's), while it is the
// window under the pointer; never while another window holds the keyboard
// grabbed. Within one tree of windows the window that last asked for the
// focus keeps it while the input goes to one of its children (the pointer
// over a label in it) and is handed it back when the input goes to one of
// its ancestors (a window manager focusing the top-level window). A popup menu is an override-redirect window
// that holds the pointer until an item is picked or the menu dismissed.
//
// The window switches its connection to detectable auto-repeat, and the
// first window installs an X error handler that reports errors on the
// debugger output instead of ending the process.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/window.h"
#include "platform/window/x11_connection.h"
#include "platform/window/xdnd.h"

typedef struct _XDisplay Display;

namespace Tarnwick::Platform {

// The engine's virtual-key code of an X keysym; 0 for keysyms that have
// none. Letters give the upper-case code whatever their case.
uint32_t x11VirtualKey(unsigned long keysym);

class cWindowX11 final : public cWindow, private cX11ConnectionListener {
 public:
  // Opens a window of the given size under `parent` (0: the screen's root
  // window). With a null display the window opens its own connection to
  // `displayName` (null: $DISPLAY) and closes it when destroyed. Null when
  // the display cannot be opened or the window cannot be made.
  static std::unique_ptr<cWindowX11> create(Display* display, const char* displayName, uintptr_t parent, int x,
                                            int y, int width, int height, const char* title);
  ~cWindowX11() override;

  // Shows or hides the window (show()).
  void visibleSet(bool visible) { show(visible); }
  void dropAcceptSet(bool accept) override;
  int pump(int timeoutMs) override;
  bool pixelsRead(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) const override;
  bool contentsKeep() override;
  // Waits up to timeoutMs for input on any of the connections.
  static void connectionsWait(const std::vector<int>& fds, int timeoutMs);
  uintptr_t nativeHandle() const override { return window_; }
  uintptr_t rootHandle() const override;
  Display* display() const noexcept { return display_; }
  const tWindowDrawable* drawable() const override { return &drawable_; }
  void clientFromScreen(int32_t& x, int32_t& y) const override;

 protected:
  void nativeShow(bool visible) override;
  void nativeMove() override;
  void nativeText() override;
  bool nativeFocus() override;
  void nativeCursor() override;
  void nativeDestroy() override;
  void nativeCreated() override;
  void nativeControlDraw() override;
  int connectionFd() const override;
  uint32_t nativeMenuTrack(const cMenu& menu, int32_t x, int32_t y) override;
  cWindow* childMake(const tWindowCreate& create) override;

 private:
  struct tAtoms;
  struct tDrag;
  cWindowX11(Display* display, bool ownsDisplay, unsigned long window);
  void handle(void* event);
  void keyHandle(void* event, bool press);
  void clientMessage(void* event);
  void selectionNotify(void* event);
  void dragFinish(bool accepted);
  // The top of the tree of windows this one belongs to.
  cWindowX11& family();
  // Sets the server's focus to the window when it can take it (viewable).
  void focusTake();
  // Takes a focus or crossing event of the tree, with the others waiting.
  void focusEvent(void* event);
  // Gives the focus messages to the window of the tree that has the
  // keyboard's input now, and takes them from the others.
  void focusSettle();
  // The tree's top forgets that this window asked for the focus.
  void focusForget();

  // The connection closed under the window: nothing more is asked of it.
  void displayLost() override;
  // The window went from the server under its owner's feet (a host
  // destroyed it, or a window above it), and every window below it with
  // it: nothing more is asked of them, and what draws into them lets go.
  void nativeLost();

  Display* display_;
  bool ownsDisplay_;
  unsigned long window_;
  std::unique_ptr<tAtoms> atoms_;
  std::unique_ptr<tDrag> drag_;
  std::bitset<256> keysDown_;  // by keycode, for the auto-repeat bit
  bool detectableRepeat_ = false;
  bool nativeGone_ = false;
  bool displayLost_ = false;
  // Kept by the tree's top: the window that last asked for the focus, and
  // whether another window holds the keyboard grabbed.
  cWindowX11* focusWanted_ = nullptr;
  bool keyboardGrabbed_ = false;
  unsigned long arrow_ = 0;  // the arrow cursor, made on first use
  tWindowDrawable drawable_;
};

}  // namespace Tarnwick::Platform
