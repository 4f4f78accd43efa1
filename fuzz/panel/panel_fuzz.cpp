// Loads an interface panel record from arbitrary bytes, then composes it,
// picks over it with every combination of button states and draws it
// through the recording renderer: whatever the record says about images,
// masks, bounds and button counts, nothing may be read or written outside
// the pictures.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/system/debug_output.h"
#include "scene/core/index.h"
#include "scene/core/scene.h"
#include "scene/node/panel.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/text_store.h"
#include "tests/support/vector_file.h"
#include "util/file/file.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

namespace {
void quiet(const char*, void*) {}

// Hands the node to every pass.
class cOneIndex : public Scene::cIndex {
 public:
  explicit cOneIndex(Scene::cNode* node) : cIndex("One", 0x7fff), node_(node) {}
  void nodeAdd(const cRefPtr<Scene::cNode>&) override {}
  void nodeRemove(Scene::cNode*) override {}
  void collect(Renderer::cTarget*, Scene::cRenderContext* context) override { node_->render(context, true); }

 private:
  Scene::cNode* node_;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    Platform::debugOutputHookSet(&quiet);
    auto* store = new Test::cTextStore;
    store->files = {{"Panel.layers", "Front\n"}};
    cFileManager::instance()->storeAdd(store);
    cFileManager::instance()->pathAdd("");
    return true;
  }();
  (void)ready;
  cRefPtr<Scene::cScene> scene(new Scene::cScene("Fuzz"));
  cRefPtr<Scene::cNodePanel> panel(new Scene::cNodePanel("Panel"));
  Test::cTestFileVector file(std::vector<uint8_t>(data, data + size));
  {
    std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, &file));
    try {
      panel->serialize(*stream);
    } catch (const cFileException&) {
    }
  }

  cRefPtr<Test::cRecordingRenderer> renderer(new Test::cRecordingRenderer);
  Test::tEffectScript script;
  script.passes.push_back({"Front", 0x100, {}, {}});
  script.parameters.push_back({"panelMap", "PanelMap", kValueRef, 1, {}});
  renderer->effectScriptDefaultSet(script);
  cRefPtr<Renderer::cTarget> target;
  renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {16, 16}), 0);
  cRefPtr<Scene::cNodeCamera> camera(new Scene::cNodeCamera("Camera"));
  cRefPtr<Scene::cView> view(new Scene::cView("View"));
  view->rendererSet(renderer);
  view->cameraSet(camera);
  cRefPtr<cOneIndex> index(new cOneIndex(panel.get()));
  view->visibilityIndexSet(index);
  view->layerMaskSet(0x7ff);
  view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0);
  for (float y = -1.0f; y <= 1.0f; y += 0.25f)
    for (float x = -1.0f; x <= 1.0f; x += 0.25f) {
      panel->pick(x, y, x > 0, false, y > 0);
      panel->compose(&view->context());
    }
  view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0);
  view.reset();
  return 0;
}
