// Clip volumes: box and plane equations against GLM (a box frame built with
// glm::rotate and glm::translate, plane normals with glm::cross), the
// points each keeps, the render pass on the recording renderer (planes,
// fog, the ClipFill bit for one pass), the guide's outlines, the
// companions, the stored record and the XML elements read back with
// TinyXML.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <memory>

#include "scene/clip/clip.h"
#include "scene/clip/clip_box.h"
#include "scene/clip/clip_guide.h"
#include "scene/core/application_services.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "scene/material/material.h"
#include "tests/node/support_effects.h"
#include "tests/support/debug_capture.h"
#include "tests/support/list_index.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/text_store.h"
#include "util/store/file_manager.h"
#include "tests/support/vector_file.h"
#include "util/stream/stream.h"

namespace Tarnwick::Test {
namespace {

using Base::cColour;
using Base::cVector3;
using Base::cVector4;
using Scene::cClip;
using Scene::cClipBox;
using Scene::cClipCylinder;
using Scene::cClipFog;
using Scene::cClipPlane;
using Scene::cNode;
using Scene::cNodeClipPlaneGuide;
using Scene::cScene;

// Value of the plane equation at p: above zero on the side the normal points to, zero on the
// plane, below zero behind it. With plane (0,0,-1,0), the point (0,0,1) gives -1 and (0,0,-1)
// gives 1. It is a distance only when the normal has unit length.
float side(const cVector4<float>& plane, const cVector3<float>& p) {
  return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// A point is kept only if it lies strictly inside all six planes, so one exactly on a face counts
// as cut. FlatBoxKeepsNothingAndStaysFinite depends on that strictness.
bool keeps(const std::array<cVector4<float>, 6>& planes, const cVector3<float>& p) {
  for (const cVector4<float>& plane : planes)
    if (!(side(plane, p) > 0.0f)) return false;
  return true;
}

// Gives each test a scene of its own, with no current scene before or after it. The debug capture
// is a member, so it is already listening when a test body constructs a box and the box reports
// its absent gizmo.
class Clip : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs on top of a scene left
    // behind by another.
    ASSERT_EQ(cScene::current(), nullptr);
    scene = new cScene("Clip-Scene");
  }
  void TearDown() override {
    // The fixture's reference has to go before the check, as the scene stays current while it
    // lives.
    scene.reset();
    EXPECT_EQ(cScene::current(), nullptr);
  }
  // Names in child order. The tests compare the whole list, so the order in which clips attach
  // their companions matters as well as which ones are there.
  std::vector<std::string> worldChildren() const {
    std::vector<std::string> names;
    for (const cRefPtr<cNode>& child : scene->world()->children()) names.push_back(child->name());
    return names;
  }
  cRefPtr<cScene> scene;
  // The gizmo file is not on any search path here.
  cDebugCapture log;
};

// Covers no turn, a quarter turn, and two general frames off the origin, one with a negative
// angle. Centre, size and rotation are set separately and planes() must combine them.
TEST_F(Clip, BoxPlanesMatchTheBoxFrameOfGlm) {
  struct tCase {
    float rotation;
    cVector3<float> centre, size;
  };
  const tCase cases[] = {
      {0, {0, 0, 0}, {100, 100, 100}},
      {90, {0, 0, 0}, {10, 20, 30}},
      {37, {5, -3, 8}, {4, 6, 2}},
      {-123.5f, {-40, 12, 0.5f}, {0.25f, 7, 19}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.rotation);
    cRefPtr<cClipBox> box(new cClipBox("Box"));
    box->rotationSet(c.rotation);
    box->centreSet(c.centre);
    box->sizeSet(c.size);
    const std::array<cVector4<float>, 6> planes = box->planes();

    // Box frame to world in GLM's column-vector convention: turn, then move.
    const glm::mat4 frame = glm::translate(glm::mat4(1), glm::vec3(c.centre.x, c.centre.y, c.centre.z)) *
                            glm::rotate(glm::mat4(1), glm::radians(c.rotation), glm::vec3(0, 1, 0));
    // The size is used as the reach from the centre to each face, not as the full width: a box of
    // size 100 at the origin runs from -100 to 100 on every axis.
    const glm::vec3 half(c.size.x, c.size.y, c.size.z);
    // +z, +x, +y, -z, -x, -y faces, each normal facing into the box.
    const glm::vec3 outward[6] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}};
    for (int i = 0; i < 6; ++i) {
      // The fourth component 0 keeps the translation out of a direction, while the 1 below lets it
      // move the point on the face. The minus sign turns the outward normal into the box.
      const glm::vec3 n = -glm::vec3(frame * glm::vec4(outward[i], 0));
      const glm::vec3 onFace = glm::vec3(frame * glm::vec4(outward[i] * half, 1));
      // Chosen so that the equation is zero on the face. In the first case the +z face has n =
      // (0,0,-1) and the point (0,0,100), so d = 100 and the box centre evaluates to 100, which is
      // inside.
      const float d = -glm::dot(n, onFace);
      // The offset grows with the distance from the origin and its float error with it, so the
      // tolerance is relative for large d and absolute near zero.
      const float scale = 1e-5f * (1 + std::fabs(d));
      EXPECT_NEAR(planes[size_t(i)].x, n.x, 1e-5f) << i;
      EXPECT_NEAR(planes[size_t(i)].y, n.y, 1e-5f) << i;
      EXPECT_NEAR(planes[size_t(i)].z, n.z, 1e-5f) << i;
      EXPECT_NEAR(planes[size_t(i)].w, d, scale) << i;
    }
  }
}

