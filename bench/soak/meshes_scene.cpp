// Writes the scene of the soak's replaced-scene row: the default scene with
// 100,000 geometry nodes before the camera, each a mesh of its own (one
// small quad) with one "Standard" material for all, so that a frame makes
// a vertex and an index buffer for every mesh.
//
//   soak_meshes_scene FILE
#include <cstdio>

#include "scene/application/application.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"

namespace {

using namespace Tarnwick;
using Base::cVector3;
using Util::cRefPtr;

constexpr int kColumns = 400, kRows = 250;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soak_meshes_scene FILE\n");
    return 2;
  }
  Scene::cApplication& app = Scene::cApplication::instance();
  app.defaultSceneCreate(1.0f);
  const cRefPtr<Scene::cNode> root = app.contentRoot();
  if (!root) return 1;
  const cRefPtr<Scene::cMaterial> paint(new Scene::cMaterial("Soak-Paint", "Standard"));
  const std::vector<Renderer::tVertexStream> streams = {
      {Util::kValueVector3f, false, Renderer::kVertexPosition},
      {Util::kValueVector3f, false, Renderer::kVertexNormal},
      {Util::kValueVector2f, false, Renderer::kVertexTexture}};
  // The camera stands at eye height above the origin looking down -z: the
  // quads fill a wall 30 units before it.
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const float x = -20.0f + 40.0f * float(column) / kColumns, y = -5.0f + 20.0f * float(row) / kRows;
      const float size = 0.06f;
      const cVector3<float> corners[] = {{x, y, -30}, {x + size, y, -30}, {x + size, y + size, -30}, {x, y + size, -30}};
      cRefPtr<Scene::cMesh> mesh(new Scene::cMesh("Soak-Quad", streams, 4, 2));
      for (uint32_t i = 0; i < 4; ++i) {
        *mesh->vertex<cVector3<float>>(0, i) = corners[i];
        *mesh->vertex<cVector3<float>>(1, i) = cVector3<float>(0, 0, 1);
      }
      mesh->faces() = {Scene::tFace{{0, 1, 2}, 0}, Scene::tFace{{0, 2, 3}, 0}};
      mesh->optimize(1);
      cRefPtr<Scene::cNodeGeometry> node(new Scene::cNodeGeometry("Soak-Shape"));
      node->partsSet({Scene::tGeometryPart{mesh, paint}});
      node->parentSet(root);
    }
  const bool saved = app.sceneSave(argv[1], nullptr);
  if (!saved) std::fprintf(stderr, "soak_meshes_scene: cannot write %s\n", argv[1]);
  app.sceneDestroy();
  return saved ? 0 : 1;
}
