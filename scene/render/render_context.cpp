#include "scene/render/render_context.h"

#include <algorithm>
#include <functional>

#include "scene/clip/clip.h"
#include "scene/core/node.h"
#include "scene/material/material.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Scene {

using Renderer::cEffect;

namespace {

// Distances sort ascending with a NaN after every number, so that a node
// handing in a non-finite distance cannot break the order of the sort.
inline bool distanceLess(float a, float b) { return a < b || (b != b && a == a); }

// The nearest distance stored for an id; a fresh range past the end (an
// effect that changed after its items were stored).
inline float nearestOf(const std::vector<tDepthRange>& ranges, int id) {
  return id >= 0 && size_t(id) < ranges.size() ? ranges[size_t(id)].nearest : FLT_MAX;
}

inline void rangeWiden(std::vector<tDepthRange>& ranges, int id, float distance) {
  if (id < 0) return;
  if (size_t(id) >= ranges.size()) ranges.resize(size_t(id) + 1);
  ranges[size_t(id)].widen(distance);
}

}  // namespace

// The three queue orders. Each ends in the items' storage order, which
// makes it total: items that the order's keys do not tell apart are drawn
// in the order they were queued.
struct cRenderContext::tOrder {
  const cRenderContext& context;

  // Distance order: nearest first.
  static bool byDistance(const tRenderItem* a, const tRenderItem* b) {
    if (distanceLess(a->distance, b->distance)) return true;
    if (distanceLess(b->distance, a->distance)) return false;
    return a < b;
  }

  // Front-to-back group order: effect groups by their nearest item, then
  // material groups by theirs, then items by distance. Materials without
  // an effect form a group of their own that comes first.
  bool frontToBack(const tRenderItem* a, const tRenderItem* b) const {
    cEffect* ea = a->material->effect();
    cEffect* eb = b->material->effect();
    if (ea != eb) {
      if (!ea || !eb) return !ea;
      const float na = nearestOf(context.effectRanges_, ea->id());
      const float nb = nearestOf(context.effectRanges_, eb->id());
      if (na != nb) return na < nb;
      return std::less<const void*>()(ea, eb);
    }
    if (a->material != b->material) {
      const float na = nearestOf(context.materialRanges_, a->material->id());
      const float nb = nearestOf(context.materialRanges_, b->material->id());
      if (na != nb) return na < nb;
      return std::less<const void*>()(a->material, b->material);
    }
    return byDistance(a, b);
  }

  // Back-to-front group order: the mirror image, ties between groups going
  // to the higher address; the group without an effect comes last.
  bool backToFront(const tRenderItem* a, const tRenderItem* b) const {
    cEffect* ea = a->material->effect();
    cEffect* eb = b->material->effect();
    if (ea != eb) {
      if (!ea || !eb) return !eb;
      const float na = nearestOf(context.effectRanges_, ea->id());
      const float nb = nearestOf(context.effectRanges_, eb->id());
      if (na != nb) return nb < na;
      return std::less<const void*>()(eb, ea);
    }
    if (a->material != b->material) {
      const float na = nearestOf(context.materialRanges_, a->material->id());
      const float nb = nearestOf(context.materialRanges_, b->material->id());
      if (na != nb) return nb < na;
      return std::less<const void*>()(b->material, a->material);
    }
    if (distanceLess(b->distance, a->distance)) return true;
    if (distanceLess(a->distance, b->distance)) return false;
    return a < b;
  }
};

cRenderContext::cRenderContext() : queues_(new cRenderQueues) {}

cRenderContext::cRenderContext(cView* view, cNodeCamera* camera, Renderer::cTarget* target, cElementFilter* collector,
                               uint32_t layerMask)
    : cRenderContext() {
  setup(view, camera, target, collector, layerMask);
}

cRenderContext::~cRenderContext() = default;

void cRenderContext::setup(cView* view, cNodeCamera* camera, Renderer::cTarget* target, cElementFilter* collector,
                           uint32_t layerMask) {
  view_ = view;
  camera_ = camera;
  worldToClip_ = camera ? camera->worldToClip() : Base::cMatrix4<float>();
  renderer_ = view ? view->renderer() : nullptr;
  target_ = target;
  collector_ = collector;
  layerMask_ = layerMask;
  items_.clear();
  effectRanges_.assign(size_t(std::max(renderer_ ? renderer_->effectIdCount() : 0, 0)), tDepthRange());
  materialRanges_.assign(size_t(std::max(cMaterial::issued(), 0)), tDepthRange());
  for (std::vector<tRenderItem*>& queue : queues_->queues_) queue.clear();
}

