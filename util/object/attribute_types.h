// The families of attribute descriptions, templates over the component
// class C that declares the accessors:
//
//   cAttributeDescriptionValueMethods<C, T, F>      getter, setter taking T
//   cAttributeDescriptionValueMethodsRef<C, T, F>   getter, setter taking const T&
//   cAttributeDescriptionValueMethodsReadOnly<C, T> getter only
//   cAttributeDescriptionValueMember<C, T, F>       a data member, read only
//   cAttributeDescriptionEnumMethods<C, E, F>       an enumeration, as Int (and
//                                                   its name as String)
//   cAttributeDescriptionEvent<C>                   one of the component's events
//   cAttributeDescriptionActionVoid<C>              a method without arguments
//
// F is the snapshot flag. An attribute of type cRefPtr<X> is a Ref value:
// it is read as the object and written with a checked cast to X (an object
// of another class becomes null). The accessor types G and S default to the
// plain forms and are deduced by attributeDescriptionCreate.
#pragma once

#include <type_traits>

#include "util/event/event.h"
#include "util/object/attribute_value.h"
#include "util/object/enumeration.h"

namespace Tarnwick::Util {

namespace AttributeDetail {

// How an attribute type travels as a value payload.
template <class T>
struct tIo {
  using payload = T;
  static void out(const T& v, payload& p) { p = v; }
};
template <class X>
struct tIo<cRefPtr<X>> {
  using payload = cRefPtr<cRefCount>;
  static void out(const cRefPtr<X>& v, payload& p) { p = v.get(); }
  static cRefPtr<X> in(const payload& p) { return cRefPtr<X>(dynamic_cast<X*>(p.get())); }
};
template <class T>
inline constexpr bool isRef = false;
template <class X>
inline constexpr bool isRef<cRefPtr<X>> = true;

template <class T>
using tPayload = typename tIo<T>::payload;

template <class C>
C* componentAs(const cRefPtr<cComponent>& component) {
  static_assert(std::is_base_of_v<cComponent, C>, "attributes belong to component classes");
  return static_cast<C*>(component.get());
}

}  // namespace AttributeDetail

// A value attribute whose type is T (its payload decides the type id).
template <class T, int F>
class cAttributeDescriptionValue : public cAttributeDescriptionValueBase {
 public:
  using payload_type = AttributeDetail::tPayload<T>;
  static_assert(valueTypeIdOf<payload_type> != kValueVoid, "attribute type is no value type");
  static_assert(F == 0 || F == 1);

  using cAttributeDescriptionValueBase::cAttributeDescriptionValueBase;

  bool inSnapshot() const override { return F != 0; }
  int valueTypeId() const override { return valueTypeIdOf<payload_type>; }
  cRefPtr<cSerializable> bindingCreate(const cRefPtr<cComponent>& component, int element) const override {
    if (element != 0) return nullptr;
    return cRefPtr<cSerializable>(new cAttributeValue<payload_type>(this, component.get(), 0));
  }
};

template <class C, class T, int F, class G = T (C::*)() const, class S = void (C::*)(T)>
class cAttributeDescriptionValueMethods : public cAttributeDescriptionValue<T, F> {
  using P = AttributeDetail::tPayload<T>;
  using Io = AttributeDetail::tIo<T>;

 public:
  cAttributeDescriptionValueMethods(const char* name, G getter, S setter)
      : cAttributeDescriptionValue<T, F>(name), getter_(getter), setter_(setter) {}

  using cAttributeDescriptionValueBase::get;
  using cAttributeDescriptionValueBase::set;
  bool get(const cRefPtr<cComponent>& component, P& value) const override {
    C* c = AttributeDetail::componentAs<C>(component);
    if (!c) return false;
    Io::out((c->*getter_)(), value);
    return true;
  }
  bool set(const cRefPtr<cComponent>& component, tValueArg<P> value) const override {
    C* c = AttributeDetail::componentAs<C>(component);
    if (!c) return false;
    if constexpr (AttributeDetail::isRef<T>)
      (c->*setter_)(Io::in(value));
    else
      (c->*setter_)(value);
    return true;
  }

 private:
  G getter_;
  S setter_;
};

// The setter gets a reference to a copy of the value, never to the caller's
// variable (which may be the component's own member).
template <class C, class T, int F, class G = T (C::*)() const, class S = void (C::*)(const T&)>
class cAttributeDescriptionValueMethodsRef : public cAttributeDescriptionValue<T, F> {
  using P = AttributeDetail::tPayload<T>;
  using Io = AttributeDetail::tIo<T>;

 public:
  cAttributeDescriptionValueMethodsRef(const char* name, G getter, S setter)
      : cAttributeDescriptionValue<T, F>(name), getter_(getter), setter_(setter) {}

