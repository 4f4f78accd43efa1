// Making attribute descriptions and assembling a class's attribute table.
//
// attributeDescriptionCreate picks the description family from the shapes
// of the accessors it is given; the snapshot flag is its template argument:
//
//   (name, getter, setter taking T)         cAttributeDescriptionValueMethods
//   (name, getter, setter taking const T&)  cAttributeDescriptionValueMethodsRef
//   (name, getter, setter) over an enum E   cAttributeDescriptionEnumMethods
//   (name, getter, setter, traits)          the same with the traits given
//   (name, getter)                          cAttributeDescriptionValueMethodsReadOnly
//   (name, &C::member)                      cAttributeDescriptionValueMember
//   (name, accessor returning an event*)    cAttributeDescriptionEvent
//   (name, method returning nothing)        cAttributeDescriptionActionVoid
//
// A class's table is built on first use by a function-local static, which
// its component description asks for when it is first used:
//
//   tAttributeTable cNodeLight::attributeTable() {
//     static const cAttributeTable table{
//         attributeDescriptionCreate<1>("on", &cNodeLight::on, &cNodeLight::onSet),
//         attributeDescriptionCreate("colour", &cNodeLight::colour, &cNodeLight::colourSet)};
//     return table.entries();
//   }
//   cComponentDescription cNodeLight::description_("NodeLight", &cNode::description_,
//                                                  &createInstance<cNodeLight>, &cNodeLight::attributeTable);
#pragma once

#include <cstddef>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <vector>

#include "util/object/attribute_types.h"

namespace Tarnwick::Util {

namespace AttributeDetail {

template <class M>
struct tMember;
#define TW_ATTRIBUTE_MEMBER_FN(QUALIFIERS)                 \
  template <class R, class C, class... A>                  \
  struct tMember<R (C::*)(A...) QUALIFIERS> {              \
    using result = R;                                      \
    using owner = C;                                       \
    using arguments = std::tuple<A...>;                    \
    static constexpr std::size_t arity = sizeof...(A);     \
  };
TW_ATTRIBUTE_MEMBER_FN()
TW_ATTRIBUTE_MEMBER_FN(const)
TW_ATTRIBUTE_MEMBER_FN(noexcept)
TW_ATTRIBUTE_MEMBER_FN(const noexcept)
#undef TW_ATTRIBUTE_MEMBER_FN

template <class T, class C>
struct tMember<T C::*> {
  using result = T;
  using owner = C;
};

// The more derived of the classes declaring the getter and the setter.
template <class A, class B>
using tMostDerived = std::conditional_t<std::is_base_of_v<A, B>, B, A>;

template <class R>
inline constexpr bool isEventPointer =
    std::is_pointer_v<R> && std::is_base_of_v<cEvent, std::remove_cv_t<std::remove_pointer_t<R>>>;

}  // namespace AttributeDetail

// A value attribute with a getter and a setter (by value, by reference, or
// over an enumeration with its default traits).
template <int F = 0, class G, class S>
  requires(std::is_member_function_pointer_v<G> && std::is_member_function_pointer_v<S>)
cAttributeDescription* attributeDescriptionCreate(const char* name, G getter, S setter) {
  using GM = AttributeDetail::tMember<G>;
  using SM = AttributeDetail::tMember<S>;
  static_assert(GM::arity == 0, "a getter takes no arguments");
  static_assert(SM::arity == 1, "a setter takes one argument");
  using T = std::remove_cvref_t<typename GM::result>;
  using A = std::tuple_element_t<0, typename SM::arguments>;
  using C = AttributeDetail::tMostDerived<typename GM::owner, typename SM::owner>;
  static_assert(std::is_same_v<std::remove_cvref_t<A>, T>, "getter and setter disagree on the type");
  if constexpr (std::is_enum_v<T>)
    return new cAttributeDescriptionEnumMethods<C, T, F, G, S>(name, getter, setter);
  else if constexpr (std::is_reference_v<A>)
    return new cAttributeDescriptionValueMethodsRef<C, T, F, G, S>(name, getter, setter);
  else
    return new cAttributeDescriptionValueMethods<C, T, F, G, S>(name, getter, setter);
}

// An enumeration attribute with the traits given (copied into it).
template <int F = 0, class G, class S, class E>
  requires(std::is_member_function_pointer_v<G> && std::is_member_function_pointer_v<S>)
cAttributeDescription* attributeDescriptionCreate(const char* name, G getter, S setter, const cEnumTraits<E>& traits) {
  using GM = AttributeDetail::tMember<G>;
  using SM = AttributeDetail::tMember<S>;
  using C = AttributeDetail::tMostDerived<typename GM::owner, typename SM::owner>;
  static_assert(std::is_same_v<std::remove_cvref_t<typename GM::result>, E>, "getter must return the enumeration");
  return new cAttributeDescriptionEnumMethods<C, E, F, G, S>(name, getter, setter, traits);
}

// One accessor: a read-only value (getter), a data member, an event
// accessor or a void action method.
template <int F = 0, class M>
  requires(std::is_member_pointer_v<M>)
cAttributeDescription* attributeDescriptionCreate(const char* name, M accessor) {
  using MM = AttributeDetail::tMember<M>;
  using C = typename MM::owner;
  using R = typename MM::result;
  if constexpr (std::is_member_object_pointer_v<M>) {
    return new cAttributeDescriptionValueMember<C, R, F>(name, accessor);
  } else {
    static_assert(MM::arity == 0, "an accessor takes no arguments");
    if constexpr (std::is_void_v<R>)
      return new cAttributeDescriptionActionVoid<C, M>(name, accessor);
    else if constexpr (AttributeDetail::isEventPointer<R>)
      return new cAttributeDescriptionEvent<C, M>(name, accessor);
    else
      return new cAttributeDescriptionValueMethodsReadOnly<C, std::remove_cvref_t<R>, M>(name, accessor);
  }
}

// A class's own attributes in numbering order, followed by a null entry.
// The table owns its descriptions; they live as long as the module.
class cAttributeTable {
 public:
  cAttributeTable(std::initializer_list<cAttributeDescription*> descriptions);
  ~cAttributeTable();
  cAttributeTable(const cAttributeTable&) = delete;
  cAttributeTable& operator=(const cAttributeTable&) = delete;

  tAttributeTable entries() const { return entries_.data(); }
  int count() const { return static_cast<int>(entries_.size()) - 1; }

 private:
  std::vector<const cAttributeDescription*> entries_;
};

}  // namespace Tarnwick::Util
