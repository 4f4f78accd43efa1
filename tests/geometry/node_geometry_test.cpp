// Geometry nodes: picks on a moved, turned and scaled node against GLM's
// ray-triangle test over the world-space triangles, spheres in and out of
// the world bounds, new parts answering at once, the material chosen for
// each part, the draw of a queued part, shared meshes and the stored record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/intersect.hpp>

#include "scene/core/index.h"
#include "scene/geometry/node_geometry.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/geometry/mesh_fixture.h"
#include "tests/support/list_index.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/vector_file.h"
#include "util/stream/stream.h"

namespace Tarnwick::Test {
namespace {

using Base::cBounds3;
using Base::cMatrix4;
using Base::cRay;
using Base::cSphere;
using Scene::cMaterial;
using Scene::cNode;
using Scene::cNodeGeometry;
using Scene::cRenderContext;
using Scene::tFace;
using Scene::tGeometryPart;
using Scene::tRayHit;
using Scene::tSphereContact;
using namespace Renderer;
using namespace Util;
using tV = cVector3<float>;

// Corner order carries meaning: the side from which p0, p1, p2 run counter-clockwise is the front,
// and the pick tests expect hits on that side alone.
struct tTriangle {
  tV p0, p1, p2;
};

// A mesh of separate triangles, Position0 only, with its draw list.
cRefPtr<cMesh> meshOf(const std::vector<tTriangle>& triangles, const char* name = "Mesh") {
  const auto n = uint32_t(triangles.size());
  // Triangles share no vertices: corner k of triangle i is vertex 3 * i + k, so n triangles take 3
  // * n vertices and n faces.
  cRefPtr<cMesh> mesh(new cMesh(name, {streamOf(kValueVector3f, kVertexPosition)}, 3 * n, n));
  for (uint32_t i = 0; i < n; ++i) {
    *mesh->vertex<tV>(0, 3 * i) = triangles[i].p0;
    *mesh->vertex<tV>(0, 3 * i + 1) = triangles[i].p1;
    *mesh->vertex<tV>(0, 3 * i + 2) = triangles[i].p2;
    mesh->faces()[i] = tFace{{3 * i, 3 * i + 1, 3 * i + 2}, 0};
    // Indices are narrowed to 16 bits, so this helper holds for at most 21845 triangles, whose
    // highest index is 65534.
    for (uint32_t k = 0; k < 3; ++k) mesh->indices().push_back(uint16_t(3 * i + k));
  }
  // One range draws everything. Its last value is the highest vertex index, 5 for two triangles;
  // with n = 0 the unsigned 3 * n - 1 would wrap round to a huge number, hence the choice of 0.
  mesh->drawRanges() = {{kPrimitiveTriangles, 0, 3 * n, 0, n ? 3 * n - 1 : 0}};
  return mesh;
}

// Triangles of random shape scattered through a box; seeded.
std::vector<tTriangle> scatter(size_t count, uint32_t seed) {
  // The engine's sequence for a seed is fixed by the standard, but the distribution's mapping is
  // not, so another standard library may scatter other triangles. Tests should not rest on exact
  // coordinates.
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> where(-4.0f, 4.0f), size(-1.5f, 1.5f);
  std::vector<tTriangle> out(count);
  for (tTriangle& t : out) {
    const tV c(where(random), where(random), where(random));
    // The first corner is the centre itself and the others lie up to 1.5 from it on each axis, so
    // coordinates stay within 5.5 of zero.
    t = {c, c + tV(size(random), size(random), size(random)), c + tV(size(random), size(random), size(random))};
  }
  return out;
}

// One square facing +z at height z over [-1, 1]^2, as two triangles.
std::vector<tTriangle> square(float z) {
  // Both triangles share the diagonal from (-1, -1) to (1, 1). For the first, the edges (2, 0, 0)
  // and (2, 2, 0) have the cross product (0, 0, 4), which is what makes +z the front.
  return {{{-1, -1, z}, {1, -1, z}, {1, 1, z}}, {{-1, -1, z}, {1, 1, z}, {-1, 1, z}}};
}

glm::vec3 g(const tV& v) { return {v.x, v.y, v.z}; }

// Our row-vector matrix of a GLM column-vector transform: the same 16
// floats read the other way round.
cMatrix4<float> fromGlm(const glm::mat4& m) {
  cMatrix4<float> r;
  // The translation sits in floats 12 to 14 under both readings: GLM's fourth column is our fourth
  // row.
  std::copy(glm::value_ptr(m), glm::value_ptr(m) + 16, r.m);
  return r;
}

class GeometryNode : public MeshTest {
 protected:
  // Makes one part per mesh, in the order given, all with the fixture's one material; tests that
  // need differing materials or missing meshes call partsSet themselves.
  cRefPtr<cNodeGeometry> node(const std::vector<cRefPtr<cMesh>>& meshes, const glm::mat4& world = glm::mat4(1)) {
    cRefPtr<cNodeGeometry> n(new cNodeGeometry("Geometry"));
    n->transformSet(fromGlm(world));
    std::vector<tGeometryPart> parts;
    for (const cRefPtr<cMesh>& mesh : meshes) parts.push_back({mesh, material});
    n->partsSet(parts);
    return n;
  }
  cRefPtr<cMaterial> material = new cMaterial("Paint", "Paint");
};

// The node gets local triangles and a matrix, while the check runs over triangles GLM has already
// moved into the world. Agreement therefore covers the way the node applies its transform as well
// as the triangle test.
TEST_F(GeometryNode, PicksOfATurnedScaledNodeMatchGlmOverTheWorldTriangles) {
  const std::vector<tTriangle> local = scatter(60, 7);
  // GLM multiplies on the right, so a point is scaled first, then turned, then moved. The three
  // scale factors differ but are all positive, so the winding, and with it the front side, is
  // kept.
  const glm::mat4 world = glm::scale(glm::rotate(glm::translate(glm::mat4(1), glm::vec3(3, -2, 5)), 0.7f,
                                                 glm::normalize(glm::vec3(1, 2, -0.5f))),
                                     glm::vec3(1.5f, 0.75f, 2.0f));
  cRefPtr<cNodeGeometry> geometry = node({meshOf(local)}, world);

  std::vector<tTriangle> triangles;
  for (const tTriangle& t : local) {
    const auto w = [&](const tV& p) {
      const glm::vec4 q = world * glm::vec4(g(p), 1);
      return glm::vec3(q);
    };
    triangles.push_back({tV(w(t.p0).x, w(t.p0).y, w(t.p0).z), tV(w(t.p1).x, w(t.p1).y, w(t.p1).z),
                         tV(w(t.p2).x, w(t.p2).y, w(t.p2).z)});
  }
  std::mt19937 random(11);
  std::uniform_real_distribution<float> far(-30.0f, 30.0f), weight(0.1f, 0.8f);
  int hits = 0;
  for (int i = 0; i < 400; ++i) {
    // Aimed inside a triangle, so most rays hit something.
    const tTriangle& aim = triangles[size_t(i) % triangles.size()];
    // Scaling b by 1 - a keeps the target inside: even a = 0.8 with a second weight of 0.8 gives b
    // = 0.16, a sum of 0.96, which leaves 0.04 for p0.
    const float a = weight(random), b = weight(random) * (1 - a);
    const tV target = aim.p0 + (aim.p1 - aim.p0) * a + (aim.p2 - aim.p0) * b;
    const tV origin(far(random), far(random), far(random));
    // Doubling the direction puts the target at parameter 0.5, so triangles both before and behind
    // it lie within the ray's range of 0 to 1.
    const cRay<float> ray(origin, (target - origin) * 2.0f);

    // GLM meets both faces; the front face is the one the ray travels
    // against, counter-clockwise seen from the ray's origin.
    float nearest = 1.0f;
    bool expected = false;
    for (const tTriangle& t : triangles) {
      glm::vec2 bary;
      float distance;
      const glm::vec3 normal = glm::cross(g(t.p1 - t.p0), g(t.p2 - t.p0));
      // A normal pointing along the ray means the back is seen, and zero means edge-on; neither
      // may count as a hit.
      if (glm::dot(normal, g(ray.direction)) >= 0) continue;
      // The direction is not normalised, so GLM's distance is a multiple of it and compares
      // directly with hit.t. Narrowing the limit at each hit makes the order of the triangles
      // irrelevant.
      if (glm::intersectRayTriangle(g(ray.origin), g(ray.direction), g(t.p0), g(t.p1), g(t.p2), bary, distance) &&
          distance >= 0 && distance <= nearest) {
        nearest = distance;
        expected = true;
      }
    }
    tRayHit hit;
    // t goes in as the farthest parameter accepted and comes out as the parameter of the hit, so
    // it has to be set before each pick that stands on its own.
    hit.t = 1.0f;
    const bool picked = geometry->pick(ray, hit);
    ASSERT_EQ(picked, expected) << "ray " << i;
    if (!picked) continue;
    ++hits;
    EXPECT_NEAR(hit.t, nearest, 1e-4f * std::max(1.0f, nearest)) << "ray " << i;
    EXPECT_EQ(hit.triangle->owner, geometry.get());
    EXPECT_EQ(hit.node, nullptr) << "the node is named by whoever asked it";
  }
  // Rays for which both sides agree on a miss also pass the loop, so this keeps the test from
  // succeeding with hardly any hit compared.
  EXPECT_GT(hits, 200);
}

TEST_F(GeometryNode, NewPartsAnswerFromTheNewMesh) {
  cRefPtr<cNodeGeometry> geometry = node({meshOf(square(0.0f))});
  // From z = 10 with a step of -20, the plane z = 0 is met at 10 / 20 = 0.5 and z = 4 at 6 / 20 =
  // 0.3. The point (0.5, 0.25) lies off the diagonal, clear of the edge the two triangles share.
  const cRay<float> down({0.5f, 0.25f, 10.0f}, {0, 0, -20.0f});
  tRayHit hit;
  hit.t = 1.0f;
  ASSERT_TRUE(geometry->pick(down, hit));
  EXPECT_FLOAT_EQ(hit.t, 0.5f);
  // The tree is built on demand, so the pick must come before this check; it also makes sure there
  // is a tree for partsSet to drop.
  ASSERT_NE(geometry->triangleTree(), nullptr);

  geometry->partsSet({{meshOf(square(4.0f)), material}});
  EXPECT_EQ(geometry->triangleTree(), nullptr) << "the old triangles are dropped with the old parts";
  // The first pick left 0.5 here; going back to the full range keeps the second pick from
  // depending on it.
  hit.t = 1.0f;
  ASSERT_TRUE(geometry->pick(down, hit));
  EXPECT_FLOAT_EQ(hit.t, 0.3f);
  EXPECT_EQ(geometry->bounds(), cBounds3<float>(tV(-1, -1, 4), tV(1, 1, 4)));
}

TEST_F(GeometryNode, SpheresMeetTheWorldBoundsBeforeTheTree) {
  // Moved up by 10 and scaled by 2: the square lies at z = 10 over [-2, 2]^2.
  const glm::mat4 world = glm::scale(glm::translate(glm::mat4(1), glm::vec3(0, 0, 10)), glm::vec3(2));
  cRefPtr<cNodeGeometry> geometry = node({meshOf(square(0.0f))}, world);
  EXPECT_EQ(geometry->worldBounds(), cBounds3<float>(tV(-2, -2, 10), tV(2, 2, 10)));

  tSphereContact contact;
  // The distance is counted in radii of the sphere, so 1 accepts whatever the sphere reaches.
  contact.distance = 1.0f;
  // The sphere spans z = 19 to 21 and the flat box lies at z = 10, so the boxes alone settle it.
  EXPECT_FALSE(geometry->collide(cSphere<float>(tV(0, 0, 20), 1.0f), contact));
  EXPECT_EQ(geometry->triangleTree(), nullptr) << "a miss of the world bounds builds no tree";
  EXPECT_FLOAT_EQ(contact.distance, 1.0f);

  // Centre 1 above the face, radius 2: half the radius away, the point and
  // normal back in world space.
  ASSERT_TRUE(geometry->collide(cSphere<float>(tV(1, 1, 11), 2.0f), contact));
  ASSERT_NE(geometry->triangleTree(), nullptr);
  EXPECT_NEAR(contact.distance, 0.5f, 1e-6f);
  // In the node's own space the centre is (0.5, 0.5, 0.5) and the nearest point (0.5, 0.5, 0); a
  // result left untransformed would fail here and in the two checks below.
  EXPECT_NEAR(contact.point.x, 1.0f, 1e-5f);
  EXPECT_NEAR(contact.point.y, 1.0f, 1e-5f);
  EXPECT_NEAR(contact.point.z, 10.0f, 1e-5f);
  EXPECT_NEAR(contact.normal.z, 1.0f, 1e-6f);
  EXPECT_EQ(contact.node, nullptr);

  // A contact that is not nearer leaves the record alone.
  const tSphereContact before = contact;
  // The centre is 1.5 above the face, which is 0.75 radii: near enough for a fresh record, but not
  // nearer than the 0.5 already held.
  EXPECT_FALSE(geometry->collide(cSphere<float>(tV(1, 1, 11.5f), 2.0f), contact));
  EXPECT_EQ(contact.point, before.point);
  EXPECT_EQ(contact.distance, before.distance);
}

TEST_F(GeometryNode, WithoutPartsOrDisabledNothingAnswers) {
  cRefPtr<cNodeGeometry> empty(new cNodeGeometry("Empty"));
  EXPECT_TRUE(empty->enabled());
  EXPECT_EQ(empty->layerMask(), 0u);
  tRayHit hit;
  hit.t = 1.0f;
  tSphereContact contact;
  contact.distance = 1.0f;
  const cRay<float> down({0, 0, 10}, {0, 0, -20});
  EXPECT_FALSE(empty->pick(down, hit));
  EXPECT_FALSE(empty->collide(cSphere<float>(tV(0, 0, 0), 1.0f), contact));

  cRefPtr<cNodeGeometry> geometry = node({meshOf(square(0.0f))});
  EXPECT_EQ(geometry->layerMask(), material->layerMask() | 0x80u);
  // Both probes below would otherwise meet the square, the ray at 0.5 and the sphere at half its
  // radius, so the flag alone accounts for the misses. It is also tested before a tree is built.
  geometry->disable();
  EXPECT_FALSE(geometry->pick(down, hit));
  EXPECT_FALSE(geometry->collide(cSphere<float>(tV(0, 0, 0.5f), 1.0f), contact));
  EXPECT_EQ(geometry->triangleTree(), nullptr);

  // A part left without mesh or material (as a file may leave it) is
  // passed over.
  cRefPtr<cNodeGeometry> holes = node({meshOf(square(0.0f))});
  holes->partsSet({{nullptr, material}, {meshOf(square(0.0f)), nullptr}});
  // The two parts are checked for what each still gives: the one without a mesh brings its
  // material's layers, and the one without a material can still be picked.
  EXPECT_EQ(holes->layerMask(), material->layerMask() | 0x80u);
  EXPECT_TRUE(holes->pick(down, hit));
}

TEST_F(GeometryNode, AMeshSharedByNodesTakesTheFirstNodesBoxForItsCopies) {
  cRefPtr<cMesh> mesh = meshOf(square(0.0f));
  // Set beforehand so that the check further down can see the first node's partsSet clear it.
  mesh->instancedSet(true);
  cRefPtr<cNodeGeometry> first = node({mesh});
  EXPECT_TRUE(mesh->referenceBoundsTaken());
  EXPECT_EQ(mesh->referenceBounds(), cBounds3<float>(tV(-1, -1, 0), tV(1, 1, 0)));
  EXPECT_FALSE(mesh->instanced());

  cRefPtr<cNodeGeometry> second(new cNodeGeometry("Second"));
  cRefPtr<cMesh> other = meshOf(square(5.0f));
  second->partsSet({{mesh, material}, {other, material}});
  EXPECT_EQ(mesh->referenceBounds(), cBounds3<float>(tV(-1, -1, 0), tV(1, 1, 0)));
  // The box taken is that of the whole node, from z = 0 to z = 5, and not the flat box of this
  // mesh at z = 5. The shared mesh keeps what it took from the first node.
  EXPECT_EQ(other->referenceBounds(), cBounds3<float>(tV(-1, -1, 0), tV(1, 1, 5)));
}

// A geometry node whose local bounds can be changed behind its back.
class cBoundsMoved : public cNodeGeometry {
 public:
  using cNodeGeometry::cNodeGeometry;
  // Writes only the live box and leaves the one cachedBounds returns, so the two can be told apart
  // after a save.
  void boundsSet(const cBounds3<float>& b) { bounds_ = b; }
};

TEST_F(GeometryNode, SavingStoresThePreparedBoundsAndLoadingSetsTheParts) {
  cRefPtr<cMesh> mesh = meshOf(square(2.0f));
  cRefPtr<cBoundsMoved> geometry(new cBoundsMoved("Geometry"));
  geometry->partsSet({{mesh, material}});
  // The same material is deliberately used twice, as the part's own and as the forced one, to
  // check after loading that both references lead to one object again.
  geometry->forcedMaterialSet(material);
  const cBounds3<float> prepared = geometry->bounds();
  EXPECT_EQ(geometry->cachedBounds(), prepared);
  // Changed after the preparation: what is saved is the prepared box.
  geometry->boundsSet(cBounds3<float>(tV(0, 0, 0), tV(9, 9, 9)));

  cTestFileVector file;
  {
    // The inner scope destroys the save stream before the file is rewound and read, so nothing it
    // does on closing can come late.
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    serializeObjectWrite(*save, cRefPtr<cSerializable>(geometry.get()));
  }
  file.position_ = 0;
  std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
  cRefPtr<cSerializable> object;
  serializeObjectRead(*load, object);
  auto* loaded = dynamic_cast<cNodeGeometry*>(object.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->name(), "Geometry");
  ASSERT_EQ(loaded->parts().size(), 1u);
  EXPECT_NE(loaded->parts()[0].mesh, nullptr);
  // Loading makes a new mesh, so it is compared by content and not by pointer.
  EXPECT_TRUE(loaded->parts()[0].mesh->isEqual(*mesh));
  EXPECT_NE(loaded->forcedMaterial(), nullptr);
  EXPECT_EQ(loaded->parts()[0].material, loaded->forcedMaterial()) << "one material, read once";
  EXPECT_EQ(loaded->bounds(), prepared);
  // Comparing with the whole mask demands both bits; a test for nonzero would pass with one.
  EXPECT_EQ(loaded->flags() & 0x90u, 0x90u);
  tRayHit hit;
  hit.t = 1.0f;
  EXPECT_TRUE(loaded->pick(cRay<float>({0, 0, 10}, {0, 0, -20}), hit));
}

// Adds a view, a camera and a recording renderer to the geometry fixture, so that a test can run
// one pass over a node and look at the queued items or the recorded calls.
class GeometryRender : public GeometryNode {
 protected:
  void SetUp() override {
    GeometryNode::SetUp();
    renderer = new cRecordingRenderer;
    tEffectScript script;
    script.passes.push_back({"Main", 1u << kLayerFrontToBack, {kVertexPosition}, {}});
    // These are effect names, the second argument of each cMaterial below, and not material names:
    // "Other" draws with "Paint". A material with a new effect needs its script added here.
    for (const char* name : {"Paint", "Forced", "Override"}) renderer->effectScriptSet(name, script);
    renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {64, 64}), 0);
    camera = new Scene::cNodeCamera("Camera");
    index = new cListIndex;
    view = new Scene::cView("View");
    view->rendererSet(renderer);
    view->cameraSet(camera);
    view->visibilityIndexSet(index);
    // This is the layer of the scripts' single pass, so a visible part gives exactly one item and
    // the lists of materials match the parts one for one.
    view->layerMaskSet(1u << kLayerFrontToBack);
  }
  void TearDown() override {
    // The view refers to the index and the camera, so it goes first. The target and then the
    // renderer follow with the fixture's members, which are destroyed in reverse order of
    // declaration.
    view.reset();
    index.reset();
    camera.reset();
    GeometryNode::TearDown();
  }
  // The materials of the items one pass over the node queued, in order.
  std::vector<cMaterial*> pass(cNodeGeometry* geometry) {
    index->nodes = {geometry};
    // The record is emptied before the pass, so afterwards renderer->calls() describes this run
    // alone; the draw test relies on that.
    renderer->callsClear();
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0));
    std::vector<cMaterial*> out;
    for (const Scene::tRenderItem& item : view->context().items()) out.push_back(item.material);
    return out;
  }
  cRefPtr<cRecordingRenderer> renderer;
  cRefPtr<cTarget> target;
  cRefPtr<Scene::cNodeCamera> camera;
  cRefPtr<cListIndex> index;
  cRefPtr<Scene::cView> view;
};

