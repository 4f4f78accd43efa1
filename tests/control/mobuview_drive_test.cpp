// mobuview driven the way a user drives it, on an X server of its own: the
// build's demo scene, keys and clicks sent through XTest, frames counted
// through XDamage on the engine window, whose pixels are read back from the
// server. Holding Up walks, also after the right-click menu was used; keys
// do nothing while another window has the keyboard; a click on a block
// labels it; H shows the statistics overlay and hides it again; a walk ends
// at a block's face; the view follows the size of mobuview's window; the
// frames go on while the menu is open, and a close ends mobuview also
// then, and at once in a --frames run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program_run.h"
#include "tests/support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;

// The engine window's pixels, three bytes (red, green, blue) each, rows
// from the top.
struct tPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
  // The pixels of a rectangle, row by row.
  std::vector<uint8_t> crop(int x, int y, int w, int h) const {
    std::vector<uint8_t> out;
    for (int row = y; row < y + h; ++row) out.insert(out.end(), at(x, row), at(x + w, row));
    return out;
  }
  // The left half: the turning block stands on the right.
  std::vector<uint8_t> left() const { return crop(0, 0, width / 2, height); }
  std::vector<uint8_t> centre() const { return crop(width * 3 / 8, height * 3 / 8, width / 4, height / 4); }
};

// The brick block's red: red well above green, whatever the light.
bool brick(const uint8_t* p) { return p[0] > 80 && p[0] > 1.6 * p[1]; }
// The striped block's yellow.
bool yellow(const uint8_t* p) { return p[0] > 100 && p[1] > 0.6 * p[0] && p[2] < 0.35 * p[0]; }

// The columns of the first and last brick pixels of a row, near the middle.
int brickWidth(const tPicture& p, int row) {
  int first = -1, last = -1;
  for (int x = 0; x < p.width; ++x)
    if (brick(p.at(x, row))) {
      if (first < 0) first = x;
      last = x;
    }
  return first < 0 ? 0 : last - first + 1;
}

class MobuviewDrive : public ProgramRun {
 protected:
  static void SetUpTestSuite() {
    if (cXvfb::binary().empty()) return;
    server_ = std::make_unique<cXvfb>();
    if (!server_->start(error_, "1280x1024x24")) server_.reset();
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (!server_) GTEST_SKIP() << (cXvfb::binary().empty() ? "Xvfb is not installed" : error_);
    ProgramRun::SetUp();
    display_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(display_, nullptr);
    // mobuview's windows go while this connection still names them.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int ignored = 0, error = 0;
    ASSERT_TRUE(XQueryExtension(display_, "XTEST", &ignored, &ignored, &ignored));
    ASSERT_TRUE(XDamageQueryExtension(display_, &damageEvent_, &error));
  }
  void TearDown() override {
    mobuview_.stop(SIGKILL);
    if (damage_) XDamageDestroy(display_, damage_);
    if (!mapping_.empty()) XSetPointerMapping(display_, mapping_.data(), int(mapping_.size()));
    if (display_) XCloseDisplay(display_);
    ProgramRun::TearDown();
  }

  // Starts mobuview with the demo scene (after `options`), moved away from
  // the screen's corner so that screen and window positions differ, and
  // waits for its first frames.
  void start(const std::vector<std::string>& options = {}) {
    ASSERT_FALSE(mobuview_.running());
    const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    std::vector<std::string> args = {"env",
                                     "-u",
                                     "EGL_PLATFORM",
                                     "DISPLAY=" + server_->display(),
                                     "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                                     "LIBGL_ALWAYS_SOFTWARE=1",
                                     "LP_NUM_THREADS=2",
                                     "ASAN_OPTIONS=" + asan,
                                     TW_MOBUVIEW};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(TW_DEMO_SCENE);
    std::string error;
    mobuview_.toFile(1, (dir_ / "out").string()).toFile(2, (dir_ / "err").string());
    ASSERT_TRUE(mobuview_.start(args, &error)) << error;

    ASSERT_TRUE(until([&] {
      frame_ = find(DefaultRootWindow(display_), "Mobuview");
      engine_ = frame_ ? find(frame_, "Tarnwick-Vantiro-Application") : 0;
      XWindowAttributes attributes;
      return engine_ && XGetWindowAttributes(display_, engine_, &attributes) && attributes.map_state == IsViewable;
    })) << fileText(dir_ / "err");
    damage_ = XDamageCreate(display_, engine_, XDamageReportNonEmpty);
    XMoveWindow(display_, frame_, 250, 200);
    XSync(display_, False);
    ASSERT_TRUE(frames(5)) << fileText(dir_ / "err");
  }

