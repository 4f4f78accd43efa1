/*
 * Checks rays, planes and spheres with hand-worked cases, then with seeded random input tested
 * against geometric properties. Ray parameters count in lengths of the unnormalised direction, and
 * the closest approach and transform tests both depend on that. The distance helper recomputes ray
 * points in double, apart from pointAt, so the search does not lean on the code it checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "util/math/math.h"

using namespace Tarnwick::Base;

namespace {

void expectNear(const cVector3f& a, const cVector3f& b, float eps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Takes the parameters as double so that small sampling steps are not lost to float rounding.
double distance(const cRayf& a, double ta, const cRayf& b, double tb) {
  double s = 0;
  for (int i = 0; i < 3; ++i) {
    const double d = (a.origin[i] + ta * a.direction[i]) - (b.origin[i] + tb * b.direction[i]);
    s += d * d;
  }
  return std::sqrt(s);
}

}  // namespace

TEST(Ray, PointAtCountsInDirectionLengths) {
  const cRayf r(cVector3f(1, 2, 3), cVector3f(2, 0, -4));
  EXPECT_EQ(r.pointAt(0), cVector3f(1, 2, 3));
  EXPECT_EQ(r.pointAt(1), cVector3f(3, 2, -1));
  EXPECT_EQ(r.pointAt(-0.5f), cVector3f(0, 2, 5));
}

TEST(Ray, ClosestApproachOfSkewRays) {
  const cRayf a(cVector3f(0, 0, 0), cVector3f(1, 0, 0));
  const cRayf b(cVector3f(2, -3, 1), cVector3f(0, 1, 0));
  // The start values differ from the answers, so the checks below prove that both outputs were
  // written.
  float ta = -1, tb = -1;
  ASSERT_TRUE(a.closestApproach(b, ta, tb));
  EXPECT_FLOAT_EQ(ta, 2);
  EXPECT_FLOAT_EQ(tb, 3);
  EXPECT_EQ(a.pointAt(ta), cVector3f(2, 0, 0));
  EXPECT_EQ(b.pointAt(tb), cVector3f(2, 0, 1));
}

TEST(Ray, ParallelRaysGiveFalseAndZeroParameters) {
  const cRayf a(cVector3f(0, 0, 0), cVector3f(1, 2, 3));
  float ta = 5, tb = 5;
  // The second direction is -2 times the first, so opposite directions count as parallel too.
  EXPECT_FALSE(a.closestApproach(cRayf(cVector3f(4, 4, 4), cVector3f(-2, -4, -6)), ta, tb));
  EXPECT_EQ(ta, 0);
  EXPECT_EQ(tb, 0);
  // The 2^-23 threshold is absolute: short directions count as parallel
  // even when they are perpendicular.
  ta = tb = 5;
  cRayf tiny(cVector3f(0, 0, 0), cVector3f(1e-4f, 0, 0));
  // The cross product of these directions has length 1e-4 * 1e-4 = 1e-8, below 2^-23 (about
  // 1.2e-7).
  EXPECT_FALSE(tiny.closestApproach(cRayf(cVector3f(0, 1, 0), cVector3f(0, 1e-4f, 0)), ta, tb));
  EXPECT_EQ(ta, 0);
}

// Against a brute-force search: no pair of parameters sampled around the
// answer brings the two lines closer, and the connecting segment is
// perpendicular to both directions.
TEST(Ray, ClosestApproachMatchesSampling) {
  std::mt19937 rng(4242);
  std::uniform_real_distribution<float> u(-10, 10);
  for (int iter = 0; iter < 300; ++iter) {
    const cRayf a(cVector3f(u(rng), u(rng), u(rng)), cVector3f(u(rng), u(rng), u(rng)));
    const cRayf b(cVector3f(u(rng), u(rng), u(rng)), cVector3f(u(rng), u(rng), u(rng)));
    float ta, tb;
    if (!a.closestApproach(b, ta, tb)) continue;
    const cVector3f gap = b.pointAt(tb) - a.pointAt(ta);
    const double scale = std::sqrt(double(dot(gap, gap))) + 1;
    // Dividing by the direction's length leaves the gap's component along the unit direction,
    // which is zero for a perpendicular segment whatever the direction's length.
    EXPECT_NEAR(dot(gap, a.direction) / a.direction.length(), 0, 1e-3 * scale) << iter;
    EXPECT_NEAR(dot(gap, b.direction) / b.direction.length(), 0, 1e-3 * scale) << iter;
    const double best = distance(a, ta, b, tb);
    double sampledMin = 1e30;
    // Tries 41 by 41 pairs, up to 1 either side of each parameter in steps of 0.05. The pair i = j
    // = 0 is the answer itself, so the minimum cannot exceed best.
    for (int i = -20; i <= 20; ++i)
      for (int j = -20; j <= 20; ++j)
        sampledMin = std::fmin(sampledMin, distance(a, ta + i * 0.05, b, tb + j * 0.05));
    EXPECT_LE(best, sampledMin + 1e-3 * scale) << iter;
  }
}

TEST(Ray, AffineTransformKeepsParameters) {
  const cMatrix4f m = matrixFromAxisAngle(0.8f, cVector3f(1, -1, 2)) * cMatrix4f::translation(3, 0, -2);
  const cRayf r(cVector3f(1, 2, 3), cVector3f(-2, 0.5f, 4));
  const cRayf t = r * m;
  // Equal parameters must meet equal points, which holds because the direction is turned but not
  // renormalised.
  for (float s : {0.0f, 0.5f, 1.0f, 2.5f}) expectNear(t.pointAt(s), transformPoint(r.pointAt(s), m), 1e-5f);
  // Translation moves the origin only.
  const cRayf moved = r * cMatrix4f::translation(1, 1, 1);
  EXPECT_EQ(moved.origin, cVector3f(2, 3, 4));
  EXPECT_EQ(moved.direction, r.direction);
}

TEST(Ray, ProjectiveTransformDividesBothEndsByW) {
  const cMatrix4f p = cMatrix4f::perspective(1.0f, 1.0f, 1, 100);
  // The ends have z = -2 and z = -12, so w is 2 and 12. With different divisors the new direction
  // must be the difference of the divided ends, not a transformed direction.
  const cRayf r(cVector3f(0.5f, -0.25f, -2), cVector3f(1, 1, -10));
  const cRayf t = r * p;
  for (const cVector3f& end : {r.origin, r.origin + r.direction}) {
    const cVector4f c = cVector4f(end, 1) * p;
    const cVector3f ndc(c.x / c.w, c.y / c.w, c.z / c.w);
    const cVector3f got = (end == r.origin) ? t.origin : t.origin + t.direction;
    expectNear(got, ndc, 1e-5f);
  }
  // A point in the eye plane has w = 0: not caught, non-finite.
  const cRayf bad = cRayf(cVector3f(1, 0, 0), cVector3f(0, 0, -1)) * p;
  EXPECT_FALSE(std::isfinite(bad.origin.x));
}

TEST(Plane, FromThreePoints) {
  const cPlanef p = planeFromPoints(cVector3f(0, 0, 0), cVector3f(1, 0, 0), cVector3f(0, 1, 0));
  // Here (p1-p0) x (p2-p0) is (0,0,1), and the plane takes the opposite normal.
  EXPECT_EQ(p, cPlanef(0, 0, -1, 0));

  std::mt19937 rng(99);
  std::uniform_real_distribution<float> u(-10, 10);
  for (int iter = 0; iter < 100; ++iter) {
    const cVector3f p0(u(rng), u(rng), u(rng)), p1(u(rng), u(rng), u(rng)), p2(u(rng), u(rng), u(rng));
    const cPlanef q = planeFromPoints(p0, p1, p2);
    const cVector3f n(q.a, q.b, q.c);
    EXPECT_NEAR(n.length(), 1, 1e-5) << iter;
    // Points on the plane satisfy a*x + b*y + c*z + d = 0, so d is minus the dot product of the
    // normal and a point.
    for (const cVector3f& v : {p0, p1, p2}) EXPECT_NEAR(dot(n, v) + q.d, 0, 1e-4) << iter;
    // Seen from the side the normal faces, p0, p1, p2 run clockwise: the
    // usual counterclockwise normal (p1-p0) x (p2-p0) points the other way.
    EXPECT_LT(dot(n, cross(p1 - p0, p2 - p0)), 0) << iter;
  }
  // The three points are collinear, so their cross product is zero and normalising it divides zero
  // by zero.
  const cPlanef degenerate = planeFromPoints(cVector3f(0, 0, 0), cVector3f(1, 1, 1), cVector3f(2, 2, 2));
  EXPECT_FALSE(std::isfinite(degenerate.a));
}

TEST(Sphere, CentreThenRadius) {
  const cSpheref s(cVector3f(1, 2, 3), 4);
  float raw[4];
  // The size check rules out padding, so the four floats can be read as centre x, y, z and radius.
  static_assert(sizeof raw == sizeof s);
  std::memcpy(raw, &s, sizeof raw);
  EXPECT_EQ(raw[0], 1);
  EXPECT_EQ(raw[3], 4);
}
