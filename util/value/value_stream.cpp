// The stream form of the value classes: a named value's name as a text, then
// the payload through the stream's operation for its type (a Ref value's
// object as an object reference). The same code loads and saves.
#include <type_traits>

#include "util/stream/stream.h"
#include "util/value/value.h"

namespace Tarnwick::Util {

// The streams and the values must agree on every payload type.
#define TW_VALUE_CHECK_FILE_TYPE(id, name, T) \
  static_assert(std::is_same_v<T, tValuePayload<id>>, "stream payload of " #name);
TW_FILE_VALUE_TYPES(TW_VALUE_CHECK_FILE_TYPE)
#undef TW_VALUE_CHECK_FILE_TYPE

template <class Base>
cStream& cValueVoid<Base>::serialize(cStream& stream) {
  cSerializable::serialize(stream);
  if constexpr (!isPlainValue<Base>) stream.serialize(this->name_);
  return stream;
}

template <class T, int Id, class Base>
cStream& cValuePrim<T, Id, Base>::serialize(cStream& stream) {
  cSerializable::serialize(stream);
  if constexpr (!isPlainValue<Base>) stream.serialize(this->name_);
  return stream.serialize(payload_);
}

template <class T, int Id, class Base>
cStream& cValueAggregate<T, Id, Base>::serialize(cStream& stream) {
  cSerializable::serialize(stream);
  if constexpr (!isPlainValue<Base>) stream.serialize(this->name_);
  return stream.serialize(payload_);
}

template <int Id, class Base>
cStream& cValueRef<Id, Base>::serialize(cStream& stream) {
  cSerializable::serialize(stream);
  if constexpr (!isPlainValue<Base>) stream.serialize(this->name_);
  if (cStreamTracer* tracer = stream.tracer()) {
    if (tracer->reference(payload_.get(), true)) payload_ = nullptr;
    return stream;
  }
  if (!stream.isLoading()) return serializeObjectWrite(stream, payload_, eObjectHold::Owner);
  // Read into an empty reference: a held object must not be overwritten
  // with the contents of the one stored.
  cRefPtr<cSerializable> object;
  serializeObjectRead(stream, object, eObjectHold::Owner);
  payload_ = object;
  return stream;
}

// Any counted object may be held here, and most have no stream form:
// nothing is written, not even the name, so the value loads holding null.
template <class T, int Id, class Base>
cStream& cValueAggregateNS<T, Id, Base>::serialize(cStream& stream) {
  cSerializable::serialize(stream);
  cStreamTracer* tracer = stream.tracer();
  if (!tracer) {
    (void)TW_ASSERT(0);
    return stream;
  }
  // Followed for what it holds: an object that has a stream form may hold
  // this value in turn.
  if constexpr (std::is_same_v<T, cRefPtr<cRefCount>>)
    if (auto* object = dynamic_cast<cSerializable*>(payload_.get()); object && tracer->reference(object, true))
      payload_ = nullptr;
  return stream;
}

#define TW_VALUE_INSTANTIATE_PRIM(id, name, T, ...)                          \
  template cStream& cValuePrim<T, id, cValue>::serialize(cStream&);          \
  template cStream& cValuePrim<T, id, cValueNamed>::serialize(cStream&);
#define TW_VALUE_INSTANTIATE_AGGREGATE(id, name, T, ...)                     \
  template cStream& cValueAggregate<T, id, cValue>::serialize(cStream&);     \
  template cStream& cValueAggregate<T, id, cValueNamed>::serialize(cStream&);
TW_VALUE_TYPES_PRIMITIVE(TW_VALUE_INSTANTIATE_PRIM)
TW_VALUE_TYPES_STRING(TW_VALUE_INSTANTIATE_AGGREGATE)
TW_VALUE_TYPES_AGGREGATE(TW_VALUE_INSTANTIATE_AGGREGATE)
#undef TW_VALUE_INSTANTIATE_PRIM
#undef TW_VALUE_INSTANTIATE_AGGREGATE
template cStream& cValueVoid<cValue>::serialize(cStream&);
template cStream& cValueVoid<cValueNamed>::serialize(cStream&);
template cStream& cValueRef<kValueRef, cValue>::serialize(cStream&);
template cStream& cValueRef<kValueRef, cValueNamed>::serialize(cStream&);
template cStream& cValueAggregateNS<cRefPtr<cRefCount>, kValueRef, cValue>::serialize(cStream&);
template cStream& cValueAggregateNS<cRefPtr<cRefCount>, kValueRef, cValueNamed>::serialize(cStream&);

}  // namespace Tarnwick::Util
