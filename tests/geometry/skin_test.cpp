// Skin nodes: skinned positions and normals against numpy, through a pass
// and through the kernel into a strided buffer; blend shapes with missing
// and null weights against numpy; the draw with and without bones; the
// material each part is queued with; meshes and palettes that cannot be
// applied; the stored record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "scene/core/index.h"
#include "scene/geometry/node_skin.h"
#include "scene/geometry/triangle_tree.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/geometry/mesh_fixture.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/vector_file.h"
#include "util/stream/stream.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

using Base::cMatrix4;
using Base::cVector4;
using Scene::cMaterial;
using Scene::cNode;
using Scene::cNodeSkin;
using Scene::cRenderContext;
using Scene::tFace;
using Scene::tMorphChannel;
using Scene::tSkinBone;
using Scene::tSkinPart;
using namespace Renderer;
using namespace Util;
using tV = cVector3<float>;
using tIndices = cVector4<unsigned char>;

// Copies the sixteen floats in glm's own storage order, so a translation lands in elements 12 to
// 14. That is where the kernel reads it when it multiplies a point as a row vector, so no
// transpose is needed.
cMatrix4<float> fromGlm(const glm::mat4& m) {
  cMatrix4<float> r;
  std::copy(glm::value_ptr(m), glm::value_ptr(m) + 16, r.m);
  return r;
}

// Nine significant digits are enough for a float to survive the trip through text unchanged, which
// the exact comparisons against golden values rely on. A space goes before each number, so a
// caller can write its key directly in front.
std::string numbers(const float* v, int n) {
  std::ostringstream out;
  out.precision(9);
  for (int i = 0; i < n; ++i) out << " " << v[i];
  return out.str();
}

// Lines "key x y z" of the golden script, by key.
std::vector<tV> goldenVectors(const std::string& text, const std::string& key) {
  // Matching lines keep their order in the text, so entry i of the result belongs to the i-th line
  // with that key, which the tests take to be vertex i.
  std::istringstream lines(text);
  std::vector<tV> out;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string k;
    tV v;
    // A line with fewer than three numbers fails the extraction and is passed over, so keys that
    // carry a single value can share the text with vector lines.
    if (in >> k >> v.x >> v.y >> v.z && k == key) out.push_back(v);
  }
  return out;
}

// The tolerance is relative for expected components above 1 in size and absolute below. With 1e-5,
// an expected 40 allows 4e-4, while an expected 0.1 still allows 1e-5.
void expectNear(const tV& got, const tV& want, float tolerance) {
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], tolerance * std::max(1.0f, std::fabs(want[a]))) << a;
}

// Stream layout of the skinned fixture: dynamic targets first, then the
// bind-pose sources, the weights and the bone indices.
enum : uint32_t { sPosition, sNormal, sBindPosition, sBindNormal, sWeights, sBones };

// Input for one vertex in bind pose. The four indices in bones select palette entries, not bones
// directly: the bone is found as bones[palette[index]].
struct tSkinVertex {
  tV p, n;
  cVector4<float> w;
  tIndices bones;
};

// One triangle per three vertices, with its index list and range.
void trianglesOf(cMesh& mesh) {
  // Integer division drops vertices that do not fill a triangle: 37 vertices give 12 triangles,
  // and the last vertex is in the mesh but in no face.
  const uint32_t n = mesh.vertexCount() / 3;
  mesh.faceCountSet(n);
  for (uint32_t i = 0; i < n; ++i) mesh.faces()[i] = tFace{{3 * i, 3 * i + 1, 3 * i + 2}, 0};
  // Indices are narrowed to 16 bits, so this helper suits meshes of at most 65536 vertices.
  for (uint32_t i = 0; i < 3 * n; ++i) mesh.indices().push_back(uint16_t(i));
  // The last field is the highest vertex used. Without the check for n, an empty mesh would
  // compute 0 - 1 in unsigned arithmetic and claim vertex 4294967295.
  mesh.drawRanges() = {{kPrimitiveTriangles, 0, 3 * n, 0, n ? 3 * n - 1 : 0}};
}

// Builds a mesh whose bind pose, weights and indices are filled while both dynamic targets are
// left unwritten. Tests use this: a target that still reads zero after a pass was not skinned.
cRefPtr<cMesh> skinnedMesh(const std::vector<tSkinVertex>& vertices, uint32_t influences) {
  // The declaration order must follow the stream enum above, because the binding and the tests
  // address streams by those numbers. It starts with no faces; trianglesOf adds them below.
  cRefPtr<cMesh> mesh(new cMesh("Skinned",
                                {streamOf(kValueVector3f, kVertexPosition, true),
                                 streamOf(kValueVector3f, kVertexNormal, true),
                                 streamOf(kValueVector3f, kVertexPosition + 1), streamOf(kValueVector3f, kVertexNormal + 1),
                                 streamOf(kValueVector4f, kVertexWeights), streamOf(kValueVector4uc, kVertexBones)},
                                uint32_t(vertices.size()), 0));
  for (uint32_t i = 0; i < vertices.size(); ++i) {
    *mesh->vertex<tV>(sBindPosition, i) = vertices[i].p;
    *mesh->vertex<tV>(sBindNormal, i) = vertices[i].n;
    *mesh->vertex<cVector4<float>>(sWeights, i) = vertices[i].w;
    *mesh->vertex<tIndices>(sBones, i) = vertices[i].bones;
  }
  trianglesOf(*mesh);
  Scene::tSkinBinding& skin = mesh->skinBinding();
  skin.weightStream = sWeights;
  skin.boneIndexStream = sBones;
  skin.influenceCount = influences;
  // Pairs are written as target first, then source. Swapping them would name the bind pose as the
  // stream to be written.
  skin.positionPairs = {{sPosition, sBindPosition}};
  skin.normalPairs = {{sNormal, sBindNormal}};
  return mesh;
}

