// Windows made through the window system on a private Xvfb, checked
// against what the X server itself reports: the tree of windows, their
// class and name properties, map state and geometry; a button clicked
// through XTest, a label's pixels, and a popup menu picked by XTest from a
// second connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/window.h"
#include "platform/window/window_x11.h"
#include "tests/support/debug_capture.h"
#include "tests/support/xvfb.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace Tarnwick::Test {
namespace {

using namespace Platform;
using K = eWindowMessageKind;

std::vector<cWindowMessage> received;
intptr_t recording(cWindow& window, const cWindowMessage& m) {
  received.push_back(m);
  return cWindow::procedureDefault(window, m);
}

// The focus messages, as "text+" for SetFocus and "text-" for KillFocus.
std::vector<std::string> focusLog;
intptr_t focusLogging(cWindow& window, const cWindowMessage& m) {
  if (m.kind == K::SetFocus || m.kind == K::KillFocus)
    focusLog.push_back(window.text() + (m.kind == K::SetFocus ? "+" : "-"));
  return cWindow::procedureDefault(window, m);
}

// Counts its timer's messages and ends itself at the third.
int ticks = 0;
bool tickingGone = false;
intptr_t ticking(cWindow& window, const cWindowMessage& m) {
  if (m.kind == K::Timer && ++ticks == 3) window.destroy();
  if (m.kind == K::Destroy) tickingGone = true;
  return cWindow::procedureDefault(window, m);
}

class X11Windows : public cXvfbSuite<> {
 protected:
  static void SetUpTestSuite() {
    windowClassRegister("Recording", &recording);
    windowClassRegister("Ticking", &ticking);
    windowClassRegister("FocusLogging", &focusLogging);
    cXvfbSuite::SetUpTestSuite();
  }
  void SetUp() override {
    if (!xvfbReady()) return;
    display_ = XOpenDisplay(xvfbDisplay());
    ASSERT_NE(display_, nullptr);
    windowDisplaySet(display_);
    received.clear();
  }
  void TearDown() override {
    windowDisplaySet(nullptr);
    if (top_) top_->destroy();
    windowsPump(0);
    if (display_) XCloseDisplay(display_);
  }

  cWindow* make(const char* className, const char* text, cWindow* parent, int x, int y, int w, int h,
                uint32_t style = kStyleVisible, uint32_t id = 0) {
    tWindowCreate create;
    create.className = className;
    create.text = text;
    create.parent = parent;
    create.style = style | (parent ? uint32_t(kStyleChild) : 0u);
    create.x = x;
    create.y = y;
    create.width = w;
    create.height = h;
    create.id = id;
    return windowCreate(create);
  }

  bool pumpUntil(const std::function<bool()>& done) {
    return Tarnwick::Test::pumpUntil(done, [] { windowsPump(20); });
  }
  bool viewable(const cWindow* window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, Window(window->nativeHandle()), &attributes) &&
           attributes.map_state == IsViewable;
  }
  bool got(K kind) {
    for (const cWindowMessage& m : received)
      if (m.kind == kind) return true;
    return false;
  }

  Display* display_ = nullptr;
  cWindow* top_ = nullptr;
};

TEST_F(X11Windows, TheServerSeesTheTreeTheNamesThePlaceAndTheMapState) {
  top_ = make("Recording", "Vantiro View", nullptr, 0, 0, 200, 150, 0);
  ASSERT_TRUE(top_);
  cWindow* child = make("Recording", "child", top_, 10, 20, 100, 50, 0);
  ASSERT_TRUE(child);

  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(display_, Window(child->nativeHandle()), &root, &parent, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parent, Window(top_->nativeHandle()));
  EXPECT_EQ(child->rootHandle(), top_->nativeHandle());

  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(display_, Window(top_->nativeHandle()), &hint));
  EXPECT_STREQ(hint.res_class, "Recording");
  XFree(hint.res_name);
  XFree(hint.res_class);
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(display_, Window(top_->nativeHandle()), &name));
  EXPECT_STREQ(name, "Vantiro View");
  XFree(name);

  top_->show(true);
  child->show(true);
  ASSERT_TRUE(pumpUntil([&] { return viewable(child); }));
  EXPECT_TRUE(child->move(30, 40, 60, 70));
  XSync(display_, False);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display_, Window(child->nativeHandle()), &attributes));
  EXPECT_EQ(attributes.x, 30);
  EXPECT_EQ(attributes.y, 40);
  EXPECT_EQ(attributes.width, 60);
  EXPECT_EQ(attributes.height, 70);

  // The server's echo of the move changes nothing; hiding unmaps.
  received.clear();
  windowsPump(50);
  EXPECT_FALSE(got(K::Size));
  EXPECT_FALSE(got(K::Move));
  child->show(false);
  XSync(display_, False);
  EXPECT_FALSE(viewable(child));

  // Destroying the top-level window takes the child's X window with it.
  const Window childWindow = Window(child->nativeHandle());
  top_->destroy();
  top_ = nullptr;
  windowsPump(0);
  XSync(display_, False);
  XWindowAttributes gone;
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  EXPECT_FALSE(XGetWindowAttributes(display_, childWindow, &gone));
  XSetErrorHandler(previous);
}

