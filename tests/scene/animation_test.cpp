// Timelines, keyframe animations, evaluators and the scene's transport,
// driven by a virtual clock. The evaluators' transforms are checked against
// GLM.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/system/clock.h"
#include "scene/animation/evaluator.h"
#include "scene/animation/timeline.h"
#include "scene/core/node.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/vector_file.h"
#include "util/stream/stream.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Base::cMatrix4;
using Base::cQuaternion;
using Base::cVector3;
using Base::tTime;
using Util::cStream;
using Util::updateClock;

// Counts the changes of one attribute of the components it watches.
class cCountingObserver : public Util::cAttributeObserver {
 public:
  explicit cCountingObserver(const char* attribute) : attribute_(attribute) {}
  // Every notification under this name is counted, whether or not the value differs, so the tests
  // can tell evaluators that always notify from those that notify on a change.
  void attributeChanged(const cRefPtr<Util::cComponent>&, int, const Util::cAttributeDescription* d, int) override {
    if (std::string(d->name()) == attribute_) ++count;
  }
  int count = 0;

 private:
  std::string attribute_;
};

// A scene, a virtual world clock at 100 s and helpers to move it.
class cClockTest : public cSceneTest {
 protected:
  void SetUp() override {
    // The virtual clock must be in place and read once before the scene is made, so that the
    // scene's own timeline starts from 100 s and not from the real time. TearDown goes the other
    // way round and destroys the scene while the virtual clock still runs.
    clock_.install();
    updateClock().tick();
    cSceneTest::SetUp();
  }
  void TearDown() override {
    cSceneTest::TearDown();
    clock_.uninstall();
  }
  int32_t now() { return updateClock().nowMs(); }
  // Moving the virtual clock is followed by a tick, because the timelines go by the update clock's
  // last reading.
  void advance(int ms) {
    clock_.advanceMs(ms);
    updateClock().tick();
  }
  // One update of the timeline as if `elapsed` ms had passed since its last.
  static void step(cTimeline& t, int64_t elapsed) {
    // The clock stays put and only the previous time is moved back. When more has elapsed than the
    // clock shows, as with 2400123 ms at 100000 ms, the result is negative and wraps in 32 bits;
    // the timeline's subtraction wraps back to the same distance.
    t.updateSelf(tTime(uint32_t(int64_t(updateClock().nowMs()) - elapsed)));
  }

  // The clock counts nanoseconds: 100000 ms times 1000000 is 100 s. The product is far beyond 32
  // bits, hence the unsigned long long factors.
  Platform::cVirtualClock clock_{100000ull * 1000000ull};
};

// Speed is in thousandths: at 1000 the input moves one millisecond for each that elapses. The
// output isn't set, so it stays 0 until the first update that moves the timeline.
cRefPtr<cTimeline> timeline(int in, int out, int input, bool loop, bool bounce = false, int speed = 1000) {
  cRefPtr<cTimeline> t(new cTimeline("T"));
  t->inSet(tTime(uint32_t(in)));
  t->outSet(tTime(uint32_t(out)));
  t->inputSet(tTime(uint32_t(input)));
  t->loopSet(loop);
  t->bounceSet(bounce);
  t->speedSet(speed);
  t->enabledSet(true);
  return t;
}

// With seven arguments the order is bounce, reverse, speed, while the sixth argument of the
// shorter form is the speed.
cRefPtr<cTimeline> timeline(int in, int out, int input, bool loop, bool bounce, bool reverse, int speed) {
  cRefPtr<cTimeline> t = timeline(in, out, input, loop, bounce, speed);
  t->reverseSet(reverse);
  return t;
}

// The output times each step of the last update crossed, "[low,high]",
// with "b" when the output fell.
std::string crossingsText(const cTimeline& t) {
  // A loop from 990 to 1020 gives "[990,999] [0,19]", and the same step with a bounce gives
  // "[990,999] [980,999]b".
  std::string text;
  for (const tTimelineCrossing& c : t.crossings())
    text += (text.empty() ? "" : " ") + ("[" + std::to_string(c.low) + "," + std::to_string(c.high) + "]") +
            (c.backward ? "b" : "");
  return text;
}