// A bone node placed by `world`, its world transform up to date.
cRefPtr<cNode> bone(const char* name, const glm::mat4& world) {
  // No scene updates these nodes, so the world transform is brought up to date here. The tests
  // read worldTransform() directly, both to describe the rig and to build expected matrices.
  cRefPtr<cNode> node(new cNode(name));
  node->transformSet(fromGlm(world));
  node->worldTransformUpdate(Base::tTime(0));
  return node;
}

// Hands its nodes to every pass, as a view's visibility index does.
class cListIndex : public Scene::cIndex {
 public:
  cListIndex() : cIndex("List", 0x7fff) {}
  void nodeAdd(const cRefPtr<cNode>&) override {}
  void nodeRemove(cNode*) override {}
  void nodesClear() override {}
  // Renders the listed nodes without any visibility or enabled check of its own, so whether a
  // disabled node is queued depends on the node and not on this index.
  void collect(cTarget*, cRenderContext* context) override {
    for (cNode* node : nodes) node->render(context, true);
  }
  // Plain pointers that own nothing. The test must keep a node alive for as long as a pass may
  // visit it; pass() replaces the list each time.
  std::vector<cNode*> nodes;
};

// Fixture that wires a recording renderer, camera, list index and view together, so that a test
// can run one real pass over a single node and then inspect the queued items, the renderer calls
// and the vertex buffer contents.
class Skin : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    renderer = new cRecordingRenderer;
    tEffectScript script;
    script.passes.push_back({"Main", cNodeSkin::kLayers, {kVertexPosition}, {}});
    // The names must equal the effect names given as second argument to the materials in these
    // tests. All three share one script with a single pass on the skin layers.
    for (const char* name : {"Paint", "Forced", "Override"}) renderer->effectScriptSet(name, script);
    renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {64, 64}), 0);
    camera = new Scene::cNodeCamera("Camera");
    index = new cListIndex;
    view = new Scene::cView("View");
    view->rendererSet(renderer);
    view->cameraSet(camera);
    view->visibilityIndexSet(index);
    // The view's mask and the script's pass both use the node's layers; the pass run below depends
    // on them agreeing.
    view->layerMaskSet(cNodeSkin::kLayers);
    paint = new cMaterial("Paint", "Paint");
  }
  void TearDown() override {
    // The view holds references to the camera and the index, so it is released first, and all
    // scene objects go before the base fixture tears down. The renderer and target are kept until
    // the fixture object itself is destroyed.
    view.reset();
    index.reset();
    camera.reset();
    paint.reset();
    MeshTest::TearDown();
  }
  // The materials of the items one pass over the node queued, in order.
  std::vector<cMaterial*> pass(cNode* node) {
    index->nodes = {node};
    // Clearing here means that calls() afterwards describes this pass alone, which the draw test
    // depends on when it compares two passes.
    renderer->callsClear();
    EXPECT_TRUE(view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0));
    std::vector<cMaterial*> out;
    // Items are read after the pass has run and give raw material pointers, valid while the test
    // holds the materials. The size of the result doubles as the number of parts queued.
    for (const Scene::tRenderItem& item : view->context().items()) out.push_back(item.material);
    return out;
  }
  static cRecordingVertexBuffer* buffer(cMesh* mesh) {
    // The unchecked cast holds because the fixture's renderer is the recording one. A null buffer
    // stays null through the cast, so callers can test for it.
    return static_cast<cRecordingVertexBuffer*>(mesh->vertexBuffer().get());
  }
  cRefPtr<cRecordingRenderer> renderer;
  cRefPtr<cTarget> target;
  cRefPtr<Scene::cNodeCamera> camera;
  cRefPtr<cListIndex> index;
  cRefPtr<Scene::cView> view;
  cRefPtr<cMaterial> paint;
};

// Three bones, a palette naming the third and the first, six vertices
// weighted over both palette entries in all four influences.
struct tRig {
  std::vector<tSkinVertex> vertices;
  std::vector<tSkinBone> bones;
  // Palette entry 0 means bone 2, "Turned", and entry 1 means bone 0, "Stretched". Bone 1 is not
  // reachable, so code that took vertex indices as bone numbers would pick the wrong matrices.
  std::vector<uint32_t> palette{2, 0};
};

