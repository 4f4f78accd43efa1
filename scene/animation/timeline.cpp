#include "scene/animation/timeline.h"

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

#include "scene/core/scene.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::tTime;
using Base::tTimeDelta;

tAttributeTable cTimeline::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("input", &cTimeline::input, &cTimeline::inputSet),
      attributeDescriptionCreate("output", &cTimeline::output),
      attributeDescriptionCreate("in", &cTimeline::in, &cTimeline::inSet),
      attributeDescriptionCreate("out", &cTimeline::out, &cTimeline::outSet),
      attributeDescriptionCreate("speed", &cTimeline::speed, &cTimeline::speedSet),
      attributeDescriptionCreate("loop", &cTimeline::loop, &cTimeline::loopSet),
      attributeDescriptionCreate("bounce", &cTimeline::bounce, &cTimeline::bounceSet),
      attributeDescriptionCreate("reverse", &cTimeline::reverse, &cTimeline::reverseSet),
      attributeDescriptionCreate("freeRunning", &cTimeline::freeRunning, &cTimeline::freeRunningSet),
      attributeDescriptionCreate("acceleration", &cTimeline::acceleration, &cTimeline::accelerationSet),
      attributeDescriptionCreate("deceleration", &cTimeline::deceleration, &cTimeline::decelerationSet),
      attributeDescriptionCreate("play", &cTimeline::play),
  };
  return table.entries();
}

cComponentDescription cTimeline::description_("Timeline", &cSceneComponent::description_,
                                              &createInstance<cTimeline>, &cTimeline::attributeTable);

namespace {

// Times are milliseconds compared and divided as signed 32-bit numbers; the
// arithmetic on them runs in 64 bits so that no product or sum wraps.
int64_t signedOf(tTime t) { return int32_t(uint32_t(t)); }
tTime timeOf(int64_t v) { return tTime(uint32_t(v)); }

// A hostile or extreme stretch (a length of 1 ms at full speed) would take
// billions of single-cycle steps in one update; past this many, the cycles
// in between are skipped.
constexpr int kStepsMax = 1 << 16;

}  // namespace

cTimeline::cTimeline(const char* name) : cSceneComponent(name), arrival_(updateClock().time()) {
  if (scene()) scene()->timelineAdd(this);
}

cTimeline::~cTimeline() {
  if (scene()) scene()->timelineRemove(this);
}

void cTimeline::freeRunningSet(bool on) {
  freeRunning_ = on;
  enabledSet(on);
}

void cTimeline::play() {
  input_ = 0;
  output_ = in_;
  enabledSet(freeRunning_);
}

void cTimeline::start() {
  const int64_t end = int64_t(bounce_ ? 2 : 1) * signedOf(out_);
  if (!loop_ && signedOf(input_) > end) {
    enabledSet(true);
    output_ = in_;
    input_ = 0;
    updateSelf(updateClock().time());
    enabledSet(false);
  }
  enabledSet(true);
}

Util::cEvent* cTimeline::timeEvent(int map, int32_t time) {
  if (!TW_ASSERT(map >= 0 && map < kEventMaps)) return nullptr;
  std::unique_ptr<cEvent>& event = timeEvents_[map][time];
  if (!event) event = std::make_unique<cEvent>();
  return event.get();
}

void cTimeline::update() {
  firstPull_ = !pulled_;
  pulled_ = true;
  cSceneComponent::update();
  firstPull_ = false;
}

