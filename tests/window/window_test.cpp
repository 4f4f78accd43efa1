// Windows made through the window system on the headless backend: classes
// and creation, show, move and size, post and send, close and destroy,
// timers on a virtual clock, paints, focus, the built-in "Static" and
// "BUTTON" classes, the user value and popup menus with a scripted picker.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/window/window.h"
#include "platform/window/window_headless.h"

namespace Tarnwick::Test {
namespace {

using namespace Platform;
using K = eWindowMessageKind;

// Every message a window of the class "Logged" gets, as text, in order.
std::vector<std::string> seen;
// What the procedure answers to Create, and whether it passes closes on.
intptr_t createResult = 0;
bool closeRefused = false;
// Makes logged() validate the window during EraseBackground, before the default procedure sees the
// message.
bool eraseValidates = false;

// Kinds without a case come out as the hex number of the kind, which is why the tests compare with
// text such as "w 0x400" for User.
std::string describe(const cWindow& window, const cWindowMessage& m) {
  char text[128];
  const char* name = window.text().c_str();
  switch (m.kind) {
    case K::Create: std::snprintf(text, sizeof text, "%s Create %p", name, m.data); break;
    case K::Destroy: std::snprintf(text, sizeof text, "%s Destroy", name); break;
    case K::Move: std::snprintf(text, sizeof text, "%s Move %d,%d", name, m.x, m.y); break;
    case K::Size: std::snprintf(text, sizeof text, "%s Size %d %dx%d", name, int(m.wParam), m.x, m.y); break;
    case K::ShowWindow: std::snprintf(text, sizeof text, "%s Show %d", name, int(m.wParam)); break;
    case K::Timer: std::snprintf(text, sizeof text, "%s Timer %d", name, int(m.wParam)); break;
    case K::Command: std::snprintf(text, sizeof text, "%s Command %#x", name, unsigned(m.wParam)); break;
    default: std::snprintf(text, sizeof text, "%s %#x", name, unsigned(m.kind)); break;
  }
  return text;
}

// Logs before deciding anything, so a refused Create or Close still shows up in seen. Those two
// return early, whereas EraseBackground goes on to the default procedure even after validating.
intptr_t logged(cWindow& window, const cWindowMessage& m) {
  seen.push_back(describe(window, m));
  if (m.kind == K::Create) return createResult;
  if (m.kind == K::Close && closeRefused) return 0;
  if (m.kind == K::EraseBackground && eraseValidates) window.validate();
  return cWindow::procedureDefault(window, m);
}

// Gives each test an empty log, cleared switches and a virtual clock. Windows are not cleaned up
// here: a test destroys what it makes, or lets a Close or a parent do it.
class Windows : public testing::Test {
 protected:
  // Done once for the suite, because registering a name that is already taken is refused.
  static void SetUpTestSuite() { windowClassRegister("Logged", &logged); }
  void SetUp() override {
    seen.clear();
    createResult = 0;
    closeRefused = false;
    eraseValidates = false;
    clock_.install();
  }
  // The picker set by the menu test holds references to that test's locals, so it must be gone
  // before another test tracks a menu.
  void TearDown() override {
    menuPickerSet(nullptr);
    clock_.uninstall();
  }

  // A parent adds kStyleChild by itself. Without one the style passes through unchanged, so a test
  // can still ask for a child that has no parent. The result is null when creation is refused.
  cWindow* make(const char* name, cWindow* parent, int x, int y, int w, int h, uint32_t style = kStyleVisible,
                void* parameter = nullptr, const char* className = "Logged") {
    tWindowCreate create;
    create.className = className;
    create.text = name;
    create.parent = parent;
    create.style = style | (parent ? uint32_t(kStyleChild) : 0u);
    create.x = x;
    create.y = y;
    create.width = w;
    create.height = h;
    create.parameter = parameter;
    return windowCreate(create);
  }