tRig rig() {
  tRig r;
  // glm multiplies on the right, so the innermost call acts last: a point is moved by (4, -1, 2)
  // first and rotated afterwards.
  const glm::mat4 turned = glm::translate(glm::rotate(glm::mat4(1), 0.6f, glm::normalize(glm::vec3(1, 2, 3))),
                                          glm::vec3(4, -1, 2));
  // Here the scale acts first and the move second. The unequal factors 2, 0.5 and 3 make the 3 x 3
  // part differ from its inverse transpose, so confusing the two would show up in the normals.
  const glm::mat4 stretched = glm::scale(glm::translate(glm::mat4(1), glm::vec3(-3, 5, 1)), glm::vec3(2, 0.5f, 3));
  const glm::mat4 offset = glm::translate(glm::mat4(1), glm::vec3(0.5f, 0, -1));
  r.bones = {{bone("Stretched", stretched), fromGlm(offset)},
             {bone("Unused", glm::mat4(1)), cMatrix4<float>()},
             {bone("Turned", turned), fromGlm(glm::rotate(glm::mat4(1), -0.3f, glm::vec3(0, 0, 1)))}};
  // Each row sums to 1, but not within its first weights: row 3 starts with two zeros, so with two
  // influences counted its vertex collapses to zero.
  const float w[6][4] = {{1, 0, 0, 0},       {0.25f, 0.75f, 0, 0}, {0.5f, 0.2f, 0.2f, 0.1f},
                         {0, 0, 0.4f, 0.6f}, {0.1f, 0.2f, 0.3f, 0.4f}, {0.7f, 0.1f, 0.1f, 0.1f}};
  // Entries repeat within a vertex, so their weights must add up. Vertex 2 uses entry 0 with 0.5 +
  // 0.1 and entry 1 with 0.2 + 0.2, giving "Turned" 0.6 and "Stretched" 0.4.
  const tIndices b[6] = {{0, 1, 0, 1}, {1, 0, 1, 0}, {0, 1, 1, 0}, {1, 1, 0, 0}, {0, 0, 1, 1}, {1, 0, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    const tV p(float(i) - 2.5f, 0.5f * float(i * i) - 3.0f, 1.0f - 0.75f * float(i));
    // Scales the normal to unit length. Vertex 4 starts as (0, 1, 2) and is divided by the root of
    // 5. The y component of 1 keeps the length from being zero.
    const tV n = tV(float(i % 3) - 1.0f, 1.0f, 0.5f * float(i)) * (1.0f / std::sqrt(float(i % 3 - 1) * float(i % 3 - 1) + 1.0f + 0.25f * float(i * i)));
    r.vertices.push_back({p, n, {w[i][0], w[i][1], w[i][2], w[i][3]}, b[i]});
  }
  return r;
}

// Writes the rig as the text input of the golden script. The order of numbers is part of that
// format: offset before world for a bone, then position, normal, weights and indices for a vertex.
std::string rigDescription(const tRig& r, uint32_t influences) {
  std::ostringstream out;
  for (const tSkinBone& b : r.bones) {
    // A missing node is replaced by a default matrix, so a bone line holds 32 numbers either way.
    const cMatrix4<float> world = b.bone ? b.bone->worldTransform() : cMatrix4<float>();
    out << "bone" << numbers(b.offset.m, 16) << numbers(world.m, 16) << "\n";
  }
  out << "palette";
  for (uint32_t p : r.palette) out << " " << p;
  out << "\ninfluences " << influences << "\n";
  for (const tSkinVertex& v : r.vertices) {
    out << "vertex" << numbers(&v.p.x, 3) << numbers(&v.n.x, 3) << numbers(&v.w.x, 4);
    // The cast to int prints the index as a number; streaming the unsigned char would emit it as a
    // character.
    for (int k = 0; k < 4; ++k) out << " " << int(v.bones[k]);
    out << "\n";
  }
  return out.str();
}

TEST_F(Skin, SkinnedPositionsAndNormalsMatchNumpyThroughAPassAndIntoAStridedBuffer) {
  const tRig r = rig();
  cRefPtr<cMesh> mesh = skinnedMesh(r.vertices, 4);
  cRefPtr<cNodeSkin> skin(new cNodeSkin("Skin"));
  skin->bonesSet(r.bones);
  skin->partsSet({{mesh, paint, r.palette, {}, 0}});
  ASSERT_TRUE(skin->partSkinned(0));

  const std::string golden4 = golden("skin", rigDescription(r, 4));
  const std::vector<tV> positions = goldenVectors(golden4, "p"), normals = goldenVectors(golden4, "n");
  ASSERT_EQ(positions.size(), 6u) << golden4;

  ASSERT_EQ(pass(skin.get()).size(), 1u);
  cRecordingVertexBuffer* vb = buffer(mesh.get());
  ASSERT_NE(vb, nullptr);
  // One discard for the whole pass: positions and normals are written under the same lock.
  EXPECT_EQ(vb->discards(), 1);
  EXPECT_FALSE(vb->locked());
  for (unsigned i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    expectNear(vb->element<tV>(sPosition, i), positions[i], 1e-5f);
    expectNear(vb->element<tV>(sNormal, i), normals[i], 1e-5f);
  }

  // The kernel alone, into interleaved vertices of 40 bytes: only the
  // twelve bytes of each element change.
  std::vector<cMatrix4<float>> matrices(256, cMatrix4<float>());
  for (size_t k = 0; k < r.palette.size(); ++k) {
    const tSkinBone& b = r.bones[r.palette[k]];
    // Row-vector order: the offset acts first, then the bone's world transform. Slot k follows the
    // palette, so slot 0 holds bone 2 and slot 1 holds bone 0.
    matrices[k] = b.offset * b.bone->worldTransform();
  }
  // Vertex i occupies bytes 40i to 40i + 39 and its position bytes 40i + 8 to 40i + 19. The other
  // 28 bytes must keep the 0xAB fill.
  constexpr int kStride = 40, kAt = 8;
  std::vector<uint8_t> interleaved(6 * kStride, 0xAB);
  mesh->skinVertices(interleaved.data() + kAt, kStride, sBindPosition, matrices.data());
  for (unsigned i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    tV p;
    std::memcpy(&p, interleaved.data() + i * kStride + kAt, sizeof p);
    expectNear(p, positions[i], 1e-5f);
    for (int byte = 0; byte < kStride; ++byte)
      if (byte < kAt || byte >= kAt + 12) {
        EXPECT_EQ(interleaved[i * kStride + byte], 0xAB) << byte;
      }
  }

  // Fewer influences count only the first weights; none gives zeros.
  for (uint32_t influences : {2u, 0u}) {
    SCOPED_TRACE(influences);
    // The count is changed on the mesh without setting the parts again, so the next pass has to
    // read it from the binding. The description must carry the same count for the golden values to
    // match.
    mesh->skinBinding().influenceCount = influences;
    const std::string text = golden("skin", rigDescription(r, influences));
    const std::vector<tV> p = goldenVectors(text, "p"), n = goldenVectors(text, "n");
    ASSERT_EQ(p.size(), 6u);
    ASSERT_EQ(pass(skin.get()).size(), 1u);
    for (unsigned i = 0; i < 6; ++i) {
      // vb was fetched after the first pass, so these reads also rely on later passes refilling
      // that same buffer.
      expectNear(vb->element<tV>(sPosition, i), p[i], 1e-5f);
      expectNear(vb->element<tV>(sNormal, i), n[i], 1e-5f);
      // The near comparison would let tiny residues through; with no influences the result has to
      // be exactly zero.
      if (influences == 0) {
        EXPECT_EQ(vb->element<tV>(sPosition, i), tV(0, 0, 0));
        EXPECT_EQ(vb->element<tV>(sNormal, i), tV(0, 0, 0));
      }
    }
  }
}

TEST_F(Skin, NullAndFlatteningBonesStayFinite) {
  tRig r = rig();
  // A null bone is its offset alone; a bone scaled to nothing along z has
  // no inverse, and its own 3 x 3 part turns the normals.
  r.bones[2].bone = nullptr;
  r.bones[0].bone = bone("Flat", glm::scale(glm::mat4(1), glm::vec3(2, 3, 0)));
  // With one influence, a vertex depends on its first index and first weight alone, which lets the
  // expected values be computed here without the script.
  cRefPtr<cMesh> mesh = skinnedMesh(r.vertices, 1);
  cRefPtr<cNodeSkin> skin(new cNodeSkin("Skin"));
  skin->bonesSet(r.bones);
  skin->partsSet({{mesh, paint, r.palette, {}, 0}});
  ASSERT_EQ(pass(skin.get()).size(), 1u);
  cRecordingVertexBuffer* vb = buffer(mesh.get());
  // The offset of this bone is a pure translation, so the 3 x 3 part of the product is just the
  // scale (2, 3, 0).
  const cMatrix4<float> flat = r.bones[0].offset * r.bones[0].bone->worldTransform();
  for (unsigned i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const tSkinVertex& v = r.vertices[i];
    const tSkinBone& b = r.bones[r.palette[v.bones[0]]];
    const cMatrix4<float> m = b.bone ? flat : b.offset;
    // Vertex 1 uses palette entry 1, the flat bone, with weight 0.25: (-1.5, -2.5, 0.25) is offset
    // to (-1, -2.5, -0.75), flattened to (-2, -7.5, 0) and weighted to (-0.5, -1.875, 0).
    expectNear(vb->element<tV>(sPosition, i), transformPoint(v.p, m) * v.w.x, 1e-5f);
    const tV n = vb->element<tV>(sNormal, i);
    // Dividing by the zero determinant of the flat bone would leave infinities or NaNs here. For
    // vertices on the null bone this is the one check made on the normal.
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
    if (b.bone) {
      // Through the 3 x 3 part: z flattened to 0, x and y scaled by 2 and 3.
      expectNear(n, tV(2 * v.n.x, 3 * v.n.y, 0) * v.w.x, 1e-5f);
    }
  }
}

// Blend shapes: a Vector3f channel fetching two weights over three sources
// and a Short channel fetching four, from a node holding 0.75, -0.4, null.
// The kernel computes x, y and z side by side; each must still be the sum,
// influence by influence, of the weight times the point through the
// matrix, added in the order x m0 + y m4 + z m8 + m12: the same bits for
// every influence count, whatever palette entries the indices reach.
TEST_F(Skin, TheKernelWritesTheBitsOfTheScalarSumForEveryInfluenceCount) {
  // A fixed seed repeats the same data on each run of a build. The order in which the constructor
  // arguments below draw numbers is up to the compiler, which is harmless because the expected
  // sums use the same vertices.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> any(-3.0f, 3.0f);
  // 37 is not a multiple of 4 or 8, so a loop working in blocks of either size has vertices left
  // over at the end.
  std::vector<tSkinVertex> vertices(37);
  for (tSkinVertex& v : vertices) {
    v.p = tV(any(random), any(random), any(random));
    v.w = cVector4<float>(any(random), any(random), any(random), any(random));
    // The casts keep the low byte, so indices range over 0 to 255 and stay within the 256 matrices
    // built below.
    v.bones = tIndices(uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random()));
  }
  std::vector<cMatrix4<float>> matrices(256);
  for (cMatrix4<float>& m : matrices)
    for (float& e : m.m) e = any(random);
  for (uint32_t influences = 0; influences <= 4; ++influences) {
    SCOPED_TRACE(influences);
    cRefPtr<cMesh> mesh = skinnedMesh(vertices, influences);
    // The position takes bytes 4 to 15 of each 20. A store four floats wide would spill into bytes
    // 16 to 19, which are checked further down.
    constexpr int kStride = 20;
    std::vector<uint8_t> out(vertices.size() * kStride, 0xAB);
    mesh->skinVertices(out.data() + 4, kStride, sBindPosition, matrices.data());
    for (size_t i = 0; i < vertices.size(); ++i) {
      const tSkinVertex& v = vertices[i];
      float x = 0.0f, y = 0.0f, z = 0.0f;
      for (uint32_t k = 0; k < influences; ++k) {
        const float* m = matrices[v.bones[k]].m;
        const float w = v.w[k];
        // Float addition is not associative, so regrouping these terms can change the last bits
        // and fail the comparison. The fourth element of each matrix row is random too but must
        // not enter the sum.
        x += w * (v.p.x * m[0] + v.p.y * m[4] + v.p.z * m[8] + m[12]);
        y += w * (v.p.x * m[1] + v.p.y * m[5] + v.p.z * m[9] + m[13]);
        z += w * (v.p.x * m[2] + v.p.y * m[6] + v.p.z * m[10] + m[14]);
      }
      const float want[3] = {x, y, z};
      // Compares bytes rather than values, so even -0 against +0 counts as a difference. With no
      // influences the expected bits are those of +0.
      EXPECT_EQ(std::memcmp(out.data() + i * kStride + 4, want, sizeof want), 0) << i;
      for (int byte : {0, 1, 2, 3, 16, 17, 18, 19}) EXPECT_EQ(out[i * kStride + size_t(byte)], 0xAB) << i;
    }
  }
}

