#include "util/event/event.h"

#include <algorithm>
#include <cstdint>

#include "util/base/debug.h"
#include "util/event/dispatcher.h"
#include "util/stream/stream.h"

namespace Tarnwick::Util {

namespace {

using tIndex = cGlobalIndex<cEvent>;

// Parent of every top-level event, so that every bubbling chain ends here.
cEvent* rootEvent() {
  static cEventNamed root;
  return &root;
}

cEvent* dummyEvent() {
  static cEventDummy dummy;
  return &dummy;
}

// A listener read from a file, handed to a queued dispatcher: it runs later
// with the file's origin all the same.
class cActionWithOrigin final : public cAction {
 public:
  cActionWithOrigin(const cRefPtr<cAction>& action, tActionOriginPtr origin)
      : action_(action), origin_(std::move(origin)) {}
  cSerializableDescription* serializableDescription() const override { return &cAction::description_; }
  bool stored() const override { return false; }
  const cAction* listed() const override { return action_.get(); }
  void execute(cRefPtr<cContext>& context, cEvent* from) override {
    const cActionOrigin::cScope scope(origin_);
    action_->execute(context, from);
  }

 private:
  cRefPtr<cAction> action_;
  tActionOriginPtr origin_;
};

}  // namespace

// One per running fire() of an event, on the firing thread's stack: lets the
// event tell a firing that it was destroyed under it. While any firing runs,
// entries are only marked removed, so positions stay put; the entry being
// run also keeps its action until the firing ends, so an action may remove
// its own listener. A destroyed event hands its list to the outermost
// firing, which frees it when every action run from it has returned.
struct cEvent::tFrame {
  explicit tFrame(cEvent& e) : event(&e), next(e.frames_) {
    e.frames_ = this;
    if (e.actionList_) ++e.actionList_->firing;
  }
  ~tFrame() {
    if (!event) return;  // destroyed while firing; `orphan` goes with us
    event->frames_ = next;
    if (event->actionList_ && --event->actionList_->firing == 0) event->compact();
  }
  tFrame(const tFrame&) = delete;
  tFrame& operator=(const tFrame&) = delete;

