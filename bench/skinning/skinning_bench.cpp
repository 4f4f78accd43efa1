// Software skinning of 10,000 and 100,000 vertices, each weighted over four
// of 32 bones, positions and normals written into one interleaved vertex
// buffer (position, normal, a colour word: 28 bytes a vertex), as a skin
// node's draw does once per part and frame: the 32 bone and normal
// matrices, then the two passes of the kernel. The peer is the limit of
// the job: the same matrices, then a plain loop written here over plain
// arrays of the same vertices, weights and bone indices, four influences
// fixed at compile time, with the same arithmetic, so that both write the
// same bits; that is checked before the timing. The checksum counter
// hashes the bits of every float written.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "scene/geometry/mesh.h"
#include "util/value/value_types.h"

namespace {

using namespace Tarnwick;
using Base::cMatrix4;
using Base::cVector3;
using Base::cVector4;
using Scene::cMesh;
using Util::cRefPtr;

constexpr uint32_t kBones = 32;
constexpr int kStride = 28;
enum : uint32_t { sPosition, sNormal, sWeights, sBones };

// Seeded vertices on a unit sphere, four distinct bones each, weights
// summing to one.
cRefPtr<cMesh> skinned(uint32_t vertices) {
  cRefPtr<cMesh> mesh(new cMesh("Skinned",
                                {{Util::kValueVector3f, false, Renderer::kVertexPosition},
                                 {Util::kValueVector3f, false, Renderer::kVertexNormal},
                                 {Util::kValueVector4f, false, Renderer::kVertexWeights},
                                 {Util::kValueVector4uc, false, Renderer::kVertexBones}},
                                vertices, 0));
  std::mt19937 random(20261215);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), share(0.05f, 1.0f);
  for (uint32_t i = 0; i < vertices; ++i) {
    cVector3<float> p(unit(random), unit(random), unit(random));
    const float length = std::sqrt(dot(p, p)) + 1e-6f;
    *mesh->vertex<cVector3<float>>(sPosition, i) = p * (10.0f / length);
    *mesh->vertex<cVector3<float>>(sNormal, i) = p * (1.0f / length);
    float w[4], sum = 0;
    for (float& x : w) sum += (x = share(random));
    *mesh->vertex<cVector4<float>>(sWeights, i) = cVector4<float>(w[0] / sum, w[1] / sum, w[2] / sum, w[3] / sum);
    const auto first = uint8_t(random() % kBones);
    *mesh->vertex<cVector4<unsigned char>>(sBones, i) = cVector4<unsigned char>(
        first, uint8_t((first + 1) % kBones), uint8_t((first + 7) % kBones), uint8_t((first + 19) % kBones));
  }
  Scene::tSkinBinding& skin = mesh->skinBinding();
  skin.weightStream = sWeights;
  skin.boneIndexStream = sBones;
  skin.influenceCount = 4;
  return mesh;
}

// Bones turned and moved a little each, offsets their bind inverses.
std::vector<cMatrix4<float>> bonesAt(float t) {
  std::vector<cMatrix4<float>> bones;
  for (uint32_t b = 0; b < kBones; ++b) {
    const float a = t + 0.1f * float(b), c = std::cos(a), s = std::sin(a);
    bones.emplace_back(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, float(b), 0.5f * float(b), -1.0f, 1);
  }
  return bones;
}

// The bone matrices of a frame and their normal matrices, both palettes
// 256 long as the kernel wants them.
struct tPalette {
  std::vector<cMatrix4<float>> offsets = bonesAt(0.0f), worlds = bonesAt(0.3f);
  std::vector<cMatrix4<float>> matrices = std::vector<cMatrix4<float>>(256), normals = matrices;

  tPalette() {
    for (cMatrix4<float>& m : offsets) m = m.inverse();
  }
  void update() {
    for (uint32_t b = 0; b < kBones; ++b) {
      matrices[b] = offsets[b] * worlds[b];
      normals[b] = matrices[b].inverse().transpose();
      normals[b].m[12] = normals[b].m[13] = normals[b].m[14] = 0.0f;
    }
  }
};

// The peer's inputs: the mesh's vertices, weights and bone indices in
// plain arrays of its own.
struct tPlain {
  std::vector<float> positions, normals, weights;
  std::vector<uint8_t> bones;
};

