// Dispatchers decide when an action that an event hands over runs: at once,
// or queued until the owner flushes the queue at a fixed point of the frame.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "util/base/refcount.h"
#include "util/base/types.h"
#include "util/event/action.h"
#include "util/system/gate.h"

namespace Tarnwick::Util {

class cEvent;
class cEventLife;

class cActionDispatcher {
 public:
  // Registers under the name unless a dispatcher of that name already is.
  explicit cActionDispatcher(const char* name);
  virtual ~cActionDispatcher();
  cActionDispatcher(const cActionDispatcher&) = delete;
  cActionDispatcher& operator=(const cActionDispatcher&) = delete;

  // `when` is the due time on the update clock; 0 means at once.
  virtual void dispatch(cEvent* event, cRefPtr<cAction>& action, cRefPtr<cContext>& context,
                        Base::tTime when) = 0;
  // Runs what is due; the number of actions run.
  virtual int flush() { return 0; }

  const std::string& name() const { return name_; }

  // The dispatcher registered under the name in this module, or null.
  static cActionDispatcher* find(const std::string& name);
  // This module's immediate dispatcher, made on first use.
  static cActionDispatcher* immediate();

 private:
  std::string name_;
};

// Runs the action inside the call that fires the event.
class cActionDispatcherImmediate final : public cActionDispatcher {
 public:
  cActionDispatcherImmediate() : cActionDispatcher("Immediate") {}
  void dispatch(cEvent* event, cRefPtr<cAction>& action, cRefPtr<cContext>& context, Base::tTime when) override;
};

// Stores actions with their contexts until flush(). dispatch() may be
// called from any thread; flush() runs the actions on the calling thread
// outside the lock, so they may dispatch to the same queue.
class cActionDispatcherQueued : public cActionDispatcher {
 public:
  explicit cActionDispatcherQueued(const char* name);
  ~cActionDispatcherQueued() override;

  void dispatch(cEvent* event, cRefPtr<cAction>& action, cRefPtr<cContext>& context, Base::tTime when) override;
  int flush() override;
  // Drops what waits to run the action, also where the entry wraps it
  // (cAction::listed).
  void forget(cAction* action);
  // The same in every queue of this module that still exists: the action's
  // owner is deleting it, and a queue may have gone before its listeners.
  static void forgetEverywhere(cAction* action);

  // Entries waiting, due or timed.
  size_t pending();

 private:
  struct tEntry {
    cEvent* event;
    // Tells whether the event still exists when the entry runs: an entry
    // whose event is gone is dropped, never run.
    cRefPtr<cEventLife> life;
    cRefPtr<cAction> action;
    cRefPtr<cContext> context;
    Base::tTime due;
    Base::tTime queued;
  };
  struct tLater {
    bool operator()(const tEntry& a, const tEntry& b) const;
  };
  bool take(tEntry& entry, Base::tTime now);

  std::deque<tEntry> due_;
  std::vector<tEntry> timed_;  // a heap, earliest due on top
  cGateMutex mutex_;
};

}  // namespace Tarnwick::Util
