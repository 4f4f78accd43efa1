// The five operations that every value class shares, written once over type
// ids. They touch a value only through its typeId, name, get and set, so a
// class that reads and writes elsewhere (an attribute value reading its
// component) is served as well as the plain classes.
#include <cstring>

#include "util/value/value.h"
#include "util/value/value_text.h"

namespace Tarnwick::Util {

bool cValue::assign(const cRefPtr<cValue>& source) {
  if (!source) return false;
  const int k = typeId();
  if (k == kValueVoid) return false;
  // The conversion is the source's get: a Float 2.7 assigned to an Int reads
  // as 2.
  bool result = false;
  const bool known = valueDispatch(k, [&]<int Id>() {
    tValuePayload<Id> payload{};
    if (source->get(payload)) result = this->set(payload);
  });
  if (!known) {
    (void)TW_ASSERT(0);
    return false;
  }
  return result;
}

std::string cValue::describe() const {
  std::string text;
  const char* n = name();
  if (n && *n) {
    text += n;
    text += ':';
  }
  const int id = typeId();
  text += typeName(id);
  if (id != kValueVoid) {
    text += '(';
    text += toString();
    text += ')';
  }
  return text;
}

std::string cValue::toString() const {
  const int id = typeId();
  if (id == kValueVoid) return "<Void>";
  if (id == kValueRef) {
    cRefPtr<cSerializable> object;
    if (!objectGet(object)) return "<No Value>";
    return Util::toString(cRefPtr<cRefCount>(object));
  }
  std::string text;
  const bool known = valueDispatch(id, [&]<int Id>() {
    if constexpr (Id != kValueRef) {
      tValuePayload<Id> payload{};
      text = this->get(payload) ? Util::toString(payload) : "<No Value>";
    }
  });
  if (!known) {
    (void)TW_ASSERT(0);
    return std::string();
  }
  return text;
}

bool cValue::equals(const cRefPtr<cValue>& other) const {
  if (!other) return false;
  const int id = typeId();
  // Values of different types never compare equal, even when they convert.
  if (other->typeId() != id) return false;
  if (id == kValueVoid) return true;
  if (id == kValueRef) {
    // Identity of the objects; two null references are not equal.
    cRefPtr<cSerializable> a, b;
    if (!objectGet(a) || !other->objectGet(b)) return false;
    return a.get() == b.get();
  }
  bool equal = false;
  valueDispatch(id, [&]<int Id>() {
    if constexpr (Id != kValueRef) {
      tValuePayload<Id> a{}, b{};
      equal = this->get(a) && other->get(b) && payloadEquals<Id>(a, b);
    }
  });
  return equal;
}

cRefPtr<cValue> cValue::clone() const {
  const int id = typeId();
  if (id == kValueVoid) return cValueVoid<cValue>::create();
  if (id == kValueRef) {
    // Whatever the source's class, the clone holds only a serializable
    // object.
    cRefPtr<cSerializable> object;
    objectGet(object);
    return cValueRef<kValueRef, cValue>::create(object);
  }
  cRefPtr<cValue> copy;
  valueDispatch(id, [&]<int Id>() {
    if constexpr (Id != kValueRef) {
      tValuePayload<Id> payload{};
      if (this->get(payload)) copy = cValueOf<Id>::create(payload);
    }
  });
  return copy;
}

}  // namespace Tarnwick::Util
