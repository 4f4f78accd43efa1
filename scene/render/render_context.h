// The render-pass context: one view drawing the scene through one camera
// into one target.
//
// A pass binds the view, camera, renderer, target and layer mask, lets the
// view's visibility index hand every visible node to cNode::render, where
// the node queues render items (material, sort distance, node, extra value),
// sorts the items into ten layer queues by the render layers of their
// materials and draws the queues in a fixed order: each run of items with
// one effect is drawn by those passes of the effect that belong to the
// queue's layer, and every item's node issues its geometry in cNode::draw.
//
// Items are kept by value in one vector per pass; the queues hold pointers
// into it. The vectors keep their storage from pass to pass, so a steady
// scene draws without allocating. Items borrow their material and node for
// the pass only.
#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "util/math/matrix.h"
#include "util/math/vector.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Scene {

class cMaterial;
class cNode;
class cNodeCamera;
class cRenderContext;
class cView;

// One queued item.
struct tRenderItem {
  cMaterial* material;  // decides the queues and the effect passes
  float distance;       // sort key: squared distance to the camera, or the node's own
  cNode* node;          // queued the item and draws it
  int extra;            // the node's own value, handed back in cNode::draw
};

// The nearest and farthest item distance of one material or effect in a
// pass; a fresh range holds no distance.
struct tDepthRange {
  float nearest = FLT_MAX;
  float farthest = -FLT_MAX;

  void widen(float distance) {
    if (distance < nearest) nearest = distance;
    if (distance > farthest) farthest = distance;
  }
};

// The counts of one render layer in the last pass that drew it.
struct tLayerStatistics {
  int32_t elements = 0;   // items in the layer's queue
  int32_t effects = 0;    // effect runs drawn
  int32_t materials = 0;  // material changes drawn, per effect pass
  int32_t renders = 0;    // cNode::draw calls
};

// Takes the items of a pass in place of the item list; passes on the ones
// it keeps with cRenderContext::itemStore.
class cElementFilter {
 public:
  virtual ~cElementFilter() = default;
  virtual void filter(cRenderContext* context, tRenderItem* item) = 0;
};

// The ten layer queues, in storage order. Each is a sequence of pointers
// into the context's item list, put in its queue's order after filling:
// equal items stay in the order they were stored.
class cRenderQueues {
 public:
  enum eQueue : int {
    eBack, eEnvironment, eGrid, eFrontToBack, eBackToFront, eClipFill, eFront, eDepthOnly, eHighlight, eDebug,
    eQueueCount
  };

  const std::vector<tRenderItem*>& queue(int index) const { return queues_[size_t(index)]; }

 private:
  friend class cRenderContext;
  std::array<std::vector<tRenderItem*>, eQueueCount> queues_;
};

class cRenderContext {
 public:
  // The bits of the render layers the queues draw (bit i is layer i).
  enum : uint32_t {
#define TW_RENDER_LAYER_BIT(index, name) eLayer##name = 1u << index,
    TW_RENDER_LAYERS(TW_RENDER_LAYER_BIT)
#undef TW_RENDER_LAYER_BIT
  };
  static constexpr int kLayerCount = Renderer::kRenderLayerCount;

  // Unbound: no items, no ranges, all counters 0.
  cRenderContext();
  // Bound for one pass (setup).
  cRenderContext(cView* view, cNodeCamera* camera, Renderer::cTarget* target, cElementFilter* collector,
                 uint32_t layerMask);
  ~cRenderContext();
  cRenderContext(const cRenderContext&) = delete;
  cRenderContext& operator=(const cRenderContext&) = delete;

  // Binds a pass (the renderer is the view's) and empties the items, the
  // ranges and the queues; the counters stay.
  void setup(cView* view, cNodeCamera* camera, Renderer::cTarget* target, cElementFilter* collector,
             uint32_t layerMask);
  // One render pass of the view with the camera into the target; false,
  // drawing nothing, without a view, a renderer or a camera. passFlags go
  // to cRenderer::targetBegin; eye 1 and 2 are the stereo eyes, 0 a
  // single pass.
  bool passRun(cView* view, cNodeCamera* camera, Renderer::cTarget* target, int passFlags, cElementFilter* collector,
               int eye);

  // Queue an item for the node, sorted by the squared distance from the
  // camera to `point`, or by `distance`. With a collector bound the item
  // goes to it instead.
  void itemAdd(cMaterial* material, const Base::cVector3<float>& point, cNode* node, int extra);
  void itemAddDistance(cMaterial* material, float distance, cNode* node, int extra);
  // Widens the material's and the effect's ranges by the item's distance
  // and appends a copy to the items. An item without a material or a node
  // is dropped.
  void itemStore(const tRenderItem& item);

  // Sorts the items into the queues by their layers.
  void queuesFill();
  // Draws the queues whose layers are in the mask, in drawing order.
  void queuesRender(uint32_t layerMask);
  // Draws one queue as render layer `layer`.
  void queueRender(int queue, int layer);

  // The view's override material, or null.
  cMaterial* overrideMaterial() const;

  cView* view() const { return view_; }
  cNodeCamera* camera() const { return camera_; }
  // The bound camera's world-to-clip matrix, taken when the pass was set
  // up (the identity without a camera); what visibility is tested against.
  const Base::cMatrix4<float>& worldToClip() const { return worldToClip_; }
  Renderer::cRenderer* renderer() const { return renderer_; }
  Renderer::cTarget* target() const { return target_; }
  uint32_t layerMask() const { return layerMask_; }
  cElementFilter* collector() const { return collector_; }

  const std::vector<tRenderItem>& items() const { return items_; }
  const cRenderQueues& queues() const { return *queues_; }
  // The range of a material instance id or an effect id; a fresh range for
  // ids beyond the vectors.
  tDepthRange materialRange(int id) const;
  tDepthRange effectRange(int id) const;
  // Items of the last queuesFill.
  int itemCount() const { return itemCount_; }
  const tLayerStatistics& layerStatistics(int layer) const { return layerStats_[size_t(layer)]; }

 private:
  struct tOrder;

  std::vector<tRenderItem> items_;
  cView* view_ = nullptr;
  cNodeCamera* camera_ = nullptr;
  Base::cMatrix4<float> worldToClip_;
  Renderer::cRenderer* renderer_ = nullptr;
  Renderer::cTarget* target_ = nullptr;
  uint32_t layerMask_ = 0;
  cElementFilter* collector_ = nullptr;
  std::vector<tDepthRange> materialRanges_;
  std::vector<tDepthRange> effectRanges_;
  int itemCount_ = 0;
  std::array<tLayerStatistics, kLayerCount> layerStats_{};
  std::unique_ptr<cRenderQueues> queues_;
  // The parameters of the effect that the pass being drawn uses.
  std::vector<int> passParameters_;
};

}  // namespace Tarnwick::Scene
