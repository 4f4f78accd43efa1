// Triangle trees: the build against a second implementation in Python, the
// packed layout, rays against Möller-Trumbore in double precision over every
// triangle, sphere contacts against Ericson's closest point on a triangle.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scene/geometry/triangle_tree.h"
#include "tests/support/shell.h"

namespace Tarnwick::Test {
namespace {

using Base::cRay;
using Base::cVector3;
using Scene::cNodeGeometry;
using Scene::cTriangleTree;
using Scene::tRayHit;
using Scene::tSphereContact;
using Scene::tSphereQuery;
using Scene::tTrianglePlane;
using Scene::tTriangleRecord;
using Scene::tTriangleTreeNode;
using tV = cVector3<float>;

// Standard output of a script of tests/geometry run by the system's Python
// (the one Debian's numpy is for) over `input`.
std::string python(const std::string& script, const std::string& input) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  char path[] = "/tmp/tw_tree_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || !source) return {};
  const bool written = write(fd, input.data(), input.size()) == ssize_t(input.size());
  close(fd);
  std::string out;
  if (written)
    out = shellOutput("/usr/bin/python3 '" + std::string(source) + "/tests/geometry/" + script + "' < " + path);
  std::remove(path);
  return out;
}

struct tTriangle {
  tV p0, p1, p2;
};

// The tree never looks at a triangle's owner: tests name triangles by it.
cNodeGeometry* ownerOf(size_t id) { return reinterpret_cast<cNodeGeometry*>(uintptr_t(id + 1)); }
size_t idOf(const cNodeGeometry* owner) { return size_t(reinterpret_cast<uintptr_t>(owner)) - 1; }

void fill(cTriangleTree& tree, const std::vector<tTriangle>& triangles) {
  tree.reset();
  for (size_t i = 0; i < triangles.size(); ++i) tree.triangleAdd(triangles[i].p0, triangles[i].p1, triangles[i].p2, ownerOf(i));
  tree.build();
}

// Small triangles of random shape scattered through a box, some of them
// slivers; seeded, so every run sees the same scene.
std::vector<tTriangle> scatter(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> where(-5.0f, 5.0f), size(-1.5f, 1.5f);
  std::vector<tTriangle> out;
  while (out.size() < count) {
    const tV c(where(random), where(random), where(random));
    tTriangle t{c, c + tV(size(random), size(random), size(random)), c + tV(size(random), size(random), size(random))};
    if (out.size() % 7 == 0) {
      // A sliver: 0.3 high over its long edge.
      const tV e = t.p1 - t.p0, side = cross(e, tV(0.6f, 0, 0.8f));
      t.p2 = t.p0 + e * 0.5f + side * (0.3f / std::sqrt(dot(side, side)));
    }
    out.push_back(t);
  }
  return out;
}

// ---- filling and building ----

TEST(TriangleTree, FillingCountsAndSkipsDegenerateTriangles) {
  cTriangleTree tree;
  EXPECT_EQ(tree.root(), nullptr);
  EXPECT_TRUE(tree.bounds().isEmpty());
  ASSERT_NE(tree.buildList(), nullptr);
  const float nan = std::nanf(""), inf = INFINITY;
  const tV a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  const struct {
    const char* what;
    tTriangle t;
    bool kept;
  } cases[] = {
      {"plain", {a, b, c}, true},
      {"p1 equals p0", {a, a, c}, false},
      {"p1 equals p2", {a, c, c}, false},
      {"p2 equals p0", {b, c, b}, false},
      {"minus zero equals zero", {tV(-0.0f, 0, 0), a, c}, false},
      {"collinear but distinct", {a, b, tV(2, 0, 0)}, true},
      {"NaN corner", {a, b, tV(nan, 0, 0)}, false},
      {"infinite corner", {a, tV(0, inf, 0), c}, false},
  };
  int kept = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    tree.triangleAdd(k.t.p0, k.t.p1, k.t.p2, nullptr);
    kept += k.kept;
    EXPECT_EQ(tree.triangleCount(), kept);
    EXPECT_EQ(tree.buildList()->size(), size_t(kept));
  }
  EXPECT_EQ(tree.bounds(), Base::cBounds3<float>(tV(0, 0, 0), tV(2, 1, 0)));
  EXPECT_EQ(tree.buildList()->back().bounds, Base::cBounds3<float>(tV(0, 0, 0), tV(2, 0, 0)));
  tree.build();
  EXPECT_EQ(tree.buildList(), nullptr);
  ASSERT_NE(tree.root(), nullptr);
  EXPECT_EQ(tree.nodeCount(), 1);  // two triangles stay one leaf
  EXPECT_EQ(tree.referenceCount(), 2);
  tree.reset();
  EXPECT_EQ(tree.root(), nullptr);
  EXPECT_EQ(tree.triangleCount(), 0);
  EXPECT_TRUE(tree.bounds().isEmpty());
}

