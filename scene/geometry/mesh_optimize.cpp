// The mesh build pipeline: from a mesh filled vertex by vertex and face by
// face to the welded, crack-free, renumbered form the renderer draws. Vertex
// data is compared exactly throughout; only the collinearity test of the
// T-junction search has a tolerance.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <numeric>
#include <set>
#include <type_traits>
#include <unordered_map>

#include "scene/geometry/mesh.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using Base::cVector3;

namespace {

using tPosition = std::array<float, 3>;

tPosition positionOf(const cVector3<float>& p) { return {p.x, p.y, p.z}; }

// Exact lexicographic order of floats (+0 and -0 are one value).
template <size_t N>
bool floatsLess(const std::array<float, N>& a, const std::array<float, N>& b) {
  for (size_t i = 0; i < N; ++i) {
    if (a[i] < b[i]) return true;
    if (b[i] < a[i]) return false;
  }
  return false;
}

struct tFloatsLess {
  template <size_t N>
  bool operator()(const std::array<float, N>& a, const std::array<float, N>& b) const {
    return floatsLess(a, b);
  }
};

// ---- duplicate faces ----

using tFaceKey = std::array<float, 9>;
constexpr int kDuplicateBuckets = 100;

tFaceKey faceKey(const tPosition& a, const tPosition& b, const tPosition& c) {
  return {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
}

// Only spreads the keys over the buckets: a sum that is no number or does
// not fit 64 bits is clamped before the conversion.
int faceBucket(const tFaceKey& key) {
  const float sum = key[0] + key[1] + key[5];
  int64_t whole = 0;
  if (sum >= 0x1p63f)
    whole = INT64_MAX;
  else if (sum < -0x1p63f)
    whole = INT64_MIN;
  else if (sum == sum)
    whole = int64_t(sum);
  return int(uint32_t(uint64_t(whole)) % kDuplicateBuckets);
}

// ---- T-junctions ----

// Faces whose stars hold this many edge records are left alone.
constexpr size_t kStarLimit = 64;
constexpr double kCollinear = 0.999999999999;

struct tEdgeRecord {
  double length = 0;
  uint32_t other = 0;  // position id of the edge's far end
  // Which face edge the record stands for; not part of the order, so a
  // record can move to another face in place.
  mutable uint32_t face = 0;
  mutable uint32_t corner = 0;
  std::array<double, 3> direction{};
  bool reversed = false;
};

struct tByLength {
  bool operator()(const tEdgeRecord& a, const tEdgeRecord& b) const { return a.length < b.length; }
};

// Exact equality of positions as float bits, with -0 made +0 first.
struct tPositionHash {
  size_t operator()(const tPosition& p) const {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (float f : p) h = (h ^ std::bit_cast<uint32_t>(f + 0.0f)) * 0xBF58476D1CE4E5B9ull;
    return size_t(h ^ (h >> 31));
  }
};

// Equal lengths keep their insertion order: a multiset inserts after its
// equals.
using tStar = std::multiset<tEdgeRecord, tByLength>;

// The edge stars of every distinct position, and where each face edge's two
// records are.
class cEdgeStars {
 public:
  struct tEdgeRecords {
    uint32_t from = 0, to = 0;  // position ids
    tStar::iterator forward, backward;
  };

  cEdgeStars(size_t positions, size_t faces) {
    ids_.reserve(positions);
    faceEdges_.reserve(faces);
  }

  uint32_t positionId(tPosition p) {
    for (float& f : p) f += 0.0f;  // -0 is +0
    auto [it, added] = ids_.try_emplace(p, uint32_t(positions_.size()));
    if (added) {
      positions_.push_back(p);
      stars_.emplace_back();
    }
    return it->second;
  }
  const tPosition& position(uint32_t id) const { return positions_[id]; }
  size_t positionCount() const { return positions_.size(); }
  tStar& star(uint32_t id) { return stars_[id]; }

  // Files the edge of `face` from corner `corner`, from position id a to b.
  void edgeAdd(uint32_t face, uint32_t corner, uint32_t a, uint32_t b) {
    const tPosition& pa = positions_[a];
    const tPosition& pb = positions_[b];
    const double dx = double(pb[0]) - pa[0], dy = double(pb[1]) - pa[1], dz = double(pb[2]) - pa[2];
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const std::array<double, 3> d{dx / length, dy / length, dz / length};
    if (faceEdges_.size() <= face) faceEdges_.resize(size_t(face) + 1);
    tEdgeRecords& records = faceEdges_[face][corner];
    records.from = a;
    records.to = b;
    records.forward = stars_[a].insert({length, b, face, corner, d, false});
    records.backward = stars_[b].insert({length, a, face, corner, {-d[0], -d[1], -d[2]}, true});
  }
  void edgeRemove(uint32_t face, uint32_t corner) {
    tEdgeRecords& records = faceEdges_[face][corner];
    stars_[records.from].erase(records.forward);
    stars_[records.to].erase(records.backward);
  }
  // The records of one face edge now stand for another face's edge.
  void edgeMove(uint32_t face, uint32_t corner, uint32_t toFace, uint32_t toCorner) {
    if (faceEdges_.size() <= toFace) faceEdges_.resize(size_t(toFace) + 1);
    tEdgeRecords records = faceEdges_[face][corner];
    records.forward->face = records.backward->face = toFace;
    records.forward->corner = records.backward->corner = toCorner;
    faceEdges_[toFace][toCorner] = records;
  }
  uint32_t cornerId(uint32_t face, uint32_t corner) const { return faceEdges_[face][corner].from; }

 private:
  std::unordered_map<tPosition, uint32_t, tPositionHash> ids_;
  std::vector<tPosition> positions_;
  std::vector<tStar> stars_;
  std::vector<std::array<tEdgeRecords, 3>> faceEdges_;
};

// ---- moving vertices ----

// Calls f with the element size as a constant for the sizes vertex streams
// have, so that each element moves as one load and store.
template <class F>
void withElementSize(size_t size, F&& f) {
  switch (size) {
    case 2: f(std::integral_constant<size_t, 2>()); break;
    case 4: f(std::integral_constant<size_t, 4>()); break;
    case 6: f(std::integral_constant<size_t, 6>()); break;
    case 8: f(std::integral_constant<size_t, 8>()); break;
    case 12: f(std::integral_constant<size_t, 12>()); break;
    case 16: f(std::integral_constant<size_t, 16>()); break;
    default: f(size); break;
  }
}

// ---- welding ----

// Exact equality of positions as float bits, with -0 made +0 first.
inline uint64_t positionHash(const cVector3<float>& p) {
  uint64_t h = std::bit_cast<uint32_t>(p.x + 0.0f);
  h = (h * 0x9E3779B97F4A7C15ull) ^ std::bit_cast<uint32_t>(p.y + 0.0f);
  h = (h * 0x9E3779B97F4A7C15ull) ^ std::bit_cast<uint32_t>(p.z + 0.0f);
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

}  // namespace

void cMesh::optimize(int quality) {
  // The buffers hold the mesh as it was: the next submit builds new ones.
  invalidate(nullptr);
  if (streams_.empty()) return;
  for (const tFace& face : faces_) {
    for (uint32_t corner : face.indices) {
      if (corner >= vertexCount_) {
        Util::logError("Mesh '%s': a face refers to vertex %u of %u; not optimised\n", name_.c_str(), corner,
                 vertexCount_);
        return;
      }
    }
  }
  const bool high = quality == 0;
  if (high) {
    // Only the two steps that read positions need them: without static
    // Position0 data (none, or a skin's dynamic target) the rest still runs.
    if (positions()) {
      duplicateFacesRemove();
      if (skinBinding_.positionPairs.empty() && skinBinding_.normalPairs.empty()) tJunctionsRepair();
    }
    verticesWeld();
    verticesCompact();
  }
  degenerateFacesRemove();
  indicesBuild();
  if (high) verticesReorder();
}

uint32_t cMesh::duplicateFacesRemove() {
  const cVector3<float>* p = positions();
  if (!p) return 0;
  const size_t before = faces_.size();
  std::vector<std::set<tFaceKey, tFloatsLess>> buckets(kDuplicateBuckets);
  auto seen = [&](const tFaceKey& key) { return buckets[faceBucket(key)].count(key) != 0; };
  for (size_t f = 0; f < faces_.size();) {
    const uint32_t* i = faces_[f].indices;
    const tPosition p0 = positionOf(p[i[0]]), p1 = positionOf(p[i[1]]), p2 = positionOf(p[i[2]]);
    const tFaceKey k1 = faceKey(p0, p1, p2);
    if (!seen(k1) && !seen(faceKey(p1, p2, p0)) && !seen(faceKey(p2, p0, p1))) {
      buckets[faceBucket(k1)].insert(k1);
      ++f;
      continue;
    }
    faces_[f] = faces_.back();
    faces_.pop_back();
  }
  return uint32_t(before - faces_.size());
}

void cMesh::tJunctionsRepair() {
  if (!positions()) return;
  cEdgeStars stars(vertexCount_, faces_.size());
  const uint32_t faceCount = uint32_t(faces_.size());
  {
    const cVector3<float>* p = positions();
    std::vector<uint32_t> ids(faceCount * size_t(3));
    for (uint32_t f = 0; f < faceCount; ++f)
      for (int c = 0; c < 3; ++c) ids[f * 3 + c] = stars.positionId(positionOf(p[faces_[f].indices[c]]));
    for (uint32_t f = 0; f < faceCount; ++f)
      for (uint32_t c = 0; c < 3; ++c) stars.edgeAdd(f, c, ids[f * 3 + c], ids[f * 3 + (c + 1) % 3]);
  }

  // Whether one face has the three corner positions a, b and c.
  auto faceCloses = [&](uint32_t a, uint32_t b, uint32_t c) {
    for (const tEdgeRecord& r : stars.star(b)) {
      if (r.other != c) continue;
      bool hasA = false;
      for (uint32_t corner = 0; corner < 3; ++corner) hasA |= stars.cornerId(r.face, corner) == a;
      if (hasA) return true;
    }
    return false;
  };

  // Splitting adds positions and records as it goes; ids only grow, and a
  // star's iterators stay valid while records come and go around them.
  for (uint32_t id = 0; id < stars.positionCount(); ++id) {
    tStar& star = stars.star(id);
    for (auto d = star.begin(); d != star.end(); ++d) {
      for (auto g = d; g != star.end();) {
        auto next = std::next(g);
        const bool junction = g->face != d->face && g->length != d->length && g->other != d->other &&
                              d->direction[0] * g->direction[0] + d->direction[1] * g->direction[1] +
                                      d->direction[2] * g->direction[2] >
                                  kCollinear;
        if (!junction) {
          g = next;
          continue;
        }
        const uint32_t q = d->other;
        if (faceCloses(id, q, g->other)) {
          g = next;
          continue;
        }
        const uint32_t face = g->face, e = g->corner, e1 = (e + 1) % 3, e2 = (e + 2) % 3;
        const uint32_t a = faces_[face].indices[e], b = faces_[face].indices[e1], c = faces_[face].indices[e2];
        const uint32_t idA = stars.cornerId(face, e), idB = stars.cornerId(face, e1), idC = stars.cornerId(face, e2);
        if (stars.star(idA).size() >= kStarLimit || stars.star(idB).size() >= kStarLimit ||
            stars.star(q).size() >= kStarLimit || stars.star(idC).size() >= kStarLimit) {
          g = next;
          continue;
        }
        double t = d->length / g->length;
        if (g->reversed) t = 1.0 - t;
        const uint32_t v = vertexInterpolate(a, b, float(t));
        const tPosition& at = stars.position(q);
        *vertex<cVector3<float>>(positionStream_, v) = cVector3<float>(at[0], at[1], at[2]);
        if (q == idC) break;  // the vertex stays unused; compaction drops it

        const uint32_t added = uint32_t(faces_.size());
        const uint32_t flags = faces_[face].faceFlags;
        faces_.push_back({{v, b, c}, ((flags >> e) & 1u) | (((flags >> e1) & 1u) << 1)});
        faces_[face].indices[e1] = v;
        faces_[face].faceFlags = flags & ~(1u << e1);

        // `next` survives: only g's own records leave this star.
        stars.edgeRemove(face, e);
        stars.edgeMove(face, e1, added, 1);
        stars.edgeAdd(face, e, idA, q);
        stars.edgeAdd(added, 0, q, idB);
        stars.edgeAdd(face, e1, q, idC);
        stars.edgeAdd(added, 2, idC, q);
        g = next;
      }
    }
  }
}

void cMesh::verticesWeld() {
  // Each class of equal vertices is represented by its lowest index. Equal
  // vertices have equal positions, so the vertices are taken in increasing
  // order and looked up by their position among the representatives found
  // so far (those of the position are compared in full); one that matches
  // none represents its class. Without a position stream the vertices are
  // ordered instead, and each run of equal ones takes its first.
  std::vector<uint32_t> representative(vertexCount_);
  if (const cVector3<float>* p = positions()) {
    constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    const size_t slots = std::bit_ceil(std::max<size_t>(16, 2 * size_t(vertexCount_)));
    const size_t mask = slots - 1;
    std::vector<uint32_t> table(slots, kEmpty);
    for (uint32_t i = 0; i < vertexCount_; ++i) {
      size_t slot = positionHash(p[i]) & mask;
      uint32_t found = i;
      for (; table[slot] != kEmpty; slot = (slot + 1) & mask) {
        const uint32_t j = table[slot];
        const cVector3<float>& a = p[j];
        const cVector3<float>& b = p[i];
        if (a.x == b.x && a.y == b.y && a.z == b.z && vertexEqual(j, i)) {
          found = j;
          break;
        }
      }
      if (found == i) table[slot] = i;
      representative[i] = found;
    }
  } else {
    std::vector<uint32_t> order(vertexCount_);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return vertexLess(a, b); });
    for (size_t run = 0, i = 0; i < order.size(); ++i) {
      if (vertexLess(order[run], order[i])) run = i;
      representative[order[i]] = order[run];
    }
  }
  for (tFace& face : faces_)
    for (uint32_t& corner : face.indices) corner = representative[corner];
}

