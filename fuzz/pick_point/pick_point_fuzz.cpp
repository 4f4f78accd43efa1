// Reads arbitrary bytes as one object of a scene file's object stream and,
// when it is a pick point, uses it the way a frame does: drawn through a
// view while following and once placed, and made to pick over a square
// straight ahead and over nothing, writing into whatever values its record
// gave it.
#include <cstdint>

#include "fuzz/support/node_view.h"
#include "fuzz/support/object_read.h"
#include "scene/core/application_services.h"
#include "scene/core/scene.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/navigation/node_pick_point.h"
#include "tests/support/view_services.h"
#include "util/event/context.h"
#include "util/value/value.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

namespace {

using Test::cViewServices;

// A square facing the eye, 5 units ahead of it.
cRefPtr<cNodeGeometry> square() {
  using tV = Base::cVector3<float>;
  const Renderer::tVertexStream positions{Util::kValueVector3f, false, Renderer::kVertexPosition};
  cRefPtr<cMesh> mesh(new cMesh("Square", {positions}, 4, 2));
  const tV corners[] = {{-1, -1, -5}, {1, -1, -5}, {1, 1, -5}, {-1, 1, -5}};
  for (uint32_t i = 0; i < 4; ++i) *mesh->vertex<tV>(0, i) = corners[i];
  mesh->faces() = {tFace{{0, 1, 2}, 0}, tFace{{0, 2, 3}, 0}};
  cRefPtr<cNodeGeometry> node(new cNodeGeometry("Square"));
  node->partsSet({{mesh, cRefPtr<cMaterial>(new cMaterial("Paint"))}});
  return node;
}

void pickAt(cNodePickPoint& point, cNodeCamera* camera, float x, float y, bool button, bool qualified) {
  using namespace Util;
  cRefPtr<cContext> context(new cContext(
      {cValueOf<kValueRef, cValueNamed>::create("camera", cRefPtr<cSerializable>(camera)),
       cValueOf<kValueBool, cValueNamed>::create("qualified", qualified),
       cValueOf<kValueBool, cValueNamed>::create("button", button),
       cValueOf<kValueVector2f, cValueNamed>::create("point", Base::cVector2<float>(x, y))}));
  point.pickCallback(context, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cViewServices* services = [] {
    Fuzz::filesMount({{"Label.layers", "Front\n"}});
    auto* s = new cViewServices;
    cApplicationServices::install(s);
    return s;
  }();
  cRefPtr<cScene> scene = new cScene("Fuzz");
  {
    cRefPtr<cNode> node(dynamic_cast<cNode*>(Fuzz::objectRead(data, size).get()));
    auto* point = dynamic_cast<cNodePickPoint*>(node.get());
    if (point) {
      // The drawing view lists the point alone; the picking view is the
      // scene's own index of everything under the world.
      Fuzz::tNodeView shown(point, Test::tEffectScript{{{"All", 0x7fff, {}, {}}}, {}, true, {}}, 0x7fff);
      cRefPtr<cView> picking(new cView("Picking"));
      cRefPtr<cNodeGeometry> ahead = square();
      ahead->parentSet(scene->world());
      node->parentSet(scene->world());
      shown.camera->parentSet(scene->world());
      scene->update();
      services->view = picking.get();
      for (const bool qualified : {false, true}) {
        point->pickingSet(true);
        pickAt(*point, shown.camera.get(), 0, 0, false, qualified);
        shown.passRun();
        pickAt(*point, shown.camera.get(), 0.9f, 0.9f, false, qualified);
        pickAt(*point, shown.camera.get(), 0.1f, -0.1f, true, qualified);
        shown.passRun();
      }
      services->view = nullptr;
      node->parentSet(nullptr);
      ahead->parentSet(nullptr);
      shown.camera->parentSet(nullptr);
    }
  }
  return 0;
}