// The tree depth first, as the Python reference prints it.
std::string structure(const cTriangleTree& tree, const tTriangleTreeNode* node) {
  if (cTriangleTree::isLeaf(node)) {
    std::string out = "leaf";
    const tTriangleRecord* r = tree.records(node);
    for (int32_t i = 0; i < cTriangleTree::count(node); ++i) out += " " + std::to_string(idOf(r[i].owner));
    return out + "\n";
  }
  const tTriangleTreeNode* lower = tree.children(node);
  return "split " + std::to_string(cTriangleTree::axis(node)) + " " +
         std::to_string(std::bit_cast<uint32_t>(cTriangleTree::split(node))) + "\n" + structure(tree, lower) +
         structure(tree, lower + 1);
}

std::string reference(const std::vector<tTriangle>& triangles) {
  std::ostringstream in;
  for (size_t i = 0; i < triangles.size(); ++i) {
    in << i;
    for (const tV* p : {&triangles[i].p0, &triangles[i].p1, &triangles[i].p2})
      for (int a = 0; a < 3; ++a) in << " " << std::bit_cast<uint32_t>((*p)[a]);
    in << "\n";
  }
  return python("tree_reference.py", in.str());
}

TEST(TriangleTree, BuildSplitsExactlyAsTheReferenceDoes) {
  // Scattered triangles, and a grid whose triangles share planes and
  // extents, so that ties of position and kind decide.
  std::vector<tTriangle> grid;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) {
      const tV o(float(i), float(j % 3), float(j));
      grid.push_back({o, o + tV(1, 0, 0), o + tV(0, 0, 1)});
      grid.push_back({o + tV(1, 0, 0), o + tV(1, 0, 1), o + tV(0, 0, 1)});
      if ((i + j) % 5 == 0) grid.push_back({o, o + tV(0, 1, 0), o + tV(0, 0, 1)});  // upright, flat in x
    }
  // Two clusters apart in x, the upper one starting at x = 0, its first
  // triangle at -0: the plane between them is placed at the first of the
  // equal minima in triangle order, so its bits are those of -0.
  std::vector<tTriangle> zeros;
  for (int i = 0; i < 24; ++i) {
    const float y = float(i % 6), z = float(i / 6);
    zeros.push_back({tV(-5, y, z), tV(-4, y, z), tV(-5, y + 1, z + 1)});
    zeros.push_back({tV(i % 2 ? 0.0f : -0.0f, y, z), tV(1, y, z), tV(0.5f, y + 1, z + 1)});
  }
  for (const std::vector<tTriangle>& triangles : {grid, zeros, scatter(400, 7)}) {
    cTriangleTree tree;
    fill(tree, triangles);
    const std::string ours = structure(tree, tree.root());
    const std::string expected = reference(triangles);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ours, expected);
    int nodes = 0, references = 0;
    std::istringstream lines(ours);
    for (std::string line; std::getline(lines, line); ++nodes)
      if (line.rfind("leaf", 0) == 0) references += int(std::count(line.begin(), line.end(), ' '));
    EXPECT_EQ(tree.nodeCount(), nodes);
    EXPECT_EQ(tree.referenceCount(), references);
    EXPECT_GT(tree.nodeCount(), 9);
  }
  cTriangleTree tree;
  fill(tree, zeros);
  EXPECT_EQ(cTriangleTree::axis(tree.root()), 0);
  EXPECT_EQ(std::bit_cast<uint32_t>(cTriangleTree::split(tree.root())), 0x80000000u);
}

