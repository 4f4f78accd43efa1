/*
 * Exercises the box and interval types on fixed cases and on seeded random ones, where results are
 * compared with brute force over the eight corners. The corner helper feeds both random tests: the
 * frustum test classifies each corner per clip plane, and the transform test grows an empty box
 * around the transformed corners. That second use relies on the empty state and on extend, which
 * earlier tests pin down. Expected values are exact where the arithmetic is exact, and use a
 * tolerance where rotations or random floats round.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "util/math/math.h"

using namespace Tarnwick::Base;

namespace {

const float kPi = 3.14159265358979f;
// Comparisons with NaN come out false, which the extend and containment tests below rely on.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

cBounds3f box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return cBounds3f(cVector3f(x0, y0, z0), cVector3f(x1, y1, z1));
}

// The bits of i choose the side per axis: bit 0 for x, bit 1 for y, bit 2 for z. For example i = 5
// (binary 101) gives max.x, min.y, max.z, so 0 to 7 visits each corner once.
cVector3f corner(const cBounds3f& b, int i) {
  return cVector3f(i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z);
}

}  // namespace

// Empty means min at the type's largest value and max at its lowest, so the first point added
// replaces both. The lowest float is -FLT_MAX, not FLT_MIN, and the lowest unsigned value is 0.
TEST(Bounds, EmptyStateOfEveryElementType) {
  const cBounds3f f;
  EXPECT_EQ(f.min, cVector3f(FLT_MAX, FLT_MAX, FLT_MAX));
  EXPECT_EQ(f.max, cVector3f(-FLT_MAX, -FLT_MAX, -FLT_MAX));
  EXPECT_EQ(cBounds3f::empty(), f);
  EXPECT_TRUE(f.isEmpty());
  const cBounds3i i;
  EXPECT_EQ(i.min.x, INT_MAX);
  EXPECT_EQ(i.max.z, INT_MIN);
  const cBounds3ui u;
  EXPECT_EQ(u.min.y, 4294967295u);
  EXPECT_EQ(u.max.y, 0u);
  const cBounds2i b2;
  EXPECT_EQ(b2.min.x, INT_MAX);
  EXPECT_EQ(b2.max.y, INT_MIN);
  EXPECT_EQ(cBounds2f().max.x, -FLT_MAX);
  EXPECT_EQ(cBounds2ui().min.y, 4294967295u);
  EXPECT_EQ(cIntervali().min, INT_MAX);
  EXPECT_EQ(cIntervali().max, INT_MIN);
  EXPECT_EQ(cIntervalui().min, 4294967295u);
  EXPECT_EQ(cIntervalui().max, 0u);
  EXPECT_EQ(cIntervalf().min, FLT_MAX);
  EXPECT_EQ(cIntervalf().max, -FLT_MAX);
  EXPECT_TRUE(cIntervalf().isEmpty());
}

TEST(Bounds, Bounds2iEmptinessAndInequality) {
  EXPECT_TRUE(cBounds2i().isEmpty());
  // A box whose min equals its max holds one point and is not empty, while the next case shows
  // that one inverted axis (5 > 4 in y) is enough to make a box empty.
  EXPECT_FALSE(cBounds2i(cVector2i(3, 4), cVector2i(3, 4)).isEmpty());
  EXPECT_TRUE(cBounds2i(cVector2i(0, 5), cVector2i(10, 4)).isEmpty());
  EXPECT_FALSE(cBounds2i(cVector2i(-10, -5), cVector2i(-1, -1)).isEmpty());  // signed compare
  const cBounds2i a(cVector2i(0, 0), cVector2i(10, 10));
  EXPECT_FALSE(a != a);
  // Changes one component per round: k = 0 and 1 bump min.x and min.y, 2 and 3 bump max.x and
  // max.y. A single difference must be enough for inequality.
  for (int k = 0; k < 4; ++k) {
    cBounds2i b = a;
    (k < 2 ? b.min : b.max)[k & 1] += 1;
    EXPECT_TRUE(a != b) << k;
  }
}

TEST(Bounds, Extend) {
  cBounds3f b;
  b.extend(cVector3f(1, 2, 3));
  EXPECT_EQ(b.min, cVector3f(1, 2, 3));
  EXPECT_EQ(b.max, cVector3f(1, 2, 3));
  b.extend(cVector3f(-1, 5, 3));
  EXPECT_EQ(b, box(-1, 2, 3, 1, 5, 3));

  const cBounds3f before = b;
  // An empty box has min above and max below ordinary values, so merging it moves no face.
  b.extend(cBounds3f());
  EXPECT_EQ(b, before);
  b.extend(cVector3f(kNaN, kNaN, kNaN));
  EXPECT_EQ(b, before);

  // The merge works per axis and side: min.y drops from 2 to -4 and max.x rises from 1 to 9, while
  // min.x stays -1 and max.y stays 5.
  b.extend(box(0, -4, 0, 9, 0, 1));
  EXPECT_EQ(b, box(-1, -4, 0, 9, 5, 3));
  cBounds3f e;
  e.extend(before);
  EXPECT_EQ(e, before);
}

// Points on a min face are in, points on a max face are out, so boxes sharing a face do not both
// claim a point on it. 0.99999994f is the largest float below 1.
TEST(Bounds, ContainmentIsHalfOpen) {
  const cBounds3f b = box(0, 0, 0, 1, 1, 1);
  const struct {
    cVector3f p;
    bool in;
  } cases[] = {{{0, 0, 0}, true},          {{0.5f, 0.5f, 0.5f}, true}, {{1, 0.5f, 0.5f}, false},
               {{0.5f, 1, 0.5f}, false},   {{0.5f, 0.5f, 1}, false},  {{0.99999994f, 0, 0}, true},
               {{-1e-9f, 0.5f, 0.5f}, false}, {{kNaN, 0.5f, 0.5f}, false}, {{0.5f, 0.5f, kNaN}, false}};
  for (const auto& c : cases) EXPECT_EQ(b.contains(c.p), c.in) << c.p.x << "," << c.p.y << "," << c.p.z;
  EXPECT_FALSE(cBounds3f().contains(cVector3f(0, 0, 0)));
}

TEST(Bounds, SphereTestUsesTheEnclosingCube) {
  const cBounds3f b = box(0, 0, 0, 1, 1, 1);
  // The cube spans 0.9 to 2.9 on each axis and overlaps the box, although the centre is about 1.56
  // away from corner (1,1,1), more than the radius. An exact sphere test would answer false here.
  EXPECT_TRUE(b.intersectsSphere(cVector3f(1.9f, 1.9f, 1.9f), 1));  // cube corner overlap only
  EXPECT_TRUE(b.intersectsSphere(cVector3f(-1, 0, 0), 1));          // min.x <= 0
  EXPECT_FALSE(b.intersectsSphere(cVector3f(2, 0, 0), 1));          // max.x > 1 fails
  EXPECT_TRUE(b.intersectsSphere(cVector3f(0.5f, 0.5f, 0.5f), 0.01f));
  EXPECT_FALSE(b.intersectsSphere(cVector3f(0.5f, 0.5f, -2), 1));
}

TEST(Bounds, CentreOfTheBox) {
  EXPECT_EQ(box(-1, 2, 4, 3, 2, 10).centre(), cVector3f(1, 2, 7));
}

// With the identity w stays 1, so the clip volume is the cube from -1 to 1. The result is 1 for
// fully inside, 0 for crossing and -1 for wholly beyond one plane.
TEST(Bounds, FrustumTestWithIdentity) {
  const cMatrix4f id;
  EXPECT_EQ(box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f).frustumTest(id), 1);
  EXPECT_EQ(box(0.5f, 0, 0, 2, 1, 1).frustumTest(id), 0);
  EXPECT_EQ(box(2, 2, 2, 3, 3, 3).frustumTest(id), -1);
  // Touching a plane from inside counts as inside.
  EXPECT_EQ(box(-1, -1, -1, 1, 1, 1).frustumTest(id), 1);
  // The corners at x = 1 lie on the plane and count as inside, those at x = 2 are outside, so the
  // box crosses rather than being rejected.
  EXPECT_EQ(box(1, 0, 0, 2, 0.5f, 0.5f).frustumTest(id), 0);
}

// The frustum test against a brute-force answer: clip coordinates of the
// eight corners, through the plain row-vector product, decide per plane
// whether every corner is outside (-1), every corner inside, or neither.
// Samples inside the box must agree with a result of 1 or -1.
TEST(Bounds, FrustumTestMatchesCornersAndSamples) {
  const cMatrix4f view = matrixFromAxisAngle(0.4f, cVector3f(0.2f, 1, 0.1f)) * cMatrix4f::translation(-1, 2, -3);
  const cMatrix4f vp = view * cMatrix4f::perspective(1.1f, 1.5f, 0.5f, 40);
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> pos(-30, 30), size(0.05f, 12), unit(0, 1);
  int counts[3] = {0, 0, 0};
  for (int iter = 0; iter < 4000; ++iter) {
    const cVector3f lo(pos(rng), pos(rng), pos(rng));
    const cBounds3f b(lo, lo + cVector3f(size(rng), size(rng), size(rng)));
    int expected = 1;
    bool borderline = false;
    // plane / 2 picks the axis and the low bit the side: even planes need w + axis >= 0, odd ones
    // w - axis >= 0. Plane 3, for instance, is w - y.
    for (int plane = 0; plane < 6; ++plane) {
      int outside = 0;
      for (int k = 0; k < 8; ++k) {
        const cVector4f c = cVector4f(corner(b, k), 1) * vp;
        const float axis = c[plane / 2];
        const float v = (plane & 1) ? c.w - axis : c.w + axis;
        // Too close to a plane, rounding could give the two computations different signs, so such
        // a box is skipped. The margin grows with the size of the coordinates.
        if (std::fabs(v) < 1e-3f * (std::fabs(c.w) + std::fabs(axis) + 1)) borderline = true;
        if (v < 0) ++outside;
      }
      // One plane with all eight corners outside settles the answer as -1, and later planes cannot
      // raise it again. A box that misses the frustum without lying wholly beyond a single plane
      // still gives 0.
      if (outside == 8) expected = -1;
      else if (outside > 0 && expected == 1) expected = 0;
    }
    if (borderline) continue;
    const int got = b.frustumTest(vp);
    ASSERT_EQ(got, expected) << "iteration " << iter;
    // Shifts the results -1, 0, 1 to the indices 0, 1, 2. The totals checked at the end show that
    // the loop did not pass just by skipping boxes.
    ++counts[got + 1];
    // A result of 0 promises nothing about single points, so sampling has nothing to check.
    if (got == 0) continue;
    for (int s = 0; s < 20; ++s) {
      const cVector3f p(b.min.x + unit(rng) * (b.max.x - b.min.x), b.min.y + unit(rng) * (b.max.y - b.min.y),
                        b.min.z + unit(rng) * (b.max.z - b.min.z));
      const cVector4f c = cVector4f(p, 1) * vp;
      const bool inside = std::fabs(c.x) <= c.w && std::fabs(c.y) <= c.w && std::fabs(c.z) <= c.w;
      EXPECT_EQ(inside, got == 1) << "iteration " << iter;
    }
  }
  // The random boxes reach all three outcomes.
  EXPECT_GT(counts[0], 100);
  EXPECT_GT(counts[1], 100);
  EXPECT_GT(counts[2], 10);
}

TEST(Bounds, TransformOfABox) {
  const cBounds3f b = box(0, 0, 0, 2, 1, 1);
  EXPECT_EQ(b.transform(cMatrix4f::translation(10, 0, 0)), box(10, 0, 0, 12, 1, 1));
  // The quarter turn sends (x, y) to (-y, x): the x range 0..2 becomes y 0..2, and the y range
  // 0..1 becomes x -1..0.
  const cBounds3f r = b.transform(matrixFromAxisAngle(kPi / 2, cVector3f(0, 0, 1)));
  EXPECT_NEAR(r.min.x, -1, 1e-6);
  EXPECT_NEAR(r.min.y, 0, 1e-6);
  EXPECT_NEAR(r.min.z, 0, 1e-6);
  EXPECT_NEAR(r.max.x, 0, 1e-6);
  EXPECT_NEAR(r.max.y, 2, 1e-6);
  EXPECT_NEAR(r.max.z, 1, 1e-6);
  // Not affine: unchanged.
  cMatrix4f p = cMatrix4f::translation(5, 5, 5);
  // Elements 11 and 15 belong to column three, which must be 0, 0, 0, 1 for an affine matrix. Each
  // is broken separately.
  p.m[11] = 1;
  EXPECT_EQ(b.transform(p), b);
  cMatrix4f w = cMatrix4f::translation(5, 5, 5);
  w.m[15] = 2;
  EXPECT_EQ(b.transform(w), b);
  // The empty box is carried through the sums, not kept empty: its min and
  // max products swap over, so even the identity turns it into the box that
  // covers everything.
  const cBounds3f e = cBounds3f().transform(cMatrix4f());
  EXPECT_EQ(e, box(-FLT_MAX, -FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX));
}

// The affine transform gives the tightest box around the eight transformed
// corners: every corner lies inside, and every face is reached by a corner.
TEST(Bounds, TransformIsTheTightBoxAroundTheCorners) {
  std::mt19937 rng(777);
  std::uniform_real_distribution<float> u(-5, 5), ang(-3, 3);
  for (int iter = 0; iter < 200; ++iter) {
    cMatrix4f scale;
    // The scale factors may be negative, so mirrored axes are covered too, where the old min
    // supplies the new max.
    scale.m[0] = u(rng);
    scale.m[5] = u(rng);
    scale.m[10] = u(rng);
    const cMatrix4f m = scale * matrixFromAxisAngle(ang(rng), cVector3f(u(rng), u(rng), u(rng))) *
                        cMatrix4f::translation(u(rng), u(rng), u(rng));
    const cVector3f lo(u(rng), u(rng), u(rng));
    // The absolute values keep max at or above min, so the source box is never inverted.
    const cBounds3f b(lo, lo + cVector3f(std::fabs(u(rng)), std::fabs(u(rng)), std::fabs(u(rng))));
    const cBounds3f t = b.transform(m);
    cBounds3f expected;
    for (int k = 0; k < 8; ++k) expected.extend(transformPoint(corner(b, k), m));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(t.min[i], expected.min[i], 1e-4f) << iter;
      EXPECT_NEAR(t.max[i], expected.max[i], 1e-4f) << iter;
    }
  }
}
