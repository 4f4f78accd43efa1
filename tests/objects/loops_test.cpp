// Loops of actions let go of by whatever lets go of them last: a component
// that goes, a firing that ends, a list cleared while it fires, a queue's
// flush, a plain reference. Each loop is a macro that lists itself, so that
// only its own entry holds it once its holders are gone, and a probe that
// counts its own going.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "util/event/action.h"
#include "util/event/dispatcher.h"
#include "util/event/event.h"
#include "util/object/component.h"
#include "util/stream/stream.h"

namespace {

using namespace Tarnwick::Util;

class cProbe final : public cAction {
 public:
  explicit cProbe(int& gone) : gone_(gone) {}
  ~cProbe() override { ++gone_; }
  void execute(cRefPtr<cContext>&, cEvent*) override {}

 private:
  int& gone_;
};

// Runs one step of a test when a macro reaches it.
class cStep final : public cAction {
 public:
  explicit cStep(std::function<void()> step) : step_(std::move(step)) {}
  void execute(cRefPtr<cContext>&, cEvent*) override { step_(); }

 private:
  std::function<void()> step_;
};

// A component with one event, stored with it as a node stores its events.
class cHolder : public cComponent {
  TW_COMPONENT(cHolder)

 public:
  cStream& serialize(cStream& stream) override {
    cComponent::serialize(stream);
    return event_.listenersSerialize(stream);
  }
  cEvent* event() { return &event_; }

 private:
  cEventNamed event_;
};

// The same with the flag byte of its description set, as registrations
// such as Material and Label set it; nothing reads the byte.
class cHolderFlagged final : public cHolder {
  TW_COMPONENT(cHolderFlagged)
};

cComponentDescription cHolder::description_("LoopsHolder", &cComponent::description_, nullptr);
cComponentDescription cHolderFlagged::description_("LoopsHolderFlagged", &cHolder::description_, nullptr, nullptr, 1);

// A macro that runs `step` (when given), then a probe counting into
// `gone`, then itself.
cRefPtr<cAction> loop(int& gone, std::function<void()> step = {}) {
  cRefPtr<cActionMacro> macro(new cActionMacro);
  if (step) macro->actions().emplace_back(new cStep(std::move(step)));
  macro->actions().emplace_back(new cProbe(gone));
  macro->actions().emplace_back(macro);
  return cRefPtr<cAction>(macro);
}

// Fires `event` with a new context.
void fire(cEvent* event) {
  cRefPtr<cContext> context(new cContext);
  event->fireNow(context);
}

TEST(Loops, AComponentDestroyedByItsOwnHandlerLetsGoOfTheLoopWhenTheFiringEnds) {
  int gone = 0;
  cRefPtr<cHolder> holder(new cHolder);
  cRefPtr<cAction> listener = loop(gone, [&holder] { holder = nullptr; });
  holder->event()->add(listener, nullptr);
  listener = nullptr;
  fire(holder->event());
  EXPECT_FALSE(holder);
  EXPECT_EQ(gone, 1);
}

TEST(Loops, AnEventClearedWhileItFiresLetsGoOfTheLoopWhenTheFiringEnds) {
  int gone = 0;
  cRefPtr<cHolder> holder(new cHolder);
  cEvent* event = holder->event();
  cRefPtr<cAction> listener = loop(gone, [event] { event->clear(); });
  event->add(listener, nullptr);
  listener = nullptr;
  fire(event);
  EXPECT_EQ(event->listenerCount(), 0u);
  EXPECT_EQ(gone, 1);
}

TEST(Loops, ALoopQueuedWhenItsComponentGoesGoesWithTheFlush) {
  int gone = 0;
  cActionDispatcherQueued queue("LoopsQueue");
  cRefPtr<cHolder> holder(new cHolder);
  cRefPtr<cAction> listener = loop(gone);
  holder->event()->add(listener, &queue);
  listener = nullptr;
  fire(holder->event());
  holder = nullptr;
  EXPECT_EQ(gone, 0) << "the queue holds it";
  EXPECT_EQ(queue.flush(), 1);
  EXPECT_EQ(gone, 1);
}

// Whatever else held the loop, it goes when the last of them lets go, and
// not before; a loop that a component held goes with it, whatever the flag
// byte of the component's description.
TEST(Loops, TheLastHolderToLetGoTakesTheLoopWithIt) {
  struct tCase {
    const char* name;
    cHolder* (*make)();
  };
  const tCase holders[] = {
      {"a component", [] { return new cHolder; }},
      {"a component whose description's flag byte is 1", []() -> cHolder* { return new cHolderFlagged; }},
  };
  for (const tCase& c : holders) {
    for (const bool kept : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (kept ? ", then a plain reference" : ""));
      int gone = 0;
      cRefPtr<cHolder> holder(c.make());
      cRefPtr<cAction> listener = loop(gone);
      holder->event()->add(listener, nullptr);
      if (!kept) listener = nullptr;
      holder = nullptr;
      EXPECT_EQ(gone, kept ? 0 : 1);
      listener = nullptr;
      EXPECT_EQ(gone, 1);
    }
  }
}

// Switched off, releases note nothing: the loop stays, as it would with
// no collection at all, until a holder that follows everything it was
// given lets go of it.
TEST(Loops, SwitchedOffReleasesLeaveLoopsToExplicitCollection) {
  int gone = 0;
  cRefPtr<cAction> listener = loop(gone);
  cRefPtr<cAction> kept = listener;
  cRefCount::loopsCollectSet(false);
  listener = nullptr;
  cRefCount::loopsCollectSet(true);
  EXPECT_EQ(gone, 0);
  serializeLoopsRelease(std::move(kept));
  EXPECT_EQ(gone, 1);
}

}  // namespace