TEST_F(cClockTest, TimelineAdvances) {
  // input2 is the running position, which isn't wrapped, and output is its place between in and
  // out: 990 + 30 gives 1020, which is 20 when looping and 980 when bouncing.
  struct tRow {
    const char* what;
    int in, out, input;
    bool loop, bounce, reverse;
    int speed, elapsed;
    int input2, output;
    bool enabled;
    // A crossing includes the time a step starts from and leaves out the one it arrives at, so
    // that the next update can't pass the same time twice. From 990 by 30 ms the last time crossed
    // is 19, while the output is already 20.
    size_t crossings;
    const char* crossed;  // checked when given
  };
  // A reversed cycle crosses the times a forward one crosses, mirrored
  // (t becomes 999 - t for in 0, out 1000); its output is in + len - r.
  // clang-format off
  const tRow rows[] = {
      {"plays once and stops past the end", 0, 1000, 990, false, false, false, 1000, 30, 1020, 990, false, 1,
       "[990,999]"},
      {"loops",                             0, 1000, 990, true,  false, false, 1000, 30, 1020, 20,  true,  2,
       "[990,999] [0,19]"},
      {"bounces back",                      0, 1000, 990, false, true,  false, 1000, 30, 1020, 980, true,  2,
       "[990,999] [980,999]b"},
      {"a step ending on the boundary",     0, 1000, 990, true,  false, false, 1000, 10, 1000, 999, true,  1,
       "[990,999]"},
      {"speed 100 at 8 ms frames",          0, 1000, 500, true,  false, false, 100,  8,  500,  0,   true,  0, ""},
      {"backwards below 0",                 0, 1000, 0,   true,  false, false, -1000, 30, -30, 970, true,  2,
       "[0,0]b [971,999]b"},
      {"backwards to exactly -len",         0, 1000, 0,   true,  false, false, -1000, 1000, -1000, 999, true, 2,
       "[0,0]b [1,999]b"},
      {"2500 ms in three steps",            0, 1000, 0,   true,  false, false, 1000, 2500, 2500, 500, true, 3,
       "[0,999] [0,999] [0,499]"},
      {"from an offset in",                 200, 1200, 990, true, false, false, 1000, 30, 1020, 220, true, 2,
       "[1190,1199] [200,219]"},
      {"in equals out",                     500, 500, 0,  true,  false, false, 1000, 30, 0,    500, false, 0, ""},
      {"out below in",                      900, 500, 0,  true,  false, false, 1000, 30, 0,    900, false, 0, ""},
      {"40 minutes in one update",          0, 1000, 0,   true,  false, false, 1000, 2400123, 2400123, 123, true, 2401,
       nullptr},
      {"reversed, one whole cycle",         0, 1000, 0,   true,  false, true,  1000, 1000, 1000, 1,   true,  1,
       "[0,999]b"},
      {"reversed, over the boundary",       0, 1000, 990, true,  false, true,  1000, 30, 1020, 980, true,  2,
       "[0,9]b [980,999]b"},
      {"reversed, from an offset in",       200, 1200, 990, true, false, true, 1000, 30, 1020, 1180, true, 2,
       "[200,209]b [1180,1199]b"},
      {"reversed, backwards below 0",       0, 1000, 0,   true,  false, true,  -1000, 30, -30, 30,  true,  2,
       "[999,999] [0,28]"},
      {"reversed, bouncing forward again",  0, 1000, 990, false, true,  true,  1000, 30, 1020, 20,  true,  2,
       "[0,9]b [0,19]"},
  };
  // clang-format on
  for (const tRow& row : rows) {
    cRefPtr<cTimeline> t = timeline(row.in, row.out, row.input, row.loop, row.bounce, row.reverse, row.speed);
    // At speed 100, 8 ms come to 0.8 ms, which is cut to 0: the input stays at 500 and nothing is
    // crossed. A timeline that plays once keeps its old output, 990, when it passes its end, and
    // is disabled. Landing exactly on 1000 isn't past the end; the output is then 999, the last
    // time of the cycle.
    step(*t, row.elapsed);
    // The time type is unsigned, so a position below 0 comes back as a large number. The casts
    // turn it into -30 again for the comparison.
    EXPECT_EQ(int32_t(uint32_t(t->input())), row.input2) << row.what;
    EXPECT_EQ(int32_t(uint32_t(t->output())), row.output) << row.what;
    EXPECT_EQ(t->enabled(), row.enabled) << row.what;
    EXPECT_EQ(t->crossings().size(), row.crossings) << row.what;
    // The row of forty minutes gives no text, because it crosses 2400 whole cycles and a part;
    // only their number is checked.
    if (row.crossed) {
      EXPECT_EQ(crossingsText(*t), row.crossed) << row.what;
    }
  }
}

TEST_F(cClockTest, OneLongUpdateLandsWhereSmallStepsLand) {
  // Forty minutes unupdated at speed 1000: the products pass 32 bits.
  for (bool bounce : {false, true}) {
    cRefPtr<cTimeline> once = timeline(0, 1000, 0, true, bounce);
    cRefPtr<cTimeline> often = timeline(0, 1000, 0, true, bounce);
    const int64_t total = 40 * 60 * 1000 + 457;
    step(*once, total);
    // Steps of 997 ms end at a different place in each cycle, so the boundary is met at many
    // offsets. The last step is shortened to 678 ms to make both totals equal.
    for (int64_t done = 0; done < total; done += 997) step(*often, std::min<int64_t>(997, total - done));
    EXPECT_EQ(once->input(), often->input()) << bounce;
    EXPECT_EQ(once->output(), often->output()) << bounce;
  }
  // Near the default end, input + delta passes 32 bits too.
  cRefPtr<cTimeline> late = timeline(0, int32_t(cTimeline::kOutDefault), 2147483000, false);
  // The end is 2147483647, so 2147483000 + 1000 lies past it and the timeline stops. The new input
  // is kept as an unsigned number; read as a signed one it would be negative and seem to lie
  // before the end.
  step(*late, 1000);
  EXPECT_FALSE(late->enabled()) << "played past its end";
  EXPECT_EQ(uint32_t(late->input()), 2147484000u);
  EXPECT_EQ(uint32_t(late->output()), 2147483000u);
}

// A listener that notes its tag each time it runs.
struct cHear : Util::cAction {
  cHear(std::vector<int>& out, int tag) : out_(out), tag_(tag) {}
  // The listeners are local variables of the tests, so nothing may be deleted when the last
  // reference to them goes.
  void destroy() override {}
  void execute(cRefPtr<Util::cContext>&, Util::cEvent*) override { out_.push_back(tag_); }
  std::vector<int>& out_;
  int tag_;
};

TEST_F(cClockTest, TimeEventsFireOncePerPassage) {
  cRefPtr<cTimeline> t = timeline(0, 1000, 0, true);
  std::vector<int> heard;
  cHear at0(heard, 0), at500(heard, 500), at999(heard, 999), second(heard, -500), third(heard, -1);
  cRefPtr<Util::cAction> a0(&at0), a500(&at500), a999(&at999), a2(&second), a3(&third);
  // The first argument chooses one of the timeline's maps of events and the second is the output
  // time. The tag -500 marks the second map's event at 500, and -1 the third map's.
  t->timeEvent(0, 0)->add(a0, nullptr);
  t->timeEvent(0, 500)->add(a500, nullptr);
  t->timeEvent(0, 999)->add(a999, nullptr);
  t->timeEvent(1, 500)->add(a2, nullptr);
  t->timeEvent(2, 500)->add(a3, nullptr);
  t->timeEvent(0, 700);  // no listener: never fired

  // Two cycles played one millisecond at a time: each event twice, the
  // second map after the first, the third never.
  for (int i = 0; i < 2000; ++i) step(*t, 1);
  EXPECT_EQ(heard, (std::vector<int>{0, 500, -500, 999, 0, 500, -500, 999}));
  heard.clear();
  // One update over a boundary.
  t->inputSet(tTime(990));
  step(*t, 30);
  EXPECT_EQ(heard, (std::vector<int>{999, 0}));
  heard.clear();
  // Backwards the passage fires too.
  t->speedSet(-1000);
  t->inputSet(tTime(510));
  // From 510 back to 490 the step passes 500. The first map's listener is still heard before the
  // second's, since the direction changes the order of times and not that of the maps.
  step(*t, 20);
  EXPECT_EQ(heard, (std::vector<int>{500, -500}));
  heard.clear();
  // Reversed, each cycle passes the same times from out - 1 down to in;
  // out itself lies outside the stretch.
  cHear at1000(heard, 1000);
  cRefPtr<Util::cAction> a1000(&at1000);
  t->timeEvent(0, 1000)->add(a1000, nullptr);
  t->speedSet(1000);
  t->reverseSet(true);
  t->inputSet(tTime(0));
  for (int i = 0; i < 2000; ++i) step(*t, 1);
  EXPECT_EQ(heard, (std::vector<int>{999, 500, -500, 0, 999, 500, -500, 0}));
  t.reset();  // its events hold the listeners, which go next
}

