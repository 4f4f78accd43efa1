// Camera nodes against GLM: the perspective, its inverse, the matrices that
// follow the world transform, the stereo eyes and the shrink frame, rays
// from screen points, the rotation angles and the attribute table.
//
// Our matrices are row-major for row vectors; the same sixteen floats read
// column-major are GLM's column-vector form of the same transform, so a
// product A * B of ours is GLM's B * A.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <memory>

#include "scene/core/application_services.h"
#include "scene/core/node_retained.h"
#include "scene/core/scene.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/support/debug_capture.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/vector_file.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Base::cMatrix4;
using Base::cVector3;
using Tarnwick::Test::cRecordingRenderer;
using Util::cRefPtr;

namespace {

// Copies the sixteen floats straight across. No transpose is needed, since both layouts put a
// translation in elements 12 to 14.
cMatrix4<float> fromGlm(const glm::mat4& g) {
  cMatrix4<float> m;
  std::copy(glm::value_ptr(g), glm::value_ptr(g) + 16, m.m);
  return m;
}

// The allowed error grows with the expected element, so one tolerance serves small and large
// entries. At 1e-4 an expected 0 may be off by 0.0001 and an expected 9 by 0.001.
void expectNear(const cMatrix4<float>& m, const glm::mat4& g, const char* what, float tolerance = 1e-4f) {
  const float* e = glm::value_ptr(g);
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(m.m[i], e[i], tolerance * (1.0f + std::fabs(e[i]))) << what << " [" << i << "]";
}

// A rigid placement: turned about a tilted axis and moved.
glm::mat4 placement() {
  // GLM multiplies on the right, so the rotation acts first and the translation stays exactly (3,
  // -2, 7.5). With no scale in it, the matrix can be inverted and its axes keep unit length.
  glm::mat4 g = glm::translate(glm::mat4(1.0f), glm::vec3(3.0f, -2.0f, 7.5f));
  return glm::rotate(g, 0.9f, glm::normalize(glm::vec3(0.3f, 1.0f, -0.2f)));
}

// Gives each test a fresh scene with one camera directly under its world node. The camera's own
// transform therefore decides where it stands.
class Camera : public testing::Test {
 protected:
  void SetUp() override {
    // A scene left over from an earlier test would still be the current one, so the set-up stops
    // here instead of mixing the two.
    ASSERT_EQ(cScene::current(), nullptr);
    scene = new cScene("Camera-Scene");
    camera = new cNodeCamera("Eye");
    camera->parentSet(scene->world());
  }
  // Both references are dropped so that no current scene remains, which the next SetUp insists on.
  void TearDown() override {
    camera.reset();
    scene.reset();
  }
  // The world transform of the camera as GLM sees it, after an update.
  void place(const glm::mat4& g) {
    // Setting the transform is not enough: the scene update carries it into the world transform
    // that the tests read.
    camera->transformSet(fromGlm(g));
    scene->update();
  }