  using cAttributeDescriptionValueBase::get;
  using cAttributeDescriptionValueBase::set;
  bool get(const cRefPtr<cComponent>& component, P& value) const override {
    C* c = AttributeDetail::componentAs<C>(component);
    if (!c) return false;
    Io::out((c->*getter_)(), value);
    return true;
  }
  bool set(const cRefPtr<cComponent>& component, tValueArg<P> value) const override {
    C* c = AttributeDetail::componentAs<C>(component);
    if (!c) return false;
    if constexpr (AttributeDetail::isRef<T>) {
      const T copy = Io::in(value);
      (c->*setter_)(copy);
    } else {
      const T copy = value;
      (c->*setter_)(copy);
    }
    return true;
  }

 private:
  G getter_;
  S setter_;
};

// Read-only: never in snapshots.
template <class C, class T, class G = T (C::*)() const>
class cAttributeDescriptionValueMethodsReadOnly : public cAttributeDescriptionValue<T, 0> {
  using P = AttributeDetail::tPayload<T>;

 public:
  cAttributeDescriptionValueMethodsReadOnly(const char* name, G getter)
      : cAttributeDescriptionValue<T, 0>(name), getter_(getter) {}

  bool isReadOnly() const override { return true; }

  using cAttributeDescriptionValueBase::get;
  bool get(const cRefPtr<cComponent>& component, P& value) const override {
    C* c = AttributeDetail::componentAs<C>(component);
    if (!c) return false;
    AttributeDetail::tIo<T>::out((c->*getter_)(), value);
    return true;
  }

 private:
  G getter_;
};

// A data member: read directly; writing refuses in every type although the
// description reports itself writable.
template <class C, class T, int F>
class cAttributeDescriptionValueMember : public cAttributeDescriptionValue<T, F> {
  using P = AttributeDetail::tPayload<T>;

 public:
  cAttributeDescriptionValueMember(const char* name, T C::*member)
      : cAttributeDescriptionValue<T, F>(name), member_(member) {}

  using cAttributeDescriptionValueBase::get;
  bool get(const cRefPtr<cComponent>& component, P& value) const override {
    C* c = AttributeDetail::componentAs<C>(component);
    if (!c) return false;
    AttributeDetail::tIo<T>::out(c->*member_, value);
    return true;
  }

 private:
  T C::*member_;
};

// An enumeration, presented as an Int; its name is readable as a String.
// Writing takes an Int only, and only a value that the enumeration's table
// has: anything else would leave the component holding no enumerator.
template <class C, class E, int F, class G = E (C::*)() const, class S = void (C::*)(E)>
class cAttributeDescriptionEnumMethods : public cAttributeDescriptionValue<int32_t, F> {
  static_assert(std::is_enum_v<E>);

 public:
  cAttributeDescriptionEnumMethods(const char* name, G getter, S setter, const cEnumTraits<E>& traits = {})
      : cAttributeDescriptionValue<int32_t, F>(name), getter_(getter), setter_(setter), traits_(traits) {}

  const cEnumTraits<E>& traits() const { return traits_; }

  using cAttributeDescriptionValueBase::get;
  using cAttributeDescriptionValueBase::set;
  bool get(const cRefPtr<cComponent>& component, int32_t& value) const override {
    C* c = AttributeDetail::componentAs<C>(component);
    if (!c) return false;
    value = static_cast<int32_t>((c->*getter_)());
    return true;
  }
  bool get(const cRefPtr<cComponent>& component, std::string& value) const override {
    C* c = AttributeDetail::componentAs<C>(component);
    if (!c) return false;
    value = traits_.nameFromValue(static_cast<int>((c->*getter_)()));
    return true;
  }
  bool set(const cRefPtr<cComponent>& component, int32_t value) const override {
    C* c = AttributeDetail::componentAs<C>(component);
    if (!c || !traits_.contains(value)) return false;
    (c->*setter_)(static_cast<E>(value));
    return true;
  }

 private:
  G getter_;
  S setter_;
  cEnumTraits<E> traits_;
};

// One of the component's own named events, reached through an accessor.
template <class C, class G = cEventNamed* (C::*)()>
class cAttributeDescriptionEvent : public cAttributeDescription {
 public:
  cAttributeDescriptionEvent(const char* name, G accessor) : name_(name ? name : ""), accessor_(accessor) {}

  const char* name() const override { return name_.c_str(); }
  int kind() const override { return kAttributeEvent; }
  bool isReadOnly() const override { return true; }
  bool inSnapshot() const override { return false; }
  cEvent* event(const cRefPtr<cComponent>& component) const override {
    C* c = AttributeDetail::componentAs<C>(component);
    return c ? (c->*accessor_)() : nullptr;
  }

 private:
  std::string name_;
  G accessor_;
};

// Calls a method without arguments; the context and event are not used.
template <class C, class M = void (C::*)()>
class cAttributeDescriptionActionVoid : public cAttributeDescriptionAction {
 public:
  cAttributeDescriptionActionVoid(const char* name, M method) : cAttributeDescriptionAction(name), method_(method) {}

  void invoke(const cRefPtr<cComponent>& component, cRefPtr<cContext>&, cEvent*) const override {
    if (C* c = AttributeDetail::componentAs<C>(component)) (c->*method_)();
  }

 private:
  M method_;
};

}  // namespace Tarnwick::Util
