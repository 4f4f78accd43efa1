// Nodes of a subtree found by walking it.
#pragma once

#include <string>
#include <vector>

#include "scene/core/node.h"

namespace Tarnwick::Test {

// Every node of the subtree, depth first.
inline void nodesCollect(const Util::cRefPtr<Scene::cNode>& node, std::vector<Util::cRefPtr<Scene::cNode>>& out) {
  if (!node) return;
  out.push_back(node);
  for (const Util::cRefPtr<Scene::cNode>& child : node->children()) nodesCollect(child, out);
}

// The first node of the subtree, depth first, named `name`, or null.
inline Util::cRefPtr<Scene::cNode> nodeFind(const Util::cRefPtr<Scene::cNode>& root, const std::string& name) {
  std::vector<Util::cRefPtr<Scene::cNode>> all;
  nodesCollect(root, all);
  for (const Util::cRefPtr<Scene::cNode>& node : all)
    if (name == node->name()) return node;
  return nullptr;
}

}  // namespace Tarnwick::Test
