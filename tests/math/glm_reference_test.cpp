// The matrix and quaternion arithmetic checked against GLM.
//
// GLM keeps column vectors in column-major storage: its matrix G applies as
// G * v. Our row-vector matrix M applies as v * M, so the same transform has
// G = transpose(M) mathematically, which is the very same 16 floats in
// memory. Where our convention intentionally differs (the quaternion matrix
// turns the other way), the test compares against GLM's transpose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "util/math/math.h"

using namespace Tarnwick::Base;

namespace {

glm::mat4 sameMemory(const cMatrix4f& m) {
  glm::mat4 g;
  std::memcpy(glm::value_ptr(g), m.m, sizeof m.m);
  return g;
}

// Relative closeness: float results of different but equivalent formulas.
::testing::AssertionResult memoryNear(const cMatrix4f& ours, const glm::mat4& theirs, float eps) {
  const float* t = glm::value_ptr(theirs);
  for (int i = 0; i < 16; ++i) {
    const float scale = std::fmax(1.0f, std::fabs(t[i]));
    if (!(std::fabs(ours.m[i] - t[i]) <= eps * scale))
      return ::testing::AssertionFailure() << "element " << i << ": ours " << ours.m[i] << ", GLM " << t[i];
  }
  return ::testing::AssertionSuccess();
}

// A handful of transforms with varied scale, shear and projection.
cMatrix4f caseMatrix(int k) {
  switch (k) {
    case 0:
      return cMatrix4f::translation(3, -2, 7);
    case 1:
      return matrixFromAxisAngle(0.9f, cVector3f(1, 1, 0)) * cMatrix4f::translation(1, 2, 3);
    case 2:
      return cMatrix4f(2, 0.5f, 0, 0, -1, 3, 0.25f, 0, 0.5f, 0, 1.5f, 0, 4, 5, 6, 1);
    case 3:
      return cMatrix4f::perspective(1.2f, 1.333f, 0.1f, 1000.0f);
    case 4:
      return cMatrix4f(1, 2, 3, 4, 0, 1, 5, 6, 7, 0, 1, 8, 9, 10, 0, 1);
    case 5:
      return cMatrix4f(0.1f, -3, 2, 0.5f, 4, 0.2f, -1, 0, 0, 7, 0.3f, 2, -2, 1, 1, 3);
    default:
      return matrixFromAxisAngle(-2.5f, cVector3f(-3, 1, 2)) * cMatrix4f::perspective(0.8f, 0.75f, 2, 30);
  }
}
const int kCases = 7;

}  // namespace

TEST(MathAgainstGlm, Perspective) {
  const struct {
    float fovY, aspect, zNear, zFar;
  } cases[] = {{1.5707964f, 1, 1, 100}, {0.5f, 1.777f, 0.1f, 1000}, {2.5f, 0.5f, 3, 4},
               {1.0f, 1.333f, 0.01f, 10}, {0.05f, 3, 10, 100000}};
  for (const auto& c : cases) {
    EXPECT_TRUE(memoryNear(cMatrix4f::perspective(c.fovY, c.aspect, c.zNear, c.zFar),
                           glm::perspective(c.fovY, c.aspect, c.zNear, c.zFar), 2e-6f))
        << "fov " << c.fovY;
  }
}

TEST(MathAgainstGlm, AxisAngleRotation) {
  const struct {
    float angle;
    cVector3f axis;
  } cases[] = {{0.0f, {0, 0, 1}},      {1.5707964f, {0, 0, 1}}, {0.3f, {1, 0, 0}},
               {-2.0f, {0, 5, 0}},     {1.0f, {1, 2, 3}},       {3.1f, {-0.3f, 0.2f, -0.9f}},
               {6.0f, {1e-3f, 1, 1e-3f}}, {-0.01f, {4, -4, 4}}};
  for (const auto& c : cases) {
    const glm::mat4 g = glm::rotate(glm::mat4(1.0f), c.angle, glm::vec3(c.axis.x, c.axis.y, c.axis.z));
    EXPECT_TRUE(memoryNear(matrixFromAxisAngle(c.angle, c.axis), g, 2e-6f)) << "angle " << c.angle;
    // And as a transform: our p * M is GLM's M * p.
    const cVector3f p(0.3f, -1.2f, 2.0f);
    const cVector3f ours = transformPoint(p, matrixFromAxisAngle(c.angle, c.axis));
    const glm::vec4 theirs = g * glm::vec4(p.x, p.y, p.z, 1);
    EXPECT_NEAR(ours.x, theirs.x, 1e-5f);
    EXPECT_NEAR(ours.y, theirs.y, 1e-5f);
    EXPECT_NEAR(ours.z, theirs.z, 1e-5f);
  }
}