void cTimeline::updateSelf(tTime previous) {
  crossings_.clear();
  if (!enabled_) return;
  // Never pulled before, the timeline counts from when it was made: the
  // time of a component's last update means nothing before its first,
  // whatever the clock reads then.
  if (firstPull_) previous = arrival_;
  // The clock's 32 bits wrap (every 49.7 days of uptime, and its signed
  // reading every 24.9): the time elapsed is the difference across the wrap.
  const int64_t elapsed = int32_t(Base::timeDelta(previous, updateClock().time()));
  const int64_t delta = std::clamp<int64_t>(elapsed * int32_t(speed_) / 1000, INT32_MIN, INT32_MAX);
  if (delta == 0) return;

  const int64_t in = signedOf(in_);
  const int64_t len = signedOf(out_) - in;
  const int64_t target = signedOf(input_) + delta;
  if (len <= 0) {
    output_ = in_;
    enabledSet(false);
    eventsFire();
    return;
  }

  // Cycle c holds the positions c * len + 1 .. (c + 1) * len - 1 and, when
  // c >= 0, c * len itself; a negative exact multiple ends the cycle below.
  auto cycle = [len](int64_t x) { return x / len - (x < 0 ? 1 : 0); };
  auto allowed = [this](int64_t c) { return loop_ || c == 0 || (bounce_ && c == 1); };

  int64_t p = signedOf(input_);
  for (int steps = 0;; ++steps) {
    if (steps == kStepsMax) {
      const int64_t skip = delta > 0 ? (cycle(target) - 1) * len : (cycle(target) + 2) * len - 1;
      if (delta > 0 ? skip > p : skip < p) {
        logError("Timeline %s: %lld ms in one update; cycles skipped\n", name(), static_cast<long long>(delta));
        p = skip;
      }
    }
    const int64_t q = cycle(p);
    const int64_t u = p - q * len;
    // One cycle boundary at most per step.
    const int64_t s = delta > 0 ? std::min((q + 1) * len, target) : std::max(q * len - 1, target);
    if (s == p) return;  // nothing left to play: no events either
    const int64_t q2 = cycle(s);
    const int64_t t = q2 == q ? s : delta > 0 ? (q2 + 1) * len - 1 : q2 * len - 1;

    if (!allowed(q)) {
      enabledSet(false);
    } else {
      const bool reversed = reverse_ != (bounce_ && q % 2 != 0);
      // The step covers the positions from p up to, not including, s, each
      // read in cycle q: so a boundary time belongs to one step only. A
      // reversed cycle crosses the times a forward one crosses, mirrored:
      // in .. out - 1 once each, from out - 1 down.
      auto timeAt = [&](int64_t x) {
        const int64_t at = reversed ? in + len - 1 - (x - q * len) : in + (x - q * len);
        return std::clamp(at, in, in + len - 1);
      };
      const int64_t a = timeAt(p);
      const int64_t b = timeAt(delta > 0 ? s - 1 : s + 1);
      crossings_.push_back({int32_t(std::clamp<int64_t>(std::min(a, b), INT32_MIN, INT32_MAX)),
                            int32_t(std::clamp<int64_t>(std::max(a, b), INT32_MIN, INT32_MAX)),
                            (delta > 0) == reversed});
      int64_t o;
      if (allowed(q2)) {
        const int64_t r = t % len;
        o = reversed ? (s < 0 ? in - r : in + len - r) : in + r + (t < 0 ? len : 0);
      } else {
        // Leaving the cycles that may play: the step's start holds.
        o = reversed ? in + len - u : in + u;
      }
      output_ = timeOf(std::clamp(o, in, in + len - 1));
    }
    p = s;
    input_ = timeOf(s);
    if (s == target) break;
  }
  eventsFire();
}

void cTimeline::eventsFire() {
  const size_t events = timeEvents_[0].size() + timeEvents_[1].size();
  if (events == 0) return;
  // An update that crossed many cycles fires each event once, at its first
  // crossing: (map, time) in firing order.
  std::vector<std::pair<int, int32_t>> due;
  std::set<std::pair<int, int32_t>> seen;
  for (const tTimelineCrossing& crossing : crossings_) {
    for (int m = 0; m < 2; ++m) {
      for (auto i = timeEvents_[m].lower_bound(crossing.low); i != timeEvents_[m].end() && i->first <= crossing.high;
           ++i) {
        if (seen.emplace(m, i->first).second) due.emplace_back(m, i->first);
      }
    }
    if (seen.size() == events) break;
  }
  // A listener may drop the last reference to the timeline, or change its
  // events: each is looked up again before it fires.
  cComponentHold hold(this);
  for (const auto& [m, time] : due) {
    const auto i = timeEvents_[m].find(time);
    if (i != timeEvents_[m].end() && i->second->hasListeners(true)) i->second->fireEmpty();
  }
}

cStream& serializeTimeEventMap(cStream& stream, cTimeline::tEventMap& map) {
  if (!stream.isLoading()) {
    stream.countWrite(static_cast<int>(map.size()));
    for (auto& [time, event] : map) {
      tTime t = timeOf(time);
      stream.serialize(t);
      event->listenersSerialize(stream);
    }
    stream.blockEnd();
    return stream;
  }
  map.clear();
  const int count = stream.countRead();
  for (int i = 0; i < count; ++i) {
    tTime t;
    stream.serialize(t);
    auto event = std::make_unique<cEvent>();
    event->listenersSerialize(stream);
    map.try_emplace(int32_t(uint32_t(t)), std::move(event));
  }
  stream.blockEnd();
  return stream;
}

cStream& cTimeline::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  stream.serialize(loop_).serialize(reverse_).serialize(bounce_).serialize(freeRunning_);
  stream.serialize(in_).serialize(out_);
  stream.serialize(speed_).serialize(acceleration_).serialize(deceleration_);
  stream.serialize(input_).serialize(output_);
  for (tEventMap& map : timeEvents_) serializeTimeEventMap(stream, map);
  if (stream.isLoading()) {
    input_ = 0;
    output_ = 0;
  }
  return stream;
}

}  // namespace Tarnwick::Scene
