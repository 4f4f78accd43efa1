// Meshes: the indexed triangle data that geometry nodes draw. Several nodes
// may share one mesh.
//
// For now a mesh carries only its bounds, in the coordinates of the nodes
// that show it; its streams, faces and renderer buffers come with the mesh
// builder.
#pragma once

#include "scene/core/scene_component.h"
#include "util/math/bounds.h"

namespace Tarnwick::Scene {

class cMesh : public cSceneComponent {
  TW_COMPONENT(cMesh)

 public:
  explicit cMesh(const char* name = nullptr);
  ~cMesh() override;

  const Base::cBounds3<float>& bounds() const { return bounds_; }
  void boundsSet(const Base::cBounds3<float>& bounds) { bounds_ = bounds; }

 private:
  Base::cBounds3<float> bounds_;
};

}  // namespace Tarnwick::Scene
