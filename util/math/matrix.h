// Matrices, stored row-major with no padding.
//
// Points are row vectors on the left of a matrix (p' = p * M), so a product
// A * B applies A first, then B, and the translation of an affine transform
// sits in row 3 (elements 12, 13, 14) with column 3 = (0, 0, 0, 1).
#pragma once

#include <cmath>
#include <type_traits>

#include "util/math/quaternion.h"
#include "util/math/vector.h"

// The C library's device-number macro of this name would swallow the member
// cMatrix4::minor wherever <sys/sysmacros.h> happens to be included first.
#ifdef minor
#undef minor
#endif

namespace Tarnwick::Base {

template <class T>
struct cMatrix2 {
  T m[4];

  constexpr cMatrix2() noexcept : m{T(1), T(0), T(0), T(1)} {}
  constexpr cMatrix2(T m0, T m1, T m2, T m3) noexcept : m{m0, m1, m2, m3} {}

  // M[r][c] is row r, column c.
  constexpr T* operator[](int r) noexcept { return m + 2 * r; }
  constexpr const T* operator[](int r) const noexcept { return m + 2 * r; }
};

template <class T>
struct cMatrix3 {
  T m[9];

  constexpr cMatrix3() noexcept : m{T(1), T(0), T(0), T(0), T(1), T(0), T(0), T(0), T(1)} {}
  constexpr cMatrix3(T m0, T m1, T m2, T m3, T m4, T m5, T m6, T m7, T m8) noexcept
      : m{m0, m1, m2, m3, m4, m5, m6, m7, m8} {}
  // The three vectors become rows 0, 1 and 2.
  constexpr cMatrix3(const cVector3<T>& r0, const cVector3<T>& r1, const cVector3<T>& r2) noexcept
      : m{r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z} {}

  constexpr T* operator[](int r) noexcept { return m + 3 * r; }
  constexpr const T* operator[](int r) const noexcept { return m + 3 * r; }

  // Expansion along row 0.
  constexpr T determinant() const noexcept {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
  }
};

// Three rows of two: a 2D affine transform (the third row is the translation).
template <class T>
struct cMatrix32 {
  T m[6];

  constexpr cMatrix32() noexcept : m{T(1), T(0), T(0), T(1), T(0), T(0)} {}
  constexpr cMatrix32(T m0, T m1, T m2, T m3, T m4, T m5) noexcept : m{m0, m1, m2, m3, m4, m5} {}

  constexpr T* operator[](int r) noexcept { return m + 2 * r; }
  constexpr const T* operator[](int r) const noexcept { return m + 2 * r; }
};

template <class T>
struct cMatrix4 {
  // Element 4*r + c is row r, column c.
  T m[16];

  // The identity.
  constexpr cMatrix4() noexcept
      : m{T(1), T(0), T(0), T(0), T(0), T(1), T(0), T(0),
          T(0), T(0), T(1), T(0), T(0), T(0), T(0), T(1)} {}
  constexpr cMatrix4(T m0, T m1, T m2, T m3, T m4, T m5, T m6, T m7, T m8, T m9, T m10, T m11,
                     T m12, T m13, T m14, T m15) noexcept
      : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}

  // M[r][c] is row r, column c.
  constexpr T* operator[](int r) noexcept { return m + 4 * r; }
  constexpr const T* operator[](int r) const noexcept { return m + 4 * r; }

