// The X11 key and mouse state on a private Xvfb, driven through XTest: keys
// by the keysym table with the keypad following Num Lock, the physical
// mouse buttons whatever the pointer mapping, the cursor warped and read
// back, and the control reader polling all of it.
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "platform/window/key_mouse.h"
#include "scene/core/key_bindings.h"
#include "scene/navigation/control_reader.h"
#include "tests/support/xvfb.h"

// Last: Xlib's macros (None, Bool) clash with GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace Tarnwick::Test {
namespace {

using namespace Scene;

// Injects key and button events into a virtual X server and checks what the polled state answers
// for them. Each test gets its own connection in display_, and state_ is created on that same
// connection, so injected input and the reading of it share one display. The helpers key, tap and
// button send a fake event and wait for the server, after which down asks the state. Locks, held
// keys and the pointer mapping belong to the server, so tests undo what they change.
class cKeyMouseX11Test : public cXvfbSuite<> {
 protected:
  void SetUp() override {
    if (!xvfbReady()) return;
    display_ = XOpenDisplay(xvfbDisplay());
    ASSERT_NE(display_, nullptr);
    int ignored;
    // XQueryExtension writes three numbers that nothing here needs, so one variable takes them
    // all.
    ASSERT_TRUE(XQueryExtension(display_, "XTEST", &ignored, &ignored, &ignored));
    state_ = Platform::cKeyMouseStateX11::create(display_, 0);
    ASSERT_NE(state_, nullptr) << "no XFixes";
  }
  void TearDown() override {
    // The state was created on this connection, so it goes while the connection is still open.
    state_.reset();
    if (display_) XCloseDisplay(display_);
  }

  void key(KeySym keysym, bool press) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    // XKeysymToKeycode gives 0 for a keysym the keyboard lacks. A failure here leaves only this
    // helper; the calling test runs on.
    ASSERT_NE(code, 0) << keysym;
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
    // Waits until the server has handled the event, so the next reading sees it; False keeps
    // queued events.
    XSync(display_, False);
  }
  void tap(KeySym keysym) {
    key(keysym, true);
    key(keysym, false);
  }
  void button(unsigned number, bool press) {
    XTestFakeButtonEvent(display_, number, press ? True : False, CurrentTime);
    XSync(display_, False);
  }
  bool down(int32_t vk) { return state_->keyDown(vk); }

  Display* display_ = nullptr;
  std::unique_ptr<Platform::cKeyMouseStateX11> state_;
};

TEST_F(cKeyMouseX11Test, KeysReadDownWhileHeld) {
  const std::pair<KeySym, int32_t> keys[] = {
      {XK_Shift_L, VK_SHIFT}, {XK_Control_R, VK_CONTROL}, {XK_Delete, VK_DELETE}, {XK_End, VK_END},
      {XK_Prior, VK_PRIOR},   {XK_Up, VK_UP},             {XK_Left, VK_LEFT},     {XK_h, VK_H},
  };
  for (const auto& [keysym, vk] : keys) {
    SCOPED_TRACE(vk);
    EXPECT_FALSE(down(vk));
    key(keysym, true);
    EXPECT_TRUE(down(vk));
    key(keysym, false);
    EXPECT_FALSE(down(vk));
  }
  // Several keys at one reading.
  key(XK_Shift_L, true);
  key(XK_End, true);
  const int32_t codes[] = {VK_SHIFT, VK_END, VK_DELETE, 0};
  // Each entry starts as the opposite of its expected answer, so keysRead must write all four, the
  // false ones included.
  bool held[4] = {false, false, true, true};
  state_->keysRead(codes, held);
  EXPECT_TRUE(held[0] && held[1]);
  EXPECT_FALSE(held[2] || held[3]);
  key(XK_Shift_L, false);
  key(XK_End, false);
}

TEST_F(cKeyMouseX11Test, KeypadFollowsNumLock) {
  const KeyCode pad8 = XKeysymToKeycode(display_, XK_KP_Up);
  // With one keycode for both keysyms, only Num Lock can tell the two readings below apart.
  ASSERT_EQ(pad8, XKeysymToKeycode(display_, XK_KP_8)) << "one key for both";
  key(XK_KP_Up, true);
  EXPECT_TRUE(down(VK_UP));
  EXPECT_FALSE(down(VK_NUMPAD8));
  key(XK_KP_Up, false);

  tap(XK_Num_Lock);
  key(XK_KP_Up, true);
  EXPECT_TRUE(down(VK_NUMPAD8));
  EXPECT_FALSE(down(VK_UP));
  key(XK_KP_Up, false);
  tap(XK_Num_Lock);
}

