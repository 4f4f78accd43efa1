/*
 * Checks two kinds of action that events run: commands kept under a name in a process-wide index,
 * and actions that call a method of the object owning them. The command tests build static
 * commands, find them by name or position, run some and compare the exact debug text, or send them
 * through a stream. The member tests share cListener, whose actions find their event by name, so
 * an event has to exist before a listener names it. Static commands outlive the test that builds
 * them, so the index holds more or less depending on what ran before.
 */
#include <gtest/gtest.h>

#include "tests/support/debug_capture.h"
#include "platform/system/debug_output.h"
#include "tests/events/event_test_support.h"
#include "util/event/builtin.h"
#include "util/event/member_action.h"
#include "util/system/log.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;
using Test::cRecordAction;
using Test::tCall;

namespace {


// Body for commands whose indexing, listing or saving is under test; no test here runs one of
// them.
void nothing(cRefPtr<cContext>&, cEvent*) {}

TEST(Builtin, EnteringCommandsAreAnnouncedAndFirstNameWins) {
  std::vector<tCall> log;
  std::vector<std::string> announced;
  cRefPtr<cAction> listener(new cRecordAction(&log, "add"));
  // The listener must be in place before the statics below are built, because a command is
  // announced as it enters the index. They are built when control reaches them, between this add
  // and the remove.
  builtinAddEvent()->add(listener, nullptr);

  static cActionBuiltin first("zz-first", "first help", &nothing);
  static cActionBuiltin second("zz-first", "second help", &nothing);
  builtinAddEvent()->remove(listener);

  // Two commands were built, but the second found its name taken and stayed out of the index, so
  // only one was announced.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].from, builtinAddEvent());
  ASSERT_EQ(log[0].context->argumentCount(), 1);
  std::string name;
  cRefPtr<cValue> value = log[0].context->argument("name");
  value->get(name);
  EXPECT_EQ(name, "zz-first");
  EXPECT_EQ(cActionBuiltin::find("zz-first").get(), &first);
  EXPECT_TRUE(first.indexed());
  EXPECT_FALSE(second.indexed());

  // A static command is never deleted through its count.
  { cRefPtr<cActionBuiltin> p(&second); }
  // A reference has come and gone by now; the count is below zero and the object is still usable,
  // as reading its help text shows.
  EXPECT_LT(second.count(), 0);
  EXPECT_STREQ(second.help(), "second help");
}

TEST(Builtin, HelpListsSortedCommandsInTheExactFormat) {
  // Called first so that these commands are in the index whichever tests ran before.
  commandHelp();
  commandEvents();
  commandActionTest();
  commandActionTest1();
  static cActionBuiltin extra("aaa-first", "Sorts first", &nothing);
  cLogManager::instance();  // its first lookup leaves a line of its own
  Tarnwick::Test::cDebugCapture out;
  cRefPtr<cContext> context(new cContext);
  commandHelp()->execute(context, nullptr);
  // Taken from the live index, since statics of other tests may be listed too.
  const int n = cActionBuiltin::commandCount();
  std::string expected = formatString("%d builtin actions:\n", n);
  for (int i = 0; i < n; ++i) {
    cRefPtr<cActionBuiltin> c = cActionBuiltin::at(i);
    expected += formatString("%3d: %-32s %s\n", i, c->name(), c->help());
  }
  EXPECT_EQ(out.text(), expected);
  // A literal row guards the padding, which the loop above would otherwise only compare with its
  // own format: "aaa-first" has 9 characters, so 23 spaces fill the 32 columns and one more
  // separates the help. Index 0 shows the sorting, as this command was built after the four above.
  // The row for help is matched without its index, which depends on what else is listed.
  EXPECT_NE(out.text().find("  0: aaa-first                        Sorts first\n"), std::string::npos);
  EXPECT_NE(out.text().find(": help                             List the built in commands\n"), std::string::npos);
}

TEST(Builtin, ActionTestDumpsContextAndSource) {
  commandActionTest();
  cEventNamed keyDown("Key", "Down");
  cRefPtr<cContext> context(new cContext(cValueOf<kValueInt, cValueNamed>::create("vkey", 65)));
  cLogManager::instance();  // its first lookup leaves a line of its own
  Tarnwick::Test::cDebugCapture out;
  cRefPtr<cAction> command = cActionBuiltin::find("actiontest");
  ASSERT_TRUE(command);
  keyDown.add(command, nullptr);
  // The command runs twice with one context. The event passes itself as the source, which adds the
  // From[Key.Down] part; the direct call passes null, and the part is left out.
  keyDown.fireNow(context);
  command->execute(context, nullptr);
  keyDown.remove(command);
  const std::string text = context->toString();
  EXPECT_EQ(out.text(), "actiontest: " + text + " From[Key.Down]\nactiontest: " + text + "\n");
}

TEST(Builtin, SavedCommandLoadsAsTheIndexedObject) {
  commandHelp();
  cRefPtr<cSerializable> saved(cActionBuiltin::find("help").get());
  ASSERT_TRUE(saved);
  cRefPtr<cSerializable> loaded, unknown;
  static cActionBuiltin gone("zz-not-indexed-later", "", &nothing);
  // Both commands are written while indexed. The reader removes the second between the two reads,
  // so the first still finds its object.
  Tarnwick::Test::roundTrip(
      [&](cStream& s) {
        serializeObjectWrite(s, saved);
        serializeObjectWrite(s, cRefPtr<cSerializable>(&gone));
      },
      [&](cStream& s) {
        serializeObjectRead(s, loaded);
        // The second command is no longer indexed when the stream loads.
        cGlobalIndex<cActionBuiltin>::instance()->remove("zz-not-indexed-later", &gone);
        serializeObjectRead(s, unknown);
      });
  // Loading gives back the very object in the index, not a copy; a command no longer found there
  // loads as null instead of failing the stream.
  EXPECT_EQ(loaded, saved);
  EXPECT_FALSE(unknown);
}

TEST(Builtin, ArgumentReaderExtractsItsText) {
  cContext context(cContext::tArguments{cValueOf<kValueString, cValueNamed>::create("file", std::string("a.vexa"))});
  std::string file = "previous", other = "kept";
  tArgument reader(&context, "file");
  reader >> file;
  EXPECT_EQ(file, "a.vexa");
  EXPECT_FALSE(reader.failed);
  // An argument that isn't there sets failed and leaves the target alone, so a caller can fill in
  // a default first.
  tArgument missing(&context, "name");
  missing >> other;
  EXPECT_EQ(other, "kept");
  EXPECT_TRUE(missing.failed);
}

// An engine object that listens with its own methods.
class cListener {
 public:
  // bound_ joins the named event at once, unbound_ belongs to none, and queued_ exists only when a
  // queue is given. A listener with a queue therefore adds two entries to its event.
  explicit cListener(const char* event, cActionDispatcher* queue = nullptr)
      : bound_(event, this, &cListener::onEvent), unbound_(this, &cListener::onVoid) {
    if (queue) queued_ = std::make_unique<cActionMemberVoid<cListener>>(event, queue, this, &cListener::onVoid);
  }
  void onEvent(cRefPtr<cContext>& context, cEvent* from) {
    // Plain pointers that hold no reference: compare them only, while the test itself keeps the
    // context and event.
    lastContext = context.get();
    lastFrom = from;
    ++calls;
  }
  void onVoid() { ++voidCalls; }

