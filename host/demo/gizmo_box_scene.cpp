// gizmo_box_scene: writes the clip box's handle scene with the engine's own
// scene saver: six cubes named after the handles they are, each at the
// origin and shrunk to three quarters, since the box scales each handle
// with its own size and moves it out to its face.
//
//   gizmo_box_scene OUTPUT.vexa
#include <cstdio>

#include "host/demo/support_mount.h"
#include "scene/application/application.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"

namespace {

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Base::cVector3;
using Util::cRefPtr;

// A cube of half-size 1 about the origin, faces wound counter-clockwise
// seen from outside.
cRefPtr<cMesh> cube() {
  static constexpr float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  static constexpr uint32_t kFaces[12][3] = {{4, 5, 6}, {4, 6, 7}, {1, 0, 3}, {1, 3, 2}, {5, 1, 2}, {5, 2, 6},
                                             {0, 4, 7}, {0, 7, 3}, {7, 6, 2}, {7, 2, 3}, {0, 1, 5}, {0, 5, 4}};
  cRefPtr<cMesh> mesh(new cMesh("GizmoBox-Cube", {{Util::kValueVector3f, false, Renderer::kVertexPosition}}, 8, 12));
  for (uint32_t i = 0; i < 8; ++i)
    *mesh->vertex<cVector3<float>>(0, i) = cVector3<float>(kCorners[i][0], kCorners[i][1], kCorners[i][2]);
  mesh->faces().resize(12);
  for (uint32_t f = 0; f < 12; ++f) mesh->faces()[f] = tFace{{kFaces[f][0], kFaces[f][1], kFaces[f][2]}, 0};
  mesh->optimize(0);
  return mesh;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gizmo_box_scene OUTPUT.vexa\n");
    return 2;
  }
  const Host::cSupportMount support("gizmo_box_scene");
  if (!support.ok()) return 1;
  cApplication& app = cApplication::instance();
  app.defaultSceneCreate(1.0f);
  const cRefPtr<cNode> root = app.contentRoot();
  if (!root) {
    std::fprintf(stderr, "gizmo_box_scene: the default scene has no content root\n");
    return 1;
  }
  for (const char* name : {"Home-Grid", "Background", "Label", "Panel"}) app.sceneRemove(name);
  const cRefPtr<cMesh> mesh = cube();
  const cRefPtr<cMaterial> paint(new cMaterial("GizmoBox-Paint", "Standard"));
  for (const char* name :
       {"GizmoBox_PX", "GizmoBox_NX", "GizmoBox_PZ", "GizmoBox_NZ", "GizmoBox_NY", "GizmoBox_PY"}) {
    cRefPtr<cNodeGeometry> handle(new cNodeGeometry(name));
    handle->partsSet({tGeometryPart{mesh, paint}});
    handle->transformSet(Base::cMatrix4<float>(0.75f, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 1));
    handle->enabledSet(true);
    handle->parentSet(root);
  }
  const bool saved = app.sceneSave(argv[1], nullptr);
  if (!saved) std::fprintf(stderr, "gizmo_box_scene: cannot write %s\n", argv[1]);
  app.sceneDestroy();
  return saved ? 0 : 1;
}
