// Meshes on the renderer: buffers made at the first pass that draws them,
// once, with 32-bit indices; copies placed by instance blocks against numpy;
// queueing by material and the debug overlay. What the mesh relies on of
// materials is pinned first.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "scene/core/index.h"
#include "scene/core/node.h"
#include "scene/geometry/instance_block.h"
#include "scene/geometry/mesh.h"
#include "scene/material/material.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/geometry/mesh_fixture.h"
#include "tests/support/list_index.h"
#include "tests/support/recording_renderer.h"

namespace Tarnwick::Test {
namespace {

using Base::cColour;
using Base::cMatrix4;
using Scene::cInstanceBlock;
using Scene::cMaterial;
using Scene::cNode;
using Scene::cRenderContext;
using Scene::tFace;
using Scene::tRenderItem;
using namespace Renderer;
using namespace Util;

// The layer number as a mask bit. SetUp gives the same bit to the scripted effect pass and to the
// view's layer mask, so that parts using the "Paint" effect land in a layer the view draws.
constexpr unsigned kFrontToBack = 1u << kLayerFrontToBack;

// Draws part 0 of itself: one mesh with one material.
class cPartNode : public cNode {
 public:
  // Both arguments are kept by reference count, so the mesh and material stay alive as long as the
  // node does, even after a test drops its own pointers.
  cPartNode(cMesh* mesh, cMaterial* material) : cNode("Part"), mesh_(mesh), material_(material) {}
  // Queueing goes through the mesh's submit; the pass later hands the queued item back to draw
  // below, which returns it to the mesh.
  void render(cRenderContext* context, bool) override { mesh_->submit(context, this, 0, material_.get()); }
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override {
    mesh_->draw(context, item, layerBit, pass);
  }
  cRefPtr<cMesh> mesh_;
  cRefPtr<cMaterial> material_;
};

// Can refuse vertex or index buffers; keeps the vertex count of every
// vertex-buffer request, refused or not.
class cRefusingRenderer : public cRecordingRenderer {
 public:
  // The request is noted before the refusal is decided. A refused call never reaches the
  // recorder's own log, so vertexRequests is the one place where it can be counted.
  void vertexBufferCreate(cRefPtr<cVertexBuffer>& out, const std::vector<tVertexStream>& format, int count) override {
    vertexRequests.push_back(count);
    // Cleared first, so a refusal leaves the caller with null whatever the pointer held before.
    out = nullptr;
    if (!refuseVertices) cRecordingRenderer::vertexBufferCreate(out, format, count);
  }
  void indexBufferCreate(cRefPtr<cIndexBuffer>& out, int unused, int count, bool wide) override {
    // The recorder runs first and the result is dropped afterwards. A refused index buffer
    // therefore still counts in callCount("indexBufferCreate"), unlike a refused vertex buffer.
    cRecordingRenderer::indexBufferCreate(out, unused, count, wide);
    if (refuseIndices) out = nullptr;
  }
  bool refuseVertices = false;
  bool refuseIndices = false;
  std::vector<int> vertexRequests;
};

// Sets up one view over a list index that holds a single node, with a camera, a 64 x 64 offscreen
// target and a renderer that knows one effect, "Paint". Tests either run whole passes or call
// validate on the mesh directly.
class MeshRender : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    renderer = new cRefusingRenderer;
    tEffectScript script;
    script.passes.push_back({"Main", kFrontToBack, {kVertexPosition}, {}});
    // The script has to be known before the first validate of a material that names "Paint"; a
    // material asks for its effect there, not when it is constructed.
    renderer->effectScriptSet("Paint", script);
    renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {64, 64}), 0);
    camera = new Scene::cNodeCamera("Camera");
    index = new cListIndex;
    view = new Scene::cView("View");
    view->rendererSet(renderer);
    view->cameraSet(camera);
    view->visibilityIndexSet(index);
    view->layerMaskSet(kFrontToBack);
    // The first argument names the material, the second the effect it asks the renderer for.
    paint = new cMaterial("Paint", "Paint");
  }
  void TearDown() override {
    // The node goes first, since it holds references to the last mesh and material; then the rest
    // is let go before the base fixture is torn down.
    node.reset();
    view.reset();
    index.reset();
    camera.reset();
    paint.reset();
    // These switches are static and apply to all meshes, so one left on would add overlay lines to
    // the tests that run afterwards.
    Scene::cMesh::debugNormals = Scene::cMesh::debugVertexNumbers = Scene::cMesh::debugTangents = false;
    MeshTest::TearDown();
  }
  // One pass over a node drawing `mesh` with `material` (the paint unless
  // another is given).
  bool pass(cMesh* mesh, cMaterial* material = nullptr) {
    // The node is kept while the mesh stays the same, so `material` counts only on the first call
    // for a mesh. The old node's reference also keeps its mesh alive here, so a new mesh cannot
    // share its address and be taken for it.
    if (!node || node->mesh_ != mesh) node = new cPartNode(mesh, material ? material : paint.get());
    index->nodes = {node.get()};
    // The context belongs to the view, which lets a test look at the queued items after the pass.
    return view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0);
  }
  cRecordingVertexBuffer* vertices(cMesh* mesh) {
    // The cast holds because the buffers in these tests come from the recording renderer; a null
    // buffer stays null.
    return static_cast<cRecordingVertexBuffer*>(mesh->vertexBuffer().get());
  }
  // Record lines equal to `line`.
  int lines(const std::string& line) const {
    // Compares the whole line with its arguments, where callCount goes by the name of the call
    // alone.
    return int(std::count(renderer->calls().begin(), renderer->calls().end(), line));
  }
  cRecordingIndexBuffer* indices(cMesh* mesh) { return static_cast<cRecordingIndexBuffer*>(mesh->indexBuffer().get()); }

  cRefPtr<cRefusingRenderer> renderer;
  cRefPtr<cTarget> target;
  cRefPtr<Scene::cNodeCamera> camera;
  cRefPtr<cListIndex> index;
  cRefPtr<Scene::cView> view;
  cRefPtr<cMaterial> paint;
  cRefPtr<cPartNode> node;
};

