// Built without fused multiply-adds (see CMakeLists.txt): exact float
// comparisons and ties decide where the tree splits, so every expression
// must round the same on every machine.
#include "scene/geometry/triangle_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/system/large_block.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using Base::cBounds3;
using Base::cRay;
using Base::cVector3;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr size_t kAlign = 64;
constexpr uint32_t kLeaf = 3;
// Far sides a ray query keeps before it nests a call.
constexpr int kStackDepth = 64;

size_t alignUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Twice the sum of the face areas of a box.
float faceArea(const float d[3]) { return 2.0f * (d[0] * d[1] + d[1] * d[2] + d[0] * d[2]); }
float area(const cBounds3<float>& b) {
  const float d[3] = {b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z};
  return faceArea(d);
}

bool finite(const cVector3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A sweep event of one triangle along one axis: the position's float bits
// above, then the kind, then the triangle's index. Events sort by position
// (-0 as +0), kind, index; kinds tie planar < end < start, so that a plane
// at a triangle's minimum counts what ends there on the left and what
// starts there on the right, and equal events keep the triangles' order.
using tSplitEvent = uint64_t;
enum : uint32_t { kPlanar = 0, kEnd = 1, kStart = 2 };
constexpr uint32_t kIndexBits = 30;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

tSplitEvent eventMake(float position, uint32_t kind, uint32_t index) {
  return uint64_t(std::bit_cast<uint32_t>(position)) << 32 | kind << kIndexBits | index;
}
float eventPosition(tSplitEvent e) { return std::bit_cast<float>(uint32_t(e >> 32)); }
uint32_t eventKind(tSplitEvent e) { return uint32_t(e) >> kIndexBits; }
uint32_t eventIndex(tSplitEvent e) { return uint32_t(e) & kIndexMask; }

// Position and kind as one unsigned number in sweep order: the float's
// bits turned to sort as integers do, -0 taken as +0.
uint64_t eventOrder(tSplitEvent e) {
  uint32_t bits = uint32_t(e >> 32);
  bits ^= uint32_t(bits == 0x80000000u) << 31;
  bits ^= uint32_t(int32_t(bits) >> 31) | 0x80000000u;
  return uint64_t(bits) << 2 | eventKind(e);
}

// A list of events whose memory is taken once and used again.
struct tEventList {
  std::unique_ptr<tSplitEvent[]> at;
  size_t size = 0, capacity = 0;

  // Room for n events, the old ones dropped.
  void clearFor(size_t n) {
    if (n > capacity) {
      at.reset(new tSplitEvent[n]);
      capacity = n;
    }
    size = 0;
  }
  const tSplitEvent* begin() const { return at.get(); }
  const tSplitEvent* end() const { return at.get() + size; }
};

// Sorts into sweep order, equal events kept as they come: a radix sort
// over the 34 bits of position and kind, least significant digit first.
void eventsSort(tEventList& events, tEventList& scratch) {
  constexpr int kShift[3] = {0, 11, 22}, kBits[3] = {11, 11, 12};
  scratch.clearFor(events.size);
  scratch.size = events.size;
  std::vector<size_t> starts;
  for (int pass = 0; pass < 3; ++pass) {
    const int shift = kShift[pass];
    const uint64_t mask = (uint64_t(1) << kBits[pass]) - 1;
    starts.assign(size_t(mask) + 2, 0);
    for (const tSplitEvent e : events) ++starts[((eventOrder(e) >> shift) & mask) + 1];
    for (size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
    for (const tSplitEvent e : events) scratch.at[starts[(eventOrder(e) >> shift) & mask]++] = e;
    std::swap(events, scratch);
  }
}

// The integer part of 1.2 count: planes that would reference that many
// triangles or more are not considered. Below 5 triangles it leaves no
// room at all.
int64_t referenceLimit(int64_t count) { return 6 * count / 5; }
bool splittable(int64_t count) { return referenceLimit(count) > count; }

// The split build. Every triangle's events are sorted once per axis; a
// split hands each child the events of its triangles in the same order, so
// no node sorts again. Nodes come out in the packed order: a node's child
// pair is placed when the node is split, and the lower subtree is finished
// before the upper one is started; the leaves' triangles likewise.
class cTreeBuilder {
 public:
  explicit cTreeBuilder(const std::vector<tTriangleBuildRecord>& triangles)
      : boxes_(triangles.size()), sides_(triangles.size()) {
    for (size_t i = 0; i < triangles.size(); ++i) boxes_[i] = triangles[i].bounds;
  }

  // Leaves hold in word 0 the index of their first triangle in
  // `leafTriangles` (shifted past the two code bits) until the records are
  // placed.
  std::vector<tTriangleTreeNode> nodes;
  std::vector<uint32_t> leafTriangles;

  void run(const cBounds3<float>& box) {
    tWork root;
    root.box = box;
    const uint32_t n = uint32_t(boxes_.size());
    root.triangles.resize(n);
    for (uint32_t i = 0; i < n; ++i) root.triangles[i] = i;
    if (splittable(n)) {
      tEventList scratch;
      for (int axis = 0; axis < 3; ++axis) {
        tEventList& events = root.events[axis];
        events.clearFor(2 * size_t(n));
        for (uint32_t i = 0; i < n; ++i) {
          const float lo = boxes_[i].min[axis], hi = boxes_[i].max[axis];
          if (lo == hi) {
            events.at[events.size++] = eventMake(lo, kPlanar, i);
          } else {
            events.at[events.size++] = eventMake(lo, kStart, i);
            events.at[events.size++] = eventMake(hi, kEnd, i);
          }
        }
        eventsSort(events, scratch);
      }
    }
    nodes.push_back({0, 0});
    pending_.push_back(std::move(root));
    // Depth first, lower child first: the upper child waits on the stack.
    while (!pending_.empty()) {
      tWork work = std::move(pending_.back());
      pending_.pop_back();
      nodeSplit(work);
    }
  }

 private:
  struct tWork {
    uint32_t node = 0;
    cBounds3<float> box;
    std::vector<uint32_t> triangles;  // indices, ascending
    tEventList events[3];             // sorted; none for a node too small to split
  };
  struct tSplit {
    int axis = 0;
    float position = 0;
  };
  enum : uint8_t { kLeft = 1, kRight = 2 };

  void nodeSplit(tWork& work) {
    tSplit split;
    if (!splitChoose(work, split)) {
      tTriangleTreeNode& leaf = nodes[work.node];
      leaf.word0 = uint32_t(leafTriangles.size()) << 2 | kLeaf;
      leaf.word1 = uint32_t(work.triangles.size());
      leafTriangles.insert(leafTriangles.end(), work.triangles.begin(), work.triangles.end());
      release(work);
      return;
    }
    const int a = split.axis;
    const uint32_t pair = uint32_t(nodes.size());
    nodes[work.node] = {uint32_t(pair * sizeof(tTriangleTreeNode)) | uint32_t(a), std::bit_cast<uint32_t>(split.position)};
    nodes.push_back({0, 0});
    nodes.push_back({0, 0});

    // The lower child takes over the node's lists, kept in place: it holds
    // a part of them in the same order. The upper one gets lists of its own.
    tWork upper;
    upper.node = pair + 1;
    upper.box = work.box;
    upper.box.min[a] = split.position;
    if (!spareTriangles_.empty()) {
      upper.triangles = std::move(spareTriangles_.back());
      spareTriangles_.pop_back();
      upper.triangles.clear();
    }
    size_t kept = 0;
    for (const uint32_t i : work.triangles) {
      const cBounds3<float>& b = boxes_[i];
      const bool left = split.position > b.min[a], right = split.position < b.max[a];
      // Flat in the plane: the lower side takes it.
      uint8_t side = 0;
      if (left || !right) {
        work.triangles[kept++] = i;
        side = kLeft;
      }
      if (right) {
        upper.triangles.push_back(i);
        side |= kRight;
      }
      sides_[i] = side;
    }
    work.triangles.resize(kept);
    const bool splitLower = splittable(int64_t(kept));
    const bool splitUpper = splittable(int64_t(upper.triangles.size()));
    const uint8_t toLower = splitLower ? kLeft : 0, toUpper = splitUpper ? kRight : 0;
    for (int axis = 0; axis < 3; ++axis) {
      tEventList& events = work.events[axis];
      tEventList& upperEvents = upper.events[axis];
      if (splitUpper) {
        if (!spareEvents_.empty()) {
          upperEvents = std::move(spareEvents_.back());
          spareEvents_.pop_back();
        }
        upperEvents.clearFor(events.size);
      }
      // Without branches: each event is written to both lists, and a list
      // moves on only where the event belongs.
      tSplitEvent* const lowerAt = events.at.get();
      tSplitEvent unwanted;  // where an upper list that is not kept goes
      tSplitEvent* const upperAt = splitUpper ? upperEvents.at.get() : &unwanted;
      size_t k = 0, m = 0;
      for (size_t j = 0; j < events.size; ++j) {
        const tSplitEvent e = lowerAt[j];
        const uint8_t side = sides_[eventIndex(e)];
        upperAt[m] = e;
        m += (side & toUpper) != 0;
        lowerAt[k] = e;
        k += (side & toLower) != 0;
      }
      events.size = k;
      upperEvents.size = m;
    }
    work.node = pair;
    work.box.max[a] = split.position;
    pending_.push_back(std::move(upper));
    pending_.push_back(std::move(work));
  }

  // Lists are handed on from node to node, so that their memory is taken
  // from the system once.
  void release(tWork& work) {
    if (work.triangles.capacity()) spareTriangles_.push_back(std::move(work.triangles));
    for (tEventList& events : work.events)
      if (events.capacity) spareEvents_.push_back(std::move(events));
  }

  // The cheapest plane at a triangle's minimum, if any beats keeping the
  // leaf: for each axis in order, a sweep over the sorted events that
  // prices a plane at each start event before counting that event.
  bool splitChoose(const tWork& work, tSplit& best) const {
    const int64_t count = int64_t(work.triangles.size());
    if (count < 2 || !splittable(count)) return false;
    float bestCost = 0.95f * area(work.box) * float(count);
    tSplitEvent bestEvent = 0;
    int bestAxis = -1;
    sweep<0>(work, count, bestCost, bestEvent, bestAxis);
    sweep<1>(work, count, bestCost, bestEvent, bestAxis);
    sweep<2>(work, count, bestCost, bestEvent, bestAxis);
    if (bestAxis < 0) return false;
    best = {bestAxis, eventPosition(bestEvent)};
    return true;
  }

  // Every event is priced, and the price taken only at a start event:
  // which kind comes next is too random to guess.
  template <int axis>
  static void sweep(const tWork& work, int64_t count, float& bestCost, tSplitEvent& bestEvent, int& bestAxis) {
    const int64_t limit = referenceLimit(count);
    const float lo = work.box.min[axis], hi = work.box.max[axis];
    float lower[3] = {work.box.max.x - work.box.min.x, work.box.max.y - work.box.min.y,
                      work.box.max.z - work.box.min.z};
    float upper[3] = {lower[0], lower[1], lower[2]};
    int64_t left = 0, right = count;
    for (const tSplitEvent e : work.events[axis]) {
      const uint32_t kind = eventKind(e);
      const float position = eventPosition(e);
      lower[axis] = position - lo;
      upper[axis] = hi - position;
      const float cost = faceArea(lower) * float(left) + faceArea(upper) * float(right);
      // Infinite but at a start event within the limit.
      const float unless[2] = {std::numeric_limits<float>::infinity(), 0.0f};
      if (cost + unless[(kind == kStart) & (left + right < limit)] < bestCost) {
        bestCost = cost;
        bestEvent = e;
        bestAxis = axis;
      }
      left += kind != kEnd;
      right -= kind != kStart;
    }
  }

  std::vector<cBounds3<float>> boxes_;  // the triangles' boxes, packed close
  std::vector<uint8_t> sides_;          // of the node being split, by triangle
  std::vector<tWork> pending_;
  std::vector<std::vector<uint32_t>> spareTriangles_;
  std::vector<tEventList> spareEvents_;
};

// The plane and the record of one leaf reference.
void recordMake(const tTriangleBuildRecord& b, tTrianglePlane& plane, tTriangleRecord& r) {
  r = tTriangleRecord{};
  const cVector3<float> e1 = b.p1 - b.p0, e2 = b.p2 - b.p0;
  cVector3<float> n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
  const float length = std::sqrt(dot(n, n));
  n = cVector3<float>(n.x / length, n.y / length, n.z / length);
  float equation[4] = {n.x, n.y, n.z, -dot(n, b.p0)};
  for (float& v : equation)
    if (!std::isfinite(v)) v = 0.0f;
  plane.normal = cVector3<float>(equation[0], equation[1], equation[2]);
  plane.planeOffset = equation[3];

  const float ax = std::fabs(plane.normal.x), ay = std::fabs(plane.normal.y), az = std::fabs(plane.normal.z);
  if (ax > ay && ax > az) {
    r.axis0 = 1, r.axis1 = 2, r.droppedAxis = 0;
  } else if (ax <= ay && az < ay) {
    r.axis0 = 0, r.axis1 = 2, r.droppedAxis = 1;
  } else {
    r.axis0 = 0, r.axis1 = 1, r.droppedAxis = 2;
  }
  const int i0 = r.axis0, i1 = r.axis1;
  const float d = e2[i0] * e1[i1] - e1[i0] * e2[i1];
  plane.inverse[0] = e1[i0] / d;
  plane.inverse[1] = e1[i1] / d;
  plane.inverse[2] = e2[i0] / d;
  plane.inverse[3] = e2[i1] / d;
  plane.corner[0] = b.p0[i0];
  plane.corner[1] = b.p0[i1];
  // Three corners in a line have no plane (a zero normal) and no inverse:
  // their weights would be NaN, which no comparison rejects reliably. The
  // ray test sees a zero normal, which it takes for a back face.
  r.hittable = plane.normal != cVector3<float>(0, 0, 0) && std::isfinite(plane.inverse[0]) &&
               std::isfinite(plane.inverse[1]) && std::isfinite(plane.inverse[2]) && std::isfinite(plane.inverse[3]);
  if (!r.hittable) plane.normal = cVector3<float>(0, 0, 0);
  r.owner = b.owner;
  r.p0 = b.p0;
  r.p1 = b.p1;
  r.p2 = b.p2;
  const cVector3<float> edges[3] = {b.p1 - b.p0, b.p2 - b.p1, b.p0 - b.p2};
  const cVector3<float>* starts[3] = {&b.p0, &b.p1, &b.p2};
  for (int k = 0; k < 3; ++k) {
    r.inverseEdgeLengthSquared[k] = 1.0f / dot(edges[k], edges[k]);
    r.edgeOffset[k] = -dot(edges[k], *starts[k]);
  }
}

}  // namespace

// ---- records ----

void tTriangleRecord::weights(const tTrianglePlane& plane, const cVector3<float>& p, float& weight2,
                              float& weight1) const {
  const float u = p[axis0] - p0[axis0], w = p[axis1] - p0[axis1];
  weight2 = plane.inverse[1] * u - plane.inverse[0] * w;
  weight1 = plane.inverse[2] * w - plane.inverse[3] * u;
}

bool tTrianglePlane::rayIntersect(const cRay<float>& ray, tRayHit& hit, float tMin, float tMax) const {
  // The projection axes: those of the normal's two smaller components, the
  // first of two equal ones dropped last (as the build chose them).
  const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
  const bool xDropped = (ax > ay) & (ax > az);
  const bool yDropped = (ax <= ay) & (az < ay);
  const int axis0 = xDropped ? 1 : 0, axis1 = (xDropped | yDropped) ? 2 : 1;
  // The plane's parameter, the point and its weights are worked out in
  // double from the record's values: the origin may lie far away (a pick
  // ray starts at the eye), and in float the point would carry an error of
  // the order of the origin's rounding, more than a sliver is wide.
  const double n[3] = {normal.x, normal.y, normal.z};
  const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const double tExact =
      -(n[0] * o[0] + n[1] * o[1] + n[2] * o[2] + planeOffset) / (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]);
  const float t = float(tExact);
  const double u = o[axis0] + tExact * d[axis0] - corner[0], w = o[axis1] + tExact * d[axis1] - corner[1];
  const double weight2 = double(inverse[1]) * u - double(inverse[0]) * w;
  const double weight1 = double(inverse[2]) * w - double(inverse[3]) * u;
  // Every test at once: each depends on the record's memory, and a wrong
  // guess at any one of them costs more than working out all of them.
  // A back face or a triangle without a plane (a zero normal) makes
  // nonsense of the rest, which the first test discards.
  const bool front = dot(normal, ray.direction) <= -kEpsilon;
  if (!(front & (tMin <= t) & (t <= tMax) & (weight2 >= 0.0) & (weight1 >= 0.0) & (weight1 + weight2 <= 1.0)))
    return false;
  hit.t = t;
  hit.weight2 = float(weight2);
  hit.weight1 = float(weight1);
  return true;
}