TEST_F(X11Windows, AButtonClickedThroughXTestTellsItsParentAndALabelShowsText) {
  top_ = make("Recording", "host", nullptr, 0, 0, 160, 80);
  ASSERT_TRUE(top_);
  cWindow* label = make("Static", "Capture", top_, 0, 0, 80, 20, kStyleVisible | kStyleBorder | kStyleCenter);
  cWindow* done = make("BUTTON", "Done", top_, 0, 20, 40, 20, kStyleVisible, 1300);
  ASSERT_TRUE(label && done);
  ASSERT_TRUE(pumpUntil([&] { return viewable(done) && viewable(label); }));

  // Inked: black text on white, and the frame.
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(pumpUntil([&] {
    if (!label->pixelsRead(pixels, width, height)) return false;
    int dark = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) dark += pixels[i] < 128;
    return dark > 2 * (width + height);
  }));
  EXPECT_EQ(width, 80);
  EXPECT_EQ(height, 20);
  EXPECT_EQ(pixels[(10 * 80 + 1) * 4], 255) << "inside the frame is white";
  EXPECT_EQ(pixels[(10 * 80 + 0) * 4], 0) << "the frame is black";

  received.clear();
  XTestFakeMotionEvent(display_, -1, 20, 30, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
  ASSERT_TRUE(pumpUntil([&] { return got(K::Command); }));
  for (const cWindowMessage& m : received) {
    if (m.kind == K::Command) {
      EXPECT_EQ(m.wParam, 1300u);
    }
  }
}

TEST_F(X11Windows, APopupMenuIsPickedWithThePointer) {
  top_ = make("Recording", "host", nullptr, 0, 0, 200, 200);
  ASSERT_TRUE(top_);
  ASSERT_TRUE(pumpUntil([&] { return viewable(top_); }));
  cMenu menu;
  menu.append(1000, "Walk");
  menu.append(1001, "Fly");
  menu.append(1002, "Orbit");

  // A second connection plays the user: it finds the menu's window, moves
  // onto its third item and clicks.
  std::atomic<bool> clicked{false};
  std::thread user([&, name = std::string(xvfbDisplay())] {
    Display* other = XOpenDisplay(name.c_str());
    if (!other) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!clicked && std::chrono::steady_clock::now() < deadline) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      XQueryTree(other, DefaultRootWindow(other), &root, &parent, &children, &count);
      for (unsigned i = 0; i < count && !clicked; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(other, children[i], &a) || !a.override_redirect || a.map_state != IsViewable)
          continue;
        const int line = (a.height - 2) / 3;
        XTestFakeMotionEvent(other, -1, a.x + a.width / 2, a.y + 1 + line * 2 + line / 2, CurrentTime);
        XSync(other, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        XTestFakeButtonEvent(other, 1, True, CurrentTime);
        XTestFakeButtonEvent(other, 1, False, CurrentTime);
        XSync(other, False);
        clicked = true;
      }
      if (children) XFree(children);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(other);
  });
  received.clear();
  const uint32_t chosen = top_->menuTrack(menu, 50, 60);
  user.join();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(chosen, 1002u);
  ASSERT_TRUE(pumpUntil([&] { return got(K::Command); }));
  for (const cWindowMessage& m : received) {
    if (m.kind == K::Command) {
      EXPECT_EQ(m.wParam, 1002u);
    }
  }
}

// While a popup menu is open its loop hands out the other messages as the
// program's loop does: the owner's timer goes on; when the owner is
// destroyed meanwhile, the menu ends with nothing chosen.
TEST_F(X11Windows, APopupMenuKeepsTheTimersGoingAndEndsWithItsWindow) {
  top_ = make("Ticking", "host", nullptr, 0, 0, 200, 200);
  ASSERT_TRUE(top_);
  ASSERT_TRUE(pumpUntil([&] { return viewable(top_); }));
  cMenu menu;
  menu.append(1000, "Walk");
  ticks = 0;
  tickingGone = false;
  top_->timerSet(1, 10);

  // Should the menu hold everything up, a second connection dismisses it
  // with Escape after a long while, so that the test ends.
  std::mutex mutex;
  std::condition_variable cv;
  bool over = false;
  std::thread rescue([&, name = std::string(xvfbDisplay())] {
    std::unique_lock lock(mutex);
    if (cv.wait_for(lock, std::chrono::seconds(30), [&] { return over; })) return;
    Display* other = XOpenDisplay(name.c_str());
    if (!other) return;
    const KeyCode escape = XKeysymToKeycode(other, XK_Escape);
    XTestFakeKeyEvent(other, escape, True, CurrentTime);
    XTestFakeKeyEvent(other, escape, False, CurrentTime);
    XCloseDisplay(other);
  });
  const uint32_t chosen = top_->menuTrack(menu, 50, 60);
  {
    std::lock_guard lock(mutex);
    over = true;
  }
  cv.notify_one();
  rescue.join();
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(tickingGone);
  EXPECT_EQ(chosen, 0u);
  if (tickingGone) top_ = nullptr;
}

