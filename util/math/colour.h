// 8-bit colours, stored blue, green, red, alpha: read as a little-endian
// 32-bit word this is 0xAARRGGBB, the byte order of 32-bit pixels.
//
// Colour arithmetic truncates and keeps the low 8 bits (no clamping), so a
// scaled byte wraps: 200 * 1.5 gives 44.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "util/math/vector.h"

namespace Tarnwick::Base {

namespace detail {
// Truncates toward zero and keeps the low 8 bits of the integer. NaN and
// values beyond the 32-bit range give 0, as the processor's own conversion
// (the "integer indefinite" 0x80000000) would; we never convert out of range.
inline uint8_t lowByte(double v) noexcept {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}
}  // namespace detail

struct cColour {
  uint8_t blue, green, red, alpha;

  constexpr cColour() noexcept : blue(0), green(0), red(0), alpha(0) {}
  // Arguments in storage order.
  constexpr cColour(uint8_t blue_, uint8_t green_, uint8_t red_, uint8_t alpha_) noexcept
      : blue(blue_), green(green_), red(red_), alpha(alpha_) {}
  // red = x, green = y, blue = z, each times 255 and truncated; alpha 0.
  explicit cColour(const cVector3<float>& v) noexcept
      : blue(detail::lowByte(double(v.z) * 255.0)),
        green(detail::lowByte(double(v.y) * 255.0)),
        red(detail::lowByte(double(v.x) * 255.0)),
        alpha(0) {}

  constexpr uint8_t& operator[](int i) noexcept { return (&blue)[i]; }
  constexpr const uint8_t& operator[](int i) const noexcept { return (&blue)[i]; }
};

constexpr bool operator==(const cColour& a, const cColour& b) noexcept {
  return a.blue == b.blue && a.green == b.green && a.red == b.red && a.alpha == b.alpha;
}
constexpr bool operator!=(const cColour& a, const cColour& b) noexcept { return !(a == b); }

// Every byte times the factor, truncated, low 8 bits kept.
inline cColour operator*(const cColour& c, float f) noexcept {
  return cColour(detail::lowByte(float(c.blue) * f), detail::lowByte(float(c.green) * f),
                 detail::lowByte(float(c.red) * f), detail::lowByte(float(c.alpha) * f));
}

// (a scaled by 1 - t) plus (b scaled by t), byte by byte, each sum in 8 bits:
// each half is truncated before the sum, so black to white at 0.5 gives 127
// in the colour bytes and 254 in an alpha of 255 on both ends.
inline cColour lerp(const cColour& a, const cColour& b, float t) noexcept {
  const cColour x = a * (1.0f - t);
  const cColour y = b * t;
  return cColour(uint8_t(x.blue + y.blue), uint8_t(x.green + y.green), uint8_t(x.red + y.red),
                 uint8_t(x.alpha + y.alpha));
}

// red = x, green = y, blue = z, alpha = w, each times 255 and truncated.
inline cColour colourToBytes(const cVector4<float>& v) noexcept {
  return cColour(detail::lowByte(double(v.z) * 255.0), detail::lowByte(double(v.y) * 255.0),
                 detail::lowByte(double(v.x) * 255.0), detail::lowByte(double(v.w) * 255.0));
}

static_assert(sizeof(cColour) == 4 && alignof(cColour) == 1);
static_assert(std::is_standard_layout_v<cColour> && std::is_trivially_copyable_v<cColour>);

}  // namespace Tarnwick::Base