  // Row 3 = (position, 1) places a translation.
  constexpr void rowSet(int i, const cVector4<T>& v) noexcept {
    m[4 * i + 0] = v.x;
    m[4 * i + 1] = v.y;
    m[4 * i + 2] = v.z;
    m[4 * i + 3] = v.w;
  }
  constexpr cVector4<T> row(int i) const noexcept {
    return cVector4<T>(m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]);
  }

  // The exact test that the special cases for affine transforms rely on.
  constexpr bool isAffine() const noexcept {
    return m[3] == T(0) && m[7] == T(0) && m[11] == T(0) && m[15] == T(1);
  }

  constexpr cMatrix4 transpose() const noexcept {
    cMatrix4 r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) r.m[4 * i + j] = m[4 * j + i];
    return r;
  }

  static constexpr cMatrix4 translation(T x, T y, T z) noexcept {
    cMatrix4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
  }

  // Rotation matrix of a unit quaternion (not normalised here). Under the
  // row-vector convention it turns points the opposite way to the
  // axis-angle matrix of the same rotation: the two are each other's transpose.
  static constexpr cMatrix4 rotation(const cQuaternion<T>& q) noexcept {
    const T x = q.x, y = q.y, z = q.z, w = q.w;
    cMatrix4 r;
    r.m[0] = T(1) - T(2) * (y * y + z * z);
    r.m[1] = T(2) * (x * y - z * w);
    r.m[2] = T(2) * (x * z + y * w);
    r.m[4] = T(2) * (x * y + z * w);
    r.m[5] = T(1) - T(2) * (x * x + z * z);
    r.m[6] = T(2) * (y * z - x * w);
    r.m[8] = T(2) * (x * z - y * w);
    r.m[9] = T(2) * (y * z + x * w);
    r.m[10] = T(1) - T(2) * (x * x + y * y);
    return r;
  }

  // OpenGL perspective projection laid out for row vectors: clip-space w is
  // -z of the eye-space point. fovY is the full vertical angle in radians.
  static cMatrix4 perspective(T fovY, T aspect, T zNear, T zFar) noexcept {
    const T half = fovY * T(0.5);
    const T f = std::cos(half) / std::sin(half);
    cMatrix4 r(T(0), T(0), T(0), T(0), T(0), T(0), T(0), T(0), T(0), T(0), T(0), T(0), T(0),
               T(0), T(0), T(0));
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.m[10] = (zNear + zFar) / (zNear - zFar);
    r.m[11] = T(-1);
    r.m[14] = T(2) * zNear * zFar / (zNear - zFar);
    return r;
  }

  // Determinant of the 3x3 submatrix at rows r0, r1, r2 and columns c0, c1, c2.
  constexpr T minor(int r0, int r1, int r2, int c0, int c1, int c2) const noexcept {
    const T* a0 = m + 4 * r0;
    const T* a1 = m + 4 * r1;
    const T* a2 = m + 4 * r2;
    return a0[c0] * (a1[c1] * a2[c2] - a1[c2] * a2[c1]) -
           a0[c1] * (a1[c0] * a2[c2] - a1[c2] * a2[c0]) +
           a0[c2] * (a1[c0] * a2[c1] - a1[c1] * a2[c0]);
  }

  // Expansion along row 0.
  constexpr T determinant() const noexcept {
    return m[0] * minor(1, 2, 3, 1, 2, 3) - m[1] * minor(1, 2, 3, 0, 2, 3) +
           m[2] * minor(1, 2, 3, 0, 1, 3) - m[3] * minor(1, 2, 3, 0, 1, 2);
  }

  // Transposed matrix of cofactors: element [i][j] is (-1)^(i+j) times the
  // minor without row j and column i.
  constexpr cMatrix4 adjoint() const noexcept {
    cMatrix4 r;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        int rows[3], cols[3];
        for (int k = 0, n = 0; k < 4; ++k)
          if (k != j) rows[n++] = k;
        for (int k = 0, n = 0; k < 4; ++k)
          if (k != i) cols[n++] = k;
        const T v = minor(rows[0], rows[1], rows[2], cols[0], cols[1], cols[2]);
        r.m[4 * i + j] = ((i + j) & 1) ? -v : v;
      }
    }
    return r;
  }

  // Adjoint times 1 / determinant. A singular matrix is not detected: callers
  // pass invertible transforms, and a singular one yields non-finite elements.
  constexpr cMatrix4 inverse() const noexcept {
    const T k = T(1) / determinant();
    cMatrix4 r = adjoint();
    for (T& e : r.m) e *= k;
    return r;
  }
};