// However long an update, each time event fires at most once in it, at its
// first passage, while the position follows the clock; a timeline pulled
// for the first time plays from when it was made, so one made or loaded
// long after the clock started does not play the time before.
TEST_F(cClockTest, OneUpdateFiresEachTimeEventOnce) {
  std::vector<int> heard;
  // The listeners are declared before the timelines so that they are destroyed after them: a
  // timeline's events hold references to them.
  cHear at100(heard, 100), at500(heard, 500), second(heard, -500);
  cRefPtr<Util::cAction> a100(&at100), a500(&at500), a2(&second);
  for (const bool bounce : {false, true}) {
    SCOPED_TRACE(bounce ? "bouncing" : "looping");
    cRefPtr<cTimeline> t = timeline(0, 1000, 0, true, bounce);
    t->timeEvent(0, 100)->add(a100, nullptr);
    t->timeEvent(0, 500)->add(a500, nullptr);
    t->timeEvent(1, 500)->add(a2, nullptr);
    heard.clear();
    // A bounce takes 2000 ms there and back, and 10250 is five of these and 250 ms, so it too ends
    // moving forward at 250, like the loop. Although the times are passed many times over, each
    // listener is heard once, in the order of the first passages.
    step(*t, 10250);  // ten cycles and a quarter
    EXPECT_EQ(heard, (std::vector<int>{100, 500, -500}));
    EXPECT_EQ(t->input(), tTime(10250u));
    EXPECT_EQ(t->output(), tTime(250u));
  }

  // Made 100 s after the clock's start and enabled at once.
  cRefPtr<cTimeline> late = timeline(0, 1000, 0, true);
  late->timeEvent(0, 100)->add(a100, nullptr);
  heard.clear();
  // This first update only fixes the time from which the next one counts. Without that the
  // timeline would play the 100 s already on the clock.
  late->update();
  EXPECT_EQ(late->input(), tTime(0u)) << "no time passed since it was made";
  advance(250);
  late->update();
  EXPECT_EQ(late->input(), tTime(250u));
  EXPECT_EQ(heard, (std::vector<int>{100}));
}

// A timeline read from a file plays from its arrival whatever the uptime:
// past 24.9 days the clock reads negative as a signed number, and its 32
// bits wrap at 49.7 days, at its first update or between two.
TEST_F(cClockTest, ATimelineReadFromAFilePlaysFromItsArrivalAtAnyUptime) {
  // As a scene file holds it: playing, not looping, an event at 100 ms.
  cTestFileVector file;
  {
    // The inner block ends the saving stream and the stored timeline before anything is loaded, so
    // the loop below works from the bytes alone.
    cRefPtr<cTimeline> stored = timeline(0, 1000, 0, false);
    stored->timeEvent(0, 100);
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    Util::serializeObjectWrite(*save, cRefPtr<Util::cSerializable>(stored.get()));
  }
  struct cHear : Util::cAction {
    void destroy() override {}
    void execute(cRefPtr<Util::cContext>&, Util::cEvent*) override { ++heard; }
    int heard = 0;
  };
  // 2^31 ms is about 24.86 days and 2^32 ms about 49.7 days. The rows 50 ms before these points
  // pass them in the first advance of 60 ms, so the wrap falls between two updates of the same
  // timeline.
  constexpr uint64_t kSecond = 1000, kDay = 86400 * kSecond, kSignedWrap = 1ull << 31, kWrap = 1ull << 32;
  const struct {
    const char* uptime;
    uint64_t ms;
  } clocks[] = {
      {"100 s", 100 * kSecond},
      {"20 days", 20 * kDay},
      {"24.9 days - 1 s", 249 * kDay / 10 - kSecond},
      {"24.9 days + 1 s", 249 * kDay / 10 + kSecond},
      {"30 days", 30 * kDay},
      {"45 days", 45 * kDay},
      {"50 ms before the signed wrap", kSignedWrap - 50},
      {"50 ms after the signed wrap", kSignedWrap + 50},
      {"50 ms before the 32-bit wrap", kWrap - 50},
      {"at the 32-bit wrap", kWrap},
      {"50 ms after the 32-bit wrap", kWrap + 50},
  };
  for (const auto& clock : clocks) {
    SCOPED_TRACE(clock.uptime);
    clock_.set(clock.ms * 1000000ull);
    updateClock().tick();
    // Every row loads the same bytes, so the file has to be wound back each time.
    file.position_ = 0;
    std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
    cRefPtr<Util::cSerializable> object;
    Util::serializeObjectRead(*load, object);
    cRefPtr<cTimeline> t(dynamic_cast<cTimeline*>(object.get()));
    ASSERT_TRUE(t);
    cHear hear;
    cRefPtr<Util::cAction> listener(&hear);
    // The event at 100 ms came with the file, but its listener is added here.
    t->timeEvent(0, 100)->add(listener, nullptr);

    t->update();  // in the frame it arrived in
    EXPECT_EQ(int32_t(uint32_t(t->input())), 0);
    EXPECT_TRUE(t->enabled());
    advance(60);
    // The input goes from 0 to 60 and then to 150, so the event at 100 ms lies in the second of
    // these updates and is heard once. A wrong start time would make the timeline run past its end
    // at once and stop, as it doesn't loop.
    t->update();
    advance(90);
    t->update();
    EXPECT_EQ(int32_t(uint32_t(t->input())), 150);
    EXPECT_EQ(int32_t(uint32_t(t->output())), 150);
    EXPECT_TRUE(t->enabled());
    EXPECT_EQ(hear.heard, 1) << "its event at 100 ms fired";
    // The listener is destroyed before the timeline at the end of this round, being declared
    // later, so the event has to let go of it first.
    t->timeEvent(0, 100)->clear();
  }
}

