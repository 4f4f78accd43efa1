// The value classes: their type names, the refusals of the base interface,
// their descriptions and their one instantiation each.
#include "util/value/value.h"

namespace Tarnwick::Util {

namespace {

// Counts elements only for a true array; a pointer argument would compile and give a wrong number.
#define ASIZE(a) (sizeof(a) / sizeof((a)[0]))

// Each name is stored at its own id, so the order of the type list does not matter. The array sits
// in a struct because a function cannot return a bare array. An id without a name would stay null.
constexpr auto makeTypeNames() {
  struct {
    const char* names[kValueTypeCount];
  } table{};
  table.names[kValueVoid] = "Void";
#define TW_VALUE_NAME(id, name, ...) table.names[id] = #name;
  TW_VALUE_TYPES(TW_VALUE_NAME)
#undef TW_VALUE_NAME
  return table;
}
constexpr auto typeNameTable = makeTypeNames();
// A reference to the array, not a pointer, keeps the bound in the type, which the range check in
// typeName() relies on.
constexpr const char* const (&typeNames)[kValueTypeCount] = typeNameTable.names;

}  // namespace

const char* cValue::typeName(int id) {
  // As unsigned, a negative id becomes huge (-1 turns into 4294967295), so one comparison rejects
  // both ends of the range.
  const unsigned t = static_cast<unsigned>(id);
  if (!TW_ASSERT(t < ASIZE(typeNames))) return "";
  return typeNames[t];
}

// A class answers only what it overrides; everything else is refused. Asking
// a class without the Ref type for a reference is a programming error.
#define TW_VALUE_REFUSE(id, name, T, ...)                   \
  bool cValue::get(T&) const { return false; }             \
  bool cValue::set(tValueArg<T>) { return false; }
// Ref is absent from these three lists because its refusals, written out below, also assert.
TW_VALUE_TYPES_AGGREGATE(TW_VALUE_REFUSE)
TW_VALUE_TYPES_STRING(TW_VALUE_REFUSE)
TW_VALUE_TYPES_PRIMITIVE(TW_VALUE_REFUSE)
#undef TW_VALUE_REFUSE

bool cValue::get(cRefPtr<cRefCount>&) const {
  (void)TW_ASSERT(0);
  // Where execution continues past the assertion, objectGet() takes this false as "no object" and
  // nulls its output.
  return false;
}

bool cValue::set(const cRefPtr<cRefCount>&) {
  (void)TW_ASSERT(0);
  // set(nullptr) ends up here too, for any class that does not override the Ref overload.
  return false;
}

// --- Descriptions: plain values under "Value", named ones under "Named" ---------

cSerializableDescription cValue::description_("Value", &cSerializable::description_, nullptr);
// No factory here or for "Value": typeId() is still pure in both classes, so neither can be
// created.
cSerializableDescription cValueNamed::description_("Named", &cValue::description_, nullptr);

// The plain and named variants share one type text and differ in their parent description, taken
// from Base.
template <class Base>
cSerializableDescription cValueVoid<Base>::description_("Void", &Base::description_,
                                                        &cValueVoid<Base>::serializableCreate);

template <class T, int Id, class Base>
cSerializableDescription cValuePrim<T, Id, Base>::description_(tValueTraits<Id>::name, &Base::description_,
                                                               &cValuePrim<T, Id, Base>::serializableCreate);

template <class T, int Id, class Base>
cSerializableDescription cValueAggregate<T, Id, Base>::description_(
    tValueTraits<Id>::name, &Base::description_, &cValueAggregate<T, Id, Base>::serializableCreate);

template <int Id, class Base>
cSerializableDescription cValueRef<Id, Base>::description_("Ref", &Base::description_,
                                                           &cValueRef<Id, Base>::serializableCreate);

// typeId() is the same as for cValueRef, so this text is what tells the two descriptions apart.
template <class T, int Id, class Base>
cSerializableDescription cValueAggregateNS<T, Id, Base>::description_(
    "RefNonSerializable", &Base::description_, &cValueAggregateNS<T, Id, Base>::serializableCreate);

// These instantiations emit the static descriptions too, so they must follow the template
// definitions above. The header declares the same set extern, and the two must stay in step.
#define TW_VALUE_INSTANTIATE_PRIM(id, name, T, ...) \
  template class cValuePrim<T, id, cValue>;         \
  template class cValuePrim<T, id, cValueNamed>;
#define TW_VALUE_INSTANTIATE_AGGREGATE(id, name, T, ...) \
  template class cValueAggregate<T, id, cValue>;         \
  template class cValueAggregate<T, id, cValueNamed>;
TW_VALUE_TYPES_PRIMITIVE(TW_VALUE_INSTANTIATE_PRIM)
TW_VALUE_TYPES_STRING(TW_VALUE_INSTANTIATE_AGGREGATE)
TW_VALUE_TYPES_AGGREGATE(TW_VALUE_INSTANTIATE_AGGREGATE)
#undef TW_VALUE_INSTANTIATE_PRIM
#undef TW_VALUE_INSTANTIATE_AGGREGATE
template class cValueVoid<cValue>;
template class cValueVoid<cValueNamed>;
template class cValueRef<kValueRef, cValue>;
template class cValueRef<kValueRef, cValueNamed>;
template class cValueAggregateNS<cRefPtr<cRefCount>, kValueRef, cValue>;
template class cValueAggregateNS<cRefPtr<cRefCount>, kValueRef, cValueNamed>;

}  // namespace Tarnwick::Util