// A quarter turn about y carries the box's x onto world -z and its z onto world +x, so the reach
// of 10 ends up along z and that of 30 along x. The points (11,0,0) and (0,0,11) tell the turned
// box from an unturned one: each would get the opposite answer without the turn.
TEST_F(Clip, BoxTurnedAQuarterKeepsItsOwnXAlongWorldZ) {
  cRefPtr<cClipBox> box(new cClipBox("Box"));
  box->rotationSet(90);
  box->sizeSet({10, 20, 30});
  const std::array<cVector4<float>, 6> planes = box->planes();
  // |x| < 30, |y| < 20, |z| < 10 stay; anything beyond a face goes.
  const struct {
    cVector3<float> p;
    bool kept;
  } points[] = {
      {{0, 0, 0}, true},       {{29.9f, 19.9f, 9.9f}, true}, {{-29.9f, -19.9f, -9.9f}, true},
      {{30.1f, 0, 0}, false},  {{-30.1f, 0, 0}, false},      {{0, 20.1f, 0}, false},
      {{0, -20.1f, 0}, false}, {{0, 0, 10.1f}, false},       {{0, 0, -10.1f}, false},
      {{11, 0, 0}, true},      {{0, 0, 11}, false},          {{25, 15, -5}, true},
  };
  for (const auto& row : points)
    EXPECT_EQ(keeps(planes, row.p), row.kept) << row.p.x << "," << row.p.y << "," << row.p.z;
}

// With a size of zero the two x faces coincide and face opposite ways. A point in front of one is
// behind the other, and a point on both evaluates to zero, so the strict comparison in keeps()
// rejects every point.
TEST_F(Clip, FlatBoxKeepsNothingAndStaysFinite) {
  cRefPtr<cClipBox> box(new cClipBox("Box"));
  box->rotationSet(30);
  box->centreSet({1, 2, 3});
  box->sizeSet({0, 5, 5});
  const std::array<cVector4<float>, 6> planes = box->planes();
  // Checked separately because keeps() would hide a NaN: a comparison with NaN is false, so the
  // point would be rejected just as the test expects.
  for (const cVector4<float>& plane : planes)
    EXPECT_TRUE(std::isfinite(plane.x) && std::isfinite(plane.y) && std::isfinite(plane.z) && std::isfinite(plane.w));
  for (const cVector3<float>& p : {cVector3<float>(1, 2, 3), cVector3<float>(1.1f, 2, 3), cVector3<float>(0.9f, 2, 3)})
    EXPECT_FALSE(keeps(planes, p));
  // The other axes still bound it as before.
  box->sizeSet({0.5f, 5, 5});
  // At the centre each plane evaluates to the reach along its own axis, here 0.5, 5 and 5, so a
  // thin box keeps its centre as soon as the size is above zero.
  EXPECT_TRUE(keeps(box->planes(), {1, 2, 3}));
}

