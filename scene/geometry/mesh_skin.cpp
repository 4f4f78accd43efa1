// Morphing and software skinning: the dynamic streams of a mesh, written
// straight into its locked vertex buffer at each submit by a skin node.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "scene/geometry/mesh.h"
#include "scene/geometry/node_skin.h"
#include "util/value/value_types.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cMatrix4;
using Base::cVector3;
using Base::cVector4;

namespace {

// Every value a one-byte bone index can take has a matrix, so that no
// vertex reads past the palette; entries past it are zero.
constexpr size_t kPaletteEntries = 256;

bool floatBlend(int type, int& components) {
  switch (type) {
    case kValueFloat: components = 1; return true;
    case kValueVector2f: components = 2; return true;
    case kValueVector3f: components = 3; return true;
    case kValueVector4f: components = 4; return true;
    default: return false;
  }
}

// The normal matrix of M: its inverse transpose without translation. A
// bone that flattens space has no inverse; its own 3 x 3 part turns the
// normals instead, which keeps them finite.
cMatrix4<float> normalMatrix(const cMatrix4<float>& m) {
  const float det = m.determinant();
  cMatrix4<float> n = (det != 0.0f && std::isfinite(det)) ? m.inverse().transpose() : m;
  n.m[12] = n.m[13] = n.m[14] = 0.0f;
  return n;
}

// Short products truncated toward zero, clamped first so that no weight
// makes the conversion undefined.
int truncatedProduct(float w, int16_t s) {
  const float p = w * float(s);
  if (!(p > -65536.0f)) return p != p ? 0 : -65536;
  if (p > 65536.0f) return 65536;
  return int(p);
}

}  // namespace

bool cMesh::morphChannelUsable(const tMorphChannel& channel) const {
  const uint32_t count = streamCount();
  if (channel.target >= count || !streams_[channel.target].dynamic) return false;
  const int type = streams_[channel.target].type;
  int components;
  if (type != kValueShort && !floatBlend(type, components)) return false;
  for (uint32_t source : channel.sources)
    if (source >= count || streams_[source].dynamic || streams_[source].type != type) return false;
  return true;
}

bool cMesh::skinBindingUsable() const {
  const uint32_t count = streamCount();
  const tSkinBinding& skin = skinBinding_;
  auto typed = [&](uint32_t s, int type, bool dynamic) {
    return s < count && streams_[s].type == type && streams_[s].dynamic == dynamic;
  };
  if (skin.influenceCount > 4 || !typed(skin.weightStream, kValueVector4f, false) ||
      !typed(skin.boneIndexStream, kValueVector4uc, false))
    return false;
  for (const auto* pairs : {&skin.positionPairs, &skin.normalPairs})
    for (const tSkinBinding::tPair& pair : *pairs)
      if (!typed(pair.first, kValueVector3f, true) || !typed(pair.second, kValueVector3f, false)) return false;
  return true;
}

bool cMesh::skinIndicesBelow(size_t paletteSize) const {
  const uint32_t s = skinBinding_.boneIndexStream;
  if (s >= streamCount() || streams_[s].dynamic || streams_[s].type != kValueVector4uc) return false;
  const uint32_t influences = std::min<uint32_t>(skinBinding_.influenceCount, 4);
  const uint8_t* indices = streamData_[s].data();
  for (uint32_t i = 0; i < vertexCount_; ++i)
    for (uint32_t k = 0; k < influences; ++k)
      if (indices[4 * size_t(i) + k] >= paletteSize) return false;
  return true;
}

void cMesh::morphApply(uint8_t* target, int stride, const tMorphChannel& channel,
                       const std::vector<float>& weights) const {
  if (channel.sources.empty()) return;
  const int type = streams_[channel.sources[0]].type;
  const size_t sources = channel.sources.size();
  auto weight = [&](size_t j) { return j < weights.size() ? weights[j] : 0.0f; };

  int components;
  if (floatBlend(type, components)) {
    for (uint32_t i = 0; i < vertexCount_; ++i, target += stride) {
      float sum[4] = {0, 0, 0, 0};
      for (size_t j = 0; j < sources; ++j) {
        const float w = weight(j);
        const uint8_t* e = streamData_[channel.sources[j]].data() + size_t(i) * size_t(4 * components);
        for (int c = 0; c < components; ++c) {
          float v;
          std::memcpy(&v, e + 4 * c, 4);
          sum[c] += w * v;
        }
      }
      std::memcpy(target, sum, size_t(4 * components));
    }
  } else if (type == kValueShort) {
    for (uint32_t i = 0; i < vertexCount_; ++i, target += stride) {
      int sum = 0;
      for (size_t j = 0; j < sources; ++j) {
        int16_t v;
        std::memcpy(&v, streamData_[channel.sources[j]].data() + 2 * size_t(i), 2);
        sum += truncatedProduct(weight(j), v);
      }
      const auto value = int16_t(std::clamp(sum, -32768, 32767));
      std::memcpy(target, &value, 2);
    }
  }
}

