// Writes the scenes of the effect cache test: "empty.vexa", the default
// scene and nothing more, and SCENES scenes "scene-N.vexa", each of
// MATERIALS triangles before the camera, every triangle painted by a
// material of its own whose shade tree differs from every other's in its
// colour: no two materials of all the scenes share an effect.
//
//   tw_effect_scenes FOLDER SCENES MATERIALS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scene/application/application.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/material/material_features.h"
#include "scene/shader/shader_builders.h"
#include "util/value/value_types.h"

namespace {

using namespace Tarnwick;
using Base::cVector3;
using Util::cRefPtr;

bool sceneWrite(const std::string& file, int scene, int materials) {
  Scene::cApplication& app = Scene::cApplication::instance();
  app.defaultSceneCreate(1.0f);
  const cRefPtr<Scene::cNode> root = app.contentRoot();
  cRefPtr<Scene::cMesh> triangle(
      new Scene::cMesh("Triangle", {{Util::kValueVector3f, false, Renderer::kVertexPosition}}, 3, 1));
  const cVector3<float> corners[] = {{-0.1f, -0.1f, -5}, {0.1f, -0.1f, -5}, {0, 0.1f, -5}};
  for (uint32_t i = 0; i < 3; ++i) *triangle->vertex<cVector3<float>>(0, i) = corners[i];
  triangle->faces() = {Scene::tFace{{0, 1, 2}, 0}};
  triangle->optimize(1);
  for (int m = 0; m < materials; ++m) {
    const std::string name = "Paint-" + std::to_string(scene) + "-" + std::to_string(m);
    cRefPtr<Scene::cMaterial> paint(new Scene::cMaterial(name.c_str()));
    const cRefPtr<Util::cComponent> owner(paint.get());
    const Scene::tShade position = Scene::makeMmul(
        Scene::makeParamMatrix4f(owner, "WorldViewProjection", Base::cMatrix4<float>()),
        Scene::makeStream(Renderer::kVertexPosition));
    const Scene::tShade colour =
        Scene::makeConstantVector3f(cVector3<float>(float(scene) / 64, float(m) / 1024, 0.5f));
    paint->shaderSet(Scene::shadeRootMake(position, colour));
    cRefPtr<Scene::cNodeGeometry> node(new Scene::cNodeGeometry(("Shape-" + std::to_string(m)).c_str()));
    node->partsSet({Scene::tGeometryPart{triangle, paint}});
    node->parentSet(root);
  }
  const bool saved = app.sceneSave(file.c_str(), nullptr);
  app.sceneDestroy();
  if (!saved) std::fprintf(stderr, "tw_effect_scenes: cannot write %s\n", file.c_str());
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tw_effect_scenes FOLDER SCENES MATERIALS\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int scenes = std::atoi(argv[2]), materials = std::atoi(argv[3]);
  if (!sceneWrite(folder + "/empty.vexa", 0, 0)) return 1;
  for (int s = 0; s < scenes; ++s)
    if (!sceneWrite(folder + "/scene-" + std::to_string(s) + ".vexa", s, materials)) return 1;
  return 0;
}
