// Reads arbitrary bytes as one object of a scene file's object stream and,
// when it is a debug-primitives, handles or environment node, uses it the
// way a frame does: debug points drawn as crosses and as boxes, handles
// queued, an environment captured into its cube map through a view and its
// box drawn.
#include <cstdint>

#include "fuzz/support/node_view.h"
#include "fuzz/support/object_read.h"
#include "scene/core/application_services.h"
#include "scene/core/scene.h"
#include "scene/node/node_debug.h"
#include "scene/node/node_environment.h"
#include "tests/support/view_services.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

using Test::cViewServices;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cViewServices* services = [] {
    Fuzz::filesMount({{"Label.layers", "Front\n"},
                      {"Handles.layers", "BackToFront\n"},
                      {"EnvironmentMap.layers", "Environment\n"}});
    auto* s = new cViewServices;
    cApplicationServices::install(s);
    return s;
  }();
  cRefPtr<cScene> scene = new cScene("Fuzz");
  {
    cRefPtr<cNode> node(dynamic_cast<cNode*>(Fuzz::objectRead(data, size).get()));
    auto* prims = dynamic_cast<cNodeDebugPrims*>(node.get());
    auto* environment = dynamic_cast<cNodeEnvironment*>(node.get());
    if (node && (prims || environment || dynamic_cast<cNodeHandles*>(node.get()))) {
      Fuzz::tNodeView shown(node.get(), Test::tEffectScript{{{"All", 0x7fff, {}, {}}}, {}, true, {}}, 0x7fff);
      services->view = shown.view.get();
      node->parentSet(scene->world());
      scene->update();
      if (prims) prims->points() = {{0, 0, -5}, {1, -1, -3}, {0, 0, 5}, {0, 0, 0}};
      if (environment) {
        if (!environment->centre()) environment->centreSet(shown.camera);
        environment->activeSet(true);
      }
      for (int round = 0; round < 2; ++round) {
        shown.passRun();
        if (prims) prims->mBoxSet(!prims->mBox());
      }
      if (environment) {
        environment->invalidate(shown.renderer.get());
        environment->activeSet(false);
      }
      services->view = nullptr;
      node->parentSet(nullptr);
    }
  }
  return 0;
}