// A * B: applies A first, then B.
template <class T>
constexpr cMatrix4<T> operator*(const cMatrix4<T>& a, const cMatrix4<T>& b) noexcept {
  cMatrix4<T> r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[4 * i + j] = a.m[4 * i + 0] * b.m[0 + j] + a.m[4 * i + 1] * b.m[4 + j] +
                       a.m[4 * i + 2] * b.m[8 + j] + a.m[4 * i + 3] * b.m[12 + j];
    }
  }
  return r;
}

template <class T>
constexpr cMatrix4<T> operator*(const cMatrix4<T>& a, T s) noexcept {
  cMatrix4<T> r = a;
  for (T& e : r.m) e *= s;
  return r;
}

// Exact comparison of every element.
template <class T>
constexpr bool operator==(const cMatrix4<T>& a, const cMatrix4<T>& b) noexcept {
  for (int i = 0; i < 16; ++i)
    if (!(a.m[i] == b.m[i])) return false;
  return true;
}
template <class T>
constexpr bool operator!=(const cMatrix4<T>& a, const cMatrix4<T>& b) noexcept {
  return !(a == b);
}

// p as (x, y, z, 1) times M; column 3 is ignored and there is no division by w.
template <class T>
constexpr cVector3<T> transformPoint(const cVector3<T>& p, const cMatrix4<T>& M) noexcept {
  const T* e = M.m;
  return cVector3<T>(p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12],
                     p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
                     p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]);
}

template <class T>
constexpr cVector3<T>& operator*=(cVector3<T>& p, cMatrix4<T> M) noexcept {
  p = transformPoint(p, M);
  return p;
}

// Full row-vector product.
template <class T>
constexpr cVector4<T> operator*(const cVector4<T>& v, const cMatrix4<T>& M) noexcept {
  const T* e = M.m;
  return cVector4<T>(v.x * e[0] + v.y * e[4] + v.z * e[8] + v.w * e[12],
                     v.x * e[1] + v.y * e[5] + v.z * e[9] + v.w * e[13],
                     v.x * e[2] + v.y * e[6] + v.z * e[10] + v.w * e[14],
                     v.x * e[3] + v.y * e[7] + v.z * e[11] + v.w * e[15]);
}

// Rotation by `angle` radians about `axis` (normalised here first): p * M
// turns counterclockwise when looking against the axis (x toward y about z).
inline cMatrix4<float> matrixFromAxisAngle(float angle, const cVector3<float>& axis) noexcept {
  const cVector3<float> u = axis.normalised();
  const float x = u.x, y = u.y, z = u.z;
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  const float t = 1.0f - c;
  cMatrix4<float> r;
  r.m[0] = x * x + c * (1.0f - x * x);
  r.m[1] = x * y * t + z * s;
  r.m[2] = x * z * t - y * s;
  r.m[4] = x * y * t - z * s;
  r.m[5] = y * y + c * (1.0f - y * y);
  r.m[6] = y * z * t + x * s;
  r.m[8] = x * z * t + y * s;
  r.m[9] = y * z * t - x * s;
  r.m[10] = z * z + c * (1.0f - z * z);
  return r;
}

using cMatrix2f = cMatrix2<float>;
using cMatrix3f = cMatrix3<float>;
using cMatrix32f = cMatrix32<float>;
using cMatrix4f = cMatrix4<float>;

static_assert(sizeof(cMatrix2f) == 16 && sizeof(cMatrix3f) == 36);
static_assert(sizeof(cMatrix32f) == 24 && sizeof(cMatrix4f) == 64);
static_assert(std::is_standard_layout_v<cMatrix4f> && std::is_trivially_copyable_v<cMatrix4f>);
static_assert(std::is_standard_layout_v<cMatrix3f> && std::is_trivially_copyable_v<cMatrix3f>);
static_assert(std::is_standard_layout_v<cMatrix2f> && std::is_trivially_copyable_v<cMatrix2f>);
static_assert(std::is_standard_layout_v<cMatrix32f> && std::is_trivially_copyable_v<cMatrix32f>);

}  // namespace Tarnwick::Base