TEST_F(cClockTest, StartAndPlay) {
  // Stopped past its end without looping: start plays it again from in.
  cRefPtr<cTimeline> t = timeline(100, 1000, 2001, false);
  t->enabledSet(false);
  // An input of 2001 is past the end, so start puts it back to 0. The output follows at once and
  // is 100, because the input counts from 0 while the output begins at in.
  t->start();
  EXPECT_TRUE(t->enabled());
  EXPECT_EQ(uint32_t(t->input()), 0u);
  EXPECT_EQ(uint32_t(t->output()), 100u);
  // Exactly at its end: enabled without a rewind, and stops again.
  t = timeline(0, 1000, 1000, false);
  t->enabledSet(false);
  // 1000 isn't past the end, so there is no rewind. The next step goes to 1020, passes the end and
  // disables the timeline again.
  t->start();
  EXPECT_EQ(uint32_t(t->input()), 1000u);
  step(*t, 20);
  EXPECT_FALSE(t->enabled());
  // Bouncing, the end is twice out.
  t = timeline(0, 1000, 1500, false, true);
  t->enabledSet(false);
  // An input of 1500 is on the way back of a bounce that lasts until 2000, so start leaves it
  // alone.
  t->start();
  EXPECT_EQ(uint32_t(t->input()), 1500u);

  // "play" rewinds and plays only a free-running timeline.
  cRefPtr<cCountingObserver> enabled(new cCountingObserver("enabled"));
  t = timeline(300, 1000, 700, true);
  t->attributeObserverAdd(enabled);
  cRefPtr<Util::cContext> context(new Util::cContext);
  // This timeline isn't free-running, so the action winds it back to in and disables it. Observers
  // hear of "enabled" once for the whole action.
  t->attributeAction("play")->execute(context, nullptr);
  EXPECT_FALSE(t->enabled());
  EXPECT_EQ(uint32_t(t->input()), 0u);
  EXPECT_EQ(uint32_t(t->output()), 300u);
  EXPECT_EQ(enabled->count, 1);
  ASSERT_TRUE(t->attributeValue("freeRunning")->set(true));
  EXPECT_TRUE(t->enabled()) << "the free-running setter enables";
  EXPECT_EQ(enabled->count, 2);
  ASSERT_TRUE(t->attributeValue("speed")->set(Base::tTimeDelta(500)));
  EXPECT_EQ(enabled->count, 2) << "other setters notify nobody";
  t->play();
  EXPECT_TRUE(t->enabled());
}

TEST_F(cClockTest, TimelineDefaultsAndStreamForm) {
  cRefPtr<cTimeline> fresh(new cTimeline);
  EXPECT_TRUE(fresh->loop());
  EXPECT_EQ(uint32_t(fresh->in()), 0u);
  EXPECT_EQ(uint32_t(fresh->out()), 2147483647u);
  EXPECT_EQ(int32_t(fresh->speed()), 1000);
  EXPECT_FALSE(fresh->enabled());
  // A timeline enters the scene's list when it is constructed; nothing here adds it.
  const auto timelines = scene->timelines();
  EXPECT_TRUE(std::find(timelines.begin(), timelines.end(), fresh.get()) != timelines.end());

  cRefPtr<cTimeline> t = timeline(10, 5000, 1234, false, true, -250);
  t->reverseSet(true);
  // The input of 1234 and this output are there to show that neither is restored: a loaded
  // timeline begins at 0, while its range, speed, flags and events come back.
  t->outputSet(tTime(777));
  t->timeEvent(0, 40);
  t->timeEvent(2, 60);
  cTestFileVector first, second;
  // The same object is saved twice, and the bytes would differ if the first save had altered
  // anything in it.
  for (cTestFileVector* file : {&first, &second}) {
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, file));
    Util::serializeObjectWrite(*save, cRefPtr<Util::cSerializable>(t.get()));
  }
  EXPECT_EQ(first.bytes_, second.bytes_) << "saving changes nothing";
  std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &first));
  first.position_ = 0;
  cRefPtr<Util::cSerializable> object;
  Util::serializeObjectRead(*load, object);
  auto* copy = dynamic_cast<cTimeline*>(object.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(uint32_t(copy->input()), 0u);
  EXPECT_EQ(uint32_t(copy->output()), 0u);
  EXPECT_EQ(uint32_t(copy->in()), 10u);
  EXPECT_EQ(int32_t(copy->speed()), -250);
  EXPECT_TRUE(copy->bounce() && copy->reverse() && !copy->loop() && copy->enabled());
  EXPECT_EQ(copy->timeEvents(0).count(40), 1u);
  EXPECT_EQ(copy->timeEvents(2).count(60), 1u);
}