  // Asks mobuview's window to close, as a window manager's close button
  // does; its exit status (-1 when it did not exit).
  int close() {
    const int status = closeWaited();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The same; how mobuview ended as waitpid tells it, -1 when it did not
  // within `limit`.
  int closeWaited(std::chrono::steady_clock::duration limit = std::chrono::minutes(1)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = frame_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    XSendEvent(display_, frame_, False, NoEventMask, &event);
    XSync(display_, False);
    int status = 0;
    const bool ended = until([&] { return mobuview_.ended(&status); }, limit);
    if (!ended) return -1;
    return status;
  }

  // Opens the menu with a right click in the engine window's top rows;
  // its window, 0 when none opened.
  Window menuOpen() {
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    pointer(engine_, 200, 10);
    button(3, true);
    button(3, false);
    Window menu = 0;
    event([&](const XEvent& e) {
      if (e.type != MapNotify || !e.xmap.override_redirect) return false;
      menu = e.xmap.window;
      return true;
    });
    return menu;
  }
  // Picks the menu's first item, "Walk"; false when the menu did not go.
  bool menuFirstPick(Window menu) {
    pointer(menu, 20, 6);
    button(1, true);
    button(1, false);
    const bool gone =
        event([&](const XEvent& e) { return e.type == DestroyNotify && e.xdestroywindow.window == menu; });
    XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
    return gone;
  }

  // Polls `done` until it holds; false after `limit`.
  static bool until(const std::function<bool()>& done,
                    std::chrono::steady_clock::duration limit = std::chrono::minutes(1)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // The window of that class at or below `window`; 0 when there is none.
  Window find(Window window, const char* className) {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint)) {
      const bool match = hint.res_class && std::string(hint.res_class) == className;
      XFree(hint.res_name);
      XFree(hint.res_class);
      if (match) return window;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = find(children[i], className);
    if (children) XFree(children);
    return found;
  }

  // Waits until the engine window has been drawn `count` more times: each
  // draw after the damage is emptied reports once. False after a minute
  // without.
  bool frames(int count) {
    for (int i = 0; i < count; ++i) {
      const unsigned long after = NextRequest(display_);
      XDamageSubtract(display_, damage_, 0, 0);
      XFlush(display_);
      if (!event([&](const XEvent& e) { return e.type == damageEvent_ + XDamageNotify && e.xany.serial >= after; }))
        return false;
    }
    return true;
  }

  // Waits for an event that `wanted` accepts, dropping the others.
  bool event(const std::function<bool(const XEvent&)>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        if (wanted(e)) return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (mobuview_.running() && mobuview_.ended()) {
        ADD_FAILURE() << "mobuview ended: " << fileText(dir_ / "err");
        return false;
      }
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 100);
    }
  }

  tPicture shot() {
    tPicture picture;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, engine_, &attributes)) return picture;
    XImage* image = XGetImage(display_, engine_, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.rgb.reserve(size_t(picture.width) * size_t(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        picture.rgb.push_back(uint8_t((pixel & image->red_mask) >> 16));
        picture.rgb.push_back(uint8_t((pixel & image->green_mask) >> 8));
        picture.rgb.push_back(uint8_t(pixel & image->blue_mask));
      }
    XDestroyImage(image);
    return picture;
  }
  // The picture once two more frames have been drawn.
  tPicture settled() {
    EXPECT_TRUE(frames(2));
    return shot();
  }

  void key(KeySym keysym, bool press) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), press ? True : False, CurrentTime);
    XSync(display_, False);
  }
  // Holds the key while `count` frames are drawn.
  void hold(KeySym keysym, int count) {
    key(keysym, true);
    EXPECT_TRUE(frames(count));
    key(keysym, false);
  }
  // Holds the key until `changed` says the picture is what it should be;
  // false when it never is.
  bool holdUntil(KeySym keysym, const std::function<bool(const tPicture&)>& changed) {
    key(keysym, true);
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) seen = frames(1) && changed(shot());
    key(keysym, false);
    return seen;
  }
  // Moves the pointer to (x, y) of a window.
  void pointer(Window window, int x, int y) {
    Window child = 0;
    int sx = 0, sy = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &sx, &sy, &child);
    XTestFakeMotionEvent(display_, -1, sx, sy, CurrentTime);
    XSync(display_, False);
  }
  void button(unsigned number, bool press) {
    XTestFakeButtonEvent(display_, number, press ? True : False, CurrentTime);
    XSync(display_, False);
  }
  // Swaps the left and right buttons, as a left-handed user sets them, until
  // the test ends.
  void buttonsSwap() {
    unsigned char map[32];
    const int count = XGetPointerMapping(display_, map, sizeof map);
    ASSERT_GE(count, 3);
    mapping_.assign(map, map + count);
    std::swap(map[0], map[2]);
    ASSERT_EQ(XSetPointerMapping(display_, map, count), MappingSuccess);
    XSync(display_, False);
  }
  // Clicks the striped block with a button; whether its label showed.
  bool stripedBlockClicked(unsigned number) {
    const tPicture before = settled();
    long sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < before.height; ++y)
      for (int x = 0; x < before.width / 2; ++x)
        if (yellow(before.at(x, y))) {
          sumX += x;
          sumY += y;
          ++count;
        }
    EXPECT_GT(count, 100) << "the striped block is in view";
    if (count <= 100) return false;
    const int x = int(sumX / count), y = int(sumY / count);
    pointer(engine_, x, y);
    const tPicture hovered = settled();
    auto near = [&](const tPicture& p) { return p.crop(std::max(0, x - 100), std::max(0, y - 100), 200, 200); };
    button(number, true);
    bool labelled = false;
    for (int i = 0; i < 100 && !labelled; ++i) labelled = frames(1) && near(shot()) != near(hovered);
    button(number, false);
    return labelled;
  }
  Window focus() {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display_, &window, &revert);
    return window;
  }

  static inline std::unique_ptr<cXvfb> server_;
  static inline std::string error_;
  Display* display_ = nullptr;
  int damageEvent_ = 0;
  Damage damage_ = 0;
  cChild mobuview_;  // env, which runs mobuview in its place
  Window frame_ = 0, engine_ = 0;
  std::vector<unsigned char> mapping_;  // the pointer mapping to put back
};

