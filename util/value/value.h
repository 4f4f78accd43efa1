// Typed values: small reference-counted objects holding one datum of one of
// the 57 value types (see value_types.h).
//
// Every value class shares one interface: for each of the 56 payload types a
// `get` that reads the value as that type and a `set` that writes it from
// that type. A class answers the types it converts to and from and refuses
// the rest with false, so a caller that needs an int simply asks any value
// for an int. The five generic operations (assign, describe, toString,
// equals, clone) are written once over type ids on top of get and set, and
// so serve every class that overrides them (attribute values, effect
// parameters) as well.
//
// Class families, each plain (Base = cValue) or named (Base = cValueNamed):
//   cValueVoid<Base>                          id 0, no payload, refuses all
//   cValuePrim<T, id, Base>                   ids 1-15, convert among themselves
//   cValueAggregate<T, id, Base>              ids 16-55, only their own type
//   cValueRef<56, Base>                       a serializable object or null
//   cValueAggregateNS<cRefPtr<cRefCount>, 56, Base>
//                                             any counted object; no stream form
//
// A class that overrides some get or set operations brings the others back
// into scope with `using cValue::get; using cValue::set;`.
#pragma once

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "util/base/debug.h"
#include "util/base/refcount.h"
#include "util/base/serializable.h"
#include "util/value/value_convert.h"
#include "util/value/value_types.h"

namespace Tarnwick::Util {

class cComponent;
class cAttributeDescription;

class cValue : public cSerializable {
 public:
  static cSerializableDescription description_;
  cSerializableDescription* serializableDescription() const override { return &description_; }

  virtual int typeId() const = 0;
  // The component the value belongs to (attribute values); null for a free
  // value. No reference is added.
  virtual cComponent* object() const { return nullptr; }
  virtual const cAttributeDescription* attributeDescription() const { return nullptr; }
  virtual int index() const { return -1; }
  // The empty text, or a named value's name.
  virtual const char* name() const { return ""; }
  virtual bool isNamed() const { return false; }
  virtual bool isArray() const { return false; }

  // Reads the value as the payload type of one id: true and the converted
  // payload in `value`, or false with `value` untouched. Ids from Ref down
  // to Bool.
#define TW_VALUE_DECLARE_GET(id, name, T, ...) virtual bool get(T& value) const;
  TW_VALUE_TYPES(TW_VALUE_DECLARE_GET)
#undef TW_VALUE_DECLARE_GET
  // Writes the value from the payload type of one id: true when the class
  // takes that type, else false with the payload untouched.
#define TW_VALUE_DECLARE_SET(id, name, T, ...) virtual bool set(tValueArg<T> value);
  TW_VALUE_TYPES(TW_VALUE_DECLARE_SET)
#undef TW_VALUE_DECLARE_SET

  // Takes another value's content, converted to this value's type by the
  // source's get; false (and nothing changed) when the source refuses.
  virtual bool assign(const cRefPtr<cValue>& source);
  // "name:Type(text)"; no name part for a free value, no text for Void.
  virtual std::string describe() const;
  // The text form of the content; "<No Value>" when it cannot be read.
  virtual std::string toString() const;
  // Same type id and equal content; names are not compared. A Ref value
  // equals only a Ref value holding the same (non-null) object.
  virtual bool equals(const cRefPtr<cValue>& other) const;
  // A new free (plain, unnamed) value with a copy of the content; null when
  // the content cannot be read.
  virtual cRefPtr<cValue> clone() const;

  // Text without its own overload would otherwise pick set(bool).
  bool set(const char* text) { return set(std::string(text ? text : "")); }
  bool set(std::nullptr_t) { return set(cRefPtr<cRefCount>()); }

  // The name of a type id ("Void" to "Ref"); an id outside 0..56 is a
  // programming error and gives the empty text.
  static const char* typeName(int id);

  // The value's object as a T: true when there is one. `out` is replaced
  // even on failure (then with null).
  template <class T>
  bool objectGet(cRefPtr<T>& out) const {
    cRefPtr<cRefCount> object;
    if (!get(object)) {
      out = nullptr;
      return false;
    }
    out = dynamic_cast<T*>(object.get());
    return out.get() != nullptr;
  }
};

// A value's object as a T, for commands that read typed object arguments:
// true when the value holds a T; `out` is null otherwise.
template <class T>
bool objectGet(const cValue& value, cRefPtr<T>& out) {
  return value.objectGet(out);
}

// A value with a name (an event or command argument), set at construction;
// loading from a stream replaces it.
class cValueNamed : public cValue {
 public:
  static cSerializableDescription description_;
  cSerializableDescription* serializableDescription() const override { return &description_; }

