// The renderer side of meshes: one vertex buffer and one 32-bit index buffer
// per mesh, holding every copy that the mesh's instance blocks place, the
// queueing of a node's part and its draw call, and the debug overlay.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/instance_block.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_skin.h"
#include "scene/material/material.h"
#include "scene/render/render_context.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cColour;
using Base::cMatrix4;
using Base::cVector2;
using Base::cVector3;

namespace {

// Seed of the placement generator: the same blocks place the same copies.
constexpr uint32_t kPlacementSeed = 0xDEADBEEFu;
// Vertices all copies of a mesh may add up to; a single copy is always made.
constexpr uint64_t kInstanceVertexBudget = uint64_t(1) << 24;

// A copy count along one axis: truncated toward zero, at least 1. An empty
// reference box gives NaN or infinite quotients, which count as 1; counts
// past the int range are clamped.
int copyCount(float quotient) {
  // The negated test is what catches NaN, which compares false with everything. float(INT_MAX)
  // rounds up to 2147483648, so each float below it converts to int without overflow; 2.9 gives 2.
  if (!(quotient >= 1.0f)) return 1;
  if (quotient >= float(INT_MAX)) return INT_MAX;
  return int(quotient);
}

// One instance block with its grid of copies along x, y and z. `copies` starts as the product of
// the counts and may then be cut by the vertex budget, so it can be smaller than the grid. The raw
// pointer stays valid because instanceBlocks_ keeps its references until restore has filled the
// buffers.
struct tBlockCopies {
  const cInstanceBlock* block;  // null: the one untransformed copy
  int counts[3];
  uint64_t copies;
};

// R = Rx(r.x - 1.57) Ry(r.y - 3.142) Rz(r.z) for row vectors, its columns
// scaled by s, with t in the translation row.
cMatrix4<float> copyTransform(const cVector3<float>& t, const cVector3<float>& r, const cVector3<float>& s) {
  const float ax = r.x - 1.57f, ay = r.y - 3.142f, az = r.z;
  const cMatrix4<float> rx(1, 0, 0, 0, 0, std::cos(ax), std::sin(ax), 0, 0, -std::sin(ax), std::cos(ax), 0, 0, 0, 0, 1);
  const cMatrix4<float> ry(std::cos(ay), 0, -std::sin(ay), 0, 0, 1, 0, 0, std::sin(ay), 0, std::cos(ay), 0, 0, 0, 0, 1);
  const cMatrix4<float> rz(std::cos(az), std::sin(az), 0, 0, -std::sin(az), std::cos(az), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  cMatrix4<float> m = rx * ry * rz;
  // For row vectors, scaling the columns acts after the rotation, so s stretches along the fixed
  // axes and not along axes turned with the copy.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) m.m[4 * row + column] *= s[column];
  m.m[12] = t.x;
  m.m[13] = t.y;
  m.m[14] = t.z;
  return m;
}

// v times the upper 3x3 of m.
cVector3<float> transformVector(const cVector3<float>& v, const cMatrix4<float>& m) {
  const float* e = m.m;
  return cVector3<float>(v.x * e[0] + v.y * e[4] + v.z * e[8], v.x * e[1] + v.y * e[5] + v.z * e[9],
                         v.x * e[2] + v.y * e[6] + v.z * e[10]);
}

// A zero vector comes back unchanged, which avoids a division by zero.
cVector3<float> normalised(const cVector3<float>& v) {
  const float length = std::sqrt(dot(v, v));
  return length > 0.0f ? v * (1.0f / length) : v;
}

}  // namespace

void cMesh::buffersRelease() {
  vertexBuffer_ = nullptr;
  indexBuffer_ = nullptr;
}

void cMesh::invalidate(Renderer::cRenderer* renderer) {
  buffersRelease();
  cSceneComponent::invalidate(renderer);
}

// Rebuilds both buffers from scratch in three passes: count the copies each block asks for, cut
// the counts to the vertex budget, then write block after block, each behind the previous one's
// vertices and indices. An early return can leave one or both buffers null, which submit and draw
// test for.
void cMesh::restore(Renderer::cRenderer* renderer) {
  buffersRelease();
  if (!renderer || vertexCount_ == 0 || faces_.empty() || streams_.empty()) return;

  // A grid cell is the reference box plus 2.5 percent, and a quarter cell is added along x only
  // before counting. With a box 10 wide the cell is 10.25 and the margin 2.5625: a block 40 wide
  // gives 42.5625 / 10.25, about 4.15, so 4 copies, where 40 / 10.25 alone would give 3.
  const cVector3<float> cell = (referenceBounds_.max - referenceBounds_.min) * 1.025f;
  const float margin = 0.25f * cell.x;
  const uint64_t n = indices_.size();
  const uint64_t v = vertexCount_;

  std::vector<tBlockCopies> blocks;
  if (!instanced_) {
    blocks.push_back({nullptr, {1, 1, 1}, 1});
  } else {
    for (const cRefPtr<cInstanceBlock>& block : instanceBlocks_) {
      if (!block) continue;
      tBlockCopies b{block.get(), {1, 1, 1}, 0};
      const cVector3<float> size = block->mBounding().max - block->mBounding().min;
      for (int axis = 0; axis < 3; ++axis) {
        // Requested counts below 1 are raised to 1, so that the divisions and remainders by the
        // counts further down never meet a zero.
        b.counts[axis] = block->mFixedCount()
                             ? std::max(block->mObjects()[axis], 1)
                             : copyCount((size[axis] + (axis == 0 ? margin : 0.0f)) / cell[axis]);
      }
      // Saturates: the budget below cuts the copies down anyway.
      if (__builtin_mul_overflow(uint64_t(b.counts[0]), uint64_t(b.counts[1]), &b.copies) ||
          __builtin_mul_overflow(b.copies, uint64_t(b.counts[2]), &b.copies))
        b.copies = UINT64_MAX;
      blocks.push_back(b);
    }
  }

  // Every copy must be addressable with int counts; beyond the budget the
  // last copies are left out.
  uint64_t budget = std::max<uint64_t>(kInstanceVertexBudget / v, 1);
  // For 1,000 vertices the budget allows 16,777 copies. The two further limits keep total * v and
  // total * n within int.
  budget = std::min(budget, uint64_t(INT_MAX) / v);
  if (n) budget = std::min(budget, uint64_t(INT_MAX) / n);
  uint64_t total = 0;
  // Blocks are served in order: an early one may use up the budget, and later ones then get 0
  // copies and are skipped when filling. The running total never exceeds the budget, so the
  // unsigned subtraction cannot wrap.
  for (tBlockCopies& b : blocks) {
    b.copies = std::min(b.copies, budget - total);
    total += b.copies;
  }
  // Each block asks for at least one copy, so a zero total with blocks present means a budget of
  // 0: a single copy already has more vertices or indices than an int can count.
  if (total == 0 && !blocks.empty()) {
    logError("Mesh '%s': %u vertices are too many to draw\n", name_.c_str(), vertexCount_);
    instanceCount_ = 0;
    instanceBlocks_.clear();
    return;
  }
  instanceCount_ = int(total);

  renderer->vertexBufferCreate(vertexBuffer_, streams_, int(total * v));
  if (!vertexBuffer_) return;
  renderer->indexBufferCreate(indexBuffer_, 0, int(total * n), true);
  if (!indexBuffer_) return;

  std::mt19937& random = instancePlacementRandom();
  // Seeded once per restore and not per block, so that one sequence runs through all the blocks.
  random.seed(kPlacementSeed);

  // Above 65,536 vertices the 16-bit list cannot address the mesh: the copy
  // takes its indices from the faces it was built from.
  const bool wideFromFaces = v > kShortIndexVertices && n == uint64_t(faces_.size()) * 3;
  const cVector3<float>* positions = this->positions();
  const cVector3<float>* normals = this->normals();

  uint64_t firstVertex = 0, firstIndex = 0;
  for (const tBlockCopies& b : blocks) {
    if (b.copies == 0) continue;
    const cInstanceBlock* block = b.block;
    const size_t vertices = size_t(b.copies * v);
    std::vector<cVector3<float>> placed, turned;
    std::vector<uint32_t> copyIndices(size_t(b.copies * n));
    cVector3<float> step = cell, base(0, 0, 0);
    if (block) {
      base = block->mBounding().min;
      // Counted grids step by the cell; fixed counts divide the block evenly instead: 4 copies
      // over a width of 20 step by 5, whatever the mesh's size.
      if (block->mFixedCount()) {
        const cVector3<float> size = block->mBounding().max - block->mBounding().min;
        for (int axis = 0; axis < 3; ++axis) step[axis] = size[axis] / float(b.counts[axis]);
      }
      // Sized only when there is a block: left empty, these arrays tell the stream loop below to
      // upload the mesh's own data.
      if (positions) placed.resize(vertices);
      if (normals) turned.resize(vertices);
    }

    for (uint64_t copy = 0; copy < b.copies; ++copy) {
      // The copy number unrolls into grid cells with x running fastest: with counts 4, 3 and 2,
      // copy 17 lies at i = 1, j = 1, k = 1. Copies cut by the budget are therefore the ones at
      // the high end of the z axis. The product of two int counts fits into 64 bits.
      const uint64_t i = copy % uint64_t(b.counts[0]);
      const uint64_t j = copy / uint64_t(b.counts[0]) % uint64_t(b.counts[1]);
      const uint64_t k = copy / (uint64_t(b.counts[0]) * uint64_t(b.counts[1]));
      const uint64_t copyVertex = copy * v;
      if (block) {
        // Separate statements fix the order of the three draws; as arguments of one call their
        // order would be unspecified, and placements could differ between compilers.
        const cVector3<float> t = block->randomTranslate();
        const cVector3<float> r = block->randomRotate();
        const cVector3<float> s = block->randomScale();
        const cMatrix4<float> placement = copyTransform(t, r, s);
        const cVector3<float> offset = base + cVector3<float>(float(i) * step.x, float(j) * step.y, float(k) * step.z);
        const cMatrix4<float>& whole = block->mTransform();
        // A position is turned, scaled and shifted by its placement about the mesh's origin, then
        // moved to its cell, and only then taken through the block's transform, so the grid lies
        // in the block's own space.
        for (uint64_t e = 0; positions && e < v; ++e)
          placed[copyVertex + e] = transformPoint(transformPoint(positions[e], placement) + offset, whole);
        // Normals skip the cell offset and both translations, and are normalised because a scale
        // changes their length.
        for (uint64_t e = 0; normals && e < v; ++e)
          turned[copyVertex + e] = normalised(transformVector(transformVector(normals[e], placement), whole));
      }
      // Moves the copy's indices, which count from 0, to where its vertices start in the shared
      // buffer. The budget keeps this sum within int, so the cast loses nothing.
      const uint32_t shift = uint32_t(firstVertex + copyVertex);
      uint32_t* out = copyIndices.data() + copy * n;
      if (wideFromFaces) {
        for (const tFace& face : faces_)
          for (uint32_t corner : face.indices) *out++ = corner + shift;
      } else {
        for (uint16_t index : indices_) *out++ = uint32_t(index) + shift;
      }
    }

    const unsigned first = unsigned(firstVertex);
    const int last = int(firstVertex + vertices);
    for (uint32_t s = 0; s < streams_.size(); ++s) {
      // Dynamic streams stay unfilled here; dynamicStreamsUpdate writes them at submit.
      if (streams_[s].dynamic || elementSize(s) == 0) continue;
      if (s == positionStream_ && !placed.empty()) {
        vertexBuffer_->fillStream(s, placed.data(), first, last, 0, 0);
      } else if (s == normalStream_ && !turned.empty()) {
        vertexBuffer_->fillStream(s, turned.data(), first, last, 0, 0);
      } else {
        // This data holds one copy while the range spans all the block's copies, hence the vertex
        // count as last argument, where the full arrays above pass 0.
        vertexBuffer_->fillStream(s, static_cast<const void*>(streamData_[s].data()), first, last, 0, int(v));
      }
    }
    if (!copyIndices.empty())
      indexBuffer_->fill(copyIndices.data(), unsigned(firstIndex), int(firstIndex + copyIndices.size()), 0);
    firstVertex += vertices;
    firstIndex += copyIndices.size();
  }
  instanceBlocks_.clear();
}

void cMesh::submit(cRenderContext* context, cNode* node, int part, cMaterial* material) {
  if (!enabled_ || !context) return;
  Renderer::cRenderer* renderer = context->renderer();
  validate(renderer);
  if (!vertexBuffer_) return;
  if (material) material->validate(renderer);
  // Comes after the vertex buffer check because the update locks that buffer. A node that is no
  // cNodeSkin casts to null, and the update then returns without writing.
  if (!morphChannels_.empty() || !skinBinding_.positionPairs.empty() || !skinBinding_.normalPairs.empty())
    dynamicStreamsUpdate(dynamic_cast<const cNodeSkin*>(node), part);
  if (material && material->effect()) context->itemAdd(material, node->worldBounds().centre(), node, part);
  debugDraw(context, node);
}

void cMesh::draw(cRenderContext* context, tRenderItem*, unsigned, int pass) {
  // Without an index buffer there is nothing the ranges could address.
  if (!context || !context->renderer() || drawRanges_.empty() || !vertexBuffer_ || !indexBuffer_) return;
  context->renderer()->draw(vertexBuffer_, indexBuffer_, drawRanges_.data(), unsigned(drawRanges_.size()), pass,
                            instanceCount_);
}

// Works on the mesh's own arrays, so only the unplaced original is marked, not the copies in the
// vertex buffer. Vertex numbers need normals too, because each label stands at the tip of the
// normal.
void cMesh::debugDraw(cRenderContext* context, cNode* node) {
  if (!debugNormals && !debugVertexNumbers && !debugTangents) return;
  Renderer::cRenderer* renderer = context->renderer();
  const cVector3<float>* p = positions();
  if (!renderer || !p) return;
  // The points handed over below are in mesh space, so the node's world transform has to be set
  // first.
  renderer->worldSet(node->worldTransform(), 0);

  constexpr float kLength = 10.0f;
  const cVector3<float>* n = normals();
  const cVector3<float>* t = vector3Stream(streamFind(Renderer::kVertexTangent));
  const cVector3<float>* b = vector3Stream(streamFind(Renderer::kVertexBiNormal));
  const cColour white(255, 255, 255, 255), cross(20, 20, 20, 255), number(250, 40, 40, 255);
  const cColour tangent(0, 0, 255, 255), binormal(0, 255, 0, 255);
  for (uint32_t i = 0; i < vertexCount_; ++i) {
    if (debugNormals && n) renderer->lineDraw(p[i], p[i] + n[i] * kLength, white);
    if (debugVertexNumbers && n) {
      cVector2<float> at, tip;
      renderer->projectObject(at, p[i]);
      renderer->lineDrawScreen(cVector2<float>(at.x - 1, at.y), cVector2<float>(at.x + 1, at.y), cross);
      renderer->lineDrawScreen(cVector2<float>(at.x, at.y - 1), cVector2<float>(at.x, at.y + 1), cross);
      renderer->projectObject(tip, p[i] + n[i] * kLength);
      renderer->textPrintfScreen(tip, 1.0f, number, "%d", int(i));
    }
    if (debugTangents) {
      if (t) renderer->lineDraw(p[i], p[i] + t[i] * kLength, tangent);
      if (b) renderer->lineDraw(p[i], p[i] + b[i] * kLength, binormal);
      if (t && b) renderer->lineDraw(p[i], p[i] + Base::cross(t[i], b[i]) * kLength, tangent);
    }
  }
}

}  // namespace Tarnwick::Scene
