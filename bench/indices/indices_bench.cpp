// Collision-index queries: one ray pick and one sphere collide per query
// over 100, 1,000 and 10,000 collision nodes, each wrapping a geometry node
// of a 32-triangle patch laid out on a square grid. Every query visits
// every node, as the simple index does; the counters carry a checksum of
// the nodes and distances found, so that the work cannot be skipped. The
// trees are built before the timing starts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "util/value/value_types.h"

namespace {

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Base::cVector3;
using Util::cRefPtr;
using tV = cVector3<float>;

// A patch of 4 x 4 quads, 32 triangles facing +y, over [0, 1]^2 in x-z.
cRefPtr<cMesh> patch() {
  constexpr uint32_t kSide = 5;
  cRefPtr<cMesh> mesh(
      new cMesh("Patch", {{Util::kValueVector3f, false, Renderer::kVertexPosition}}, kSide * kSide, 32));
  for (uint32_t z = 0; z < kSide; ++z)
    for (uint32_t x = 0; x < kSide; ++x)
      *mesh->vertex<tV>(0, z * kSide + x) = tV(float(x) / 4, 0.1f * float((x + z) % 2), float(z) / 4);
  uint32_t f = 0;
  for (uint32_t z = 0; z + 1 < kSide; ++z) {
    for (uint32_t x = 0; x + 1 < kSide; ++x) {
      const uint32_t a = z * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
      mesh->faces()[f++] = tFace{{a, c, b}, 0};
      mesh->faces()[f++] = tFace{{b, c, d}, 0};
    }
  }
  return mesh;
}

struct tWorld {
  explicit tWorld(int count) {
    scene = new cScene("Bench");
    index = cIndexCollisionSimple::create("IndexCollision", cNodeCollision::kLayerCollision);
    cRefPtr<cMesh> mesh = patch();
    cRefPtr<cMaterial> material(new cMaterial("Paint"));
    side = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
      cRefPtr<cNodeGeometry> geometry(new cNodeGeometry("Patch"));
      Base::cMatrix4<float> m;
      m.m[12] = float(i % side) * 1.5f;
      m.m[14] = float(i / side) * 1.5f;
      geometry->transformSet(m);
      geometry->partsSet({{mesh, material}});
      cRefPtr<cNodeCollision> wall(new cNodeCollision("Wall"));
      wall->nodeSet(geometry);
      wall->enable();
      index->nodeAdd(wall);
      walls.push_back(wall);
    }
  }
  ~tWorld() {
    walls.clear();
    index.reset();
    scene.reset();
  }
  cRefPtr<cScene> scene;
  cRefPtr<cIndexCollisionSimple> index;
  std::vector<cRefPtr<cNodeCollision>> walls;
  int side = 1;
};

void oursQuery(benchmark::State& state) {
  tWorld world(int(state.range(0)));
  std::mt19937 random(5);
  const float extent = float(world.side) * 1.5f;
  std::uniform_real_distribution<float> where(0.0f, extent);
  // Each node builds its triangle tree at its first query: one query over
  // all of them first, so that every timed query finds the trees built.
  {
    tRayHit hit;
    hit.t = 1.0f;
    world.index->pick(Base::cRay<float>(tV(0, 5, 0), tV(0, -10, 0)), hit);
  }
  double checksum = 0;
  for (auto _ : state) {
    const tV at(where(random), 0.0f, where(random));
    tRayHit hit;
    hit.t = 1.0f;
    const Base::cRay<float> down(at + tV(0, 5, 0), tV(0, -10, 0));
    if (world.index->pick(down, hit)) checksum += double(hit.node->id()) + double(hit.t);
    const tSphereQuery sphere{at + tV(0, 0.3f, 0), 0.5f, false, tV(0, 0, 0)};
    tSphereContact contact;
    contact.distance = 1.0f;
    if (world.index->collide(sphere, contact)) checksum += double(contact.node->id()) + double(contact.distance);
  }
  state.counters["checksum"] = checksum;
  state.counters["nodes"] = double(state.range(0));
}
BENCHMARK(oursQuery)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
