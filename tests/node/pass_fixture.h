// One render pass of a view through the recording renderer, over the nodes
// a test hands it, for the tests of nodes that queue and draw items.
#pragma once

#include <string>
#include <vector>

#include "scene/core/index.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/support/list_index.h"
#include "tests/support/recording_renderer.h"

namespace Tarnwick::Test {

// A view with a camera ("Eye", under the given parent) drawing into a
// 200 x 100 offscreen target of a recording renderer.
struct tPass {
  explicit tPass(const Util::cRefPtr<Scene::cNode>& parent) {
    renderer = new cRecordingRenderer;
    renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {200, 100}), 0);
    camera = new Scene::cNodeCamera("Eye");
    camera->parentSet(parent);
    index = new cListIndex;
    view = new Scene::cView("View");
    view->rendererSet(renderer);
    view->cameraSet(camera);
    view->visibilityIndexSet(index);
  }
  ~tPass() {
    camera->parentSet(nullptr);
  }

  // Runs one pass over the nodes; the calls it made.
  std::vector<std::string> run(const std::vector<Scene::cNode*>& nodes) {
    index->nodes = nodes;
    renderer->callsClear();
    view->context().passRun(view.get(), camera.get(), target.get(), 0, nullptr, 0);
    return renderer->calls();
  }
  // The calls that begin with `name(`.
  std::vector<std::string> calls(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& call : renderer->calls())
      if (call.rfind(name + "(", 0) == 0) found.push_back(call);
    return found;
  }

  Util::cRefPtr<cRecordingRenderer> renderer;
  Util::cRefPtr<Renderer::cTarget> target;
  Util::cRefPtr<Scene::cNodeCamera> camera;
  Util::cRefPtr<cListIndex> index;
  Util::cRefPtr<Scene::cView> view;
};

}  // namespace Tarnwick::Test