TEST(Animation, EvaluatesBetweenAndBeyondItsKeys) {
  cRefPtr<cAnimationScalar> scalar(new cAnimationScalar);
  // A curve without keys gives 0.
  EXPECT_EQ(scalar->evaluate(5), 0.0f);
  scalar->keySet(0, 0.0f);
  scalar->keySet(1000, 10.0f);
  struct tRow {
    int32_t t;
    float v;
  };
  // Between keys the value follows the time, so 250 of 1000 ms gives 2.5. Before the first key and
  // after the last the nearest key's value holds; nothing is extrapolated.
  for (tRow row : {tRow{250, 2.5f}, tRow{-500, 0.0f}, tRow{4000, 10.0f}, tRow{1000, 10.0f}, tRow{0, 0.0f}})
    EXPECT_FLOAT_EQ(scalar->evaluate(row.t), row.v) << row.t;

  cRefPtr<cAnimationBool> flag(new cAnimationBool);
  flag->keySet(0, false);
  flag->keySet(100, true);
  // A boolean curve keeps a key's value until the next key's time and changes exactly there.
  EXPECT_FALSE(flag->evaluate(99));
  EXPECT_TRUE(flag->evaluate(100));
  EXPECT_TRUE(flag->evaluate(5000));

  cRefPtr<cAnimationVector3> vector(new cAnimationVector3);
  vector->keySet(0, {0, 0, 0});
  vector->keySet(400, {4, 8, -4});
  EXPECT_EQ(vector->evaluate(100), (cVector3<float>(1, 2, -1)));

  cRefPtr<cAnimationQuaternion> rotation(new cAnimationQuaternion);
  cQuaternion<float> q(0.5f, 0.5f, 0.5f, 0.5f);
  // The quaternion form writes its result into the argument as well as returning it. That is why q
  // keeps its value when there are no keys, and why the later call can ignore the result.
  EXPECT_EQ(rotation->evaluate(q, 10), (cQuaternion<float>(0.5f, 0.5f, 0.5f, 0.5f))) << "no keys: unchanged";
  rotation->keySet(0, cQuaternion<float>());
  // (0, 0, 1, 0) is half a turn about z. Halfway there is a quarter turn, with z and w both about
  // 0.7071. GLM's constructor takes w first, while the engine's takes it last.
  rotation->keySet(1000, cQuaternion<float>(0, 0, 1, 0));
  rotation->evaluate(q, 500);
  const glm::quat g = glm::slerp(glm::quat(1, 0, 0, 0), glm::quat(0, 0, 0, 1), 0.5f);
  EXPECT_NEAR(q.z, g.z, 1e-6f);
  EXPECT_NEAR(q.w, g.w, 1e-6f);
}

TEST(Animation, KeyOperations) {
  struct tRow {
    std::vector<float> values;
    std::vector<int32_t> kept;
  };
  // Keys are 1000 ms apart. A key goes when both neighbours hold the same value, so a run keeps
  // its two ends: 1 5 5 5 2 loses only the key at 2000. A curve that is constant throughout
  // shrinks to its last key.
  for (const tRow& row : {tRow{{5, 5, 5, 7}, {0, 2000, 3000}}, tRow{{5, 5, 5}, {2000}}, tRow{{1, 5, 5, 5, 2}, {0, 1000, 3000, 4000}},
                          tRow{{1, 2}, {0, 1000}}}) {
    cRefPtr<cAnimationScalar> a(new cAnimationScalar);
    for (size_t i = 0; i < row.values.size(); ++i) a->keySet(int32_t(i * 1000), row.values[i]);
    // The result is true even where no key was dropped, as with the values 1 and 2, so it doesn't
    // tell whether anything changed.
    EXPECT_TRUE(a->keysReduce());
    std::vector<int32_t> kept;
    for (const auto& [time, value] : a->keys()) kept.push_back(time);
    EXPECT_EQ(kept, row.kept);
  }
  cRefPtr<cAnimationBool> flag(new cAnimationBool);
  for (int i = 0; i < 4; ++i) flag->keySet(i, true);
  // Boolean curves aren't reduced: the call returns false and all four equal keys stay.
  EXPECT_FALSE(flag->keysReduce());
  EXPECT_EQ(flag->keys().size(), 4u);
  EXPECT_TRUE(flag->isConstant());

  cRefPtr<cAnimationVector3> v(new cAnimationVector3);
  v->keySet(100, {1, 2, 3});
  v->keySet(300, {1, 2, 3.5f});
  // Both ends of the range count, so a range of a single time can find a key. A range given
  // backwards finds nothing.
  EXPECT_TRUE(v->hasKeysBetween(100, 100));
  EXPECT_FALSE(v->hasKeysBetween(101, 299));
  EXPECT_TRUE(v->hasKeysBetween(101, 300));
  EXPECT_FALSE(v->hasKeysBetween(300, 100));
  EXPECT_FALSE(v->isConstant());
  EXPECT_FALSE(v->keyRemove(200));
  EXPECT_TRUE(v->hasKey(300));
  EXPECT_TRUE(v->keyRemove(300));
  EXPECT_FALSE(v->hasKey(300));
  // With one key left the curve can have only one value, so it counts as constant again.
  EXPECT_TRUE(v->isConstant());
}

TEST(Animation, StreamFormAndRegistration) {
  cRefPtr<cAnimationScalar> a(new cAnimationScalar("Curve"));
  // A negative key time has to come through the stream with its sign.
  a->keySet(-40, 1.5f);
  a->keySet(90, -2.0f);
  a->mirrorSet(true);
  a->interpolationSet(Util::eInterpolation::Hermite);
  cTestFileVector file;
  {
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    Util::serializeObjectWrite(*save, cRefPtr<Util::cSerializable>(a.get()));
  }
  file.position_ = 0;
  std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
  cRefPtr<Util::cSerializable> object;
  Util::serializeObjectRead(*load, object);
  auto* copy = dynamic_cast<cAnimationScalar*>(object.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->keys(), a->keys());
  EXPECT_TRUE(copy->mirror());
  EXPECT_EQ(copy->interpolation(), Util::eInterpolation::Hermite);
  // These names are what a file stores for its objects, so a renamed type would no longer load.
  // The bare "Animation" is only a base and can't be created.
  for (const char* type : {"Bool", "Scalar", "Vector3", "Quaternion"})
    EXPECT_TRUE(Util::cSerializable::create(std::string("Serializable.Component.SceneComponent.Animation.") + type))
        << type;
  EXPECT_FALSE(Util::cSerializable::create("Serializable.Component.SceneComponent.Animation"));
}

