// Triangle trees: the kd-tree over the triangles of one geometry node that
// answers picking rays and collision spheres.
//
// The tree is filled once (reset, triangleAdd per face, build), split by the
// surface-area heuristic, and packed into one 64-byte-aligned block: 8-byte
// nodes in depth-first order, then per leaf the planes of its triangles
// (plane, 2D inverse of the edges), then in the same order the records
// (owner, corners, projection axes, edge data), so that the queries
// allocate nothing and take no square root except for a contact on a
// triangle's boundary. A ray query reads the planes alone: they are packed
// apart so that it brings as few cache lines as it can from memory.
//
// A node is two 32-bit words. Word 0 holds the byte offset in the block of
// the node's child pair (lower side first) or of a leaf's first plane, its
// two low bits the split axis (0, 1, 2) or 3 for a leaf; word 1 the split
// position (a float) or the leaf's reference count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "util/math/bounds.h"
#include "util/math/geometry.h"
#include "util/math/vector.h"

namespace Tarnwick::Scene {

class cNode;
class cNodeGeometry;
struct tTriangleRecord;

// The record of a ray query. `t` is, on entry, the largest ray parameter
// still accepted and, after a hit, the hit's; weight2 and weight1 are the
// barycentric weights of p2 and p1 (p0 weighs 1 - weight1 - weight2).
struct tRayHit {
  cNode* node = nullptr;  // the node hit, set by whoever asked the tree
  float t = 0;
  float weight2 = 0;
  float weight1 = 0;
  const tTriangleRecord* triangle = nullptr;
};

// A sphere, optionally moving along `direction`.
struct tSphereQuery {
  Base::cVector3<float> centre{0, 0, 0};
  float radius = 0;
  bool directional = false;
  Base::cVector3<float> direction{0, 0, 0};
};

// The record of a sphere query. `distance` counts in units of the sphere's
// radius: on entry the largest accepted, on return the contact's.
struct tSphereContact {
  cNode* node = nullptr;  // the node that reports the contact
  float distance = 0;
  Base::cVector3<float> point{0, 0, 0};
  Base::cVector3<float> normal{0, 0, 0};
};

struct tTriangleTreeNode {
  uint32_t word0;
  uint32_t word1;
};
static_assert(sizeof(tTriangleTreeNode) == 8);

// What a ray test reads of one leaf reference of a triangle: its plane,
// the 2D inverse of its edges and its first corner on the two projection
// axes, which are those of the normal's two smaller components. A triangle
// without a usable plane has a zero normal here, which no ray faces.
struct tTrianglePlane {
  Base::cVector3<float> normal;
  float planeOffset;
  float inverse[4];
  float corner[2];

  // Hits only the front face, with t in [tMin, tMax]; fills t and the
  // weights of the hit.
  bool rayIntersect(const Base::cRay<float>& ray, tRayHit& hit, float tMin, float tMax) const;
};
static_assert(sizeof(tTrianglePlane) == 40);

// The rest of a leaf reference, which sphere queries and the callers of a
// hit read.
struct tTriangleRecord {
  cNodeGeometry* owner;
  Base::cVector3<float> p0, p1, p2;
  float inverseEdgeLengthSquared[3];
  float edgeOffset[3];
  int8_t axis0, axis1, droppedAxis;
  // Clear for a triangle without a usable plane (its vertices in a line):
  // no query can meet it.
  uint8_t hittable;

