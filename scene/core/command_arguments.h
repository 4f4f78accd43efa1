// Typed reads of console command arguments. A read succeeds only when the
// argument is there and its value converts to the type asked for: a
// missing argument (an empty Void value) never reads, and an object is read
// only from a reference to an object of that class.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "util/event/context.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

// Text, bool, int, float or a matrix from a value, when it converts.
template <class T>
bool argumentRead(const Util::cRefPtr<Util::cValue>& value, T& out) {
  return value && value->typeId() != Util::kValueVoid && value->get(out);
}

// An object of class T from a reference value; `out` is null otherwise.
template <class T>
bool argumentObject(const Util::cRefPtr<Util::cValue>& value, Util::cRefPtr<T>& out) {
  out = nullptr;
  return value && value->typeId() == Util::kValueRef && value->objectGet(out);
}

// Argument i (from 0) or the argument of that value name.
template <class T>
bool argumentRead(const Util::cContext& context, int i, T& out) {
  return argumentRead(context.argument(i), out);
}
template <class T>
bool argumentRead(const Util::cContext& context, const char* name, T& out) {
  return argumentRead(context.argument(name), out);
}
template <class T>
bool argumentObject(const Util::cContext& context, int i, Util::cRefPtr<T>& out) {
  return argumentObject(context.argument(i), out);
}
template <class T>
bool argumentObject(const Util::cContext& context, const char* name, Util::cRefPtr<T>& out) {
  return argumentObject(context.argument(name), out);
}

// Whether the context has an argument of that value name at all.
inline bool argumentGiven(const Util::cContext& context, const char* name) {
  const Util::cRefPtr<Util::cValue> value = context.argument(name);
  return value && value->typeId() != Util::kValueVoid;
}

// A float cut towards zero into 32 bits: values beyond the range stop at
// its ends, and NaN gives 0.
inline int32_t truncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= double(INT32_MIN)) return INT32_MIN;
  if (value >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(value);
}

}  // namespace Tarnwick::Scene