TEST_F(Skin, MorphChannelsBlendAsNumpyWithMissingAndNullWeightsAsZero) {
  const int kOther = kVertexOther;
  cRefPtr<cMesh> mesh(new cMesh("Morph",
                                {streamOf(kValueVector3f, kVertexPosition, true), streamOf(kValueVector3f, kVertexPosition + 1),
                                 streamOf(kValueVector3f, kVertexPosition + 2), streamOf(kValueVector3f, kVertexPosition + 3),
                                 streamOf(kValueShort, kOther, true), streamOf(kValueShort, kOther + 1),
                                 streamOf(kValueShort, kOther + 2), streamOf(kValueShort, kOther + 3)},
                                3, 0));
  // Rows are vertices and columns are sources. The third column meets the null weight, so the 100,
  // -100 and 5 must leave no trace in the result.
  const int16_t shorts[3][3] = {{7, -3, 100}, {-7, 3, -100}, {32767, 32767, 5}};
  std::ostringstream description;
  description << "slots 2 4\nweights 0.75 -0.4 null\n";
  for (uint32_t i = 0; i < 3; ++i) {
    description << "f";
    // s doubles as stream number and starts at 1, which also keeps the divisor s + i above zero.
    for (uint32_t s = 1; s <= 3; ++s) {
      const tV v(0.1f * float(i + s), -1.7f * float(s) + float(i), 3.3f / float(s + i));
      *mesh->vertex<tV>(s, i) = v;
      description << numbers(&v.x, 3);
    }
    description << "\ns";
    for (uint32_t s = 0; s < 3; ++s) {
      *mesh->vertex<int16_t>(5 + s, i) = shorts[i][s];
      description << " " << shorts[i][s];
    }
    description << "\n";
  }
  trianglesOf(*mesh);
  // A channel names its target stream, its sources and one slot per weight it fetches. The first
  // has three sources but two slots, so its last source has no weight. The second fetches a fourth
  // weight that the node does not hold.
  mesh->morphChannels() = {tMorphChannel{0, {1, 2, 3}, {0, 0}}, tMorphChannel{4, {5, 6, 7}, {0, 0, 0, 0}}};

  cRefPtr<cNodeSkin> skin(new cNodeSkin("Skin"));
  skin->weights() = {cValueOf<kValueFloat>::create(0.75f), cValueOf<kValueFloat>::create(-0.4f), nullptr};
  skin->partsSet({{mesh, paint, {}, {}, 0}});
  ASSERT_EQ(pass(skin.get()).size(), 1u);

  const std::string text = golden("morph", description.str());
  const std::vector<tV> blended = goldenVectors(text, "f");
  ASSERT_EQ(blended.size(), 3u) << text;
  std::istringstream in(text);
  std::vector<int> sums;
  // Reads the integer after an "s" key and skips the rest of any other line, so the vector lines
  // do not disturb the sums.
  for (std::string key; in >> key;) {
    if (key == "s") {
      int v;
      in >> v;
      sums.push_back(v);
    } else {
      in.ignore(1000, '\n');
    }
  }
  ASSERT_EQ(sums.size(), 3u);
  cRecordingVertexBuffer* vb = buffer(mesh.get());
  for (unsigned i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // An exact comparison: the blend must give the same float as the script, not merely a close
    // one.
    EXPECT_EQ(vb->element<tV>(0, i), blended[i]) << "single precision, in source order";
    EXPECT_EQ(vb->element<int16_t>(4, i), std::clamp(sums[i], -32768, 32767));
  }
  // 0.75 * 7 is 5.25 and -0.4 * -3 is 1.2, cut to 5 and 1. The mirrored vertex gives -5.25 and
  // -1.2, hence -6; rounding down would give -6 - 2 = -8.
  EXPECT_EQ(sums[0], 5 + 1) << "truncated toward zero";
  EXPECT_EQ(sums[1], -5 - 1);
}

