// Named events in dotted hierarchies.
//
// An event holds an ordered list of listeners, each an action with the
// dispatcher that runs it. Firing hands every listener to its dispatcher
// with one shared context and then fires the parent, so a listener on
// "Mouse" hears "Mouse.Down.L" too. Named events are kept by full name in a
// process-wide index shared by both modules.
#pragma once

#include <string>
#include <vector>

#include "util/base/refcount.h"
#include "util/base/types.h"
#include "util/event/action.h"
#include "util/event/action_origin.h"
#include "util/system/process_pointers.h"

namespace Tarnwick::Util {

class cActionDispatcher;
class cStream;

// Counts, on this thread, the firings of events that run their listeners
// now and the sections that count as one (the application's frame, a scene
// file being read). Code that runs inside one may hold parts of the scene
// without counting them: what would replace the scene waits until none runs.
class cFiringScope {
 public:
  cFiringScope() noexcept;
  ~cFiringScope();
  cFiringScope(const cFiringScope&) = delete;
  cFiringScope& operator=(const cFiringScope&) = delete;

  // How many run on this thread now.
  static int depth() noexcept;
};

// Outlives its event while queued entries refer to it.
class cEventLife : public cRefCount {
 public:
  bool alive = true;
};

class cEvent {
 public:
  cEvent() = default;
  cEvent(const cEvent&) = delete;
  cEvent& operator=(const cEvent&) = delete;
  virtual ~cEvent();

  // Appends a listener; a null dispatcher means this module's immediate one.
  virtual void add(cRefPtr<cAction>& action, cActionDispatcher* dispatcher);
  // Removes every listener of that very action.
  virtual void remove(cRefPtr<cAction>& action);
  virtual void clear();
  // Whether the list has a listener; with `recursive`, or any ancestor's.
  virtual bool hasListeners(bool recursive);
  virtual unsigned listenerCount();
  virtual cRefPtr<cAction> listenerAction(unsigned index);
  virtual const char* name();
  virtual const char* parentName();
  virtual std::string fullName();
  virtual cEvent* parent();
  // Hands every listener to its dispatcher, in order, then fires the parent
  // with the same context. Listeners added during the firing wait for the
  // next one; listeners removed during it do not run; the event may even be
  // destroyed by one of its listeners. Returns the context.
  virtual cRefPtr<cContext> fire(Base::tTime when, cRefPtr<cContext>& context);

  cRefPtr<cContext> fireNow(cRefPtr<cContext>& context) { return fire(Base::tTime(0), context); }
  // Fires with a new empty context.
  cRefPtr<cContext> fireEmpty();

  // The event registered under the full name; the dummy event when none is.
  static cEvent* find(const char* fullName);

  // Streams the listener list: Long flag, then count, each action as an
  // object reference and its dispatcher's name, block end. Listeners read
  // run with the origin of the stream (cActionOrigin::ofStream).
  cStream& listenersSerialize(cStream& stream);

  cEventLife* life();

 private:
  struct tListener {
    cRefPtr<cAction> action;
    cActionDispatcher* dispatcher;
    bool removed;  // waits for the end of the firing to leave the list
    // Set for a listener read from a file: its action runs with the
    // file's origin (cActionOrigin).
    tActionOriginPtr origin = nullptr;
  };
  struct tList {
    std::vector<tListener> entries;
    unsigned live = 0;
    int firing = 0;  // nesting depth of fire() over this list
  };
  struct tFrame;

  tList& list();
  void compact();
  void unlist(tListener& entry, size_t position);

  cAutoPtr<tList> actionList_;
  tFrame* frames_ = nullptr;
  cRefPtr<cEventLife> life_;
};

class cEventNamed : public cEvent {
 public:
  // Unnamed and unregistered; named later with namesSet or from a stream.
  cEventNamed() = default;
  // A top-level event under the root event.
  explicit cEventNamed(const char* name);
  // An event under the parent of that full name, looked up whenever it is
  // asked for.
  cEventNamed(const char* parentFullName, const char* name);
  // An event under a given parent; the parent part of its name is the
  // parent's own (leaf) name.
  cEventNamed(cEvent* parent, const char* name);
  ~cEventNamed() override;

  const char* name() override { return name_.c_str(); }
  const char* parentName() override { return parentName_.c_str(); }
  std::string fullName() override;
  cEvent* parent() override;
  // Renames: leaves the index under the old full name (when it was the
  // one registered there) and registers under the new one.
  virtual void namesSet(const char* parentName, const char* name);

  // The listener list, then the parent name and the name. Loading sets the
  // names without registering them.
  cStream& serialize(cStream& stream);

 private:
  void enter();
  void leave();

  cEvent* parent_ = nullptr;
  std::string parentName_;
  std::string name_;
  // The full name this event holds in the index, empty when none: loading
  // changes the names without touching the index, and the entry must still
  // go when the event does.
  std::string registered_;
};

// Stands in for every event that a lookup by name does not find.
class cEventDummy final : public cEvent {
 public:
  void add(cRefPtr<cAction>& action, cActionDispatcher* dispatcher) override;
  void remove(cRefPtr<cAction>&) override {}
  bool hasListeners(bool) override { return false; }
  unsigned listenerCount() override { return 0; }
  cRefPtr<cAction> listenerAction(unsigned) override { return nullptr; }
  const char* name() override { return "Dummy"; }
  std::string fullName() override { return "Dummy"; }
};

template <>
struct tGlobalIndexName<cEvent> {
  static constexpr const char* value = "cGlobalIndex<cEvent>";
};

}  // namespace Tarnwick::Util
