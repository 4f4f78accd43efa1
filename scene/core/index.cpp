#include "scene/core/index.h"

#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace Tarnwick::Scene {

Util::cComponentDescription cIndex::description_("Index", &cSceneComponent::description_, nullptr, nullptr);

void indexJoin(cScene& scene, const cRefPtr<cIndex>& index) {
  if (!index) return;
  scene.indices().push_back(index);
  // Over the live list, without a counted copy of it: only the nodes
  // already indexed join, and joining makes and drops no node.
  scene.nodesWalk([&index](cNode* node) {
    if ((node->flags() & cNode::eFlagIndexed) && (node->indexMask() & index->layerMask_))
      index->nodeAdd(cRefPtr<cNode>(node));
  });
}

void indexLeave(cScene& scene, const cRefPtr<cIndex>& index) {
  if (!index) return;
  scene.indexRemove(index);
  // Plain pointers, not counted: a node may be on its way out while the
  // index goes, and its removal asks nothing of it but its id.
  scene.nodesWalk([&](cNode* node) { index->nodeRemove(node); });
}

}  // namespace Tarnwick::Scene
