// The X11 window under a private Xvfb: keys and the mouse driven through
// XTest, files dropped by a drag source speaking XDND, all through the input
// object's hook.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

#include "platform/window/window_x11.h"
#include "tests/input/input_test_support.h"
#include "tests/support/xvfb.h"

// Last: Xlib's macros (None, Bool, True ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace Tarnwick::Test {
namespace {

using Platform::cWindowMessage;
using Platform::eWindowMessageKind;

// What reached the procedure that the hook displaced.
struct tSeen {
  // Keeps whole messages instead of kinds only, because the tests also look at the key code and
  // the repeat flag.
  static inline std::vector<cWindowMessage> messages;
  static intptr_t procedure(Platform::cWindow&, const cWindowMessage& m) {
    messages.push_back(m);
    return 0;
  }
};

// Each test gets its own window, with the input hooked to it. Events are injected through the
// window's own connection and reach the input only when the window is pumped.
class X11Input : public cXvfbSuite<> {
 protected:
  void SetUp() override {
    // The pointers stay null on this path, and the resets in TearDown accept that.
    if (!xvfbReady()) return;
    window_ = Platform::cWindowX11::create(nullptr, xvfbDisplay(), 0, 0, 0, 200, 200, "input");
    ASSERT_NE(window_, nullptr);
    display_ = window_->display();
    // Only the presence of the extension matters, so one variable takes all three results.
    ASSERT_TRUE(XQueryExtension(display_, "XTEST", &opcode_, &opcode_, &opcode_));
    tSeen::messages.clear();
    // Set before the input attaches, so that this is the procedure the hook displaces.
    window_->procedureSet(&tSeen::procedure);
    window_->visibleSet(true);
    const Window w = static_cast<Window>(window_->nativeHandle());
    // X answers XSetInputFocus with a BadMatch error for a window that is not viewable, so the
    // mapping has to be complete first.
    ASSERT_TRUE(pumpUntil([&] {
      XWindowAttributes attributes;
      return XGetWindowAttributes(display_, w, &attributes) && attributes.map_state == IsViewable;
    }));
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    // Attached before the next pump, so that the focus and motion messages pass through the hook
    // and set the input's starting state.
    hooked_ = std::make_unique<cInputHooked>(window_.get());
    // Start with the pointer at (1, 1) and the focus (which clears the
    // qualifiers) taken.
    XTestFakeMotionEvent(display_, -1, 1, 1, CurrentTime);
    XSync(display_, False);
    // Waits for the position and the focus together. A focus message arriving later would clear
    // qualifiers in the middle of a test.
    ASSERT_TRUE(pumpUntil([&] {
      return hooked_->input()->positionX() == 1 && hooked_->input()->positionY() == 1 && focused();
    }));
    // Drops the messages of the setup. Listening starts last for the same reason: the first move
    // must not be recorded.
    tSeen::messages.clear();
    recorder().listen({"Key", "Mouse", "Drop"});
  }

  void TearDown() override {
    // The input detaches from the window in this step, so it has to come before the window is
    // destroyed.
    hooked_.reset();
    window_.reset();
  }

  // Looks only at the messages since the last clear, so it must be asked before SetUp empties the
  // list.
  bool focused() const {
    for (const cWindowMessage& m : tSeen::messages)
      if (m.kind == eWindowMessageKind::SetFocus) return true;
    return false;
  }

  // Pumps the window until `done` holds; false after ten seconds without.
  bool pumpUntil(const std::function<bool()>& done) {
    // The qualified name is needed because this member hides the free function of the same name.
    return Tarnwick::Test::pumpUntil(done, [this] { window_->pump(20); });
  }

