#include "util/event/dispatcher.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "util/event/event.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Util {

namespace {

// Dispatchers of this module by name; saved listener lists name theirs.
std::map<std::string, cActionDispatcher*>& registry() {
  static std::map<std::string, cActionDispatcher*> dispatchers;
  return dispatchers;
}

// True when a is later than b, across a wrap of the 32-bit clock.
bool later(Base::tTime a, Base::tTime b) { return Base::timeDelta(b, a) > 0; }

}  // namespace

cActionDispatcher::cActionDispatcher(const char* name) : name_(name ? name : "") {
  registry().emplace(name_, this);
}

cActionDispatcher::~cActionDispatcher() {
  auto& dispatchers = registry();
  std::erase_if(dispatchers, [this](const auto& entry) { return entry.second == this; });
}

cActionDispatcher* cActionDispatcher::find(const std::string& name) {
  auto& dispatchers = registry();
  auto i = dispatchers.find(name);
  return i == dispatchers.end() ? nullptr : i->second;
}

cActionDispatcher* cActionDispatcher::immediate() {
  static cActionDispatcherImmediate dispatcher;
  return &dispatcher;
}

void cActionDispatcherImmediate::dispatch(cEvent* event, cRefPtr<cAction>& action, cRefPtr<cContext>& context,
                                          Base::tTime) {
  if (action) action->execute(context, event);
}

namespace {
// The queues that exist, for actions whose owners delete them.
std::mutex liveQueuesMutex;
std::vector<cActionDispatcherQueued*>& liveQueues() {
  static std::vector<cActionDispatcherQueued*> queues;
  return queues;
}
}  // namespace

cActionDispatcherQueued::cActionDispatcherQueued(const char* name) : cActionDispatcher(name) {
  std::lock_guard<std::mutex> lock(liveQueuesMutex);
  liveQueues().push_back(this);
}

cActionDispatcherQueued::~cActionDispatcherQueued() {
  std::lock_guard<std::mutex> lock(liveQueuesMutex);
  std::erase(liveQueues(), this);
}

void cActionDispatcherQueued::forgetEverywhere(cAction* action) {
  std::lock_guard<std::mutex> lock(liveQueuesMutex);
  for (cActionDispatcherQueued* queue : liveQueues()) queue->forget(action);
}

bool cActionDispatcherQueued::tLater::operator()(const tEntry& a, const tEntry& b) const {
  return later(a.due, b.due);
}

void cActionDispatcherQueued::dispatch(cEvent* event, cRefPtr<cAction>& action, cRefPtr<cContext>& context,
                                       Base::tTime when) {
  const Base::tTime now = updateClock().time();
  tEntry entry{event, event ? event->life() : nullptr, action, context, when, now};
  cGateLock lock(mutex_);
  // 0 is "at once" whatever the clock reads: compared as a time it would
  // lie in the future for the half of the clock's range above 0x80000000.
  if (when != 0 && later(when, now)) {
    timed_.push_back(std::move(entry));
    std::push_heap(timed_.begin(), timed_.end(), tLater());
  } else {
    due_.push_back(std::move(entry));
  }
}

bool cActionDispatcherQueued::take(tEntry& entry, Base::tTime now) {
  cGateLock lock(mutex_);
  if (!due_.empty()) {
    entry = std::move(due_.front());
    due_.pop_front();
    return true;
  }
  if (!timed_.empty() && !later(timed_.front().due, now)) {
    std::pop_heap(timed_.begin(), timed_.end(), tLater());
    entry = std::move(timed_.back());
    timed_.pop_back();
    return true;
  }
  return false;
}

int cActionDispatcherQueued::flush() {
  const Base::tTime now = updateClock().time();
  // What the entries held is looked at for loops once all have run.
  const cLoopsHold hold;
  int count = 0;
  tEntry entry;
  while (take(entry, now)) {
    // The event may have died since it queued the entry.
    if (entry.action && (!entry.life || entry.life->alive)) entry.action->execute(entry.context, entry.event);
    entry = tEntry{};
    ++count;
  }
  return count;
}

void cActionDispatcherQueued::forget(cAction* action) {
  std::vector<tEntry> dropped;
  {
    cGateLock lock(mutex_);
    auto drop = [&](auto& entries) {
      const auto kept = std::stable_partition(entries.begin(), entries.end(), [&](const tEntry& e) {
        return !e.action || e.action->listed() != action;
      });
      std::move(kept, entries.end(), std::back_inserter(dropped));
      entries.erase(kept, entries.end());
    };
    drop(due_);
    const size_t timed = timed_.size();
    drop(timed_);
    if (timed_.size() != timed) std::make_heap(timed_.begin(), timed_.end(), tLater());
  }
  // Released outside the lock: a context may hold what queues again.
}

size_t cActionDispatcherQueued::pending() {
  cGateLock lock(mutex_);
  return due_.size() + timed_.size();
}

}  // namespace Tarnwick::Util