// Builds the 16-bit list and its one range from the faces, as the build
// pipeline does.
void indicesBuild(cMesh& mesh) {
  // Starting from the largest and smallest values lets the first index set both ends. Without
  // faces the range keeps low above high and a count of 0.
  uint32_t low = 0xFFFFFFFFu, high = 0;
  mesh.indices().clear();
  for (const tFace& face : mesh.faces()) {
    for (uint32_t i : face.indices) {
      // The cast keeps the low 16 bits, so 65536 is stored as 0 and 65537 as 1, while low and high
      // below still follow the full number.
      mesh.indices().push_back(uint16_t(i));
      low = std::min(low, i);
      high = std::max(high, i);
    }
  }
  // For the quad this gives first 0, count 6 and vertices 0 to 3.
  mesh.drawRanges() = {{kPrimitiveTriangles, 0, uint32_t(mesh.indices().size()), low, high}};
}

// A quad of two faces with positions, normals and colours.
cRefPtr<cMesh> quad() {
  // Tests address these streams by number: 0 is the position, 1 the normal, 2 the colour.
  cRefPtr<cMesh> mesh(new cMesh("Quad",
                                {streamOf(kValueVector3f, kVertexPosition), streamOf(kValueVector3f, kVertexNormal),
                                 streamOf(kValueColour, kVertexColour)},
                                4, 2));
  const cVector3<float> corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // The vertex number goes into the colour, so each vertex can be told apart once it is in a
  // buffer.
  for (uint32_t i = 0; i < 4; ++i) {
    *mesh->vertex<cVector3<float>>(0, i) = corners[i];
    *mesh->vertex<cVector3<float>>(1, i) = {0, 0, 1};
    *mesh->vertex<cColour>(2, i) = cColour(uint8_t(i), 2, 3, 255);
  }
  // The faces share the edge from 0 to 2, which makes the index list 0 1 2 0 2 3.
  mesh->faces() = {tFace{{0, 1, 2}, 0}, tFace{{0, 2, 3}, 0}};
  indicesBuild(*mesh);
  return mesh;
}