TEST_F(GeometryRender, OverrideBeatsForcedBeatsEachPartsOwn) {
  cRefPtr<cMaterial> other(new cMaterial("Other", "Paint"));
  cRefPtr<cMaterial> forced(new cMaterial("Forced", "Forced"));
  cRefPtr<cMaterial> override(new cMaterial("Override", "Override"));
  cRefPtr<cNodeGeometry> geometry(new cNodeGeometry("Geometry"));
  geometry->partsSet({{meshOf(square(0.0f)), material}, {meshOf(square(1.0f)), other}});

  EXPECT_EQ(pass(geometry.get()), (std::vector<cMaterial*>{material.get(), other.get()}));
  geometry->forcedMaterialSet(forced);
  EXPECT_EQ(pass(geometry.get()), (std::vector<cMaterial*>{forced.get(), forced.get()}));
  // The forced material is still set here, so the result shows which of the two wins and not
  // merely that an override works.
  view->overrideMaterialSet(override);
  EXPECT_EQ(pass(geometry.get()), (std::vector<cMaterial*>{override.get(), override.get()}));
  view->overrideMaterialSet(nullptr);
  geometry->forcedMaterialSet(nullptr);
  // With override and forced material both taken off, the parts would queue their own materials
  // again; the empty list is due to the flag alone.
  geometry->disable();
  EXPECT_TRUE(pass(geometry.get()).empty());
  cRefPtr<cNodeGeometry> empty(new cNodeGeometry("Empty"));
  EXPECT_TRUE(pass(empty.get()).empty());
}