// The clip plane is vertical and runs through both points. Its normal is the horizontal
// perpendicular of the line between them, and showReverse picks which of the two sides is kept.
TEST_F(Clip, PlaneStandsOnItsTwoPointsAgainstGlm) {
  struct tCase {
    cVector3<float> p1, p2;
    bool reverse;
  };
  const tCase cases[] = {
      {{0, 0, 0}, {500, 0, 0}, false}, {{0, 0, 0}, {500, 0, 0}, true},
      {{3, 1, -2}, {-7, 40, 5}, false}, {{-100, 0, 20}, {-100, 3, 60}, true},
  };
  for (const tCase& c : cases) {
    cRefPtr<cClipPlane> plane(new cClipPlane("Plane"));
    plane->point1Set(c.p1);
    plane->point2Set(c.p2);
    plane->showReverseSet(c.reverse);
    cVector4<float> got;
    ASSERT_TRUE(plane->plane(got));
    // Only the horizontal part of this direction counts, since its cross product with the up axis
    // is (-d.z, 0, d.x). The rise of 39 in the third case therefore drops out.
    const glm::vec3 d = glm::vec3(c.p2.x, c.p2.y, c.p2.z) - glm::vec3(c.p1.x, c.p1.y, c.p1.z);
    glm::vec3 n = glm::normalize(glm::cross(d, glm::vec3(0, 1, 0)));
    // For the points (0,0,0) and (500,0,0) the normalised cross product is (0,0,1). Unreversed it
    // is negated to (0,0,-1), which keeps negative z.
    if (!c.reverse) n = -n;
    EXPECT_NEAR(got.x, n.x, 1e-6f);
    // No tolerance is needed: a cross product with the up axis has a y component of exactly zero.
    EXPECT_NEAR(got.y, 0.0f, 0.0f);
    EXPECT_NEAR(got.z, n.z, 1e-6f);
    EXPECT_NEAR(got.w, -glm::dot(n, glm::vec3(c.p1.x, c.p1.y, c.p1.z)), 1e-4f);
  }

  // The defaults keep z < 0, and z > 0 the other way round; point3 takes no
  // part.
  cRefPtr<cClipPlane> plane(new cClipPlane("Default"));
  cVector4<float> p;
  ASSERT_TRUE(plane->plane(p));
  EXPECT_EQ(p, cVector4<float>(0, 0, -1, 0));
  plane->point3Set({9, -9, 9});
  ASSERT_TRUE(plane->plane(p));
  EXPECT_EQ(p, cVector4<float>(0, 0, -1, 0));
  plane->showReverseSet(true);
  ASSERT_TRUE(plane->plane(p));
  EXPECT_GT(side(p, {0, 0, 1}), 0.0f);
  EXPECT_LT(side(p, {0, 0, -1}), 0.0f);

  // Straight above its first point: no direction, no plane.
  plane->point2Set({0, 10, 0});
  // The line between the points is parallel to the up axis, so the cross product is the zero
  // vector and cannot be normalised. plane() reports this through its result, which a caller must
  // test before using the equation.
  EXPECT_FALSE(plane->plane(p));
}

// Runs a real view pass against a renderer that only records its calls. The index hands the view
// exactly the nodes a test lists, so what is drawn depends on the clip and those nodes alone.
class ClipPass : public Clip {
 protected:
  void SetUp() override {
    // The scene has to exist before the camera node and the view are made.
    Clip::SetUp();
    renderer = new cRecordingRenderer;
    tEffectScript script;
    // Without a layers file a material draws in FrontToBack.
    script.passes.push_back({"Guide", 1u << Renderer::kLayerFrontToBack, {Renderer::kVertexPosition}, {}});
    renderer->effectScriptSet("ClipGuide", script);
    renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {64, 64}), 0);
    camera = new Scene::cNodeCamera("Camera");
    camera->yonSet(250);
    index = new cListIndex;
    view = new Scene::cView("View");
    view->rendererSet(renderer);
    view->cameraSet(camera);
    view->visibilityIndexSet(index);
    // Matches the layer of the scripted pass above, so that the guides' draw items fall in a layer
    // this view renders.
    view->layerMaskSet(1u << Renderer::kLayerFrontToBack);
  }
  // The view, index and camera are released before the base fixture drops the scene and checks
  // that none is current.
  void TearDown() override {
    view.reset();
    index.reset();
    camera.reset();
    Clip::TearDown();
  }
  // The record is emptied first, so calls() afterwards reports this pass alone. A failed ASSERT
  // leaves only this helper, not the test that called it.
  void pass() {
    renderer->callsClear();
    ASSERT_TRUE(view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0));
  }
  // Returns the recorded lines, arguments included, of one renderer call. The opening bracket is
  // part of the prefix, so a name does not also match a longer one that begins with it, and
  // searching from position 0 accepts it at the start of the line only.
  std::vector<std::string> calls(const std::string& name) const {
    std::vector<std::string> out;
    for (const std::string& line : renderer->calls())
      if (line.rfind(name + "(", 0) == 0) out.push_back(line);
    return out;
  }
  cRefPtr<cRecordingRenderer> renderer;
  cRefPtr<cTarget> target;
  cRefPtr<Scene::cNodeCamera> camera;
  cRefPtr<cListIndex> index;
  cRefPtr<Scene::cView> view;
};

