#include "scene/geometry/mesh.h"

#include "scene/core/scene.h"

namespace Tarnwick::Scene {

using namespace Util;

// Not yet made by name: a stored mesh needs the whole mesh record.
cComponentDescription cMesh::description_("Mesh", &cSceneComponent::description_, nullptr, nullptr);

cMesh::cMesh(const char* name) : cSceneComponent(name) {
  if (scene()) scene()->meshAdd(this);
}

cMesh::~cMesh() {
  if (scene()) scene()->meshRemove(this);
}

}  // namespace Tarnwick::Scene