TEST(TriangleTree, PacksNodesThenRecordsIn64ByteAlignedAreas) {
  cTriangleTree tree;
  fill(tree, scatter(300, 3));
  const auto base = reinterpret_cast<uintptr_t>(tree.root());
  EXPECT_EQ(base % 64, 0u);
  // Children pairs follow their parents, planes follow all nodes, leaf by
  // leaf in the same depth-first order, then the records in that order.
  const uintptr_t planesStart = base + (size_t(tree.nodeCount()) * 8 + 63) / 64 * 64;
  const uintptr_t recordsStart =
      planesStart + (size_t(tree.referenceCount()) * sizeof(tTrianglePlane) + 63) / 64 * 64;
  uintptr_t nextPlane = planesStart, nextRecord = recordsStart;
  uintptr_t nextPair = base + 8;
  int leaves = 0;
  auto walk = [&](auto& self, const tTriangleTreeNode* node) -> void {
    if (cTriangleTree::isLeaf(node)) {
      ++leaves;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(tree.planes(node)), nextPlane);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(tree.records(node)), nextRecord);
      nextPlane += size_t(cTriangleTree::count(node)) * sizeof(tTrianglePlane);
      nextRecord += size_t(cTriangleTree::count(node)) * sizeof(tTriangleRecord);
      return;
    }
    const tTriangleTreeNode* lower = tree.children(node);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lower), nextPair);
    nextPair += 16;
    self(self, lower);
    self(self, lower + 1);
  };
  walk(walk, tree.root());
  EXPECT_EQ(nextPair, base + size_t(tree.nodeCount()) * 8);
  EXPECT_EQ(nextRecord, recordsStart + size_t(tree.referenceCount()) * sizeof(tTriangleRecord));
  EXPECT_EQ(2 * leaves - 1, tree.nodeCount());

  // Four triangles never split, however they lie.
  cTriangleTree small;
  fill(small, {{tV(0, 0, 0), tV(1, 0, 0), tV(0, 1, 0)}, {tV(90, 0, 0), tV(91, 0, 0), tV(90, 1, 0)},
               {tV(0, 90, 0), tV(1, 90, 0), tV(0, 91, 0)}, {tV(0, 0, 90), tV(1, 0, 90), tV(0, 1, 90)}});
  EXPECT_EQ(small.nodeCount(), 1);
  EXPECT_TRUE(cTriangleTree::isLeaf(small.root()));
  cTriangleTree empty;
  empty.build();
  ASSERT_NE(empty.root(), nullptr);
  tRayHit hit;
  hit.t = 1e30f;
  EXPECT_FALSE(empty.rayIntersect(empty.root(), cRay<float>(tV(0, 0, 0), tV(0, 0, 1)), hit, 0, hit.t));
  tSphereContact contact;
  contact.distance = 10;
  EXPECT_FALSE(empty.sphereCollide(tSphereQuery{tV(0, 0, 0), 1, false, tV(0, 0, 0)}, contact));
}

// ---- rays ----