  explicit cValueNamed(const char* name = "") : name_(name ? name : "") {}

  const char* name() const override { return name_.c_str(); }
  bool isNamed() const override { return true; }

 protected:
  std::string name_;
};

// The payload of a freshly made value of type id Id.
template <int Id>
tValuePayload<Id> valueInitial() {
  using P = tValuePayload<Id>;
  using E = typename tValueTraits<Id>::element;
  constexpr int n = tValueTraits<Id>::rows * tValueTraits<Id>::columns;
  P payload{};
  if constexpr (tValueTraits<Id>::init != eValueInit::Default) {
    E elements[n];
    for (int i = 0; i < n; ++i) {
      if constexpr (tValueTraits<Id>::init == eValueInit::Fill)
        elements[i] = static_cast<E>(0xCDCDCDCDu);
      else
        elements[i] = i < n / 2 ? std::numeric_limits<E>::max() : std::numeric_limits<E>::lowest();
    }
    std::memcpy(static_cast<void*>(&payload), elements, sizeof payload);
  }
  return payload;
}

// Exact equality of two payloads of type id Id: by value for integers, bools
// and times, with floating-point equality for floats (a NaN equals nothing,
// 0.0 equals -0.0), element by element for the aggregates, byte by byte for
// strings.
template <int Id>
bool payloadEquals(const tValuePayload<Id>& a, const tValuePayload<Id>& b) {
  if constexpr (tValueTraits<Id>::rows == 0) {
    return a == b;
  } else {
    using E = typename tValueTraits<Id>::element;
    constexpr int n = tValueTraits<Id>::rows * tValueTraits<Id>::columns;
    E ea[n], eb[n];
    std::memcpy(ea, static_cast<const void*>(&a), sizeof ea);
    std::memcpy(eb, static_cast<const void*>(&b), sizeof eb);
    for (int i = 0; i < n; ++i)
      if (!(ea[i] == eb[i])) return false;
    return true;
  }
}

template <class Base>
inline constexpr bool isPlainValue = std::is_same_v<Base, cValue>;

// --- Void ------------------------------------------------------------------

template <class Base>
class cValueVoid final : public Base {
 public:
  static cSerializableDescription description_;
  cSerializableDescription* serializableDescription() const override { return &description_; }
  cStream& serialize(cStream& stream) override;

  cValueVoid() = default;
  template <class B = Base>
  explicit cValueVoid(const char* name) requires(!isPlainValue<B>) : Base(name) {}

  int typeId() const override { return kValueVoid; }

  static cRefPtr<cValue> create() { return cRefPtr<cValue>(new cValueVoid); }
  template <class B = Base>
  static cRefPtr<cValue> create(const char* name) requires(!isPlainValue<B>) {
    return cRefPtr<cValue>(new cValueVoid(name));
  }
  // The factory of the class's description.
  static cRefPtr<cSerializable> serializableCreate() { return cRefPtr<cSerializable>(new cValueVoid); }
};

// --- Primitives ---------------------------------------------------------------

template <class T, int Id, class Base>
class cValuePrim final : public Base {
  static_assert(valueIsPrimitive(Id) && std::is_same_v<T, tValuePayload<Id>>);

 public:
  static cSerializableDescription description_;
  cSerializableDescription* serializableDescription() const override { return &description_; }
  cStream& serialize(cStream& stream) override;

  cValuePrim() : payload_(valueInitial<Id>()) {}
  template <class B = Base>
  explicit cValuePrim(T payload) requires isPlainValue<B> : payload_(payload) {}
  template <class B = Base>
  cValuePrim(const char* name, T payload) requires(!isPlainValue<B>) : Base(name), payload_(payload) {}

  int typeId() const override { return Id; }

  using cValue::get;
  using cValue::set;
#define TW_VALUE_PRIM_GET_SET(id, name, P, ...)                      \
  bool get(P& value) const override {                                \
    value = convertPrimitive<P>(payload_);                           \
    return true;                                                     \
  }                                                                  \
  bool set(P value) override {                                       \
    payload_ = convertPrimitive<T>(value);                           \
    return true;                                                     \
  }
  TW_VALUE_TYPES_PRIMITIVE(TW_VALUE_PRIM_GET_SET)
#undef TW_VALUE_PRIM_GET_SET