TEST_F(Skin, AMeshWithNothingDynamicIsNeverLocked) {
  cRefPtr<cMesh> mesh(new cMesh("Plain", {streamOf(kValueVector3f, kVertexPosition)}, 3, 0));
  trianglesOf(*mesh);
  cRefPtr<cNodeSkin> skin(new cNodeSkin("Skin"));
  skin->partsSet({{mesh, paint, {}, {}, 0}});
  ASSERT_EQ(pass(skin.get()).size(), 1u);
  ASSERT_NE(buffer(mesh.get()), nullptr);
  // The pass still creates the buffer, but without a dynamic stream there is nothing to refill.
  EXPECT_EQ(buffer(mesh.get())->discards(), 0);
}

TEST_F(Skin, WithBonesTheWorldIsResetWithoutItIsTheNodes) {
  const tRig r = rig();
  cRefPtr<cNodeSkin> skin(new cNodeSkin("Skin"));
  skin->transformSet(fromGlm(glm::translate(glm::mat4(1), glm::vec3(1, 2, 3))));
  skin->worldTransformUpdate(Base::tTime(0));
  skin->animationTimeSet(Base::tTime(77));
  // The part has a palette although the node has no bones yet, so the first pass below draws
  // unskinned.
  skin->partsSet({{skinnedMesh(r.vertices, 4), paint, r.palette, {}, 0}});

  // What the node's draw issued: the calls inside the effect's rendering,
  // with no pass of its own.
  auto drawCalls = [&] {
    std::vector<std::string> calls;
    bool inside = false;
    // Collects what lies strictly between renderBegin and renderEnd: the flag is set after the
    // push, so the opening call is left out. The calls are read afresh each time, so this must
    // follow the pass it describes.
    for (const std::string& call : renderer->calls()) {
      EXPECT_EQ(call.rfind("pass", 0), std::string::npos) << call;
      if (call == "renderEnd()") break;
      if (inside) calls.push_back(call);
      if (call.rfind("renderBegin", 0) == 0) inside = true;
    }
    return calls;
  };
  ASSERT_EQ(pass(skin.get()).size(), 1u);
  std::vector<std::string> calls = drawCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "worldSet(1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1)");
  EXPECT_EQ(calls[1], "timeSet(77)");
  EXPECT_EQ(calls[2].substr(0, 5), "draw(");

  skin->bonesSet(r.bones);
  ASSERT_EQ(pass(skin.get()).size(), 1u);
  calls = drawCalls();
  ASSERT_EQ(calls.size(), 3u);
  // Skinned vertices already include the bones' world transforms. Applying the node's own (1, 2,
  // 3) as well would move them a second time.
  EXPECT_EQ(calls[0], "worldReset()");
  EXPECT_EQ(calls[1], "timeSet(77)");
  EXPECT_EQ(calls[2].substr(0, 5), "draw(");
}

