// Software skinning of 10,000 and 100,000 vertices, each weighted over four
// of 32 bones, positions and normals written into one interleaved vertex
// buffer (position, normal, a colour word: 28 bytes a vertex), as a skin
// node's draw does once per part and frame: the 32 bone and normal
// matrices, then the two passes of the kernel. The checksum counter hashes
// the bits of every float written. There is no peer.
#include <benchmark/benchmark.h>

#include <cmath>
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

void skinning(benchmark::State& state) {
  const auto vertices = uint32_t(state.range(0));
  cRefPtr<cMesh> mesh = skinned(vertices);
  const std::vector<cMatrix4<float>> worlds = bonesAt(0.3f);
  std::vector<cMatrix4<float>> offsets = bonesAt(0.0f);
  for (cMatrix4<float>& m : offsets) m = m.inverse();
  std::vector<uint8_t> buffer(size_t(vertices) * kStride);
  std::vector<cMatrix4<float>> matrices(256, cMatrix4<float>()), normals(256, cMatrix4<float>());

  for (auto _ : state) {
    for (uint32_t b = 0; b < kBones; ++b) {
      matrices[b] = offsets[b] * worlds[b];
      normals[b] = matrices[b].inverse().transpose();
      normals[b].m[12] = normals[b].m[13] = normals[b].m[14] = 0.0f;
    }
    mesh->skinVertices(buffer.data(), kStride, sPosition, matrices.data());
    mesh->skinVertices(buffer.data() + 12, kStride, sNormal, normals.data());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }

  uint64_t sum = 0;
  for (uint32_t i = 0; i < vertices; ++i) {
    for (int k = 0; k < 6; ++k) {
      uint32_t bits;
      std::memcpy(&bits, buffer.data() + size_t(i) * kStride + 4 * size_t(k), 4);
      sum = sum * 1000003u + bits;
    }
  }
  state.counters["checksum"] = double(sum % 1000000007ull);
  state.counters["vertices/s"] = benchmark::Counter(double(vertices), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(skinning)->Name("ours/skinning")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
