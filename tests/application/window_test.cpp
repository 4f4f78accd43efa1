// The engine window on the singleton application: creation as a child of a
// host window with the stand-in "gl" renderer, moving, closing with and
// without the wait, the window procedure's table of messages, the window
// that goes with the scene, and on a private Xvfb the child window in the
// server's tree and a right click through XTest.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "platform/window/key_mouse.h"
#include "platform/window/window.h"
#include "platform/window/window_headless.h"
#include "platform/window/window_x11.h"
#include "scene/application/application.h"
#include "scene/application/application_view_watcher.h"
#include "scene/core/key_bindings.h"
#include "scene/core/scene.h"
#include "scene/navigation/control_reader.h"
#include "scene/render/camera.h"
#include "tests/application/application_access.h"
#include "tests/support/temp_registry.h"
#include "tests/support/xvfb.h"
#include "tests/support/debug_capture.h"
#include "util/input/input.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Platform::cWindow;
using Platform::cWindowMessage;
using Platform::eRegistryHive;
using K = Platform::eWindowMessageKind;
using A = cApplicationAccess;
using tRect = cApplication::tRect;
using tPoint = cApplication::tPoint;
using tLog = std::vector<std::string>;

const std::string kPlugins = TW_WINDOW_PLUGINS;

bool glLoaded() {
  void* handle = dlopen((kPlugins + "mobuRenderergl.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

// Notes every call of the engine, with the window it names.
class cLogWatcher : public cApplicationViewWatcher {
 public:
  void windowCreated(tWindow) override { log.push_back("windowCreated"); }
  void windowDestroyed(tWindow) override { log.push_back("windowDestroyed"); }
  void popupDismiss(tWindow) override { log.push_back("popupDismiss"); }
  void command(tWindow, uint16_t id) override { log.push_back("command " + std::to_string(id)); }
  void activate(tWindow) override { log.push_back("activate"); }
  void focusGained(tWindow) override { log.push_back("focusGained"); }
  void focusLost(tWindow) override { log.push_back("focusLost"); }
  bool contextMenu(tWindow, int32_t x, int32_t y) override {
    log.push_back("contextMenu " + std::to_string(x) + "," + std::to_string(y));
    return consumeMenu;
  }
  int32_t hostQuery(int32_t, int32_t) override { return 0; }
  void hostNotify(int32_t, int32_t) override {}
  void statusShow(tWindow, const char*) override {}
  bool menuActive() override { return menuOpen; }

  tLog log;
  bool consumeMenu = false;
  bool menuOpen = false;
};

// Notes the key slots and enabling pushed to it.
class cSlotReader : public cControlReader {
 public:
  explicit cSlotReader(tLog* log) : log_(log) {}
  tVector translationInput() const override { return {}; }
  tVector rotationInput() const override { return {}; }
  int speedMode() const override { return 1; }
  tVector lookInput() const override { return {}; }
  void lookInputSet(const tVector&) override {}
  tVector stepMove() const override { return {}; }
  tVector stepRotation() const override { return {}; }
  void stepUpdate() override {}
  void keySet(int slot, bool down) override { log_->push_back(std::to_string(slot) + (down ? "+" : "-")); }
  bool key(int) const override { return false; }
  bool stepModeEnabled() const override { return false; }
  void update(float) override {}
  bool isEnabled() const override { return true; }
  bool isLooking() const override { return false; }
  void enable(bool on) override { log_->push_back(on ? "enable" : "disable"); }

 private:
  tLog* log_;
};

int32_t slotOf(int32_t virtualKey) {
  for (const tKeyBinding& binding : defaultKeyBindings)
    if (binding.virtualKey == virtualKey) return binding.slot;
  return -1;
}

class EngineWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cScene::current(), nullptr);
    ASSERT_TRUE(registry_.make("tw_window", kPlugins.c_str()));
    clock_.install();
    previousKeys_ = Platform::keyMouseStateSet(&keys_);
    ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  }
  void TearDown() override {
    app.sceneDestroy();
    host_.reset();
    Platform::windowsPump(0);
    Platform::keyMouseStateSet(previousKeys_);
    clock_.uninstall();
    registry_.release();
  }

  // Opens the engine window at (10, 20) - (330, 260) of a headless host.
  cWindow* open() {
    host_ = std::make_unique<Platform::cWindowHeadless>(640, 480);
    tRect rect(tPoint(10, 20), tPoint(330, 260));
    if (!app.windowCreate(0, host_.get(), &rect, &watcher_)) return nullptr;
    return app.window();
  }
  intptr_t send(cWindow* window, K kind, uintptr_t wParam = 0, int32_t x = 0, int32_t y = 0,
                uint32_t virtualKey = 0) {
    cWindowMessage m;
    m.kind = kind;
    m.wParam = wParam;
    m.x = x;
    m.y = y;
    m.virtualKey = virtualKey;
    return window->send(m);
  }

  cApplication& app = cApplication::instance();
  cTempRegistry registry_;
  Platform::cVirtualClock clock_{1'000'000'000ull};
  Platform::cKeyMouseStateScripted keys_;
  Platform::cKeyMouseState* previousKeys_ = nullptr;
  std::unique_ptr<Platform::cWindowHeadless> host_;
  cLogWatcher watcher_;
};

TEST_F(EngineWindow, CreateMoveCloseAndDestroySwitchRenderersAndTellTheHost) {
  cWindow* window = open();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->parent(), host_.get());
  EXPECT_EQ(window->className(), "Tarnwick-Vantiro-Application");
  EXPECT_EQ(window->text(), "Vantiro View");
  EXPECT_TRUE(window->visible());
  EXPECT_EQ(window->placement(), (Platform::tWindowRect{10, 20, 330, 260}));
  EXPECT_TRUE(app.viewOpen());
  EXPECT_EQ(window->userValue(), reinterpret_cast<intptr_t>(&app));
  EXPECT_EQ(cWindow::focused(), window);
  EXPECT_EQ(Util::cInput::instance()->window(), window);

  // The plug-in draws on the window, over its client area.
  EXPECT_STREQ(app.renderer()->name(), "TestPlugin gl");
  EXPECT_EQ(app.renderer()->deviceContext(), window->drawable());
  EXPECT_EQ(app.targetRegion(), tRect(tPoint(0, 0), tPoint(320, 240)));
  EXPECT_EQ(app.target()->rect(), app.targetRegion());
  EXPECT_TRUE(glLoaded());

  tRect again(tPoint(0, 0), tPoint(5, 5));
  EXPECT_FALSE(app.windowCreate(0, host_.get(), &again, &watcher_));
  EXPECT_EQ(app.window(), window);

  // A negative left or top is raised to 0 in the caller's rectangle; the
  // right and bottom edges stay where they were asked.
  tRect moved(tPoint(-10, -5), tPoint(100, 80));
  EXPECT_TRUE(app.windowMove(&moved));
  EXPECT_EQ(moved, tRect(tPoint(0, 0), tPoint(100, 80)));
  EXPECT_EQ(window->placement(), (Platform::tWindowRect{0, 0, 100, 80}));
  EXPECT_EQ(app.targetRegion(), tRect(tPoint(0, 0), tPoint(100, 80)));
  EXPECT_EQ(app.camera()->aspect(), 1.25f);
  tRect empty(tPoint(3, 4), tPoint(3, 4));
  EXPECT_TRUE(app.windowMove(&empty));
  EXPECT_EQ(app.targetRegion(), tRect(tPoint(0, 0), tPoint(8, 8)));

  // Closing without the wait: the window goes when its close is handled.
  app.windowClose(false);
  EXPECT_EQ(app.window(), nullptr);
  EXPECT_TRUE(app.viewOpen());
  EXPECT_STREQ(app.renderer()->name(), "TestPlugin gl");
  Platform::windowsPump(0);
  EXPECT_FALSE(app.viewOpen());
  EXPECT_STREQ(app.renderer()->name(), "Null");
  EXPECT_EQ(app.target()->rect(), tRect(tPoint(0, 0), tPoint(8, 8)));
  EXPECT_EQ(app.view()->renderer(), app.renderer());
  EXPECT_FALSE(glLoaded());
  EXPECT_EQ(Util::cInput::instance()->window(), nullptr);
  EXPECT_TRUE(host_->children().empty());
  EXPECT_EQ(watcher_.log, (tLog{"windowCreated", "focusGained", "popupDismiss", "windowDestroyed"}));

  // Shown again: the plug-in again.
  ASSERT_TRUE(open());
  EXPECT_STREQ(app.renderer()->name(), "TestPlugin gl");
}