// GLM's column-vector form of an evaluator's transform: translate, rotate,
// then scale inside the scale rotation's frame. Our rotation matrix of q
// holds the same floats as GLM's matrix of q's conjugate.
glm::mat4 prsReference(const cVector3<float>& p, const cQuaternion<float>& r, const cVector3<float>& s,
                       const cQuaternion<float>& sr) {
  auto conj = [](const cQuaternion<float>& q) { return glm::mat4_cast(glm::quat(q.w, -q.x, -q.y, -q.z)); };
  auto plain = [](const cQuaternion<float>& q) { return glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)); };
  glm::mat4 scale(1.0f);
  // GLM stores columns, but on the diagonal the order of the indices doesn't matter.
  scale[0][0] = s.x;
  scale[1][1] = s.y;
  scale[2][2] = s.z;
  // With column vectors the rightmost factor acts first: a point is turned into the scale's frame,
  // scaled, turned back, rotated and then moved.
  return glm::translate(glm::mat4(1.0f), glm::vec3(p.x, p.y, p.z)) * conj(r) * conj(sr) * scale * plain(sr);
}

// One key is enough, because its value also holds before and after its own time. The evaluators
// can then be updated at any animation time.
template <class A, class V>
cRefPtr<A> constant(const V& value) {
  cRefPtr<A> a(new A);
  a->keySet(0, value);
  return a;
}

TEST_F(cClockTest, PrsComposesLikeGlm) {
  // A quarter turn has half its angle at 45 degrees, so z and w are both the square root of one
  // half.
  const cQuaternion<float> quarterZ(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
  struct tRow {
    cVector3<float> p;
    cQuaternion<float> r;
    cVector3<float> s;
    cQuaternion<float> sr;
  };
  const cQuaternion<float> tilt = [] {
    const glm::quat g = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3)));
    return cQuaternion<float>(g.x, g.y, g.z, g.w);
  }();
  for (const tRow& row : {tRow{{1, 2, 3}, {}, {1, 1, 1}, {}}, tRow{{0, 0, 0}, quarterZ, {2, 3, 4}, tilt},
                          tRow{{-5, 1, 0.5f}, tilt, {2, 1, 1}, quarterZ}}) {
    cRefPtr<cEvaluatorPRS> e(new cEvaluatorPRS("PRS", constant<cAnimationVector3>(row.p),
                                               constant<cAnimationQuaternion>(row.r),
                                               constant<cAnimationVector3>(row.s),
                                               constant<cAnimationQuaternion>(row.sr)));
    e->update();
    const glm::mat4 reference = prsReference(row.p, row.r, row.s, row.sr);
    const float* g = glm::value_ptr(reference);
    // Both matrices are compared as flat arrays of 16 floats, so this also checks that the engine
    // lays its matrix out in memory as GLM does.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(e->output().m[i], g[i], 1e-5f) << i;
  }
  // Scale (2, 1, 1) in a frame turned a quarter about z scales along y.
  cRefPtr<cEvaluatorPRS> e(new cEvaluatorPRS("PRS", nullptr, nullptr, constant<cAnimationVector3>(cVector3<float>(2, 1, 1)),
                                             constant<cAnimationQuaternion>(quarterZ)));
  e->update();
  // No position and no rotation are given, and these parts stay neutral. The x scale of 2
  // therefore shows up along y: (0, 1, 0) doubles and (1, 0, 0) keeps its length.
  const cVector3<float> y = Base::transformPoint(cVector3<float>(0, 1, 0), e->output());
  const cVector3<float> x = Base::transformPoint(cVector3<float>(1, 0, 0), e->output());
  EXPECT_NEAR(y.y, 2.0f, 1e-6f);
  EXPECT_NEAR(y.x, 0.0f, 1e-6f);
  EXPECT_NEAR(x.x, 1.0f, 1e-6f);
  EXPECT_NEAR(x.y, 0.0f, 1e-6f);
}

TEST_F(cClockTest, EvaluatorsNotifyAsTheirKindsDo) {
  cRefPtr<cCountingObserver> outputs(new cCountingObserver("output"));
  cRefPtr<cEvaluatorPRS> prs(new cEvaluatorPRS);
  prs->attributeObserverAdd(outputs);
  // Without any animation the output is the identity it already was, and this kind of evaluator
  // notifies only when its output changes.
  prs->update();
  EXPECT_EQ(prs->output(), cMatrix4<float>());
  EXPECT_EQ(outputs->count, 0) << "unchanged identity";
  prs->animationScaleSet(new cAnimationVector3);
  // An evaluator is evaluated once per clock time, so the clock has to move before the second
  // update can have an effect.
  advance(10);
  prs->update();
  EXPECT_EQ(prs->output().m[0], 0.0f) << "an empty scale animation scales by 0";
  EXPECT_EQ(outputs->count, 1);

  cRefPtr<cCountingObserver> vectorOutputs(new cCountingObserver("output"));
  cRefPtr<cEvaluatorVector3> vector(new cEvaluatorVector3("V", constant<cAnimationVector3>(cVector3<float>(1, 2, 3))));
  vector->attributeObserverAdd(vectorOutputs);
  // The same constant is evaluated three times, with the clock moved before each update so that
  // none of them is skipped.
  for (int i = 0; i < 3; ++i) {
    advance(10);
    vector->update();
  }
  EXPECT_EQ(vectorOutputs->count, 3) << "every update, even when the value repeats";
  EXPECT_EQ(vector->output(), (cVector3<float>(1, 2, 3)));

  cRefPtr<cEvaluatorScalar> scalar(new cEvaluatorScalar);
  scalar->outputSet(4.5f);
  scalar->update();
  EXPECT_EQ(scalar->output(), 4.5f) << "no curve: keeps its output";
  EXPECT_TRUE(scalar->attributeIsReadOnly("curve"));

  cRefPtr<cEvaluatorTrigger> trigger(new cEvaluatorTrigger("T", constant<cAnimationBool>(true)));
  // The trigger's curve is true throughout, yet an update leaves the output at 7.
  trigger->outputSet(7);
  trigger->update();
  EXPECT_EQ(trigger->output(), 7);
  cRefPtr<cEvaluatorBool> flag(new cEvaluatorBool("B", constant<cAnimationBool>(true)));
  flag->update();
  EXPECT_TRUE(flag->output());
}

