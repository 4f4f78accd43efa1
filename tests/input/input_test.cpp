// Keyboard, mouse and drop messages of a scripted window through the input
// object's hook.
#include <gtest/gtest.h>

#include "platform/window/window_headless.h"
#include "tests/input/input_test_support.h"
#include "util/base/debug.h"

namespace Tarnwick::Test {
namespace {

using Platform::cWindowMessage;
using Platform::eWindowMessageKind;
using K = eWindowMessageKind;

// Fields left unset keep the defaults of cWindowMessage. The focus messages are built here too,
// with a key code of 0.
cWindowMessage key(K kind, uint32_t vk, bool repeat = false) {
  cWindowMessage m;
  m.kind = kind;
  m.virtualKey = vk;
  m.repeat = repeat;
  return m;
}

// The wheel amount counts only for MouseWheel, where its sign picks the event: 120 fires
// Mouse.Wheel.Up, -120 fires Mouse.Wheel.Down and 0 fires nothing.
cWindowMessage mouse(K kind, int32_t x, int32_t y, int32_t wheel = 0) {
  cWindowMessage m;
  m.kind = kind;
  m.x = x;
  m.y = y;
  m.wheel = wheel;
  return m;
}

// The message is given no position, so the drop events report the pointer position from the last
// mouse message.
cWindowMessage drop(std::vector<std::string> files) {
  cWindowMessage m;
  m.kind = K::DropFiles;
  m.files = std::move(files);
  return m;
}

// Counts what reaches the procedure that the hook displaced.
struct tPassed {
  // Static because the window takes a plain function pointer, which carries no object. The list
  // therefore outlives a test, and SetUp has to clear it.
  static inline std::vector<K> kinds;
  static intptr_t procedure(Platform::cWindow&, const cWindowMessage& m) {
    kinds.push_back(m.kind);
    // A value that differs from the 0 of a consumed or refused message, so a test can tell from
    // the result of send whether this procedure ran.
    return 42;
  }
};

class InputHook : public ::testing::Test {
 protected:
  // The order matters. The procedure goes in before the hook, so that it is the one displaced and
  // later restored. The input object is shared between tests, so its pointer position and
  // qualifiers are set to known values before the recorder starts to listen.
  void SetUp() override {
    tPassed::kinds.clear();
    window_.procedureSet(&tPassed::procedure);
    hooked_ = std::make_unique<cInputHooked>(&window_);
    // A known start: pointer at (1, 1), no qualifiers.
    window_.send(mouse(K::MouseMove, 1, 1));
    window_.send(key(K::SetFocus, 0));
    // The two messages above were passed on and counted here, so they are dropped before the test
    // begins.
    tPassed::kinds.clear();
    recorder().listen({"Key", "Mouse", "Drop"});
  }
  // Detaches the input while window_ still exists.
  void TearDown() override { hooked_.reset(); }

  cRecorder& recorder() { return hooked_->recorder(); }
  Util::cInput* input() { return hooked_->input(); }