  static cRefPtr<cValue> create() { return cRefPtr<cValue>(new cValuePrim); }
  template <class B = Base>
  static cRefPtr<cValue> create(T payload) requires isPlainValue<B> {
    return cRefPtr<cValue>(new cValuePrim(payload));
  }
  template <class B = Base>
  static cRefPtr<cValue> create(const char* name, T payload) requires(!isPlainValue<B>) {
    return cRefPtr<cValue>(new cValuePrim(name, payload));
  }
  static cRefPtr<cSerializable> serializableCreate() { return cRefPtr<cSerializable>(new cValuePrim); }

 private:
  T payload_;
};

// --- String and the math types --------------------------------------------------

template <class T, int Id, class Base>
class cValueAggregate final : public Base {
  static_assert(Id >= kValueString && Id < kValueRef && std::is_same_v<T, tValuePayload<Id>>);

 public:
  static cSerializableDescription description_;
  cSerializableDescription* serializableDescription() const override { return &description_; }
  cStream& serialize(cStream& stream) override;

  cValueAggregate() : payload_(valueInitial<Id>()) {}
  template <class B = Base>
  explicit cValueAggregate(const T& payload) requires isPlainValue<B> : payload_(payload) {}
  template <class B = Base>
  cValueAggregate(const char* name, const T& payload) requires(!isPlainValue<B>)
      : Base(name), payload_(payload) {}

  int typeId() const override { return Id; }

  using cValue::get;
  using cValue::set;
  bool get(T& value) const override {
    value = payload_;
    return true;
  }
  bool set(const T& value) override {
    payload_ = value;
    return true;
  }

  static cRefPtr<cValue> create() { return cRefPtr<cValue>(new cValueAggregate); }
  template <class B = Base>
  static cRefPtr<cValue> create(const T& payload) requires isPlainValue<B> {
    return cRefPtr<cValue>(new cValueAggregate(payload));
  }
  template <class B = Base>
  static cRefPtr<cValue> create(const char* name, const T& payload) requires(!isPlainValue<B>) {
    return cRefPtr<cValue>(new cValueAggregate(name, payload));
  }
  static cRefPtr<cSerializable> serializableCreate() { return cRefPtr<cSerializable>(new cValueAggregate); }

 private:
  T payload_;
};

// --- References ----------------------------------------------------------------

// Holds a serializable object or null; anything else given to set is stored
// as null.
template <int Id, class Base>
class cValueRef final : public Base {
  static_assert(Id == kValueRef);

 public:
  static cSerializableDescription description_;
  cSerializableDescription* serializableDescription() const override { return &description_; }
  cStream& serialize(cStream& stream) override;

  // The object it names may hold it in turn.
  cValueRef() { this->loopsMayClose(); }
  template <class B = Base>
  explicit cValueRef(const cRefPtr<cSerializable>& object) requires isPlainValue<B> : payload_(object) {
    this->loopsMayClose();
  }
  template <class B = Base>
  cValueRef(const char* name, const cRefPtr<cSerializable>& object) requires(!isPlainValue<B>)
      : Base(name), payload_(object) {
    this->loopsMayClose();
  }

  int typeId() const override { return Id; }

  using cValue::get;
  using cValue::set;
  bool get(cRefPtr<cRefCount>& value) const override {
    value = payload_.get();
    return true;
  }
  bool set(const cRefPtr<cRefCount>& value) override {
    payload_ = dynamic_cast<cSerializable*>(value.get());
    return true;
  }

  static cRefPtr<cValue> create() { return cRefPtr<cValue>(new cValueRef); }
  template <class B = Base>
  static cRefPtr<cValue> create(const cRefPtr<cSerializable>& object) requires isPlainValue<B> {
    return cRefPtr<cValue>(new cValueRef(object));
  }
  template <class B = Base>
  static cRefPtr<cValue> create(const char* name, const cRefPtr<cSerializable>& object)
    requires(!isPlainValue<B>)
  {
    return cRefPtr<cValue>(new cValueRef(name, object));
  }
  static cRefPtr<cSerializable> serializableCreate() { return cRefPtr<cSerializable>(new cValueRef); }