// A PRS evaluator that counts its updates.
class cCountingPRS : public cEvaluatorPRS {
 public:
  using cEvaluatorPRS::cEvaluatorPRS;
  void updateSelf(Base::tTime previous) override {
    // updateSelf runs only when an update is really carried out, so the count shows the
    // evaluations and not the requests for them.
    ++updates;
    cEvaluatorPRS::updateSelf(previous);
  }
  int updates = 0;
};

TEST_F(cClockTest, TimelineDrivesANodeThroughAnEvaluatorOncePerClockTime) {
  cRefPtr<cAnimationVector3> path(new cAnimationVector3);
  path->keySet(0, {0, 0, 0});
  path->keySet(1000, {10, 0, 0});
  cRefPtr<cTimeline> t = timeline(0, 1000, 0, true);
  t->update();  // stamps the clock time; it has played nothing before
  t->inputSet(tTime(0));
  cRefPtr<cCountingPRS> prs(new cCountingPRS("Move", path));
  auto* a = make<cNode>(world(), "A");
  auto* b = make<cNode>(world(), "B");
  // The first argument is the attribute that receives and the second the one that is read. The
  // data goes from the timeline's output to the evaluator's time, and from the evaluator's output
  // to both nodes' transforms.
  new Util::cConnectionCopy(prs->attributeValue("animationTime"), t->attributeValue("output"));
  new Util::cConnectionCopy(a->attributeValue("transform"), prs->attributeValue("output"));
  new Util::cConnectionCopy(b->attributeValue("transform"), prs->attributeValue("output"));

  advance(250);
  scene->update();
  EXPECT_EQ(prs->updates, 1) << "two nodes read it; it is evaluated once";
  // 250 of 1000 ms along a path of 10 units is 2.5.
  EXPECT_EQ(a->worldPosition(), (cVector3<float>(2.5f, 0, 0)));
  EXPECT_EQ(b->worldPosition(), (cVector3<float>(2.5f, 0, 0)));
  // The clock hasn't moved, so a second update of the scene must use the stored result.
  scene->update();
  EXPECT_EQ(prs->updates, 1) << "the same clock time again";
  advance(500);
  scene->update();
  EXPECT_EQ(prs->updates, 2);
  EXPECT_EQ(a->worldPosition(), (cVector3<float>(7.5f, 0, 0)));
}

