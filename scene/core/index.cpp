#include "scene/core/index.h"

#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace Tarnwick::Scene {

Util::cComponentDescription cIndex::description_("Index", &cSceneComponent::description_, nullptr, nullptr);

void indexJoin(cScene& scene, std::initializer_list<cIndex*> indices) {
  bool any = false;
  for (cIndex* index : indices)
    if (index) scene.indices().emplace_back(index), any = true;
  if (!any || !scene.nodesIndexedEver()) return;
  // Over the live list, without a counted copy of it: only the nodes
  // already indexed join, and joining makes and drops no node.
  scene.nodesWalk([indices](cNode* node) {
    if (!(node->flags() & cNode::eFlagIndexed)) return;
    for (cIndex* index : indices)
      if (index && (node->indexMask() & index->layerMask_)) index->nodeAdd(cRefPtr<cNode>(node));
  });
}

void indexLeave(cScene& scene, const cRefPtr<cIndex>& index) {
  if (!index) return;
  scene.indexRemove(index);
  // What it holds are the scene's nodes: emptied in one go rather than node
  // by node, which a scene of many nodes would feel each time a view or a
  // controller goes.
  index->nodesClear();
}

}  // namespace Tarnwick::Scene
