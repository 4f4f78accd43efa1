// Spatial indices: scene components that collect the nodes of some render
// layers and answer queries over them. Views and the navigation controller
// make them and add them to the scene's list; the scene then offers each
// index every node whose layer mask meets the index's own.
//
// An index holds its nodes as plain pointers: a node always leaves every
// index it joined before it is disabled, detached or destroyed.
#pragma once

#include <initializer_list>

#include "scene/core/scene_component.h"

namespace Tarnwick::Renderer {
class cTarget;
}

namespace Tarnwick::Scene {

class cNode;
class cRenderContext;
class cScene;

class cIndex : public cSceneComponent {
  TW_COMPONENT(cIndex)

 public:
  cIndex(const char* name, uint32_t layerMask) : cSceneComponent(name), layerMask_(layerMask) {}

  virtual void nodeAdd(const cRefPtr<cNode>& node) = 0;
  virtual void nodeRemove(cNode* node) = 0;
  // Lets go of every node it holds, at once: the index leaves its scene.
  virtual void nodesClear() = 0;
  // The node's world transform, or its bounds or contents, changed while it
  // was in the index; no index of this system needs to know.
  virtual void nodeMoved(const cRefPtr<cNode>&) {}
  virtual void nodeBoundsChanged(const cRefPtr<cNode>&) {}
  // A visibility index hands the nodes the pass's camera may see to
  // cNode::render; other indices draw nothing.
  virtual void collect(Renderer::cTarget* /*target*/, cRenderContext* /*context*/) {}

  // The layers this index collects.
  uint32_t layerMask_;
};

// Enters the indices in the scene's list and hands each the scene's nodes
// that are in the indices already, each as it joined them: an index made or
// switched to while the scene runs holds what the others hold. The nodes
// are walked once for all of them; a null index is passed by.
void indexJoin(cScene& scene, std::initializer_list<cIndex*> indices);
// Takes the index out of the scene's list and empties it: one that
// outlives its place must not keep nodes that go later.
void indexLeave(cScene& scene, const cRefPtr<cIndex>& index);

}  // namespace Tarnwick::Scene