tPlain plainOf(const cMesh& mesh) {
  const uint32_t n = mesh.vertexCount();
  tPlain out{std::vector<float>(3 * size_t(n)), std::vector<float>(3 * size_t(n)), std::vector<float>(4 * size_t(n)),
             std::vector<uint8_t>(4 * size_t(n))};
  std::memcpy(out.positions.data(), mesh.streamData(sPosition), out.positions.size() * 4);
  std::memcpy(out.normals.data(), mesh.streamData(sNormal), out.normals.size() * 4);
  std::memcpy(out.weights.data(), mesh.streamData(sWeights), out.weights.size() * 4);
  std::memcpy(out.bones.data(), mesh.streamData(sBones), out.bones.size());
  return out;
}

// The plain loop: four influences, each point through its bone's matrix
// as one four-wide sum of the matrix rows (x, y and z at once, in the
// kernel's order of operations) and weighted.
using tFloat4 = float __attribute__((vector_size(16)));

inline tFloat4 float4At(const float* p) {
  tFloat4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void plainSkin(uint8_t* __restrict out, size_t n, const float* __restrict p, const float* __restrict w,
               const uint8_t* __restrict bone, const cMatrix4<float>* __restrict matrices) {
  for (size_t i = 0; i < n; ++i, out += kStride, p += 3, w += 4, bone += 4) {
    const float vx = p[0], vy = p[1], vz = p[2];
    tFloat4 sum = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const float* m = matrices[bone[k]].m;
      sum += w[k] * (vx * float4At(m) + vy * float4At(m + 4) + vz * float4At(m + 8) + float4At(m + 12));
    }
    const float v[3] = {sum[0], sum[1], sum[2]};
    std::memcpy(out, v, sizeof v);
  }
}

uint64_t checksum(const std::vector<uint8_t>& buffer, uint32_t vertices) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < vertices; ++i) {
    for (int k = 0; k < 6; ++k) {
      uint32_t bits;
      std::memcpy(&bits, buffer.data() + size_t(i) * kStride + 4 * size_t(k), 4);
      sum = sum * 1000003u + bits;
    }
  }
  return sum;
}

void oursOnce(const cMesh& mesh, tPalette& palette, std::vector<uint8_t>& buffer) {
  palette.update();
  mesh.skinVertices(buffer.data(), kStride, sPosition, palette.matrices.data());
  mesh.skinVertices(buffer.data() + 12, kStride, sNormal, palette.normals.data());
}

void peerOnce(const tPlain& plain, tPalette& palette, std::vector<uint8_t>& buffer) {
  palette.update();
  const size_t n = plain.bones.size() / 4;
  plainSkin(buffer.data(), n, plain.positions.data(), plain.weights.data(), plain.bones.data(),
            palette.matrices.data());
  plainSkin(buffer.data() + 12, n, plain.normals.data(), plain.weights.data(), plain.bones.data(),
            palette.normals.data());
}

// The mesh of a size, and the checksum both sides must reach.
struct tWork {
  cRefPtr<cMesh> mesh;
  tPlain plain;
  uint64_t sum = 0;
};

const tWork& work(uint32_t vertices) {
  static std::vector<std::pair<uint32_t, tWork>> made;
  for (const auto& [n, w] : made)
    if (n == vertices) return w;
  tWork w;
  w.mesh = skinned(vertices);
  w.plain = plainOf(*w.mesh);
  tPalette palette;
  std::vector<uint8_t> ours(size_t(vertices) * kStride), peer(ours.size());
  oursOnce(*w.mesh, palette, ours);
  peerOnce(w.plain, palette, peer);
  if (ours != peer) {
    std::fprintf(stderr, "skinning: the plain loop writes other bits than the kernel\n");
    std::exit(1);
  }
  w.sum = checksum(ours, vertices);
  made.emplace_back(vertices, std::move(w));
  return made.back().second;
}

template <bool kOurs>
void skinning(benchmark::State& state) {
  const auto vertices = uint32_t(state.range(0));
  const tWork& w = work(vertices);
  tPalette palette;
  std::vector<uint8_t> buffer(size_t(vertices) * kStride);
  for (auto _ : state) {
    if constexpr (kOurs) oursOnce(*w.mesh, palette, buffer);
    else peerOnce(w.plain, palette, buffer);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  const uint64_t sum = checksum(buffer, vertices);
  if (sum != w.sum) state.SkipWithError("the checksum changed");
  state.counters["checksum"] = double(sum % 1000000007ull);
  state.counters["vertices/s"] = benchmark::Counter(double(vertices), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(skinning<true>)->Name("ours/skinning")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(skinning<false>)->Name("peer/skinning")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