namespace {

// Four floats as one value: a matrix row, or x, y, z (and a spare lane).
using tFloat4 = float __attribute__((vector_size(16)));

inline tFloat4 float4At(const float* p) {
  tFloat4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The kernel for `kInfluences` influences known at compile time (0 to 4),
// or for `influences` when kInfluences is -1. A point through a matrix is
// the sum of its rows scaled by x, y and z plus the last row: x, y and z
// at once, each lane in the order of operations the scalar form takes.
template <int kInfluences>
void skinKernel(uint8_t* data, int stride, uint32_t count, const float* p, const float* weights,
                const uint8_t* indices, const cMatrix4<float>* matrices, uint32_t influences) {
  const uint32_t used = kInfluences < 0 ? influences : uint32_t(kInfluences);
  for (uint32_t i = 0; i < count; ++i, data += stride, p += 3, weights += 4, indices += 4) {
    const float x = p[0], y = p[1], z = p[2];
    tFloat4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < used; ++k) {
      const float* m = matrices[indices[k]].m;
      sum += weights[k] * (x * float4At(m) + y * float4At(m + 4) + z * float4At(m + 8) + float4At(m + 12));
    }
    const float out[3] = {sum[0], sum[1], sum[2]};
    std::memcpy(data, out, sizeof out);
  }
}

}  // namespace

void cMesh::skinVertices(uint8_t* data, int stride, uint32_t source, const cMatrix4<float>* matrices) const {
  static_assert(sizeof(cMatrix4<float>) == 64 && sizeof(cVector4<float>) == 16 && sizeof(cVector3<float>) == 12);
  const auto* p = reinterpret_cast<const float*>(streamData_[source].data());
  const auto* weights = reinterpret_cast<const float*>(streamData_[skinBinding_.weightStream].data());
  const uint8_t* indices = streamData_[skinBinding_.boneIndexStream].data();
  const uint32_t influences = std::min<uint32_t>(skinBinding_.influenceCount, 4);
  if (influences == 4) skinKernel<4>(data, stride, vertexCount_, p, weights, indices, matrices, influences);
  else skinKernel<-1>(data, stride, vertexCount_, p, weights, indices, matrices, influences);
}

void cMesh::dynamicStreamsUpdate(const cNodeSkin* node, int part) {
  const tSkinBinding& skin = skinBinding_;
  const bool skinned = !skin.positionPairs.empty() || !skin.normalPairs.empty();
  if (morphChannels_.empty() && !skinned) return;
  if (!node || !vertexBuffer_) return;
  vertexBuffer_->discard();

  // Scratch shared by every mesh: updates run on the render thread only.
  static std::vector<float> weights;
  for (const tMorphChannel& channel : morphChannels_) {
    if (channel.sources.empty() || !morphChannelUsable(channel)) continue;
    weights.resize(channel.weightSlots.size());
    for (size_t j = 0; j < weights.size(); ++j) weights[j] = node->valueArrayFloat(j);
    void* data = nullptr;
    int stride = 0;
    if (!vertexBuffer_->lock(channel.target, 0, vertexCount_, &data, &stride)) continue;
    morphApply(static_cast<uint8_t*>(data), stride, channel, weights);
    vertexBuffer_->unlock();
  }

  if (!skinned || !node->partSkinned(part) || !skinBindingUsable()) return;
  const std::vector<uint32_t>& palette = node->parts()[size_t(part)].boneIndices;
  const std::vector<tSkinBone>& bones = node->bones();
  // One-byte indices reach the first 256 entries only.
  const size_t entries = std::min(palette.size(), kPaletteEntries);
  static std::vector<cMatrix4<float>> matrices, normalMatrices;
  const cMatrix4<float> zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  matrices.assign(kPaletteEntries, zero);
  for (size_t k = 0; k < entries; ++k) {
    // The bones may have changed since the part was checked.
    if (palette[k] >= bones.size()) return;
    const tSkinBone& bone = bones[palette[k]];
    matrices[k] = bone.bone ? bone.offset * bone.bone->worldTransform() : bone.offset;
  }
  if (!skin.normalPairs.empty()) {
    normalMatrices.assign(kPaletteEntries, zero);
    for (size_t k = 0; k < entries; ++k) normalMatrices[k] = normalMatrix(matrices[k]);
  }

  auto run = [&](const std::vector<tSkinBinding::tPair>& pairs, const std::vector<cMatrix4<float>>& m) {
    for (const tSkinBinding::tPair& pair : pairs) {
      void* data = nullptr;
      int stride = 0;
      if (!vertexBuffer_->lock(pair.first, 0, vertexCount_, &data, &stride)) continue;
      skinVertices(static_cast<uint8_t*>(data), stride, pair.second, m.data());
      vertexBuffer_->unlock();
    }
  };
  run(skin.positionPairs, matrices);
  run(skin.normalPairs, normalMatrices);
}

}  // namespace Tarnwick::Scene