  // XTest takes key codes, so the keysym is looked up in the server's keyboard mapping; 0 means
  // that no key produces it. The assertion leaves only this helper, and the calling test runs on
  // with the failure recorded.
  void key(KeySym keysym, bool press) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    ASSERT_NE(code, 0) << keysym;
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
    XSync(display_, False);
  }
  // X reports the wheel as buttons: 4 is a step up and 5 a step down, each with a press and a
  // release.
  void button(unsigned number, bool press) {
    XTestFakeButtonEvent(display_, number, press ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void motion(int x, int y) {
    // The coordinates belong to the root window, and -1 means the screen the pointer is on. The
    // tests expect the same numbers back from the window, so it has to sit at the root's origin.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
  }

  cRecorder& recorder() { return hooked_->recorder(); }

  std::unique_ptr<Platform::cWindowX11> window_;
  Display* display_ = nullptr;
  int opcode_ = 0;
  std::unique_ptr<cInputHooked> hooked_;
};

TEST_F(X11Input, TypedKeysAndALeftDragGiveTheSameEventsAsScriptedMessages) {
  key(XK_Shift_L, true);
  key(XK_a, true);
  key(XK_a, false);
  key(XK_Shift_L, false);
  motion(10, 20);
  button(1, true);
  motion(15, 18);
  button(1, false);
  button(4, true);
  button(4, false);
  button(5, true);
  button(5, false);
  // Twelve inputs give the ten expected events, because the releases of buttons 4 and 5 fire
  // nothing. The wait ends at ten, and the extra pump after it would reveal an eleventh.
  const size_t wanted = typingAndDragExpected().size();
  EXPECT_TRUE(pumpUntil([&] { return recorder().fired().size() >= wanted; }));
  window_->pump(100);  // nothing more may come
  EXPECT_EQ(recorder().fired(), typingAndDragExpected());
}

TEST_F(X11Input, KeysymsGiveTheKeysOfTheirNames) {
  struct tCase {
    KeySym keysym;
    const char* down;  // null: the key fires nothing
  };
  const tCase cases[] = {
      {XK_1, "Key.Down.1"},           {XK_F5, "Key.Down.F5"},          {XK_Escape, "Key.Down.Escape"},
      {XK_Left, "Key.Down.Left"},     {XK_KP_Add, "Key.Down.Add"},     {XK_apostrophe, "Key.Down.Quote"},
      {XK_grave, "Key.Down.Backquote"}, {XK_bracketleft, "Key.Down.LSquare"}, {XK_Return, "Key.Down.Return"},
      {XK_Control_L, "Key.Down.Control"}, {XK_Alt_L, nullptr},  // a system key: passed on only
  };
  for (const tCase& c : cases) {
    // Both lists are emptied for every case, so the indexes below refer to this key alone.
    recorder().fired().clear();
    tSeen::messages.clear();
    key(c.keysym, true);
    key(c.keysym, false);
    // Waits on the displaced procedure and not on the recorder, because Alt fires no event but its
    // press and release are still passed on.
    ASSERT_TRUE(pumpUntil([&] { return tSeen::messages.size() >= 2; })) << c.keysym;
    if (c.down) {
      ASSERT_EQ(recorder().fired().size(), 2u) << c.down;
      EXPECT_EQ(recorder().fired()[0].event, c.down);
      // Skips the nine characters of "Key.Down.", so "Key.Down.F5" gives "F5" and the expected
      // name "Key.Up.F5".
      EXPECT_EQ(recorder().fired()[1].event, "Key.Up." + std::string(c.down + 9));
    } else {
      EXPECT_TRUE(recorder().fired().empty());
      EXPECT_EQ(tSeen::messages[0].kind, eWindowMessageKind::SysKeyDown);
      EXPECT_EQ(tSeen::messages[0].virtualKey, 18u);
    }
  }
  // Alt held turns a letter into a system key, which fires nothing.
  recorder().fired().clear();
  key(XK_Alt_L, true);
  key(XK_b, true);
  key(XK_b, false);
  key(XK_Alt_L, false);
  // No event is expected and so none can be waited for; the window is pumped for a fixed time
  // instead.
  window_->pump(200);
  EXPECT_TRUE(recorder().fired().empty());
  // Alt arrives as a system key, which leaves the qualifiers alone, so its bit 0x04 is not set by
  // the press.
  EXPECT_EQ(hooked_->input()->qualifiers(), 0u);
}

TEST_F(X11Input, AHeldKeyFiresOnceWhateverItsAutoRepeats) {
  // Auto-repeat is a setting of the server, so it is switched on here instead of being assumed.
  XAutoRepeatOn(display_);
  key(XK_b, true);
  // Long enough for the server's repeat delay to pass.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  while (std::chrono::steady_clock::now() < until) window_->pump(20);
  key(XK_b, false);
  EXPECT_TRUE(pumpUntil([&] { return recorder().fired().size() >= 2; }));
  window_->pump(100);
  EXPECT_EQ(recorder().names(), (std::vector<std::string>{"Key.Down.B", "Key.Up.B"}));
  int downs = 0, ups = 0;
  for (const cWindowMessage& m : tSeen::messages) {
    if (m.kind == eWindowMessageKind::KeyDown) {
      // Only the first press may come without the repeat flag: downs is 0 for it and greater than
      // 0 for those that follow.
      EXPECT_EQ(m.repeat, downs > 0);
      ++downs;
    }
    // X normally reports a repeat as a release followed by a press. A single KeyUp shows that
    // those releases do not reach the procedure.
    if (m.kind == eWindowMessageKind::KeyUp) ++ups;
  }
  // The number of repeats depends on the server, so none are demanded; the count is only recorded
  // with the test result.
  EXPECT_GE(downs, 1);
  EXPECT_EQ(ups, 1);  // repeats come without releases between them
  RecordProperty("auto_repeats", downs - 1);
}

// A drag source on a connection of its own.
class cDragSource {
 public:
  // When the display can't be opened the object stays empty, and ok() tells the test so. The
  // separate connection makes the drag arrive as it would from another program.
  explicit cDragSource(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_) return;
    // The window is never mapped. It only identifies the source in the messages and owns the
    // selection.
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    // Every name used later has to be in this list, because looking up an absent one in the map
    // gives the atom 0.
    for (const char* name : {"XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop",
                             "XdndFinished", "XdndActionCopy", "text/uri-list", "XdndAware", "XdndLeave"})
      atoms_[name] = XInternAtom(display_, name, False);
    // The target asks the owner of this selection for the files, so ownership has to be in place
    // before the drop.
    XSetSelectionOwner(display_, atoms_["XdndSelection"], window_, CurrentTime);
    XSync(display_, False);
  }
  ~cDragSource() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  // Gives the XDND version that the target announces, or -1 when the property is absent. The
  // window carries it only while it accepts drops, which makes it a check on attach and detach.
  long awareVersion(Window target) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long version = -1;
    if (XGetWindowProperty(display_, target, atoms_["XdndAware"], 0, 1, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      // Xlib returns 32-bit property items as longs, which Atom matches in size, so the first item
      // can be read through an Atom pointer.
      if (count == 1) version = static_cast<long>(*reinterpret_cast<Atom*>(data));
      XFree(data);
    }
    return version;
  }

  // Every XDND message from a source names the source window in its first item, so callers supply
  // only the other four.
  void send(Window target, const char* message, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = atoms_[message];
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(window_);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    // With an empty event mask the event goes to the client that created the target window,
    // whatever events that client selected.
    XSendEvent(display_, target, False, NoEventMask, &e);
    XSync(display_, False);
  }

  // Serves the selection and notes the target's answers.
  void service(const std::string& uriList) {
    // Handles what has already arrived and never blocks. The tests call it in turn with the
    // window's pump, since both sides of the drag run in one thread and each waits for the other.
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == SelectionRequest) {
        XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // A property of 0 tells the requestor that the conversion was refused. It stays that way
        // for any target but the file list.
        reply.xselection.property = 0;
        if (r.target == atoms_["text/uri-list"]) {
          // The data is written to the requestor's window before the notification is sent, because
          // the requestor reads the property as soon as it hears of it.
          XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
          reply.xselection.property = r.property;
        }
        XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
        XSync(display_, False);
      } else if (e.type == ClientMessage && e.xclient.message_type == atoms_["XdndStatus"]) {
        // Bit 0 of the second item is the answer; the other bits are ignored.
        status = (e.xclient.data.l[1] & 1) ? 1 : 0;
      } else if (e.type == ClientMessage && e.xclient.message_type == atoms_["XdndFinished"]) {
        finished = (e.xclient.data.l[1] & 1) ? 1 : 0;
      }
    }
  }

  Atom atom(const char* name) { return atoms_[name]; }

  // Both answers start at -1, meaning none yet, so the tests wait for a value of 0 or more.
  int status = -1;    // the last XdndStatus: 1 accepted, 0 refused
  int finished = -1;  // XdndFinished: 1 accepted, 0 refused

 private:
  Display* display_;
  Window window_ = 0;
  std::map<std::string, Atom> atoms_;
};