  cEvent* event;
  tFrame* next;
  size_t current = SIZE_MAX;  // position of the entry being run
  cAutoPtr<tList> orphan;
};

cEvent::~cEvent() {
  tFrame* outermost = nullptr;
  for (tFrame* f = frames_; f; f = f->next) {
    f->event = nullptr;
    outermost = f;
  }
  if (outermost) outermost->orphan.reset(actionList_.detach());
  if (life_) life_->alive = false;
}

cEventLife* cEvent::life() {
  if (!life_) life_ = new cEventLife;
  return life_.get();
}

cEvent::tList& cEvent::list() {
  if (!actionList_) actionList_.reset(new tList);
  return *actionList_;
}

void cEvent::compact() {
  auto& entries = actionList_->entries;
  std::erase_if(entries, [](const tListener& l) { return l.removed; });
}

void cEvent::add(cRefPtr<cAction>& action, cActionDispatcher* dispatcher) {
  tList& l = list();
  l.entries.push_back({action, dispatcher ? dispatcher : cActionDispatcher::immediate(), false});
  ++l.live;
}

void cEvent::unlist(tListener& entry, size_t position) {
  entry.removed = true;
  --actionList_->live;
  // Released at once unless a firing is running it (its owner may delete it
  // right after removing it).
  for (tFrame* f = frames_; f; f = f->next)
    if (f->current == position) return;
  entry.action = nullptr;
}

void cEvent::remove(cRefPtr<cAction>& action) {
  tList& l = list();
  bool listed = false;
  for (size_t i = 0; i < l.entries.size(); ++i) {
    tListener& entry = l.entries[i];
    if (!entry.removed && entry.action == action) {
      unlist(entry, i);
      listed = true;
    }
  }
  // What a queue still holds of the action goes too: the owner may delete
  // the action right after removing it.
  if (listed) cActionDispatcherQueued::forgetEverywhere(action.get());
  if (l.firing == 0) compact();
}

void cEvent::clear() {
  tList& l = list();
  if (l.firing == 0) {
    // What the list leaves held (an action that wraps itself) is looked
    // at for loops once, after all its entries are gone.
    const cLoopsHold hold;
    l.entries.clear();
    l.live = 0;
    return;
  }
  for (size_t i = 0; i < l.entries.size(); ++i)
    if (!l.entries[i].removed) unlist(l.entries[i], i);
}

bool cEvent::hasListeners(bool recursive) {
  if (actionList_ && actionList_->live) return true;
  if (!recursive) return false;
  cEvent* p = parent();
  return p && p->hasListeners(true);
}

unsigned cEvent::listenerCount() { return actionList_ ? actionList_->live : 0; }

cRefPtr<cAction> cEvent::listenerAction(unsigned index) {
  if (!actionList_) return nullptr;
  for (const tListener& entry : actionList_->entries) {
    if (entry.removed) continue;
    if (index-- == 0) return entry.action;
  }
  return nullptr;
}

namespace {
thread_local int firingDepth = 0;
}  // namespace

cFiringScope::cFiringScope() noexcept { ++firingDepth; }
cFiringScope::~cFiringScope() { --firingDepth; }
int cFiringScope::depth() noexcept { return firingDepth; }

const char* cEvent::name() { return "<Unnamed>"; }
const char* cEvent::parentName() { return ""; }
std::string cEvent::fullName() { return "<Unnamed>"; }
cEvent* cEvent::parent() { return nullptr; }

cRefPtr<cContext> cEvent::fire(Base::tTime when, cRefPtr<cContext>& context) {
  // An event without a list only passes the call on and writes nothing of
  // its own, so the events that every chain ends in (the root, "Mouse",
  // "Console") can be fired from several threads at once.
  if (actionList_) {
    // What the firing lets go of last (the list of an event destroyed
    // under it, entries removed meanwhile) is looked at for loops when it
    // is done.
    const cLoopsHold hold;
    const cFiringScope firing;
    tFrame frame(*this);
    cActionDispatcher* const immediate = cActionDispatcher::immediate();
    // Entries appended while firing wait for the next firing; the vector may
    // grow under us, so entries are read by position each time. An entry's
    // action stays alive while the firing runs (see tFrame).
    const size_t n = actionList_->entries.size();
    for (size_t i = 0; i < n; ++i) {
      const tListener& entry = actionList_->entries[i];
      if (entry.removed) continue;
      if (!entry.action) {
        debugTrace("Warning: null action in actionlist\n");
        continue;
      }
      frame.current = i;
      if (entry.dispatcher == immediate) {
        const cActionOrigin::cScope scope(entry.origin);
        entry.action->execute(context, this);
      } else {
        cRefPtr<cAction> action =
            entry.origin ? cRefPtr<cAction>(new cActionWithOrigin(entry.action, entry.origin)) : entry.action;
        entry.dispatcher->dispatch(this, action, context, when);
      }
      if (!frame.event) return context;  // a listener destroyed this event
    }
  }
  if (cEvent* p = parent()) p->fire(when, context);
  return context;
}

cRefPtr<cContext> cEvent::fireEmpty() {
  cRefPtr<cContext> context(new cContext);
  return fire(Base::tTime(0), context);
}

cEvent* cEvent::find(const char* fullName) {
  tIndex* index = tIndex::instance();
  cEvent* event = index && fullName ? index->find(fullName) : nullptr;
  if (event) return event;
  debugTrace("Ooops: Could not find event %s\n", fullName ? fullName : "");
  return dummyEvent();
}

cStream& cEvent::listenersSerialize(cStream& stream) {
  if (!stream.isLoading()) {
    Base::tLong flag(actionList_ ? 1 : 0);
    stream.serialize(flag);
    if (!flag) return stream;
    // Member actions belong to their objects, which subscribe them again
    // when they are made: they are not written.
    const auto written = [](const tListener& entry) {
      return !entry.removed && !(entry.action && !entry.action->stored());
    };
    stream.countWrite(static_cast<int>(
        std::count_if(actionList_->entries.begin(), actionList_->entries.end(), written)));
    for (tListener& entry : actionList_->entries) {
      if (!written(entry)) continue;
      serializeRef(stream, entry.action);
      std::string dispatcher = entry.dispatcher->name();
      stream.serialize(dispatcher);
    }
    stream.blockEnd();
    return stream;
  }

  Base::tLong flag;
  stream.serialize(flag);
  if (!flag) {
    if (actionList_ && actionList_->firing) clear();
    else actionList_.reset();
    return stream;
  }
  const int count = stream.countRead();
  clear();
  tList& l = list();
  const tActionOriginPtr origin = cActionOrigin::ofStream(stream);
  for (int i = 0; i < count; ++i) {
    cRefPtr<cAction> action;
    serializeRef(stream, action);
    std::string name;
    stream.serialize(name);
    cActionDispatcher* dispatcher = cActionDispatcher::find(name);
    // An action that did not load stays as an entry that firing skips.
    l.entries.push_back({action, dispatcher ? dispatcher : cActionDispatcher::immediate(), false, origin});
    ++l.live;
  }
  stream.blockEnd();
  return stream;
}

cEventNamed::cEventNamed(const char* name) : parent_(rootEvent()), name_(name ? name : "") {
  if (name) enter();
}

cEventNamed::cEventNamed(const char* parentFullName, const char* name)
    : parentName_(parentFullName ? parentFullName : ""), name_(name ? name : "") {
  if (name) enter();
}

cEventNamed::cEventNamed(cEvent* parent, const char* name)
    : parent_(parent), parentName_(parent ? parent->name() : ""), name_(name ? name : "") {
  if (name) enter();
}

cEventNamed::~cEventNamed() { leave(); }

std::string cEventNamed::fullName() {
  if (parentName_.empty()) return name_;
  return parentName_ + "." + name_;
}

void cEventNamed::enter() {
  const std::string full = fullName();
  if (full.empty()) return;
  tIndex* index = tIndex::instance();
  if (!index) return;
  index->add(full.c_str(), this);
  if (index->find(full.c_str()) == this) registered_ = full;
}

void cEventNamed::leave() {
  if (registered_.empty()) return;
  if (tIndex* index = tIndex::instance()) index->remove(registered_.c_str(), this);
  registered_.clear();
}

cEvent* cEventNamed::parent() {
  if (parent_ || parentName_.empty()) return parent_;
  // Found again on every call, never kept: the event under that name may
  // belong to a plug-in, and be gone with it once the plug-in unloads.
  tIndex* index = tIndex::instance();
  cEvent* found = index ? index->find(parentName_.c_str()) : nullptr;
  if (!found) debugTrace("Event %s not found\n", parentName_.c_str());
  return found;
}

void cEventNamed::namesSet(const char* parentName, const char* name) {
  leave();
  parentName_ = parentName ? parentName : "";
  name_ = name ? name : "";
  enter();
}

cStream& cEventNamed::serialize(cStream& stream) {
  listenersSerialize(stream);
  stream.serialize(parentName_);
  return stream.serialize(name_);
}

void cEventDummy::add(cRefPtr<cAction>&, cActionDispatcher*) { debugTrace("Oops: Dummy Event action added\n"); }

}  // namespace Tarnwick::Util
