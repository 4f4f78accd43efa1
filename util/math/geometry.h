// Rays, spheres and planes.
#pragma once

#include <cmath>
#include <type_traits>

#include "util/math/matrix.h"
#include "util/math/vector.h"

namespace Tarnwick::Base {

// A ray is also a segment: the direction is not normalised, origin +
// direction is the far end, and ray parameters count in direction lengths.
template <class T>
struct cRay {
  cVector3<T> origin, direction;

  constexpr cRay() noexcept = default;
  constexpr cRay(const cVector3<T>& origin_, const cVector3<T>& direction_) noexcept
      : origin(origin_), direction(direction_) {}

  constexpr cVector3<T> pointAt(T t) const noexcept {
    return cVector3<T>(origin.x + direction.x * t, origin.y + direction.y * t,
                       origin.z + direction.z * t);
  }

  // Parameters of the closest points of the two lines: origin + tA*direction
  // on this one, other.origin + tB*other.direction on the other; not limited
  // to [0, 1]. Parallel rays give false and both parameters 0.
  constexpr bool closestApproach(const cRay& other, T& tA, T& tB) const noexcept {
    const cVector3<T> c = cross(direction, other.direction);
    const T q = c.x * c.x + c.y * c.y + c.z * c.z;
    if ((q < T(0) ? -q : q) < T(1.1920929e-7)) {
      tA = T(0);
      tB = T(0);
      return false;
    }
    const cVector3<T> r = other.origin - origin;
    tA = cMatrix3<T>(r, other.direction, c).determinant() / q;
    tB = cMatrix3<T>(r, direction, c).determinant() / q;
    return true;
  }
};

template <class T>
constexpr bool operator==(const cRay<T>& a, const cRay<T>& b) noexcept {
  return a.origin == b.origin && a.direction == b.direction;
}
template <class T>
constexpr bool operator!=(const cRay<T>& a, const cRay<T>& b) noexcept {
  return !(a == b);
}

// The ray transformed by M. For a projective M both ends are divided by
// their w (a w of 0 gives non-finite components). The direction stays
// unnormalised, so parameters keep their meaning as fractions of the segment.
template <class T>
constexpr cRay<T> operator*(const cRay<T>& ray, const cMatrix4<T>& M) noexcept {
  const cVector3<T> end = ray.origin + ray.direction;
  if (M.isAffine()) {
    const cVector3<T> o = transformPoint(ray.origin, M);
    const cVector3<T> e = transformPoint(end, M);
    return cRay<T>(o, e - o);
  }
  const cVector4<T> o4 = cVector4<T>(ray.origin, T(1)) * M;
  const cVector4<T> e4 = cVector4<T>(end, T(1)) * M;
  const T ko = T(1) / o4.w;
  const T ke = T(1) / e4.w;
  const cVector3<T> o(o4.x * ko, o4.y * ko, o4.z * ko);
  const cVector3<T> e(e4.x * ke, e4.y * ke, e4.z * ke);
  return cRay<T>(o, e - o);
}

// Four numbers: the centre, then the radius.
template <class T>
struct cSphere {
  cVector3<T> centre;
  T radius;

  constexpr cSphere() noexcept : centre(), radius() {}
  constexpr cSphere(const cVector3<T>& centre_, T radius_) noexcept
      : centre(centre_), radius(radius_) {}
};

template <class T>
constexpr bool operator==(const cSphere<T>& a, const cSphere<T>& b) noexcept {
  return a.centre == b.centre && a.radius == b.radius;
}
template <class T>
constexpr bool operator!=(const cSphere<T>& a, const cSphere<T>& b) noexcept {
  return !(a == b);
}

// The points p with a*p.x + b*p.y + c*p.z + d = 0; (a, b, c) is the normal.
template <class T>
struct cPlane {
  T a, b, c, d;

  constexpr cPlane() noexcept : a(), b(), c(), d() {}
  constexpr cPlane(T a_, T b_, T c_, T d_) noexcept : a(a_), b(b_), c(c_), d(d_) {}
};

template <class T>
constexpr bool operator==(const cPlane<T>& x, const cPlane<T>& y) noexcept {
  return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d;
}
template <class T>
constexpr bool operator!=(const cPlane<T>& x, const cPlane<T>& y) noexcept {
  return !(x == y);
}

// The plane through three points, its unit normal facing the side from which
// p0, p1, p2 appear clockwise. Collinear points give non-finite results.
inline cPlane<float> planeFromPoints(const cVector3<float>& p0, const cVector3<float>& p1,
                                     const cVector3<float>& p2) noexcept {
  cVector3<float> n = cross(p2 - p0, p1 - p0);
  const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  n = cVector3<float>(n.x / len, n.y / len, n.z / len);
  return cPlane<float>(n.x, n.y, n.z, -dot(n, p0));
}

using cRayf = cRay<float>;
using cSpheref = cSphere<float>;
using cPlanef = cPlane<float>;

static_assert(sizeof(cRayf) == 24 && sizeof(cSpheref) == 16 && sizeof(cPlanef) == 16);
static_assert(std::is_standard_layout_v<cRayf> && std::is_trivially_copyable_v<cRayf>);
static_assert(std::is_standard_layout_v<cSpheref> && std::is_trivially_copyable_v<cSpheref>);
static_assert(std::is_standard_layout_v<cPlanef> && std::is_trivially_copyable_v<cPlanef>);

}  // namespace Tarnwick::Base
