// Loads an interface panel record from arbitrary bytes, then composes it,
// picks over it with every combination of button states and draws it
// through the recording renderer: whatever the record says about images,
// masks, bounds and button counts, nothing may be read or written outside
// the pictures.
#include <cstdint>

#include "fuzz/support/node_view.h"
#include "fuzz/support/object_read.h"
#include "scene/core/scene.h"
#include "scene/node/panel.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool mounted = (Fuzz::filesMount({{"Panel.layers", "Front\n"}}), true);
  (void)mounted;
  cRefPtr<Scene::cScene> scene(new Scene::cScene("Fuzz"));
  cRefPtr<Scene::cNodePanel> panel(new Scene::cNodePanel("Panel"));
  Fuzz::recordRead(*panel, data, size);

  Test::tEffectScript script;
  script.passes.push_back({"Front", 0x100, {}, {}});
  script.parameters.push_back({"panelMap", "PanelMap", kValueRef, 1, {}});
  Fuzz::tNodeView view(panel.get(), script, 0x7ff);
  view.passRun();
  for (float y = -1.0f; y <= 1.0f; y += 0.25f)
    for (float x = -1.0f; x <= 1.0f; x += 0.25f) {
      panel->pick(x, y, x > 0, false, y > 0);
      panel->compose(&view.view->context());
    }
  view.passRun();
  return 0;
}