void cMesh::verticesCompact() {
  std::vector<uint32_t> used((size_t(vertexCount_) + 31) / 32);
  for (const tFace& face : faces_)
    for (uint32_t corner : face.indices) used[corner >> 5] |= 1u << (corner & 31);
  uint32_t usedCount = 0;
  for (uint32_t word : used) usedCount += uint32_t(std::popcount(word));
  if (usedCount == vertexCount_) return;

  std::vector<uint32_t> renumber(vertexCount_);
  uint32_t next = 0;
  for (uint32_t i = 0; i < vertexCount_; ++i)
    if (used[i >> 5] >> (i & 31) & 1u) renumber[i] = next++;
  // Each used vertex moves down to its new index, stream by stream; an
  // index never passes the old one, so moving in increasing order reads
  // every element before it is overwritten.
  for (uint32_t s = 0; s < streams_.size(); ++s) {
    if (streams_[s].dynamic) continue;
    uint8_t* data = streamData_[s].data();
    withElementSize(elementSize(s), [&](auto size) {
      for (uint32_t i = 0; i < vertexCount_; ++i) {
        if (!(used[i >> 5] >> (i & 31) & 1u) || renumber[i] == i) continue;
        std::memcpy(data + size_t(renumber[i]) * size, data + size_t(i) * size, size);
      }
    });
  }
  for (tFace& face : faces_)
    for (uint32_t& corner : face.indices) corner = renumber[corner];
  vertexCountSet(usedCount);
}