TEST_F(Skin, EveryPartIsQueuedWithTheOverrideElseForcedElseItsOwnEvenDisabled) {
  // Shares the "Paint" effect with the fixture's material, so the two parts can be told apart by
  // material pointer but not by effect.
  cRefPtr<cMaterial> other(new cMaterial("Other", "Paint"));
  cRefPtr<cMaterial> forced(new cMaterial("Forced", "Forced"));
  cRefPtr<cMaterial> override(new cMaterial("Override", "Override"));
  cRefPtr<cMesh> a(new cMesh("A", {streamOf(kValueVector3f, kVertexPosition)}, 3, 0));
  cRefPtr<cMesh> b(new cMesh("B", {streamOf(kValueVector3f, kVertexPosition)}, 3, 0));
  *a->vertex<tV>(0, 1) = tV(1, 2, 3);
  *b->vertex<tV>(0, 2) = tV(-4, 0, 1);
  trianglesOf(*a);
  trianglesOf(*b);
  cRefPtr<cNodeSkin> skin(new cNodeSkin("Skin"));
  skin->partsSet({{a, paint, {}, {}, 0}, {b, other, {}, {}, 0}});
  // The union over both meshes: A spans (0, 0, 0) to (1, 2, 3), its other vertices being zero, and
  // B reaches -4 in x.
  EXPECT_EQ(skin->bounds(), Base::cBounds3<float>(tV(-4, 0, 0), tV(1, 2, 3)));
  EXPECT_EQ(skin->flags() & 0x90u, 0x90u);
  EXPECT_FALSE(a->referenceBoundsTaken());
  EXPECT_EQ(skin->layerMask(), 0x20u);

  skin->disable();
  EXPECT_EQ(pass(skin.get()), (std::vector<cMaterial*>{paint.get(), other.get()}));
  skin->forcedMaterialSet(forced);
  EXPECT_EQ(pass(skin.get()), (std::vector<cMaterial*>{forced.get(), forced.get()}));
  // The forced material is still set here, so the result shows that the view's override wins over
  // it.
  view->overrideMaterialSet(override);
  EXPECT_EQ(pass(skin.get()), (std::vector<cMaterial*>{override.get(), override.get()}));

  Scene::tRayHit hit;
  hit.t = 1e9f;
  Scene::tSphereContact contact;
  contact.distance = 1e9f;
  // Enabled again so that the refusals below cannot be put down to the disabled state. The large
  // starting distances leave room for any nearer hit, and the sphere of radius 100 encloses all
  // the geometry.
  skin->enable();
  EXPECT_FALSE(skin->pick(Base::cRay<float>(tV(0, 0, 10), tV(0, 0, -20)), hit));
  EXPECT_FALSE(skin->collide(Base::cSphere<float>(tV(0, 0, 0), 100.0f), contact));
}