// The rows alternate clips that fill with ones that do not, on one view. Planes, fog or the
// ClipFill bit left over from the previous row would therefore show up as a failure in the next.
TEST_F(ClipPass, EachKindAppliesItselfForOnePass) {
  cRefPtr<cClipBox> box(new cClipBox("Box"));
  box->sizeSet({1, 2, 3});
  cRefPtr<cClipPlane> plane(new cClipPlane("Plane"));
  cRefPtr<cClipFog> fog(new cClipFog("Fog"));
  fog->centreSet({1, 2, 3});
  fog->hitherSet(2);
  fog->yonSet(10);
  fog->hitherDensitySet(0.25f);
  fog->yonDensitySet(0.75f);
  cRefPtr<cClipCylinder> cylinder(new cClipCylinder("Cylinder"));

  // Observers of the view's mask are told each time a clip fills.
  int maskNotes = 0;
  // Counts into a local variable of the test by reference, so it must be taken off the view before
  // that variable goes. The description may be null and is tested before its name is read.
  struct cNotes : Util::cAttributeObserver {
    explicit cNotes(int& n) : n_(n) {}
    void attributeChanged(const cRefPtr<Util::cComponent>&, int, const Util::cAttributeDescription* description,
                          int) override {
      if (description && std::string(description->name()) == "layerMask") ++n_;
    }
    int& n_;
  };
  cRefPtr<Util::cAttributeObserver> notes(new cNotes(maskNotes));
  view->attributeObserverAdd(notes);

  // For each clip: the number of planes the renderer holds after the pass, whether the ClipFill
  // bit is set, and how many fog calls were made. The null row is a view without a clip.
  const struct {
    cClip* clip;
    size_t planes;
    bool fills;
    int fogCalls;
  } rows[] = {{box.get(), 6, true, 0},      {fog.get(), 0, false, 1}, {plane.get(), 1, true, 0},
              {cylinder.get(), 0, false, 0}, {nullptr, 0, false, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.clip ? row.clip->name() : "none");
    view->clipSet(cRefPtr<cClip>(row.clip));
    // Reset after clipSet(), so that only mask changes made during the pass itself are counted.
    maskNotes = 0;
    pass();
    // Cleared first, whatever the clip then does.
    const std::vector<std::string> planeCalls = calls("clipPlanesSet");
    ASSERT_FALSE(planeCalls.empty());
    // One call clears the planes and a second one sets them. A clip without planes leaves just the
    // clearing call.
    EXPECT_EQ(planeCalls.size(), row.planes ? 2u : 1u);
    EXPECT_EQ(renderer->clipPlanes().size(), row.planes);
    EXPECT_EQ((view->layerMask() & cClip::kLayerClipFill) != 0, row.fills);
    EXPECT_EQ(maskNotes, row.fills ? 1 : 0);
    EXPECT_EQ(int(calls("cylinderFogSet").size()), row.fogCalls);
  }
  EXPECT_EQ(calls("cylinderFogSet").size(), 0u);
  view->clipSet(cRefPtr<cClip>(fog.get()));
  pass();
  // The renderer is given lengths and differences rather than end values: hither 2 and yon 10
  // become start 2 and depth 8, and the densities 0.25 and 0.75 become 0.25 and an increase of
  // 0.5. The colour is the fog's default.
  EXPECT_EQ(calls("cylinderFogSet"), (std::vector<std::string>{"cylinderFogSet((1,2,3), 2, 8, 0.25, 0.5, (128,128,128,255))"}));

  view->clipSet(cRefPtr<cClip>(box.get()));
  pass();
  // The box's equations must arrive unchanged and in the order of planes(), hence the exact
  // comparison without a tolerance.
  const std::array<cVector4<float>, 6> expected = box->planes();
  ASSERT_EQ(renderer->clipPlanes().size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(renderer->clipPlanes()[i], expected[i]);
  // The view outlives this test body, while the observer's counter and the clips are local to it,
  // so both links are cut here.
  view->attributeObserverRemove(notes);
  view->clipSet(nullptr);
}

// A guide outside any clip can exist and be listed for drawing, but it yields no draw item because
// it has no outline to show.
TEST_F(ClipPass, GuidesDrawTheOutlineOnlyWithAClip) {
  cRefPtr<cNodeClipPlaneGuide> lone(new cNodeClipPlaneGuide("Lone"));
  EXPECT_EQ(lone->layerMask(), 0x40u);
  EXPECT_STREQ(lone->material()->name(), "ClipPlaneGuide");
  EXPECT_EQ(lone->material()->effectName(), "ClipGuide");
  index->nodes = {lone.get()};
  pass();
  EXPECT_TRUE(view->context().items().empty());

  cRefPtr<cClipBox> box(new cClipBox("Box"));
  cRefPtr<cClipPlane> plane(new cClipPlane("Plane"));
  ASSERT_TRUE(box->guide() && plane->guide());
  EXPECT_EQ(box->guide()->clipPointer(), box.get());
  // The guides are still disabled at this point, as guidesShow() was not called. The index passes
  // them straight to the view, so they are drawn regardless.
  index->nodes = {box->guide().get(), plane->guide().get()};
  pass();
  EXPECT_EQ(view->context().items().size(), 2u);
  // Six faces of four corners make the 24 vertices, the same number outline() returns.
  EXPECT_EQ(calls("quadsDraw"), (std::vector<std::string>{"quadsDraw(24, 0)"}));
  EXPECT_EQ(calls("trianglesDraw"), (std::vector<std::string>{"trianglesDraw(12, 0)"}));
}

TEST_F(Clip, BoxOutlineIsItsFacesInTheWorld) {
  cRefPtr<cClipBox> box(new cClipBox("Box"));
  box->rotationSet(-60);
  box->centreSet({10, -5, 2});
  box->sizeSet({3, 4, 5});
  const std::array<cVector3<float>, 24> corners = box->outline();
  // Inverse of the box frame: it takes a world corner back to box coordinates, where each
  // component must be plus or minus the reach of its axis, whatever the turn and centre.
  const glm::mat4 toBox = glm::inverse(glm::translate(glm::mat4(1), glm::vec3(10, -5, 2)) *
                                       glm::rotate(glm::mat4(1), glm::radians(-60.0f), glm::vec3(0, 1, 0)));
  // +z, +y, -z, -y, +x, -x: every corner of face f lies on that face, and
  // each face's four corners are distinct corners of the box.
  const int axis[6] = {2, 1, 2, 1, 0, 0};
  // Read together with the axis table: face 3 is axis 1 with sign -1, so its corners have y = -4
  // in the box. The face order differs from that of planes(), so an index into one does not name
  // the same face in the other.
  const float sign[6] = {1, 1, -1, -1, 1, -1};
  const float half[3] = {3, 4, 5};
  for (int f = 0; f < 6; ++f) {
    for (int k = 0; k < 4; ++k) {
      const cVector3<float>& c = corners[size_t(4 * f + k)];
      const glm::vec3 local = glm::vec3(toBox * glm::vec4(c.x, c.y, c.z, 1));
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(std::fabs(local[a]), half[a], 1e-4f) << f << " " << k;
      EXPECT_NEAR(local[axis[f]], sign[f] * half[axis[f]], 1e-4f) << f << " " << k;
    }
  }
}

// The square is found by letting two coordinates run to plus and minus the given reach and solving
// the plane equation for the third. The default plane is z = 0, so x and y span it, with the
// corners listed around the edge.
TEST_F(Clip, PlaneGuideSquareLiesInThePlane) {
  cRefPtr<cClipPlane> plane(new cClipPlane("Plane"));
  std::array<cVector3<float>, 4> c;
  ASSERT_TRUE(plane->guideSquare(1000, c));
  EXPECT_EQ(c[0], cVector3<float>(1000, 1000, 0));
  EXPECT_EQ(c[1], cVector3<float>(1000, -1000, 0));
  EXPECT_EQ(c[2], cVector3<float>(-1000, -1000, 0));
  EXPECT_EQ(c[3], cVector3<float>(-1000, 1000, 0));
  // Reversing keeps the square where it is.
  plane->showReverseSet(true);
  std::array<cVector3<float>, 4> reversed;
  ASSERT_TRUE(plane->guideSquare(1000, reversed));
  EXPECT_EQ(reversed, c);

  // Mostly along x: x is solved, y and z span the square.
  plane->point1Set({5, 0, 1});
  plane->point2Set({6, 0, 9});
  cVector4<float> p;
  ASSERT_TRUE(plane->plane(p));
  ASSERT_TRUE(plane->guideSquare(100, c));
  for (const cVector3<float>& corner : c) {
    EXPECT_NEAR(side(p, corner), 0.0f, 1e-3f);
    // The spanning coordinates are the reach itself and are compared exactly. Only the solved one
    // carries rounding, which the plane check above allows for.
    EXPECT_EQ(std::fabs(corner.y), 100.0f);
    EXPECT_EQ(std::fabs(corner.z), 100.0f);
  }
}

TEST_F(Clip, CompanionsStartHiddenAndLeaveWithTheirClip) {
  {
    // Constructing the clip is enough to attach its companions to the current scene. The inner
    // block ends the lives of both clips before the final check on the world.
    cRefPtr<cClipBox> box(new cClipBox("Box"));
    EXPECT_TRUE(log.has("Could not open gizmo gizmo_box.vexa\n")) << log.text();
    // The pick point (where its type is built in) and the guide hang under
    // the world root, disabled; the gizmo waits apart.
    std::vector<std::string> expected{"Clip_Guide"};
    if (box->pickCentre()) {
      expected.insert(expected.begin(), "Centre");
      EXPECT_FALSE(box->pickCentre()->enabled());
    }
    EXPECT_EQ(worldChildren(), expected);
    EXPECT_FALSE(box->guide()->enabled());
    EXPECT_STREQ(box->handles()->name(), "ClipBox-Gizmo");
    EXPECT_EQ(box->handles()->parent(), nullptr);
    EXPECT_STREQ(box->handleMaterial()->name(), "HandleMaterial");
    EXPECT_EQ(box->handleMaterial()->effectName(), "ClipHandle");
    // Index 0 means that no handle is active, and its base is the default matrix.
    EXPECT_EQ(box->activeHandle(), 0);
    EXPECT_EQ(box->handleBase(0), Base::cMatrix4<float>());

    // A guide is enabled only while guidesShow(true) is in force and showGuide is set as well. The
    // handles follow guidesShow() alone, by being hung under the world or taken out of it.
    box->guidesShow(true);
    EXPECT_TRUE(box->guide()->enabled());
    EXPECT_EQ(box->handles()->parent(), scene->world());
    box->showGuideSet(false);
    EXPECT_FALSE(box->guide()->enabled());
    box->guidesShow(false);
    EXPECT_EQ(box->handles()->parent(), nullptr);

    // The box still lives, so its companions stay at the front of the list and the plane's are
    // appended behind them.
    cRefPtr<cClipPlane> plane(new cClipPlane("Plane"));
    if (plane->pickPoint1()) expected.insert(expected.end(), {"Point 1", "Point 2"});
    expected.push_back("CP_Guide");
    EXPECT_EQ(worldChildren(), expected);
    EXPECT_FALSE(plane->guide()->enabled());
    plane->guidesShow(true);
    EXPECT_TRUE(plane->guide()->enabled());
    plane->showGuideSet(false);
    EXPECT_FALSE(plane->guide()->enabled());
    // Changing the kept side must not bring back a guide that showGuide has switched off.
    plane->showReverseSet(true);
    EXPECT_FALSE(plane->guide()->enabled());
    plane->showGuideSet(true);
    plane->guidesShow(false);
    EXPECT_FALSE(plane->guide()->enabled());
  }
  // Both clips went, though their guides pointed back at them.
  EXPECT_TRUE(worldChildren().empty());
}

// Services whose merge reads nothing.
class cMergeRefused : public Scene::cApplicationServices {
 public:
  // install() returns the services it replaces. They are kept for the destructor, so the
  // replacement lasts exactly as long as this object and such objects must end in reverse order of
  // creation.
  cMergeRefused() : previous_(install(this)) {}
  ~cMergeRefused() override { install(previous_); }
  // Records what the box handed over and then reports failure. The source name is copied into a
  // string, so the test can read it after the call has returned.
  bool sceneMerge(const cRefPtr<Util::cFile>& file, const Base::cMatrix4<float>*, const char* source,
                  cRefPtr<Scene::cNodeMergedScene>*) override {
    opened = bool(file);
    merged = source ? source : "";
    return false;
  }
  bool opened = false;
  std::string merged;

 private:
  cApplicationServices* previous_;
};

TEST_F(Clip, GizmoThatDoesNotMergeLeavesTheBoxWithoutHandles) {
  cRefPtr<cTextStore> store(new cTextStore);
  store->files["gizmo_box.vexa"] = "not a scene";
  // The store makes the gizmo file open, which takes the box past its "could not open" case and on
  // to the merge. Store and path belong to the shared file manager and are taken out again at the
  // end, so other tests still find no gizmo.
  Util::cFileManager::instance()->storeAdd(store.get());
  Util::cFileManager::instance()->pathAdd("");
  {
    // Both the refusing services and the inner capture must be in place before the box is made,
    // since its constructor loads the gizmo and reports the outcome.
    cMergeRefused services;
    cDebugCapture quiet;
    cRefPtr<cClipBox> box(new cClipBox("Box"));
    EXPECT_TRUE(quiet.has("Could not load gizmo gizmo_box.vexa\n")) << quiet.text();
    EXPECT_FALSE(quiet.has("Could not open"));
    EXPECT_TRUE(services.opened);
    EXPECT_EQ(services.merged, "gizmo_box.vexa");
    // The root node for the handles exists even after a failed merge. It just has no children.
    EXPECT_FALSE(box->handles()->hasChildren());
    // Placing handles that are not there is harmless.
    box->sizeSet({1, 2, 3});
  }
  Util::cFileManager::instance()->pathRemove("");
  Util::cFileManager::instance()->storeRemove(store.get());
}

TEST_F(Clip, KindsAreMadeByNameWithTheirDefaults) {
  const struct {
    const char* type;
    int kind;
  } rows[] = {
      {"Serializable.Component.SceneComponent.Clip.Plane", 1},
      {"Serializable.Component.SceneComponent.Clip.Box", 2},
      {"Serializable.Component.SceneComponent.Clip.Cylinder", 3},
      {"Serializable.Component.SceneComponent.Clip.Fog", 4},
  };
  for (const auto& row : rows) {
    // The temporary returned by create() lives to the end of this statement, so the new reference
    // is taken before the temporary lets go. A wrong type or a failed creation ends up as null and
    // is caught below.
    cRefPtr<cClip> clip(dynamic_cast<cClip*>(Util::cSerializable::create(row.type).get()));
    ASSERT_TRUE(clip) << row.type;
    EXPECT_EQ(clip->clipKind(), row.kind);
    EXPECT_STREQ(clip->name(), "");
  }
  // The common clip type cannot be created by name, only its four kinds can.
  EXPECT_FALSE(Util::cSerializable::create("Serializable.Component.SceneComponent.Clip"));
  cRefPtr<cNode> guide(
      dynamic_cast<cNode*>(Util::cSerializable::create("Serializable.Component.SceneComponent.Node.ClipPlaneGuide").get()));
  ASSERT_TRUE(guide);
  EXPECT_STREQ(guide->name(), "");

  cRefPtr<cClipBox> box(new cClipBox);
  EXPECT_EQ(box->size(), cVector3<float>(100, 100, 100));
  EXPECT_TRUE(box->showGuide());
  // What a user edits is writable and part of a snapshot. The companions listed after it are made
  // by the clip itself and are read-only.
  for (const char* name : {"centre", "size", "rotation", "showGuide"}) {
    EXPECT_TRUE(box->attributeInSnapshot(name)) << name;
    EXPECT_FALSE(box->attributeIsReadOnly(name)) << name;
  }
  for (const char* name : {"pickCentre", "guide", "handleMaterial", "handles"})
    EXPECT_TRUE(box->attributeIsReadOnly(name)) << name;
  cRefPtr<cClipFog> fog(new cClipFog);
  EXPECT_EQ(fog->colour(), cColour(128, 128, 128, 255));
  EXPECT_EQ(fog->yon(), 10.0f);
  cRefPtr<cClipPlane> plane(new cClipPlane);
  EXPECT_EQ(plane->point2(), cVector3<float>(500, 0, 0));
  EXPECT_EQ(plane->point3(), cVector3<float>(0, 500, 0));
  cRefPtr<cClipCylinder> cylinder(new cClipCylinder);
  EXPECT_EQ(cylinder->radius(), 10.0f);
}

// Parses the element's text with TinyXML, as another program reading the
// export would.
std::unique_ptr<TiXmlElement> reparse(TiXmlElement* written) {
  // Takes ownership of the element that toXml() returns, so the caller passes it in and must not
  // use it again.
  std::unique_ptr<TiXmlElement> owned(written);
  TiXmlPrinter printer;
  owned->Accept(&printer);
  TiXmlDocument document;
  document.Parse(printer.CStr());
  // The document frees its tree when this function returns, so the root is cloned for the caller.
  // Text without a root element gives null.
  return std::unique_ptr<TiXmlElement>(document.RootElement() ? document.RootElement()->Clone()->ToElement() : nullptr);
}

TEST_F(Clip, XmlElementsCarryWhatAUserEdits) {
  cRefPtr<cClipBox> box(new cClipBox("Cut"));
  box->centreSet({1.5f, -2, 3});
  box->sizeSet({4, 5, 6.25f});
  box->rotationSet(33);
  box->showGuideSet(false);
  std::unique_ptr<TiXmlElement> element = reparse(box->toXml());
  ASSERT_TRUE(element);
  EXPECT_STREQ(element->Value(), "ClipBox");
  EXPECT_STREQ(element->Attribute("centre"), "(1.5,-2,3)");
  EXPECT_STREQ(element->Attribute("size"), "(4,5,6.25)");
  EXPECT_STREQ(element->Attribute("rotation"), "33");
  cRefPtr<cClipBox> back(new cClipBox("Other"));
  back->fromXml(element.get());
  EXPECT_STREQ(back->name(), "Cut");
  EXPECT_EQ(back->centre(), box->centre());
  EXPECT_EQ(back->size(), box->size());
  EXPECT_EQ(back->rotation(), 33.0f);
  // The source had showGuide off, yet the box read back still has its default of on: for a box
  // this flag does not travel through the element, whereas a plane's element carries it.
  EXPECT_TRUE(back->showGuide());

  cRefPtr<cClipPlane> plane(new cClipPlane("Wall"));
  plane->point3Set({7, 8, 9});
  plane->showReverseSet(true);
  element = reparse(plane->toXml());
  EXPECT_STREQ(element->Value(), "ClipPlane");
  EXPECT_STREQ(element->Attribute("point3"), "(7,8,9)");
  EXPECT_STREQ(element->Attribute("showReverse"), "1");
  EXPECT_STREQ(element->Attribute("showGuide"), "1");
  cRefPtr<cClipPlane> planeBack(new cClipPlane);
  planeBack->fromXml(element.get());
  EXPECT_EQ(planeBack->point3(), cVector3<float>(7, 8, 9));
  EXPECT_TRUE(planeBack->showReverse());
  // The guide keeps its state whatever the element says.
  EXPECT_FALSE(planeBack->guide()->enabled());

  cRefPtr<cClipFog> fog(new cClipFog("Mist"));
  fog->colourSet(cColour(1, 2, 3, 4));
  element = reparse(fog->toXml());
  EXPECT_STREQ(element->Value(), "ClipFog");
  EXPECT_STREQ(element->Attribute("colour"), "(1,2,3,4)");
  EXPECT_STREQ(element->Attribute("yonDensity"), "1");
  // Without a colour: white, not the default grey.
  element->RemoveAttribute("colour");
  // Starts out grey, so the white seen below must come from reading an element without a colour,
  // not from a default left untouched.
  cRefPtr<cClipFog> fogBack(new cClipFog);
  fogBack->fromXml(element.get());
  EXPECT_EQ(fogBack->colour(), cColour(255, 255, 255, 255));
  EXPECT_EQ(fogBack->yon(), 10.0f);

  cRefPtr<cClipCylinder> cylinder(new cClipCylinder("Tube"));
  cylinder->radiusSet(2.5f);
  element = reparse(cylinder->toXml());
  EXPECT_STREQ(element->Value(), "ClipCylinder");
  EXPECT_STREQ(element->Attribute("radius"), "2.5");

  // An element without attributes empties the name and zeroes the rest.
  TiXmlElement bare("ClipBox");
  back->fromXml(&bare);
  // A null element is accepted too, and the values checked below hold after both calls.
  back->fromXml(nullptr);
  EXPECT_STREQ(back->name(), "");
  EXPECT_EQ(back->centre(), cVector3<float>(0, 0, 0));
  EXPECT_EQ(back->size(), cVector3<float>(0, 0, 0));
  EXPECT_EQ(back->rotation(), 0.0f);
  TiXmlElement barePlane("ClipPlane");
  planeBack->fromXml(&barePlane);
  EXPECT_FALSE(planeBack->showReverse());
  EXPECT_FALSE(planeBack->showGuide());
  // The default for this point is (500,0,0), so the zero shows that a missing attribute overwrites
  // the value instead of leaving it alone.
  EXPECT_EQ(planeBack->point2(), cVector3<float>(0, 0, 0));
}

TEST_F(Clip, StoredRecordReadsBack) {
  cTestFileVector file;
  {
    cRefPtr<cClipBox> box(new cClipBox("Stored"));
    box->centreSet({1, 2, 3});
    box->sizeSet({4, 5, 6});
    box->rotationSet(45);
    box->showGuideSet(false);
    cRefPtr<cClipPlane> plane(new cClipPlane("Plane"));
    plane->point1Set({-1, 0, 4});
    plane->showReverseSet(true);
    // Declared after the clips and so destroyed before them. The block ends both before anything
    // is read, which leaves the world empty for the loaded clips.
    std::unique_ptr<Util::cStream> out(Util::cStream::create(Util::cStream::eSave, &file));
    Util::serializeObjectWrite(*out, cRefPtr<Util::cSerializable>(box.get()));
    Util::serializeObjectWrite(*out, cRefPtr<Util::cSerializable>(plane.get()));
  }
  EXPECT_TRUE(worldChildren().empty());
  // Saving left the position at the end of the data, and loading has to begin at the start.
  file.position_ = 0;
  {
    std::unique_ptr<Util::cStream> in(Util::cStream::create(Util::cStream::eLoad, &file));
    cRefPtr<Util::cSerializable> a, b;
    // Objects come back in the order they were written, the box first and then the plane.
    Util::serializeObjectRead(*in, a);
    Util::serializeObjectRead(*in, b);
    // Plain pointers into the objects held by a and b, usable only while those references last.
    auto* box = dynamic_cast<cClipBox*>(a.get());
    auto* plane = dynamic_cast<cClipPlane*>(b.get());
    ASSERT_TRUE(box && plane);
    EXPECT_STREQ(box->name(), "Stored");
    EXPECT_EQ(box->centre(), cVector3<float>(1, 2, 3));
    EXPECT_EQ(box->size(), cVector3<float>(4, 5, 6));
    EXPECT_EQ(box->rotation(), 45.0f);
    EXPECT_FALSE(box->showGuide());
    ASSERT_TRUE(box->guide());
    // The guide must point at the loaded box, not merely exist: a guide without its clip draws
    // nothing.
    EXPECT_EQ(box->guide()->clipPointer(), box);
    EXPECT_EQ(plane->point1(), cVector3<float>(-1, 0, 4));
    EXPECT_TRUE(plane->showReverse());
    EXPECT_EQ(plane->guide()->clipPointer(), plane);
    in.reset();
  }
  // The loaded clips went with the stream's tables.
  EXPECT_TRUE(worldChildren().empty());
}

// The guide's and the handles' support effects through the Cg translator,
// each in the layer its outline or handles are drawn in.
TEST(ClipEffects, TranslateForBothStagesInTheirLayers) {
  // Needs no scene, hence a plain TEST. With its layers file the guide belongs to the Front layer,
  // whereas the pass tests above have no such file and draw it in FrontToBack.
  supportEffectTranslate("ClipGuide");
  EXPECT_EQ(Scene::layerMaskParse(supportFile("ClipGuide.layers"), "ClipGuide"), 1u << Renderer::kLayerFront);
  supportEffectTranslate("ClipHandle");
  EXPECT_EQ(Scene::layerMaskParse(supportFile("ClipHandle.layers"), "ClipHandle"), 1u << Renderer::kLayerBackToFront);
}

}  // namespace
}  // namespace Tarnwick::Test
