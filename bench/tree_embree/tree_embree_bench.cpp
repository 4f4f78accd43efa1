// Nearest front-face hits of 131,072 rays (camera rays and short probes) in
// a soup of 1,000,000 triangles with slivers, one thread: our triangle tree
// against Embree 3's rtcIntersect1 with a filter that drops back faces. The
// builds are timed apart and do not count in the ratio; both sides must
// find the same hits (their checksums are printed and compared).
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "bench/support/tree_scene.h"
#include "scene/geometry/triangle_tree.h"

namespace {

using namespace Tarnwick;

const std::vector<Bench::tTreeTriangle>& triangles() { return Bench::soup(); }

Scene::cTriangleTree& ourTree() {
  static Scene::cTriangleTree* tree = [] {
    auto* t = new Scene::cTriangleTree;
    Bench::soupTreeBuild(*t);
    return t;
  }();
  return *tree;
}

// Embree's scene over the same vertices, with back faces filtered out as
// our tree ignores them: a hit counts when the ray runs against the normal
// (p1 - p0) x (p2 - p0).
void backFaces(const RTCFilterFunctionNArguments* args) {
  const RTCRay ray = rtcGetRayFromRayN(args->ray, args->N, 0);
  const auto& t = triangles()[RTCHitN_primID(args->hit, args->N, 0)];
  float e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = t.p[1][k] - t.p[0][k];
    e2[k] = t.p[2][k] - t.p[0][k];
  }
  const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  if (n[0] * ray.dir_x + n[1] * ray.dir_y + n[2] * ray.dir_z >= 0) args->valid[0] = 0;
}

struct tEmbree {
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
};

tEmbree embreeBuild() {
  tEmbree e;
  e.device = rtcNewDevice("threads=1");
  e.scene = rtcNewScene(e.device);
  RTCGeometry geometry = rtcNewGeometry(e.device, RTC_GEOMETRY_TYPE_TRIANGLE);
  const size_t n = triangles().size();
  auto* vertices = static_cast<float*>(
      rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * n));
  auto* indices = static_cast<unsigned*>(
      rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), n));
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k) vertices[9 * i + 3 * c + k] = triangles()[i].p[c][k];
      indices[3 * i + c] = unsigned(3 * i + c);
    }
  rtcSetGeometryIntersectFilterFunction(geometry, backFaces);
  rtcCommitGeometry(geometry);
  rtcAttachGeometry(e.scene, geometry);
  rtcReleaseGeometry(geometry);
  rtcCommitScene(e.scene);
  return e;
}

tEmbree& embree() {
  static tEmbree e = embreeBuild();
  return e;
}

// Hits and the sum of (triangle index + 1) over them; with `ids`, the
// triangle (index + 1, 0 for none) each ray hit.
struct tChecksum {
  uint64_t hits = 0, sum = 0;
};

tChecksum oursOnce(std::vector<uint32_t>* ids = nullptr) {
  const Scene::cTriangleTree& tree = ourTree();
  tChecksum c;
  for (const Bench::tTreeRay& r : Bench::soupRays()) {
    Scene::tRayHit hit;
    const bool found = Bench::soupRayIntersect(tree, r, hit);
    const uint32_t id = found ? Bench::soupIndexPlusOne(hit) : 0;
    c.hits += found;
    c.sum += id;
    if (ids) ids->push_back(id);
  }
  return c;
}

tChecksum peerOnce(std::vector<uint32_t>* ids = nullptr) {
  tChecksum c;
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  for (const Bench::tTreeRay& r : Bench::soupRays()) {
    RTCRayHit rh{};
    rh.ray.org_x = r.origin[0];
    rh.ray.org_y = r.origin[1];
    rh.ray.org_z = r.origin[2];
    rh.ray.dir_x = r.direction[0];
    rh.ray.dir_y = r.direction[1];
    rh.ray.dir_z = r.direction[2];
    rh.ray.tnear = 0.0f;
    rh.ray.tfar = 1.0f;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(embree().scene, &context, &rh);
    const bool found = rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    const uint32_t id = found ? rh.hit.primID + 1 : 0;
    c.hits += found;
    c.sum += id;
    if (ids) ids->push_back(id);
  }
  return c;
}

void build_ours(benchmark::State& state) {
  for (auto _ : state) {
    Scene::cTriangleTree tree;
    Bench::soupTreeBuild(tree);
    benchmark::DoNotOptimize(tree.root());
  }
}
BENCHMARK(build_ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

void build_peer(benchmark::State& state) {
  for (auto _ : state) {
    tEmbree e = embreeBuild();
    rtcReleaseScene(e.scene);
    rtcReleaseDevice(e.device);
  }
}
BENCHMARK(build_peer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

void ours(benchmark::State& state) {
  tChecksum c;
  for (auto _ : state) c = oursOnce();
  state.counters["hits"] = double(c.hits);
}
BENCHMARK(ours)->Unit(benchmark::kMillisecond);

void peer(benchmark::State& state) {
  tChecksum c;
  for (auto _ : state) c = peerOnce();
  state.counters["hits"] = double(c.hits);
}
BENCHMARK(peer)->Unit(benchmark::kMillisecond);

// The two must find the same hits before their times mean anything: the
// checksums, and the rays whose hits differ, are printed.
[[maybe_unused]] const bool checked = [] {
  std::vector<uint32_t> a, b;
  const tChecksum ca = oursOnce(&a), cb = peerOnce(&b);
  size_t differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
  std::printf("checksum ours %llu hits, sum %llu; peer %llu hits, sum %llu: %s (%zu of %zu rays differ)\n",
              (unsigned long long)ca.hits, (unsigned long long)ca.sum, (unsigned long long)cb.hits,
              (unsigned long long)cb.sum, ca.hits == cb.hits && ca.sum == cb.sum ? "equal" : "different", differ,
              a.size());
  return true;
}();

}  // namespace