TEST_F(X11Input, FilesDroppedThroughXdndFireTheirDropEvents) {
  cDragSource source(xvfbDisplay());
  ASSERT_TRUE(source.ok());
  const Window target = static_cast<Window>(window_->nativeHandle());
  EXPECT_EQ(source.awareVersion(target), 5);
  const std::string uris =
      "file:///tmp/dir%20x/a.TXT\r\n"
      "# a comment\r\n"
      "file://localhost/tmp/b.dds\r\n"
      "http://example.invalid/c.png\r\n"
      "file://elsewhere/d.png\r\n"
      "file:///tmp/noext\r\n";

  // The version, 5, goes in the top byte. Bit 0 is clear, which says that the types offered are in
  // the message itself.
  source.send(target, "XdndEnter", 5L << 24, static_cast<long>(source.atom("text/uri-list")), 0, 0);
  // The position is packed as x in the upper 16 bits and y in the lower, here (30, 20). The drop
  // events still report (1, 1), because they use the pointer position the input last saw.
  source.send(target, "XdndPosition", 0, (30L << 16) | 20, CurrentTime, static_cast<long>(source.atom("XdndActionCopy")));
  // A source may drop only after the target has accepted, so the status has to arrive first.
  ASSERT_TRUE(pumpUntil([&] {
    source.service(uris);
    return source.status >= 0;
  }));
  EXPECT_EQ(source.status, 1);
  source.send(target, "XdndDrop", 0, CurrentTime, 0, 0);
  ASSERT_TRUE(pumpUntil([&] {
    source.service(uris);
    return source.finished >= 0;
  }));
  EXPECT_EQ(source.finished, 1);
  window_->pump(50);
  // Three of the six lines become files. The comment, the http address and the file on another
  // host are left out, and "%20" is decoded to a space.
  EXPECT_EQ(recorder().fired(),
            (std::vector<tFired>{
                {"Drop.File.Script", "x=1 y=1 qualifiers=0 file=/tmp/dir x/a.TXT", "Int Int UInt String"},
                {"Drop.File.Image", "x=1 y=1 qualifiers=0 file=/tmp/b.dds", "Int Int UInt String"},
                {"Drop.File.Unknown", "x=1 y=1 qualifiers=0 file=/tmp/noext", "Int Int UInt String"},
            }));

  // Once the input lets go of the window, drops are refused.
  hooked_->input()->detach();
  // Detaching also withdraws the announcement, so the property is gone.
  EXPECT_EQ(source.awareVersion(target), -1);
  recorder().fired().clear();
  // Puts both answers back to none, so that those of the first drag can't satisfy the wait.
  source.status = source.finished = -1;
  source.send(target, "XdndEnter", 5L << 24, static_cast<long>(source.atom("text/uri-list")), 0, 0);
  source.send(target, "XdndPosition", 0, (30L << 16) | 20, CurrentTime, static_cast<long>(source.atom("XdndActionCopy")));
  // This time the drop does not wait for the status. The target answers in the order of the
  // messages, so the status is there once the finish has been received.
  source.send(target, "XdndDrop", 0, CurrentTime, 0, 0);
  ASSERT_TRUE(pumpUntil([&] {
    source.service(uris);
    return source.finished >= 0;
  }));
  EXPECT_EQ(source.status, 0);
  EXPECT_EQ(source.finished, 0);
  EXPECT_TRUE(recorder().fired().empty());
}