TEST_F(MeshRender, MaterialsAsTheMeshUsesThem) {
  // Constructing the material in SetUp is enough to put it on the scene's list.
  const auto materials = scene->materials();
  EXPECT_NE(std::find(materials.begin(), materials.end(), paint.get()), materials.end());
  EXPECT_EQ(paint->effect(), nullptr);
  paint->validate(renderer.get());
  ASSERT_NE(paint->effect(), nullptr);
  EXPECT_STREQ(paint->effect()->name(), "Paint");
  // A material that already has its effect asks for nothing, so the request count stays at 1.
  // Invalidating drops the effect, and the next validate makes the second request.
  paint->validate(renderer.get());
  EXPECT_EQ(renderer->effectRequests().size(), 1u);
  paint->invalidate(renderer.get());
  EXPECT_EQ(paint->effect(), nullptr);
  paint->validate(renderer.get());
  EXPECT_EQ(renderer->effectRequests().size(), 2u);
  // No effect of that name: the material stays without one.
  cRefPtr<cMaterial> unknown(new cMaterial("Unknown", "Unknown"));
  unknown->validate(renderer.get());
  EXPECT_EQ(unknown->effect(), nullptr);
  // The layer bit is there even without an effect, so the mask does not tell a drawable material
  // from one that found nothing.
  EXPECT_EQ(unknown->layerMask() & kFrontToBack, kFrontToBack);
}

TEST_F(MeshRender, APlainMeshDrawsItsIndicesWidenedOnceWithOneCopy) {
  cRefPtr<cMesh> mesh = quad();
  ASSERT_TRUE(pass(mesh.get()));
  // Three streams of four vertices, and six indices with the wide flag set although the mesh's own
  // list is 16-bit.
  EXPECT_EQ(lines("vertexBufferCreate(3, 4)"), 1);
  EXPECT_EQ(lines("indexBufferCreate(6, true)"), 1);
  // A mesh that is not instanced counts as one copy, which is also the repeat of its draw below.
  EXPECT_EQ(mesh->instanceCount(), 1);
  ASSERT_NE(indices(mesh.get()), nullptr);
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(indices(mesh.get())->index(i), mesh->indices()[i]);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(vertices(mesh.get())->element<cVector3<float>>(0, i), *mesh->vertex<cVector3<float>>(0, i));
    EXPECT_EQ(vertices(mesh.get())->element<cColour>(2, i), *mesh->vertex<cColour>(2, i));
  }
  ASSERT_EQ(renderer->draws().size(), 1u);
  EXPECT_EQ(renderer->draws()[0].repeat, 1);
  EXPECT_EQ(renderer->draws()[0].ranges, mesh->drawRanges());
  EXPECT_EQ(renderer->draws()[0].indices, mesh->indexBuffer().get());

  // Draws add up over the test because the log is never cleared: the second pass adds a draw but
  // no buffer, and the pass after invalidate adds one of each.
  ASSERT_TRUE(pass(mesh.get()));
  EXPECT_EQ(renderer->callCount("vertexBufferCreate"), 1);
  EXPECT_EQ(renderer->draws().size(), 2u);
  mesh->invalidate(renderer.get());
  EXPECT_FALSE(mesh->vertexBuffer() || mesh->indexBuffer());
  ASSERT_TRUE(pass(mesh.get()));
  EXPECT_EQ(renderer->callCount("vertexBufferCreate"), 2);
  EXPECT_EQ(renderer->draws().size(), 3u);
}