// What a mesh or a palette cannot give is logged once and left out; the
// rest of the part still draws.
TEST_F(Skin, ChannelsAndBindingsThatCannotApplyAreLoggedAndSkipped) {
  const tRig r = rig();
  struct tCase {
    const char* what;
    // Damages the mesh or the palette in one way. It has to run before partsSet, where the part is
    // checked and the error is logged.
    std::function<void(cMesh&, std::vector<uint32_t>&)> spoil;
  };
  // Each case breaks one limit: bones end at 2, palette entries at 1, influences at 4 and streams
  // at 5. The others give a weight stream of the wrong type or a target that is a filled,
  // non-dynamic source.
  const std::vector<tCase> cases = {
      {"palette entry past the bones", [](cMesh&, std::vector<uint32_t>& p) { p[1] = 3; }},
      {"vertex bone past the palette",
       [](cMesh& m, std::vector<uint32_t>&) { m.vertex<tIndices>(sBones, 4)->w = 2; }},
      {"five influences", [](cMesh& m, std::vector<uint32_t>&) { m.skinBinding().influenceCount = 5; }},
      {"weights of three floats",
       [](cMesh& m, std::vector<uint32_t>&) { m.skinBinding().weightStream = sBindPosition; }},
      {"target with data", [](cMesh& m, std::vector<uint32_t>&) { m.skinBinding().positionPairs = {{sBindNormal, sBindPosition}}; }},
      {"target past the streams", [](cMesh& m, std::vector<uint32_t>&) { m.skinBinding().normalPairs = {{9, sBindNormal}}; }},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh mesh per case keeps one damage from carrying over into the next and blurring the
    // count of errors.
    cRefPtr<cMesh> mesh = skinnedMesh(r.vertices, 4);
    std::vector<uint32_t> palette = r.palette;
    c.spoil(*mesh, palette);
    cRefPtr<cNodeSkin> skin(new cNodeSkin("Skin"));
    skin->bonesSet(r.bones);
    cErrorLines errors;
    skin->partsSet({{mesh, paint, palette, {}, 0}});
    EXPECT_EQ(errors.lines.size(), 1u);
    EXPECT_FALSE(skin->partSkinned(0));
    EXPECT_EQ(pass(skin.get()).size(), 1u);
    const cRecordingVertexBuffer* vb = buffer(mesh.get());
    ASSERT_NE(vb, nullptr);
    // Zeros mean that no skinning ran at all. This holds for the bad normal pair too, although its
    // position pair is sound: the binding is dropped as a whole.
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(vb->element<tV>(sPosition, i), tV(0, 0, 0));
  }

  // A Vector4f source blended into a Vector3f target would write past
  // each element: that channel is skipped, the good one still runs.
  cRefPtr<cMesh> mesh(new cMesh("Morph",
                                {streamOf(kValueVector3f, kVertexPosition, true), streamOf(kValueVector4f, kVertexOther),
                                 streamOf(kValueVector3f, kVertexOther + 1), streamOf(kValueVector3f, kVertexNormal, true)},
                                3, 0));
  for (uint32_t i = 0; i < 3; ++i) *mesh->vertex<tV>(2, i) = tV(1, 2, float(i));
  trianglesOf(*mesh);
  // The first channel mixes element types, the second is sound and the third has no sources. One
  // logged line is expected for all three.
  mesh->morphChannels() = {tMorphChannel{0, {1}, {0}}, tMorphChannel{3, {2}, {0}}, tMorphChannel{0, {}, {0}}};
  cRefPtr<cNodeSkin> skin(new cNodeSkin("Skin"));
  skin->weights() = {cValueOf<kValueFloat>::create(2.0f)};
  cErrorLines errors;
  skin->partsSet({{mesh, paint, {}, {}, 0}});
  EXPECT_EQ(errors.lines.size(), 1u);
  ASSERT_EQ(pass(skin.get()).size(), 1u);
  // The single weight 2 doubles the source (1, 2, i), so vertex 2 ends as (2, 4, 4).
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(buffer(mesh.get())->element<tV>(3, i), tV(2, 4, 2.0f * float(i)));
}