  // Declared before hooked_, so it is destroyed after it; the destructor of hooked_ still needs
  // the window.
  Platform::cWindowHeadless window_;
  std::unique_ptr<cInputHooked> hooked_;
};

TEST_F(InputHook, TypingAndLeftDragAndWheelFireTheirEventsInOrder) {
  const std::vector<cWindowMessage> script = {
      key(K::KeyDown, 16),
      key(K::KeyDown, 65),
      key(K::KeyDown, 65, true),  // auto-repeat: nothing
      key(K::KeyDown, 65, true),
      key(K::KeyUp, 65),
      key(K::KeyUp, 16),
      mouse(K::MouseMove, 10, 20),
      mouse(K::LButtonDown, 10, 20),
      mouse(K::MouseMove, 15, 18),
      mouse(K::LButtonUp, 15, 18),
      mouse(K::MouseWheel, 15, 18, 120),
      mouse(K::MouseWheel, 15, 18, -120),
  };
  // post only queues the message and pump delivers it. The 12 messages give 10 events, because the
  // two auto-repeats fire nothing. The move deltas follow from the start at (1, 1): 10 - 1 = 9 and
  // 20 - 1 = 19, then 15 - 10 = 5 and 18 - 20 = -2.
  for (const cWindowMessage& m : script) window_.post(m);
  EXPECT_EQ(window_.pump(0), static_cast<int>(script.size()));
  EXPECT_EQ(recorder().fired(), typingAndDragExpected());
  // Every message went on to the displaced procedure.
  EXPECT_EQ(tPassed::kinds.size(), script.size());
}

TEST_F(InputHook, QualifiersFollowKeysAndButtonsAndFocusClearsThem) {
  struct tCase {
    cWindowMessage message;
    uint32_t qualifiers;
  };
  // The cases build on each other and can't be reordered. The bits are Shift 0x01, Control 0x02,
  // Alt 0x04, left 0x08, middle 0x10 and right 0x20. With Control and Alt down the value is 0x06;
  // the right button makes it 0x26, the left 0x2E, the middle 0x3E, and releasing Alt leaves 0x3A.
  const tCase cases[] = {
      {key(K::KeyDown, 17), 0x02},
      {key(K::KeyDown, 18), 0x06},
      {mouse(K::RButtonDown, 3, 4), 0x26},
      {mouse(K::LButtonDown, 3, 4), 0x2E},
      {mouse(K::MButtonDown, 3, 4), 0x3E},
      {key(K::KeyUp, 18), 0x3A},
      {mouse(K::RButtonUp, 3, 4), 0x1A},
      {key(K::SysKeyDown, 18), 0x1A},  // system keys only pass on
      {key(K::KeyDown, 16), 0x1B},
      {key(K::KillFocus, 0), 0x1B},
      {key(K::SetFocus, 0), 0x00},  // even with Shift still held elsewhere
  };
  for (const tCase& c : cases) {
    // send delivers the message at once, so the qualifiers can be read after each step.
    window_.send(c.message);
    EXPECT_EQ(input()->qualifiers(), c.qualifiers) << static_cast<int>(c.message.kind);
  }
  // The left button pressed while the right was held carries both.
  ASSERT_GE(recorder().fired().size(), 5u);
  // 46 is 0x2E, that is 32 + 8 + 4 + 2, so the qualifiers of a press already include the button
  // being pressed.
  EXPECT_EQ(recorder().fired()[3], (tFired{"Mouse.Down.L", "x=3 y=4 qualifiers=46", "Int Int UInt"}));
  // Eleven messages give eight events. The system key and both focus messages add none, so
  // clearing the qualifiers on focus fires no "Up" event for the keys and buttons that were still
  // down.
  EXPECT_EQ(recorder().names(), (std::vector<std::string>{"Key.Down.Control", "Key.Down.Alt", "Mouse.Down.R",
                                                          "Mouse.Down.L", "Mouse.Down.M", "Key.Up.Alt",
                                                          "Mouse.Up.R", "Key.Down.Shift"}));
}

TEST_F(InputHook, KeysOutsideTheTableFireNothingButPassOn) {
  window_.send(key(K::KeyDown, 226));
  window_.send(key(K::KeyUp, 226));
  window_.send(key(K::KeyDown, 0));
  EXPECT_TRUE(recorder().fired().empty());
  EXPECT_EQ(tPassed::kinds, (std::vector<K>{K::KeyDown, K::KeyUp, K::KeyDown}));
  EXPECT_EQ(window_.send(key(K::KeyDown, 65)), 42);  // the displaced procedure's result
}

TEST_F(InputHook, EveryKeyOfTheTableHasItsOwnEvents) {
  struct tCase {
    uint32_t vk;
    const char* name;
  };
  // Names are compared letter by letter, so an entry must match the registered event name exactly,
  // "Seperator" included.
  const tCase cases[] = {{8, "Back"},        {19, "Pause"},      {42, "Print"},    {96, "NumPad0"},
                         {108, "Seperator"}, {123, "F12"},       {20, "CapsLock"}, {48, "0"},
                         {90, "Z"},          {223, "Backquote"}, {192, "Quote"},   {222, "Hash"},
                         {221, "RSquare"}};
  for (const tCase& c : cases) {
    window_.send(key(K::KeyDown, c.vk));
    window_.send(key(K::KeyUp, c.vk));
  }
  // Each key is pressed and released before the next one, so the expected names alternate between
  // down and up in table order.
  std::vector<std::string> expected;
  for (const tCase& c : cases) {
    expected.push_back(std::string("Key.Down.") + c.name);
    expected.push_back(std::string("Key.Up.") + c.name);
  }
  EXPECT_EQ(recorder().names(), expected);
  // The key events are leaves of "Key.Down" and "Key.Up" by name.
  Util::cEventNamed* down = input()->keyEvent(65, true);
  // The lines below dereference the pointer, so a null has to end the test here.
  ASSERT_NE(down, nullptr);
  EXPECT_STREQ(down->name(), "A");
  EXPECT_EQ(down->parent(), Util::cEvent::find("Key.Down"));
  EXPECT_EQ(Util::cEvent::find("Key.Up.Seperator"), input()->keyEvent(108, false));
}

TEST_F(InputHook, DroppedFilesFireByExtensionWithTheirFullPath) {
  // 416 characters in all, so a path cut to a shorter buffer would show up in the comparison.
  const std::string longPath = "/tmp/" + std::string(400, 'd') + "/model.VEXA";
  // The extension is matched without regard to case and taken after the last dot of the file name:
  // ".TXT" is a script, while ".tar.gz" counts as ".gz" and is unknown. The dot in "dir.v2"
  // belongs to a directory and gives no extension.
  EXPECT_EQ(window_.send(drop({"/data/a.TXT", "/data/b.dds", "/data/dir.v2/noext", longPath, "/x/run.scr",
                               "/x/clip.Mov", "/x/.hidden", "/x/archive.tar.gz"})),
            0);
  // One event per file, in the order of the list, at the (1, 1) that SetUp left.
  EXPECT_EQ(recorder().fired(),
            (std::vector<tFired>{
                {"Drop.File.Script", "x=1 y=1 qualifiers=0 file=/data/a.TXT", "Int Int UInt String"},
                {"Drop.File.Image", "x=1 y=1 qualifiers=0 file=/data/b.dds", "Int Int UInt String"},
                {"Drop.File.Unknown", "x=1 y=1 qualifiers=0 file=/data/dir.v2/noext", "Int Int UInt String"},
                {"Drop.File.Model", "x=1 y=1 qualifiers=0 file=" + longPath, "Int Int UInt String"},
                {"Drop.File.Script", "x=1 y=1 qualifiers=0 file=/x/run.scr", "Int Int UInt String"},
                {"Drop.File.Image", "x=1 y=1 qualifiers=0 file=/x/clip.Mov", "Int Int UInt String"},
                {"Drop.File.Unknown", "x=1 y=1 qualifiers=0 file=/x/.hidden", "Int Int UInt String"},
                {"Drop.File.Unknown", "x=1 y=1 qualifiers=0 file=/x/archive.tar.gz", "Int Int UInt String"},
            }));
  // A drop is consumed: the displaced procedure never sees it.
  EXPECT_TRUE(tPassed::kinds.empty());
}

TEST_F(InputHook, PositionsAreSignedAndWheelZeroFiresNothing) {
  window_.send(mouse(K::MouseMove, -30, -4));
  window_.send(mouse(K::MouseWheel, -30, -4, 0));
  // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int. A
  // button event carries no deltas, so the extreme position is reported as it stands.
  window_.send(mouse(K::RButtonDown, -2147483647 - 1, 2147483647));
  EXPECT_EQ(recorder().fired(),
            (std::vector<tFired>{
                {"Mouse.Move", "x=-30 y=-4 qualifiers=0 deltax=-31 deltay=-5", "Int Int UInt Int Int"},
                {"Mouse.Down.R", "x=-2147483648 y=2147483647 qualifiers=32", "Int Int UInt"},
            }));
}

TEST_F(InputHook, OnlyEventsWithListenersFire) {
  // The recorder from SetUp hears every input event, so it has to go before the effect of a single
  // listener can be seen.
  recorder().unlisten();
  // A listener on "Mouse.Down" alone hears the buttons and nothing else.
  Util::cRefPtr<cRecorder> narrow(new cRecorder);
  // The recorder is added to "Mouse.Down" and to the events below it, so one press calls it more
  // than once. It keeps the first call for each context, which leaves a single "Mouse.Down.M".
  narrow->listen({"Mouse.Down"});
  window_.send(key(K::KeyDown, 65));
  window_.send(mouse(K::MouseMove, 7, 7));
  window_.send(mouse(K::MButtonDown, 7, 7));
  window_.send(mouse(K::MouseWheel, 7, 7, 120));
  EXPECT_EQ(narrow->names(), (std::vector<std::string>{"Mouse.Down.M"}));
  narrow->unlisten();
  // With the wheel's "Up" unheard, a step up fires nothing at all.
  Util::cRefPtr<cRecorder> wheelDown(new cRecorder);
  wheelDown->listen({"Mouse.Wheel.Down"});
  window_.send(mouse(K::MouseWheel, 7, 7, 120));
  // Twice the usual step of 120 still fires one event.
  window_.send(mouse(K::MouseWheel, 7, 7, -240));
  EXPECT_EQ(wheelDown->names(), (std::vector<std::string>{"Mouse.Wheel.Down"}));
  wheelDown->unlisten();
}

TEST_F(InputHook, DetachPutsTheProcedureBackAndAttachingTwiceIsRefused) {
  EXPECT_TRUE(window_.dropAccept());
  // The failure counter is global, so the checks compare with its value at this point instead of
  // with zero.
  const unsigned failures = Util::assertFailures();
  Platform::cWindowHeadless other;
  // The second attach counts one failed assertion and changes neither window: the input stays on
  // window_, and the other window keeps its default procedure.
  input()->attach(&other);
  EXPECT_EQ(Util::assertFailures(), failures + 1);
  EXPECT_EQ(input()->window(), &window_);
  EXPECT_EQ(other.procedure(), &Platform::cWindow::procedureDefault);

  // TearDown detaches once more, so a detach without a window has to be harmless.
  input()->detach();
  EXPECT_EQ(window_.procedure(), &tPassed::procedure);
  EXPECT_FALSE(window_.dropAccept());
  window_.send(key(K::KeyDown, 65));
  EXPECT_TRUE(recorder().fired().empty());

  // The hook on a window that is not attached is a programming error; the
  // message is dropped rather than handled.
  other.procedureSet(&Util::cInput::windowHook);
  EXPECT_EQ(other.send(key(K::KeyDown, 65)), 0);
  EXPECT_EQ(Util::assertFailures(), failures + 2);
  EXPECT_TRUE(recorder().fired().empty());
}

TEST_F(InputHook, AListenerMayDetachTheInputWhileItRuns) {
  struct cDetach : Util::cAction {
    // Reaches the input through instance() because a local struct has no access to the fixture; it
    // is the same object as input().
    void execute(Util::cRefPtr<Util::cContext>&, Util::cEvent*) override { Util::cInput::instance()->detach(); }
  };
  Util::cRefPtr<Util::cAction> detach(new cDetach);
  Util::cEvent* event = Util::cEvent::find("Key.Down.B");
  event->add(detach, nullptr);
  // The result 42 shows that the hook still passes the message on after the listener has detached
  // it. The hook therefore can't depend on the attachment still being in place once the events
  // have fired.
  EXPECT_EQ(window_.send(key(K::KeyDown, 66)), 42);
  // The event is shared and outlives the test. An action left on it would detach the input at the
  // next press of B.
  event->remove(detach);
  EXPECT_EQ(input()->window(), nullptr);
  EXPECT_EQ(tPassed::kinds, (std::vector<K>{K::KeyDown}));
}

}  // namespace
}  // namespace Tarnwick::Test