TEST(UriList, OnlyLocalFileUrisBecomePercentDecodedPaths) {
  struct tCase {
    std::string list;
    std::vector<std::string> paths;
  };
  // The scheme is matched without regard to case, and escapes are decoded: "%2F" gives a slash and
  // "%41" an A. An entry with a malformed or cut escape, or one that decodes to a null byte, is
  // dropped whole while the next one is kept. A URI that names only the host has no path and gives
  // nothing.
  const tCase cases[] = {
      {"file:///a/b.txt", {"/a/b.txt"}},
      {"file:///a/b.txt\r\nfile:///c\r\n", {"/a/b.txt", "/c"}},
      {"FILE:///up%2Fper%41", {"/up/perA"}},
      {"file://localhost/x%20y/%C3%A9.png", {"/x y/\xC3\xA9.png"}},
      {"file:/short/form", {"/short/form"}},
      {"# comment\nfile:///kept\n\n", {"/kept"}},
      {"file://host/remote\nhttp://h/x\nsmb://s/y\nrelative/path", {}},
      {"file:///bad%zzescape\nfile:///cut%4\nfile:///nul%00byte\nfile:///ok", {"/ok"}},
      {"file://localhost", {}},
      {"", {}},
  };
  for (const tCase& c : cases) EXPECT_EQ(Platform::uriListPaths(c.list), c.paths) << c.list;
}