// Möller-Trumbore in double over a list of triangles: for every triangle
// seen from its front (the side the normal (p1 - p0) x (p2 - p0) points to,
// where det > 0) whose plane the segment meets, t, u (weight of p1), v
// (weight of p2) and the cosine between the ray and the normal.
struct tReferenceHit {
  size_t id;
  double t, u, v, cosine;
};
class cMollerTrumbore {
 public:
  explicit cMollerTrumbore(const std::vector<tTriangle>& triangles) {
    for (const tTriangle& t : triangles)
      corners_.push_back({t.p0.x, t.p0.y, t.p0.z, double(t.p1.x) - t.p0.x, double(t.p1.y) - t.p0.y,
                          double(t.p1.z) - t.p0.z, double(t.p2.x) - t.p0.x, double(t.p2.y) - t.p0.y,
                          double(t.p2.z) - t.p0.z});
  }
  // Hits with t in [-0.001, 1.001] and weights within 0.001 of the triangle.
  void hits(const cRay<float>& ray, std::vector<tReferenceHit>& out) const {
    out.clear();
    const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (size_t i = 0; i < corners_.size(); ++i) {
      const double* c = corners_[i].data();
      const double *e1 = c + 3, *e2 = c + 6;
      const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
      const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
      if (!(det > 0)) continue;
      const double s[3] = {o[0] - c[0], o[1] - c[1], o[2] - c[2]};
      const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
      if (u < -1e-3 || u > 1 + 1e-3) continue;
      const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
      const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
      if (v < -1e-3 || u + v > 1 + 1e-3) continue;
      const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
      if (t < -1e-3 || t > 1 + 1e-3) continue;
      const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const double cosine = det / (length * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
      out.push_back({i, t, u, v, cosine});
    }
  }

 private:
  std::vector<std::array<double, 9>> corners_;
};

TEST(TriangleTree, RaysHitWhatMollerTrumboreHitsOverEveryTriangle) {
  const std::vector<tTriangle> triangles = scatter(10000, 11);
  cTriangleTree tree;
  fill(tree, triangles);
  const cMollerTrumbore reference(triangles);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> where(-6.0f, 6.0f);
  std::vector<tReferenceHit> found;
  int compared = 0, hits = 0;
  for (int r = 0; r < 10000; ++r) {
    const tV from(where(random), where(random), where(random)), to(where(random), where(random), where(random));
    const cRay<float> ray(from, to - from);
    // The nearest hit in [0, 1]; rays that pass near an edge, graze a plane
    // (where float cannot place the point), end near a triangle or meet two
    // at nearly one t are left out.
    reference.hits(ray, found);
    const tReferenceHit* best = nullptr;
    double second = 2;
    bool unclear = false;
    for (const tReferenceHit& h : found) {
      const double margin = std::min({h.u, h.v, 1 - h.u - h.v});
      if (std::fabs(margin) < 1e-4) unclear = true;
      if (margin < 0) continue;
      if (h.cosine < 0.2 || h.t < 1e-4 || h.t > 1 - 1e-4) unclear = true;
      if (h.t < 0 || h.t > 1) continue;
      if (!best || h.t < best->t) {
        second = best ? best->t : second;
        best = &h;
      } else {
        second = std::min(second, h.t);
      }
    }
    tRayHit hit;
    hit.t = 1.0f;
    const bool answered = tree.rayIntersect(tree.root(), ray, hit, 0.0f, hit.t);
    if (unclear || (best && second - best->t < 1e-4)) continue;
    ++compared;
    ASSERT_EQ(answered, best != nullptr) << r;
    if (!best) continue;
    ++hits;
    EXPECT_EQ(idOf(hit.triangle->owner), best->id) << r;
    EXPECT_NEAR(hit.t, best->t, 1e-5) << r;
    EXPECT_NEAR(hit.weight1, best->u, 1e-5) << r;
    EXPECT_NEAR(hit.weight2, best->v, 1e-5) << r;
  }
  EXPECT_GT(compared, 5000);
  EXPECT_GT(hits, 2000);
}

TEST(TriangleTree, RaysFromAfarDecideNearEdgesAsMollerTrumboreDoes) {
  // Rays from 1000 units away, as from an eye far off, at points a
  // hundred-thousandth of a weight inside or outside one edge of each
  // triangle: the hit point must be placed finer than the origin's float
  // rounding would allow.
  std::mt19937 random(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<tReferenceHit> found;
  int compared = 0, hits = 0;
  for (const tTriangle& t : scatter(200, 13)) {
    cTriangleTree tree;
    fill(tree, {t});
    const cMollerTrumbore reference({t});
    const tV c = cross(t.p1 - t.p0, t.p2 - t.p0), n = c * (1.0f / std::sqrt(dot(c, c)));
    for (int k = 0; k < 6; ++k) {
      // Weights with one of them just around 0.
      double w[3];
      const int edge = k % 3;
      const double margin = (k < 3 ? 1 : -1) * (1e-5 + 9e-5 * unit(random));
      const double split = unit(random);
      w[edge] = margin;
      w[(edge + 1) % 3] = (1 - margin) * split;
      w[(edge + 2) % 3] = (1 - margin) * (1 - split);
      const tV target(float(w[0] * t.p0.x + w[1] * t.p1.x + w[2] * t.p2.x),
                      float(w[0] * t.p0.y + w[1] * t.p1.y + w[2] * t.p2.y),
                      float(w[0] * t.p0.z + w[1] * t.p1.z + w[2] * t.p2.z));
      // From the front, at least 30 degrees off the plane.
      tV way;
      do {
        way = tV(float(unit(random) * 2 - 1), float(unit(random) * 2 - 1), float(unit(random) * 2 - 1));
      } while (dot(way, way) > 1 || dot(way, n) < 0.5f * std::sqrt(dot(way, way)));
      const tV from = target + way * (1000.0f / std::sqrt(dot(way, way)));
      const cRay<float> ray(from, (target - from) * 1.25f);
      reference.hits(ray, found);
      ASSERT_EQ(found.size(), 1u) << k;
      const tReferenceHit& h = found[0];
      const double truth = std::min({h.u, h.v, 1 - h.u - h.v});
      if (std::fabs(truth) < 2e-6) continue;
      ++compared;
      tRayHit hit;
      hit.t = 1.0f;
      ASSERT_EQ(tree.rayIntersect(tree.root(), ray, hit, 0.0f, hit.t), truth > 0) << k << " " << truth;
      if (truth < 0) continue;
      ++hits;
      EXPECT_NEAR(hit.t, h.t, 1e-6);
      EXPECT_NEAR(hit.weight1, h.u, 1e-5);
      EXPECT_NEAR(hit.weight2, h.v, 1e-5);
    }
  }
  EXPECT_GT(compared, 1000);
  EXPECT_GT(hits, 500);
}

TEST(TriangleTree, RayEdgeCases) {
  // One triangle facing +z (counterclockwise seen from above) at z = 1 and
  // one at z = 3; a flat triangle lying in the plane y = 0; five more
  // around so that the tree splits.
  const tTriangle low{tV(0, 0, 1), tV(4, 0, 1), tV(0, 4, 1)}, high{tV(0, 0, 3), tV(4, 0, 3), tV(0, 4, 3)};
  const struct {
    const char* what;
    std::vector<tTriangle> triangles;
    cRay<float> ray;
    bool hits;
    float t;
  } cases[] = {
      {"front face from above", {low}, {tV(1, 1, 5), tV(0, 0, -10)}, true, 0.4f},
      {"back face from below", {low}, {tV(1, 1, -5), tV(0, 0, 10)}, false, 0},
      {"nearer of two in a leaf", {high, low}, {tV(1, 1, 5), tV(0, 0, -10)}, true, 0.2f},
      {"nearer of two, other order", {low, high}, {tV(1, 1, 5), tV(0, 0, -10)}, true, 0.2f},
      {"beyond tMax", {low}, {tV(1, 1, 5), tV(0, 0, -3)}, false, 0},
      {"along the plane of the triangle", {low}, {tV(-1, 1, 1), tV(10, 0, 0)}, false, 0},
      {"collinear corners", {{tV(0, 0, 0), tV(1, 1, 1), tV(3, 3, 3)}}, {tV(1, 1, 5), tV(0, 0, -10)}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cTriangleTree tree;
    fill(tree, c.triangles);
    tRayHit hit;
    hit.t = 1.0f;
    EXPECT_EQ(tree.rayIntersect(tree.root(), c.ray, hit, 0.0f, hit.t), c.hits);
    if (c.hits) {
      EXPECT_FLOAT_EQ(hit.t, c.t);
    }
  }

  // A ray parallel to a split plane sees only its origin's side, the upper
  // side when it starts on the plane.
  std::vector<tTriangle> rows;
  for (int i = 0; i < 8; ++i) {
    const float x = float(i) * 10;
    rows.push_back({tV(x, 0, 0), tV(x + 4, 0, 0), tV(x, 4, 0)});
  }
  cTriangleTree tree;
  fill(tree, rows);
  ASSERT_FALSE(cTriangleTree::isLeaf(tree.root()));
  ASSERT_EQ(cTriangleTree::axis(tree.root()), 0);
  const float s = cTriangleTree::split(tree.root());
  tRayHit hit;
  hit.t = 1.0f;
  EXPECT_TRUE(tree.rayIntersect(tree.root(), cRay<float>(tV(s - 9, 1, 0.5f), tV(0, 0, -1)), hit, 0, 1));
  EXPECT_TRUE(tree.rayIntersect(tree.root(), cRay<float>(tV(s, 1, 0.5f), tV(0, 0, -1)), hit, 0, 1));
  EXPECT_EQ(idOf(hit.triangle->owner), size_t(s / 10));

  // A triangle flat in the split plane is referenced by the lower side only.
  std::vector<tTriangle> flat = rows;
  flat.push_back({tV(s, 0, 0), tV(s, 1, 0), tV(s, 0, 1)});
  fill(tree, flat);
  ASSERT_EQ(cTriangleTree::split(tree.root()), s);
  auto holds = [&](const tTriangleTreeNode* node, size_t id) {
    auto find = [&](auto& self, const tTriangleTreeNode* n) -> bool {
      if (cTriangleTree::isLeaf(n)) {
        for (int32_t i = 0; i < cTriangleTree::count(n); ++i)
          if (idOf(tree.records(n)[i].owner) == id) return true;
        return false;
      }
      return self(self, tree.children(n)) || self(self, tree.children(n) + 1);
    };
    return find(find, node);
  };
  EXPECT_TRUE(holds(tree.children(tree.root()), 8));
  EXPECT_FALSE(holds(tree.children(tree.root()) + 1, 8));
}

// ---- spheres ----

// Ericson's ClosestPtPointTriangle (Real-Time Collision Detection 5.1.5),
// in double.
tV closestPointTriangle(const tV& pf, const tV& af, const tV& bf, const tV& cf) {
  using d3 = std::array<double, 3>;
  auto v = [](const tV& x) { return d3{x.x, x.y, x.z}; };
  auto sub = [](d3 x, d3 y) { return d3{x[0] - y[0], x[1] - y[1], x[2] - y[2]}; };
  auto dot = [](d3 x, d3 y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  auto at = [](d3 o, d3 d, double t) { return tV(float(o[0] + d[0] * t), float(o[1] + d[1] * t), float(o[2] + d[2] * t)); };
  const d3 p = v(pf), a = v(af), b = v(bf), c = v(cf);
  const d3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return af;
  const d3 bp = sub(p, b);
  const double d3_ = dot(ab, bp), d4 = dot(ac, bp);
  if (d3_ >= 0 && d4 <= d3_) return bf;
  const double vc = d1 * d4 - d3_ * d2;
  if (vc <= 0 && d1 >= 0 && d3_ <= 0) return at(a, ab, d1 / (d1 - d3_));
  const d3 cp = sub(p, c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return cf;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return at(a, ac, d2 / (d2 - d6));
  const double va = d3_ * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3_) >= 0 && (d5 - d6) >= 0) {
    const d3 bc = sub(c, b);
    return at(b, bc, (d4 - d3_) / ((d4 - d3_) + (d5 - d6)));
  }
  const double denom = 1 / (va + vb + vc);
  const double vv = vb * denom, ww = vc * denom;
  return tV(float(a[0] + ab[0] * vv + ac[0] * ww), float(a[1] + ab[1] * vv + ac[1] * ww),
            float(a[2] + ab[2] * vv + ac[2] * ww));
}

TEST(TriangleTree, BoundaryPointsAreEricsonsClosestPoints) {
  const tTriangle triangles[] = {
      {tV(0, 0, 0), tV(4, 0, 0), tV(0, 4, 0)},
      {tV(1, 2, 3), tV(-2, 5, 1), tV(4, -1, 2)},
      // Long and thin, with a very acute corner at p2: the corner regions
      // reach past the other edges' lines.
      {tV(0, 0, 0), tV(1, 0, 0), tV(10, 0.1f, 0)},
  };
  const struct {
    const char* region;
    float a, b;  // the point p0 + a (p1 - p0) + b (p2 - p0)
  } points[] = {
      {"face", 0.25f, 0.25f}, {"edge p0 p1", 0.5f, -0.5f}, {"edge p1 p2", 0.75f, 0.75f}, {"edge p2 p0", -0.5f, 0.5f},
      {"corner p0", -0.5f, -0.5f}, {"corner p1", 1.5f, -0.25f}, {"corner p2", -0.25f, 1.5f}, {"far past p2", 0.2f, 1.2f},
      {"below p2", 1.1f, -0.5f}, {"far below the base", 511, -50},
  };
  for (const tTriangle& t : triangles) {
    cTriangleTree tree;
    fill(tree, {t});
    const tTriangleRecord& r = tree.records(tree.root())[0];
    const tTrianglePlane& plane = tree.planes(tree.root())[0];
    for (const auto& p : points) {
      SCOPED_TRACE(p.region);
      const tV inPlane = t.p0 + (t.p1 - t.p0) * p.a + (t.p2 - t.p0) * p.b;
      const tV expected = closestPointTriangle(inPlane, t.p0, t.p1, t.p2);
      tV q;
      const bool outside = r.boundaryClosestPoint(plane, inPlane, q);
      EXPECT_EQ(outside, std::string(p.region) != "face");
      if (!outside) continue;
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(q[a], expected[a], 1e-4f) << a;
    }
  }
}

TEST(TriangleTree, SphereContactsInRadiusUnits) {
  // The floor z = 0 facing up, two triangles, and a wall x = 10 facing -x.
  const std::vector<tTriangle> scene = {{tV(-10, -10, 0), tV(10, -10, 0), tV(10, 10, 0)},
                                        {tV(-10, -10, 0), tV(10, 10, 0), tV(-10, 10, 0)},
                                        {tV(10, -10, 0), tV(10, -10, 10), tV(10, 10, 0)}};
  cTriangleTree tree;
  fill(tree, scene);
  auto collide = [&](const tV& centre, float radius, float entry, tSphereContact& contact, bool directional = false,
                     const tV& direction = tV(0, 0, 0)) {
    contact = tSphereContact();
    contact.distance = entry;
    return tree.sphereCollide(tSphereQuery{centre, radius, directional, direction}, contact);
  };
  tSphereContact c;
  // Over the floor, 1.5 units up with radius 2: 0.75 radii; the plane
  // distance counts even past the boundary bound of 1.0.
  ASSERT_TRUE(collide(tV(1, -3, 1.5f), 2, 1, c));
  EXPECT_FLOAT_EQ(c.distance, 0.75f);
  EXPECT_EQ(c.point, tV(1, -3, 0));
  EXPECT_EQ(c.normal, tV(0, 0, 1));
  // The wall is nearer.
  ASSERT_TRUE(collide(tV(9.5f, -4, 5), 3, 5, c));
  EXPECT_FLOAT_EQ(c.distance, 0.5f / 3);
  EXPECT_EQ(c.normal, tV(-1, 0, 0));
  // Moving away from the wall's front it is not met; the floor, faced while
  // moving down, is.
  ASSERT_TRUE(collide(tV(9.5f, -4, 5), 3, 5, c, true, tV(-1, 0, -1)));
  EXPECT_EQ(c.normal, tV(0, 0, 1));
  EXPECT_FLOAT_EQ(c.distance, 5.0f / 3);
  // Past the floor's edge: a boundary contact within 1.0 scene unit...
  ASSERT_TRUE(collide(tV(-10.3f, 0, 0.4f), 4, 1, c));
  EXPECT_NEAR(c.distance, 0.5f / 4, 1e-6f);
  EXPECT_NEAR(c.point.x, -10, 1e-6f);
  EXPECT_NEAR(c.normal.x, -0.6f, 1e-5f);
  EXPECT_NEAR(c.normal.z, 0.8f, 1e-5f);
  // ... and none 1.2 units away, whatever the radius: false, and the
  // record as it came in.
  EXPECT_FALSE(collide(tV(-11.2f, 0, 0), 4, 0.9f, c));
  EXPECT_EQ(c.distance, 0.9f);
  // Nothing nearer than the entry distance.
  EXPECT_FALSE(collide(tV(1, -3, 1.5f), 2, 0.7f, c));
  EXPECT_EQ(c.distance, 0.7f);
  EXPECT_EQ(c.point, tV(0, 0, 0));
  EXPECT_FALSE(collide(tV(1, -3, 1.5f), 0, 1, c));
  EXPECT_FALSE(collide(tV(0, 0, 30), 2, 1, c));  // misses the tree's box
}

TEST(TriangleTree, CollinearCornersMakeNoPhantomContact) {
  cTriangleTree tree;
  fill(tree, {{tV(0, 0, 0), tV(1, 1, 1), tV(2, 2, 2)}});
  ASSERT_EQ(tree.triangleCount(), 1);
  EXPECT_FALSE(tree.records(tree.root())[0].hittable);
  tSphereContact contact;
  contact.distance = 10;
  EXPECT_FALSE(tree.sphereCollide(tSphereQuery{tV(1, 1, 1), 1, false, tV(0, 0, 0)}, contact));
  EXPECT_EQ(contact.distance, 10);
}

}  // namespace
}  // namespace Tarnwick::Test
