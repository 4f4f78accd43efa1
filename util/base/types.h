// Fixed-width scalar types of the engine.
//
// The stored forms were laid down on a platform where `long` is 32 bits and a
// distinct type from `int`. Long, ULong, tTime and tTimeDelta therefore are
// strong 32-bit types here: they convert freely to and from their raw integer,
// but overload resolution keeps them apart from Int and UInt, so a value of
// type Long never silently becomes an Int (or a 64-bit `long`).
#pragma once

#include <cstdint>
#include <type_traits>

namespace Tarnwick::Base {

template <class Raw, class Tag>
struct tStrong {
  using raw_type = Raw;
  Raw v;

  constexpr tStrong() noexcept : v() {}
  constexpr tStrong(Raw x) noexcept : v(x) {}  // NOLINT: implicit by design
  constexpr operator Raw() const noexcept { return v; }
  constexpr Raw raw() const noexcept { return v; }

  constexpr tStrong& operator+=(Raw d) noexcept { v = Raw(v + d); return *this; }
  constexpr tStrong& operator-=(Raw d) noexcept { v = Raw(v - d); return *this; }
  constexpr tStrong& operator++() noexcept { ++v; return *this; }
  constexpr tStrong& operator--() noexcept { --v; return *this; }
};

using tLong = tStrong<int32_t, struct tLongTag>;
using tULong = tStrong<uint32_t, struct tULongTag>;
// Milliseconds of the performance counter; wraps after about 49.7 days.
using tTime = tStrong<uint32_t, struct tTimeTag>;
// Signed difference of two tTime values in milliseconds.
using tTimeDelta = tStrong<int32_t, struct tTimeDeltaTag>;

// Wrap-safe difference b - a of two times: the shortest signed distance.
constexpr tTimeDelta timeDelta(tTime a, tTime b) noexcept {
  return tTimeDelta(static_cast<int32_t>(static_cast<uint32_t>(b.v - a.v)));
}

template <class T>
inline constexpr bool isStrong = false;
template <class Raw, class Tag>
inline constexpr bool isStrong<tStrong<Raw, Tag>> = true;

static_assert(sizeof(tLong) == 4 && sizeof(tULong) == 4);
static_assert(sizeof(tTime) == 4 && sizeof(tTimeDelta) == 4);
static_assert(std::is_trivially_copyable_v<tLong> && std::is_standard_layout_v<tLong>);
static_assert(!std::is_same_v<tLong, int32_t> && !std::is_same_v<tULong, uint32_t>);
static_assert(!std::is_same_v<tLong, tTimeDelta> && !std::is_same_v<tULong, tTime>);

}  // namespace Tarnwick::Base