TEST_F(MeshRender, SeventyThousandVerticesDrawEveryFaceWith32BitIndices) {
  // More than the 65536 vertices that 16 bits can number, so the stored list is wrong for the
  // upper faces and the right corners have to come from the faces.
  constexpr uint32_t kVertices = 70000;
  cRefPtr<cMesh> mesh(new cMesh("Big", {streamOf(kValueVector3f, kVertexPosition)}, kVertices, kVertices - 2));
  // Face f starts at vertex f, so index 3 * f in the buffer must read f. That makes any place in
  // the list easy to check.
  for (uint32_t f = 0; f + 2 < kVertices; ++f) mesh->faces()[f] = tFace{{f, f + 1, f + 2}, 0};
  for (uint32_t i = 0; i < kVertices; ++i) *mesh->vertex<cVector3<float>>(0, i) = {float(i), 0, 0};
  indicesBuild(*mesh);
  ASSERT_TRUE(pass(mesh.get()));
  const cRecordingIndexBuffer* ib = indices(mesh.get());
  ASSERT_NE(ib, nullptr);
  ASSERT_TRUE(ib->wide());
  ASSERT_EQ(ib->indexCount(), int(3 * (kVertices - 2)));
  // Mismatches are summed, so a broken buffer gives one failure instead of up to 209994.
  uint32_t wrong = 0;
  for (uint32_t f = 0; f < mesh->faceCount(); ++f)
    for (int c = 0; c < 3; ++c) wrong += ib->index(3 * f + unsigned(c)) != mesh->faces()[f].indices[c];
  EXPECT_EQ(wrong, 0u);
  // The last number that fits 16 bits and the first that does not. With the 16-bit list widened as
  // it stands, the second would read 0.
  EXPECT_EQ(ib->index(3 * 65535), 65535u);
  EXPECT_EQ(ib->index(3 * 65536), 65536u);
  // The file keeps the 16-bit list as it is.
  EXPECT_EQ(mesh->indices()[3 * 65536], 0u);
  ASSERT_EQ(renderer->draws().size(), 1u);
  // The range counts indices, 3 * 69998 = 209994, while the statistics below count triangles,
  // 69998.
  EXPECT_EQ(renderer->draws()[0].ranges[0].count, 3 * (kVertices - 2));
  tRenderStatistics statistics;
  renderer->statisticsGet(statistics);
  EXPECT_EQ(statistics.primitives, int(kVertices - 2));
}