  // Held by value, so the listener owns the action's memory; destroying the listener has to take
  // the action off its event.
  cActionMember<cListener> bound_;
  cActionMemberVoid<cListener> unbound_;
  std::unique_ptr<cActionMemberVoid<cListener>> queued_;
  cContext* lastContext = nullptr;
  cEvent* lastFrom = nullptr;
  int calls = 0, voidCalls = 0;
};

TEST(MemberActions, CallTheirMethodAndLeaveTheEventWithTheirOwner) {
  cEventNamed event("Member");
  {
    cListener listener("Member");
    EXPECT_EQ(event.listenerCount(), 1u);
    cRefPtr<cContext> context(new cContext);
    event.fireNow(context);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.lastContext, context.get());
    EXPECT_EQ(listener.lastFrom, &event);
    { cRefPtr<cAction> p(&listener.unbound_); }  // a count of 0 deletes nothing
    EXPECT_EQ(listener.unbound_.count(), -2);
  }
  EXPECT_EQ(event.listenerCount(), 0u);
  // Would call into the destroyed listener if the event still kept its action.
  event.fireEmpty();
}

TEST(MemberActions, QueuedVoidRunsOnFlushAndUnknownEventNeverRuns) {
  cEventNamed event("MemberQueued");
  cActionDispatcherQueued queue("MemberQueue");
  cListener listener("MemberQueued", &queue);
  // bound_ runs during the firing, while queued_ only puts an entry in the queue; voidCalls stays
  // 0 until the flush.
  event.fireEmpty();
  EXPECT_EQ(listener.voidCalls, 0);
  EXPECT_EQ(queue.flush(), 1);
  EXPECT_EQ(listener.voidCalls, 1);

  cListener lost("No.Such.Member.Event");
  // A name no event has binds to the event called Dummy, so this listener doesn't add to the count
  // below, which is bound_ and queued_ of the first one.
  EXPECT_EQ(lost.bound_.event()->fullName(), "Dummy");
  EXPECT_EQ(event.listenerCount(), 2u);
}

