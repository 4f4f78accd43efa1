/*
 * Fires events whose listeners sit on a cActionDispatcherQueued, then checks what a later flush()
 * runs, in which order, and what it drops. The listeners come from record() and append to a log
 * local to the test, so an empty log after firing means the work is still waiting. The fixture
 * puts a virtual clock under the shared update clock, and clockAt() moves both to decide when
 * timed entries fall due.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/system/clock.h"
#include "tests/events/event_test_support.h"
#include "util/event/dispatcher.h"
#include "util/event/event.h"
#include "util/stream/stream.h"
#include "util/system/stopwatch.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;
using Test::cRecordAction;
using Test::tCall;
using Test::tags;

namespace {

// Holds the update clock at chosen times.
class cDispatcherTest : public testing::Test {
 protected:
  void SetUp() override { clock_.install(); }
  void TearDown() override {
    // The virtual clock goes first, then the tick: the other way round, the update clock would
    // keep the last virtual time for the test that runs next.
    clock_.uninstall();
    updateClock().tick();
  }
  void clockAt(uint32_t ms) {
    clock_.set(uint64_t(ms) * 1000000ull);
    updateClock().tick();
    ASSERT_EQ(uint32_t(updateClock().time()), ms);
  }
  Platform::cVirtualClock clock_;
};

cRefPtr<cAction> record(std::vector<tCall>& log, const char* tag, std::function<void()> also = {}) {
  return cRefPtr<cAction>(new cRecordAction(&log, tag, std::move(also)));
}

TEST_F(cDispatcherTest, QueuedRunsInDispatchOrderOnFlushIncludingEntriesAddedByTheFlush) {
  cActionDispatcherQueued queue("Queue");
  cEventNamed a("QA"), b("QB"), c("QC"), d("QD");
  std::vector<tCall> log;
  cRefPtr<cAction> ra = record(log, "A"), rb = record(log, "B"), rd = record(log, "D");
  // C fires D while the flush is running. D goes to the end of the same queue and this flush still
  // takes it, hence the count of 4 and then 0.
  cRefPtr<cAction> rc = record(log, "C", [&] { d.fireEmpty(); });
  a.add(ra, &queue);
  b.add(rb, &queue);
  c.add(rc, &queue);
  d.add(rd, &queue);
  a.fireEmpty();
  b.fireEmpty();
  c.fireEmpty();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(queue.flush(), 4);
  EXPECT_EQ(tags(log), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(log[0].from, &a);
  EXPECT_EQ(queue.flush(), 0);
}

TEST_F(cDispatcherTest, TimedEntriesWaitForTheirTimeAcrossTheClockWrap) {
  cActionDispatcherQueued queue("Timed");
  cEventNamed e("Timed");
  std::vector<tCall> log;
  cRefPtr<cAction> early = record(log, "early"), late = record(log, "late"), now = record(log, "now");

  const uint32_t start = 0xFFFFFF00u;  // 256 ms before the 32-bit clock wraps
  clockAt(start);
  cRefPtr<cContext> context(new cContext);
  // Queued first but due last, so the final order can only come from the due times. start + 500
  // wraps to 244, which a plain unsigned compare would take as long past at 4294967040.
  queue.dispatch(&e, late, context, Base::tTime(start + 500));   // due after the wrap
  queue.dispatch(&e, early, context, Base::tTime(start + 100));  // before it
  queue.dispatch(&e, now, context, Base::tTime(start - 10));     // already due

  EXPECT_EQ(queue.flush(), 1);
  EXPECT_EQ(tags(log), (std::vector<std::string>{"now"}));
  clockAt(start + 100);
  EXPECT_EQ(queue.flush(), 1);
  clockAt(start + 499);  // wrapped: 243
  EXPECT_EQ(queue.flush(), 0);
  clockAt(start + 500);
  EXPECT_EQ(queue.flush(), 1);
  EXPECT_EQ(tags(log), (std::vector<std::string>{"now", "early", "late"}));
}

// Every caller fires with `when` = 0: such an entry is due at the next
// flush whatever the 32-bit clock reads, also in the half of its range where
// 0 compared as a time would lie in the future.
TEST_F(cDispatcherTest, AtOnceIsDueAtAnyClockValue) {
  cActionDispatcherQueued queue("AtOnce");
  cEventNamed e("AtOnce");
  std::vector<tCall> log;
  cRefPtr<cAction> action = record(log, "x");
  e.add(action, &queue);
  // At 0x80001000 the signed distance from the clock to 0 is +0x7FFFF000, which reads as the
  // future; at 0x7FFFFF00 it is negative, which reads as the past.
  for (uint32_t ms : {0x7FFFFF00u, 0x80001000u, 0xFFFFFF00u}) {
    SCOPED_TRACE(ms);
    clockAt(ms);
    e.fireEmpty();
    EXPECT_EQ(queue.flush(), 1);
    EXPECT_EQ(queue.pending(), 0u);
  }
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(cDispatcherTest, EntryOfADeadEventIsDropped) {
  cActionDispatcherQueued queue("Dropping");
  std::vector<tCall> log;
  cRefPtr<cAction> action = record(log, "x");
  {
    cEventNamed shortLived("ShortLived");
    shortLived.add(action, &queue);
    shortLived.fireEmpty();
  }
  // The dead event's entry still counts until the flush reaches it, unlike a removed listener's,
  // which leaves the queue at once.
  EXPECT_EQ(queue.pending(), 1u);
  queue.flush();
  EXPECT_TRUE(log.empty());
}

// A listener removed while a run of it waits in a queue: the run is
// dropped, for a listener added by code as for one read from a file, which
// the event hands to the queue wrapped with the file's origin.
TEST_F(cDispatcherTest, AListenerRemovedBeforeTheFlushDoesNotRun) {
  cActionDispatcherQueued queue("Removing");
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "read from a file" : "added by code");
    std::vector<tCall> log;
    cEventNamed source("RemovingSource"), loaded;
    // The macro goes through the file empty. The recording action is put in after loading, into
    // what listenerAction() returns, so the cast needs that to be the macro itself and not its
    // wrapper.
    cRefPtr<cAction> macro(new cActionMacro);
    source.add(macro, &queue);
    cEvent& event = stored ? static_cast<cEvent&>(loaded) : source;
    if (stored) {
      Tarnwick::Test::roundTrip([&](cStream& s) { source.listenersSerialize(s); },
                                [&](cStream& s) { loaded.listenersSerialize(s); });
    }
    cRefPtr<cAction> listener = event.listenerAction(0);
    ASSERT_TRUE(listener);
    static_cast<cActionMacro*>(listener.get())->actions().push_back(record(log, "ran"));

    // A first full run shows that the listener works, so the missing second run can only come from
    // the removal.
    event.fireEmpty();
    EXPECT_EQ(queue.flush(), 1);
    EXPECT_EQ(tags(log), std::vector<std::string>{"ran"});

    event.fireEmpty();
    ASSERT_EQ(queue.pending(), 1u);
    event.remove(listener);
    EXPECT_EQ(queue.pending(), 0u);
    EXPECT_EQ(queue.flush(), 0);
    EXPECT_EQ(tags(log), std::vector<std::string>{"ran"}) << "the removed listener's run was dropped";
  }
}

TEST_F(cDispatcherTest, RegistryByName) {
  cActionDispatcher* immediate = cActionDispatcher::immediate();
  EXPECT_EQ(cActionDispatcher::find("Immediate"), immediate);
  auto first = std::make_unique<cActionDispatcherQueued>("Twin");
  cActionDispatcherQueued second("Twin");
  EXPECT_EQ(cActionDispatcher::find("Twin"), first.get());
  first.reset();
  // The second Twin is alive but does not move up into the name that the first one held.
  EXPECT_EQ(cActionDispatcher::find("Twin"), nullptr);
  EXPECT_EQ(cActionDispatcher::immediate()->flush(), 0);
}

TEST_F(cDispatcherTest, PendingEntriesAreDiscardedWithTheQueue) {
  std::vector<tCall> log;
  cEventNamed e("Discard");
  cRefPtr<cAction> action = record(log, "x");
  {
    cActionDispatcherQueued queue("Discarding");
    e.add(action, &queue);
    e.fireEmpty();
    e.clear();
  }
  EXPECT_TRUE(log.empty());
  // Only the local reference is left: the event and the queue have both let go of the action.
  EXPECT_EQ(action->count(), 1);
}

}  // namespace
