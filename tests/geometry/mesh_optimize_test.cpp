// The mesh build pipeline: repeated faces and equal vertices of a seeded
// soup counted against numpy, T-junction cracks closed beside a quad, the
// low quality leaving vertex data alone, first-use numbering, and a mesh too
// wide for 16-bit indices drawn whole after optimising.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "scene/geometry/mesh.h"
#include "tests/geometry/mesh_fixture.h"
#include "tests/support/recording_renderer.h"

namespace Tarnwick::Test {
namespace {

using Base::cVector2;
using Scene::tFace;
using namespace Renderer;
using namespace Util;

using tV3 = cVector3<float>;
using tV2 = cVector2<float>;

class MeshOptimize : public MeshTest {
 protected:
  // Position, normal and texture coordinates, then a dynamic stream that a
  // skin would write.
  cRefPtr<cMesh> meshOf(uint32_t vertices, uint32_t faces) {
    return new cMesh("M",
                     {streamOf(kValueVector3f, kVertexPosition), streamOf(kValueVector3f, kVertexNormal),
                      streamOf(kValueVector2f, kVertexTexture), streamOf(kValueVector3f, kVertexOther, true)},
                     vertices, faces);
  }
  static tV3& position(cMesh& m, uint32_t i) { return *m.vertex<tV3>(0, i); }
  static tV3& normal(cMesh& m, uint32_t i) { return *m.vertex<tV3>(1, i); }
  static tV2& uv(cMesh& m, uint32_t i) { return *m.vertex<tV2>(2, i); }

