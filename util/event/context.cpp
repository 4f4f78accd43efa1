/*
 * Looks up a call's arguments, records its error and prints the whole frame. A failed lookup gives
 * a fresh Void value rather than null.
 */
#include "util/event/context.h"

#include <cstdarg>
#include <cstring>

#include "util/base/format.h"

namespace Tarnwick::Util {

namespace {
cRefPtr<cValue> newVoid() { return cValueOf<kValueVoid>::create(); }
}  // namespace

cRefPtr<cValue> cContext::argument(int i) const {
  if (i < 0 || i >= argumentCount()) return newVoid();
  return arguments_[static_cast<size_t>(i)];
}

cRefPtr<cValue> cContext::argument(const char* name) const {
  if (name) {
    // Null entries are passed over, and of two arguments with the same name the earlier one wins.
    for (const cRefPtr<cValue>& value : arguments_)
      if (value && std::strcmp(value->name(), name) == 0) return value;
  }
  return newVoid();
}

void cContext::errorSet(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatted in full before the old text is replaced, so errorText() itself may be among the
  // arguments.
  errorText_ = formatStringV(format, args);
  va_end(args);
  error_ = true;
}

std::string cContext::toString() const {
  std::string s = "Arguments[";
  for (size_t i = 0; i < arguments_.size(); ++i) {
    if (i) s += ',';
    s += arguments_[i] ? arguments_[i]->describe() : "<NULL>";
  }
  s += ']';
  // Shown only when set: one null argument and no result or error prints "Arguments[<NULL>]".
  if (result_) s += " Result[" + result_->describe() + "]";
  if (error_) s += " Error[" + errorText_ + "]";
  return s;
}

}  // namespace Tarnwick::Util
