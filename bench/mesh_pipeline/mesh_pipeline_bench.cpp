// The mesh build pipeline beside meshoptimizer on the jobs both do, on two
// seeded meshes: a cracked terrain (a height field of tiles, fine and
// coarse in a checkerboard, each tile with its own vertices, so every
// border of a fine and a coarse tile is a row of T-junctions) and a scanned
// object (a bumpy torus delivered as a scanner does, every triangle with
// its own three vertices). Each side runs its own algorithm on the mesh as
// our High pipeline's earlier steps leave it, and both results are checked
// to hold the same triangles before anything is timed:
//   weld   verticesWeld + verticesCompact, beside meshopt_generateVertexRemap
//          with meshopt_remapIndexBuffer and meshopt_remapVertexBuffer;
//   cache  the faces to the draw list: indicesBuild keeps the face order
//          (our pipeline orders faces for no cache), beside
//          meshopt_optimizeVertexCache;
//   fetch  verticesReorder, beside meshopt_optimizeVertexFetch.
// meshoptimizer works on one interleaved vertex buffer (position, normal,
// texture coordinate: 32 bytes) and 32-bit indices, ours on its streams and
// faces. A ratio line per job, the last line for their sum. The steps
// without a peer and the whole pipeline at both qualities follow under
// "solo/", as absolute figures; the checksum counter hashes the faces, the
// vertex count and the index list a step leaves.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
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

void fail(const std::string& what) {
  std::fprintf(stderr, "mesh_pipeline: %s\n", what.c_str());
  std::exit(1);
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

// ---- the meshes ----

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
          // Heights of -0 become +0: meshoptimizer tells them apart by
          // their bits, our exact comparison does not.
          points.push_back({px, height(px, pz) + 0.0f, pz});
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

// A torus of 512 x 256 quads with seeded bumps, its surface points, normals
// and texture coordinates computed once per grid point and repeated for
// every triangle that touches it; the texture seam keeps its two sets.
cRefPtr<cMesh> scan() {
  constexpr uint32_t kAround = 512, kTube = 256;
  std::mt19937 random(20261216);
  std::uniform_real_distribution<float> bump(-0.02f, 0.02f);
  std::vector<float> radius(size_t(kAround) * kTube);
  for (float& r : radius) r = 1.0f + bump(random);
  auto point = [&](uint32_t i, uint32_t j) {
    const float u = 6.2831853f * float(i % kAround) / kAround, v = 6.2831853f * float(j % kTube) / kTube;
    const float r = 0.6f * radius[size_t(j % kTube) * kAround + i % kAround];
    // (+0 in place of -0, as for the terrain.)
    return cVector3<float>((3.0f + r * std::cos(v)) * std::cos(u) + 0.0f, r * std::sin(v) + 0.0f,
                           (3.0f + r * std::cos(v)) * std::sin(u) + 0.0f);
  };
  auto normal = [&](uint32_t i, uint32_t j) {
    const cVector3<float> du = point(i + 1, j) - point(i + kAround - 1, j);
    const cVector3<float> dv = point(i, j + 1) - point(i, j + kTube - 1);
    const cVector3<float> n(du.y * dv.z - du.z * dv.y, du.z * dv.x - du.x * dv.z, du.x * dv.y - du.y * dv.x);
    const cVector3<float> unit = n * (1.0f / std::sqrt(dot(n, n)));
    return cVector3<float>(unit.x + 0.0f, unit.y + 0.0f, unit.z + 0.0f);
  };
  const uint32_t faceCount = 2 * kAround * kTube;
  cRefPtr<cMesh> mesh(new cMesh("Scan", formats(), 3 * faceCount, faceCount));
  uint32_t v = 0, f = 0;
  auto corner = [&](uint32_t i, uint32_t j) {
    *mesh->vertex<cVector3<float>>(0, v) = point(i, j);
    *mesh->vertex<cVector3<float>>(1, v) = normal(i, j);
    *mesh->vertex<cVector2<float>>(2, v) = {float(i) / kAround, float(j) / kTube};
    return v++;
  };
  for (uint32_t j = 0; j < kTube; ++j) {
    for (uint32_t i = 0; i < kAround; ++i) {
      const uint32_t a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1);
      mesh->faces()[f++] = {{a, b, c}, 7};
      const uint32_t d = corner(i, j), e = corner(i + 1, j + 1), g = corner(i, j + 1);
      mesh->faces()[f++] = {{d, e, g}, 7};
    }
  }
  return mesh;
}

struct tHash {
  uint64_t h = 1469598103934665603ull;
  void mix(uint64_t v) { h = (h ^ v) * 1099511628211ull; }
};