TEST_F(GeometryRender, AQueuedPartIsDrawnInsideItsPassWithTheNodesTransformAndTime) {
  const glm::mat4 world = glm::translate(glm::mat4(1), glm::vec3(1, 2, 3));
  cRefPtr<cNodeGeometry> geometry = node({meshOf(square(0.0f))}, world);
  geometry->animationTimeSet(Base::tTime(1234));
  ASSERT_EQ(pass(geometry.get()).size(), 1u);
  std::vector<std::string> calls;
  bool inside = false;
  for (const std::string& call : renderer->calls()) {
    if (call == "passBegin(0)") inside = true;
    // Keeps the name and drops the arguments: "passBegin(0)" becomes "passBegin". Pushing before
    // the test for passEnd puts the closing call in the list too.
    if (inside) calls.push_back(call.substr(0, call.find('(')));
    if (call == "passEnd(0)") break;
  }
  // The order is the point: transform and time have to be set before the draw that uses them, and
  // all three belong between the pass's begin and end.
  EXPECT_EQ(calls, (std::vector<std::string>{"passBegin", "worldSet", "timeSet", "draw", "passEnd"}));
  const auto worldSet = std::find_if(renderer->calls().begin(), renderer->calls().end(),
                                     [](const std::string& c) { return c.rfind("worldSet", 0) == 0; });
  ASSERT_NE(worldSet, renderer->calls().end());
  // In a row-vector matrix the translation is the last row, so moving by (1, 2, 3) ends the
  // sixteen numbers with 1,2,3,1.
  EXPECT_NE(worldSet->find("1,2,3,1"), std::string::npos) << *worldSet;
  EXPECT_EQ(std::count(renderer->calls().begin(), renderer->calls().end(), "timeSet(1234)"), 1);
}

}  // namespace
}  // namespace Tarnwick::Test