  cRefPtr<cScene> scene;
  cRefPtr<cNodeCamera> camera;
};

TEST_F(Camera, NewCameraHasTheDefaultPerspectiveWithNearRaisedToOne) {
  EXPECT_EQ(camera->hither(), 1.0f);
  EXPECT_TRUE(camera->enabled());
  EXPECT_EQ(camera->layerMask(), 0x2000u);
  // 0.7853981 is a quarter of pi, a field of view of 45 degrees.
  expectNear(camera->projection(), glm::perspective(0.7853981f, 1.0f, 1.0f, 10000.0f), "projection");
  // The scene's camera registry holds it.
  const auto& cameras = scene->camerasRegistry();
  EXPECT_NE(std::find(cameras.begin(), cameras.end(), camera.get()), cameras.end());
}

TEST_F(Camera, PerspectiveInverseAndClipMatricesMatchGlm) {
  struct {
    float fov, aspect, hither, yon;
  } cases[] = {
      {0.7853981f, 1.0f, 1.0f, 10000.0f},
      {1.2f, 16.0f / 9.0f, 2.0f, 500.0f},
      {0.3f, 0.5f, 0.1f, 100.0f},  // near below 1: raised to 1
      {2.5f, 4.0f / 3.0f, 10.0f, 20.0f},
  };
  const glm::mat4 world = placement();
  place(world);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "fov " << c.fov << " aspect " << c.aspect << " near " << c.hither);
    camera->fieldOfViewSet(c.fov);
    camera->aspectSet(c.aspect);
    camera->yonSet(c.yon);
    camera->hitherSet(c.hither);
    // The expected near distance repeats the camera's lower limit: 0.1 becomes 1, while 2 and 10
    // stay as they are. GLM has to be given the raised value too, or the third case would compare
    // two different frustums.
    const float hither = std::max(c.hither, 1.0f);
    EXPECT_EQ(camera->hither(), hither);
    const glm::mat4 p = glm::perspective(c.fov, c.aspect, hither, c.yon);
    expectNear(camera->projection(), p, "projection");
    // Inverting in single precision loses digits, hence a tolerance ten times wider than for the
    // projection itself.
    expectNear(camera->projectionInverse(), glm::inverse(p), "projectionInverse", 1e-3f);
    // The matrices that follow the world transform wait for its update.
    camera->worldTransformUpdate(Base::tTime(0));
    expectNear(camera->worldToView(), glm::inverse(world), "worldToView");
    // In GLM's order the right-hand factor acts first: world to view, then the projection. The
    // inverse below swaps both the factors and their order.
    expectNear(camera->worldToClip(), p * glm::inverse(world), "worldToClip", 1e-3f);
    expectNear(camera->clipToWorld(), world * glm::inverse(p), "clipToWorld", 1e-3f);
  }
}

TEST_F(Camera, EqualSettingsNeitherNotifyNorRebuild) {
  // Notes the name of each attribute reported, in order, so the test sees both unwanted
  // notifications and missing ones. A report without a description is noted as "?".
  struct cCount : Util::cAttributeObserver {
    void attributeChanged(const cRefPtr<Util::cComponent>&, int, const Util::cAttributeDescription* d,
                          int) override {
      names.push_back(d ? d->name() : "?");
    }
    std::vector<std::string> names;
  };
  cRefPtr<cCount> observer(new cCount);
  camera->attributeObserverAdd(observer);
  // These three calls set what the camera already holds: its own field of view, and the default
  // near distance and aspect of 1.
  camera->fieldOfViewSet(camera->fieldOfView());
  camera->hitherSet(1.0f);
  camera->aspectSet(1.0f);
  EXPECT_TRUE(observer->names.empty());
  camera->fieldOfViewSet(1.0f);
  camera->shrinkSet(0.5f);
  EXPECT_EQ(observer->names, (std::vector<std::string>{"fieldOfView", "shrink"}));
  // The shrink of 0.5 set just before does not show in projection(). It is applied when a pass is
  // set up, as the shrink test further down checks.
  expectNear(camera->projection(), glm::perspective(1.0f, 1.0f, 1.0f, 10000.0f), "rebuilt");
  camera->attributeObserverRemove(observer);
}

TEST_F(Camera, RayFromScreenRunsFromTheNearToTheFarPlane) {
  const glm::mat4 world = placement();
  place(world);
  const Base::cRay<float> centre = camera->rayFromScreen({0.0f, 0.0f});
  const cVector3<float> eye = camera->worldPosition();
  const cVector3<float> front = camera->worldFront();
  for (int i = 0; i < 3; ++i) {
    // The ray starts on the near plane, one unit in front of the eye, and not at the eye itself.
    EXPECT_NEAR(centre.origin[i], eye[i] + front[i] * 1.0f, 1e-2f);
    // The direction is not normalised: it spans the whole way from near to far, so here its length
    // is 10000 - 1 = 9999. The wide tolerance allows for rounding in single precision at the far
    // plane.
    EXPECT_NEAR(centre.direction[i], front[i] * (10000.0f - 1.0f), 2.0f);
  }
  EXPECT_NEAR(std::sqrt(Base::dot(centre.direction, centre.direction)), 9999.0f, 2.0f);

  // Off centre, y grows downwards: GLM unprojects (x, -y) at depth -1 and 1.
  const glm::mat4 unproject = glm::inverse(glm::perspective(0.7853981f, 1.0f, 1.0f, 10000.0f) * glm::inverse(world));
  // The same screen point goes in with y turned round: -0.25 for the camera is +0.25 here. A depth
  // of -1 lies on the near plane and 1 on the far plane.
  const glm::vec4 n = unproject * glm::vec4(0.5f, 0.25f, -1.0f, 1.0f);
  const glm::vec4 f = unproject * glm::vec4(0.5f, 0.25f, 1.0f, 1.0f);
  const Base::cRay<float> ray = camera->rayFromScreen({0.5f, -0.25f});
  // Unprojecting leaves a w other than 1, so each point has to be divided by its own w before the
  // two are subtracted.
  const glm::vec3 origin = glm::vec3(n) / n.w;
  const glm::vec3 direction = glm::vec3(f) / f.w - origin;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(ray.origin[i], origin[i], 1e-2f);
    EXPECT_NEAR(ray.direction[i], direction[i], 2.0f);
  }
}

