// Small fixed-size vectors.
//
// Plain value types: components are stored in the order x, y, z, w with no
// padding, so a vector may be read and written element by element by the
// file and value code. Float arithmetic stays in float throughout, so results
// are the same on every build.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Tarnwick::Base {

template <class T>
struct cVector2 {
  T x, y;

  constexpr cVector2() noexcept : x(), y() {}
  constexpr cVector2(T x_, T y_) noexcept : x(x_), y(y_) {}

  constexpr T& operator[](int i) noexcept { return (&x)[i]; }
  constexpr const T& operator[](int i) const noexcept { return (&x)[i]; }
};

template <class T>
struct cVector4;

template <class T>
struct cVector3 {
  T x, y, z;

  constexpr cVector3() noexcept : x(), y(), z() {}
  constexpr cVector3(T x_, T y_, T z_) noexcept : x(x_), y(y_), z(z_) {}
  // Drops w.
  constexpr explicit cVector3(const cVector4<T>& v) noexcept;

  constexpr T& operator[](int i) noexcept { return (&x)[i]; }
  constexpr const T& operator[](int i) const noexcept { return (&x)[i]; }

  constexpr cVector3& operator+=(const cVector3& o) noexcept {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr cVector3& operator-=(const cVector3& o) noexcept {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }

  // A copy scaled by 1 / length; a zero vector gives non-finite components.
  cVector3 normalised() const noexcept {
    const T k = T(1) / std::sqrt(x * x + y * y + z * z);
    return cVector3(x * k, y * k, z * k);
  }
  T length() const noexcept { return std::sqrt(x * x + y * y + z * z); }
};

// Fill value of a freshly made 4-vector: the debug heap's 0xCD bytes, cut to
// the element's width (for float, the number 0xCDCDCDCD converted to float).
template <class T>
constexpr T vectorFill() noexcept {
  return static_cast<T>(0xCDCDCDCDu);
}

template <class T>
struct cVector4 {
  T x, y, z, w;

  constexpr cVector4() noexcept
      : x(vectorFill<T>()), y(vectorFill<T>()), z(vectorFill<T>()), w(vectorFill<T>()) {}
  constexpr cVector4(T x_, T y_, T z_, T w_) noexcept : x(x_), y(y_), z(z_), w(w_) {}
  constexpr cVector4(const cVector3<T>& xyz, T w_) noexcept : x(xyz.x), y(xyz.y), z(xyz.z), w(w_) {}

  constexpr T& operator[](int i) noexcept { return (&x)[i]; }
  constexpr const T& operator[](int i) const noexcept { return (&x)[i]; }