// The Up arrow walks the viewer forward while the engine window has the
// keyboard: from the start, after the right-click menu chose "Walk", and
// while the pointer is over the window when the focus follows the pointer;
// not while another window has the keyboard.
TEST_F(MobuviewDrive, UpWalksWhileTheEngineWindowHasTheKeyboardAlsoAfterTheMenu) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(focus(), engine_) << "the engine window takes the focus when it is shown";
  const tPicture start = settled();
  hold(XK_Up, 25);
  const tPicture walked = settled();
  EXPECT_NE(start.left(), walked.left()) << "the view moved";
  EXPECT_EQ(walked.left(), settled().left()) << "and stays once the key is up";

  // The menu opens over the top rows of the engine window; its first item
  // is "Walk".
  const Window menu = menuOpen();
  ASSERT_TRUE(menu) << "the menu opened";
  ASSERT_TRUE(menuFirstPick(menu));
  const tPicture chosen = settled();
  hold(XK_Up, 25);
  EXPECT_NE(chosen.left(), settled().left()) << "the view moved after the menu";

  // Another window takes the keyboard: the keys are its own.
  const Window other = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 1150, 900, 100, 100, 0, 0, 0);
  XSelectInput(display_, other, StructureNotifyMask);
  XMapWindow(display_, other);
  ASSERT_TRUE(event([&](const XEvent& e) { return e.type == MapNotify && e.xmap.window == other; }));
  XSetInputFocus(display_, other, RevertToParent, CurrentTime);
  const tPicture away = settled();
  hold(XK_Up, 25);
  EXPECT_EQ(away.left(), settled().left()) << "keys typed into another window do not walk";

  // The focus follows the pointer: over the engine window the keys walk,
  // over the other window they do not.
  pointer(engine_, 400, 300);
  XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
  const tPicture over = settled();
  hold(XK_Up, 25);
  const tPicture walkedOver = settled();
  EXPECT_NE(over.left(), walkedOver.left()) << "the pointer brought the keyboard";
  pointer(other, 50, 50);
  EXPECT_TRUE(frames(2));
  hold(XK_Up, 25);
  EXPECT_EQ(walkedOver.left(), settled().left()) << "the pointer took it away";

  // A click takes the keyboard back for good.
  pointer(engine_, 400, 40);
  button(1, true);
  button(1, false);
  XSync(display_, False);
  EXPECT_TRUE(until([&] { return focus() == engine_; }));
  XDestroyWindow(display_, other);
  EXPECT_EQ(close(), 0) << fileText(dir_ / "err");
}