// The pass set-up through a context bound to a view on the recording
// renderer with an 800 x 600 target.
class CameraPass : public Camera {
 protected:
  void SetUp() override {
    // The base set-up comes first because the context below is bound to the camera it makes.
    Camera::SetUp();
    renderer = new cRecordingRenderer;
    renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {800, 600}), 0);
    view = new cView("View");
    view->rendererSet(renderer);
    context.setup(view.get(), camera.get(), target.get(), nullptr, view->layerMask());
    // Drops the calls recorded during the set-up, so that calls()[0] in a test is the first one
    // the test itself caused.
    renderer->callsClear();
  }
  void TearDown() override {
    // The context is unbound while the view, camera and target it was given still exist. Only then
    // are the view and the scene let go.
    context.setup(nullptr, nullptr, nullptr, nullptr, 0);
    view.reset();
    Camera::TearDown();
  }

  cRefPtr<cRecordingRenderer> renderer;
  cRefPtr<Renderer::cTarget> target;
  cRefPtr<cView> view;
  cRenderContext context;
};

TEST_F(CameraPass, ShrinkDrawsACentredWhiteFrameAndScalesClipSpace) {
  camera->shrinkSet(0.5f);
  EXPECT_TRUE(camera->renderSetup(&context, target.get(), 0));
  ASSERT_FALSE(renderer->calls().empty());
  // Half of 800 x 600 is 400 x 300. Centred, that leaves margins of 200 and 150, so the frame runs
  // from (200,150) to (600,450).
  EXPECT_EQ(renderer->calls()[0], "rectDrawScreen((200,150,600,450), (255,255,255,255))");
  EXPECT_EQ(renderer->callCount("rectDrawScreen"), 1);
  const glm::mat4 p = glm::perspective(0.7853981f, 1.0f, 1.0f, 10000.0f);
  // The scale stands to the left of the projection, so it acts on clip coordinates after
  // projecting. It leaves w alone, which is why the picture shrinks to half after the divide by w.
  expectNear(renderer->projection(), glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)) * p, "shrunk projection");
  // Whole size: no frame, the plain projection.
  renderer->callsClear();
  camera->shrinkSet(1.0f);
  camera->renderSetup(&context, target.get(), 0);
  EXPECT_EQ(renderer->callCount("rectDrawScreen"), 0);
  expectNear(renderer->projection(), p, "projection");
}

TEST_F(CameraPass, StereoEyesMatchGlm) {
  const glm::mat4 world = placement();
  place(world);
  // The first case puts the convergence so far away that the eyes hardly turn at all. The last
  // turns them strongly: 1.5 * 0.5 / 0.75 = 1, whose arc tangent is 45 degrees.
  struct {
    float seperation, convergence;
  } cases[] = {{0.05f, 10000000.0f}, {0.5f, 2.0f}, {1.5f, 0.75f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "seperation " << c.seperation << " convergence " << c.convergence);
    camera->stereoSeperationSet(c.seperation);
    camera->stereoConvergenceSet(c.convergence);
    const float theta = std::atan(c.seperation * 0.5f / c.convergence);
    // Columns 1 and 0 of the world matrix are the camera's up and right axes in world space,
    // already of unit length because the placement is rigid.
    const glm::vec3 up = glm::vec3(world[1]);
    const glm::vec3 right = glm::vec3(world[0]);
    // Eye 1 moves against the right axis and eye 2 along it, and the turn changes sign with the
    // move.
    for (int eye : {1, 2}) {
      const float sign = eye == 1 ? -1.0f : 1.0f;
      // W * R(up, sign theta) * T(sign seperation right), read right to left.
      const glm::mat4 e = glm::translate(glm::mat4(1.0f), sign * c.seperation * right) *
                          glm::rotate(glm::mat4(1.0f), sign * theta, up) * world;
      camera->renderSetup(&context, target.get(), eye);
      expectNear(renderer->view(), glm::inverse(e), eye == 1 ? "eye 1" : "eye 2", 1e-3f);
      expectNear(camera->worldToViewEye(), glm::inverse(e), "worldToViewEye", 1e-3f);
    }
  }
  // A single pass looks through the camera's own view.
  camera->renderSetup(&context, target.get(), 0);
  // The loop ended on eye 2, so this also shows that nothing of that eye's offset stays in the
  // view.
  expectNear(renderer->view(), glm::inverse(world), "eye 0");
}