uint64_t checksum(const cMesh& mesh) {
  tHash h;
  h.mix(mesh.vertexCount());
  for (const tFace& face : mesh.faces()) {
    for (uint32_t i : face.indices) h.mix(i);
    h.mix(face.faceFlags);
  }
  for (uint16_t i : mesh.indices()) h.mix(i);
  return h.h;
}

// ---- meshoptimizer's side ----

struct tVertex {
  float p[3], n[3], t[2];
};
static_assert(sizeof(tVertex) == 32);

// The mesh as one interleaved buffer and a 32-bit index list of its faces.
struct tPeerMesh {
  std::vector<tVertex> vertices;
  std::vector<unsigned> indices;
};

tPeerMesh peerOf(const cMesh& mesh) {
  tPeerMesh out;
  out.vertices.resize(mesh.vertexCount());
  for (uint32_t i = 0; i < mesh.vertexCount(); ++i) {
    std::memcpy(out.vertices[i].p, mesh.vertex<cVector3<float>>(0, i), 12);
    std::memcpy(out.vertices[i].n, mesh.vertex<cVector3<float>>(1, i), 12);
    std::memcpy(out.vertices[i].t, mesh.vertex<cVector2<float>>(2, i), 8);
  }
  for (const tFace& face : mesh.faces()) out.indices.insert(out.indices.end(), face.indices, face.indices + 3);
  return out;
}

// ---- the same triangles ----

// Each triangle as its corners' 32 bytes, turned to begin at its smallest
// corner (the winding kept); sorted, so that two meshes hold the same
// triangles when the lists are equal.
using tTriangle = std::array<std::array<uint8_t, 32>, 3>;

