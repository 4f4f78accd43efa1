// Each step of the mesh build pipeline, and the whole of it at both
// qualities, on two meshes: a seeded soup of 1,000,000 triangles (every
// triangle with its own three vertices, positions on a coarse grid, a tenth
// of the triangles repeating an earlier one rotated) and a cracked terrain
// (a height field of tiles, fine and coarse in a checkerboard, each tile
// with its own vertices, so every border of a fine and a coarse tile is a
// row of T-junctions). A step is timed on a fresh copy of the mesh as the
// steps before it leave it. The checksum counter hashes the faces, the
// vertex count and the index list the step leaves. There is no peer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <random>
#include <vector>

#include "scene/geometry/mesh.h"
#include "util/value/value_types.h"

namespace {

using namespace Tarnwick;
using Base::cVector2;
using Base::cVector3;
using Scene::cMesh;
using Scene::tFace;
using Util::cRefPtr;

std::vector<Renderer::tVertexStream> formats() {
  return {{Util::kValueVector3f, false, Renderer::kVertexPosition},
          {Util::kValueVector3f, false, Renderer::kVertexNormal},
          {Util::kValueVector2f, false, Renderer::kVertexTexture}};
}

cRefPtr<cMesh> copyOf(const cMesh& mesh) {
  cRefPtr<cMesh> copy(new cMesh("Copy", mesh.streams(), mesh.vertexCount(), 0));
  for (uint32_t s = 0; s < mesh.streamCount(); ++s)
    if (const uint8_t* data = mesh.streamData(s)) std::memcpy(copy->streamData(s), data, mesh.streamArrays()[s].size());
  copy->faces() = mesh.faces();
  copy->indices() = mesh.indices();
  copy->drawRanges() = mesh.drawRanges();
  return copy;
}

cRefPtr<cMesh> soup() {
  constexpr uint32_t kFaces = 1000000;
  std::mt19937 random(20261215);
  auto coordinate = [&] { return float(random() % 200) * 0.5f; };
  cRefPtr<cMesh> mesh(new cMesh("Soup", formats(), 3 * kFaces, kFaces));
  for (uint32_t f = 0; f < kFaces; ++f) {
    tFace& face = mesh->faces()[f];
    if (f > 0 && random() % 10 == 0) {
      const tFace& earlier = mesh->faces()[random() % f];
      const uint32_t r = random() % 3;
      for (uint32_t c = 0; c < 3; ++c) face.indices[c] = earlier.indices[(c + r) % 3];
      continue;
    }
    for (uint32_t c = 0; c < 3; ++c) {
      const uint32_t v = 3 * f + c;
      face.indices[c] = v;
      *mesh->vertex<cVector3<float>>(0, v) = {coordinate(), coordinate(), coordinate()};
      *mesh->vertex<cVector3<float>>(1, v) = {0, float(random() % 2), 1};
      *mesh->vertex<cVector2<float>>(2, v) = {float(random() % 4) * 0.25f, 0};
    }
  }
  return mesh;
}

// Heights on a lattice of 4 units, bilinear between: the coarse tiles' edges
// run straight through the fine tiles' border vertices.
float height(float x, float z) {
  auto lattice = [](float i, float j) { return std::round(8 * std::sin(i * 0.2f) * std::cos(j * 0.28f)); };
  const float i = std::floor(x / 4), j = std::floor(z / 4), u = x / 4 - i, v = z / 4 - j;
  return (lattice(i, j) * (1 - u) + lattice(i + 1, j) * u) * (1 - v) +
         (lattice(i, j + 1) * (1 - u) + lattice(i + 1, j + 1) * u) * v;
}

cRefPtr<cMesh> terrain() {
  constexpr uint32_t kTiles = 48, kFine = 12, kCoarse = 3;
  std::vector<tFace> faces;
  std::vector<cVector3<float>> points;
  for (uint32_t ty = 0; ty < kTiles; ++ty) {
    for (uint32_t tx = 0; tx < kTiles; ++tx) {
      const uint32_t n = (tx + ty) % 2 ? kFine : kCoarse;
      const uint32_t first = uint32_t(points.size());
      for (uint32_t y = 0; y <= n; ++y) {
        for (uint32_t x = 0; x <= n; ++x) {
          const float px = float(tx * 12 + x * (12 / n)), pz = float(ty * 12 + y * (12 / n));
          points.push_back({px, height(px, pz), pz});
        }
      }
      for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
          const uint32_t a = first + y * (n + 1) + x;
          faces.push_back({{a, a + 1, a + n + 2}, 7});
          faces.push_back({{a, a + n + 2, a + n + 1}, 7});
        }
      }
    }
  }
  cRefPtr<cMesh> mesh(new cMesh("Terrain", formats(), uint32_t(points.size()), 0));
  for (uint32_t i = 0; i < points.size(); ++i) {
    *mesh->vertex<cVector3<float>>(0, i) = points[i];
    *mesh->vertex<cVector3<float>>(1, i) = {0, 1, 0};
    *mesh->vertex<cVector2<float>>(2, i) = {points[i].x / 576, points[i].z / 576};
  }
  mesh->faces() = std::move(faces);
  return mesh;
}