  cVirtualClock clock_{1'000'000'000ull};
};

TEST_F(Windows, ClassesRegisterOnceWithoutRegardToCase) {
  // "logged" collides with the suite's "Logged" and "static" with the built-in class. An empty
  // name is refused as well, while a null procedure is accepted for "Plain".
  EXPECT_FALSE(windowClassRegister("logged", &cWindow::procedureDefault));
  EXPECT_FALSE(windowClassRegister("static", nullptr));
  EXPECT_FALSE(windowClassRegister("", nullptr));
  EXPECT_TRUE(windowClassRegister("Plain", nullptr));
  cWindow* top = make("a", nullptr, 0, 0, 10, 10, 0, nullptr, "LOGGED");
  ASSERT_TRUE(top);
  // Asked for as "LOGGED", the window still reports the spelling used at registration.
  EXPECT_EQ(top->className(), "Logged");
  EXPECT_EQ(make("b", nullptr, 0, 0, 10, 10, 0, nullptr, "Unknown"), nullptr);
  top->destroy();
}

TEST_F(Windows, CreationDeliversCreateSizeMoveAndShowInOrder) {
  int parameter = 0;
  cWindow* host = make("host", nullptr, 100, 50, 640, 480, 0);
  ASSERT_TRUE(host);
  seen.clear();
  cWindow* child = make("child", host, 10, 20, 320, 240, kStyleVisible, &parameter);
  ASSERT_TRUE(child);
  char created[64];
  // The text of a %p differs between platforms, so the expected line is formatted the same way as
  // in describe().
  std::snprintf(created, sizeof created, "child Create %p", static_cast<void*>(&parameter));
  EXPECT_EQ(seen, (std::vector<std::string>{created, "child Size 0 320x240", "child Move 10,20", "child Show 1"}));
  EXPECT_EQ(child->parent(), host);
  EXPECT_EQ(host->children(), std::vector<cWindow*>{child});
  // visible() answers for the window's own state: the child counts as visible although its host is
  // hidden.
  EXPECT_TRUE(child->visible());
  EXPECT_FALSE(host->visible());
  // Edges relative to the parent, not a size: 10 + 320 = 330 and 20 + 240 = 260.
  EXPECT_EQ(child->placement(), (tWindowRect{10, 20, 330, 260}));
  EXPECT_EQ(child->clientRect(), (tWindowRect{0, 0, 320, 240}));
  EXPECT_EQ(child->drawable()->width, 320);
  EXPECT_EQ(child->drawable()->height, 240);
  EXPECT_NE(child->nativeHandle(), host->nativeHandle());

  // The child's client area lies at its place within the host's, which
  // lies at its place on the screen.
  int32_t x = 115, y = 75;
  // Both offsets come off, and x and y are changed in place: 115 - 100 - 10 = 5 and 75 - 50 - 20 =
  // 5.
  child->clientFromScreen(x, y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 5);
  child->screenFromClient(x, y);
  EXPECT_EQ(x, 115);
  EXPECT_EQ(y, 75);
  host->destroy();
}

TEST_F(Windows, RefusedOrParentlessChildrenAreNotMade) {
  EXPECT_EQ(make("orphan", nullptr, 0, 0, 5, 5, kStyleChild), nullptr);
  // A Create answered with -1 makes windowCreate() return null. The window still gets its Destroy,
  // but no Size, Move or Show in between.
  createResult = -1;
  seen.clear();
  EXPECT_EQ(make("refused", nullptr, 0, 0, 5, 5), nullptr);
  ASSERT_EQ(seen.size(), 2u);
  // rfind() with position 0 tests for a prefix; the rest of the line is a printed null pointer,
  // whose form varies.
  EXPECT_EQ(seen[0].rfind("refused Create", 0), 0u);
  EXPECT_EQ(seen[1], "refused Destroy");
}

TEST_F(Windows, ShowAndMoveTellOnlyOfChanges) {
  cWindow* w = make("w", nullptr, 0, 0, 100, 100, 0);
  ASSERT_TRUE(w);
  seen.clear();
  // show() answers whether the window was visible before the call, hence false, true, true. The
  // second call changes nothing and logs nothing.
  EXPECT_FALSE(w->show(true));
  EXPECT_TRUE(w->show(true));
  EXPECT_TRUE(w->show(false));
  EXPECT_TRUE(w->move(0, 0, 100, 100));
  EXPECT_TRUE(w->move(5, 0, 100, 100));
  EXPECT_TRUE(w->move(5, 0, 50, 100));
  // A width of -4 becomes 0, so the right edge equals the left one at -7 and the bottom is 3 + 20
  // = 23. Here Move comes before Size, the reverse of the order at creation.
  EXPECT_TRUE(w->move(-7, 3, -4, 20, false));
  EXPECT_EQ(seen, (std::vector<std::string>{"w Show 1", "w Show 0", "w Move 5,0", "w Size 0 50x100", "w Move -7,3",
                                            "w Size 0 0x20"}));
  EXPECT_EQ(w->placement(), (tWindowRect{-7, 3, -7, 23}));
  EXPECT_EQ(w->drawable()->width, 0);

  seen.clear();
  // Minimizing reports Size with wParam 1 and 0x0, and repeating it is silent. Restoring reports
  // the size held before, 0x20.
  w->minimizeSet(true);
  w->minimizeSet(true);
  w->minimizeSet(false);
  EXPECT_EQ(seen, (std::vector<std::string>{"w Size 1 0x0", "w Size 0 0x20"}));
  w->destroy();
}

TEST_F(Windows, PostedMessagesWaitForThePumpAndSentOnesDoNot) {
  cWindow* w = make("w", nullptr, 0, 0, 10, 10, 0);
  ASSERT_TRUE(w);
  seen.clear();
  EXPECT_TRUE(w->post(K::User, 1));
  w->send(K::Command, 7);
  EXPECT_EQ(seen, std::vector<std::string>{"w Command 0x7"});
  // The pump returns how many messages it handled. The sent Command was delivered inside send()
  // and does not count.
  EXPECT_EQ(windowsPump(0), 1);
  EXPECT_EQ(seen.back(), "w 0x400");
  EXPECT_EQ(windowsPump(0), 0);
  w->destroy();
}

TEST_F(Windows, CloseDestroysTheWindowAndThenItsChildren) {
  cWindow* top = make("top", nullptr, 0, 0, 100, 100);
  cWindow* a = make("a", top, 0, 0, 10, 10);
  make("a1", a, 0, 0, 5, 5);
  make("b", top, 10, 0, 10, 10);
  ASSERT_EQ(top->children().size(), 2u);
  seen.clear();
  // logged() passes the Close to the default procedure, which destroys the window. Destroy then
  // runs parent first and depth first: top, a, a1, b. The pointers must not be used after the
  // pump, so no destroy() call follows.
  top->post(K::Close);
  EXPECT_EQ(windowsPump(0), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"top 0x10", "top Destroy", "a Destroy", "a1 Destroy", "b Destroy"}));
  // Gone: nothing more arrives, nothing is left to pump.
  seen.clear();
  EXPECT_EQ(windowsPump(0), 0);
  EXPECT_TRUE(seen.empty());
}

TEST_F(Windows, AProcedureThatRefusesTheCloseKeepsItsWindow) {
  cWindow* w = make("w", nullptr, 0, 0, 10, 10);
  // logged() now returns 0 before the default procedure can destroy the window, so the test has to
  // end it itself.
  closeRefused = true;
  w->post(K::Close);
  windowsPump(0);
  EXPECT_FALSE(w->destroyed());
  EXPECT_TRUE(w->post(K::User));
  w->destroy();
}

// A window destroyed by its own procedure while the pump holds it.
intptr_t selfDestroying(cWindow& window, const cWindowMessage& m) {
  if (m.kind == K::User) {
    window.destroy();
    // Still safe to touch until the message is done.
    seen.push_back(window.destroyed() ? "destroyed" : "alive");
  }
  // Runs on a window that has already been destroyed, so the object must outlive the whole call
  // and not just the destroy().
  return cWindow::procedureDefault(window, m);
}

TEST_F(Windows, AWindowEndedInsideItsOwnMessageIsDeletedAfterIt) {
  windowClassRegister("SelfDestroying", &selfDestroying);
  cWindow* w = make("w", nullptr, 0, 0, 10, 10, 0, nullptr, "SelfDestroying");
  ASSERT_TRUE(w);
  w->post(K::User);
  // This second message is still queued when the first one destroys the window. It is dropped with
  // it, so the pump counts 1 and the log holds one entry.
  w->post(K::User);
  seen.clear();
  EXPECT_EQ(windowsPump(0), 1);
  EXPECT_EQ(seen, std::vector<std::string>{"destroyed"});
}

TEST_F(Windows, TimersRunOnThePlatformClock) {
  cWindow* w = make("w", nullptr, 0, 0, 10, 10, 0);
  w->timerSet(1, 20);
  w->timerSet(2, 50);
  seen.clear();
  const uint64_t start = clockNanoseconds();
  // Each pump waits for the next due timer; the virtual clock jumps to it.
  std::vector<std::pair<uint64_t, std::string>> fired;
  // At 100 ms both timers are due, as 5 x 20 and 2 x 50. Both must come from the same pump, since
  // the loop ends once the clock has reached that time.
  while (clockNanoseconds() - start < 100'000'000ull) {
    seen.clear();
    windowsPump(1000);
    for (const std::string& s : seen) fired.emplace_back((clockNanoseconds() - start) / 1'000'000, s);
  }
  const std::vector<std::pair<uint64_t, std::string>> expected = {
      {20, "w Timer 1"}, {40, "w Timer 1"}, {50, "w Timer 2"}, {60, "w Timer 1"},
      {80, "w Timer 1"}, {100, "w Timer 1"}, {100, "w Timer 2"}};
  EXPECT_EQ(fired, expected);

  // A late timer fires once, and a killed one not at all.
  EXPECT_TRUE(w->timerKill(2));
  EXPECT_FALSE(w->timerKill(2));
  // Fifty periods of timer 1 pass in this jump, yet a single message is expected: missed rounds
  // are not made up.
  clock_.advanceMs(1000);
  seen.clear();
  EXPECT_EQ(windowsPump(0), 1);
  EXPECT_EQ(seen, std::vector<std::string>{"w Timer 1"});
  // Without timers a pump waits out its time and returns empty-handed.
  w->timerKill(1);
  const uint64_t before = clockNanoseconds();
  EXPECT_EQ(windowsPump(30), 0);
  EXPECT_EQ(clockNanoseconds() - before, 30'000'000ull);
  w->destroy();
}

TEST_F(Windows, InvalidVisibleWindowsArePaintedOnceAfterTheirBackgroundIsErased) {
  cWindow* w = make("w", nullptr, 0, 0, 10, 10, 0);
  w->invalidate(true);
  seen.clear();
  EXPECT_EQ(windowsPump(0), 0) << "hidden windows are not painted";
  w->show(true);  // showing invalidates with erasing
  seen.clear();
  windowsPump(0);
  // 0x14 is EraseBackground and 0xf the paint. Handling them leaves the window valid, so the next
  // pump finds nothing to do.
  EXPECT_EQ(seen, (std::vector<std::string>{"w 0x14", "w 0xf"}));
  seen.clear();
  EXPECT_EQ(windowsPump(0), 0);

  // A window that validates while erasing gets no paint; one invalidated
  // without erasing gets only the paint.
  eraseValidates = true;
  w->invalidate(true);
  windowsPump(0);
  w->invalidate();
  windowsPump(0);
  EXPECT_EQ(seen, (std::vector<std::string>{"w 0x14", "w 0xf"}));
  w->destroy();
}

TEST_F(Windows, FocusMovesWithKillThenSetAndLeavesWithTheWindow) {
  cWindow* a = make("a", nullptr, 0, 0, 10, 10);
  cWindow* b = make("b", nullptr, 0, 0, 10, 10);
  seen.clear();
  // focus() returns the previous holder: none, then a, then b itself. Focusing the holder again
  // sends nothing.
  EXPECT_EQ(a->focus(), nullptr);
  EXPECT_EQ(b->focus(), a);
  EXPECT_EQ(b->focus(), b);
  EXPECT_EQ(seen, (std::vector<std::string>{"a 0x7", "a 0x8", "b 0x7"}));
  EXPECT_EQ(cWindow::focused(), b);
  b->destroy();
  // Destroying the holder leaves nobody focused; the focus does not go back to a.
  EXPECT_EQ(cWindow::focused(), nullptr);
  a->destroy();
}

TEST_F(Windows, TextUserValueAndCursorAreKeptPerWindow) {
  cWindow* a = make("a", nullptr, 0, 0, 10, 10);
  cWindow* b = make("b", nullptr, 0, 0, 10, 10);
  // Setting answers the value that was there before, which starts at 0 for a new window.
  EXPECT_EQ(a->userValueSet(42), 0);
  EXPECT_EQ(a->userValueSet(43), 42);
  EXPECT_EQ(b->userValue(), 0);
  a->textSet("title");
  EXPECT_EQ(a->text(), "title");
  b->cursorSet(cWindow::eCursor::Parent);
  EXPECT_EQ(a->cursor(), cWindow::eCursor::Arrow);
  EXPECT_EQ(b->cursor(), cWindow::eCursor::Parent);
  a->destroy();
  b->destroy();
}

TEST_F(Windows, AButtonClickedTellsItsParentAndAStaticShowsItsText) {
  cWindow* host = make("host", nullptr, 0, 0, 200, 100);
  cWindow* label = make("Capture", host, 0, 0, 80, 20, kStyleVisible | kStyleBorder | kStyleCenter, nullptr, "Static");
  cWindow* done = make("Done", host, 0, 20, 40, 20, kStyleVisible, nullptr, "BUTTON");
  ASSERT_TRUE(label && done);
  // Made with an id, as the overlay makes its buttons.
  tWindowCreate create;
  // Lower case finds the built-in "BUTTON", as class names are compared without regard to case.
  create.className = "button";
  create.text = "Cancel";
  create.parent = host;
  create.style = kStyleChild | kStyleVisible;
  create.x = 40;
  create.y = 20;
  create.width = 40;
  create.height = 20;
  create.id = 1301;
  cWindow* cancel = windowCreate(create);
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->id(), 1301u);
  EXPECT_EQ(label->text(), "Capture");
  windowsPump(0);  // the controls paint themselves