// The drop target's side of XDND as a drag source drives it, without a
// server: a source offering more than three types is asked for its list,
// only an offer of files is accepted and converted, messages of another
// window change nothing, and only a whole 8-bit selection gives files.
TEST(Xdnd, ADragSourcesMessagesAndProperties) {
  using Platform::eXdndStep;
  // The numbers only have to differ from each other, except 4, which is X's predefined ATOM type.
  // 301 stands for the file list, and 77, 78 and 79 below are types the target does not know.
  const Platform::tXdndAtoms atoms{201, 202, 203, 204, 301, 305, 4};
  const long source = 0x2A00001;
  // Holds the state of the drag across the calls, so the steps below depend on their order.
  Platform::tXdndDrag drag;
  // From the source unless `from` names another window.
  auto send = [&](unsigned long type, long l1, long l2, long l3 = 0, long from = 0, bool accepting = true) {
    // A `from` of 0 means the usual source, so callers name a window only when it should be a
    // different one.
    const long data[5] = {from ? from : source, l1, l2, l3, 0};
    return Platform::xdndMessage(drag, atoms, type, data, accepting);
  };

  // Three types or fewer come in the message.
  EXPECT_EQ(send(atoms.enter, 5L << 24, 77, 301).step, eXdndStep::Ignore);
  // Of the two types in the message, 77 and 301, the second is the file list.
  EXPECT_TRUE(drag.uriOffered);
  // More come as a list on the source window: longs, as Xlib gives them.
  EXPECT_EQ(send(atoms.enter, (5L << 24) | 1, 301).step, eXdndStep::ReadTypeList);
  EXPECT_FALSE(drag.uriOffered) << "the types in the message do not count";
  const long shortList[] = {77, 78};
  // The list is read correctly but holds no 301, so the offer stays unaccepted.
  Platform::xdndTypeList(drag, atoms, 4, 32, shortList, 2);
  EXPECT_FALSE(drag.uriOffered);
  const long list[] = {77, 78, 301, 79};
  // The same items that succeed below are refused here for their format of 8, since atoms come as
  // 32-bit items.
  Platform::xdndTypeList(drag, atoms, 4, 8, list, 4);
  EXPECT_FALSE(drag.uriOffered) << "not a list of atoms";
  Platform::xdndTypeList(drag, atoms, 4, 32, list, 4);
  EXPECT_TRUE(drag.uriOffered);

  // Positions are answered, accepted only while the window takes drops.
  Platform::tXdndAction status = send(atoms.position, 0, (30L << 16) | 20);
  EXPECT_EQ(status.step, eXdndStep::SendStatus);
  EXPECT_TRUE(status.accept);
  // Unpacked from (30 << 16) | 20, the reverse of what the source does.
  EXPECT_EQ(status.rootX, 30);
  EXPECT_EQ(status.rootY, 20);
  // The files are still on offer here; the refusal comes from the window's side alone.
  EXPECT_FALSE(send(atoms.position, 0, 0, 0, 0, false).accept);
  EXPECT_EQ(send(atoms.drop, 0, 99, 0, source + 1).step, eXdndStep::Ignore) << "another window";
  // The time in the drop message, 99, is handed on for the selection request.
  const Platform::tXdndAction drop = send(atoms.drop, 0, 99);
  EXPECT_EQ(drop.step, eXdndStep::ConvertSelection);
  EXPECT_EQ(drop.time, 99u);
  EXPECT_TRUE(drag.converting);

  // The old entry shows that a failed read also empties the list, so a caller can't pick up files
  // from an earlier drop.
  std::vector<std::string> files{"stale"};
  const std::string uris = "file:///a/b.txt\r\nhttp://h/c\r\n";
  // INCR announces a transfer in pieces, so the property does not hold the list itself.
  EXPECT_FALSE(Platform::xdndSelectionFiles(atoms, atoms.incr, 8, uris.data(), uris.size(), 0, files));
  EXPECT_TRUE(files.empty());
  // The 4 is the number of bytes still unread. A partial list could end in the middle of a path,
  // so nothing is taken from it.
  EXPECT_FALSE(Platform::xdndSelectionFiles(atoms, 301, 8, uris.data(), uris.size(), 4, files)) << "cut short";
  EXPECT_FALSE(Platform::xdndSelectionFiles(atoms, 301, 32, uris.data(), uris.size(), 0, files));
  ASSERT_TRUE(Platform::xdndSelectionFiles(atoms, 301, 8, uris.data(), uris.size(), 0, files));
  EXPECT_EQ(files, std::vector<std::string>{"/a/b.txt"});

  // A source that offers no files is refused at the drop; leaving ends it.
  send(atoms.enter, 5L << 24, 77);
  // A new enter replaces the earlier offer. With only type 77 in it, the position is refused even
  // though the window takes drops.
  EXPECT_FALSE(send(atoms.position, 0, 0).accept);
  // The source is told at once that the drag is over, since there is nothing to convert and it
  // would otherwise wait for an answer.
  EXPECT_EQ(send(atoms.drop, 0, 0).step, eXdndStep::SendFinished);
  send(atoms.leave, 0, 0);
  // A source of 0 means that no drag is on, which is why the drop below is ignored even though it
  // comes from the same window.
  EXPECT_EQ(drag.source, 0u);
  EXPECT_EQ(send(atoms.drop, 0, 0).step, eXdndStep::Ignore) << "no drag is on";
}

}  // namespace
}  // namespace Tarnwick::Test
