// Navigation frames: 600 controller updates at a fixed 1/60 second over a
// level of 1,000 collision nodes (a floor and 999 pillars on a grid, the
// pillars 12 triangles each), walking with gravity through the streets
// between them on a replayed sequence of keys read through the keyboard
// reader. Reports the median and the 99th percentile of one frame and the
// final position as a checksum. The triangle trees are built before the
// timing starts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/window/key_mouse.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/navigation/control_reader.h"
#include "scene/navigation/controller.h"
#include "scene/render/camera.h"
#include "util/value/value_types.h"

namespace {

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;
using tV = Base::cVector3<float>;

constexpr int kFrames = 600;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kPillars = 999;
constexpr int kGridSide = 32;
constexpr float kSpacing = 400.0f;
constexpr float kPillarHalf = 50.0f;
constexpr float kPillarHeight = 400.0f;

// A box over [lo, hi], its faces turned outwards.
cRefPtr<cMesh> box(const tV& lo, const tV& hi) {
  cRefPtr<cMesh> mesh(new cMesh("Box", {{Util::kValueVector3f, false, Renderer::kVertexPosition}}, 8, 12));
  for (uint32_t i = 0; i < 8; ++i)
    *mesh->vertex<tV>(0, i) = tV(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
  static constexpr uint32_t kQuads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                            {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  uint32_t f = 0;
  for (const auto& q : kQuads) {
    mesh->faces()[f++] = tFace{{q[0], q[1], q[2]}, 0};
    mesh->faces()[f++] = tFace{{q[0], q[2], q[3]}, 0};
  }
  return mesh;
}

cRefPtr<cMesh> floorMesh(float extent) {
  cRefPtr<cMesh> mesh(new cMesh("Floor", {{Util::kValueVector3f, false, Renderer::kVertexPosition}}, 4, 2));
  const tV corners[] = {{-extent, 0, extent}, {extent, 0, extent}, {extent, 0, -extent}, {-extent, 0, -extent}};
  for (uint32_t i = 0; i < 4; ++i) *mesh->vertex<tV>(0, i) = corners[i];
  mesh->faces() = {tFace{{0, 1, 2}, 0}, tFace{{0, 2, 3}, 0}};
  return mesh;
}

// Keys of frame i: a walk down a street, a turn into a cross street, a run
// into a pillar and along the next street.
std::vector<int32_t> keysOf(int i) {
  if (i < 150) return {VK_UP, VK_SHIFT};
  if (i < 200) return {VK_UP, VK_LEFT};
  if (i < 330) return {VK_UP, VK_SHIFT};
  if (i < 400) return {VK_RIGHT};
  if (i < 520) return {VK_UP, VK_SHIFT};
  return {VK_UP, VK_END};
}

struct tLevel {
  tLevel() {
    scene = new cScene("Level");
    scene->metreSet(100);
    const tKeyBindingTable table = keyBindingsDefault(false);
    reader = std::make_unique<cControlReaderKeyMouse>(table.data(), int(table.size()));
    Platform::keyMouseStateSet(&keys);
    reader->enable(true);
    controller = new cController("Walker", reader.get());
    cController::currentSet(controller.get());
    controller->walkGravityEnabledSet(true);
    controller->walkGroundEnabledSet(false);
    body = new cNodeDummy("Body");
    body->parentSet(scene->world());
    camera = new cNodeCamera("Eye");
    camera->parentSet(body);
    controller->defaultCameraSet(camera);
    controller->cameraSet(camera);

    cRefPtr<cMaterial> material(new cMaterial("Paint"));
    const float extent = kGridSide * kSpacing;
    add(floorMesh(extent), material);
    cRefPtr<cMesh> pillar = box(tV(-kPillarHalf, 0, -kPillarHalf), tV(kPillarHalf, kPillarHeight, kPillarHalf));
    for (int i = 0; i < kPillars; ++i) {
      Base::cMatrix4<float> at;
      at.m[12] = (float(i % kGridSide) - kGridSide / 2) * kSpacing + kSpacing / 2;
      at.m[14] = (float(i / kGridSide) - kGridSide / 2) * kSpacing + kSpacing / 2;
      add(pillar, material, &at);
    }
    scene->update();
  }
  ~tLevel() {
    controller.reset();
    walls.clear();
    camera.reset();
    body.reset();
    scene.reset();
    Platform::keyMouseStateSet(nullptr);
  }

  void add(const cRefPtr<cMesh>& mesh, const cRefPtr<cMaterial>& material, const Base::cMatrix4<float>* at = nullptr) {
    cRefPtr<cNodeGeometry> geometry(new cNodeGeometry("Part"));
    geometry->partsSet({{mesh, material}});
    cRefPtr<cNodeCollision> wall(new cNodeCollision("Wall"));
    wall->nodeSet(geometry);
    wall->parentSet(scene->world());
    if (at) geometry->transformSet(*at);
    geometry->parentSet(wall);
    wall->enable();
    walls.push_back(wall);
  }

  // Back at the start: on the floor in the middle of a street, looking
  // down it.
  void restart() {
    body->transformSet(Base::cMatrix4<float>());
    camera->currentRotationXSet(0);
    camera->currentRotationYSet(0);
    scene->update();
  }

  void frame(int i) {
    keys.releaseAll();
    for (int32_t vk : keysOf(i)) keys.keySet(vk, true);
    reader->update(kDt);
    controller->updateLocal(kDt);
    scene->update();
  }

  Platform::cKeyMouseStateScripted keys;
  cRefPtr<cScene> scene;
  std::unique_ptr<cControlReaderKeyMouse> reader;
  cRefPtr<cController> controller;
  cRefPtr<cNode> body;
  cRefPtr<cNodeCamera> camera;
  std::vector<cRefPtr<cNodeCollision>> walls;
};

void oursNavigation(benchmark::State& state) {
  tLevel level;
  // Every node builds its triangle tree at its first query.
  level.restart();
  level.frame(0);
  std::vector<double> times;
  times.reserve(size_t(kFrames) * 64);
  tV last(0, 0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    level.restart();
    state.ResumeTiming();
    for (int i = 0; i < kFrames; ++i) {
      const auto start = std::chrono::steady_clock::now();
      level.frame(i);
      times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    last = level.body->position();
  }
  std::sort(times.begin(), times.end());
  state.counters["frame_median_us"] = times[times.size() / 2];
  state.counters["frame_p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters["end_x"] = last.x;
  state.counters["end_y"] = last.y;
  state.counters["end_z"] = last.z;
  state.counters["nodes"] = double(level.walls.size());
}
BENCHMARK(oursNavigation)->Unit(benchmark::kMillisecond);

}  // namespace
