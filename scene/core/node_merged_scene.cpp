/*
 * Lists the node with its scene on construction and takes it off again on destruction.
 */
#include "scene/core/node_merged_scene.h"

#include "scene/core/scene.h"

namespace Tarnwick::Scene {

using namespace Util;

cComponentDescription cNodeMergedScene::description_("NodeMergedScene", &cNodeDummy::description_,
                                                     &createInstance<cNodeMergedScene>, nullptr);

cNodeMergedScene::cNodeMergedScene(const char* name, const char* source)
    : cNodeDummy(name), source_(source ? source : "") {
  if (scene()) scene()->mergedSceneAdd(this);
}

cNodeMergedScene::~cNodeMergedScene() {
  // A destroyed scene clears this link in its surviving components, so a node outliving it skips
  // the removal.
  if (scene()) scene()->mergedSceneRemove(this);
}

}  // namespace Tarnwick::Scene
