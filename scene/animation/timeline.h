// Timelines: world-clock time turned into an animation time.
//
// A timeline plays the stretch of time from `in` to `out` at a speed, once,
// looped, bounced back and forth or reversed, while it is enabled. Its
// `output` is what connections copy into the animation time of nodes and
// evaluators. Time events fire the actions that listen to them when the
// output passes their times.
//
// The position `input` counts the milliseconds played since the start; cycle
// c covers the positions c * len .. (c + 1) * len - 1 (len = out - in), and a
// position maps to an output within the stretch.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "scene/core/scene_component.h"
#include "util/event/event.h"

namespace Tarnwick::Scene {

// One step of an update: the output times it covered, and whether the
// output ran towards smaller times.
struct tTimelineCrossing {
  int32_t low;
  int32_t high;
  bool backward;
};

class cTimeline : public cSceneComponent {
  TW_COMPONENT(cTimeline)

 public:
  static constexpr uint32_t kOutDefault = 2147483647u;
  // The time-event maps. Both directions of play fire the first and then the
  // second; the third is kept and streamed, and fires nothing.
  static constexpr int kEventMaps = 3;
  using tEventMap = std::map<int32_t, std::unique_ptr<Util::cEvent>>;

  explicit cTimeline(const char* name = nullptr);
  ~cTimeline() override;

  // The scene-component fields, the flags, the times, the speeds, input and
  // output, the three event maps. A loaded timeline starts at input and
  // output 0.
  Util::cStream& serialize(Util::cStream& stream) override;

  // Rewinds first when the timeline stopped past its end without looping;
  // then enables it.
  void start();
  // Back to the start; plays when the timeline is free-running.
  void play();

  Base::tTime input() const { return input_; }
  void inputSet(Base::tTime t) { input_ = t; }
  Base::tTime output() const { return output_; }
  void outputSet(Base::tTime t) { output_ = t; }
  Base::tTime in() const { return in_; }
  void inSet(Base::tTime t) { in_ = t; }
  Base::tTime out() const { return out_; }
  void outSet(Base::tTime t) { out_ = t; }
  Base::tTimeDelta speed() const { return speed_; }
  void speedSet(Base::tTimeDelta s) { speed_ = s; }
  bool loop() const { return loop_; }
  void loopSet(bool on) { loop_ = on; }
  bool bounce() const { return bounce_; }
  void bounceSet(bool on) { bounce_ = on; }
  bool reverse() const { return reverse_; }
  void reverseSet(bool on) { reverse_ = on; }
  bool freeRunning() const { return freeRunning_; }
  // Also enables or disables the timeline.
  void freeRunningSet(bool on);
  Base::tTimeDelta acceleration() const { return acceleration_; }
  void accelerationSet(Base::tTimeDelta a) { acceleration_ = a; }
  Base::tTimeDelta deceleration() const { return deceleration_; }
  void decelerationSet(Base::tTimeDelta d) { deceleration_ = d; }

  // The event of map `map` at `time`, made on first use.
  Util::cEvent* timeEvent(int map, int32_t time);
  const tEventMap& timeEvents(int map) const { return timeEvents_[map]; }
  const std::vector<tTimelineCrossing>& crossings() const { return crossings_; }

  // The update that connections pull. The first one plays the time since
  // the timeline was made (or read), not since the clock's start: one that
  // arrives with a load or a merge plays from then on.
  void update() override;
  // Advances by the world-clock time since `previous`. Each time event
  // fires at most once in one advance, however many cycles it spans.
  void updateSelf(Base::tTime previous) override;

  static Util::tAttributeTable attributeTable();

 private:
  void enabledNotified(bool on);
  void eventsFire();

  bool loop_ = true;
  bool reverse_ = false;
  bool bounce_ = false;
  bool freeRunning_ = false;
  Base::tTime in_{0};
  Base::tTime out_{kOutDefault};
  Base::tTimeDelta speed_{1000};
  Base::tTimeDelta acceleration_{0};
  Base::tTimeDelta deceleration_{0};
  Base::tTime input_{0};
  Base::tTime output_{0};
  std::vector<tTimelineCrossing> crossings_;
  tEventMap timeEvents_[kEventMaps];
  // The update clock's time when the timeline was made (or read). Until an
  // update is pulled, the timeline is "not yet updated" (pulled_ false), and
  // the first one plays from its arrival; firstPull_ is set while it runs.
  Base::tTime arrival_;
  bool pulled_ = false;
  bool firstPull_ = false;
};

// Streams one time-event map: count, (time, listeners) pairs, block end. A
// time that is already in the map keeps its first event.
Util::cStream& serializeTimeEventMap(Util::cStream& stream, cTimeline::tEventMap& map);

}  // namespace Tarnwick::Scene
