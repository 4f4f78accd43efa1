// Loads a user-interface skin record from arbitrary bytes, then composes it
// and draws it through the recording renderer: whatever the record says
// about sizes, regions and runs, nothing may be read or written outside the
// skin. The record may name two pictures that an in-memory store serves.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/debug_output.h"
#include "scene/core/index.h"
#include "scene/core/scene.h"
#include "scene/node/user_interface.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/text_store.h"
#include "tests/support/vector_file.h"
#include "util/store/file_manager.h"
#include "util/store/file_memory.h"
#include "util/store/store.h"
#include "util/stream/stream.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

namespace {
void quiet(const char*, void*) {}

// An uncompressed 24-bit BMP of a colour ramp with one black pixel.
std::string bmp(int32_t width, int32_t height) {
  const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u, image = stride * uint32_t(height);
  std::string out;
  const auto put = [&](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char(value >> (8 * i)));
  };
  out += "BM";
  put(54 + image, 4), put(0, 4), put(54, 4);
  put(40, 4), put(uint32_t(width), 4), put(uint32_t(height), 4), put(1, 2), put(24, 2), put(0, 4), put(image, 4);
  out.append(16, '\0');
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) put(x == 1 && y == 1 ? 0 : 0x204080u + uint32_t(40 * x + y), 3);
    put(0, int(stride - uint32_t(width) * 3));
  }
  return out;
}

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

// The pictures and the effect's layers the skin records name.
Test::cTextStore* pictureStore() {
  auto* store = new Test::cTextStore;
  store->files = {{"skin.bmp", bmp(4, 3)}, {"small.bmp", bmp(2, 2)}, {"UserInterface.layers", "Front\n"}};
  return store;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    Platform::debugOutputHookSet(&quiet);
    cFileManager::instance()->storeAdd(pictureStore());
    cFileManager::instance()->pathAdd("");
    return true;
  }();
  (void)ready;
  cRefPtr<Scene::cScene> scene(new Scene::cScene("Fuzz"));
  cRefPtr<Scene::cNodeUserInterface> node(new Scene::cNodeUserInterface("Skin"));
  Test::cTestFileVector file(std::vector<uint8_t>(data, data + size));
  {
    std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, &file));
    try {
      node->serialize(*stream);
    } catch (const cFileException&) {
    }
  }
  node->compose();
  for (size_t n = 0; n < node->regions().size(); ++n) node->regionFill(int(n + 1), int(n % 7) - 1, node->regions()[n].rect);

  cRefPtr<Test::cRecordingRenderer> renderer(new Test::cRecordingRenderer);
  Test::tEffectScript script;
  script.passes.push_back({"Front", 0x100, {}, {}});
  script.parameters.push_back({"diffuseMap", "DiffuseMap", kValueRef, 1, {}});
  renderer->effectScriptDefaultSet(script);
  cRefPtr<Renderer::cTarget> target;
  renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {16, 16}), 0);
  cRefPtr<Scene::cNodeCamera> camera(new Scene::cNodeCamera("Camera"));
  cRefPtr<Scene::cView> view(new Scene::cView("View"));
  view->rendererSet(renderer);
  view->cameraSet(camera);
  cRefPtr<cOneIndex> index(new cOneIndex(node.get()));
  view->visibilityIndexSet(index);
  view->layerMaskSet(0x7ff);
  for (int frame = 0; frame < 2; ++frame) view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0);
  view.reset();
  return 0;
}