bool tTriangleRecord::boundaryClosestPoint(const tTrianglePlane& plane, const cVector3<float>& p,
                                           cVector3<float>& q) const {
  float weight2, weight1;
  weights(plane, p, weight2, weight1);
  const bool outside[3] = {weight2 < 0.0f, weight1 + weight2 > 1.0f, weight1 < 0.0f};
  if (!outside[0] && !outside[1] && !outside[2]) return false;
  const cVector3<float>* corners[3] = {&p0, &p1, &p2};
  for (int k = 0; k < 3; ++k) {
    if (!outside[k]) continue;
    const cVector3<float>& start = *corners[k];
    const cVector3<float> edge = *corners[(k + 1) % 3] - start;
    const float t = (dot(p, edge) + edgeOffset[k]) * inverseEdgeLengthSquared[k];
    if (t >= 0.0f && t < 1.0f) {
      q = start + edge * t;
      return true;
    }
  }
  // In no edge's region: the point lies in a corner's region, whose corner
  // is the nearest of the three.
  float nearest = 0;
  for (int k = 0; k < 3; ++k) {
    const cVector3<float> d = p - *corners[k];
    const float d2 = dot(d, d);
    if (k == 0 || d2 < nearest) {
      nearest = d2;
      q = *corners[k];
    }
  }
  return true;
}