TEST_F(Camera, DegenerateSettingsKeepTheLastMatricesAndLogOnce) {
  const glm::mat4 world = placement();
  place(world);
  // Both matrices are copied by value, so the later comparisons are with the state before the bad
  // settings.
  const cMatrix4<float> projection = camera->projection();
  const cMatrix4<float> clip = camera->worldToClip();
  Tarnwick::Test::cDebugCapture capture;
  camera->fieldOfViewSet(0.0f);  // no perspective at all
  camera->fieldOfViewSet(-0.0f);
  EXPECT_EQ(camera->projection(), projection);
  // A world transform that flattens everything onto a plane.
  camera->transformSet(fromGlm(glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 1.0f))));
  // The two flattenings differ, in y and then in x, so each is a real change that fails to invert.
  // The message is still expected just once, which the count below checks.
  scene->update();
  camera->transformSet(fromGlm(glm::scale(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 1.0f))));
  scene->update();
  // After a failed inversion the camera keeps the clip matrix of its last good placement instead
  // of taking over a half-made one.
  EXPECT_EQ(camera->worldToClip(), clip);
  for (float e : camera->clipToWorld().m) EXPECT_TRUE(std::isfinite(e));
  const std::string text = capture.text();
  size_t count = 0;
  for (size_t at = text.find("cannot be inverted"); at != std::string::npos; at = text.find("cannot be inverted", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << text;
  EXPECT_TRUE(capture.has("no projection")) << text;
  // Good settings again: the matrices follow.
  camera->fieldOfViewSet(1.0f);
  place(world);
  // Bad settings leave no lasting mark: once the field of view and placement are valid, the
  // matrices are rebuilt from the new values.
  expectNear(camera->worldToClip(), glm::perspective(1.0f, 1.0f, 1.0f, 10000.0f) * glm::inverse(world), "again",
             1e-3f);
}

TEST_F(Camera, RotationAnglesFromAMatrix) {
  // The expected signs differ between the axes: a turn of 0.4 about x reads back as -0.4, whereas
  // -1.1 about y keeps its sign.
  struct {
    glm::mat4 rotation;
    float x, y;
  } cases[] = {
      {glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(1, 0, 0)), -0.4f, 0.0f},
      {glm::rotate(glm::mat4(1.0f), -1.1f, glm::vec3(0, 1, 0)), 0.0f, -1.1f},
      // m1 = 1: the second angle is 0.
      {glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(0, 0, 1)), 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    cMatrix4<float> m = fromGlm(c.rotation);
    // The sine in GLM's matrix may miss 1 by a rounding step. Setting it exactly makes sure that
    // the special case is the one being tested.
    if (std::fabs(m.m[1] - 1.0f) < 1e-6f) m.m[1] = 1.0f;
    camera->currentRotationSet(m);
    EXPECT_NEAR(camera->currentRotationX(), c.x, 1e-5f);
    EXPECT_NEAR(camera->currentRotationY(), c.y, 1e-5f);
  }
}