 private:
  cRefPtr<cSerializable> payload_;
};

// Holds any counted object (renderer objects in renderer events). It cannot
// be streamed: saving writes nothing of it, so it loads as null.
template <class T, int Id, class Base>
class cValueAggregateNS final : public Base {
  static_assert(Id == kValueRef && std::is_same_v<T, cRefPtr<cRefCount>>);

 public:
  static cSerializableDescription description_;
  cSerializableDescription* serializableDescription() const override { return &description_; }
  cStream& serialize(cStream& stream) override;

  // The object it holds may hold it in turn.
  cValueAggregateNS() { this->loopsMayClose(); }
  template <class B = Base>
  explicit cValueAggregateNS(const T& object) requires isPlainValue<B> : payload_(object) {
    this->loopsMayClose();
  }
  template <class B = Base>
  cValueAggregateNS(const char* name, const T& object) requires(!isPlainValue<B>)
      : Base(name), payload_(object) {
    this->loopsMayClose();
  }

  int typeId() const override { return Id; }

  using cValue::get;
  using cValue::set;
  bool get(T& value) const override {
    value = payload_;
    return true;
  }
  bool set(const T& value) override {
    payload_ = value;
    return true;
  }

  static cRefPtr<cValue> create() { return cRefPtr<cValue>(new cValueAggregateNS); }
  template <class B = Base>
  static cRefPtr<cValue> create(const T& object) requires isPlainValue<B> {
    return cRefPtr<cValue>(new cValueAggregateNS(object));
  }
  template <class B = Base>
  static cRefPtr<cValue> create(const char* name, const T& object) requires(!isPlainValue<B>) {
    return cRefPtr<cValue>(new cValueAggregateNS(name, object));
  }
  static cRefPtr<cSerializable> serializableCreate() {
    return cRefPtr<cSerializable>(new cValueAggregateNS);
  }

 private:
  T payload_;
};

using cValueRefNonSerializable = cValueAggregateNS<cRefPtr<cRefCount>, kValueRef, cValue>;
using cValueNamedRefNonSerializable = cValueAggregateNS<cRefPtr<cRefCount>, kValueRef, cValueNamed>;

// The class of type id Id (for Ref the serializable one), plain or named:
// cValueOf<kValueInt>::create(5), cValueOf<kValueString, cValueNamed>::create("command", "help").
namespace ValueClass {
template <int Id, class Base, int Family = Id == 0 ? 0 : Id <= kValuePrimitiveLast ? 1 : Id < kValueRef ? 2 : 3>
struct tOf;
template <int Id, class Base>
struct tOf<Id, Base, 0> {
  using type = cValueVoid<Base>;
};
template <int Id, class Base>
struct tOf<Id, Base, 1> {
  using type = cValuePrim<tValuePayload<Id>, Id, Base>;
};
template <int Id, class Base>
struct tOf<Id, Base, 2> {
  using type = cValueAggregate<tValuePayload<Id>, Id, Base>;
};
template <int Id, class Base>
struct tOf<Id, Base, 3> {
  using type = cValueRef<Id, Base>;
};
}  // namespace ValueClass

template <int Id, class Base = cValue>
using cValueOf = typename ValueClass::tOf<Id, Base>::type;

// Every class is instantiated once, with its description, in the value
// library.
#define TW_VALUE_EXTERN_PRIM(id, name, T, ...)             \
  extern template class cValuePrim<T, id, cValue>;         \
  extern template class cValuePrim<T, id, cValueNamed>;
#define TW_VALUE_EXTERN_AGGREGATE(id, name, T, ...)        \
  extern template class cValueAggregate<T, id, cValue>;    \
  extern template class cValueAggregate<T, id, cValueNamed>;
TW_VALUE_TYPES_PRIMITIVE(TW_VALUE_EXTERN_PRIM)
TW_VALUE_TYPES_STRING(TW_VALUE_EXTERN_AGGREGATE)
TW_VALUE_TYPES_AGGREGATE(TW_VALUE_EXTERN_AGGREGATE)
#undef TW_VALUE_EXTERN_PRIM
#undef TW_VALUE_EXTERN_AGGREGATE
extern template class cValueVoid<cValue>;
extern template class cValueVoid<cValueNamed>;
extern template class cValueRef<kValueRef, cValue>;
extern template class cValueRef<kValueRef, cValueNamed>;
extern template class cValueAggregateNS<cRefPtr<cRefCount>, kValueRef, cValue>;
extern template class cValueAggregateNS<cRefPtr<cRefCount>, kValueRef, cValueNamed>;

}  // namespace Tarnwick::Util
