// Rotations as quaternions (x, y, z, w with the scalar part last).
#pragma once

#include <cmath>
#include <type_traits>

namespace Tarnwick::Base {

template <class T>
struct cQuaternion {
  T x, y, z, w;

  // The identity rotation.
  constexpr cQuaternion() noexcept : x(), y(), z(), w(T(1)) {}
  constexpr cQuaternion(T x_, T y_, T z_, T w_) noexcept : x(x_), y(y_), z(z_), w(w_) {}

  constexpr T& operator[](int i) noexcept { return (&x)[i]; }
  constexpr const T& operator[](int i) const noexcept { return (&x)[i]; }
};

// Exact comparison of all four components.
template <class T>
constexpr bool operator==(const cQuaternion<T>& a, const cQuaternion<T>& b) noexcept {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
template <class T>
constexpr bool operator!=(const cQuaternion<T>& a, const cQuaternion<T>& b) noexcept {
  return !(a == b);
}

// Spherical interpolation along the shorter arc. Nearly equal rotations
// (1 - |cos| at most 0.001) blend linearly, which also keeps 1/sin(theta)
// away from zero. The result is not renormalised.
inline cQuaternion<float> slerp(const cQuaternion<float>& a, const cQuaternion<float>& b,
                                float t) noexcept {
  float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  const bool negative = c < 0.0f;
  c = std::fabs(c);
  float w0 = 1.0f - t;
  float w1 = t;
  if (1.0f - c > 0.001f) {
    const float theta = std::acos(c);
    const float k = 1.0f / std::sin(theta);
    w0 = std::sin((1.0f - t) * theta) * k;
    w1 = std::sin(t * theta) * k;
  }
  if (negative) w1 = -w1;
  return cQuaternion<float>(w0 * a.x + w1 * b.x, w0 * a.y + w1 * b.y, w0 * a.z + w1 * b.z,
                            w0 * a.w + w1 * b.w);
}

using cQuaternionf = cQuaternion<float>;

static_assert(sizeof(cQuaternionf) == 16);
static_assert(std::is_standard_layout_v<cQuaternionf> && std::is_trivially_copyable_v<cQuaternionf>);

}  // namespace Tarnwick::Base