bool tTriangleRecord::sphereContact(const tTrianglePlane& plane, const tSphereQuery& sphere,
                                    tSphereContact& candidate) const {
  const cVector3<float>& normal = plane.normal;
  if (!hittable || (sphere.directional && dot(normal, sphere.direction) >= 0.0f)) return false;
  const float s = dot(normal, sphere.centre) + plane.planeOffset;
  const cVector3<float> foot = sphere.centre - normal * s;
  cVector3<float> q;
  if (!boundaryClosestPoint(plane, foot, q)) {
    // Over the face: the caller's best contact bounds the distance.
    candidate.point = foot;
    candidate.distance = std::fabs(s);
    candidate.normal = normal;
    return true;
  }
  const cVector3<float> delta = sphere.centre - q;
  const float d2 = dot(delta, delta);
  if (!(d2 < candidate.distance * candidate.distance)) return false;
  candidate.point = q;
  candidate.distance = std::sqrt(d2);
  candidate.normal = delta;
  return true;
}

// ---- the tree ----

void cTriangleTree::tBlockDelete::operator()(std::byte* block) const { Platform::largeBlockFree(block); }

cTriangleTree::cTriangleTree() { reset(); }

cTriangleTree::~cTriangleTree() = default;

void cTriangleTree::reset() {
  block_.reset();
  buildList_ = std::make_unique<std::vector<tTriangleBuildRecord>>();
  nodeCount_ = referenceCount_ = triangleCount_ = 0;
  root_ = nullptr;
  planes_ = nullptr;
  records_ = nullptr;
  bounds_ = cBounds3<float>();
}