std::vector<tTriangle> triangles(const tPeerMesh& mesh) {
  std::vector<tTriangle> out(mesh.indices.size() / 3);
  for (size_t f = 0; f < out.size(); ++f) {
    for (int c = 0; c < 3; ++c) std::memcpy(out[f][c].data(), &mesh.vertices[mesh.indices[3 * f + c]], 32);
    const int first = int(std::min_element(out[f].begin(), out[f].end()) - out[f].begin());
    std::rotate(out[f].begin(), out[f].begin() + first, out[f].end());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void sameTriangles(const std::string& what, const tPeerMesh& ours, const tPeerMesh& peer) {
  if (triangles(ours) != triangles(peer)) fail(what + ": the two sides hold different triangles");
}

// ---- the jobs ----

struct tJob {
  const char* name;
  std::function<void(cMesh&)> ours;
  // Runs meshoptimizer on `in`, leaving its result in `out`, which comes
  // with room for every vertex and a copy of the indices, made before the
  // timing; a job that keeps the vertices leaves out's as they are.
  std::function<void(const tPeerMesh& in, tPeerMesh& out, std::vector<unsigned>& remap)> peer;
  bool keepsVertices = false;
};

const std::vector<tJob>& jobs() {
  static const std::vector<tJob> list = {
      {"weld",
       [](cMesh& m) {
         m.verticesWeld();
         m.verticesCompact();
       },
       [](const tPeerMesh& in, tPeerMesh& out, std::vector<unsigned>& remap) {
         const size_t unique = meshopt_generateVertexRemap(remap.data(), in.indices.data(), in.indices.size(),
                                                           in.vertices.data(), in.vertices.size(), sizeof(tVertex));
         meshopt_remapIndexBuffer(out.indices.data(), in.indices.data(), in.indices.size(), remap.data());
         meshopt_remapVertexBuffer(out.vertices.data(), in.vertices.data(), in.vertices.size(), sizeof(tVertex),
                                   remap.data());
         out.vertices.resize(unique);
       }},
      {"cache", [](cMesh& m) { m.indicesBuild(); },
       [](const tPeerMesh& in, tPeerMesh& out, std::vector<unsigned>&) {
         meshopt_optimizeVertexCache(out.indices.data(), in.indices.data(), in.indices.size(), in.vertices.size());
       },
       true},
      {"fetch", [](cMesh& m) { m.verticesReorder(); },
       [](const tPeerMesh& in, tPeerMesh& out, std::vector<unsigned>&) {
         const size_t used = meshopt_optimizeVertexFetch(out.vertices.data(), out.indices.data(), out.indices.size(),
                                                         in.vertices.data(), in.vertices.size(), sizeof(tVertex));
         out.vertices.resize(used);
       }},
  };
  return list;
}

// The other steps of the High pipeline, in order, with the job each
// belongs to (null: none), run to bring a mesh to each job.
struct tStep {
  const char* name;
  std::function<void(cMesh&)> run;
  const char* job;
};

const std::vector<tStep>& steps() {
  static const std::vector<tStep> list = {
      {"duplicateFacesRemove", [](cMesh& m) { m.duplicateFacesRemove(); }, nullptr},
      {"tJunctionsRepair", [](cMesh& m) { m.tJunctionsRepair(); }, nullptr},
      {"verticesWeld+verticesCompact", nullptr, "weld"},
      {"degenerateFacesRemove", [](cMesh& m) { m.degenerateFacesRemove(); }, nullptr},
      {"indicesBuild", nullptr, "cache"},
      {"verticesReorder", nullptr, "fetch"},
  };
  return list;
}

const tJob& job(const char* name) {
  for (const tJob& j : jobs())
    if (std::strcmp(j.name, name) == 0) return j;
  fail(std::string("no job ") + name);
  std::abort();
}

void timedOurs(benchmark::State& state, const cMesh& input, const std::function<void(cMesh&)>& step) {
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

// Room for every vertex and a copy of the indices.
void peerOutPrepare(const tPeerMesh& input, tPeerMesh& out) {
  out.vertices.resize(input.vertices.size());
  out.indices = input.indices;
}

void timedPeer(benchmark::State& state, const tPeerMesh& input, const tJob& j) {
  tPeerMesh out;
  std::vector<unsigned> remap(input.vertices.size());
  for (auto _ : state) {
    state.PauseTiming();
    peerOutPrepare(input, out);
    state.ResumeTiming();
    j.peer(input, out, remap);
  }
  // The vertex count and the index list it leaves.
  tHash h;
  h.mix(j.keepsVertices ? input.vertices.size() : out.vertices.size());
  for (unsigned i : out.indices) h.mix(i);
  state.counters["checksum"] = double(h.h % 1000000007ull);
  state.counters["faces"] = double(input.indices.size() / 3);
}

// Brings the mesh through the High pipeline step by step, registering each
// job (ours and meshoptimizer's, after checking that both give the same
// triangles) and each step without a peer, then the whole pipeline.
void registerAll(const char* name, cRefPtr<cMesh> (*make)()) {
  cRefPtr<cMesh> mesh = make();
  for (const tStep& step : steps()) {
    cRefPtr<cMesh> input = copyOf(*mesh);
    if (!step.job) {
      benchmark::RegisterBenchmark((std::string("solo/") + name + "/" + step.name).c_str(),
                                   [input, run = step.run](benchmark::State& state) { timedOurs(state, *input, run); })
          ->Unit(benchmark::kMillisecond);
      step.run(*mesh);
      continue;
    }
    const tJob& j = job(step.job);
    const std::string what = std::string(j.name) + "/" + name;
    const tPeerMesh peerInput = peerOf(*input);
    tPeerMesh peerOut;
    peerOutPrepare(peerInput, peerOut);
    std::vector<unsigned> remap(peerInput.vertices.size());
    j.peer(peerInput, peerOut, remap);
    if (j.keepsVertices) peerOut.vertices = peerInput.vertices;
    j.ours(*mesh);
    const tPeerMesh oursOut = peerOf(*mesh);
    sameTriangles(what + " (ours)", peerInput, oursOut);
    sameTriangles(what, oursOut, peerOut);
    // Both number the vertices in order of first use: the same buffers.
    if (std::strcmp(j.name, "fetch") == 0 &&
        (oursOut.indices != peerOut.indices || oursOut.vertices.size() < peerOut.vertices.size() ||
         std::memcmp(oursOut.vertices.data(), peerOut.vertices.data(), peerOut.vertices.size() * sizeof(tVertex))))
      fail(what + ": the two sides order the vertices differently");
    std::printf("%-14s %7zu -> %7u vertices (meshoptimizer %zu), %zu triangles\n", what.c_str(),
                peerInput.vertices.size(), mesh->vertexCount(), peerOut.vertices.size(), peerOut.indices.size() / 3);
    auto shared = std::make_shared<tPeerMesh>(peerInput);
    benchmark::RegisterBenchmark(("ours/" + what).c_str(),
                                 [input, &j](benchmark::State& state) { timedOurs(state, *input, j.ours); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("peer/" + what).c_str(),
                                 [shared, &j](benchmark::State& state) { timedPeer(state, *shared, j); })
        ->Unit(benchmark::kMillisecond);
  }
  for (int quality : {0, 1}) {
    cRefPtr<cMesh> input = make();
    benchmark::RegisterBenchmark((std::string("solo/") + name + (quality ? "/optimizeLow" : "/optimizeHigh")).c_str(),
                                 [input, quality](benchmark::State& state) {
                                   timedOurs(state, *input, [quality](cMesh& m) { m.optimize(quality); });
                                 })
        ->Unit(benchmark::kMillisecond);
  }
}

const bool registered = [] {
  registerAll("terrain", terrain);
  registerAll("scan", scan);
  for (const tJob& j : jobs())
    Bench::ratioLine(j.name, std::string("ours/") + j.name + "/", std::string("peer/") + j.name + "/");
  return true;
}();

}  // namespace
