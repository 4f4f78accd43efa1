// Built without fused multiply-adds (see CMakeLists.txt): exact float
// comparisons and ties decide where the tree splits, so every expression
// must round the same on every machine.
#include "scene/geometry/triangle_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "util/system/log.h"

namespace Tarnwick::Scene {

using Base::cBounds3;
using Base::cRay;
using Base::cVector3;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr size_t kAlign = 64;
constexpr uint32_t kLeaf = 3;

size_t alignUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Twice the sum of the face areas of a box.
float area(const cBounds3<float>& b) {
  const float dx = b.max.x - b.min.x, dy = b.max.y - b.min.y, dz = b.max.z - b.min.z;
  return 2.0f * (dx * dy + dy * dz + dx * dz);
}

bool finite(const cVector3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A sweep event of one triangle along one axis; ties sort planar < end <
// start, so that a plane at a triangle's minimum counts what ends there on
// the left and what starts there on the right.
struct tSplitEvent {
  float position;
  int32_t kind;  // 0 planar, 1 end, 2 start
};

struct tSplit {
  int axis = 0;
  float position = 0;
};

// The cheapest plane at a triangle minimum, if any beats keeping the leaf.
bool splitChoose(const std::vector<tTriangleBuildRecord>& records, const cBounds3<float>& box, tSplit& best,
                 std::vector<tSplitEvent>& events) {
  const int64_t count = int64_t(records.size());
  if (count < 2) return false;
  float bestCost = 0.95f * area(box) * float(count);
  // The integer part of 1.2 count: planes that would reference more
  // triangles than that are not considered.
  const int64_t limit = 6 * count / 5;
  bool found = false;
  for (int axis = 0; axis < 3; ++axis) {
    events.clear();
    for (const tTriangleBuildRecord& r : records) {
      const float lo = r.bounds.min[axis], hi = r.bounds.max[axis];
      if (lo == hi) {
        events.push_back({lo, 0});
      } else {
        events.push_back({lo, 2});
        events.push_back({hi, 1});
      }
    }
    std::sort(events.begin(), events.end(), [](const tSplitEvent& a, const tSplitEvent& b) {
      return a.position < b.position || (a.position == b.position && a.kind < b.kind);
    });
    int64_t left = 0, right = count;
    for (const tSplitEvent& e : events) {
      if (e.kind == 2 && left + right < limit) {
        cBounds3<float> lower = box, upper = box;
        lower.max[axis] = e.position;
        upper.min[axis] = e.position;
        const float cost = area(lower) * float(left) + area(upper) * float(right);
        if (cost < bestCost) {
          bestCost = cost;
          best = {axis, e.position};
          found = true;
        }
      }
      switch (e.kind) {
        case 0: ++left, --right; break;
        case 1: --right; break;
        default: ++left; break;
      }
    }
  }
  return found;
}

tTriangleRecord recordMake(const tTriangleBuildRecord& b) {
  tTriangleRecord r{};
  const cVector3<float> e1 = b.p1 - b.p0, e2 = b.p2 - b.p0;
  cVector3<float> n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
  const float length = std::sqrt(dot(n, n));
  n = cVector3<float>(n.x / length, n.y / length, n.z / length);
  float plane[4] = {n.x, n.y, n.z, -dot(n, b.p0)};
  for (float& v : plane)
    if (!std::isfinite(v)) v = 0.0f;
  r.normal = cVector3<float>(plane[0], plane[1], plane[2]);
  r.planeOffset = plane[3];

  const float ax = std::fabs(r.normal.x), ay = std::fabs(r.normal.y), az = std::fabs(r.normal.z);
  if (ax > ay && ax > az) {
    r.axis0 = 1, r.axis1 = 2, r.droppedAxis = 0;
  } else if (ax <= ay && az < ay) {
    r.axis0 = 0, r.axis1 = 2, r.droppedAxis = 1;
  } else {
    r.axis0 = 0, r.axis1 = 1, r.droppedAxis = 2;
  }
  const int i0 = r.axis0, i1 = r.axis1;
  const float d = e2[i0] * e1[i1] - e1[i0] * e2[i1];
  r.inverse[0] = e1[i0] / d;
  r.inverse[1] = e1[i1] / d;
  r.inverse[2] = e2[i0] / d;
  r.inverse[3] = e2[i1] / d;
  // Three corners in a line have no plane (a zero normal) and no inverse:
  // their weights would be NaN, which no comparison rejects reliably.
  r.hittable = r.normal != cVector3<float>(0, 0, 0) && std::isfinite(r.inverse[0]) && std::isfinite(r.inverse[1]) &&
               std::isfinite(r.inverse[2]) && std::isfinite(r.inverse[3]);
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
  return r;
}

}  // namespace

// ---- records ----

void tTriangleRecord::weights(const cVector3<float>& p, float& weight2, float& weight1) const {
  const float u = p[axis0] - p0[axis0], w = p[axis1] - p0[axis1];
  weight2 = inverse[1] * u - inverse[0] * w;
  weight1 = inverse[2] * w - inverse[3] * u;
}

bool tTriangleRecord::rayIntersect(const cRay<float>& ray, tRayHit& hit, float tMin, float tMax) const {
  const float f = dot(normal, ray.direction);
  if (!(f <= -kEpsilon) || !hittable) return false;
  const float t = -(dot(normal, ray.origin) + planeOffset) / f;
  if (!(tMin <= t && t <= tMax)) return false;
  float weight2, weight1;
  weights(ray.pointAt(t), weight2, weight1);
  if (!(weight2 >= 0.0f && weight1 >= 0.0f && weight1 + weight2 <= 1.0f)) return false;
  hit.t = t;
  hit.weight2 = weight2;
  hit.weight1 = weight1;
  hit.triangle = this;
  return true;
}

bool tTriangleRecord::boundaryClosestPoint(const cVector3<float>& p, cVector3<float>& q) const {
  float weight2, weight1;
  weights(p, weight2, weight1);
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

bool tTriangleRecord::sphereContact(const tSphereQuery& sphere, tSphereContact& candidate) const {
  if (!hittable || (sphere.directional && dot(normal, sphere.direction) >= 0.0f)) return false;
  const float s = dot(normal, sphere.centre) + planeOffset;
  const cVector3<float> foot = sphere.centre - normal * s;
  cVector3<float> q;
  if (!boundaryClosestPoint(foot, q)) {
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

struct cTriangleTree::tBuildNode {
  int axis = int(kLeaf);
  float split = 0;
  std::vector<tTriangleBuildRecord> records;
  std::unique_ptr<tBuildNode[]> children;  // lower, upper
};

void cTriangleTree::tBlockDelete::operator()(std::byte* block) const {
  ::operator delete[](block, std::align_val_t(kAlign));
}

cTriangleTree::cTriangleTree() { reset(); }

cTriangleTree::~cTriangleTree() = default;

void cTriangleTree::reset() {
  block_.reset();
  buildList_ = std::make_unique<std::vector<tTriangleBuildRecord>>();
  nodeCount_ = referenceCount_ = triangleCount_ = 0;
  root_ = nullptr;
  bounds_ = cBounds3<float>();
}

void cTriangleTree::triangleAdd(const cVector3<float>& p0, const cVector3<float>& p1, const cVector3<float>& p2,
                                cNodeGeometry* owner) {
  if (!buildList_ || p1 == p0 || p1 == p2 || p2 == p0) return;
  // NaN would defeat the event order and infinity every plane.
  if (!finite(p0) || !finite(p1) || !finite(p2)) return;
  ++triangleCount_;
  tTriangleBuildRecord record;
  record.p0 = p0;
  record.p1 = p1;
  record.p2 = p2;
  for (const cVector3<float>* p : {&p0, &p1, &p2}) {
    bounds_.extend(*p);
    record.bounds.extend(*p);
  }
  record.owner = owner;
  buildList_->push_back(record);
}

void cTriangleTree::nodeSplit(tBuildNode& node, const cBounds3<float>& box) {
  std::vector<tSplitEvent> events;
  tSplit split;
  if (!splitChoose(node.records, box, split, events)) return;
  node.children = std::make_unique<tBuildNode[]>(2);
  tBuildNode& lower = node.children[0];
  tBuildNode& upper = node.children[1];
  const int a = split.axis;
  for (const tTriangleBuildRecord& r : node.records) {
    const bool left = split.position > r.bounds.min[a], right = split.position < r.bounds.max[a];
    // Flat in the plane: the lower side takes it.
    if (left || !right) lower.records.push_back(r);
    if (right) upper.records.push_back(r);
  }
  referenceCount_ += int32_t(lower.records.size() + upper.records.size()) - int32_t(node.records.size());
  std::vector<tTriangleBuildRecord>().swap(node.records);
  nodeCount_ += 2;
  node.axis = a;
  node.split = split.position;
  cBounds3<float> lowerBox = box, upperBox = box;
  lowerBox.max[a] = split.position;
  upperBox.min[a] = split.position;
  nodeSplit(lower, lowerBox);
  nodeSplit(upper, upperBox);
}

void cTriangleTree::build() {
  if (!buildList_) return;
  tBuildNode top;
  top.records = std::move(*buildList_);
  buildList_.reset();
  nodeCount_ = 1;
  referenceCount_ = int32_t(top.records.size());
  nodeSplit(top, bounds_);

  const size_t recordsAt = alignUp(size_t(nodeCount_) * sizeof(tTriangleTreeNode));
  const size_t size = recordsAt + size_t(referenceCount_) * sizeof(tTriangleRecord);
  if (size > size_t(UINT32_MAX)) {
    // Offsets in the nodes are 32 bits wide.
    Util::logError("Triangle tree: %d triangles are too many\n", triangleCount_);
    reset();
    buildList_.reset();
    return;
  }
  block_.reset(static_cast<std::byte*>(::operator new[](std::max(size, kAlign), std::align_val_t(kAlign))));
  auto* nodes = reinterpret_cast<tTriangleTreeNode*>(block_.get());
  uint32_t nextNode = 1;
  size_t nextRecord = recordsAt;
  // Depth first: a node's pair is placed when the node is visited, the
  // lower subtree before the upper one; leaves' records in the same order.
  auto flatten = [&](auto& self, tBuildNode& b, uint32_t slot) -> void {
    if (!b.children) {
      nodes[slot].word0 = uint32_t(nextRecord) | kLeaf;
      nodes[slot].word1 = uint32_t(b.records.size());
      for (const tTriangleBuildRecord& r : b.records) {
        const tTriangleRecord record = recordMake(r);
        std::memcpy(block_.get() + nextRecord, &record, sizeof record);
        nextRecord += sizeof(tTriangleRecord);
      }
      std::vector<tTriangleBuildRecord>().swap(b.records);
      return;
    }
    const uint32_t pair = nextNode;
    nextNode += 2;
    nodes[slot].word0 = uint32_t(pair * sizeof(tTriangleTreeNode)) | uint32_t(b.axis);
    nodes[slot].word1 = std::bit_cast<uint32_t>(b.split);
    self(self, b.children[0], pair);
    self(self, b.children[1], pair + 1);
    b.children.reset();
  };
  flatten(flatten, top, 0);
  root_ = nodes;
}

float cTriangleTree::split(const tTriangleTreeNode* node) { return std::bit_cast<float>(node->word1); }

bool cTriangleTree::rayIntersect(const tTriangleTreeNode* node, const cRay<float>& ray, tRayHit& hit, float tMin,
                                 float tMax) const {
  if (!node) return false;
  if (isLeaf(node)) {
    const tTriangleRecord* r = records(node);
    bool any = false;
    float bound = tMax;
    for (int32_t i = 0, n = count(node); i < n; ++i) {
      if (r[i].rayIntersect(ray, hit, tMin, bound)) {
        any = true;
        bound = hit.t;
      }
    }
    return any;
  }
  const int a = axis(node);
  const float s = split(node), o = ray.origin[a], d = ray.direction[a];
  const tTriangleTreeNode* lower = children(node);
  const tTriangleTreeNode* upper = lower + 1;
  if (std::fabs(d) < kEpsilon) return rayIntersect(s > o ? lower : upper, ray, hit, tMin, tMax);
  const float tSplit = (s - o) / d;
  const tTriangleTreeNode* nearSide = d > 0.0f ? lower : upper;
  const tTriangleTreeNode* farSide = d > 0.0f ? upper : lower;
  if (tSplit < tMin - kEpsilon) return rayIntersect(farSide, ray, hit, tMin, tMax);
  if (tSplit > tMax + kEpsilon) return rayIntersect(nearSide, ray, hit, tMin, tMax);
  if (rayIntersect(nearSide, ray, hit, tMin, std::min(tMax, tSplit + kEpsilon))) return true;
  return rayIntersect(farSide, ray, hit, std::max(tMin, tSplit - kEpsilon), tMax);
}

bool cTriangleTree::sphereTraverse(const tTriangleTreeNode* node, const tSphereQuery& sphere,
                                   tSphereContact& contact) const {
  if (isLeaf(node)) {
    const tTriangleRecord* r = records(node);
    bool closer = false;
    for (int32_t i = 0, n = count(node); i < n; ++i) {
      // A contact on the boundary must lie within 1.0 scene unit of the
      // centre, whatever the radius: the engine has always bounded it so.
      tSphereContact candidate;
      candidate.distance = 1.0f;
      if (r[i].sphereContact(sphere, candidate) && candidate.distance < contact.distance) {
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