void cTriangleTree::triangleAdd(const cVector3<float>& p0, const cVector3<float>& p1, const cVector3<float>& p2,
                                cNodeGeometry* owner) {
  if (!buildList_ || p1 == p0 || p1 == p2 || p2 == p0) return;
  // NaN would defeat the event order and infinity every plane.
  if (!finite(p0) || !finite(p1) || !finite(p2)) return;
  ++triangleCount_;
  tTriangleBuildRecord& record = buildList_->emplace_back();
  record.p0 = p0;
  record.p1 = p1;
  record.p2 = p2;
  for (const cVector3<float>* p : {&p0, &p1, &p2}) {
    bounds_.extend(*p);
    record.bounds.extend(*p);
  }
  record.owner = owner;
}

void cTriangleTree::build() {
  if (!buildList_) return;
  const std::unique_ptr<std::vector<tTriangleBuildRecord>> triangles = std::move(buildList_);
  // Offsets in the nodes are 32 bits wide, and every triangle takes a
  // plane at least.
  if (triangles->size() > UINT32_MAX / sizeof(tTrianglePlane)) {
    Util::logError("Triangle tree: %d triangles are too many\n", triangleCount_);
    reset();
    buildList_.reset();
    return;
  }
  cTreeBuilder builder(*triangles);
  builder.run(bounds_);
  nodeCount_ = int32_t(builder.nodes.size());
  referenceCount_ = int32_t(builder.leafTriangles.size());

  const size_t planesAt = alignUp(size_t(nodeCount_) * sizeof(tTriangleTreeNode));
  const size_t recordsAt = alignUp(planesAt + size_t(referenceCount_) * sizeof(tTrianglePlane));
  const size_t size = recordsAt + size_t(referenceCount_) * sizeof(tTriangleRecord);
  if (recordsAt > size_t(UINT32_MAX)) {
    Util::logError("Triangle tree: %d triangles are too many\n", triangleCount_);
    reset();
    buildList_.reset();
    return;
  }
  // A large tree is walked at random: on huge pages where there are any.
  block_.reset(static_cast<std::byte*>(Platform::largeBlockAllocate(size)));
  if (!block_) throw std::bad_alloc();
  auto* nodes = reinterpret_cast<tTriangleTreeNode*>(block_.get());
  for (int32_t i = 0; i < nodeCount_; ++i) {
    tTriangleTreeNode node = builder.nodes[size_t(i)];
    if ((node.word0 & kLeaf) == kLeaf) node.word0 = uint32_t(planesAt + (node.word0 >> 2) * sizeof(tTrianglePlane)) | kLeaf;
    nodes[i] = node;
  }
  auto* planes = reinterpret_cast<tTrianglePlane*>(block_.get() + planesAt);
  auto* records = reinterpret_cast<tTriangleRecord*>(block_.get() + recordsAt);
  const std::vector<uint32_t>& order = builder.leafTriangles;
  for (size_t i = 0; i < order.size(); ++i) {
    // The leaves visit the triangles out of order: fetch ahead.
    if (i + 16 < order.size()) __builtin_prefetch(&(*triangles)[order[i + 16]]);
    recordMake((*triangles)[order[i]], *new (planes + i) tTrianglePlane, *new (records + i) tTriangleRecord);
  }
  root_ = nodes;
  planes_ = planes;
  records_ = records;
}