// A host that hides and shows again before messages are handed out (one
// handler re-parenting or toggling its view) asks for a window while the
// last one is still closing. Whatever the order and number of its closes
// and opens, the view ends as the last call left it once the messages
// come: open on a window of its own with the plug-in drawing on it, or
// closed on the null renderer.
TEST_F(EngineWindow, AnOpenWhileTheWindowIsClosingEndsTheCloseFirst) {
  ASSERT_TRUE(open());
  tRect rect(tPoint(10, 20), tPoint(330, 260));
  const std::vector<std::string> sequences[] = {
      {"close", "open"},
      {"close", "open", "close", "open"},
      {"close", "close", "open"},
      {"close", "open", "close"},
      {"open"},
      {"open", "close", "open", "close", "open"},
  };
  for (const std::vector<std::string>& sequence : sequences) {
    std::string what;
    for (const std::string& step : sequence) what += step + " ";
    SCOPED_TRACE(what);
    watcher_.log.clear();
    for (const std::string& step : sequence) {
      if (step == "close") {
        app.windowClose(false);
        EXPECT_EQ(app.window(), nullptr);
      } else {
        const bool shown = app.window() != nullptr;  // an open window stays, the one open
        EXPECT_EQ(app.windowCreate(0, host_.get(), &rect, &watcher_), !shown);
        EXPECT_TRUE(app.window());
      }
    }
    Platform::windowsPump(0);
    const bool open = sequence.back() == "open";
    EXPECT_EQ(app.viewOpen(), open);
    EXPECT_EQ(glLoaded(), open);
    EXPECT_EQ(host_->children().size(), open ? 1u : 0u);
    if (open) {
      ASSERT_TRUE(app.window());
      EXPECT_FALSE(app.window()->destroyed());
      EXPECT_STREQ(app.renderer()->name(), "TestPlugin gl");
      EXPECT_EQ(app.renderer()->deviceContext(), app.window()->drawable());
      EXPECT_EQ(app.target()->rect(), tRect(tPoint(0, 0), tPoint(320, 240)));
      EXPECT_EQ(Util::cInput::instance()->window(), app.window());
    } else {
      EXPECT_EQ(app.window(), nullptr);
      EXPECT_STREQ(app.renderer()->name(), "Null");
      EXPECT_EQ(Util::cInput::instance()->window(), nullptr);
    }
  }
  // The host hears each window end before the next begins.
  EXPECT_EQ(watcher_.log, (tLog{"windowDestroyed", "windowCreated", "focusGained", "windowDestroyed", "windowCreated",
                                "focusGained"}));
  app.windowClose(true);
  EXPECT_FALSE(app.viewOpen());
}

