// The simple spatial indices: no subdivision, the collected nodes kept by
// node id so that queries visit them in ascending id order.
//
//   cIndexVisibilitySimple  "VisibiltySimple", layers 0x7fff: what a view
//                           draws (cameras and lights are left out)
//   cIndexAudioSimple       "AudioSimple", layers 0x18000: reverb zones and
//                           sound emitters
#pragma once

#include <map>
#include <vector>

#include "scene/core/index.h"

namespace Tarnwick::Scene {

// Render-layer bits the indices sort by.
inline constexpr uint32_t kLayerCamera = 0x2000;
inline constexpr uint32_t kLayerLight = 0x4000;
inline constexpr uint32_t kLayerReverb = 0x8000;
inline constexpr uint32_t kLayerEmitter = 0x10000;

// The visibility indices a view can be given, by type name.
class cIndexVisibility : public cIndex {
  TW_COMPONENT(cIndexVisibility)

 public:
  using cIndex::cIndex;
};

class cIndexVisibilitySimple : public cIndexVisibility {
  TW_COMPONENT(cIndexVisibilitySimple)

 public:
  cIndexVisibilitySimple();

  // Stores the node in slot id (growing the array), unless it is a camera
  // or a light.
  void nodeAdd(const cRefPtr<cNode>& node) override;
  // Empties slot id; the array never shrinks.
  void nodeRemove(cNode* node) override;

  // Hands every node that the pass's camera may see to cNode::render, in
  // id order; a node not yet validated is validated and rendered first
  // once the application is ready. With the "showboxes" switch on, every
  // node's world bounds are drawn as a wire box coloured by the test:
  // yellow intersecting, green inside, red outside.
  void collect(Renderer::cTarget* target, cRenderContext* context) override;

  // Slot i holds the node of id i, or null.
  const std::vector<cNode*>& nodes() const { return nodes_; }

  // The process-wide switch of the "showboxes" command; off at start.
  static bool showBoxes() { return showBoxes_; }
  static void showBoxesSet(bool on) { showBoxes_ = on; }

 private:
  std::vector<cNode*> nodes_;
  static inline bool showBoxes_ = false;
};

class cIndexAudio : public cIndex {
  TW_COMPONENT(cIndexAudio)

 public:
  using cIndex::cIndex;
};

class cIndexAudioSimple : public cIndexAudio {
  TW_COMPONENT(cIndexAudioSimple)

 public:
  cIndexAudioSimple();

  // A reverb node goes to the zones, else an emitter to the emitters; an
  // entry of the same id stays.
  void nodeAdd(const cRefPtr<cNode>& node) override;
  void nodeRemove(cNode* node) override;

  const std::map<int32_t, cNode*>& zones() const { return zones_; }
  const std::map<int32_t, cNode*>& emitters() const { return emitters_; }

 private:
  std::map<int32_t, cNode*>* mapOf(const cNode* node);

  std::map<int32_t, cNode*> zones_;
  std::map<int32_t, cNode*> emitters_;
};

}  // namespace Tarnwick::Scene