float cTriangleTree::split(const tTriangleTreeNode* node) { return std::bit_cast<float>(node->word1); }

// Narrows [tMin, tMax] to where the ray runs through the tree's box, grown
// by far more than the rounding of any hit point on a triangle in it, so
// that the walk from the root skips what lies outside; false when the ray
// misses the box.
bool cTriangleTree::boxClip(const cRay<float>& ray, float& tMin, float& tMax) const {
  for (int a = 0; a < 3; ++a) {
    const float o = ray.origin[a], d = ray.direction[a], lo = bounds_.min[a], hi = bounds_.max[a];
    const float pad = (std::fabs(lo) + std::fabs(hi) + std::fabs(o)) * 0x1p-16f;
    if (d == 0.0f) {
      if (!(o >= lo - pad && o <= hi + pad)) return false;
      continue;
    }
    const float t0 = (lo - pad - o) / d, t1 = (hi + pad - o) / d;
    tMin = std::max(tMin, d > 0.0f ? t0 : t1);
    tMax = std::min(tMax, d > 0.0f ? t1 : t0);
  }
  return tMin <= tMax;
}

bool cTriangleTree::rayIntersect(const tTriangleTreeNode* node, const cRay<float>& ray, tRayHit& hit, float tMin,
                                 float tMax) const {
  if (!node) return false;
  const std::byte* const block = block_.get();
  // The far sides still to visit, nearest last. A tree deeper than the
  // stack continues in a nested call.
  struct tPending {
    const tTriangleTreeNode* node;
    float tMin, tMax;
  };
  tPending pending[kStackDepth];
  int count = 0;
  if (node == root_ && !boxClip(ray, tMin, tMax)) return false;
  // Per axis: the origin, the direction, and which child of a pair the ray
  // meets first (the lower one when it runs up the axis); 2 when it runs
  // parallel to the planes of that axis.
  float origin[3], direction[3];
  uint32_t nearChild[3];
  for (int a = 0; a < 3; ++a) {
    origin[a] = ray.origin[a];
    direction[a] = ray.direction[a];
    nearChild[a] = std::fabs(direction[a]) < kEpsilon ? 2 : direction[a] > 0.0f ? 0 : 1;
  }
  for (;;) {
    uint32_t word0;
    while (((word0 = node->word0) & kLeaf) != kLeaf) {
      const uint32_t a = word0 & 3u;
      const float s = std::bit_cast<float>(node->word1);
      const auto* lower = reinterpret_cast<const tTriangleTreeNode*>(block + (word0 & ~3u));
      __builtin_prefetch(block + (lower[0].word0 & ~3u));
      __builtin_prefetch(block + (lower[1].word0 & ~3u));
      const uint32_t nearIndex = nearChild[a];
      if (nearIndex == 2) {
        // Parallel to the plane: only the side of the origin.
        node = s > origin[a] ? lower : lower + 1;
        continue;
      }
      const float tSplit = (s - origin[a]) / direction[a];
      if (tSplit < tMin - kEpsilon) {
        node = lower + (nearIndex ^ 1);
      } else if (tSplit > tMax + kEpsilon) {
        node = lower + nearIndex;
      } else {
        const float farMin = std::max(tMin, tSplit - kEpsilon);
        const float nearMax = std::min(tMax, tSplit + kEpsilon);
        if (count == kStackDepth) {
          if (rayIntersect(lower + nearIndex, ray, hit, tMin, nearMax)) return true;
          node = lower + (nearIndex ^ 1);
          tMin = farMin;
          continue;
        }
        pending[count++] = {lower + (nearIndex ^ 1), farMin, tMax};
        node = lower + nearIndex;
        tMax = nearMax;
      }
    }
    // A leaf: the nearest of its hits in [tMin, tMax] ends the search.
    const auto* p = reinterpret_cast<const tTrianglePlane*>(block + (word0 & ~3u));
    const tTrianglePlane* nearest = nullptr;
    float bound = tMax;
    for (uint32_t i = 0, n = node->word1; i < n; ++i) {
      if (p[i].rayIntersect(ray, hit, tMin, bound)) {
        nearest = p + i;
        bound = hit.t;
      }
    }
    if (nearest) {
      hit.triangle = recordOf(nearest);
      return true;
    }
    if (count == 0) return false;
    --count;
    node = pending[count].node;
    tMin = pending[count].tMin;
    tMax = pending[count].tMax;
  }
}

