// The renderer's transforms against GLM: the twelve matrices, the eye, the
// front-face sign, projections to target pixels, and what reaches GL's
// fixed matrices. GLM is column-major for column vectors, so the engine's
// 16 floats are the same transform to it as they stand (glm::make_mat4).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "tests/gl/ogl_test_support.h"

namespace Tarnwick::Test {
namespace {

using Renderer::kRenderLayerCount;
using Renderer::kRenderLayerNames;
using namespace Renderer_OpenGL;

// Copies the 64 bytes without transposing, since both sides keep their elements in the same order.
cMatrix4<float> ours(const glm::mat4& m) {
  cMatrix4<float> r;
  std::memcpy(r.m, glm::value_ptr(m), sizeof r.m);
  return r;
}

// Within 1e-5 of the largest element's magnitude (at least 1).
::testing::AssertionResult near(const float* got, const float* want, int count) {
  // The tolerance grows with the expected values: a largest element of 100 allows 1e-3. Starting
  // at 1 keeps it from shrinking to nothing when the values are near zero.
  float scale = 1;
  for (int i = 0; i < count; ++i) scale = std::max(scale, std::fabs(want[i]));
  // The comparison is written as a negated <= so that a NaN, for which it is false, counts as a
  // failure.
  for (int i = 0; i < count; ++i)
    if (!(std::fabs(got[i] - want[i]) <= 1e-5f * scale))
      return ::testing::AssertionFailure() << "element " << i << ": " << got[i] << " against " << want[i];
  return ::testing::AssertionSuccess();
}
::testing::AssertionResult near(const cMatrix4<float>& got, const glm::mat4& want) {
  return near(got.m, glm::value_ptr(want), 16);
}

// The array is not initialised, so `which` must name a matrix, for which GL writes 16 floats,
// column by column.
std::array<float, 16> glMatrix(GLenum which) {
  std::array<float, 16> m;
  glGetFloatv(which, m.data());
  return m;
}
// std::array compares by value in EXPECT_EQ, where two plain arrays would not.
std::array<float, 16> floats(const cMatrix4<float>& m) {
  std::array<float, 16> a;
  std::copy(m.m, m.m + 16, a.begin());
  return a;
}

class OGLTransform : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(renderer_->init(freshWindow(16, 16), 0x23)); }

  // An offscreen target of the size begun.
  void targetBegin(int width, int height) {
    // The size matters to the projection tests, because projected points are measured in pixels of
    // the current target.
    renderer_->targetCreateOffscreen(target_, cBounds2<int>({0, 0}, {width, height}), 0x123);
    // A fatal assertion in a helper returns from the helper alone. The calling test goes on, with
    // the failure recorded.
    ASSERT_TRUE(target_);
    ASSERT_TRUE(renderer_->targetBegin(target_, 0));
  }

  cRefPtr<cOGL> renderer_ = cRefPtr<cOGL>(new cOGL(kRenderLayerCount, kRenderLayerNames));
  // Declared after renderer_ and therefore released before it.
  cRefPtr<cTarget> target_;
};

TEST_F(OGLTransform, InitLeavesEveryMatrixTheIdentity) {
  for (const cMatrix4<float>* m :
       {&renderer_->world(), &renderer_->view(), &renderer_->projection(), &renderer_->worldView(),
        &renderer_->worldViewProjection(), &renderer_->viewProjection(), &renderer_->worldInverse(),
        &renderer_->viewInverse(), &renderer_->projectionInverse(), &renderer_->worldViewInverse(),
        &renderer_->worldViewProjectionInverse(), &renderer_->viewProjectionInverse()})
    EXPECT_EQ(*m, cMatrix4<float>());
  // The eye is a point, so its w is 1 even at the origin.
  EXPECT_EQ(renderer_->eyePosition(), (cVector4<float>{0, 0, 0, 1}));
  EXPECT_EQ(renderer_->frontFaceSign(), 1.0f);
  EXPECT_EQ(glMatrix(GL_MODELVIEW_MATRIX), floats(cMatrix4<float>()));
}

