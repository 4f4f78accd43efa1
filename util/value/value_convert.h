// Conversions among the fifteen primitive value types (Bool to TimeDelta).
//
// Every pair converts; nothing fails. The rules, for a source S read as a
// target D:
//   - D Bool: 1 unless the source is zero (a float compares with 0.0, so
//     -0.0 gives 0 and NaN 1). A Time is the exception: it gives 0 only for
//     the bits 0xFFFFFFFF, so a Time of 0 reads as true.
//   - S Bool: 0 or 1.
//   - integer to integer: extend to 64 bits by the source's signedness (Time
//     counts as signed), keep the low bits of the target.
//   - integer to floating: the source's value under its signedness, rounded
//     to nearest (so a Time of 0xFFFFFFFF is -1.0).
//   - floating to integer: truncate toward zero into a signed intermediate,
//     then keep the low bits of the target. Char, Short, Int, Long, UChar and
//     UShort go through 32 bits; UInt, ULong, Time, TimeDelta, LongLong and
//     ULongLong through 64 bits. A value the intermediate cannot hold (and
//     NaN, and the infinities) gives the intermediate's smallest value,
//     0x80000000 or 0x8000000000000000: the x86 "integer indefinite" that the
//     processor's truncating conversion produced for them, so stored data and
//     behaviour stay what they always were. C++ leaves these undefined; here
//     they are decided explicitly before any cast.
//   - floating to floating: copy, or round Double to Float to nearest.
#pragma once

#include <cstdint>
#include <type_traits>

#include "util/base/types.h"

namespace Tarnwick::Util {

namespace ValueConvert {

using Base::tLong;
using Base::tTime;
using Base::tTimeDelta;
using Base::tULong;

template <class T>
struct tPrim;
// group: 0 Bool, 1 signed, 2 unsigned, 3 floating; wide: goes through the
// 64-bit intermediate when reached from a floating source.
#define TW_PRIM(T, group_, wide_)             \
  template <>                                 \
  struct tPrim<T> {                           \
    static constexpr int group = group_;      \
    static constexpr bool wide = wide_;       \
  };
TW_PRIM(bool, 0, false)
TW_PRIM(int8_t, 1, false)
TW_PRIM(int16_t, 1, false)
TW_PRIM(int32_t, 1, false)
TW_PRIM(tLong, 1, false)
TW_PRIM(int64_t, 1, true)
TW_PRIM(uint8_t, 2, false)
TW_PRIM(uint16_t, 2, false)
TW_PRIM(uint32_t, 2, true)
TW_PRIM(tULong, 2, true)
TW_PRIM(uint64_t, 2, true)
TW_PRIM(float, 3, false)
TW_PRIM(double, 3, false)
TW_PRIM(tTime, 1, true)  // signed in every conversion but the one to Bool
TW_PRIM(tTimeDelta, 1, true)
#undef TW_PRIM

template <class T>
constexpr auto raw(T v) {
  if constexpr (Base::isStrong<T>)
    return v.raw();
  else
    return v;
}

template <class T>
using tRaw = decltype(raw(T()));

// The source's bits as a 64-bit pattern, extended by its group's signedness.
template <class S>
constexpr uint64_t widen(S s) {
  if constexpr (std::is_same_v<S, tTime>)
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(s.raw())));
  else if constexpr (tPrim<S>::group == 1)
    return static_cast<uint64_t>(static_cast<int64_t>(raw(s)));
  else
    return static_cast<uint64_t>(raw(s));
}

// The low bits of a 64-bit pattern as D (two's complement).
template <class D>
constexpr D narrow(uint64_t bits) {
  using R = tRaw<D>;
  using U = std::make_unsigned_t<R>;
  return D(static_cast<R>(static_cast<U>(bits)));
}

// Truncation toward zero into the signed intermediate; out of its range, and
// NaN, give its smallest value (see above).
constexpr uint64_t truncate32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return static_cast<uint64_t>(int64_t(INT32_MIN));
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
}
constexpr uint64_t truncate64(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
    return static_cast<uint64_t>(INT64_MIN);
  return static_cast<uint64_t>(static_cast<int64_t>(v));
}

}  // namespace ValueConvert

// The payload s of one primitive type as primitive type D.
template <class D, class S>
constexpr D convertPrimitive(S s) {
  using namespace ValueConvert;
  constexpr int gs = tPrim<S>::group;
  constexpr int gd = tPrim<D>::group;
  if constexpr (std::is_same_v<D, S>) {
    return s;
  } else if constexpr (gd == 0) {
    if constexpr (std::is_same_v<S, tTime>)
      return s.raw() != 0xFFFFFFFFu;
    else
      return raw(s) != 0;
  } else if constexpr (gs == 0) {
    return D(static_cast<tRaw<D>>(s ? 1 : 0));
  } else if constexpr (gs != 3 && gd != 3) {
    return narrow<D>(widen(s));
  } else if constexpr (gs != 3) {
    // Integer to floating: the value under the source's signedness.
    if constexpr (gs == 1)
      return static_cast<D>(static_cast<int64_t>(widen(s)));
    else
      return static_cast<D>(widen(s));
  } else if constexpr (gd != 3) {
    const double v = static_cast<double>(s);
    return narrow<D>(tPrim<D>::wide ? truncate64(v) : truncate32(v));
  } else {
    return static_cast<D>(s);
  }
}

}  // namespace Tarnwick::Util