// H shows the statistics overlay and a second H hides it, leaving the
// picture as it was; a click on the striped block labels it (a pick at the
// cursor's place in the engine window, which is not its place on the
// screen).
TEST_F(MobuviewDrive, HShowsTheStatisticsUntilPressedAgainAndAClickLabelsABlock) {
  ASSERT_NO_FATAL_FAILURE(start());
  const tPicture before = settled();
  ASSERT_TRUE(holdUntil(XK_h, [&](const tPicture& p) { return p.left() != before.left(); })) << "H showed nothing";
  EXPECT_TRUE(frames(3));
  ASSERT_TRUE(holdUntil(XK_h, [&](const tPicture& p) { return p.left() == before.left(); }))
      << "a second H left the overlay on";
  EXPECT_TRUE(stripedBlockClicked(1));
  EXPECT_EQ(close(), 0) << fileText(dir_ / "err");
}

// With the buttons swapped, the right button is the primary one: it picks.
TEST_F(MobuviewDrive, ForALeftHandedUserTheRightButtonPicks) {
  buttonsSwap();
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(stripedBlockClicked(3));
  EXPECT_EQ(close(), 0) << fileText(dir_ / "err");
}

// Walking straight ahead ends at the brick block's face, however long Up is
// held: fast while it is far, then at the normal pace, so that no step is
// longer than the distance the walker keeps from walls.
TEST_F(MobuviewDrive, AWalkEndsAtTheFaceOfABlock) {
  ASSERT_NO_FATAL_FAILURE(start());
  const tPicture start = settled();
  const int row = start.height / 2;
  const int far = brickWidth(start, row);
  ASSERT_GT(far, 20) << "the brick block stands straight ahead";

  key(XK_Shift_L, true);
  const bool near = holdUntil(XK_Up, [&](const tPicture& p) { return brickWidth(p, row) > far * 5 / 2; });
  key(XK_Shift_L, false);
  ASSERT_TRUE(near) << "the walk came near the block";

  key(XK_Up, true);
  tPicture last = settled();
  bool stopped = false;
  for (int i = 0; i < 200 && !stopped; ++i) {
    ASSERT_TRUE(frames(3));
    const tPicture now = shot();
    stopped = now.centre() == last.centre();
    last = now;
  }
  EXPECT_TRUE(stopped) << "the walk went on";
  EXPECT_TRUE(frames(20));
  const tPicture held = shot();
  key(XK_Up, false);
  EXPECT_EQ(held.centre(), last.centre()) << "Up held longer walks no further";
  // What stops the walk is the block: its bricks fill the middle.
  int bricks = 0;
  for (int y = held.height * 3 / 8; y < held.height * 5 / 8; ++y)
    for (int x = held.width * 3 / 8; x < held.width * 5 / 8; ++x) bricks += brick(held.at(x, y));
  EXPECT_GT(bricks, held.width * held.height / 16 / 2);
  EXPECT_EQ(close(), 0) << fileText(dir_ / "err");
}