  // Every stream element of each face corner, face by face.
  static std::vector<float> cornerData(cMesh& m) {
    std::vector<float> out;
    for (const tFace& face : m.faces()) {
      for (uint32_t i : face.indices) {
        const tV3 p = position(m, i), n = normal(m, i);
        const tV2 t = uv(m, i);
        out.insert(out.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
      }
    }
    return out;
  }
};

TEST_F(MeshOptimize, SoupRepeatsAndEqualVerticesMatchNumpy) {
  // Values on a coarse grid so that rows and faces repeat often; repeated
  // faces are added in rotated and in reversed order.
  std::mt19937 random(1234);
  auto pick = [&](int n) { return float(int(random() % unsigned(n))) * 0.25f; };
  constexpr uint32_t kVertices = 900, kFaces = 700;
  cRefPtr<cMesh> mesh = meshOf(kVertices, kFaces);
  for (uint32_t i = 0; i < kVertices; ++i) {
    position(*mesh, i) = {pick(4), pick(3), pick(3)};
    normal(*mesh, i) = {pick(2), 1, 0};
    uv(*mesh, i) = {pick(2), pick(2)};
  }
  for (uint32_t f = 0; f < kFaces; ++f) {
    tFace& face = mesh->faces()[f];
    if (f >= 100 && random() % 3 == 0) {
      const tFace& earlier = mesh->faces()[random() % f];
      const uint32_t r = random() % 3;
      const bool reversed = random() % 2;
      for (uint32_t c = 0; c < 3; ++c) face.indices[c] = earlier.indices[(reversed ? 3 - c + r : c + r) % 3];
    } else {
      for (uint32_t& corner : face.indices) corner = random() % kVertices;
    }
  }
  // Rows no face uses leave with compaction and stay out of the count.
  std::vector<bool> used(kVertices);
  for (const tFace& face : mesh->faces())
    for (uint32_t i : face.indices) used[i] = true;

  std::ostringstream description;
  for (uint32_t i = 0; i < kVertices; ++i) {
    if (!used[i]) continue;
    const tV3 p = position(*mesh, i), n = normal(*mesh, i);
    const tV2 t = uv(*mesh, i);
    description << "row " << p.x << ' ' << p.y << ' ' << p.z << ' ' << n.x << ' ' << n.y << ' ' << n.z << ' ' << t.x
                << ' ' << t.y << '\n';
  }
  for (const tFace& face : mesh->faces()) {
    description << "face";
    for (uint32_t i : face.indices) {
      const tV3 p = position(*mesh, i);
      description << ' ' << p.x << ' ' << p.y << ' ' << p.z;
    }
    description << '\n';
  }
  uint32_t distinctVertices = 0, distinctFaces = 0;
  ASSERT_EQ(std::sscanf(golden("distinct", description.str()).c_str(), "vertices %u faces %u", &distinctVertices,
                        &distinctFaces),
            2);
  ASSERT_LT(distinctFaces, kFaces);  // the soup does repeat

  EXPECT_EQ(mesh->duplicateFacesRemove(), kFaces - distinctFaces);
  ASSERT_EQ(mesh->faceCount(), distinctFaces);
  const std::vector<float> corners = cornerData(*mesh);
  mesh->verticesWeld();
  EXPECT_EQ(mesh->vertexCount(), kVertices);  // welding moves no data
  EXPECT_EQ(cornerData(*mesh), corners);
  mesh->verticesCompact();
  EXPECT_EQ(mesh->vertexCount(), distinctVertices);
  EXPECT_EQ(cornerData(*mesh), corners);
  // Welded to the lowest of equals, compacted in order: the rows come out
  // distinct and in their order of first appearance.
  for (uint32_t i = 1; i < mesh->vertexCount(); ++i) EXPECT_FALSE(mesh->vertexEqual(i - 1, i)) << i;
}

// Welding as an ordered set of the vertex indices, inserted in increasing
// order and ordered by vertexLess, defines it: each corner goes to the set's
// element equal to it, the lowest index of its class. -0 equals +0, and a
// dynamic stream takes no part; with and without a position stream.
TEST_F(MeshOptimize, WeldingTakesTheLowestIndexOfEachClass) {
  const std::vector<std::vector<tVertexStream>> layouts = {
      {streamOf(kValueVector3f, kVertexPosition), streamOf(kValueShort, kVertexOther),
       streamOf(kValueColour, kVertexColour), streamOf(kValueVector3f, kVertexOther + 1, true)},
      {streamOf(kValueVector2f, kVertexTexture), streamOf(kValueVector4uc, kVertexBones),
       streamOf(kValueVector3f, kVertexOther, true)},
  };
  for (size_t l = 0; l < layouts.size(); ++l) {
    SCOPED_TRACE(l);
    std::mt19937 random(99 + unsigned(l));
    auto pick = [&]() { return float(int(random() % 3u) - 1) * (random() % 2 ? 1.0f : -1.0f) * 0.5f; };
    constexpr uint32_t kVertices = 2000, kFaces = 1500;
    cRefPtr<cMesh> mesh(new cMesh("M", layouts[l], kVertices, kFaces));
    for (uint32_t i = 0; i < kVertices; ++i) {
      if (l == 0) {
        *mesh->vertex<tV3>(0, i) = {pick(), pick(), pick()};
        *mesh->streamShort(1, i) = int16_t(random() % 2);
        *mesh->vertex<Base::cColour>(2, i) = Base::cColour(uint8_t(random() % 2), 0, 0, 255);
      } else {
        *mesh->vertex<tV2>(0, i) = {pick(), pick()};
        *mesh->vertex<Base::cVector4<unsigned char>>(1, i) = Base::cVector4<unsigned char>(uint8_t(random() % 2), 1, 2, 3);
      }
    }
    for (tFace& face : mesh->faces())
      for (uint32_t& corner : face.indices) corner = random() % kVertices;
    const std::vector<tFace> before = mesh->faces();

    auto less = [&](uint32_t a, uint32_t b) { return mesh->vertexLess(a, b); };
    std::set<uint32_t, decltype(less)> classes(less);
    for (uint32_t i = 0; i < kVertices; ++i) classes.insert(i);
    ASSERT_LT(classes.size(), kVertices / 4u);  // the vertices do repeat
    mesh->verticesWeld();
    for (size_t f = 0; f < before.size(); ++f)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(mesh->faces()[f].indices[c], *classes.find(before[f].indices[c])) << f << " " << c;
  }
}

TEST_F(MeshOptimize, RotatedRepeatGoesReversedStays) {
  const struct {
    tFace second;
    uint32_t removed;
  } cases[] = {
      {{{1, 2, 0}, 0}, 1},  // the same triangle from its second corner
      {{{2, 0, 1}, 0}, 1},
      {{{0, 1, 2}, 0}, 1},
      {{{0, 2, 1}, 0}, 0},  // reversed winding
      {{{3, 1, 2}, 0}, 1},  // another vertex at corner 0's position
      {{{4, 1, 2}, 0}, 0},  // a new position
  };
  for (const auto& c : cases) {
    cRefPtr<cMesh> mesh = meshOf(5, 3);
    position(*mesh, 1) = {1, 0, 0};
    position(*mesh, 2) = {0, 1, 0};
    normal(*mesh, 3) = {0, 0, 1};  // at vertex 0's position
    position(*mesh, 4) = {0, 0, 1};
    mesh->faces() = {{{0, 1, 2}, 0}, c.second, {{4, 2, 1}, 0}};
    EXPECT_EQ(mesh->duplicateFacesRemove(), c.removed);
    // A removed face takes the last face's place.
    EXPECT_EQ(mesh->faces()[1], (c.removed ? tFace{{4, 2, 1}, 0} : c.second));
  }
}

// A quad of two triangles beside a long triangle whose edge from (3, 0, 0)
// to the quad's corner (0, 0, 0) runs through the quad's corner (1, 0, 0).
class MeshTJunction : public MeshOptimize {
 protected:
  cRefPtr<cMesh> fixture(uint32_t rotation, uint32_t flags) {
    cRefPtr<cMesh> mesh = meshOf(7, 3);
    const tV3 at[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 0, 0}, {0, 0, 0}, {1, -1, 0}};
    for (uint32_t i = 0; i < 7; ++i) {
      position(*mesh, i) = at[i];
      normal(*mesh, i) = {0, 0, 1};
      uv(*mesh, i) = {at[i].x, at[i].y};
    }
    normal(*mesh, 5) = {0, 0, -1};  // the long triangle's own vertex at the quad's corner
    mesh->faces()[0] = {{0, 1, 2}, 0};
    mesh->faces()[1] = {{0, 2, 3}, 0};
    const uint32_t longFace[] = {4, 5, 6};  // the long edge from corner 0
    for (uint32_t c = 0; c < 3; ++c) mesh->faces()[2].indices[(c + rotation) % 3] = longFace[c];
    mesh->faces()[2].faceFlags = flags;
    return mesh;
  }