  // Points are relative to the button, not to its place at 40,20 in the host. The right and bottom
  // edges are outside: in a 40x20 button 39,19 still clicks, while x = 40 or y = 20 does not.
  const struct {
    int x, y;
    bool clicked;
  } clicks[] = {{5, 5, true}, {39, 19, true}, {40, 5, false}, {-1, 5, false}, {5, 20, false}};
  for (const auto& c : clicks) {
    seen.clear();
    cWindowMessage up;
    up.kind = K::LButtonUp;
    up.x = c.x;
    up.y = c.y;
    cancel->send(up);
    // 1301 is 0x515, so the button's id arrives as wParam of the Command. The host has it without
    // a pump, and a release alone is enough, with no press before it.
    EXPECT_EQ(seen, c.clicked ? std::vector<std::string>{"host Command 0x515"} : std::vector<std::string>{})
        << c.x << "," << c.y;
  }
  host->destroy();
}

TEST_F(Windows, MenusAnswerThePickedCommandItemAndPostItAsACommand) {
  cWindow* w = make("w", nullptr, 0, 0, 10, 10);
  windowsPump(0);  // its first paint
  auto sub = std::make_shared<cMenu>();
  sub->append(1010, "Body");
  cMenu menu;
  menu.append(1000, "Walk");
  menu.append(1250, "Orbit Marker", true);
  menu.separatorAppend(1);
  menu.popupAppend("Cameras ...", sub);
  menu.popupAppend("Start Points ...", std::make_shared<cMenu>());
  EXPECT_TRUE(menu.items()[1].checked);
  // An entry whose submenu is empty is disabled by itself; "Cameras ..." has one item and stays
  // enabled.
  EXPECT_TRUE(menu.items()[4].disabled);
  EXPECT_FALSE(menu.items()[3].disabled);

  // Headless without a picker: every menu is dismissed.
  EXPECT_EQ(w->menuTrack(menu, 0, 0), 0u);

  uint32_t pick = 0;
  int32_t atX = 0, atY = 0;
  // Stands in for the user: it returns whatever pick holds at the time, so the loop below can
  // steer it through the reference.
  menuPickerSet([&](const cMenu& m, int32_t x, int32_t y) {
    EXPECT_TRUE(cWindow::menuTracking());
    EXPECT_EQ(&m, &menu);
    atX = x;
    atY = y;
    return pick;
  });
  // 1010 is found although it sits in the submenu. The separator's id 1, the 0 for no choice and
  // the unknown 999 all answer 0, and then no command is posted.
  const struct {
    uint32_t picked, answer;
  } cases[] = {{1000, 1000}, {1010, 1010}, {1250, 1250}, {1, 0}, {0, 0}, {999, 0}};
  for (const auto& c : cases) {
    pick = c.picked;
    seen.clear();
    EXPECT_EQ(w->menuTrack(menu, 30, -4), c.answer) << c.picked;
    // The window hears of the menu's loop; the command is posted.
    EXPECT_EQ(seen, (std::vector<std::string>{"w 0x211", "w 0x212"}));
    seen.clear();
    windowsPump(0);
    char command[32];
    // Picking 1000, for example, gives "w Command 0x3e8", and it shows up after the pump, not
    // during menuTrack().
    std::snprintf(command, sizeof command, "w Command %#x", c.answer);
    EXPECT_EQ(seen, c.answer ? std::vector<std::string>{command} : std::vector<std::string>{}) << c.picked;
  }
  EXPECT_EQ(atX, 30);
  EXPECT_EQ(atY, -4);
  EXPECT_FALSE(cWindow::menuTracking());
  w->destroy();
}

TEST_F(Windows, OwnedWindowsLetTheirSystemChildrenGoWithThem) {
  seen.clear();
  {
    // This host lives on the stack and ends with the block. Its end also destroys the child that
    // windowCreate() made, so the test must not destroy the child itself.
    cWindowHeadless host(64, 48);
    cWindow* child = make("child", &host, 1, 2, 30, 20);
    ASSERT_TRUE(child);
    EXPECT_EQ(host.children().size(), 1u);
  }
  EXPECT_EQ(seen.back(), "child Destroy");
  // The child was visible and had not been painted yet, but no paint is left over for it.
  EXPECT_EQ(windowsPump(0), 0);
}

}  // namespace
}  // namespace Tarnwick::Test