TEST_F(MeshRender, WhatIsMissingDecidesWhetherBuffersAreMadeAndDrawn) {
  const struct {
    const char* what;
    std::function<void(cMesh&)> change;
    // Whether a vertex buffer is expected after the pass; none of the cases may lead to a draw.
    bool buffers;
  } cases[] = {
      {"no faces", [](cMesh& m) { m.faceCountSet(0), m.indices().clear(), m.drawRanges().clear(); }, false},
      {"no vertices", [](cMesh& m) { m.vertexCountSet(0); }, false},
      {"faces never built", [](cMesh& m) { m.indices().clear(), m.drawRanges().clear(); }, true},
      {"disabled", [](cMesh& m) { m.disable(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh quad for each case, so that one change cannot carry over into the next; pass makes a
    // new node for it as well.
    cRefPtr<cMesh> mesh = quad();
    c.change(*mesh);
    renderer->callsClear();
    // The pass succeeds even though it has nothing to draw.
    ASSERT_TRUE(pass(mesh.get()));
    EXPECT_EQ(bool(mesh->vertexBuffer()), c.buffers);
    EXPECT_EQ(renderer->callCount("draw"), 0);
    if (c.buffers) {
      // The two faces are still there, yet the index buffer is asked for with length 0: its size
      // follows the built index list, not the faces.
      EXPECT_EQ(lines("indexBufferCreate(0, true)"), 1);
    }
  }
}

TEST_F(MeshRender, AFailedBufferIsNotRetriedUntilInvalidated) {
  cRefPtr<cMesh> mesh = quad();
  renderer->refuseVertices = true;
  ASSERT_TRUE(pass(mesh.get()));
  ASSERT_TRUE(pass(mesh.get()));
  // Two passes, one request: the failure is remembered. Without a vertex buffer the index buffer
  // is not even asked for.
  EXPECT_EQ(renderer->vertexRequests, std::vector<int>{4});
  EXPECT_EQ(renderer->callCount("indexBufferCreate"), 0);
  EXPECT_EQ(renderer->callCount("draw"), 0);

  // Without an index buffer the vertex buffer stays, unfilled and undrawn.
  renderer->refuseVertices = false;
  renderer->refuseIndices = true;
  // Invalidating also forgets the earlier failure, which is what lets the next pass try again.
  mesh->invalidate(renderer.get());
  ASSERT_TRUE(pass(mesh.get()));
  ASSERT_TRUE(pass(mesh.get()));
  EXPECT_EQ(renderer->callCount("indexBufferCreate"), 1);
  ASSERT_NE(vertices(mesh.get()), nullptr);
  // Vertex 1 has the colour (1, 2, 3, 255) in the mesh, so a default colour here shows that
  // nothing was copied.
  EXPECT_EQ(vertices(mesh.get())->element<cColour>(2, 1), cColour());
  EXPECT_EQ(renderer->callCount("draw"), 0);
}

TEST_F(MeshRender, APartWhoseMaterialHasNoEffectIsNotQueued) {
  cRefPtr<cMesh> mesh = quad();
  cRefPtr<cMaterial> plain(new cMaterial("Plain", "NoSuchEffect"));
  ASSERT_TRUE(pass(mesh.get(), plain.get()));
  // The buffers are made before the material decides anything, so they exist although the part
  // never reaches the queue.
  EXPECT_TRUE(mesh->vertexBuffer());
  EXPECT_EQ(renderer->effectRequests().size(), 1u);
  EXPECT_TRUE(view->context().items().empty());
  EXPECT_EQ(renderer->callCount("draw"), 0);
}

// ---- instance copies ----

std::string vectorLine(const char* key, const cVector3<float>& v) {
  std::ostringstream out;
  // Nine significant digits are enough to bring a float back exactly from text.
  out.precision(9);
  out << key << " " << v.x << " " << v.y << " " << v.z << "\n";
  return out.str();
}

// The block as the golden script reads it.
std::string blockLine(const cInstanceBlock& b) {
  // The golden script reads these numbers by position: the box, the 16 matrix entries, the six
  // range vectors, then the fixed flag and the counts. A change in order here has to be made there
  // too.
  std::ostringstream out;
  out.precision(9);
  out << "block";
  for (const cVector3<float>& v : {b.mBounding().min, b.mBounding().max}) out << " " << v.x << " " << v.y << " " << v.z;
  for (float e : b.mTransform().m) out << " " << e;
  for (const cVector3<float>& v : {b.mTranslateMin(), b.mTranslateMax(), b.mRotateMin(), b.mRotateMax(),
                                   b.mScaleMin(), b.mScaleMax()})
    out << " " << v.x << " " << v.y << " " << v.z;
  out << " " << int(b.mFixedCount()) << " " << b.mObjects().x << " " << b.mObjects().y << " " << b.mObjects().z << "\n";
  return out.str();
}

TEST_F(MeshRender, InstanceBlocksPlaceCopiesAsNumpyDoesAndAgainAlike) {
  cRefPtr<cMesh> mesh = quad();
  // The size of one grid cell comes from this box: 1 x 1 x 0.5.
  mesh->referenceBoundsSet({{0, 0, 0}, {1, 1, 0.5f}});
  // A fixed grid of 2 x 1 x 2 under a turned and moved block transform, and
  // a grid that the box's size decides (2 x 2 x 1).
  cRefPtr<cInstanceBlock> fixed(new cInstanceBlock);
  fixed->mBoundingSet({{-4, 0, 0}, {4, 2, 6}});
  fixed->mFixedCountSet(true);
  // A count of 0 acts as 1, so this grid holds 2 * 1 * 2 = 4 copies.
  fixed->mObjectsSet({2, 0, 2});
  fixed->mTranslateMinSet({-0.5f, 0, 0});
  fixed->mTranslateMaxSet({0.5f, 1, 0});
  fixed->mRotateMinSet({0, 0, 0});
  fixed->mRotateMaxSet({0.5f, 3.0f, 1.0f});
  fixed->mScaleMinSet({1, 1, 1});
  fixed->mScaleMaxSet({2, 1.5f, 1});
  // The last four entries hold the move by (10, 20, 30); the upper part is a quarter turn about y.
  fixed->mTransformSet(cMatrix4<float>(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 20, 30, 1));
  cRefPtr<cInstanceBlock> sized(new cInstanceBlock);
  // At scale 1 the quotients 1.9 / 1, 2.2 / 1 and 0.4 / 0.5 = 0.8 give the counts 2, 2 and 1.
  sized->mBoundingSet({{0, 0, 0}, {1.9f, 2.2f, 0.4f}});
  sized->mScaleMinSet({1, 1, 1});
  sized->mScaleMaxSet({1, 1, 1});

  std::string description = "reference 0 0 0 1 1 0.5\n" + blockLine(*fixed) + blockLine(*sized);
  for (uint32_t i = 0; i < 4; ++i) description += vectorLine("p", *mesh->vertex<cVector3<float>>(0, i));
  for (uint32_t i = 0; i < 4; ++i) description += vectorLine("n", *mesh->vertex<cVector3<float>>(1, i));
  std::istringstream expected(golden("copies", description));
  std::vector<cVector3<float>> positions, normals;
  for (std::string key; expected >> key;) {
    cVector3<float> v;
    expected >> v.x >> v.y >> v.z;
    (key == "p" ? positions : normals).push_back(v);
  }
  ASSERT_EQ(positions.size(), 8u * 4);  // four copies in each block

  std::vector<cVector3<float>> first;
  // The second round has to repeat the first to the last bit, while numpy is matched within a
  // tolerance.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    mesh->instancedSet(true);
    // Making the buffers empties the block list, so the blocks are handed over again in each
    // round.
    mesh->instanceBlocks() = {fixed, sized};
    mesh->invalidate(renderer.get());
    mesh->validate(renderer.get());
    EXPECT_TRUE(mesh->instanceBlocks().empty());
    ASSERT_EQ(mesh->instanceCount(), 8);
    const cRecordingVertexBuffer* vb = vertices(mesh.get());
    ASSERT_EQ(vb->vertexCount(), 32);
    std::vector<cVector3<float>> placed;
    for (unsigned v = 0; v < 32; ++v) {
      SCOPED_TRACE(v);
      const cVector3<float> p = vb->element<cVector3<float>>(0, v), n = vb->element<cVector3<float>>(1, v);
      placed.push_back(p);
      for (int a = 0; a < 3; ++a) {
        // The tolerance grows with the size of the value: 1e-4 up to 1, and 0.003 at 30.
        EXPECT_NEAR(p[a], positions[v][a], 1e-4f * std::max(1.0f, std::fabs(positions[v][a])));
        EXPECT_NEAR(n[a], normals[v][a], 1e-5f);
      }
      // Copies lie one after another, four vertices each, so v % 4 is the source vertex. Colours
      // are copied unchanged.
      EXPECT_EQ(vb->element<cColour>(2, v), *mesh->vertex<cColour>(2, v % 4));
    }
    if (round == 0) {
      first = placed;
    } else {
      EXPECT_EQ(placed, first);
    }
    const cRecordingIndexBuffer* ib = indices(mesh.get());
    ASSERT_EQ(ib->indexCount(), 48);
    // Each copy repeats the six indices, moved up by four vertices: index 6 reads 0 + 4 = 4 and
    // index 47 reads 3 + 4 * 7 = 31.
    for (unsigned i = 0; i < 48; ++i) EXPECT_EQ(ib->index(i), mesh->indices()[i % 6] + 4 * (i / 6));
  }
  // The draw repeats each range once per copy.
  mesh->instancedSet(true);
  mesh->instanceBlocks() = {fixed};
  mesh->invalidate(renderer.get());
  ASSERT_TRUE(pass(mesh.get()));
  ASSERT_EQ(renderer->draws().size(), 1u);
  EXPECT_EQ(renderer->draws()[0].repeat, 4);
}

TEST_F(MeshRender, AFixedTwoByOneByOneBlockGivesItsTwoGoldenCopies) {
  cRefPtr<cMesh> mesh = quad();
  mesh->referenceBoundsSet({{0, 0, 0}, {1, 1, 0}});
  cRefPtr<cInstanceBlock> block(new cInstanceBlock);
  block->mBoundingSet({{2, 0, -1}, {8, 1, 1}});
  block->mFixedCountSet(true);
  // The counts are given outright, so the flat reference box, which has no depth in z, does not
  // have to decide them.
  block->mObjectsSet({2, 1, 1});
  block->mTranslateMaxSet({0.25f, 0, 0.5f});
  block->mRotateMaxSet({0, 0, 1.5f});
  block->mScaleMinSet({1, 1, 1});
  block->mScaleMaxSet({1.5f, 1.5f, 1});

  std::string description = "reference 0 0 0 1 1 0\n" + blockLine(*block);
  for (uint32_t i = 0; i < 4; ++i) description += vectorLine("p", *mesh->vertex<cVector3<float>>(0, i));
  for (uint32_t i = 0; i < 4; ++i) description += vectorLine("n", *mesh->vertex<cVector3<float>>(1, i));
  std::istringstream expected(golden("copies", description));
  std::vector<cVector3<float>> positions;
  for (std::string key; expected >> key;) {
    cVector3<float> v;
    expected >> v.x >> v.y >> v.z;
    // The script's output carries the normals too; this test compares positions alone.
    if (key == "p") positions.push_back(v);
  }
  ASSERT_EQ(positions.size(), 8u);
  mesh->instancedSet(true);
  mesh->instanceBlocks() = {block};
  mesh->validate(renderer.get());
  ASSERT_EQ(mesh->instanceCount(), 2);
  const cRecordingVertexBuffer* vb = vertices(mesh.get());
  ASSERT_EQ(vb->vertexCount(), 8);
  for (unsigned v = 0; v < 8; ++v) {
    SCOPED_TRACE(v);
    const cVector3<float> p = vb->element<cVector3<float>>(0, v);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(p[a], positions[v][a], 1e-4f * std::max(1.0f, std::fabs(positions[v][a])));
  }
  // The second copy starts half the box further along x.
  EXPECT_GT(vb->element<cVector3<float>>(0, 4).x - vb->element<cVector3<float>>(0, 0).x, 2.0f);
}

TEST_F(MeshRender, CopyCountsStayInRange) {
  cRefPtr<cMesh> mesh = quad();
  renderer->refuseVertices = true;  // the counts are all this test reads
  auto copies = [&](const std::vector<cRefPtr<cInstanceBlock>>& blocks) {
    mesh->instancedSet(true);
    mesh->instanceBlocks() = blocks;
    // Needed before each count: the refused buffer of the last call would otherwise keep validate
    // from trying again.
    mesh->invalidate(renderer.get());
    mesh->validate(renderer.get());
    return mesh->instanceCount();
  };
  // An empty reference box: the cell is -infinity, the quotients NaN or 0.
  cRefPtr<cInstanceBlock> block(new cInstanceBlock);
  block->mBoundingSet({{0, 0, 0}, {5, 5, 5}});
  EXPECT_EQ(copies({block}), 1);
  block->mBoundingSet({});
  EXPECT_EQ(copies({block}), 1);
  block->mFixedCountSet(true);
  EXPECT_EQ(copies({block}), 1);  // fixed (0, 0, 0)
  block->mObjectsSet({3, -2, 2});
  // The -2 acts as 1, so the block gives 3 * 1 * 2 = 6 copies. The null entry is skipped, and a
  // block listed twice counts twice.
  EXPECT_EQ(copies({block, nullptr, block}), 12);
  // An instanced mesh without blocks has no copies at all, unlike a mesh that is not instanced.
  EXPECT_EQ(copies({}), 0);
  // Past the int range: the counts clamp and the copies stop at the budget.
  block->mObjectsSet({0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF});
  const int budget = copies({block});
  EXPECT_GT(budget, 1000);
  // All copies together stay within 2^24 vertices, at most 4194304 copies of the quad. The product
  // is taken in 64 bits so that the check itself cannot overflow.
  EXPECT_LE(int64_t(budget) * 4, int64_t(1) << 24);
  mesh->referenceBoundsSet({{0, 0, 0}, {1e-30f, 1e-30f, 1e-30f}});
  block->mFixedCountSet(false);
  // A box 2e30 wide over a cell of 1e-30 is 2e60, beyond the range of a float, and must end at the
  // same budget.
  block->mBoundingSet({{-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f}});
  EXPECT_EQ(copies({block}), budget);
  // The request covers the vertices of all copies, and is noted although it is refused.
  EXPECT_EQ(renderer->vertexRequests.back(), 4 * budget);
  // Without instancing the blocks wait: one untransformed copy.
  mesh->instancedSet(false);
  mesh->instanceBlocks() = {block};
  mesh->invalidate(renderer.get());
  mesh->validate(renderer.get());
  EXPECT_EQ(mesh->instanceCount(), 1);
}

TEST_F(MeshRender, TheDebugOverlayDrawsNormalsNumbersAndTangentFrames) {
  cRefPtr<cMesh> mesh(new cMesh("Framed",
                                {streamOf(kValueVector3f, kVertexPosition), streamOf(kValueVector3f, kVertexNormal),
                                 streamOf(kValueVector3f, kVertexTangent), streamOf(kValueVector3f, kVertexBiNormal)},
                                3, 1));
  for (uint32_t i = 0; i < 3; ++i) {
    *mesh->vertex<cVector3<float>>(0, i) = {float(i), 0, 0};
    *mesh->vertex<cVector3<float>>(1, i) = {0, 1, 0};
    *mesh->vertex<cVector3<float>>(2, i) = {1, 0, 0};
    *mesh->vertex<cVector3<float>>(3, i) = {0, 0, 1};
  }
  mesh->faces()[0] = tFace{{0, 1, 2}, 0};
  indicesBuild(*mesh);
  ASSERT_TRUE(pass(mesh.get()));
  EXPECT_EQ(renderer->callCount("lineDraw"), 0);

  // The overlay is drawn along with the mesh, so turning it on takes effect at the next pass
  // without invalidating.
  Scene::cMesh::debugNormals = true;
  renderer->callsClear();
  ASSERT_TRUE(pass(mesh.get()));
  EXPECT_EQ(renderer->callCount("lineDraw"), 3);
  // A line runs ten units along the normal: from vertex 2 at (2, 0, 0) along (0, 1, 0) to (2, 10,
  // 0).
  EXPECT_EQ(lines("lineDraw((2,0,0), (2,10,0), (255,255,255,255))"), 1)
      << ::testing::PrintToString(renderer->calls());

  Scene::cMesh::debugNormals = false;
  Scene::cMesh::debugVertexNumbers = true;
  Scene::cMesh::debugTangents = true;
  renderer->callsClear();
  ASSERT_TRUE(pass(mesh.get()));
  // Each number takes two screen lines and one text, so three vertices give six and three.
  EXPECT_EQ(renderer->callCount("lineDrawScreen"), 6);
  EXPECT_EQ(renderer->callCount("textDrawScreen"), 3);
  // Tangent, binormal and their cross product at each vertex.
  EXPECT_EQ(renderer->callCount("lineDraw"), 9);
  // Tangent (1, 0, 0) cross binormal (0, 0, 1) is (0, -1, 0), opposite to the stored normal, which
  // shows that this line comes from the cross product and not from the normal stream.
  EXPECT_EQ(lines("lineDraw((1,0,0), (1,-10,0), (0,0,255,255))"), 1);
}

}  // namespace
}  // namespace Tarnwick::Test
