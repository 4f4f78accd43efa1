#include <gtest/gtest.h>

#include <memory>

#include "tests/events/event_test_support.h"
#include "util/event/dispatcher.h"
#include "util/event/event.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;
using Test::cRecordAction;
using Test::tCall;
using Test::tags;

namespace {

cRefPtr<cAction> record(std::vector<tCall>& log, const char* tag, std::function<void()> also = {}) {
  return cRefPtr<cAction>(new cRecordAction(&log, tag, std::move(also)));
}

TEST(Events, FiringBubblesToTheParentsWithEachListenersOwnEvent) {
  cEventNamed mouse("Mouse"), down("Mouse", "Down"), left("Mouse.Down", "L");
  EXPECT_EQ(left.fullName(), "Mouse.Down.L");
  EXPECT_EQ(cEvent::find("Mouse.Down.L"), &left);
  EXPECT_EQ(left.parent(), &down);
  EXPECT_EQ(down.parent(), &mouse);

  std::vector<tCall> log;
  cRefPtr<cAction> onLeft = record(log, "L"), onDown = record(log, "Down"), onMouse = record(log, "Mouse");
  mouse.add(onMouse, nullptr);
  down.add(onDown, nullptr);
  left.add(onLeft, nullptr);
  cRefPtr<cContext> context(new cContext);
  cRefPtr<cContext> result = left.fireNow(context);
  EXPECT_EQ(result, context);
  ASSERT_EQ(tags(log), (std::vector<std::string>{"L", "Down", "Mouse"}));
  EXPECT_EQ(log[0].from, &left);
  EXPECT_EQ(log[1].from, &down);
  EXPECT_EQ(log[2].from, &mouse);
  for (const tCall& c : log) EXPECT_EQ(c.context, context.get());

  // No listener of its own: it still bubbles.
  log.clear();
  cEventNamed right("Mouse.Down", "R");
  right.fireEmpty();
  EXPECT_EQ(tags(log), (std::vector<std::string>{"Down", "Mouse"}));
  EXPECT_FALSE(right.hasListeners(false));
  EXPECT_TRUE(right.hasListeners(true));
}

TEST(Events, OrderDuplicatesAndRemoval) {
  cEventNamed e("Order");
  std::vector<tCall> log;
  cRefPtr<cAction> a = record(log, "a"), b = record(log, "b");
  e.add(a, nullptr);
  e.add(b, nullptr);
  e.add(a, nullptr);
  EXPECT_EQ(e.listenerCount(), 3u);
  EXPECT_EQ(e.listenerAction(1), b);
  EXPECT_FALSE(e.listenerAction(3));
  e.fireEmpty();
  EXPECT_EQ(tags(log), (std::vector<std::string>{"a", "b", "a"}));
  e.remove(a);
  EXPECT_EQ(e.listenerCount(), 1u);
  cRefPtr<cAction> stranger = record(log, "x");
  e.remove(stranger);
  EXPECT_EQ(e.listenerCount(), 1u);

  cEventNamed never("Never");
  EXPECT_FALSE(never.listenerAction(0));
}

TEST(Events, ListenersChangedWhileFiring) {
  cEventNamed e("Changing");
  std::vector<tCall> log;
  cRefPtr<cAction> self, victim, late = record(log, "late");
  cAction* selfRaw = nullptr;
  self = record(log, "self", [&] {
    cRefPtr<cAction> me(selfRaw);
    e.remove(me);
  });
  selfRaw = self.get();
  cRefPtr<cAction> adder = record(log, "adder", [&] { e.add(late, nullptr); });
  cRefPtr<cAction> killer = record(log, "killer", [&] { e.remove(victim); });
  victim = record(log, "victim");
  e.add(self, nullptr);
  e.add(adder, nullptr);
  e.add(killer, nullptr);
  e.add(victim, nullptr);
  self = nullptr;  // only the event holds it now: it must survive its own removal
  e.fireEmpty();
  // The self-removing listener did not stop the others; the one removed
  // before its turn did not run; the one added waits for the next firing.
  EXPECT_EQ(tags(log), (std::vector<std::string>{"self", "adder", "killer"}));
  EXPECT_EQ(e.listenerCount(), 3u);  // adder, killer, late
  log.clear();
  e.fireEmpty();
  EXPECT_EQ(tags(log), (std::vector<std::string>{"adder", "killer", "late"}));
}

TEST(Events, EventDestroyedByItsOwnListener) {
  auto owner = std::make_unique<cEventNamed>("Doomed");
  std::vector<tCall> log;
  cRefPtr<cAction> killer = record(log, "killer", [&] { owner.reset(); });
  cRefPtr<cAction> after = record(log, "after");
  owner->add(killer, nullptr);
  owner->add(after, nullptr);
  owner->fireEmpty();
  EXPECT_EQ(tags(log), (std::vector<std::string>{"killer"}));
  EXPECT_FALSE(owner);
}

TEST(Events, UnknownNamesGiveTheDummy) {
  cEvent* dummy = cEvent::find("No.Such.Event");
  ASSERT_TRUE(dummy);
  EXPECT_EQ(dummy->fullName(), "Dummy");
  std::vector<tCall> log;
  cRefPtr<cAction> a = record(log, "a");
  dummy->add(a, nullptr);
  EXPECT_EQ(dummy->listenerCount(), 0u);
  dummy->fireEmpty();
  EXPECT_TRUE(log.empty());
}

TEST(Events, NamesAndTheIndex) {
  cEventNamed drop("Drop"), file("Drop", "File"), image("Drop.File", "Image");
  EXPECT_EQ(cEvent::find("Drop.File"), &file);
  EXPECT_EQ(cEvent::find("Drop.File.Image"), &image);
  EXPECT_EQ(image.parent(), &file);

  // Built under a nested parent, only the parent's leaf name is kept.
  cEventNamed scene("Scene"), link("Scene", "Link");
  cEventNamed click(&link, "Click");
  EXPECT_EQ(click.fullName(), "Link.Click");
  EXPECT_EQ(click.parent(), &link);

  // First registration wins; a namesake leaves the first one registered.
  auto second = std::make_unique<cEventNamed>("Drop");
  EXPECT_EQ(cEvent::find("Drop"), &drop);
  second.reset();
  EXPECT_EQ(cEvent::find("Drop"), &drop);

  // Renaming leaves the old name.
  cEventNamed renamed("OldName");
  renamed.namesSet("New", "Name");
  EXPECT_EQ(cEvent::find("OldName")->fullName(), "Dummy");
  EXPECT_EQ(cEvent::find("New.Name"), &renamed);

  // Loading names an event without touching the index; the entry it held
  // still goes with it, and the loaded name stays its owner's.
  cEventNamed source("Other", "Names");
  auto loaded = std::make_unique<cEventNamed>("Registered");
  Tarnwick::Test::roundTrip([&](cStream& s) { source.serialize(s); }, [&](cStream& s) { loaded->serialize(s); });
  EXPECT_EQ(loaded->fullName(), "Other.Names");
  EXPECT_EQ(cEvent::find("Registered"), loaded.get());
  loaded.reset();
  EXPECT_EQ(cEvent::find("Registered"), cEvent::find("NoSuchEvent"));
  EXPECT_EQ(cEvent::find("Other.Names"), &source);

  // A parent that appears later is found then.
  cEventNamed orphan("Later", "Child");
  EXPECT_EQ(orphan.parent(), nullptr);
  auto later = std::make_unique<cEventNamed>("Later");
  EXPECT_EQ(orphan.parent(), later.get());
  // A parent that goes (with the plug-in that made it) is not kept: the
  // one made next under the name takes its place.
  later.reset();
  EXPECT_EQ(orphan.parent(), nullptr);
  cEventNamed again("Later");
  EXPECT_EQ(orphan.parent(), &again);
}

TEST(Events, ListenerListSavesAndLoads) {
  cActionDispatcherQueued scene("Scene");
  cEventNamed source("Source");
  cRefPtr<cAction> a(new cActionPrint("a")), b(new cActionPrint("b"));
  source.add(a, nullptr);
  source.add(b, &scene);
  source.add(a, &scene);

  cEventNamed target;
  Tarnwick::Test::roundTrip([&](cStream& s) { source.serialize(s); }, [&](cStream& s) { target.serialize(s); });
  EXPECT_EQ(target.fullName(), "Source");
  EXPECT_EQ(cEvent::find("Source"), &source);  // loading does not register
  ASSERT_EQ(target.listenerCount(), 3u);
  EXPECT_EQ(target.listenerAction(0)->toString(), "ActionPrint(\"a\")");
  EXPECT_EQ(target.listenerAction(1)->toString(), "ActionPrint(\"b\")");
  EXPECT_EQ(target.listenerAction(0), target.listenerAction(2));

  // The queued listeners came back on "Scene": they wait for its flush.
  cRefPtr<cContext> context(new cContext);
  target.fireNow(context);
  EXPECT_EQ(scene.pending(), 2u);
  EXPECT_EQ(scene.flush(), 2);

  // An event without a list saves a 0 flag and loads without one.
  cEventNamed bare;
  Tarnwick::Test::roundTrip([&](cStream& s) { bare.listenersSerialize(s); }, [&](cStream& s) { target.listenersSerialize(s); });
  EXPECT_EQ(target.listenerCount(), 0u);
}

TEST(Events, UnknownDispatcherNameLoadsAsImmediate) {
  cEventNamed target;
  std::vector<tCall> log;
  {
    cActionDispatcherQueued gone("Gone");
    cEventNamed source("WithGone");
    cRefPtr<cAction> a(new cActionPrint("a"));
    source.add(a, &gone);
    Tarnwick::Test::roundTrip([&](cStream& s) { source.listenersSerialize(s); },
                    [&](cStream& s) {
                      // Loaded after the dispatcher is gone.
                      gone.~cActionDispatcherQueued();
                      new (&gone) cActionDispatcherQueued("Other");
                      target.listenersSerialize(s);
                    });
  }
  ASSERT_EQ(target.listenerCount(), 1u);
}

}  // namespace
