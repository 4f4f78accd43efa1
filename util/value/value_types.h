// The value types of the engine: one table, and everything else generated
// from it.
//
// A value type is identified by an int from 0 (Void) to 56 (Ref). Every type
// but Void has a payload type; the value interface reads and writes each of
// them through one get/set pair per id. The table below is the only place
// that lists the types: the value interface, the class registrations, the
// text forms, the generic operations and the conversions are all generated
// from it.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "util/base/refcount.h"
#include "util/base/types.h"
#include "util/math/math.h"

namespace Tarnwick::Util {

// How a freshly made value fills its payload: with the payload type's own
// default, with the 0xCDCDCDCD fill of the 4-vectors (cut to the element's
// width), or with an empty extent (every minimum the element type's largest
// value, every maximum its smallest).
enum class eValueInit { Default, Fill, Empty };

namespace ValueTable {
using namespace ::Tarnwick::Base;
using tRef = cRefPtr<cRefCount>;
}  // namespace ValueTable

// X(id, name, payload, element, rows, columns, init), in descending id order:
// the order of the get and set operations of the value interface (Ref first,
// Bool last). `element` is the payload's element type, and a payload of
// rows > 0 is exactly rows * columns elements stored row after row with no
// padding: rows 1 prints as a tuple, more rows as a tuple of tuples.
// Primitives (ids 1 to 15), String (16) and Ref (56) have rows 0. The table
// is kept in four segments by class family; TW_VALUE_TYPES is all of them.
// clang-format off
#define TW_VALUE_TYPES_REF(X) \
  X(56, Ref,        ::Tarnwick::Util::ValueTable::tRef,                  char,     0, 0, Default)

#define TW_VALUE_TYPES_AGGREGATE(X) \
  X(55, Colour,     ::Tarnwick::Base::cColour,                           uint8_t,  1, 4, Default) \
  X(54, Planef,     ::Tarnwick::Base::cPlane<float>,                     float,    1, 4, Default) \
  X(53, Spheref,    ::Tarnwick::Base::cSphere<float>,                    float,    1, 4, Default) \
  X(52, Rayf,       ::Tarnwick::Base::cRay<float>,                       float,    2, 3, Default) \
  X(51, Intervalf,  ::Tarnwick::Base::cInterval<float>,                  float,    1, 2, Empty) \
  X(50, Intervalui, ::Tarnwick::Base::cInterval<unsigned int>,           uint32_t, 1, 2, Empty) \
  X(49, Intervali,  ::Tarnwick::Base::cInterval<int>,                    int32_t,  1, 2, Empty) \
  X(48, Bounds3f,   ::Tarnwick::Base::cBounds3<float>,                   float,    2, 3, Empty) \
  X(47, Bounds3ui,  ::Tarnwick::Base::cBounds3<unsigned int>,            uint32_t, 2, 3, Empty) \
  X(46, Bounds3i,   ::Tarnwick::Base::cBounds3<int>,                     int32_t,  2, 3, Empty) \
  X(45, Bounds2f,   ::Tarnwick::Base::cBounds2<float>,                   float,    2, 2, Empty) \
  X(44, Bounds2ui,  ::Tarnwick::Base::cBounds2<unsigned int>,            uint32_t, 2, 2, Empty) \
  X(43, Bounds2i,   ::Tarnwick::Base::cBounds2<int>,                     int32_t,  2, 2, Empty) \
  X(42, Quaternionf,::Tarnwick::Base::cQuaternion<float>,                float,    1, 4, Default) \
  X(41, Matrix32f,  ::Tarnwick::Base::cMatrix32<float>,                  float,    3, 2, Default) \
  X(40, Matrix4f,   ::Tarnwick::Base::cMatrix4<float>,                   float,    4, 4, Default) \
  X(39, Matrix3f,   ::Tarnwick::Base::cMatrix3<float>,                   float,    3, 3, Default) \
  X(38, Matrix2f,   ::Tarnwick::Base::cMatrix2<float>,                   float,    2, 2, Default) \
  X(37, Vector4f,   ::Tarnwick::Base::cVector4<float>,                   float,    1, 4, Fill) \
  X(36, Vector3f,   ::Tarnwick::Base::cVector3<float>,                   float,    1, 3, Default) \
  X(35, Vector2f,   ::Tarnwick::Base::cVector2<float>,                   float,    1, 2, Default) \
  X(34, Vector4uc,  ::Tarnwick::Base::cVector4<unsigned char>,           uint8_t,  1, 4, Fill) \
  X(33, Vector3uc,  ::Tarnwick::Base::cVector3<unsigned char>,           uint8_t,  1, 3, Default) \
  X(32, Vector2uc,  ::Tarnwick::Base::cVector2<unsigned char>,           uint8_t,  1, 2, Default) \
  X(31, Vector4us,  ::Tarnwick::Base::cVector4<unsigned short>,          uint16_t, 1, 4, Fill) \
  X(30, Vector3us,  ::Tarnwick::Base::cVector3<unsigned short>,          uint16_t, 1, 3, Default) \
  X(29, Vector2us,  ::Tarnwick::Base::cVector2<unsigned short>,          uint16_t, 1, 2, Default) \
  X(28, Vector4ui,  ::Tarnwick::Base::cVector4<unsigned int>,            uint32_t, 1, 4, Fill) \
  X(27, Vector3ui,  ::Tarnwick::Base::cVector3<unsigned int>,            uint32_t, 1, 3, Default) \
  X(26, Vector2ui,  ::Tarnwick::Base::cVector2<unsigned int>,            uint32_t, 1, 2, Default) \
  X(25, Vector4c,   ::Tarnwick::Base::cVector4<char>,                    int8_t,   1, 4, Fill) \
  X(24, Vector3c,   ::Tarnwick::Base::cVector3<char>,                    int8_t,   1, 3, Default) \
  X(23, Vector2c,   ::Tarnwick::Base::cVector2<char>,                    int8_t,   1, 2, Default) \
  X(22, Vector4s,   ::Tarnwick::Base::cVector4<short>,                   int16_t,  1, 4, Fill) \
  X(21, Vector3s,   ::Tarnwick::Base::cVector3<short>,                   int16_t,  1, 3, Default) \
  X(20, Vector2s,   ::Tarnwick::Base::cVector2<short>,                   int16_t,  1, 2, Default) \
  X(19, Vector4i,   ::Tarnwick::Base::cVector4<int>,                     int32_t,  1, 4, Fill) \
  X(18, Vector3i,   ::Tarnwick::Base::cVector3<int>,                     int32_t,  1, 3, Default) \
  X(17, Vector2i,   ::Tarnwick::Base::cVector2<int>,                     int32_t,  1, 2, Default)

#define TW_VALUE_TYPES_STRING(X) \
  X(16, String,     std::string,                                         char,     0, 0, Default)

#define TW_VALUE_TYPES_PRIMITIVE(X) \
  X(15, TimeDelta,  ::Tarnwick::Base::tTimeDelta,                        int32_t,  0, 1, Default) \
  X(14, Time,       ::Tarnwick::Base::tTime,                             uint32_t, 0, 1, Default) \
  X(13, Double,     double,                                              double,   0, 1, Default) \
  X(12, Float,      float,                                               float,    0, 1, Default) \
  X(11, ULongLong,  uint64_t,                                            uint64_t, 0, 1, Default) \
  X(10, ULong,      ::Tarnwick::Base::tULong,                            uint32_t, 0, 1, Default) \
  X(9,  UInt,       uint32_t,                                            uint32_t, 0, 1, Default) \
  X(8,  UShort,     uint16_t,                                            uint16_t, 0, 1, Default) \
  X(7,  UChar,      uint8_t,                                             uint8_t,  0, 1, Default) \
  X(6,  LongLong,   int64_t,                                             int64_t,  0, 1, Default) \
  X(5,  Long,       ::Tarnwick::Base::tLong,                             int32_t,  0, 1, Default) \
  X(4,  Int,        int32_t,                                             int32_t,  0, 1, Default) \
  X(3,  Short,      int16_t,                                             int16_t,  0, 1, Default) \
  X(2,  Char,       int8_t,                                              int8_t,   0, 1, Default) \
  X(1,  Bool,       bool,                                                bool,     0, 1, Default)

#define TW_VALUE_TYPES(X) \
  TW_VALUE_TYPES_REF(X) TW_VALUE_TYPES_AGGREGATE(X) TW_VALUE_TYPES_STRING(X) TW_VALUE_TYPES_PRIMITIVE(X)
// clang-format on

enum : int {
  kValueVoid = 0,
#define TW_VALUE_ENUM(id, name, ...) kValue##name = id,
  TW_VALUE_TYPES(TW_VALUE_ENUM)
#undef TW_VALUE_ENUM
  kValueTypeCount = 57,
  kValuePrimitiveFirst = kValueBool,
  kValuePrimitiveLast = kValueTimeDelta,
};

// What the table says of one type id, for use in templates.
template <int Id>
struct tValueTraits;

#define TW_VALUE_TRAITS(id, name_, payload_, element_, rows_, columns_, init_) \
  template <>                                                                  \
  struct tValueTraits<id> {                                                    \
    using payload = payload_;                                                  \
    using element = element_;                                                  \
    static constexpr int rows = rows_;                                         \
    static constexpr int columns = columns_;                                   \
    static constexpr eValueInit init = eValueInit::init_;                      \
    static constexpr const char* name = #name_;                                \
  };
TW_VALUE_TYPES(TW_VALUE_TRAITS)
#undef TW_VALUE_TRAITS

template <int Id>
using tValuePayload = typename tValueTraits<Id>::payload;

// The type id of a payload type; 0 for a type that is no payload.
template <class T>
inline constexpr int valueTypeIdOf = 0;
#define TW_VALUE_ID_OF(id, name, payload, ...) \
  template <>                                  \
  inline constexpr int valueTypeIdOf<payload> = id;
TW_VALUE_TYPES(TW_VALUE_ID_OF)
#undef TW_VALUE_ID_OF

constexpr bool valueIsPrimitive(int id) { return id >= kValuePrimitiveFirst && id <= kValuePrimitiveLast; }
// Aggregates: the math payloads and the colour (ids 17 to 55).
constexpr bool valueIsAggregate(int id) { return id > kValueString && id < kValueRef; }

// How the value interface takes a payload: primitives by value, the others
// by const reference.
template <class T>
using tValueArg = std::conditional_t<valueIsPrimitive(valueTypeIdOf<T>), T, const T&>;

// Every payload type is distinct, so that overloads by payload type (get,
// set, text forms, stream operations) are one per id.
#define TW_VALUE_CHECK_DISTINCT(id, name, payload, ...) \
  static_assert(valueTypeIdOf<payload> == id, "payload type of " #name " is not distinct");
TW_VALUE_TYPES(TW_VALUE_CHECK_DISTINCT)
#undef TW_VALUE_CHECK_DISTINCT

// The aggregates really are their elements with no padding: the value code
// reads and writes them element by element.
#define TW_VALUE_CHECK_LAYOUT(id, name, payload, element, rows, columns, ...)                        \
  static_assert(rows == 0 || (sizeof(payload) == sizeof(element) * (rows) * (columns) &&             \
                              std::is_trivially_copyable_v<payload>),                                \
                "layout of " #name);
TW_VALUE_TYPES(TW_VALUE_CHECK_LAYOUT)
#undef TW_VALUE_CHECK_LAYOUT

// Calls f.template operator()<Id>() with the id given at run time; answers
// false for 0 and for ids outside the table. Lets code written once for a
// payload type serve every id.
template <class F>
bool valueDispatch(int id, F&& f) {
  switch (id) {
#define TW_VALUE_CASE(id_, ...) \
  case id_:                     \
    f.template operator()<id_>(); \
    return true;
    TW_VALUE_TYPES(TW_VALUE_CASE)
#undef TW_VALUE_CASE
    default:
      return false;
  }
}

}  // namespace Tarnwick::Util
