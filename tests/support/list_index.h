// A visibility index that hands the nodes a test lists to every pass, as a
// view's visibility index does with what it collected.
#pragma once

#include <vector>

#include "scene/core/index.h"
#include "scene/core/node.h"

namespace Tarnwick::Test {

class cListIndex : public Scene::cIndex {
 public:
  cListIndex() : cIndex("List", 0x7fff) {}
  void nodeAdd(const Util::cRefPtr<Scene::cNode>&) override {}
  void nodeRemove(Scene::cNode*) override {}
  void nodesClear() override {}
  void collect(Renderer::cTarget*, Scene::cRenderContext* context) override {
    for (Scene::cNode* node : nodes) node->render(context, true);
  }
  std::vector<Scene::cNode*> nodes;
};

}  // namespace Tarnwick::Test