  // Whether position p lies strictly inside the segment a-b.
  static bool inside(const tV3& p, const tV3& a, const tV3& b) {
    const tV3 ab = b - a, ap = p - a;
    const tV3 cross(ab.y * ap.z - ab.z * ap.y, ab.z * ap.x - ab.x * ap.z, ab.x * ap.y - ab.y * ap.x);
    const float along = ab.x * ap.x + ab.y * ap.y + ab.z * ap.z;
    return cross == tV3(0, 0, 0) && along > 0 && along < ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
  }
};

TEST_F(MeshTJunction, LongEdgeSplitsAtTheCornerWithItsFlags) {
  // Flag bits of the long face, with the long edge at corner `rotation`.
  const struct {
    uint32_t rotation, flags, oldFlags, newFlags;
  } cases[] = {
      {0, 0b110, 0b100, 0b10},  // split edge clear, the edge after it set
      {0, 0b101, 0b101, 0b01},
      {1, 0b110, 0b010, 0b11},
      {2, 0b011, 0b010, 0b10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation * 8 + c.flags);
    cRefPtr<cMesh> mesh = fixture(c.rotation, c.flags);
    mesh->optimize(0);
    ASSERT_EQ(mesh->faceCount(), 4u);

    // The long face's two halves, found by their far corners.
    int halves = 0;
    for (const tFace& face : mesh->faces()) {
      const tV3 p[] = {position(*mesh, face.indices[0]), position(*mesh, face.indices[1]),
                       position(*mesh, face.indices[2])};
      for (uint32_t e = 0; e < 3; ++e) {
        if (p[e] == tV3(3, 0, 0) && p[(e + 1) % 3] == tV3(1, 0, 0)) {
          EXPECT_EQ(p[(e + 2) % 3], tV3(1, -1, 0));
          EXPECT_EQ(face.faceFlags, c.oldFlags);
          // Blended from the long edge's ends, 2/3 of the way from (3, 0).
          const tV2 t = uv(*mesh, face.indices[(e + 1) % 3]);
          EXPECT_NEAR(t.x, 1.0f, 1e-6f);
          EXPECT_NEAR(normal(*mesh, face.indices[(e + 1) % 3]).z, -1.0f / 3, 1e-6f);
          ++halves;
        }
        if (p[e] == tV3(1, 0, 0) && p[(e + 1) % 3] == tV3(0, 0, 0)) {
          EXPECT_EQ(p[(e + 2) % 3], tV3(1, -1, 0));
          EXPECT_EQ(face.faceFlags, c.newFlags);
          ++halves;
        }
      }
    }
    EXPECT_EQ(halves, 2);

    for (const tFace& face : mesh->faces())
      for (uint32_t e = 0; e < 3; ++e)
        for (uint32_t v = 0; v < mesh->vertexCount(); ++v)
          EXPECT_FALSE(inside(position(*mesh, v), position(*mesh, face.indices[e]),
                              position(*mesh, face.indices[(e + 1) % 3])));
  }
}

TEST_F(MeshTJunction, SkinnedMeshesAndRepairedMeshesStayWhole) {
  for (int skin = 0; skin < 2; ++skin) {
    cRefPtr<cMesh> mesh = fixture(0, 0);
    (skin == 0 ? mesh->skinBinding().positionPairs : mesh->skinBinding().normalPairs).push_back({3, 0});
    mesh->optimize(0);
    EXPECT_EQ(mesh->faceCount(), 3u);
  }
  // A second repair finds the crack closed.
  cRefPtr<cMesh> mesh = fixture(0, 0);
  mesh->tJunctionsRepair();
  ASSERT_EQ(mesh->faceCount(), 4u);
  mesh->tJunctionsRepair();
  EXPECT_EQ(mesh->faceCount(), 4u);
  EXPECT_EQ(mesh->vertexCount(), 8u);
}

TEST_F(MeshOptimize, LowQualityOnlyDropsDegenerateFacesAndIndexes) {
  for (int quality : {1, 2, 7}) {
    cRefPtr<cMesh> mesh = meshOf(6, 4);
    for (uint32_t i = 0; i < 6; ++i) position(*mesh, i) = {float(i % 4), float(i / 2), 0};
    position(*mesh, 5) = position(*mesh, 4);  // same place, other normal: no degenerate face
    normal(*mesh, 5) = {1, 0, 0};
    mesh->faces() = {{{0, 1, 1}, 1}, {{5, 2, 4}, 2}, {{3, 0, 3}, 3}, {{2, 3, 4}, 4}};
    const Scene::tStreamArrays data = mesh->streamArrays();
    mesh->optimize(quality);
    EXPECT_EQ(mesh->streamArrays(), data);
    EXPECT_EQ(mesh->vertexCount(), 6u);
    EXPECT_EQ(mesh->faces(), (std::vector<tFace>{{{2, 3, 4}, 4}, {{5, 2, 4}, 2}}));
    EXPECT_EQ(mesh->indices(), (std::vector<uint16_t>{2, 3, 4, 5, 2, 4}));
    EXPECT_EQ(mesh->drawRanges(), (std::vector<tDrawRange>{{kPrimitiveTriangles, 0, 6, 2, 5}}));
  }
  cRefPtr<cMesh> empty = meshOf(3, 0);
  empty->optimize(0);
  EXPECT_EQ(empty->drawRanges(), (std::vector<tDrawRange>{{kPrimitiveTriangles, 0, 0, 0xFFFFFFFFu, 0}}));
  EXPECT_TRUE(empty->indices().empty());
}

TEST_F(MeshOptimize, HighNumbersVerticesByFirstUse) {
  cRefPtr<cMesh> mesh = meshOf(6, 2);
  for (uint32_t i = 0; i < 6; ++i) position(*mesh, i) = {float(i), float(i * i), 1};
  // Vertex 0 is used only by a degenerate face, which goes after compaction;
  // vertex 5 by nothing.
  mesh->faces() = {{{3, 1, 4}, 0}, {{2, 2, 0}, 0}};
  mesh->optimize(0);
  ASSERT_EQ(mesh->vertexCount(), 5u);
  const float xs[] = {3, 1, 4, 0, 2};  // used in order, then the unused in their order
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(position(*mesh, i), tV3(xs[i], xs[i] * xs[i], 1)) << i;
  EXPECT_EQ(mesh->faces(), (std::vector<tFace>{{{0, 1, 2}, 0}}));
  EXPECT_EQ(mesh->indices(), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(mesh->drawRanges(), (std::vector<tDrawRange>{{kPrimitiveTriangles, 0, 3, 0, 2}}));
}

// Welding and compaction need no positions: only the repeat and T-junction
// steps are skipped when Position0 has no data of its own (a skin's
// dynamic target) or is absent.
TEST_F(MeshOptimize, HighWeldsWithoutStaticPositions) {
  const struct {
    const char* what;
    std::vector<tVertexStream> streams;
  } cases[] = {
      {"static Position0", {streamOf(kValueVector3f, kVertexPosition), streamOf(kValueVector2f, kVertexTexture)}},
      {"dynamic Position0",
       {streamOf(kValueVector3f, kVertexPosition, true), streamOf(kValueVector2f, kVertexTexture)}},
      {"no Position0", {streamOf(kValueVector2f, kVertexTexture)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Six vertices, the last three repeating the first three; the second
    // face is the first one wound the other way, so no face repeats.
    cRefPtr<cMesh> mesh(new cMesh("M", c.streams, 6, 2));
    const uint32_t texture = mesh->streamFind(kVertexTexture);
    for (uint32_t i = 0; i < 6; ++i) {
      const float k = float(i % 3);
      *mesh->vertex<tV2>(texture, i) = {k, k * k + 1};
      if (mesh->positions()) *mesh->vertex<tV3>(0, i) = {k, 2 * k, -k};
    }
    mesh->faces() = {{{0, 1, 2}, 0}, {{5, 4, 3}, 0}};
    mesh->optimize(0);
    ASSERT_EQ(mesh->vertexCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(*mesh->vertex<tV2>(texture, i), tV2(float(i), float(i * i + 1))) << i;
    EXPECT_EQ(mesh->faces(), (std::vector<tFace>{{{0, 1, 2}, 0}, {{2, 1, 0}, 0}}));
    EXPECT_EQ(mesh->indices(), (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(mesh->drawRanges(), (std::vector<tDrawRange>{{kPrimitiveTriangles, 0, 6, 0, 2}}));
  }
}

TEST_F(MeshOptimize, FacesPastTheVerticesAreRefused) {
  cErrorLines errors;
  cRefPtr<cMesh> mesh = meshOf(3, 2);
  mesh->faces() = {{{0, 1, 2}, 0}, {{0, 1, 3}, 0}};
  mesh->optimize(0);
  EXPECT_EQ(mesh->faceCount(), 2u);
  EXPECT_TRUE(mesh->indices().empty());
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_NE(errors.lines[0].find("refers to vertex 3 of 3"), std::string::npos);

  cRefPtr<cMesh> noStreams(new cMesh("N", {}, 3, 1));
  noStreams->optimize(0);
  EXPECT_TRUE(noStreams->drawRanges().empty());
}

TEST_F(MeshOptimize, WideMeshOptimisesAndDrawsEveryFace) {
  // A 300 by 240 grid, its vertices in shuffled order with two copies of
  // each corner of the grid's first row.
  constexpr uint32_t kColumns = 300, kRows = 240, kGrid = kColumns * kRows;
  std::vector<uint32_t> slot(kGrid);
  for (uint32_t i = 0; i < kGrid; ++i) slot[i] = i;
  std::shuffle(slot.begin(), slot.end(), std::mt19937(99));
  cRefPtr<cMesh> mesh = meshOf(kGrid + kColumns, 2 * (kColumns - 1) * (kRows - 1));
  for (uint32_t i = 0; i < kGrid; ++i) {
    position(*mesh, slot[i]) = {float(i % kColumns), float(i / kColumns), 0};
    normal(*mesh, slot[i]) = {0, 0, 1};
  }
  for (uint32_t x = 0; x < kColumns; ++x) {
    position(*mesh, kGrid + x) = position(*mesh, slot[x]);
    normal(*mesh, kGrid + x) = {0, 0, 1};
  }
  uint32_t f = 0;
  for (uint32_t y = 0; y + 1 < kRows; ++y) {
    for (uint32_t x = 0; x + 1 < kColumns; ++x) {
      const uint32_t a = y * kColumns + x;
      const uint32_t corner = y == 0 ? kGrid + x : slot[a];
      mesh->faces()[f++] = {{corner, slot[a + 1], slot[a + kColumns + 1]}, 0};
      mesh->faces()[f++] = {{slot[a], slot[a + kColumns + 1], slot[a + kColumns]}, 0};
    }
  }
  const std::vector<tFace> before = mesh->faces();
  auto corners = [](cMesh& m) {
    std::vector<tV3> out;
    for (const tFace& face : m.faces())
      for (uint32_t i : face.indices) out.push_back(position(m, i));
    return out;
  };
  const std::vector<tV3> expected = corners(*mesh);

  mesh->optimize(0);
  EXPECT_EQ(mesh->vertexCount(), kGrid);
  EXPECT_EQ(mesh->faceCount(), before.size());
  EXPECT_EQ(corners(*mesh), expected);
  EXPECT_EQ(mesh->drawRanges(), (std::vector<tDrawRange>{{kPrimitiveTriangles, 0, 3 * mesh->faceCount(), 0, kGrid - 1}}));
  uint32_t truncated = 0;  // the file's 16-bit list keeps the low bits
  for (uint32_t i = 0; i < mesh->indices().size(); ++i)
    truncated += mesh->indices()[i] != uint16_t(mesh->faces()[i / 3].indices[i % 3]);
  EXPECT_EQ(truncated, 0u);

  cRefPtr<cRecordingRenderer> renderer(new cRecordingRenderer);
  mesh->restore(renderer.get());
  const auto* ib = static_cast<const cRecordingIndexBuffer*>(mesh->indexBuffer().get());
  ASSERT_NE(ib, nullptr);
  ASSERT_EQ(ib->indexCount(), int(3 * mesh->faceCount()));
  uint32_t wrong = 0;
  for (uint32_t i = 0; i < mesh->faceCount(); ++i)
    for (uint32_t c = 0; c < 3; ++c) wrong += ib->index(3 * i + c) != mesh->faces()[i].indices[c];
  EXPECT_EQ(wrong, 0u);
  uint32_t highest = 0;
  for (const tFace& face : mesh->faces()) highest = std::max({highest, face.indices[0], face.indices[1], face.indices[2]});
  EXPECT_EQ(highest, kGrid - 1);
}

}  // namespace
}  // namespace Tarnwick::Test