bool cRenderContext::passRun(cView* view, cNodeCamera* camera, Renderer::cTarget* target, int passFlags,
                             cElementFilter* collector, int eye) {
  if (!view || !view->renderer() || !camera) return false;
  setup(view, camera, target, collector, view->layerMask());
  // Materials refused their effects ask again before anything is queued.
  cMaterial::effectsWaitingWake(renderer_);
  renderer_->targetBegin(target, passFlags);
  renderer_->fogSet(view->fogEnabled(), view->fogColour(), view->fogNear(), view->fogFar(), camera->hither());
  renderer_->clipPlanesSet(nullptr, 0);
  // The clip's fill lasts one pass: the bit is cleared quietly and only the
  // clip may set it again.
  view->layerMaskStore(view->layerMask() & ~eLayerClipFill);
  if (cRefPtr<cClip> clip = view->clip()) clip->rendererApply(view, renderer_, target);
  layerMask_ = (layerMask_ & ~eLayerClipFill) | (view->layerMask() & eLayerClipFill);
  camera->renderSetup(this, target, eye);
  if (cRefPtr<cIndex> index = view->visibilityIndex()) index->collect(target, this);
  queuesFill();
  queuesRender(view->layerMask());
  renderer_->targetEnd();
  return true;
}

void cRenderContext::itemAdd(cMaterial* material, const Base::cVector3<float>& point, cNode* node, int extra) {
  const Base::cVector3<float> d = camera_ ? point - camera_->worldPosition() : point;
  itemAddDistance(material, Base::dot(d, d), node, extra);
}

void cRenderContext::itemAddDistance(cMaterial* material, float distance, cNode* node, int extra) {
  tRenderItem item{material, distance, node, extra};
  if (collector_)
    collector_->filter(this, &item);
  else
    itemStore(item);
}

void cRenderContext::itemStore(const tRenderItem& item) {
  if (!item.material || !item.node) return;
  rangeWiden(materialRanges_, item.material->id(), item.distance);
  if (cEffect* effect = item.material->effect()) rangeWiden(effectRanges_, effect->id(), item.distance);
  items_.push_back(item);
}

void cRenderContext::queuesFill() {
  itemCount_ = int(items_.size());
  auto& q = queues_->queues_;
  for (tRenderItem& item : items_) {
    // The material's layers, Highlight only while the node is highlighted,
    // ClipFill for every item; all within the layers of the pass.
    uint32_t bits = item.material->layerMask();
    if (!(item.node->flags() & cNode::eFlagHighlight)) bits &= ~eLayerHighlight;
    bits = (bits | eLayerClipFill) & layerMask_;
    if (bits & eLayerBack) q[cRenderQueues::eBack].push_back(&item);
    if (bits & eLayerEnvironment) q[cRenderQueues::eEnvironment].push_back(&item);
    if (bits & eLayerGrid) q[cRenderQueues::eGrid].push_back(&item);
    if (bits & eLayerFrontToBack) q[cRenderQueues::eFrontToBack].push_back(&item);
    if (bits & eLayerBackToFront) q[cRenderQueues::eBackToFront].push_back(&item);
    if (bits & eLayerClipFill) q[cRenderQueues::eClipFill].push_back(&item);
    if (bits & eLayerFront) q[cRenderQueues::eFront].push_back(&item);
    if (bits & (eLayerDepthOnly | eLayerDepthOnlyDefault)) q[cRenderQueues::eDepthOnly].push_back(&item);
    if (bits & eLayerHighlight) q[cRenderQueues::eHighlight].push_back(&item);
    if (bits & eLayerDebug) q[cRenderQueues::eDebug].push_back(&item);
  }
  const tOrder order{*this};
  for (int i = 0; i < cRenderQueues::eQueueCount; ++i) {
    std::vector<tRenderItem*>& queue = q[size_t(i)];
    if (i == cRenderQueues::eFrontToBack)
      std::sort(queue.begin(), queue.end(), [&](auto* a, auto* b) { return order.frontToBack(a, b); });
    else if (i == cRenderQueues::eBackToFront)
      std::sort(queue.begin(), queue.end(), [&](auto* a, auto* b) { return order.backToFront(a, b); });
    else
      std::sort(queue.begin(), queue.end(), &tOrder::byDistance);
  }
}