// The window that asked for the focus has it exactly while the server gives
// it the keyboard's input: after the server moved the focus to it, not
// while another client holds the keyboard grabbed (a popup menu does) or
// has the focus, while the pointer is over it when the focus follows the
// pointer (also over a child of it), and back at once when the focus goes
// to its top-level window (a window manager focuses that one). The
// ancestors, which hear of every change below them, never take it.
// A view with a label in it, shown, given the focus and destroyed 20 times
// inside a host window that stays, as a control is shown and hidden: the
// host's connection then holds no event of any window that is gone, though
// the pumps only ever read events of windows alive.
TEST_F(X11Windows, NoEventOfADestroyedWindowStaysQueued) {
  top_ = make("Recording", "host", nullptr, 0, 0, 200, 200);
  ASSERT_TRUE(top_);
  ASSERT_TRUE(pumpUntil([&] { return viewable(top_); }));
  std::vector<Window> gone;
  for (int i = 0; i < 20; ++i) {
    cWindow* view = make("Recording", "view", top_, 10, 10, 150, 150);
    cWindow* label = view ? make("Static", "label", view, 0, 0, 40, 20) : nullptr;
    ASSERT_TRUE(label);
    ASSERT_TRUE(pumpUntil([&] { return viewable(label); }));
    view->focus();
    ASSERT_TRUE(pumpUntil([&] { return view->hasFocus(); }));
    gone.push_back(Window(view->nativeHandle()));
    gone.push_back(Window(label->nativeHandle()));
    view->destroy();
    windowsPump(10);
  }
  XSync(display_, False);
  std::vector<std::string> queued;
  for (int n = XEventsQueued(display_, QueuedAlready); n > 0; --n) {
    XEvent event;
    XNextEvent(display_, &event);
    if (std::find(gone.begin(), gone.end(), event.xany.window) != gone.end())
      queued.push_back("type " + std::to_string(event.type) + " of window " + std::to_string(event.xany.window));
  }
  EXPECT_EQ(queued, std::vector<std::string>{});
}

// Whoever draws into a window (the GL layer, with a child window and a
// surface of its own there) hears of the window's end once, children
// first, while the native window still stands.
std::vector<std::pair<Window, bool>> ends;
Display* endsDisplay = nullptr;
void endHeard(const tWindowDrawable& drawable) {
  XWindowAttributes attributes;
  ends.emplace_back(drawable.window, XGetWindowAttributes(endsDisplay, drawable.window, &attributes) != 0);
}

TEST_F(X11Windows, WhoeverDrawsIntoAWindowHearsOfItsEndWhileItStands) {
  top_ = make("Recording", "host", nullptr, 0, 0, 200, 200);
  cWindow* view = top_ ? make("Recording", "view", top_, 10, 10, 150, 150) : nullptr;
  cWindow* inner = view ? make("Recording", "inner", view, 0, 0, 40, 20) : nullptr;
  ASSERT_TRUE(inner);
  ends.clear();
  endsDisplay = display_;
  for (cWindow* window : {view, inner}) window->drawable()->gone = &endHeard;
  const Window viewId = Window(view->nativeHandle()), innerId = Window(inner->nativeHandle());
  view->destroy();
  EXPECT_EQ(ends, (std::vector<std::pair<Window, bool>>{{innerId, true}, {viewId, true}}));
}

