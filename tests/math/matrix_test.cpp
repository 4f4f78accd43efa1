/*
 * Pins down the matrix and quaternion conventions: row vectors multiply from the left, storage is
 * row-major, and translation sits in row three. Later tests build on these, since product order,
 * the sign of rotations and the perspective layout all follow from v * M. Small integer matrices
 * are compared exactly, and results of trigonometry or division within a tolerance. The two
 * expectNear overloads supply that tolerance, with a looser default for whole matrices than for
 * points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "util/math/math.h"

using namespace Tarnwick::Base;

namespace {

const float kPi = 3.14159265358979f;

void expectNear(const cVector3f& a, const cVector3f& b, float eps = 1e-6f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

void expectNear(const cMatrix4f& a, const cMatrix4f& b, float eps = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

// A general affine transform: rotation, non-uniform scale, translation.
cMatrix4f someTransform() {
  cMatrix4f s;
  s.m[0] = 2;
  s.m[5] = 0.5f;
  s.m[10] = 3;
  // The leftmost factor acts first: scale, then rotate, then translate. Unequal scale factors make
  // the result differ from a pure rotation, so a transpose could not pass for its inverse.
  return s * matrixFromAxisAngle(0.7f, cVector3f(1, 2, 3)) * cMatrix4f::translation(4, -5, 6);
}

}  // namespace

TEST(Matrix, StorageIsRowMajorWithTranslationInRowThree) {
  cMatrix4f m = cMatrix4f::translation(1, 2, 3);
  EXPECT_EQ(m.m[12], 1);
  EXPECT_EQ(m.m[13], 2);
  EXPECT_EQ(m.m[14], 3);
  // Row 3, column 1 is element 3 * 4 + 1 = 13, the y translation.
  EXPECT_EQ(m[3][1], 2);
  m.rowSet(1, cVector4f(5, 6, 7, 8));
  EXPECT_EQ(m.m[4], 5);
  EXPECT_EQ(m.m[7], 8);
  EXPECT_EQ(m[1][2], 7);
  float raw[16];
  std::memcpy(raw, &m, sizeof raw);
  // Reads the object's raw memory: float 6 is row 1, column 2, which shows that the elements start
  // at offset 0 in row order.
  EXPECT_EQ(raw[6], 7);

  const cMatrix3f r(cVector3f(1, 2, 3), cVector3f(4, 5, 6), cVector3f(7, 8, 9));
  EXPECT_EQ(r.m[3], 4);
  EXPECT_EQ(r[2][1], 8);

  const cMatrix4f t = m.transpose();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(t[i][j], m[j][i]);
}

TEST(Matrix, TranslationMovesPointsButNotDirections) {
  const cMatrix4f t = cMatrix4f::translation(1, 2, 3);
  EXPECT_EQ(transformPoint(cVector3f(0, 0, 0), t), cVector3f(1, 2, 3));
  // With w = 0 row three is multiplied by zero and the translation drops out, with w = 1 it is
  // added once.
  EXPECT_EQ(cVector4f(0, 0, 0, 0) * t, cVector4f(0, 0, 0, 0));
  EXPECT_EQ(cVector4f(0, 0, 0, 1) * t, cVector4f(1, 2, 3, 1));
  cVector3f p(1, 1, 1);
  p *= t;
  EXPECT_EQ(p, cVector3f(2, 3, 4));
}

TEST(Matrix, PointTransformIgnoresColumnThree) {
  cMatrix4f m = cMatrix4f::translation(1, 2, 3);
  m.m[3] = 5;
  m.m[15] = 2;  // no division by w
  // x is 1 * 1 + 1 = 2, and nothing is divided. The full product below also works out w = 1 * 5 +
  // 1 * 2 = 7.
  EXPECT_EQ(transformPoint(cVector3f(1, 0, 0), m), cVector3f(2, 2, 3));
  EXPECT_EQ(cVector4f(1, 0, 0, 1) * m, cVector4f(2, 2, 3, 7));
}

TEST(Matrix, ProductAppliesTheLeftMatrixFirst) {
  const cMatrix4f rot = matrixFromAxisAngle(kPi / 2, cVector3f(0, 0, 1));
  const cMatrix4f move = cMatrix4f::translation(1, 0, 0);
  // Move to (2,0,0), then turn to (0,2,0); the other order gives (1,1,0).
  expectNear(transformPoint(cVector3f(1, 0, 0), move * rot), cVector3f(0, 2, 0));
  expectNear(transformPoint(cVector3f(1, 0, 0), rot * move), cVector3f(1, 1, 0));
  const cMatrix4f a = someTransform();
  const cVector3f p(0.3f, -2, 5);
  // One combined matrix must act like the two steps in turn. The wider tolerance allows for
  // rounding in the extra products.
  expectNear(transformPoint(p, a * rot), transformPoint(transformPoint(p, a), rot), 1e-4f);
}

TEST(Matrix, ScalarProductAndExactEquality) {
  const cMatrix4f a = someTransform();
  const cMatrix4f b = a * 2.0f;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b.m[i], a.m[i] * 2.0f);
  EXPECT_TRUE(a == a);
  cMatrix4f c = a;
  // Moves one element to the next float towards 10, the smallest possible change, so any tolerance
  // in the comparison would be noticed.
  c.m[9] = std::nextafter(c.m[9], 10.0f);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a != c);
}

TEST(Matrix, AxisAngleRotatesCounterclockwise) {
  const cMatrix4f r = matrixFromAxisAngle(kPi / 2, cVector3f(0, 0, 1));
  expectNear(transformPoint(cVector3f(1, 0, 0), r), cVector3f(0, 1, 0));
  expectNear(transformPoint(cVector3f(0, 1, 0), r), cVector3f(-1, 0, 0));
  const cMatrix4f rx = matrixFromAxisAngle(kPi / 2, cVector3f(1, 0, 0));
  expectNear(transformPoint(cVector3f(0, 1, 0), rx), cVector3f(0, 0, 1));
  // The axis is normalised first.
  EXPECT_EQ(matrixFromAxisAngle(0.3f, cVector3f(0, 0, 2)), matrixFromAxisAngle(0.3f, cVector3f(0, 0, 1)));
  // The length of this axis, the square root of 56, is not exact in float, so the two paths may
  // round differently and are compared within a tolerance.
  expectNear(matrixFromAxisAngle(1.1f, cVector3f(2, -4, 6)),
             matrixFromAxisAngle(1.1f, cVector3f(2, -4, 6).normalised()), 1e-6f);
  EXPECT_TRUE(r.isAffine());
  // A zero axis is not caught.
  EXPECT_FALSE(std::isfinite(matrixFromAxisAngle(1, cVector3f(0, 0, 0)).m[0]));
}

TEST(Matrix, QuaternionMatrixIsTheTransposeOfTheAxisAngleOne) {
  const float s = std::sin(kPi / 4), c = std::cos(kPi / 4);
  // A quaternion holds the half angle, so sin and cos of pi/4 describe a quarter turn about z. It
  // takes x to -y, the reverse of the axis-angle matrix.
  const cMatrix4f q = cMatrix4f::rotation(cQuaternionf(0, 0, s, c));
  expectNear(transformPoint(cVector3f(1, 0, 0), q), cVector3f(0, -1, 0));

  const struct {
    float angle;
    cVector3f axis;
  } cases[] = {{0.5f, {1, 0, 0}}, {2.0f, {0, 1, 0}}, {-1.3f, {1, 2, 3}}, {3.0f, {-0.2f, 0.9f, 0.1f}}};
  for (const auto& k : cases) {
    // The axis must have unit length before it is scaled by sin(h), or the quaternion would not be
    // a unit one.
    const cVector3f u = k.axis.normalised();
    const float h = k.angle / 2;
    const cQuaternionf quat(u.x * std::sin(h), u.y * std::sin(h), u.z * std::sin(h), std::cos(h));
    expectNear(cMatrix4f::rotation(quat), matrixFromAxisAngle(k.angle, k.axis).transpose(), 2e-6f);
  }
}

TEST(Matrix, PerspectiveFollowsTheOpenGLLayoutForRowVectors) {
  const cMatrix4f p = cMatrix4f::perspective(kPi / 2, 1, 1, 100);
  EXPECT_NEAR(p.m[0], 1, 1e-6);
  EXPECT_NEAR(p.m[5], 1, 1e-6);
  // With near 1 and far 100 these are (100 + 1) / (1 - 100) and 2 * 100 * 1 / (1 - 100).
  EXPECT_FLOAT_EQ(p.m[10], -101.0f / 99.0f);
  EXPECT_FLOAT_EQ(p.m[14], -200.0f / 99.0f);
  // This -1 copies -z into w, so the later division by w shrinks distant points. At z = -100 w is
  // 100.
  EXPECT_EQ(p.m[11], -1);
  EXPECT_EQ(p.m[15], 0);
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13}) EXPECT_EQ(p.m[i], 0) << i;
  // Element 0 is 1 / (aspect * tan(fov / 2)), here 1 / (2 * 1).
  EXPECT_FLOAT_EQ(cMatrix4f::perspective(kPi / 2, 2, 1, 100).m[0], 0.5f);
  // Eye-space points on the near and far planes land on -1 and +1 in NDC.
  const cVector4f nearPt = cVector4f(0, 0, -1, 1) * p;
  const cVector4f farPt = cVector4f(0, 0, -100, 1) * p;
  // At z = -1 the clip z is 101/99 - 200/99 = -1 and w is 1, so the quotient is -1.
  EXPECT_NEAR(nearPt.z / nearPt.w, -1, 1e-5);
  EXPECT_NEAR(farPt.z / farPt.w, 1, 1e-5);
  EXPECT_EQ(farPt.w, 100);
}

TEST(Matrix, DeterminantMinorsAndAdjoint) {
  cMatrix4f d(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5);
  EXPECT_EQ(d.determinant(), 120);
  // The first three indices select rows, the last three columns: 2 * 3 * 4 = 24. The next call
  // keeps row 1 but leaves out column 1, where its only nonzero entry lies, so that minor is 0.
  EXPECT_EQ(d.minor(0, 1, 2, 0, 1, 2), 24);
  EXPECT_EQ(d.minor(1, 2, 3, 0, 2, 3), 0);
  // Swapping two rows flips the sign.
  cMatrix4f swapped(0, 3, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5);
  EXPECT_EQ(swapped.determinant(), -120);
  const cMatrix4f a(1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 4, 1, 1, 0, 1);
  EXPECT_EQ(a.determinant(), -6.0f);  // small integers: exact
  // adj(A) * A = det(A) * I, exactly for small integers.
  const cMatrix4f prod = a.adjoint() * a;
  // The diagonal must hold the determinant and the rest must be zero, so a wrong cofactor sign or
  // a missing transpose shows up here without any division.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(prod[i][j], i == j ? -6.0f : 0.0f) << i << "," << j;
  EXPECT_EQ(cMatrix3f(cVector3f(2, -3, 1), cVector3f(0, 1, 0), cVector3f(0, 0, 1)).determinant(), 2);
}

TEST(Matrix, InverseUndoesTheTransform) {
  EXPECT_EQ(cMatrix4f::translation(1, 2, 3).inverse(), cMatrix4f::translation(-1, -2, -3));
  const cMatrix4f a = someTransform();
  // Checked on both sides, as the inverse must cancel the transform whether it is applied after it
  // or before it.
  expectNear(a * a.inverse(), cMatrix4f(), 1e-5f);
  expectNear(a.inverse() * a, cMatrix4f(), 1e-5f);
  const cMatrix4f p = cMatrix4f::perspective(1.0f, 1.5f, 0.5f, 50);
  expectNear(p * p.inverse(), cMatrix4f(), 1e-5f);
  // A singular matrix is not caught.
  cMatrix4f s;
  // Clearing one diagonal element makes the determinant 0. The first cofactor is 0 as well, so
  // that element of the inverse becomes NaN.
  s.m[5] = 0;
  EXPECT_FALSE(std::isfinite(s.inverse().m[0]));
}

TEST(Quaternion, Slerp) {
  const float s = std::sin(0.6f), c = std::cos(0.6f);
  const cQuaternionf a(0, 0, 0, 1);
  // b is the rotation by 1.2 about y, stored as sine and cosine of 0.6. Halfway from the identity
  // is therefore sine and cosine of 0.3.
  const cQuaternionf b(0, s, 0, c);
  const cQuaternionf r0 = slerp(a, b, 0);
  EXPECT_NEAR(r0.w, 1, 1e-6);
  EXPECT_NEAR(r0.y, 0, 1e-6);
  const cQuaternionf r1 = slerp(a, b, 1);
  EXPECT_NEAR(r1.y, s, 1e-6);
  EXPECT_NEAR(r1.w, c, 1e-6);
  // Halfway along the arc: half the angle, still unit length.
  const cQuaternionf h = slerp(a, b, 0.5f);
  EXPECT_NEAR(h.y, std::sin(0.3f), 1e-6);
  EXPECT_NEAR(h.w, std::cos(0.3f), 1e-6);

  // Negative dot product: the shorter arc, t = 1 gives -b.
  const cQuaternionf nb(0, -s, 0, -c);
  // The dot product with nb is -cos(0.6). Its negation stands for the same rotation, so the path
  // ends at (0, s, 0, c) and its midpoint matches the one for b.
  const cQuaternionf n1 = slerp(a, nb, 1);
  EXPECT_NEAR(n1.y, s, 1e-6);
  EXPECT_NEAR(n1.w, c, 1e-6);
  const cQuaternionf nh = slerp(a, nb, 0.5f);
  EXPECT_NEAR(nh.w, std::cos(0.3f), 1e-6);

  // b = -a: |dot| is 1, linear weights 1 - t and -t, so a for every t.
  const cQuaternionf q(0.5f, 0.5f, 0.5f, 0.5f);
  for (float t : {0.0f, 0.25f, 0.7f, 1.0f}) {
    const cQuaternionf r = slerp(q, cQuaternionf(-0.5f, -0.5f, -0.5f, -0.5f), t);
    EXPECT_FLOAT_EQ(r.x, 0.5f) << t;
    EXPECT_FLOAT_EQ(r.w, 0.5f) << t;
  }

  // Nearly equal rotations blend linearly and the result is not renormalised.
  const cQuaternionf p(0, 0, 0.02f, 1);  // dot with a is 1: no arc at all
  const cQuaternionf lin = slerp(a, p, 0.5f);
  // The linear blend gives z = 0.01 and leaves w at exactly 1, so the length is slightly above 1.
  EXPECT_FLOAT_EQ(lin.z, 0.01f);
  EXPECT_FLOAT_EQ(lin.w, 1.0f);

  EXPECT_TRUE(cQuaternionf(1, 2, 3, 4) == cQuaternionf(1, 2, 3, 4));
  EXPECT_FALSE(cQuaternionf(1, 2, 3, 4) == cQuaternionf(1, 2, 3, 5));
}