  // A contact of the sphere with the triangle into `candidate`, whose
  // distance bounds a contact on the boundary.
  bool sphereContact(const tTrianglePlane& plane, const tSphereQuery& sphere, tSphereContact& candidate) const;
  // For a point of the plane: false when it lies inside the triangle, else
  // true with the nearest point of the boundary.
  bool boundaryClosestPoint(const tTrianglePlane& plane, const Base::cVector3<float>& p,
                            Base::cVector3<float>& q) const;
  // The barycentric weights of a point of the plane.
  void weights(const tTrianglePlane& plane, const Base::cVector3<float>& p, float& weight2, float& weight1) const;
};

// Records follow each other in a leaf and keep the owner pointer aligned.
static_assert(sizeof(tTriangleRecord) % alignof(tTriangleRecord) == 0 && alignof(tTriangleRecord) <= 8);

// A triangle as added, before the build.
struct tTriangleBuildRecord {
  Base::cVector3<float> p0, p1, p2;
  Base::cBounds3<float> bounds;
  cNodeGeometry* owner = nullptr;
};

class cTriangleTree {
 public:
  cTriangleTree();
  ~cTriangleTree();
  cTriangleTree(const cTriangleTree&) = delete;
  cTriangleTree& operator=(const cTriangleTree&) = delete;

  // Empty again: no block, an empty build list, the empty box.
  void reset();
  // Skips a triangle with two equal corners or a coordinate that is not
  // finite; keeps any other for the build.
  void triangleAdd(const Base::cVector3<float>& p0, const Base::cVector3<float>& p1, const Base::cVector3<float>& p2,
                   cNodeGeometry* owner);
  // Splits and packs the triangles added since the reset.
  void build();

  // The nearest front face hit in [tMin, tMax] below `node`, into `hit`.
  bool rayIntersect(const tTriangleTreeNode* node, const Base::cRay<float>& ray, tRayHit& hit, float tMin,
                    float tMax) const;
  // The nearest contact of the sphere closer than `contact.distance`.
  bool sphereCollide(const tSphereQuery& sphere, tSphereContact& contact) const;

  const tTriangleTreeNode* root() const { return root_; }
  int32_t nodeCount() const { return nodeCount_; }
  int32_t referenceCount() const { return referenceCount_; }
  int32_t triangleCount() const { return triangleCount_; }
  const Base::cBounds3<float>& bounds() const { return bounds_; }
  // The triangles waiting for the build; null once built.
  const std::vector<tTriangleBuildRecord>* buildList() const { return buildList_.get(); }

  // Reading the packed nodes.
  static bool isLeaf(const tTriangleTreeNode* node) { return (node->word0 & 3u) == 3u; }
  static int axis(const tTriangleTreeNode* node) { return int(node->word0 & 3u); }
  static float split(const tTriangleTreeNode* node);
  static int32_t count(const tTriangleTreeNode* node) { return int32_t(node->word1); }
  // The lower child (the upper one follows it), and a leaf's planes and
  // records.
  const tTriangleTreeNode* children(const tTriangleTreeNode* node) const {
    return reinterpret_cast<const tTriangleTreeNode*>(block_.get() + (node->word0 & ~3u));
  }
  const tTrianglePlane* planes(const tTriangleTreeNode* node) const {
    return reinterpret_cast<const tTrianglePlane*>(block_.get() + (node->word0 & ~3u));
  }
  const tTriangleRecord* records(const tTriangleTreeNode* node) const { return recordOf(planes(node)); }

 private:
  struct tBlockDelete {
    void operator()(std::byte* block) const;
  };

  // The record that goes with a plane.
  const tTriangleRecord* recordOf(const tTrianglePlane* plane) const {
    return records_ + (plane - planes_);
  }
  bool boxClip(const Base::cRay<float>& ray, float& tMin, float& tMax) const;
  bool sphereTraverse(const tTriangleTreeNode* node, const tSphereQuery& sphere, tSphereContact& contact) const;

  int32_t nodeCount_ = 0;
  int32_t referenceCount_ = 0;
  int32_t triangleCount_ = 0;
  const tTriangleTreeNode* root_ = nullptr;
  const tTrianglePlane* planes_ = nullptr;
  const tTriangleRecord* records_ = nullptr;
  Base::cBounds3<float> bounds_;
  std::unique_ptr<std::vector<tTriangleBuildRecord>> buildList_;
  std::unique_ptr<std::byte[], tBlockDelete> block_;
};

}  // namespace Tarnwick::Scene
