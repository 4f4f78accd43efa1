// Geometry nodes: a node that shows meshes, each part a mesh drawn with a
// material.
//
// What is here is the part list and what follows from it alone: the local
// bounds (the union of the parts' meshes) and the render layers (those of
// the parts' materials). Drawing, picking and the stored record come with
// the mesh renderer and the triangle trees.
#pragma once

#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/mesh.h"
#include "scene/material/material.h"

namespace Tarnwick::Scene {

struct tGeometryPart {
  cRefPtr<cMesh> mesh;
  cRefPtr<cMaterial> material;
};

class cNodeGeometry : public cNode {
  TW_COMPONENT(cNodeGeometry)

 public:
  // Starts enabled, with no parts.
  explicit cNodeGeometry(const char* name = nullptr);
  ~cNodeGeometry() override;

  // The OR of the parts' material layers with ClipFill; 0 without parts.
  uint32_t layerMask() const override;

  const std::vector<tGeometryPart>& parts() const { return parts_; }
  // Replaces the part list; the local bounds become the union of the
  // meshes' bounds, and the node's bounds and contents count as changed.
  void partsSet(const std::vector<tGeometryPart>& parts);

 private:
  std::vector<tGeometryPart> parts_;
};

}  // namespace Tarnwick::Scene
