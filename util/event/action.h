// Actions: invocable objects that events run, attributes hold, console
// commands are and scene files store.
#pragma once

#include <string>
#include <vector>

#include "util/base/serializable.h"
#include "util/event/context.h"

namespace Tarnwick::Util {

class cEvent;

class cAction : public cSerializable {
  TW_SERIALIZABLE(cAction)

 public:
  // "Action(0x...)" with the object's address.
  virtual std::string toString() const;
  // Runs the action. `from` is the event whose listener it is, null when
  // the action is run directly. Failure is reported only through the
  // context's error.
  virtual void execute(cRefPtr<cContext>& context, cEvent* from) = 0;
  // Whether the action belongs in files. Member actions do not: their
  // objects make them and subscribe them again (listener lists leave them
  // out).
  virtual bool stored() const { return true; }
  // The action that an event's listener names for this one: itself, or,
  // for a wrapper that an event makes to hand its listener to a queue, the
  // listener's action. Removing a listener drops what queues hold of it.
  virtual const cAction* listed() const { return this; }
};

// Writes its text and the context to the debug trace.
class cActionPrint : public cAction {
  TW_SERIALIZABLE(cActionPrint)

 public:
  explicit cActionPrint(std::string text = {}) : text_(std::move(text)) {}
  cStream& serialize(cStream& stream) override;
  std::string toString() const override;
  void execute(cRefPtr<cContext>& context, cEvent* from) override;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Runs a list of actions in order with one shared context.
class cActionMacro : public cAction {
  TW_SERIALIZABLE(cActionMacro)

 public:
  // A macro may list itself, or actions that name it.
  cActionMacro() { loopsMayClose(); }
  cStream& serialize(cStream& stream) override;
  std::string toString() const override;
  void execute(cRefPtr<cContext>& context, cEvent* from) override;

  std::vector<cRefPtr<cAction>>& actions() { return actions_; }

 private:
  std::vector<cRefPtr<cAction>> actions_;
  // A stored macro may contain itself, directly or through others: a macro
  // that is already running (or printing) is skipped instead of recursing.
  mutable bool busy_ = false;
};

// Runs another action with bound values put in front of the caller's
// arguments.
class cActionWithArguments : public cAction {
  TW_SERIALIZABLE(cActionWithArguments)

 public:
  // What it wraps and the values it binds may name it in turn.
  cActionWithArguments() { loopsMayClose(); }
  cActionWithArguments(const cRefPtr<cAction>& action, std::vector<cRefPtr<cValue>> arguments)
      : action_(action), arguments_(std::move(arguments)) {
    loopsMayClose();
  }

  cStream& serialize(cStream& stream) override;
  std::string toString() const override;
  void execute(cRefPtr<cContext>& context, cEvent* from) override;

  const cRefPtr<cAction>& action() const { return action_; }
  std::vector<cRefPtr<cValue>>& arguments() { return arguments_; }

 private:
  cRefPtr<cAction> action_;
  std::vector<cRefPtr<cValue>> arguments_;
  mutable bool busy_ = false;
};

// Marks an object busy for a scope; false when it already was.
class cReentryGuard {
 public:
  explicit cReentryGuard(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
  ~cReentryGuard() {
    if (entered_) busy_ = false;
  }
  cReentryGuard(const cReentryGuard&) = delete;
  cReentryGuard& operator=(const cReentryGuard&) = delete;
  bool entered() const { return entered_; }

 private:
  bool& busy_;
  bool entered_;
};

}  // namespace Tarnwick::Util