// A host destroys its top-level window on the server, and the windows in
// it go along: at the next pump each of them hears of it, whoever draws
// into one is told at once, its drawable draws nowhere, and nothing asked
// of them afterwards reaches the server.
TEST_F(X11Windows, WindowsTheirHostDestroyedLetGoAtTheNextPump) {
  cDebugCapture debug;
  top_ = make("Recording", "host", nullptr, 0, 0, 200, 200);
  cWindow* view = top_ ? make("Recording", "view", top_, 10, 10, 150, 150) : nullptr;
  cWindow* inner = view ? make("Recording", "inner", view, 0, 0, 40, 20) : nullptr;
  ASSERT_TRUE(inner);
  static std::vector<Window> told;
  told.clear();
  for (cWindow* window : {view, inner})
    window->drawable()->gone = [](const tWindowDrawable& drawable) { told.push_back(drawable.window); };
  std::vector<Window> ids{Window(view->nativeHandle()), Window(inner->nativeHandle())};
  XDestroyWindow(display_, Window(top_->nativeHandle()));
  XSync(display_, False);
  windowsPump(0);
  std::sort(told.begin(), told.end());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(told, ids);
  EXPECT_EQ(view->drawable()->window, 0u);
  EXPECT_EQ(inner->drawable()->window, 0u);
  view->move(5, 5, 100, 100);
  view->show(false);
  view->dropAcceptSet(true);
  int32_t x = 1, y = 2;
  view->clientFromScreen(x, y);
  top_->destroy();
  top_ = nullptr;
  windowsPump(0);
  XSync(display_, False);
  EXPECT_EQ(told.size(), 2u);
  EXPECT_FALSE(debug.has("X11 error")) << debug.text();
}

TEST_F(X11Windows, TheFocusIsWhereTheServerSendsTheKeys) {
  top_ = make("FocusLogging", "top", nullptr, 0, 0, 200, 200);
  cWindow* view = top_ ? make("FocusLogging", "view", top_, 10, 10, 150, 150) : nullptr;
  cWindow* label = view ? make("FocusLogging", "label", view, 0, 0, 40, 20) : nullptr;
  ASSERT_TRUE(label);
  ASSERT_TRUE(pumpUntil([&] { return viewable(label); }));
  Display* user = XOpenDisplay(xvfbDisplay());
  ASSERT_TRUE(user);
  const Window other = XCreateSimpleWindow(user, DefaultRootWindow(user), 250, 10, 40, 40, 0, 0, 0);
  XMapWindow(user, other);
  XSync(user, False);
  auto serverFocus = [&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  };
  auto settles = [&](const std::vector<std::string>& expected) {
    XSync(user, False);
    const bool came = pumpUntil([&] { return focusLog.size() >= expected.size(); });
    windowsPump(50);
    EXPECT_TRUE(came);
    EXPECT_EQ(focusLog, expected);
    focusLog.clear();
  };

  // The other client has the keyboard and the pointer to begin with.
  XSetInputFocus(user, other, RevertToParent, CurrentTime);
  XTestFakeMotionEvent(user, -1, 260, 20, CurrentTime);
  XSync(user, False);
  windowsPump(100);
  focusLog.clear();
  view->focus();
  EXPECT_TRUE(focusLog.empty()) << "the server has not moved it yet";
  settles({"view+"});
  EXPECT_EQ(serverFocus(), Window(view->nativeHandle()));
  EXPECT_TRUE(view->hasFocus());
  EXPECT_FALSE(top_->hasFocus());

  ASSERT_EQ(XGrabKeyboard(user, other, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
  settles({"view-"});
  XUngrabKeyboard(user, CurrentTime);
  settles({"view+"});

  XSetInputFocus(user, other, RevertToParent, CurrentTime);
  settles({"view-"});

  XSetInputFocus(user, PointerRoot, RevertToPointerRoot, CurrentTime);
  XTestFakeMotionEvent(user, -1, 100, 100, CurrentTime);
  settles({"view+"});
  XTestFakeMotionEvent(user, -1, 15, 15, CurrentTime);  // over the label in the view
  settles({});
  XTestFakeMotionEvent(user, -1, 260, 20, CurrentTime);  // over the other client's window
  settles({"view-"});

  XSetInputFocus(user, Window(top_->nativeHandle()), RevertToParent, CurrentTime);
  settles({"view+"});
  EXPECT_EQ(serverFocus(), Window(view->nativeHandle())) << "handed on to the view";
  XCloseDisplay(user);
}

// A server that resets when its last client leaves (as xvfb-run starts
// Xvfb) drops a connection that reaches it while it resets: a window whose
// connection was the server's last one, and a window made right after it,
// as a host that hides and shows its view on a display of its own. Each
// round resets the server; a dropped connection is made again.
TEST(X11WindowsOnAResettingServer, AWindowIsMadeRightAfterTheServersLastClientLeft) {
  if (cXvfb::binary().empty()) GTEST_SKIP() << "Xvfb is not installed";
  cXvfb server;
  std::string error;
  // Without GLX the server resets sooner.
  ASSERT_TRUE(server.start(error, "64x64x24", "-extension GLX", true)) << error;
  for (int round = 0; round < 60; ++round) {
    std::unique_ptr<cWindowX11> window = cWindowX11::create(nullptr, server.display().c_str(), 0, 0, 0, 8, 8, "reset");
    ASSERT_NE(window, nullptr) << "round " << round;
  }
}

}  // namespace
}  // namespace Tarnwick::Test