// mobuview's window resized (as a window manager does it): the engine
// window fills it, and the view keeps its proportions, so the block ahead
// keeps its width in pixels when only the width of the window changes.
TEST_F(MobuviewDrive, TheViewFollowsTheSizeOfTheWindow) {
  ASSERT_NO_FATAL_FAILURE(start());
  const tPicture start = settled();
  ASSERT_EQ(start.width, 800);
  const int row = start.height / 2;
  const int width = brickWidth(start, row);
  ASSERT_GT(width, 20);
  for (const auto& size : {std::pair{1000, 600}, {600, 600}}) {
    const int w = size.first, h = size.second;
    SCOPED_TRACE(w);
    XResizeWindow(display_, frame_, unsigned(w), unsigned(h));
    XSync(display_, False);
    ASSERT_TRUE(until([&] {
      frames(1);
      XWindowAttributes attributes;
      return XGetWindowAttributes(display_, engine_, &attributes) && attributes.width == w &&
             attributes.height == h;
    })) << "the engine window fills mobuview's";
    const tPicture resized = settled();
    EXPECT_NEAR(brickWidth(resized, row), width, 3) << "the view's aspect follows the window";
  }
  EXPECT_EQ(close(), 0) << fileText(dir_ / "err");
}

// While the menu is open the program goes on: frames are drawn and the
// turning block turns; a pick still works afterwards. A close request with
// the menu open ends mobuview.
TEST_F(MobuviewDrive, FramesGoOnWhileTheMenuIsOpenAndACloseEndsIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Window menu = menuOpen();
    ASSERT_TRUE(menu) << "the menu opened";
    // The turning block stands on the right, away from the menu.
    auto right = [](const tPicture& p) { return p.crop(p.width / 2, 0, p.width / 2, p.height); };
    ASSERT_TRUE(frames(2)) << "frames are drawn while the menu is open";
    const tPicture open = shot();
    bool turned = false;
    for (int i = 0; i < 100 && !turned; ++i) {
      ASSERT_TRUE(frames(1));
      turned = right(shot()) != right(open);
    }
    EXPECT_TRUE(turned) << "the block turns while the menu is open";
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display_, menu, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable) << "the menu stays open meanwhile";
    if (round == 0) {
      ASSERT_TRUE(menuFirstPick(menu));
    }
  }
  // The second menu is still open.
  EXPECT_EQ(close(), 0) << fileText(dir_ / "err");
}

// A close ends a --frames run at once: no screenshot is written and
// mobuview exits with the status its help gives for it.
TEST_F(MobuviewDrive, ACloseEndsAFramesRunWithoutAScreenshot) {
  const fs::path picture = dir_ / "never.png";
  ASSERT_NO_FATAL_FAILURE(start({"--frames", "100000", "--screenshot", picture.string()}));
  // At once: well before the 100000 frames, however slow the machine is.
  const int status = closeWaited(std::chrono::seconds(20));
  ASSERT_NE(status, -1) << "mobuview went on drawing";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << fileText(dir_ / "err");
  EXPECT_EQ(WEXITSTATUS(status), 5) << fileText(dir_ / "err");
  EXPECT_NE(fileText(dir_ / "err").find("mobuview: the window was closed after "), std::string::npos)
      << fileText(dir_ / "err");
  EXPECT_FALSE(fs::exists(picture));
}

}  // namespace
}  // namespace Tarnwick::Test