TEST(MemberActions, OwnerDestroyedWhileItsActionWaitsInAQueueLeavesNothingBehind) {
  cEventNamed event("MemberWaiting");
  cActionDispatcherQueued queue("MemberWaitingQueue");
  auto listener = std::make_unique<cListener>("MemberWaiting", &queue);
  event.fireEmpty();
  event.fireEmpty();
  cRefPtr<cAction> other(new cRecordAction(nullptr, "other", [] {}));
  cRefPtr<cContext> context(new cContext);
  queue.dispatch(&event, other, context, 0);
  // Two firings queued one entry each for queued_, and the direct dispatch added the third.
  // Destroying the listener drops its two and leaves the other.
  EXPECT_EQ(queue.pending(), 3u);
  listener.reset();
  EXPECT_EQ(queue.pending(), 1u) << "only the owner's entries go";
  EXPECT_EQ(queue.flush(), 1);

  // A queue that went before the listener's owner is not asked.
  auto gone = std::make_unique<cActionDispatcherQueued>("MemberWaitingGone");
  listener = std::make_unique<cListener>("MemberWaiting", gone.get());
  gone.reset();
  listener.reset();
}

TEST(MemberActions, OwnerDestroyedByAnotherListenerDuringFiring) {
  cEventNamed event("MemberDying");
  auto victim = std::make_unique<cListener>("MemberDying");
  std::vector<tCall> log;
  cRefPtr<cAction> killer(new cRecordAction(&log, "killer", [&] { victim.reset(); }));
  // The killer runs first: the victim's member action leaves the list
  // before its turn and is never touched again.
  cEventNamed other("MemberDyingFirst");
  // The first victim joined ahead of the killer. Emptying the list and adding the killer before a
  // new victim puts the killer in front.
  event.clear();
  event.add(killer, nullptr);
  // The new listener joins the event before the assignment destroys the old one, whose action is
  // already off the list.
  victim = std::make_unique<cListener>("MemberDying");
  event.fireEmpty();
  EXPECT_FALSE(victim);
  // The killer is the one left.
  EXPECT_EQ(event.listenerCount(), 1u);
}

TEST(MemberActions, SavingLogsAndWritesNothing) {
  // Built before the capture starts, so nothing its construction may log gets into the compared
  // text.
  cListener listener("Member.Save");
  cLogManager::instance();  // its first lookup leaves a line of its own
  Tarnwick::Test::cDebugCapture out;
  Tarnwick::Test::roundTrip([&](cStream& s) { listener.unbound_.serialize(s); }, [](cStream&) {});
  EXPECT_EQ(out.text(), "Cannot serialize cActionMemberVoid\n");
}

}  // namespace