// The two flags are independent. The matrices are read-only and stay out of snapshots, while the
// rotation angles can be written and yet are left out as well.
TEST_F(Camera, AttributeTableInOrderWithSnapshotFlags) {
  Util::cComponentDescription& d = cNodeCamera::description_;
  struct {
    const char* name;
    bool inSnapshot, readOnly;
  } rows[] = {
      {"fieldOfView", true, false},        {"hither", true, false},
      {"yon", true, false},                {"aspect", true, false},
      {"stereoEnabled", true, false},      {"stereoSeperation", true, false},
      {"stereoConvergence", true, false},  {"currentRotationX", false, false},
      {"currentRotationY", false, false},  {"shrink", true, false},
      {"projection", false, true},         {"projectionInverse", false, true},
      {"worldToView", false, true},        {"worldToViewEye", false, true},
      {"worldToClip", false, true},        {"clipToWorld", false, true},
      {"showInMenu", true, false},
  };
  ASSERT_EQ(d.attributeCountOwn(), 17);
  for (int i = 0; i < 17; ++i) {
    // Attribute numbers run on through the class hierarchy, so the camera's own begin after those
    // of its base classes.
    const int number = d.baseAttributeCount() + i;
    ASSERT_STREQ(d.attributeDescriptionAt(number)->name(), rows[i].name);
    EXPECT_EQ(camera->attributeInSnapshot(number), rows[i].inSnapshot) << rows[i].name;
    EXPECT_EQ(camera->attributeIsReadOnly(number), rows[i].readOnly) << rows[i].name;
  }
  EXPECT_EQ(std::string(d.fullName()), "Serializable.Component.SceneComponent.Node.Camera");
}

}  // namespace

namespace {

// Stands in for the application and hands out the node given to it. It holds a plain pointer, so
// the test has to keep the node alive.
struct cListsServices : cApplicationServices {
  cNodeRetained* lists = nullptr;
  cNodeRetained* retainedLists() override { return lists; }
};

// Saves the camera and reads the copy back.
cRefPtr<cNodeCamera> savedCopy(cNodeCamera* camera) {
  Tarnwick::Test::cTestFileVector file;
  {
    // The inner scope ends the save stream before the file is rewound and read.
    std::unique_ptr<Util::cStream> save(Util::cStream::create(Util::cStream::eSave, &file));
    Util::serializeObjectWrite(*save, cRefPtr<Util::cSerializable>(camera));
  }
  // Writing leaves the position at the end of the data, and loading has to begin at the start.
  file.position_ = 0;
  cRefPtr<Util::cSerializable> object;
  std::unique_ptr<Util::cStream> load(Util::cStream::create(Util::cStream::eLoad, &file));
  Util::serializeObjectRead(*load, object);
  // The cast gives null if what came back is not a camera, so callers check the result before
  // using it.
  return cRefPtr<cNodeCamera>(dynamic_cast<cNodeCamera*>(object.get()));
}

}  // namespace

// Saving takes showInMenu from the application's camera list, whatever the
// camera held; with no list the camera's own value is stored.
TEST_F(Camera, SavingTakesShowInMenuFromTheRetainedCameraList) {
  cRefPtr<cNodeRetained> lists(new cNodeRetained("RetainedLists"));
  lists->cameraNames() = {"Front", "Eye"};
  // "Ey" is the beginning of the listed "Eye", so this camera shows that a name has to match in
  // full.
  cRefPtr<cNodeCamera> spare(new cNodeCamera("Ey"));
  camera->showInMenuSet(false);

  // Saved before the services are installed, so the camera's own false is what gets stored.
  const cRefPtr<cNodeCamera> unlisted = savedCopy(camera.get());
  ASSERT_TRUE(unlisted);
  EXPECT_FALSE(unlisted->showInMenu());

  cListsServices services;
  services.lists = lists.get();
  cApplicationServices* previous = cApplicationServices::install(&services);
  const cRefPtr<cNodeCamera> listed = savedCopy(camera.get());
  const cRefPtr<cNodeCamera> prefix = savedCopy(spare.get());
  // The previous services go back before the assertions below. Those can leave the test early, and
  // the installed object is a local that would then be gone.
  cApplicationServices::install(previous);

  ASSERT_TRUE(listed && prefix);
  // Saving also changes the camera being saved: it was set to false above and now holds the value
  // taken from the list.
  EXPECT_TRUE(camera->showInMenu());
  EXPECT_TRUE(listed->showInMenu());
  EXPECT_FALSE(spare->showInMenu());
  EXPECT_FALSE(prefix->showInMenu());
}