TEST(MathAgainstGlm, QuaternionRotationIsTheTransposeOfGlms) {
  const struct {
    float angle;
    glm::vec3 axis;
  } cases[] = {{1.5707964f, {0, 0, 1}}, {0.4f, {1, 0, 0}}, {2.2f, {1, -2, 0.5f}},
               {-1.0f, {0.3f, 0.3f, 0.9f}}, {3.0f, {0, 1, 1}}};
  for (const auto& c : cases) {
    const glm::quat gq = glm::angleAxis(c.angle, glm::normalize(c.axis));
    const cQuaternionf q(gq.x, gq.y, gq.z, gq.w);
    const glm::mat4 g = glm::mat4_cast(gq);
    EXPECT_TRUE(memoryNear(cMatrix4f::rotation(q), glm::transpose(g), 2e-6f)) << "angle " << c.angle;
  }
}

TEST(MathAgainstGlm, ProductDeterminantAndInverse) {
  for (int i = 0; i < kCases; ++i) {
    const cMatrix4f m = caseMatrix(i);
    const glm::mat4 g = sameMemory(m);
    const float det = glm::determinant(g);
    EXPECT_NEAR(m.determinant(), det, 1e-5f * std::fmax(1.0f, std::fabs(det))) << "case " << i;
    EXPECT_TRUE(memoryNear(m.inverse(), glm::inverse(g), 1e-4f)) << "case " << i;
    for (int j = 0; j < kCases; ++j) {
      // Our A * B (A first) is GLM's B * A on the same memory.
      EXPECT_TRUE(memoryNear(m * caseMatrix(j), sameMemory(caseMatrix(j)) * g, 1e-5f))
          << "cases " << i << ", " << j;
    }
    const cVector4f v(0.5f, -2, 3, 1);
    const cVector4f ours = v * m;
    const glm::vec4 theirs = g * glm::vec4(v.x, v.y, v.z, v.w);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(ours[k], theirs[k], 1e-4f * std::fmax(1.0f, std::fabs(theirs[k]))) << "case " << i;
  }
}

TEST(MathAgainstGlm, Slerp) {
  const glm::quat a = glm::angleAxis(0.3f, glm::normalize(glm::vec3(1, 2, 3)));
  const glm::quat bs[] = {glm::angleAxis(2.0f, glm::normalize(glm::vec3(-1, 0, 1))),
                          glm::angleAxis(-1.0f, glm::normalize(glm::vec3(0, 1, 0))),
                          -glm::angleAxis(1.0f, glm::normalize(glm::vec3(1, 2, 2)))};  // negative dot
  for (const glm::quat& b : bs) {
    for (float t : {0.0f, 0.1f, 0.5f, 0.77f, 1.0f}) {
      const glm::quat g = glm::slerp(a, b, t);
      const cQuaternionf r = slerp(cQuaternionf(a.x, a.y, a.z, a.w), cQuaternionf(b.x, b.y, b.z, b.w), t);
      EXPECT_NEAR(r.x, g.x, 2e-6f) << t;
      EXPECT_NEAR(r.y, g.y, 2e-6f) << t;
      EXPECT_NEAR(r.z, g.z, 2e-6f) << t;
      EXPECT_NEAR(r.w, g.w, 2e-6f) << t;
    }
  }
}
