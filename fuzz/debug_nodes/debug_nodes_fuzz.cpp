// Reads arbitrary bytes as one object of a scene file's object stream and,
// when it is a debug-primitives, handles or environment node, uses it the
// way a frame does: debug points drawn as crosses and as boxes, handles
// queued, an environment captured into its cube map through a view and its
// box drawn.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/system/debug_output.h"
#include "scene/core/application_services.h"
#include "scene/core/index.h"
#include "scene/core/scene.h"
#include "scene/node/node_debug.h"
#include "scene/node/node_environment.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/text_store.h"
#include "tests/support/vector_file.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

namespace {

void quiet(const char*, void*) {}

// Hands its node to every pass.
class cOneIndex : public cIndex {
 public:
  explicit cOneIndex(cNode* node) : cIndex("One", 0x7fff), node_(node) {}
  void nodeAdd(const cRefPtr<cNode>&) override {}
  void nodeRemove(cNode*) override {}
  void collect(Renderer::cTarget*, cRenderContext* context) override { node_->render(context, true); }

 private:
  cNode* node_;
};

class cViewServices : public cApplicationServices {
 public:
  cView* currentView() override { return view; }
  cView* view = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cViewServices* services = [] {
    Platform::debugOutputHookSet(&quiet);
    auto* store = new Test::cTextStore;
    store->files = {{"Label.layers", "Front\n"}, {"Handles.layers", "BackToFront\n"},
                    {"EnvironmentMap.layers", "Environment\n"}};
    Util::cFileManager::instance()->storeAdd(store);
    Util::cFileManager::instance()->pathAdd("");
    auto* s = new cViewServices;
    cApplicationServices::install(s);
    return s;
  }();
  cRefPtr<cScene> scene = new cScene("Fuzz");
  {
    Test::cTestFileVector file(std::vector<uint8_t>(data, data + size));
    std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eLoad, &file));
    cRefPtr<Util::cSerializable> object;
    try {
      Util::serializeObjectRead(*stream, object);
    } catch (const Util::cFileException&) {
    }
    cRefPtr<cNode> node(dynamic_cast<cNode*>(object.get()));
    auto* prims = dynamic_cast<cNodeDebugPrims*>(node.get());
    auto* environment = dynamic_cast<cNodeEnvironment*>(node.get());
    if (node && (prims || environment || dynamic_cast<cNodeHandles*>(node.get()))) {
      cRefPtr<Test::cRecordingRenderer> renderer = new Test::cRecordingRenderer;
      renderer->effectScriptDefaultSet(Test::tEffectScript{{{"All", 0x7fff, {}, {}}}, {}, true, {}});
      cRefPtr<Renderer::cTarget> target;
      renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {16, 16}), 0);
      cRefPtr<cNodeCamera> camera = new cNodeCamera("Eye");
      cRefPtr<cView> view = new cView("View");
      view->rendererSet(renderer);
      view->cameraSet(camera);
      view->visibilityIndexSet(cRefPtr<cIndex>(new cOneIndex(node.get())));
      view->layerMaskSet(0x7fff);
      services->view = view.get();
      node->parentSet(scene->world());
      scene->update();
      if (prims) prims->points() = {{0, 0, -5}, {1, -1, -3}, {0, 0, 5}, {0, 0, 0}};
      if (environment) {
        if (!environment->centre()) environment->centreSet(camera);
        environment->activeSet(true);
      }
      for (int round = 0; round < 2; ++round) {
        view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0);
        if (prims) prims->mBoxSet(!prims->mBox());
      }
      if (environment) {
        environment->invalidate(renderer.get());
        environment->activeSet(false);
      }
      services->view = nullptr;
      node->parentSet(nullptr);
    }
    // A record may point back at its own node; counted references cannot
    // free such a ring, so the references the node holds go first.
    if (prims) {
      prims->targetSet(nullptr);
      prims->targetNodeSet(nullptr);
      prims->pickedNodeSet(nullptr);
    }
    if (environment) {
      environment->centreSet(nullptr);
      environment->cameraSet(nullptr);
    }
  }
  return 0;
}
