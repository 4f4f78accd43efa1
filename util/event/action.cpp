/*
 * Prints, runs in sequence or wraps actions, and reads and writes them through streams. A macro
 * hands the caller's context to its entries, so what they leave in it reaches the caller, while
 * the wrapper gives its action a new context and copies the error and result back. Macro and
 * wrapper each use one busy flag for both running and printing, so printing one while it runs
 * gives the short "[...]" form.
 */
#include "util/event/action.h"

#include <cinttypes>

#include "util/base/format.h"
#include "util/stream/stream.h"
#include "util/value/value_vector.h"

namespace Tarnwick::Util {

// No factory here, because execute is pure and the class cannot be instantiated.
cSerializableDescription cAction::description_("Action", &cSerializable::description_, nullptr);
cSerializableDescription cActionPrint::description_("Print", &cAction::description_, &createInstance<cActionPrint>);
cSerializableDescription cActionMacro::description_("Macro", &cAction::description_, &createInstance<cActionMacro>);
cSerializableDescription cActionWithArguments::description_("WithArguments", &cAction::description_,
                                                            &createInstance<cActionWithArguments>);

std::string cAction::toString() const {
  return formatString("Action(0x%08" PRIxPTR ")", reinterpret_cast<uintptr_t>(this));
}

cStream& cActionPrint::serialize(cStream& stream) {
  cAction::serialize(stream);
  return stream.serialize(text_);
}

std::string cActionPrint::toString() const { return "ActionPrint(\"" + text_ + "\")"; }

void cActionPrint::execute(cRefPtr<cContext>& context, cEvent*) {
  debugTrace("Action: %s %s\n", text_.c_str(), context ? context->toString().c_str() : "");
}

cStream& cActionMacro::serialize(cStream& stream) {
  cAction::serialize(stream);
  if (stream.isLoading()) {
    const int count = stream.countRead();
    // The old entries go before the new ones are read. An entry that loads as null is still
    // pushed, so positions match the stored count; printing and running both allow for nulls.
    refListClear(actions_);
    for (int i = 0; i < count; ++i) {
      cRefPtr<cAction> action;
      serializeRef(stream, action);
      actions_.push_back(std::move(action));
    }
  } else {
    stream.countWrite(static_cast<int>(actions_.size()));
    for (cRefPtr<cAction>& action : actions_) serializeRef(stream, action);
  }
  stream.blockEnd();
  return stream;
}

std::string cActionMacro::toString() const {
  cReentryGuard guard(busy_);
  if (!guard.entered()) return "ActionMacro[...]";
  std::string s = "ActionMacro[";
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (i) s += ", ";
    s += actions_[i] ? actions_[i]->toString() : "<NULL>";
  }
  return s + "]";
}

void cActionMacro::execute(cRefPtr<cContext>& context, cEvent* from) {
  cReentryGuard guard(busy_);
  // A skipped run leaves no error. A macro that lists itself and then X skips the inner call and
  // still runs X.
  if (!guard.entered()) return;
  // The list may change while its actions run; run what it held at the
  // start, each kept alive for its run.
  const std::vector<cRefPtr<cAction>> actions = actions_;
  // An error does not end the loop: later actions see it in the shared context and may replace it
  // or the result.
  for (const cRefPtr<cAction>& action : actions)
    if (action) action->execute(context, from);
}

cStream& cActionWithArguments::serialize(cStream& stream) {
  cAction::serialize(stream);
  serializeRef(stream, action_);
  return serializeValueVector(stream, arguments_);
}

std::string cActionWithArguments::toString() const {
  cReentryGuard guard(busy_);
  if (!guard.entered()) return "ActionWithArguments[...]";
  std::string s = "ActionWithArguments[";
  s += action_ ? action_->toString() : "<NULL>";
  for (const cRefPtr<cValue>& value : arguments_) {
    s += ", ";
    s += value ? value->describe() : "<NULL>";
  }
  return s + "]";
}

void cActionWithArguments::execute(cRefPtr<cContext>& context, cEvent* from) {
  cReentryGuard guard(busy_);
  if (!guard.entered() || !action_) return;
  // Bound [a] and caller's [x, y] give [a, x, y]. Lookup by name takes the first match, so a bound
  // value hides a caller's argument of the same name.
  cContext::tArguments arguments = arguments_;
  if (context) arguments.insert(arguments.end(), context->arguments().begin(), context->arguments().end());
  cRefPtr<cContext> inner(new cContext(std::move(arguments)));
  // Held locally, since the run may replace action_.
  cRefPtr<cAction> action = action_;
  action->execute(inner, from);
  if (!context) return;
  // Passed through "%s" so that a percent sign in the text is not read as a format. An error or
  // result already in the caller's context stays unless the inner run set one.
  if (inner->error()) context->errorSet("%s", inner->errorText().c_str());
  if (inner->result()) context->resultSet(inner->result());
}

}  // namespace Tarnwick::Util
