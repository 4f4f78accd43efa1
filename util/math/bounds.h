// Axis-aligned boxes and intervals.
//
// A box or interval is empty when min exceeds max on some axis. The default
// state sets every min to the largest value of T and every max to the
// smallest, so extending an empty box by its first point makes it that point.
#pragma once

#include <limits>
#include <type_traits>

#include "util/math/matrix.h"
#include "util/math/vector.h"

namespace Tarnwick::Base {

template <class T>
constexpr T boundsEmptyMin() noexcept {
  return std::numeric_limits<T>::max();
}
template <class T>
constexpr T boundsEmptyMax() noexcept {
  return std::numeric_limits<T>::lowest();  // -FLT_MAX for float, not the smallest positive
}

template <class T>
struct cInterval {
  T min, max;

  constexpr cInterval() noexcept : min(boundsEmptyMin<T>()), max(boundsEmptyMax<T>()) {}
  constexpr cInterval(T min_, T max_) noexcept : min(min_), max(max_) {}

  constexpr bool isEmpty() const noexcept { return max < min; }
};

template <class T>
constexpr bool operator==(const cInterval<T>& a, const cInterval<T>& b) noexcept {
  return a.min == b.min && a.max == b.max;
}
template <class T>
constexpr bool operator!=(const cInterval<T>& a, const cInterval<T>& b) noexcept {
  return !(a == b);
}

template <class T>
struct cBounds2 {
  cVector2<T> min, max;

  constexpr cBounds2() noexcept
      : min(boundsEmptyMin<T>(), boundsEmptyMin<T>()), max(boundsEmptyMax<T>(), boundsEmptyMax<T>()) {}
  constexpr cBounds2(const cVector2<T>& min_, const cVector2<T>& max_) noexcept
      : min(min_), max(max_) {}

  constexpr bool isEmpty() const noexcept { return max.x < min.x || max.y < min.y; }
};

template <class T>
constexpr bool operator==(const cBounds2<T>& a, const cBounds2<T>& b) noexcept {
  return a.min == b.min && a.max == b.max;
}
template <class T>
constexpr bool operator!=(const cBounds2<T>& a, const cBounds2<T>& b) noexcept {
  return !(a == b);
}

template <class T>
struct cBounds3 {
  cVector3<T> min, max;

  // The empty box.
  constexpr cBounds3() noexcept
      : min(boundsEmptyMin<T>(), boundsEmptyMin<T>(), boundsEmptyMin<T>()),
        max(boundsEmptyMax<T>(), boundsEmptyMax<T>(), boundsEmptyMax<T>()) {}
  constexpr cBounds3(const cVector3<T>& min_, const cVector3<T>& max_) noexcept
      : min(min_), max(max_) {}

  static constexpr cBounds3 empty() noexcept { return cBounds3(); }

  constexpr bool isEmpty() const noexcept {
    return max.x < min.x || max.y < min.y || max.z < min.z;
  }

  // Two independent tests per axis, so an empty box becomes the point; a NaN
  // coordinate changes nothing.
  constexpr void extend(const cVector3<T>& p) noexcept {
    for (int i = 0; i < 3; ++i) {
      if (min[i] > p[i]) min[i] = p[i];
      if (max[i] < p[i]) max[i] = p[i];
    }
  }
  // Extending by an empty box changes nothing.
  constexpr void extend(const cBounds3& b) noexcept {
    for (int i = 0; i < 3; ++i) {
      if (b.min[i] < min[i]) min[i] = b.min[i];
      if (b.max[i] > max[i]) max[i] = b.max[i];
    }
  }

  // Half-open: the lower faces belong to the box, the upper ones do not.
  constexpr bool contains(const cVector3<T>& p) const noexcept {
    return min.x <= p.x && p.x < max.x && min.y <= p.y && p.y < max.y && min.z <= p.z &&
           p.z < max.z;
  }

  // Tests the box against the cube around the sphere, not the sphere itself:
  // a cheap, conservative test.
  constexpr bool intersectsSphere(const cVector3<T>& centre, T radius) const noexcept {
    for (int i = 0; i < 3; ++i) {
      if (!(min[i] <= centre[i] + radius && max[i] > centre[i] - radius)) return false;
    }
    return true;
  }