// A node file of a node whose transform follows an evaluator that follows
// a timeline: neither is in the tree, and only connections name them (their
// endpoints hold no reference). Loaded, they stay with the node and play.
TEST_F(cClockTest, AnAnimationOnlyConnectionsNameLivesOnAfterANodeFileLoad) {
  std::string folder = (std::filesystem::temp_directory_path() / "tw_animfile_XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string file = folder + "/moving.seg";
  {
    // Everything made for the saving lives in this block, so it is gone before the load, and what
    // is found afterwards can come only from the file.
    cRefPtr<cAnimationVector3> path(new cAnimationVector3);
    path->keySet(0, {0, 0, 0});
    path->keySet(1000, {10, 0, 0});
    cRefPtr<cTimeline> t = timeline(0, 1000, 0, true);
    t->nameSet("Along");
    t->freeRunningSet(true);
    cRefPtr<cEvaluatorPRS> prs(new cEvaluatorPRS("Move", path));
    cRefPtr<cNode> moving(new cNode("Moving"));
    new Util::cConnectionCopy(prs->attributeValue("animationTime"), t->attributeValue("output"));
    new Util::cConnectionCopy(moving->attributeValue("transform"), prs->attributeValue("output"));
    ASSERT_TRUE(cNode::save(moving.get(), file.c_str()));
  }
  ASSERT_EQ(scene->timelinesCount(), 1u) << "what the saving made is gone again";
  // This count, taken before the load, is what the scene must return to once the node has gone.
  const size_t components = scene->componentsCount();

  cRefPtr<cNode> loaded = cNode::load(file.c_str());
  // The folder is deleted straight after the load, and before the check, so it goes even if the
  // load failed.
  std::filesystem::remove_all(folder);
  ASSERT_NE(loaded, nullptr);
  loaded->parentSet(world());
  cRefPtr<cTimeline> along;
  // Nothing returns the loaded timeline directly, so it is found by its name in the scene's list.
  for (const cRefPtr<cTimeline>& t : scene->timelines())
    if (t->nameString() == "Along") along = t;
  ASSERT_TRUE(along) << "the loaded timeline is in the scene's registry";

  // The saved timeline was free-running, which is what lets the scene's play start it.
  scene->play();
  advance(100);
  scene->update();
  const float first = loaded->worldPosition().x;
  // The path covers 10 units in 1000 ms, so x is the output divided by 100. Comparing with the
  // timeline's own output avoids relying on where it began.
  EXPECT_FLOAT_EQ(first, float(uint32_t(along->output())) / 100.0f);
  advance(250);
  scene->update();
  EXPECT_FLOAT_EQ(loaded->worldPosition().x, float(uint32_t(along->output())) / 100.0f);
  // In 250 ms the node moves 2.5 units, but the loop may start again in between and make the
  // difference -7.5. Adding 10 before the remainder gives 2.5 in both cases.
  EXPECT_NEAR(std::fmod(loaded->worldPosition().x - first + 10.0f, 10.0f), 2.5f, 1e-4f) << "a quarter turn on";

  // They go with the node that names them.
  loaded->parentSet(nullptr);
  loaded = nullptr;
  along = nullptr;
  EXPECT_EQ(scene->timelinesCount(), 1u);
  EXPECT_EQ(scene->componentsCount(), components) << "nothing of the file stays";
}

TEST_F(cClockTest, EvaluatorStreamForms) {
  cRefPtr<cAnimationVector3> position = constant<cAnimationVector3>(cVector3<float>(1, 2, 3));
  // One animation serves as both position and scale, and the rotation is left out, so that the
  // load can be checked for sharing and for an absent animation.
  cRefPtr<cEvaluatorPRS> prs(new cEvaluatorPRS("PRS", position, nullptr, position));
  prs->evaluationTimeSet(tTime(42));
  // The update fills the output before saving, so that the loaded output can be compared without
  // evaluating the copy.
  prs->update();
  cTestFileVector file;
  {
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    Util::serializeObjectWrite(*save, cRefPtr<Util::cSerializable>(prs.get()));
  }
  file.position_ = 0;
  std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
  cRefPtr<Util::cSerializable> object;
  Util::serializeObjectRead(*load, object);
  auto* copy = dynamic_cast<cEvaluatorPRS*>(object.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(uint32_t(copy->animationTime()), 42u);
  EXPECT_EQ(copy->output(), prs->output());
  ASSERT_TRUE(copy->animationPosition());
  EXPECT_EQ(copy->animationPosition(), copy->animationScale()) << "one animation, shared";
  EXPECT_FALSE(copy->animationRotation());
}

TEST_F(cClockTest, TransportDrivesEveryTimeline) {
  cRefPtr<cTimeline> world = scene->timeline();
  ASSERT_TRUE(world);
  cRefPtr<cCountingObserver> enabled(new cCountingObserver("enabled"));
  world->attributeObserverAdd(enabled);

  // reset
  advance(5000);
  scene->reset();
  EXPECT_EQ(uint32_t(world->in()), 0u);
  EXPECT_EQ(uint32_t(world->out()), 306360u);
  EXPECT_TRUE(world->loop() && world->freeRunning());
  EXPECT_EQ(uint32_t(world->input()), 0u);
  EXPECT_EQ(uint32_t(world->output()), 0u);
  EXPECT_FALSE(world->enabled());
  EXPECT_EQ(enabled->count, 3) << "twice enabled, then disabled";
  EXPECT_EQ(updateClock().nowMs(), 0);
  EXPECT_EQ(Util::frameClock().nowMs(), 0);

  // reverse twice
  scene->reverse();
  EXPECT_EQ(int32_t(world->speed()), -1000);
  scene->reverse();
  EXPECT_EQ(int32_t(world->speed()), 1000);

  // frame steps of +-33 ms move every timeline, restore their flags and
  // leave the clock alone
  advance(1000);
  // This timeline is neither enabled nor free-running, so it moves only when the transport reaches
  // every timeline.
  cRefPtr<cTimeline> stopped = timeline(0, 100000, 5000, true);
  stopped->enabledSet(false);
  const int32_t clockBefore = now();
  // At 30 frames per second a step is 1000 / 30, cut to 33 ms. One step forward gives 5033, and
  // the two steps back then give 4967.
  scene->frameForward();
  EXPECT_EQ(uint32_t(stopped->input()), 5033u);
  EXPECT_FALSE(stopped->enabled());
  scene->frameBackwards();
  scene->frameBackwards();
  EXPECT_EQ(uint32_t(stopped->input()), 4967u);
  EXPECT_EQ(now(), clockBefore);
  // A rate of 0 has no frame length, so a step must do nothing rather than divide by it.
  scene->fpsSet(0);
  scene->frameForward();
  EXPECT_EQ(uint32_t(stopped->input()), 4967u) << "no steps at 0 frames per second";
  scene->fpsSet(30);

  // play and stop, each telling the user interface once
  int uiChanges = 0;
  struct cCount : Util::cAction {
    explicit cCount(int& n) : n_(n) {}
    void destroy() override {}
    void execute(cRefPtr<Util::cContext>&, Util::cEvent*) override { ++n_; }
    int& n_;
  } counter(uiChanges);
  cRefPtr<Util::cAction> action(&counter);
  sceneUIChangeEvent()->add(action, nullptr);
  // With its flag cleared, the scene's own timeline can be started only because play treats it
  // separately. The other timeline shows the usual rule that play starts free-running ones only.
  world->freeRunningSet(false);
  scene->play();
  EXPECT_TRUE(world->enabled()) << "started whatever its flag";
  EXPECT_FALSE(stopped->enabled()) << "not free-running";
  EXPECT_EQ(uiChanges, 1);
  // It is enabled by hand so that stop has a second timeline to disable: stop goes by no flag.
  stopped->enabledSet(true);
  scene->stop();
  EXPECT_FALSE(world->enabled());
  EXPECT_FALSE(stopped->enabled());
  EXPECT_EQ(uiChanges, 2);
  // The event belongs to the whole process, while the counter is a local variable, so it has to be
  // removed before the test ends.
  sceneUIChangeEvent()->remove(action);

  // rewind: everything back to its start, clocks at 0, all stopped
  advance(3000);
  // The input is set away from 0 so that the rewind has something to undo on a timeline that isn't
  // playing.
  stopped->inputSet(tTime(777));
  scene->rewind();
  EXPECT_EQ(uint32_t(stopped->input()), 0u);
  EXPECT_FALSE(stopped->enabled());
  EXPECT_FALSE(world->enabled());
  EXPECT_EQ(updateClock().nowMs(), 0);
}

TEST_F(cClockTest, WorldFollowsTheWorldTimeline) {
  cRefPtr<cTimeline> t = scene->timeline();
  t->enabledSet(true);
  auto* child = make<cNode>(world(), "Child");
  // The two timelines' ends of the chain are checked after one scene update: World takes the
  // timeline's output as its animation time and the child, which has no connection of its own,
  // takes it from World.
  advance(40);
  scene->update();
  EXPECT_EQ(uint32_t(world()->animationTime()), uint32_t(t->output()));
  EXPECT_EQ(uint32_t(child->animationTime()), uint32_t(t->output())) << "inherited from World";
  // Without this the comparisons above would also pass if the timeline had never moved and all
  // three times were 0.
  EXPECT_GT(uint32_t(t->output()), 0u);
}

}  // namespace
}  // namespace Tarnwick::Test
