// What the fuzz targets of drawing nodes render through: texts mounted as
// the files a node's effect reads, and a view that passes one node through
// the recording renderer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "scene/core/node.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/support/list_index.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/text_store.h"
#include "util/store/file_manager.h"

namespace Tarnwick::Fuzz {

// The texts, by file name, found by bare name through the file manager.
inline void filesMount(std::map<std::string, std::string> files) {
  auto* store = new Test::cTextStore;
  store->files = std::move(files);
  Util::cFileManager::instance()->storeAdd(store);
  Util::cFileManager::instance()->pathAdd("");
}

// A view with a camera drawing `node` into a 16 x 16 offscreen target of a
// recording renderer whose effects follow `script`.
struct tNodeView {
  tNodeView(Scene::cNode* node, const Test::tEffectScript& script, uint32_t layerMask)
      : renderer(new Test::cRecordingRenderer), camera(new Scene::cNodeCamera("Eye")), view(new Scene::cView("View")) {
    renderer->effectScriptDefaultSet(script);
    renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {16, 16}), 0);
    Util::cRefPtr<Test::cListIndex> index(new Test::cListIndex);
    index->nodes = {node};
    view->rendererSet(renderer);
    view->cameraSet(camera);
    view->visibilityIndexSet(index);
    view->layerMaskSet(layerMask);
  }

  // One pass of the view.
  void passRun() { view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0); }

  Util::cRefPtr<Test::cRecordingRenderer> renderer;
  Util::cRefPtr<Renderer::cTarget> target;
  Util::cRefPtr<Scene::cNodeCamera> camera;
  Util::cRefPtr<Scene::cView> view;
};

}  // namespace Tarnwick::Fuzz