TEST_F(Skin, TheStoredRecordKeepsPartsBonesAndWeights) {
  const tRig r = rig();
  cRefPtr<cMesh> mesh = skinnedMesh(r.vertices, 3);
  cRefPtr<cMaterial> forced(new cMaterial("Forced", "Forced"));
  cRefPtr<cNodeSkin> skin(new cNodeSkin("Skin"));
  skin->bonesSet(r.bones);
  // The second part reuses the mesh, has no material and differs in palette and extra values, so
  // both shared and null references go through the record.
  skin->partsSet({{mesh, paint, r.palette, {7, 8, 9}, 0xC0FFEE}, {mesh, nullptr, {1}, {}, 3}});
  skin->forcedMaterialSet(forced);
  skin->weights() = {cValueOf<kValueFloat>::create(0.5f), nullptr, cValueOf<kValueInt>::create(3)};

  cTestFileVector file;
  {
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    serializeObjectWrite(*save, cRefPtr<cSerializable>(skin.get()));
  }
  // Saving left the position at the end of the data, and the same file object is read back, so it
  // has to be rewound. The save stream was already destroyed with its block.
  file.position_ = 0;
  std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
  cRefPtr<cSerializable> object;
  serializeObjectRead(*load, object);
  auto* loaded = dynamic_cast<cNodeSkin*>(object.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->name(), "Skin");
  ASSERT_NE(loaded->forcedMaterial(), nullptr);
  EXPECT_STREQ(loaded->forcedMaterial()->name(), "Forced");
  ASSERT_EQ(loaded->parts().size(), 2u);
  const tSkinPart& first = loaded->parts()[0];
  ASSERT_NE(first.mesh, nullptr);
  EXPECT_TRUE(first.mesh->isEqual(*mesh));
  // Compares pointers, not contents: two equal copies of the mesh would fail here.
  EXPECT_EQ(first.mesh, loaded->parts()[1].mesh) << "one mesh, read once";
  EXPECT_EQ(first.mesh->skinBinding().influenceCount, 3u);
  ASSERT_NE(first.material, nullptr);
  EXPECT_STREQ(first.material->name(), "Paint");
  EXPECT_EQ(first.boneIndices, r.palette);
  EXPECT_EQ(first.auxIndices, (std::vector<uint32_t>{7, 8, 9}));
  EXPECT_EQ(first.auxValue, 0xC0FFEEu);
  EXPECT_EQ(loaded->parts()[1].material, nullptr);
  EXPECT_EQ(loaded->parts()[1].boneIndices, (std::vector<uint32_t>{1}));
  EXPECT_EQ(loaded->parts()[1].auxValue, 3u);
  ASSERT_EQ(loaded->bones().size(), 3u);
  for (size_t b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    ASSERT_NE(loaded->bones()[b].bone, nullptr);
    EXPECT_STREQ(loaded->bones()[b].bone->name(), r.bones[b].bone->name());
    EXPECT_EQ(loaded->bones()[b].offset, r.bones[b].offset);
  }
  EXPECT_EQ(loaded->weights().size(), 3u);
  EXPECT_EQ(loaded->valueArrayFloat(0), 0.5f);
  EXPECT_EQ(loaded->weights()[1], nullptr);
  // A null value and an index past the end both read as 0, and the stored integer 3 is converted
  // to 3.0.
  EXPECT_EQ(loaded->valueArrayFloat(1), 0.0f);
  EXPECT_EQ(loaded->valueArrayFloat(2), 3.0f);
  EXPECT_EQ(loaded->valueArrayFloat(3), 0.0f);
  EXPECT_TRUE(loaded->partSkinned(0)) << "the parts are checked after the bones are read";
  EXPECT_EQ(loaded->flags() & 0x90u, 0x90u);
}

}  // namespace
}  // namespace Tarnwick::Test