bool cTriangleTree::sphereTraverse(const tTriangleTreeNode* node, const tSphereQuery& sphere,
                                   tSphereContact& contact) const {
  if (isLeaf(node)) {
    const tTrianglePlane* p = planes(node);
    const tTriangleRecord* r = records(node);
    bool closer = false;
    for (int32_t i = 0, n = count(node); i < n; ++i) {
      // A contact on the boundary must lie within 1.0 scene unit of the
      // centre, whatever the radius: the engine has always bounded it so.
      tSphereContact candidate;
      candidate.distance = 1.0f;
      if (r[i].sphereContact(p[i], sphere, candidate) && candidate.distance < contact.distance) {
        contact.distance = candidate.distance;
        contact.point = candidate.point;
        contact.normal = candidate.normal;
        closer = true;
      }
    }
    return closer;
  }
  const int a = axis(node);
  const float s = split(node), c = sphere.centre[a];
  const tTriangleTreeNode* lower = children(node);
  const tTriangleTreeNode* upper = lower + 1;
  if (s > c) {
    if (sphereTraverse(lower, sphere, contact)) return true;
    return s <= c + contact.distance && sphereTraverse(upper, sphere, contact);
  }
  if (sphereTraverse(upper, sphere, contact)) return true;
  return s >= c - contact.distance && sphereTraverse(lower, sphere, contact);
}

bool cTriangleTree::sphereCollide(const tSphereQuery& sphere, tSphereContact& contact) const {
  // A sphere of no radius has no distance to count in.
  if (!root_ || !(sphere.radius > 0.0f)) return false;
  if (!bounds_.intersectsSphere(sphere.centre, sphere.radius)) return false;
  const float entry = contact.distance;
  contact.distance *= sphere.radius;
  if (!sphereTraverse(root_, sphere, contact)) {
    contact.distance = entry;
    return false;
  }
  contact.distance /= sphere.radius;
  const float length = std::sqrt(dot(contact.normal, contact.normal));
  if (length > 0.0f) contact.normal = contact.normal * (1.0f / length);
  return true;
}

}  // namespace Tarnwick::Scene
