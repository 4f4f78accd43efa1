// A small geometry node that rays and spheres can meet.
#pragma once

#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "tests/geometry/mesh_fixture.h"

namespace Tarnwick::Test {

// A square facing +z at height z over [-1, 1]^2.
inline cRefPtr<Scene::cNodeGeometry> squareAt(float z, const char* name = "Square") {
  using tV = cVector3<float>;
  cRefPtr<Scene::cMesh> mesh(
      new Scene::cMesh("Square", {streamOf(Util::kValueVector3f, Renderer::kVertexPosition)}, 4, 2));
  const tV corners[] = {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}};
  for (uint32_t i = 0; i < 4; ++i) *mesh->vertex<tV>(0, i) = corners[i];
  mesh->faces() = {Scene::tFace{{0, 1, 2}, 0}, Scene::tFace{{0, 2, 3}, 0}};
  cRefPtr<Scene::cNodeGeometry> node(new Scene::cNodeGeometry(name));
  node->partsSet({{mesh, cRefPtr<Scene::cMaterial>(new Scene::cMaterial("Paint"))}});
  return node;
}

}  // namespace Tarnwick::Test