TEST_F(EngineWindow, TopLevelWindowsTakeTheirClientRectangleAndOtherModesNothing) {
  tRect rect(tPoint(50, 60), tPoint(450, 360));
  EXPECT_FALSE(app.windowCreate(2, nullptr, &rect, &watcher_));
  EXPECT_FALSE(app.windowCreate(0, nullptr, &rect, &watcher_)) << "a child needs its parent";
  EXPECT_FALSE(app.viewOpen());
  EXPECT_STREQ(app.renderer()->name(), "Null");
  ASSERT_TRUE(app.windowCreate(1, nullptr, &rect, &watcher_));
  EXPECT_EQ(app.window()->parent(), nullptr);
  EXPECT_EQ(app.targetRegion(), tRect(tPoint(0, 0), tPoint(400, 300)));
  app.windowClose(true);
  EXPECT_FALSE(app.viewOpen());
}

// Swallows closes, so that the window never goes.
Platform::cWindow::tProcedure displaced = nullptr;
intptr_t refuseClose(cWindow& window, const cWindowMessage& m) {
  if (m.kind == K::Close) return 0;
  return displaced(window, m);
}

TEST_F(EngineWindow, TheWaitingCloseHandsOutMessagesForTwoSecondsAtMost) {
  ASSERT_TRUE(open());
  cDebugCapture capture;
  uint64_t before = Platform::clockNanoseconds();
  app.windowClose(true);
  EXPECT_FALSE(app.viewOpen());
  EXPECT_LT(Platform::clockNanoseconds() - before, 2'000'000'000ull);
  EXPECT_FALSE(capture.has("did not close"));

  cWindow* window = open();
  ASSERT_TRUE(window);
  displaced = window->procedureSet(&refuseClose);
  before = Platform::clockNanoseconds();
  app.windowClose(true);
  EXPECT_GE(Platform::clockNanoseconds() - before, 2'000'000'000ull);
  EXPECT_TRUE(capture.has("Application window did not close\n")) << capture.text();
  EXPECT_EQ(app.window(), nullptr);
  EXPECT_TRUE(app.viewOpen()) << "open until the window is destroyed";
  window->procedureSet(displaced);
  window->destroy();
  EXPECT_FALSE(app.viewOpen());
}

TEST_F(EngineWindow, TheProcedureTurnsMessagesIntoReaderKeysHostCallsAndState) {
  cWindow* window = open();
  ASSERT_TRUE(window);
  tLog log;
  A::controlReader(app) = std::make_unique<cSlotReader>(&log);
  auto reset = [&] {
    log.clear();
    watcher_.log.clear();
  };
  const std::string left = std::to_string(slotOf(VK_LEFT));

  // Keys: F11 flips full screen on release only; keys with a binding reach
  // the reader.
  reset();
  send(window, K::KeyDown, 0, 0, 0, 0x7A);
  EXPECT_FALSE(app.fullscreen());
  send(window, K::KeyUp, 0, 0, 0, 0x7A);
  EXPECT_TRUE(app.fullscreen());
  send(window, K::KeyUp, 0, 0, 0, 0x7A);
  EXPECT_FALSE(app.fullscreen());
  send(window, K::KeyDown, 0, 0, 0, VK_LEFT);
  send(window, K::KeyUp, 0, 0, 0, VK_LEFT);
  EXPECT_EQ(log, (tLog{left + "+", left + "-"}));

  // Buttons.
  const struct {
    K kind;
    tLog reader;
  } buttons[] = {{K::LButtonUp, {"0-"}}, {K::RButtonUp, {"2-"}}, {K::MButtonDown, {"1+"}}, {K::MButtonUp, {"1-"}}};
  for (const auto& b : buttons) {
    reset();
    EXPECT_EQ(send(window, b.kind), 0);
    EXPECT_EQ(log, b.reader);
  }
  reset();
  send(window, K::LButtonDown, 0, 4, 5);
  EXPECT_EQ(log, (tLog{"0+"}));
  EXPECT_EQ(watcher_.log, (tLog{"popupDismiss"}));

  // A press while another window has the focus activates the host first.
  host_->focus();
  reset();
  send(window, K::LButtonDown);
  EXPECT_EQ(watcher_.log, (tLog{"activate", "focusGained", "popupDismiss"}));
  EXPECT_EQ(log, (tLog{"enable", "0+"}));

  // A right press the host turns into its menu stays the host's; one it
  // declines is the reader's. Positions are signed 16-bit.
  watcher_.consumeMenu = true;
  reset();
  send(window, K::RButtonDown, 0, -3, 0x1FFFF);
  EXPECT_EQ(watcher_.log, (tLog{"contextMenu -3,-1"}));
  EXPECT_TRUE(log.empty());
  watcher_.consumeMenu = false;
  reset();
  send(window, K::RButtonDown, 0, 7, 9);
  EXPECT_EQ(watcher_.log, (tLog{"contextMenu 7,9"}));
  EXPECT_EQ(log, (tLog{"2+"}));

  // A button let go outside the window is noticed at the next move.
  const struct {
    bool primary, secondary;
    tLog reader;
  } moves[] = {{true, true, {}}, {false, true, {"0-"}}, {true, false, {"2-"}}, {false, false, {"0-", "2-"}}};
  for (const auto& m : moves) {
    keys_.keySet(primaryMouseButton, m.primary);
    keys_.keySet(secondaryMouseButton, m.secondary);
    reset();
    send(window, K::MouseMove, 0, 1, 1);
    EXPECT_EQ(log, m.reader);
  }
  keys_.releaseAll();

  // Commands, focus, activation, minimizing, the cursor.
  reset();
  send(window, K::Command, (5u << 16) | 1001u);
  send(window, K::KillFocus);
  send(window, K::SetFocus);
  EXPECT_EQ(watcher_.log, (tLog{"command 1001", "focusLost", "focusGained"}));
  EXPECT_EQ(log, (tLog{"disable", "enable"}));
  send(window, K::Activate, Platform::kActivateClick);
  EXPECT_TRUE(app.active());
  send(window, K::Activate, Platform::kActivateInactive);
  EXPECT_FALSE(app.active());
  window->minimizeSet(true);
  EXPECT_TRUE(app.minimized());
  window->minimizeSet(false);
  EXPECT_FALSE(app.minimized());
  EXPECT_EQ(app.targetRegion(), tRect(tPoint(0, 0), tPoint(320, 240)));
  window->cursorSet(cWindow::eCursor::Parent);
  EXPECT_EQ(send(window, K::SetCursor), 1);
  EXPECT_EQ(window->cursor(), cWindow::eCursor::Arrow);
  EXPECT_EQ(send(window, K::Paint), 1);

  // The background is left invalid while the host's menu is open.
  watcher_.menuOpen = true;
  window->invalidate(true);
  EXPECT_EQ(send(window, K::EraseBackground), 1);
  EXPECT_TRUE(window->invalid());
  watcher_.menuOpen = false;
  send(window, K::EraseBackground);
  EXPECT_FALSE(window->invalid());
}

TEST_F(EngineWindow, MessagesMeetingARenderAreDroppedExceptTheWindowsEnd) {
  cWindow* window = open();
  ASSERT_TRUE(window);
  tLog log;
  A::controlReader(app) = std::make_unique<cSlotReader>(&log);
  watcher_.log.clear();
  {
    cSectionFlag::cRaised drawing(renderActive);
    EXPECT_EQ(send(window, K::KeyDown, 0, 0, 0, VK_LEFT), 0);
    EXPECT_EQ(send(window, K::Close), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(watcher_.log.empty());
    EXPECT_FALSE(window->destroyed());
    window->destroy();
    EXPECT_FALSE(app.viewOpen());
    EXPECT_EQ(app.window(), nullptr);
  }
  EXPECT_EQ(watcher_.log, (tLog{"windowDestroyed"}));
  EXPECT_STREQ(app.renderer()->name(), "Null");
  EXPECT_FALSE(windowProcActive.isSet());
}

TEST_F(EngineWindow, SceneDestroyClosesTheWindowFirstAndForgetsTheHost) {
  ASSERT_TRUE(open());
  watcher_.log.clear();
  app.sceneDestroy();
  EXPECT_EQ(watcher_.log, (tLog{"windowDestroyed"}));
  EXPECT_FALSE(app.viewOpen());
  EXPECT_EQ(app.window(), nullptr);
  EXPECT_EQ(app.watcher(), nullptr);
  EXPECT_EQ(app.renderer(), nullptr);
  EXPECT_FALSE(glLoaded());
  // The host going later calls nobody and loads nothing.
  host_.reset();
  Platform::windowsPump(0);
  EXPECT_EQ(watcher_.log, (tLog{"windowDestroyed"}));
  EXPECT_EQ(app.renderer(), nullptr);

  // A window whose close is still waiting goes the same way.
  ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  ASSERT_TRUE(open());
  app.windowClose(false);
  watcher_.log.clear();
  app.sceneDestroy();
  EXPECT_EQ(watcher_.log, (tLog{"windowDestroyed"}));
  EXPECT_FALSE(app.viewOpen());
  EXPECT_EQ(Platform::windowsPump(0), 0);
}

// --- X11 --------------------------------------------------------------------------------

class EngineWindowX11 : public cXvfbSuite<EngineWindow> {
 protected:
  void SetUp() override {
    if (!xvfbReady()) return;
    EngineWindow::SetUp();
    // X11 waits run on the real clock.
    clock_.uninstall();
  }
  void TearDown() override {
    if (!xvfbUp()) return;
    EngineWindow::TearDown();
    x11Host_.reset();
  }
  bool pumpUntil(const std::function<bool()>& done) {
    return Tarnwick::Test::pumpUntil(done, [] { Platform::windowsPump(20); });
  }

  std::unique_ptr<Platform::cWindowX11> x11Host_;
};

TEST_F(EngineWindowX11, TheEngineWindowIsAChildOfTheHostAndARightClickReachesTheHost) {
  x11Host_ = Platform::cWindowX11::create(nullptr, xvfbDisplay(), 0, 0, 0, 300, 200, "host");
  ASSERT_TRUE(x11Host_);
  x11Host_->visibleSet(true);
  Display* display = x11Host_->display();
  tRect rect(tPoint(10, 20), tPoint(210, 170));
  ASSERT_TRUE(app.windowCreate(0, x11Host_.get(), &rect, &watcher_));
  cWindow* window = app.window();
  const Window engine = Window(window->nativeHandle());

  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(display, engine, &root, &parent, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parent, Window(x11Host_->nativeHandle()));
  EXPECT_EQ(app.renderer()->deviceContext(), window->drawable());
  EXPECT_EQ(window->drawable()->kind, Platform::eDrawableKind::X11);
  ASSERT_TRUE(pumpUntil([&] {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, engine, &attributes) && attributes.map_state == IsViewable;
  }));

  // While the window is open the reader polls its display: the cursor as
  // the server has it.
  Platform::cKeyMouseState& polled = Platform::keyMouseState();
  EXPECT_NE(&polled, &keys_);
  XTestFakeMotionEvent(display, -1, 33, 44, CurrentTime);
  XSync(display, False);
  int32_t x = 0, y = 0;
  EXPECT_TRUE(polled.cursorPosition(x, y));
  EXPECT_EQ(x, 33);
  EXPECT_EQ(y, 44);

  watcher_.log.clear();
  XTestFakeMotionEvent(display, -1, 10 + 25, 20 + 30, CurrentTime);
  XTestFakeButtonEvent(display, 3, True, CurrentTime);
  XTestFakeButtonEvent(display, 3, False, CurrentTime);
  XSync(display, False);
  ASSERT_TRUE(pumpUntil([&] {
    for (const std::string& line : watcher_.log)
      if (line.rfind("contextMenu", 0) == 0) return true;
    return false;
  }));
  EXPECT_NE(std::find(watcher_.log.begin(), watcher_.log.end(), "contextMenu 25,30"), watcher_.log.end())
      << ::testing::PrintToString(watcher_.log);

  app.windowClose(true);
  EXPECT_FALSE(app.viewOpen());
  EXPECT_EQ(&Platform::keyMouseState(), &keys_) << "the source it took the place of is back";
  XSync(display, False);
  XWindowAttributes gone;
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  EXPECT_FALSE(XGetWindowAttributes(display, engine, &gone));
  XSetErrorHandler(previous);
}

}  // namespace
}  // namespace Tarnwick::Test