// Each case is set in every order, starting from what the case before left,
// so a set that leaves a dependent matrix stale shows.
TEST_F(OGLTransform, MatricesProjectionsAndSignsAgreeWithGlm) {
  // 800 x 600 has the 4:3 aspect that the perspective matrix below is built with.
  constexpr int kWidth = 800, kHeight = 600;
  // Begun before the loop because projectObject and projectWorld yield zeros without a current
  // target.
  targetBegin(kWidth, kHeight);
  const glm::vec4 viewport(0, 0, kWidth, kHeight);
  const glm::mat4 identity(1.0f);
  const glm::mat4 perspective = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 0.5f, 100.0f);
  const glm::mat4 lookAt = glm::lookAt(glm::vec3(3, 4, 5), glm::vec3(0, 0.5f, 0), glm::vec3(0, 1, 0));
  // GLM multiplies on the right, so this is translation times rotation, and a point is rotated
  // first.
  const glm::mat4 placed = glm::rotate(glm::translate(identity, glm::vec3(0.5f, -0.25f, 0.75f)), 0.7f,
                                       glm::normalize(glm::vec3(1, 2, 3)));
  // The mirrored cases scale one axis by -1, which makes the world's determinant negative and must
  // flip the front-face sign.
  const struct {
    const char* name;
    glm::mat4 world, view, projection;
  } cases[] = {
      {"identity", identity, identity, identity},
      {"mirrored world", glm::scale(identity, glm::vec3(1, -1, 1)), identity, identity},
      {"perspective", placed, glm::translate(identity, glm::vec3(0, 0, -4)), perspective},
      {"look-at", glm::scale(placed, glm::vec3(2, 0.5f, 1.5f)), lookAt, perspective},
      {"mirrored under look-at", glm::scale(placed, glm::vec3(-1, 1, 1)), lookAt, perspective},
      {"orthographic", placed, lookAt, glm::ortho(-4.0f, 4.0f, -3.0f, 3.0f, 0.1f, 20.0f)},
  };
  const glm::vec3 points[] = {{0, 0, 0}, {0.5f, -0.25f, 0.3f}, {-1, 1, -0.5f}, {0.2f, 0.9f, 0.4f}};

  for (const auto& c : cases) {
    // next_permutation stops after the last arrangement in sorted order, so it visits all six only
    // when started from the ascending one.
    std::array<int, 3> order = {0, 1, 2};
    do {
      SCOPED_TRACE(std::string(c.name) + " order " + std::to_string(order[0]) + std::to_string(order[1]) +
                   std::to_string(order[2]));
      for (const int which : order) {
        if (which == 0) renderer_->worldSet(ours(c.world), 0);
        if (which == 1) renderer_->viewSet(ours(c.view));
        if (which == 2) renderer_->projectionSet(ours(c.projection));
      }
      const glm::mat4 W = c.world, V = c.view, P = c.projection;
      // The world is compared exactly because it is stored as given. The products and inverses may
      // round differently from GLM's and are compared with a tolerance.
      EXPECT_EQ(renderer_->world(), ours(W));
      EXPECT_TRUE(near(renderer_->worldView(), V * W));
      EXPECT_TRUE(near(renderer_->worldViewProjection(), P * V * W));
      EXPECT_TRUE(near(renderer_->viewProjection(), P * V));
      EXPECT_TRUE(near(renderer_->worldInverse(), glm::inverse(W)));
      EXPECT_TRUE(near(renderer_->viewInverse(), glm::inverse(V)));
      EXPECT_TRUE(near(renderer_->projectionInverse(), glm::inverse(P)));
      EXPECT_TRUE(near(renderer_->worldViewInverse(), glm::inverse(V * W)));
      EXPECT_TRUE(near(renderer_->worldViewProjectionInverse(), glm::inverse(P * V * W)));
      EXPECT_TRUE(near(renderer_->viewProjectionInverse(), glm::inverse(P * V)));
      // The last column of the inverse is where the eye space origin lands, here in object space
      // and not world space. With an identity world and a view of translation (0, 0, -4) it is (0,
      // 0, 4, 1).
      const glm::vec4 eye = glm::inverse(V * W)[3];
      EXPECT_TRUE(near(&renderer_->eyePosition().x, glm::value_ptr(eye), 4));
      // The value is a full determinant, not just 1 or -1, so its tolerance is taken relative to
      // its own size.
      const float sign = glm::determinant(glm::inverse(P * V * W));
      EXPECT_NEAR(renderer_->frontFaceSign(), sign, 1e-5f * std::fabs(sign));
      // A GL projection turns right-handed eye space into left-handed clip
      // space; a mirroring world turns it back.
      EXPECT_EQ(renderer_->frontFaceSign() < 0, (glm::determinant(W) < 0) != (glm::determinant(P) < 0));
      // What GL draws with is exactly the engine's transform.
      EXPECT_EQ(glMatrix(GL_MODELVIEW_MATRIX), floats(renderer_->worldView()));
      EXPECT_EQ(glMatrix(GL_PROJECTION_MATRIX), floats(renderer_->projection()));

      for (const glm::vec3& p : points) {
        const cVector3<float> point(p.x, p.y, p.z);
        cVector2<float> object, world;
        // A start value that projectWorld has to overwrite, so a call that left the depth alone
        // would show.
        float depth = -5;
        // projectObject takes the point through world, view and projection; projectWorld leaves
        // the world matrix out. The expected values below differ in the same way.
        renderer_->projectObject(object, point);
        renderer_->projectWorld(world, point, &depth);
        const glm::vec3 wantObject = glm::project(p, V * W, P, viewport);
        const glm::vec3 wantWorld = glm::project(p, V, P, viewport);
        // Compares two floats starting at x, which relies on y following x in memory.
        EXPECT_TRUE(near(&object.x, &wantObject.x, 2));
        EXPECT_TRUE(near(&world.x, &wantWorld.x, 2));
        const float wantDepth = wantWorld.z * 2 - 1;  // GLM's window z is (depth + 1) / 2
        EXPECT_TRUE(near(&depth, &wantDepth, 1));
        cVector4<float> clipObject, clipWorld;
        // The transforms stop at clip space: four components, not divided by w.
        renderer_->transformObject(clipObject, point);
        renderer_->transformWorld(clipWorld, point);
        const glm::vec4 wantClipObject = P * V * W * glm::vec4(p, 1);
        const glm::vec4 wantClipWorld = P * V * glm::vec4(p, 1);
        EXPECT_TRUE(near(&clipObject.x, glm::value_ptr(wantClipObject), 4));
        EXPECT_TRUE(near(&clipWorld.x, glm::value_ptr(wantClipWorld), 4));
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST_F(OGLTransform, IdentityMapsClipSpaceOntoTheTargetFromItsLowerLeftCorner) {
  const cMatrix4<float> identity;
  renderer_->worldSet(identity, 0);
  renderer_->viewSet(identity);
  renderer_->projectionSet(identity);
  // No target: nothing to measure against.
  cVector2<float> out(7, 7);
  float depth = 7;
  renderer_->projectWorld(out, {1, 1, 0.5f}, &depth);
  // Without a target both outputs are set to zero and not left at the 7s they came in with.
  EXPECT_EQ(out, (cVector2<float>{0, 0}));
  EXPECT_EQ(depth, 0);

  targetBegin(800, 600);
  renderer_->projectObject(out, {0, 0, 0});
  // Clip 0 is the middle of the target: (0 + 1) / 2 * 800 = 400 and (0 + 1) / 2 * 600 = 300.
  EXPECT_EQ(out, (cVector2<float>{400, 300}));
  renderer_->projectWorld(out, {1, 1, 0.5f}, &depth);
  EXPECT_EQ(out, (cVector2<float>{800, 600}));
  // The depth is the clip z after division by w and is not remapped to 0..1, which would give 0.75
  // here.
  EXPECT_EQ(depth, 0.5f);
  renderer_->projectWorld(out, {-1, -1, 0}, nullptr);
  EXPECT_EQ(out, (cVector2<float>{0, 0}));
  // No division by w.
  renderer_->projectionSet(cMatrix4<float>::translation(0, 0, 0) * 2.0f);
  cVector4<float> clip;
  renderer_->transformWorld(clip, {1, 2, 3});
  // Doubling the matrix doubles its last element as well, so (1, 2, 3, 1) becomes (2, 4, 6, 2).
  EXPECT_EQ(clip, (cVector4<float>{2, 4, 6, 2}));
  renderer_->projectWorld(out, {0.5f, 0.5f, 0}, nullptr);
  // projectWorld does divide by w: 0.5 becomes 1 over a w of 2, so 0.5 again, and (0.5 + 1) / 2 *
  // 800 = 600 and 1.5 / 2 * 600 = 450.
  EXPECT_EQ(out, (cVector2<float>{600, 450}));

  // A target released while begun is current no more.
  target_ = nullptr;
  // The same point gave (600, 450) a moment ago, so the zeros can only come from the missing
  // target.
  renderer_->projectWorld(out, {0.5f, 0.5f, 0}, nullptr);
  EXPECT_EQ(out, (cVector2<float>{0, 0}));
}

TEST_F(OGLTransform, WorldResetLoadsOnlyWhenTheWorldMayNotBeTheIdentity) {
  // A matrix that the renderer has no cause to load. If GL still holds it after worldReset,
  // nothing was loaded.
  const float sentinel[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
  const std::array<float, 16> sentinelArray = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
  const cMatrix4<float> view = cMatrix4<float>::translation(1, 2, 3);
  renderer_->viewSet(view);
  // Writes to GL behind the renderer's back, so the renderer still takes its own matrix to be in
  // place.
  auto sentinelLoad = [&] {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(sentinel);
  };

  // Straight after init the world is the identity: nothing is loaded.
  sentinelLoad();
  renderer_->worldReset();
  EXPECT_EQ(glMatrix(GL_MODELVIEW_MATRIX), sentinelArray);

  renderer_->worldSet(cMatrix4<float>::translation(9, 9, 9), 0);
  renderer_->worldReset();
  // With the world back at the identity, world times view is the view alone, and that is what has
  // to be loaded over the old matrix.
  EXPECT_EQ(glMatrix(GL_MODELVIEW_MATRIX), floats(view));
  EXPECT_EQ(renderer_->world(), cMatrix4<float>());
  EXPECT_EQ(renderer_->worldView(), view);
  sentinelLoad();
  // A second reset in a row finds the world already reset and must leave GL alone.
  renderer_->worldReset();
  EXPECT_EQ(glMatrix(GL_MODELVIEW_MATRIX), sentinelArray);

  // Set to the identity by hand, the world still counts as set.
  renderer_->worldSet(cMatrix4<float>(), 0);
  sentinelLoad();
  renderer_->worldReset();
  // The view replaced the sentinel, so the decision rests on worldSet having been called since the
  // last reset and not on the matrix's contents.
  EXPECT_EQ(glMatrix(GL_MODELVIEW_MATRIX), floats(view));
}

}  // namespace
}  // namespace Tarnwick::Test