uint64_t checksum(const cMesh& mesh) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(mesh.vertexCount());
  for (const tFace& face : mesh.faces()) {
    for (uint32_t i : face.indices) mix(i);
    mix(face.faceFlags);
  }
  for (uint16_t i : mesh.indices()) mix(i);
  return h;
}

using tStep = std::function<void(cMesh&)>;

// The High pipeline's steps in order.
const std::vector<std::pair<const char*, tStep>>& steps() {
  static const std::vector<std::pair<const char*, tStep>> list = {
      {"duplicateFacesRemove", [](cMesh& m) { m.duplicateFacesRemove(); }},
      {"tJunctionsRepair", [](cMesh& m) { m.tJunctionsRepair(); }},
      {"verticesWeld", [](cMesh& m) { m.verticesWeld(); }},
      {"verticesCompact", [](cMesh& m) { m.verticesCompact(); }},
      {"degenerateFacesRemove", [](cMesh& m) { m.degenerateFacesRemove(); }},
      {"indicesBuild", [](cMesh& m) { m.indicesBuild(); }},
      {"verticesReorder", [](cMesh& m) { m.verticesReorder(); }},
  };
  return list;
}

void timed(benchmark::State& state, const cMesh& input, const tStep& step) {
  uint64_t sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    cRefPtr<cMesh> mesh = copyOf(input);
    state.ResumeTiming();
    step(*mesh);
    state.PauseTiming();
    sum = checksum(*mesh);
    mesh.reset();
    state.ResumeTiming();
  }
  state.counters["checksum"] = double(sum % 1000000007ull);
  state.counters["faces"] = double(input.faceCount());
}

// Registers every step on the mesh as the steps before it leave it, then the
// whole pipeline at both qualities.
void registerAll(const char* name, cRefPtr<cMesh> (*make)()) {
  cRefPtr<cMesh> mesh = make();
  for (const auto& [stepName, step] : steps()) {
    cRefPtr<cMesh> input = copyOf(*mesh);
    benchmark::RegisterBenchmark((std::string("ours/") + name + "/" + stepName).c_str(),
                                 [input, step](benchmark::State& state) { timed(state, *input, step); })
        ->Unit(benchmark::kMillisecond);
    step(*mesh);
  }
  for (int quality : {0, 1}) {
    cRefPtr<cMesh> input = make();
    benchmark::RegisterBenchmark((std::string("ours/") + name + (quality ? "/optimizeLow" : "/optimizeHigh")).c_str(),
                                 [input, quality](benchmark::State& state) {
                                   timed(state, *input, [quality](cMesh& m) { m.optimize(quality); });
                                 })
        ->Unit(benchmark::kMillisecond);
  }
}

const bool registered = [] {
  registerAll("soup", soup);
  registerAll("terrain", terrain);
  return true;
}();

}  // namespace
