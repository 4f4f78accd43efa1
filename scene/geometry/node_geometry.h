// Geometry nodes: the scene node that shows meshes. Each part is a mesh
// drawn with a material; a forced material, when set, replaces every part's
// own, and a view's override material replaces both.
//
// The node answers picking rays and collision spheres through a triangle
// tree over its meshes in its own (local) space, built at the first query
// and dropped whenever the parts change.
#pragma once

#include <memory>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/triangle_tree.h"
#include "scene/material/material.h"

namespace Tarnwick::Scene {

struct tGeometryPart {
  cRefPtr<cMesh> mesh;
  cRefPtr<cMaterial> material;
};

class cNodeGeometry : public cNode {
  TW_COMPONENT(cNodeGeometry)

 public:
  enum : int { eAttrForcedMaterial };

  // Starts enabled, with no parts and no forced material.
  explicit cNodeGeometry(const char* name = nullptr);
  ~cNodeGeometry() override;

  // Saving stores the bounds taken by the last preparation; the node part,
  // the forced material, then the parts as (mesh, material) references.
  // Loading ends with partsSet on what was read.
  Util::cStream& serialize(Util::cStream& stream) override;

  // The OR of the parts' material layers with ClipFill; 0 without parts.
  uint32_t layerMask() const override;
  // Updates the parts' materials.
  void updateOwned(Base::tTime previous) override;
  // Prepares the node at its first render, then queues every part with the
  // view's override material, else the forced material, else its own.
  void render(cRenderContext* context, bool fullyInside) override;
  // Draws the part the item was queued for, with the node's world
  // transform and animation time, inside the effect pass.
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;
  // The nearest front face hit by the world ray closer than hit.t.
  bool pick(const Base::cRay<float>& ray, tRayHit& hit) override;
  // The nearest contact of the world sphere closer than contact.distance,
  // its point and normal in world space.
  bool collide(const Base::cSphere<float>& sphere, tSphereContact& contact) override;

  const std::vector<tGeometryPart>& parts() const { return parts_; }
  // Replaces the part list; the local bounds become the union of the
  // meshes' bounds, the node is prepared again and its bounds and contents
  // count as changed. A triangle tree built from the old parts is dropped.
  void partsSet(const std::vector<tGeometryPart>& parts);

  cRefPtr<cMaterial> forcedMaterial() const { return forcedMaterial_; }
  void forcedMaterialSet(const cRefPtr<cMaterial>& material);

  // Brings the world transform and bounds up to date, takes the local
  // bounds as the cached bounds, and gives every part's mesh that has none
  // yet its reference box for instancing.
  void prepare();
  // A new triangle tree over the Position0 triangles of every part.
  void triangleTreeBuild();

  // The tree of the last query, null before one or after partsSet.
  const cTriangleTree* triangleTree() const { return tree_.get(); }
  const Base::cBounds3<float>& cachedBounds() const { return cachedBounds_; }

  static Util::tAttributeTable attributeTable();

 private:
  // The node's world transform inverted into `inverse`; false when it has
  // none (a singular or non-finite transform).
  bool worldInverse(Base::cMatrix4<float>& inverse) const;

  cRefPtr<cMaterial> forcedMaterial_;
  std::vector<tGeometryPart> parts_;
  // -1 until the first render, which prepares the node.
  float firstRender_ = -1.0f;
  std::unique_ptr<cTriangleTree> tree_;
  Base::cBounds3<float> cachedBounds_;
};

}  // namespace Tarnwick::Scene