void cRenderContext::queuesRender(uint32_t layerMask) {
  // Drawing order, with the layer each queue draws as.
  static constexpr struct {
    int queue;
    uint32_t bits;
    int layer;
  } kDrawing[] = {
      {cRenderQueues::eBack, eLayerBack, Renderer::kLayerBack},
      {cRenderQueues::eEnvironment, eLayerEnvironment, Renderer::kLayerEnvironment},
      {cRenderQueues::eGrid, eLayerGrid, Renderer::kLayerGrid},
      {cRenderQueues::eDepthOnly, eLayerDepthOnly | eLayerDepthOnlyDefault, Renderer::kLayerDepthOnly},
      {cRenderQueues::eFrontToBack, eLayerFrontToBack, Renderer::kLayerFrontToBack},
      {cRenderQueues::eBackToFront, eLayerBackToFront, Renderer::kLayerBackToFront},
      {cRenderQueues::eClipFill, eLayerClipFill, Renderer::kLayerClipFill},
      {cRenderQueues::eFront, eLayerFront, Renderer::kLayerFront},
      {cRenderQueues::eHighlight, eLayerHighlight, Renderer::kLayerHighlight},
      {cRenderQueues::eDebug, eLayerDebug, Renderer::kLayerDebug},
  };
  for (const auto& step : kDrawing)
    if (layerMask & step.bits) queueRender(step.queue, step.layer);
}

void cRenderContext::queueRender(int queueIndex, int layer) {
  if (queueIndex < 0 || queueIndex >= cRenderQueues::eQueueCount || layer < 0 || layer >= kLayerCount) return;
  const std::vector<tRenderItem*>& queue = queues_->queues_[size_t(queueIndex)];
  tLayerStatistics& stats = layerStats_[size_t(layer)];
  stats = {int32_t(queue.size()), 0, 0, 0};
  if (!renderer_) return;
  const uint32_t layerBit = 1u << layer;
  for (size_t first = 0; first < queue.size();) {
    // A run of items whose materials share one effect (or have none).
    cEffect* effect = queue[first]->material->effect();
    size_t end = first + 1;
    while (end < queue.size() && queue[end]->material->effect() == effect) ++end;

    const int passes = renderer_->renderBegin(effect);
    ++stats.effects;
    uint32_t passMask = 0;
    const int parameterCount = effect ? effect->parameterCount() : 0;
    if (effect) {
      const int count = std::min(effect->passCount(), 32);
      for (int p = 0; p < count; ++p)
        if (effect->passLayer(p) == layerBit) passMask |= 1u << p;
    }
    for (int p = 0; p < std::min(passes, 32); ++p) {
      if (!(passMask & (1u << p))) continue;
      passParameters_.clear();
      for (int j = 0; j < parameterCount; ++j)
        if ((effect->parameterWord(j) >> p) & 1u) passParameters_.push_back(j);
      const cMaterial* last = nullptr;
      for (size_t i = first; i < end; ++i) {
        tRenderItem* item = queue[i];
        if (item->material != last) {
          last = item->material;
          ++stats.materials;
          for (int j : passParameters_)
            if (cParameterValueBase* value = item->material->boundParameter(j)) value->apply(renderer_, effect);
        }
        item->node->draw(this, item, layerBit, p);
        ++stats.renders;
      }
    }
    renderer_->renderEnd();
    first = end;
  }
}

cMaterial* cRenderContext::overrideMaterial() const {
  return view_ ? view_->overrideMaterial().get() : nullptr;
}

tDepthRange cRenderContext::materialRange(int id) const {
  return id >= 0 && size_t(id) < materialRanges_.size() ? materialRanges_[size_t(id)] : tDepthRange();
}

tDepthRange cRenderContext::effectRange(int id) const {
  return id >= 0 && size_t(id) < effectRanges_.size() ? effectRanges_[size_t(id)] : tDepthRange();
}

}  // namespace Tarnwick::Scene