  T length() const noexcept { return std::sqrt(x * x + y * y + z * z + w * w); }
};

template <class T>
constexpr cVector3<T>::cVector3(const cVector4<T>& v) noexcept : x(v.x), y(v.y), z(v.z) {}

// ---- component-wise arithmetic ---------------------------------------------

template <class T>
constexpr cVector2<T> operator+(const cVector2<T>& a, const cVector2<T>& b) noexcept {
  return cVector2<T>(a.x + b.x, a.y + b.y);
}
template <class T>
constexpr cVector2<T> operator-(const cVector2<T>& a, const cVector2<T>& b) noexcept {
  return cVector2<T>(a.x - b.x, a.y - b.y);
}
template <class T>
constexpr cVector3<T> operator+(const cVector3<T>& a, const cVector3<T>& b) noexcept {
  return cVector3<T>(a.x + b.x, a.y + b.y, a.z + b.z);
}
template <class T>
constexpr cVector3<T> operator-(const cVector3<T>& a, const cVector3<T>& b) noexcept {
  return cVector3<T>(a.x - b.x, a.y - b.y, a.z - b.z);
}
template <class T>
constexpr cVector3<T> operator-(const cVector3<T>& a) noexcept {
  return cVector3<T>(-a.x, -a.y, -a.z);
}
template <class T>
constexpr cVector4<T> operator+(const cVector4<T>& a, const cVector4<T>& b) noexcept {
  return cVector4<T>(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
template <class T>
constexpr cVector4<T> operator-(const cVector4<T>& a, const cVector4<T>& b) noexcept {
  return cVector4<T>(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}

// Scaling of float 3-vectors. An int factor is converted to float first.
constexpr cVector3<float> operator*(const cVector3<float>& v, float s) noexcept {
  return cVector3<float>(v.x * s, v.y * s, v.z * s);
}
constexpr cVector3<float> operator*(const cVector3<float>& v, int s) noexcept {
  return v * static_cast<float>(s);
}
constexpr cVector3<float> operator*(int s, const cVector3<float>& v) noexcept {
  return v * static_cast<float>(s);
}

template <class T>
constexpr T dot(const cVector3<T>& a, const cVector3<T>& b) noexcept {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <class T>
constexpr cVector3<T> cross(const cVector3<T>& a, const cVector3<T>& b) noexcept {
  return cVector3<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// a*(1 - t) + b*t per component, with 1 - t formed once first.
inline cVector2<float> lerp(const cVector2<float>& a, const cVector2<float>& b, float t) noexcept {
  const float u = 1.0f - t;
  return cVector2<float>(a.x * u + b.x * t, a.y * u + b.y * t);
}
inline cVector3<float> lerp(const cVector3<float>& a, const cVector3<float>& b, float t) noexcept {
  const float u = 1.0f - t;
  return cVector3<float>(a.x * u + b.x * t, a.y * u + b.y * t, a.z * u + b.z * t);
}
inline cVector4<float> lerp(const cVector4<float>& a, const cVector4<float>& b, float t) noexcept {
  const float u = 1.0f - t;
  return cVector4<float>(a.x * u + b.x * t, a.y * u + b.y * t, a.z * u + b.z * t,
                         a.w * u + b.w * t);
}

// ---- comparisons -------------------------------------------------------------
// Equality is exact (no tolerance); a NaN makes two vectors unequal.

template <class T>
constexpr bool operator==(const cVector2<T>& a, const cVector2<T>& b) noexcept {
  return a.x == b.x && a.y == b.y;
}
template <class T>
constexpr bool operator!=(const cVector2<T>& a, const cVector2<T>& b) noexcept {
  return !(a == b);
}
template <class T>
constexpr bool operator==(const cVector3<T>& a, const cVector3<T>& b) noexcept {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
template <class T>
constexpr bool operator!=(const cVector3<T>& a, const cVector3<T>& b) noexcept {
  return !(a == b);
}
template <class T>
constexpr bool operator==(const cVector4<T>& a, const cVector4<T>& b) noexcept {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
template <class T>
constexpr bool operator!=(const cVector4<T>& a, const cVector4<T>& b) noexcept {
  return !(a == b);
}

// Lexicographic order x, then y, then z, then w. Mesh welding sorts with it
// and ordered maps of points key on it. A component that is neither smaller
// nor equal (a NaN included) ends the comparison with false.
namespace detail {
template <class T>
constexpr bool lexLess(const T* a, const T* b, int n) noexcept {
  for (int i = 0; i < n; ++i) {
    if (a[i] < b[i]) return true;
    if (!(a[i] == b[i])) return false;
  }
  return false;
}
template <class T>
constexpr bool lexGreater(const T* a, const T* b, int n) noexcept {
  for (int i = 0; i < n; ++i) {
    if (a[i] > b[i]) return true;
    if (!(a[i] == b[i])) return false;
  }
  return false;
}
}  // namespace detail

template <class T>
constexpr bool operator<(const cVector2<T>& a, const cVector2<T>& b) noexcept {
  return detail::lexLess(&a.x, &b.x, 2);
}
template <class T>
constexpr bool operator>(const cVector2<T>& a, const cVector2<T>& b) noexcept {
  return detail::lexGreater(&a.x, &b.x, 2);
}
template <class T>
constexpr bool operator<(const cVector3<T>& a, const cVector3<T>& b) noexcept {
  return detail::lexLess(&a.x, &b.x, 3);
}
template <class T>
constexpr bool operator>(const cVector3<T>& a, const cVector3<T>& b) noexcept {
  return detail::lexGreater(&a.x, &b.x, 3);
}
template <class T>
constexpr bool operator<(const cVector4<T>& a, const cVector4<T>& b) noexcept {
  return detail::lexLess(&a.x, &b.x, 4);
}
template <class T>
constexpr bool operator>(const cVector4<T>& a, const cVector4<T>& b) noexcept {
  return detail::lexGreater(&a.x, &b.x, 4);
}

// ---- names of the variants in use ----------------------------------------------

using cVector2i = cVector2<int>;
using cVector3i = cVector3<int>;
using cVector4i = cVector4<int>;
using cVector2s = cVector2<short>;
using cVector3s = cVector3<short>;
using cVector4s = cVector4<short>;
using cVector2c = cVector2<char>;  // signed 8-bit elements
using cVector3c = cVector3<char>;
using cVector4c = cVector4<char>;
using cVector2ui = cVector2<unsigned int>;
using cVector3ui = cVector3<unsigned int>;
using cVector4ui = cVector4<unsigned int>;
using cVector2us = cVector2<unsigned short>;
using cVector3us = cVector3<unsigned short>;
using cVector4us = cVector4<unsigned short>;
using cVector2uc = cVector2<unsigned char>;
using cVector3uc = cVector3<unsigned char>;
using cVector4uc = cVector4<unsigned char>;
using cVector2f = cVector2<float>;
using cVector3f = cVector3<float>;
using cVector4f = cVector4<float>;

// The 8-bit vectors hold signed bytes; plain char is signed on our targets.
static_assert(std::is_signed_v<char>, "cVector*<char> expects a signed char");

static_assert(sizeof(cVector2i) == 8 && sizeof(cVector3i) == 12 && sizeof(cVector4i) == 16);
static_assert(sizeof(cVector2s) == 4 && sizeof(cVector3s) == 6 && sizeof(cVector4s) == 8);
static_assert(sizeof(cVector2c) == 2 && sizeof(cVector3c) == 3 && sizeof(cVector4c) == 4);
static_assert(sizeof(cVector2ui) == 8 && sizeof(cVector3ui) == 12 && sizeof(cVector4ui) == 16);
static_assert(sizeof(cVector2us) == 4 && sizeof(cVector3us) == 6 && sizeof(cVector4us) == 8);
static_assert(sizeof(cVector2uc) == 2 && sizeof(cVector3uc) == 3 && sizeof(cVector4uc) == 4);
static_assert(sizeof(cVector2f) == 8 && sizeof(cVector3f) == 12 && sizeof(cVector4f) == 16);
static_assert(std::is_standard_layout_v<cVector3f> && std::is_trivially_copyable_v<cVector3f>);
static_assert(std::is_standard_layout_v<cVector4f> && std::is_trivially_copyable_v<cVector4f>);
static_assert(std::is_standard_layout_v<cVector2c> && std::is_trivially_copyable_v<cVector2c>);

}  // namespace Tarnwick::Base