uint32_t cMesh::degenerateFacesRemove() {
  const size_t before = faces_.size();
  for (size_t f = 0; f < faces_.size();) {
    const uint32_t* i = faces_[f].indices;
    if (!vertexEqual(i[0], i[1]) && !vertexEqual(i[1], i[2]) && !vertexEqual(i[2], i[0])) {
      ++f;
      continue;
    }
    faces_[f] = faces_.back();
    faces_.pop_back();
  }
  return uint32_t(before - faces_.size());
}

void cMesh::indicesBuild() {
  indices_.resize(faces_.size() * 3);
  uint32_t low = 0xFFFFFFFFu, high = 0;
  uint16_t* out = indices_.data();
  for (const tFace& face : faces_) {
    for (uint32_t corner : face.indices) {
      *out++ = uint16_t(corner);
      low = std::min(low, corner);
      high = std::max(high, corner);
    }
  }
  drawRanges_.assign(1, tDrawRange{Renderer::kPrimitiveTriangles, 0, uint32_t(indices_.size()), low, high});
}

void cMesh::verticesReorder() {
  // Walks the 32-bit faces: the 16-bit list cannot tell vertices apart past
  // 65,536.
  constexpr uint32_t kNotPlaced = 0xFFFFFFFFu;
  std::vector<uint32_t> renumber(vertexCount_, kNotPlaced);
  // The old index of each new one.
  std::vector<uint32_t> source(vertexCount_);
  uint32_t next = 0;
  for (tFace& face : faces_) {
    for (uint32_t& corner : face.indices) {
      if (renumber[corner] == kNotPlaced) {
        source[next] = corner;
        renumber[corner] = next++;
      }
      corner = renumber[corner];
    }
  }
  for (uint32_t i = 0; i < vertexCount_; ++i)
    if (renumber[i] == kNotPlaced) source[next++] = i;

  // Fresh arrays filled in the new order, the old ones freed after.
  for (uint32_t s = 0; s < streams_.size(); ++s) {
    if (streams_[s].dynamic) continue;
    std::vector<uint8_t> old(streamData_[s].size());
    old.swap(streamData_[s]);
    const uint8_t* from = old.data();
    uint8_t* to = streamData_[s].data();
    withElementSize(elementSize(s), [&](auto size) {
      for (uint32_t k = 0; k < vertexCount_; ++k) std::memcpy(to + size_t(k) * size, from + size_t(source[k]) * size, size);
    });
  }
  indicesBuild();
}

}  // namespace Tarnwick::Scene