  // Box against a view-projection matrix (row vectors, OpenGL clip space):
  // -1 outside, 0 intersecting, 1 inside. The six planes come unnormalised
  // from the matrix columns: 3+0, 3-0, 3+1, 3-1, 3+2, 3-2. A box touching a
  // plane from inside counts as inside it.
  constexpr int frustumTest(const cMatrix4<T>& M) const noexcept {
    int result = 1;
    for (int k = 0; k < 3; ++k) {
      for (int side = 0; side < 2; ++side) {
        const T* e = M.m;
        T a, b, c, d;
        if (side == 0) {
          a = e[3] + e[k];
          b = e[7] + e[4 + k];
          c = e[11] + e[8 + k];
          d = e[15] + e[12 + k];
        } else {
          a = e[3] - e[k];
          b = e[7] - e[4 + k];
          c = e[11] - e[8 + k];
          d = e[15] - e[12 + k];
        }
        // The corner farthest along the normal: when even it is behind the
        // plane, the whole box is.
        const T px = a < T(0) ? min.x : max.x;
        const T py = b < T(0) ? min.y : max.y;
        const T pz = c < T(0) ? min.z : max.z;
        if (a * px + b * py + c * pz < -d) return -1;
        const T nx = a > T(0) ? min.x : max.x;
        const T ny = b > T(0) ? min.y : max.y;
        const T nz = c > T(0) ? min.z : max.z;
        if (a * nx + b * ny + c * nz < -d) result = 0;
      }
    }
    return result;
  }

  // The tightest box around the transformed corners for an affine M; any
  // other matrix leaves the box unchanged. The empty box is not special: its
  // extremes are carried through the sums like any other numbers.
  constexpr cBounds3 transform(const cMatrix4<T>& M) const noexcept {
    if (!M.isAffine()) return *this;
    cBounds3 r(cVector3<T>(M.m[12], M.m[13], M.m[14]), cVector3<T>(M.m[12], M.m[13], M.m[14]));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const T e = min[j] * M.m[4 * j + i];
        const T f = max[j] * M.m[4 * j + i];
        if (e < f) {
          r.min[i] += e;
          r.max[i] += f;
        } else {
          r.min[i] += f;
          r.max[i] += e;
        }
      }
    }
    return r;
  }

  constexpr cVector3<T> centre() const noexcept {
    return cVector3<T>((min.x + max.x) * T(0.5), (min.y + max.y) * T(0.5),
                       (min.z + max.z) * T(0.5));
  }
};

template <class T>
constexpr bool operator==(const cBounds3<T>& a, const cBounds3<T>& b) noexcept {
  return a.min == b.min && a.max == b.max;
}
template <class T>
constexpr bool operator!=(const cBounds3<T>& a, const cBounds3<T>& b) noexcept {
  return !(a == b);
}

using cIntervali = cInterval<int>;
using cIntervalui = cInterval<unsigned int>;
using cIntervalf = cInterval<float>;
using cBounds2i = cBounds2<int>;
using cBounds2ui = cBounds2<unsigned int>;
using cBounds2f = cBounds2<float>;
using cBounds3i = cBounds3<int>;
using cBounds3ui = cBounds3<unsigned int>;
using cBounds3f = cBounds3<float>;

static_assert(sizeof(cIntervali) == 8 && sizeof(cIntervalui) == 8 && sizeof(cIntervalf) == 8);
static_assert(sizeof(cBounds2i) == 16 && sizeof(cBounds2ui) == 16 && sizeof(cBounds2f) == 16);
static_assert(sizeof(cBounds3i) == 24 && sizeof(cBounds3ui) == 24 && sizeof(cBounds3f) == 24);
static_assert(std::is_standard_layout_v<cBounds3f> && std::is_trivially_copyable_v<cBounds3f>);
static_assert(std::is_standard_layout_v<cBounds2i> && std::is_trivially_copyable_v<cBounds2i>);
static_assert(std::is_standard_layout_v<cIntervalf> && std::is_trivially_copyable_v<cIntervalf>);

}  // namespace Tarnwick::Base
