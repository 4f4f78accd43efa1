// The work of the triangle-tree benchmarks: a seeded soup of 1,000,000
// small triangles, every seventh a sliver, and the rays shot at it: 256 x
// 256 camera rays from outside the box toward it and as many short probes
// between random points inside it. A ray is a segment: origin, and
// direction = end - origin, so hits have t in [0, 1].
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "scene/geometry/triangle_tree.h"

namespace Tarnwick::Bench {

struct tTreeTriangle {
  float p[3][3];
};

struct tTreeRay {
  float origin[3];
  float direction[3];
};

inline std::vector<tTreeTriangle> treeTriangles(size_t count = 1000000) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> where(-100.0f, 100.0f), size(-1.5f, 1.5f);
  std::vector<tTreeTriangle> out(count);
  for (size_t i = 0; i < count; ++i) {
    float c[3] = {where(random), where(random), where(random)};
    tTreeTriangle& t = out[i];
    for (int k = 0; k < 3; ++k) {
      t.p[0][k] = c[k];
      t.p[1][k] = c[k] + size(random);
      t.p[2][k] = c[k] + size(random);
    }
    if (i % 7 == 0) {
      // A sliver: its third corner 0.01 off the middle of the first edge.
      for (int k = 0; k < 3; ++k) t.p[2][k] = (t.p[0][k] + t.p[1][k]) * 0.5f + (k == 1 ? 0.01f : 0.0f);
    }
  }
  return out;
}

inline std::vector<tTreeRay> treeRays() {
  std::vector<tTreeRay> out;
  // Camera rays: from (0, 0, -300) through a 256 x 256 grid over the box's
  // near face, long enough to cross the whole box.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const float target[3] = {-100.0f + 200.0f * (float(x) + 0.5f) / 256.0f,
                               -100.0f + 200.0f * (float(y) + 0.5f) / 256.0f, -100.0f};
      tTreeRay r{{0, 0, -300}, {}};
      for (int k = 0; k < 3; ++k) r.direction[k] = (target[k] - r.origin[k]) * 2.5f;
      out.push_back(r);
    }
  // Short probes: 2 units long, anywhere in the box.
  std::mt19937 random(99);
  std::uniform_real_distribution<float> where(-100.0f, 100.0f), way(-1.0f, 1.0f);
  for (int i = 0; i < 256 * 256; ++i) {
    tTreeRay r{{where(random), where(random), where(random)}, {way(random), way(random), way(random)}};
    const float length = std::sqrt(r.direction[0] * r.direction[0] + r.direction[1] * r.direction[1] +
                                   r.direction[2] * r.direction[2]);
    for (float& d : r.direction) d *= 2.0f / std::max(length, 1e-3f);
    out.push_back(r);
  }
  return out;
}

// The soup and the rays, made once per program.
inline const std::vector<tTreeTriangle>& soup() {
  static const std::vector<tTreeTriangle> t = treeTriangles();
  return t;
}
inline const std::vector<tTreeRay>& soupRays() {
  static const std::vector<tTreeRay> r = treeRays();
  return r;
}

// Triangle i of the soup is owned by the name i + 1, an address that only
// names it.
inline Scene::cNodeGeometry* soupOwner(size_t i) { return reinterpret_cast<Scene::cNodeGeometry*>(uintptr_t(i + 1)); }
inline uint32_t soupIndexPlusOne(const Scene::tRayHit& hit) {
  return uint32_t(reinterpret_cast<uintptr_t>(hit.triangle->owner));
}

// Fills `tree` with the soup and builds it.
inline void soupTreeBuild(Scene::cTriangleTree& tree) {
  const std::vector<tTreeTriangle>& triangles = soup();
  for (size_t i = 0; i < triangles.size(); ++i) {
    const float(&p)[3][3] = triangles[i].p;
    tree.triangleAdd({p[0][0], p[0][1], p[0][2]}, {p[1][0], p[1][1], p[1][2]}, {p[2][0], p[2][1], p[2][2]},
                     soupOwner(i));
  }
  tree.build();
}

// The nearest hit of one segment: t in [0, 1].
inline bool soupRayIntersect(const Scene::cTriangleTree& tree, const tTreeRay& r, Scene::tRayHit& hit) {
  const Base::cRay<float> ray({r.origin[0], r.origin[1], r.origin[2]}, {r.direction[0], r.direction[1], r.direction[2]});
  hit.t = 1.0f;
  return tree.rayIntersect(tree.root(), ray, hit, 0.0f, hit.t);
}

}  // namespace Tarnwick::Bench