TEST_F(cKeyMouseX11Test, ButtonsArePhysicalWhateverTheMapping) {
  for (auto [number, vk] : {std::pair{1u, VK_LBUTTON}, {2u, VK_MBUTTON}, {3u, VK_RBUTTON}}) {
    button(number, true);
    EXPECT_TRUE(down(vk)) << number;
    button(number, false);
    EXPECT_FALSE(down(vk)) << number;
  }

  // A left-handed mapping: X then reports the left button as button 3,
  // which the state answers for the left button again.
  unsigned char map[32];
  const int count = XGetPointerMapping(display_, map, sizeof map);
  ASSERT_GE(count, 3);
  std::array<unsigned char, 32> swapped;
  std::copy(map, map + count, swapped.begin());
  // A usual mapping of 1, 2, 3 becomes 3, 2, 1.
  std::swap(swapped[0], swapped[2]);
  ASSERT_EQ(XSetPointerMapping(display_, swapped.data(), count), MappingSuccess);
  XSync(display_, False);
  // The new state is created with the swapped mapping already in force.
  state_ = Platform::cKeyMouseStateX11::create(display_, 0);
  button(1, true);
  EXPECT_TRUE(down(VK_LBUTTON));
  EXPECT_FALSE(down(VK_RBUTTON));
  // Released before the mapping is restored, since X answers MappingBusy while a button to be
  // remapped is down.
  button(1, false);
  EXPECT_EQ(XSetPointerMapping(display_, map, count), MappingSuccess);
  XSync(display_, False);
}

// A host may close its connection while the engine still polls it.
TEST_F(cKeyMouseX11Test, AConnectionItsOwnerClosedIsAskedNothingMore) {
  state_->cursorShow(false);
  // Leaves display_ null so that TearDown does not close the connection twice.
  XCloseDisplay(std::exchange(display_, nullptr));
  EXPECT_FALSE(down(VK_SHIFT));
  int32_t x = 0, y = 0;
  EXPECT_FALSE(state_->cursorPosition(x, y));
  state_->cursorPositionSet(1, 2);
  state_->cursorShow(true);
  state_.reset();
}

TEST_F(cKeyMouseX11Test, CursorWarpsAndHidesInBalance) {
  state_->cursorPositionSet(40, 30);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(state_->cursorPosition(x, y));
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
  state_->cursorShow(false);
  state_->cursorShow(false);
  state_->cursorShow(true);
  state_->cursorShow(true);
  state_->cursorShow(true);  // an unmatched show changes nothing
  // X errors arrive asynchronously; this brings in any that the calls above caused before the test
  // ends.
  XSync(display_, False);
}

TEST_F(cKeyMouseX11Test, ReaderPollsTheDisplay) {
  Platform::keyMouseStateSet(state_.get());
  const tKeyBindingTable table = keyBindingsDefault(false);
  cControlReaderKeyMouse reader(table.data(), int(table.size()));
  tap(XK_Num_Lock);
  key(XK_KP_Up, true);
  key(XK_KP_Right, true);
  key(XK_Control_L, true);
  // Keys pressed before enabling must read as held at once, with no update in between.
  reader.enable(true);
  EXPECT_TRUE(reader.key(14));
  EXPECT_TRUE(reader.key(17));
  reader.update(0.01f);
  EXPECT_EQ(reader.speedMode(), 0);
  key(XK_KP_Up, false);
  key(XK_KP_Right, false);
  key(XK_Control_L, false);
  reader.update(0.01f);
  EXPECT_FALSE(reader.key(14));
  EXPECT_EQ(reader.speedMode(), 1);
  tap(XK_Num_Lock);
  // The reader polls through this shared pointer, so it is cleared before TearDown destroys the
  // state.
  Platform::keyMouseStateSet(nullptr);
}

}  // namespace
}  // namespace Tarnwick::Test
