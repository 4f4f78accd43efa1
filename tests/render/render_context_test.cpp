// The render-pass context, driven through the recording renderer: scripted
// effects whose passes carry render layers, materials whose ".layers" come
// from an in-memory store, nodes that queue items and log every draw, a
// visibility index that hands those nodes over, and a clip that asks for
// the fill.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "scene/clip/clip.h"
#include "scene/core/index.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/support/list_index.h"
#include "tests/support/text_store.h"
#include "tests/support/recording_renderer.h"
#include "util/base/format.h"
#include "util/store/file_manager.h"
#include "util/store/file_memory.h"
#include "util/store/store.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Tarnwick::Test::cRecordingEffect;
using Tarnwick::Test::cListIndex;
using Tarnwick::Test::cRecordingRenderer;
using Tarnwick::Test::tEffectScript;
using Tarnwick::Test::cTextStore;
using Util::cRefPtr;

namespace {

// Layer bits by name, for readable scripts.
constexpr uint32_t kBack = 0x1, kDepthOnly = 0x8, kDepthOnlyDefault = 0x10, kFrontToBack = 0x20,
                   kBackToFront = 0x40, kClipFill = 0x80, kFront = 0x100, kHighlight = 0x200, kDebug = 0x400;

// What the nodes draw, in order: "<extra>@<layer bit>/<pass>".
using tDrawLog = std::vector<std::string>;

// Queues one item per entry with its distance as given (or, for a point,
// through itemAdd) and logs every draw it is asked for.
class cQueueNode : public cNode {
 public:
  struct tEntry {
    cMaterial* material;
    float distance;
    int extra;
  };
  cQueueNode(const char* name, tDrawLog* log) : cNode(name), log_(log) {}

  void render(cRenderContext* context, bool) override {
    for (const tEntry& entry : entries) context->itemAddDistance(entry.material, entry.distance, this, entry.extra);
    for (const auto& [material, point] : points) context->itemAdd(material, point, this, -1);
  }
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override {
    EXPECT_EQ(item->node, this);
    EXPECT_TRUE(context->renderer()) << "drawn outside a pass";
    log_->push_back(Util::formatString("%d@%x/%d", item->extra, layerBit, pass));
    lastDistance = item->distance;
  }

  std::vector<tEntry> entries;
  std::vector<std::pair<cMaterial*, Base::cVector3<float>>> points;
  float lastDistance = 0;

 private:
  tDrawLog* log_;
};

// Sets one clip plane and, when it fills, the view's ClipFill layer.
class cFillClip : public cClip {
 public:
  explicit cFillClip(bool fills) : cClip("Clip"), fills_(fills) {}
  void rendererApply(cView* view, Renderer::cRenderer* renderer, Renderer::cTarget*) override {
    const Base::cVector4<float> plane(1, 0, 0, 0);
    renderer->clipPlanesSet(&plane, 1);
    maskSeen = view->layerMask();
    if (fills_) view->layerMaskSet(view->layerMask() | kClipFill);
  }
  cRefPtr<cShader> shadeTreeWrap(cMaterial*, const cRefPtr<cShader>& colour) override { return colour; }
  uint32_t maskSeen = ~0u;

 private:
  bool fills_;
};

// Keeps the items whose extra value is even.
class cEvenFilter : public cElementFilter {
 public:
  void filter(cRenderContext* context, tRenderItem* item) override {
    ++seen;
    if (item->extra % 2 == 0) context->itemStore(*item);
  }
  int seen = 0;
};

class RenderContext : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cScene::current(), nullptr);
    scene = new cScene("Test-Scene");
    renderer = new cRecordingRenderer;
    store = new cTextStore;
    Util::cFileManager::instance()->storeAdd(store.get());
    Util::cFileManager::instance()->pathAdd("");
    renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {64, 64}), 0);
    camera = new cNodeCamera("Camera");
    index = new cListIndex;
    view = new cView("View");
    view->rendererSet(renderer);
    view->cameraSet(camera);
    view->visibilityIndexSet(index);
  }
  void TearDown() override {
    view.reset();
    index.reset();
    nodes.clear();
    materials.clear();
    camera.reset();
    Util::cFileManager::instance()->pathRemove("");
    Util::cFileManager::instance()->storeRemove(store.get());
    scene.reset();
    EXPECT_EQ(cScene::current(), nullptr);
  }

  // A validated material of effect `effect`, whose ".layers" name `layers`
  // and whose passes carry the given layers (no script: no effect).
  cMaterial* material(const std::string& effect, const std::string& layers, std::vector<uint32_t> passes,
                      bool scripted = true) {
    store->files[effect + ".layers"] = layers;
    if (scripted) {
      tEffectScript script;
      for (uint32_t layer : passes) script.passes.push_back({Util::formatString("p%x", layer), layer, {}, {}});
      renderer->effectScriptSet(effect, script);
    }
    materials.emplace_back(new cMaterial(effect.c_str(), effect.c_str()));
    materials.back()->validate(renderer.get());
    return materials.back().get();
  }
  cQueueNode* node(const char* name) {
    nodes.emplace_back(new cQueueNode(name, &log));
    index->nodes.push_back(nodes.back().get());
    return nodes.back().get();
  }
  bool pass(int flags = 0, cElementFilter* collector = nullptr) {
    return view->context().passRun(view.get(), camera.get(), target.get(), flags, collector, 0);
  }
  // The draws of one layer bit, as "<extra>/<pass>".
  std::vector<std::string> drawn(uint32_t layerBit) const {
    const std::string tag = Util::formatString("@%x/", layerBit);
    std::vector<std::string> out;
    for (const std::string& entry : log) {
      const size_t at = entry.find(tag);
      if (at != std::string::npos) out.push_back(entry.substr(0, at) + "/" + entry.substr(at + tag.size()));
    }
    return out;
  }
  const tLayerStatistics& stats(int layer) { return view->context().layerStatistics(layer); }

  cRefPtr<cScene> scene;
  cRefPtr<cRecordingRenderer> renderer;
  cRefPtr<cTextStore> store;
  cRefPtr<Renderer::cTarget> target;
  cRefPtr<cNodeCamera> camera;
  cRefPtr<cListIndex> index;
  cRefPtr<cView> view;
  std::vector<cRefPtr<cQueueNode>> nodes;
  std::vector<cRefPtr<cMaterial>> materials;
  tDrawLog log;
};

using tStrings = std::vector<std::string>;

TEST_F(RenderContext, DistanceOrdersPerQueue) {
  // One material in three layers, one pass each.
  cMaterial* m = material("Three", "FrontToBack BackToFront Front", {kFrontToBack, kBackToFront, kFront});
  cQueueNode* n = node("n");
  n->entries = {{m, 4, 4}, {m, 1, 1}};
  view->layerMaskSet(kFrontToBack | kBackToFront | kFront);
  ASSERT_TRUE(pass());
  EXPECT_EQ(drawn(kFrontToBack), (tStrings{"1/0", "4/0"}));
  EXPECT_EQ(drawn(kBackToFront), (tStrings{"4/1", "1/1"}));
  EXPECT_EQ(drawn(kFront), (tStrings{"1/2", "4/2"}));
}

TEST_F(RenderContext, EqualAndNonFiniteDistances) {
  cMaterial* m = material("Two", "FrontToBack Front", {kFrontToBack, kFront});
  cQueueNode* n = node("n");
  // Equal distances keep the order they were queued in; a NaN sorts after
  // every number and breaks nothing.
  n->entries = {{m, 2, 1}, {m, std::nanf(""), 2}, {m, 2, 3}, {m, 0, 4}, {m, 2, 5}};
  view->layerMaskSet(kFrontToBack | kFront);
  ASSERT_TRUE(pass());
  EXPECT_EQ(drawn(kFront), (tStrings{"4/1", "1/1", "3/1", "5/1", "2/1"}));
  EXPECT_EQ(drawn(kFrontToBack), (tStrings{"4/0", "1/0", "3/0", "5/0", "2/0"}));
  EXPECT_EQ(view->context().materialRange(m->id()).nearest, 0.0f);
  EXPECT_EQ(view->context().materialRange(m->id()).farthest, 2.0f);
}

TEST_F(RenderContext, GroupOrdersByNearestOfEffectThenMaterial) {
  cMaterial* a = material("A", "FrontToBack BackToFront", {kFrontToBack, kBackToFront});
  cMaterial* b = material("B", "FrontToBack BackToFront", {kFrontToBack, kBackToFront});
  view->layerMaskSet(kFrontToBack | kBackToFront);
  cQueueNode* n = node("n");
  n->entries = {{a, 10, 10}, {a, 12, 12}, {b, 5, 5}, {b, 100, 100}};
  ASSERT_TRUE(pass());
  EXPECT_EQ(drawn(kFrontToBack), (tStrings{"5/0", "100/0", "10/0", "12/0"}));
  EXPECT_EQ(drawn(kBackToFront), (tStrings{"12/1", "10/1", "100/1", "5/1"}));
  // One renderBegin per effect run.
  EXPECT_EQ(renderer->callCount("renderBegin"), 4);

  // Two materials of one effect: m1 spans 3..9, m2 sits at 5. Groups go
  // by their nearest item; by the farthest, both orders would turn over.
  log.clear();
  cMaterial* m1 = material("C", "FrontToBack BackToFront", {kFrontToBack, kBackToFront});
  cRefPtr<cMaterial> m2(new cMaterial("C2", "C"));
  m2->validate(renderer.get());
  ASSERT_EQ(m2->effect(), m1->effect());
  n->entries = {{m1, 3, 3}, {m2.get(), 5, 5}, {m1, 9, 9}};
  ASSERT_TRUE(pass());
  EXPECT_EQ(drawn(kFrontToBack), (tStrings{"3/0", "9/0", "5/0"}));
  EXPECT_EQ(drawn(kBackToFront), (tStrings{"5/1", "9/1", "3/1"}));
  EXPECT_EQ(stats(5).materials, 2);
  EXPECT_EQ(stats(5).effects, 1);
}

TEST_F(RenderContext, MaterialsWithoutAnEffectFormTheirOwnGroup) {
  cMaterial* a = material("A", "FrontToBack BackToFront", {kFrontToBack, kBackToFront});
  cMaterial* none = material("Missing", "FrontToBack BackToFront", {}, false);
  ASSERT_EQ(none->effect(), nullptr);
  view->layerMaskSet(kFrontToBack | kBackToFront);
  cQueueNode* n = node("n");
  n->entries = {{a, 1, 1}, {none, 7, 7}, {a, 3, 3}, {none, 2, 2}};
  renderer->callsClear();
  ASSERT_TRUE(pass());
  // The run without an effect begins first front to back and last back to
  // front; it has no pass, so none of its items is drawn.
  EXPECT_EQ(drawn(kFrontToBack), (tStrings{"1/0", "3/0"}));
  EXPECT_EQ(drawn(kBackToFront), (tStrings{"3/1", "1/1"}));
  tStrings begins;
  for (const std::string& call : renderer->calls())
    if (call.rfind("renderBegin", 0) == 0) begins.push_back(call);
  EXPECT_EQ(begins, (tStrings{"renderBegin(null)", "renderBegin(A#0)", "renderBegin(A#0)", "renderBegin(null)"}));
  EXPECT_EQ(stats(5).effects, 2);
  EXPECT_EQ(stats(5).renders, 2);
  EXPECT_EQ(stats(5).elements, 4);
  // Only materials with an effect widen an effect range.
  EXPECT_EQ(view->context().effectRange(a->effect()->id()).farthest, 3.0f);
}

TEST_F(RenderContext, HighlightFollowsTheNodeFlag) {
  cMaterial* m = material("Lit", "FrontToBack Highlight", {kFrontToBack, kHighlight});
  cQueueNode* n = node("n");
  n->entries = {{m, 1, 1}};
  ASSERT_EQ(view->layerMask(), cView::kLayerMaskInitial);
  ASSERT_TRUE(pass());
  EXPECT_EQ(log, (tStrings{"1@20/0"}));
  EXPECT_EQ(stats(9).elements, 0);

  n->highlightSet(true);
  log.clear();
  ASSERT_TRUE(pass());
  EXPECT_EQ(log, (tStrings{"1@20/0", "1@200/1"}));
  EXPECT_EQ(stats(9).elements, 1);
  EXPECT_EQ(stats(9).renders, 1);

  // A highlighted node whose material has no Highlight layer stays out.
  cMaterial* plain = material("Plain", "FrontToBack", {kFrontToBack, kHighlight});
  n->entries = {{plain, 1, 1}};
  log.clear();
  ASSERT_TRUE(pass());
  EXPECT_EQ(log, (tStrings{"1@20/0"}));
}

TEST_F(RenderContext, ClipFillOnlyWhileTheClipAsksForIt) {
  // Items of two materials, one of which does not name ClipFill at all:
  // the fill draws every item of the pass with the ClipFill passes.
  cMaterial* a = material("FillA", "FrontToBack", {kFrontToBack, kClipFill});
  cMaterial* b = material("FillB", "FrontToBack ClipFill", {kClipFill, kFrontToBack});
  cQueueNode* n = node("n");
  n->entries = {{a, 2, 2}, {b, 1, 1}};
  const uint32_t base = kFrontToBack;

  struct tCase {
    const char* name;
    uint32_t viewMask;
    int clip;  // 0 none, 1 a clip that does not fill, 2 one that fills
    tStrings clipFill;
    uint32_t maskAfter;
  };
  const tCase cases[] = {
      {"no clip", base, 0, {}, base},
      {"mask holds ClipFill, no clip", base | kClipFill, 0, {}, base},
      {"clip without fill", base | kClipFill, 1, {}, base},
      {"clip with fill", base, 2, {"1/0", "2/1"}, base | kClipFill},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    cRefPtr<cFillClip> clip(c.clip ? new cFillClip(c.clip == 2) : nullptr);
    view->clipSet(clip);
    view->layerMaskSet(c.viewMask);
    log.clear();
    renderer->callsClear();
    ASSERT_TRUE(pass());
    EXPECT_EQ(drawn(kClipFill), c.clipFill);
    EXPECT_EQ(view->layerMask(), c.maskAfter);
    EXPECT_EQ(view->context().layerMask(), c.maskAfter);
    EXPECT_EQ(int(view->context().queues().queue(cRenderQueues::eClipFill).size()), c.clipFill.empty() ? 0 : 2);
    // The clip sees the mask already cleared, after the planes were reset.
    if (clip) {
      EXPECT_EQ(clip->maskSeen, c.viewMask & ~kClipFill);
      const std::vector<std::string>& calls = renderer->calls();
      ASSERT_GE(calls.size(), 4u);
      EXPECT_EQ(calls[2], "clipPlanesSet(0)");
      EXPECT_EQ(calls[3], "clipPlanesSet(1)");
    }
  }
}

TEST_F(RenderContext, DepthOnlyQueueDrawsAsDepthOnly) {
  // Both depth layers: one queue entry per item, and only the DepthOnly
  // pass runs; the DepthOnlyDefault pass never does.
  cMaterial* both =
      material("Depth", "DepthOnly DepthOnlyDefault FrontToBack", {kDepthOnly, kDepthOnlyDefault, kFrontToBack});
  cQueueNode* n = node("n");
  n->entries = {{both, 1, 1}, {both, 2, 2}};
  view->layerMaskSet(kDepthOnly | kDepthOnlyDefault | kFrontToBack);
  ASSERT_TRUE(pass());
  EXPECT_EQ(view->context().queues().queue(cRenderQueues::eDepthOnly).size(), 2u);
  EXPECT_EQ(log, (tStrings{"1@8/0", "2@8/0", "1@20/2", "2@20/2"}));
  EXPECT_EQ(stats(3).renders, 2);
  EXPECT_EQ(stats(4).elements, 0);

  // Entered through DepthOnlyDefault alone, with only that bit in the mask.
  cMaterial* onlyDefault = material("DepthDefault", "DepthOnlyDefault", {kDepthOnlyDefault, kDepthOnly});
  n->entries = {{onlyDefault, 3, 3}};
  view->layerMaskSet(kDepthOnlyDefault);
  log.clear();
  ASSERT_TRUE(pass());
  EXPECT_EQ(log, (tStrings{"3@8/1"}));
  EXPECT_EQ(stats(3).elements, 1);
  EXPECT_EQ(stats(4).elements, 0);
}

TEST_F(RenderContext, ParametersFollowPassWordsAndMaterialChanges) {
  // Two passes in one layer; parameter P0 is used by pass 0, P1 by pass 1,
  // Both by both, Unused by neither.
  tEffectScript script;
  script.passes = {{"first", kFront, {}, {}}, {"second", kFront, {}, {}}};
  script.parameters = {{"P0", "P0", Util::kValueFloat, 1, {}},
                       {"P1", "P1", Util::kValueFloat, 2, {}},
                       {"Both", "Both", Util::kValueFloat, 3, {}},
                       {"Unused", "Unused", Util::kValueFloat, 0, {}}};
  renderer->effectScriptSet("Params", script);
  store->files["Params.layers"] = "Front";
  cRefPtr<cMaterial> m1(new cMaterial("m1", "Params")), m2(new cMaterial("m2", "Params"));
  for (const char* name : {"P0", "P1", "Both", "Unused"}) m1->attributeCreate(name, Util::kValueFloat)->set(1.0f);
  // m2 has no value for P1: that parameter is skipped.
  for (const char* name : {"P0", "Both"}) m2->attributeCreate(name, Util::kValueFloat)->set(2.0f);
  m1->validate(renderer.get());
  m2->validate(renderer.get());
  auto* effect = static_cast<cRecordingEffect*>(m1->effect());
  ASSERT_TRUE(effect);
  const size_t bound = effect->sets().size();

  cQueueNode* n = node("n");
  n->entries = {{m1.get(), 1, 1}, {m1.get(), 2, 2}, {m2.get(), 3, 3}};
  view->layerMaskSet(kFront);
  ASSERT_TRUE(pass());
  EXPECT_EQ(log, (tStrings{"1@100/0", "2@100/0", "3@100/0", "1@100/1", "2@100/1", "3@100/1"}));
  const tStrings sets(effect->sets().begin() + long(bound), effect->sets().end());
  EXPECT_EQ(sets, (tStrings{"P0=1", "Both=1", "P0=2", "Both=2", "P1=1", "Both=1", "Both=2"}));
  // The material is forgotten at every pass: two changes per pass.
  EXPECT_EQ(stats(8).materials, 4);
  EXPECT_EQ(stats(8).effects, 1);
  EXPECT_EQ(stats(8).renders, 6);

  // One material: the second pass still applies its own parameters.
  n->entries = {{m1.get(), 1, 1}};
  const size_t before = effect->sets().size();
  ASSERT_TRUE(pass());
  EXPECT_EQ(tStrings(effect->sets().begin() + long(before), effect->sets().end()),
            (tStrings{"P0=1", "Both=1", "P1=1", "Both=1"}));
  EXPECT_EQ(stats(8).materials, 2);
}

TEST_F(RenderContext, CountersMatchTheRecordedCalls) {
  cMaterial* a = material("A", "Back FrontToBack Debug", {kBack, kFrontToBack, kDebug});
  cMaterial* b = material("B", "FrontToBack", {kFront});  // no pass for its layer
  cMaterial* c = material("C", "FrontToBack", {kFrontToBack});
  cQueueNode* n = node("n");
  n->entries = {{a, 1, 1}, {b, 2, 2}, {c, 3, 3}, {c, 4, 4}, {a, 5, 5}};
  view->layerMaskSet(kBack | kFrontToBack | kDebug);
  renderer->callsClear();
  ASSERT_TRUE(pass());
  EXPECT_EQ(view->context().itemCount(), 5);

  struct tCounts {
    int layer, elements, effects, materials, renders;
  };
  // Back: a's two items. FrontToBack: runs A (1, 5), B (2: drawn nothing),
  // C (3, 4). Debug: a's two items.
  const tCounts expected[] = {{0, 2, 1, 1, 2}, {5, 5, 3, 2, 4}, {10, 2, 1, 1, 2}};
  int effects = 0, renders = 0;
  for (const tCounts& e : expected) {
    SCOPED_TRACE(e.layer);
    const tLayerStatistics& s = stats(e.layer);
    EXPECT_EQ(s.elements, e.elements);
    EXPECT_EQ(s.effects, e.effects);
    EXPECT_EQ(s.materials, e.materials);
    EXPECT_EQ(s.renders, e.renders);
    effects += s.effects;
    renders += s.renders;
  }
  EXPECT_EQ(renderer->callCount("renderBegin"), effects);
  EXPECT_EQ(renderer->callCount("renderEnd"), effects);
  EXPECT_EQ(int(log.size()), renders);
  for (int layer : {4, 11, 12, 15, 20}) EXPECT_EQ(stats(layer).elements + stats(layer).renders, 0) << layer;

  // A layer left out of the mask keeps the counts of the last pass that
  // drew it; the drawn layers count afresh.
  n->entries = {{a, 1, 1}};
  view->layerMaskSet(kBack | kFrontToBack);
  ASSERT_TRUE(pass());
  EXPECT_EQ(stats(10).elements, 2);
  EXPECT_EQ(stats(10).renders, 2);
  EXPECT_EQ(stats(5).elements, 1);
  EXPECT_EQ(stats(0).renders, 1);
  EXPECT_EQ(view->context().itemCount(), 1);
  // setup leaves the counters.
  view->context().setup(view.get(), camera.get(), target.get(), nullptr, 0);
  EXPECT_EQ(stats(10).renders, 2);
  EXPECT_TRUE(view->context().items().empty());
}

TEST_F(RenderContext, CollectorKeepsDroppedItemsOutOfRangesAndQueues) {
  cMaterial* kept = material("Kept", "FrontToBack", {kFrontToBack});
  cMaterial* dropped = material("Dropped", "FrontToBack", {kFrontToBack});
  cQueueNode* n = node("n");
  n->entries = {{kept, 8, 2}, {dropped, 1, 1}, {kept, 6, 4}, {dropped, 3, 3}};
  cEvenFilter filter;
  ASSERT_TRUE(pass(0, &filter));
  EXPECT_EQ(filter.seen, 4);
  EXPECT_EQ(log, (tStrings{"4@20/0", "2@20/0"}));
  const cRenderContext& context = view->context();
  EXPECT_EQ(context.items().size(), 2u);
  EXPECT_EQ(context.collector(), &filter);
  EXPECT_EQ(context.materialRange(kept->id()).nearest, 6.0f);
  EXPECT_EQ(context.materialRange(kept->id()).farthest, 8.0f);
  EXPECT_EQ(context.materialRange(dropped->id()).nearest, FLT_MAX);
  EXPECT_EQ(context.effectRange(dropped->effect()->id()).farthest, -FLT_MAX);
}

TEST_F(RenderContext, PassRunsItsStepsInOrder) {
  cMaterial* m = material("A", "FrontToBack", {kFrontToBack});
  // The camera at (1, 2, 3); an item at (4, 6, 3) lies 5 away.
  Base::cMatrix4<float> at;
  at.m[12] = 1, at.m[13] = 2, at.m[14] = 3;
  camera->transformSet(at);
  camera->worldTransformUpdateUp();
  cQueueNode* n = node("n");
  n->points = {{m, Base::cVector3<float>(4, 6, 3)}};
  renderer->callsClear();
  ASSERT_TRUE(pass(7));
  EXPECT_EQ(n->lastDistance, 25.0f);
  tStrings steps;
  for (const std::string& call : renderer->calls()) steps.push_back(call.substr(0, call.find_first_of("([")));
  EXPECT_EQ(steps, (tStrings{"targetBegin", "fogSet", "clipPlanesSet", "projectionSet", "viewSet", "renderBegin",
                             "renderEnd", "targetEnd"}));
  EXPECT_EQ(renderer->calls()[0], "targetBegin(target, 7)");
  // Fog: the view's settings, then the camera's hither.
  EXPECT_EQ(renderer->calls()[1].substr(renderer->calls()[1].rfind(',')), ", 1)");
  EXPECT_EQ(view->context().view(), view.get());
  EXPECT_EQ(view->context().camera(), camera.get());
  EXPECT_EQ(view->context().renderer(), renderer.get());
  EXPECT_EQ(view->context().target(), target.get());

  // The item list keeps its storage from pass to pass.
  const tRenderItem* storage = view->context().items().data();
  ASSERT_TRUE(pass());
  EXPECT_EQ(view->context().items().data(), storage);

  // Without a camera or a renderer nothing is drawn.
  renderer->callsClear();
  EXPECT_FALSE(view->context().passRun(view.get(), nullptr, target.get(), 0, nullptr, 0));
  view->rendererSet(nullptr);
  EXPECT_FALSE(pass());
  EXPECT_TRUE(renderer->calls().empty());
}

TEST_F(RenderContext, RangesSizedByIdsAndGrownOnDemand) {
  cMaterial* m = material("A", "FrontToBack", {kFrontToBack});
  cRenderContext context(view.get(), camera.get(), target.get(), nullptr, kFrontToBack);
  EXPECT_EQ(context.layerMask(), kFrontToBack);
  EXPECT_EQ(context.overrideMaterial(), nullptr);
  view->overrideMaterialSet(m);
  EXPECT_EQ(context.overrideMaterial(), m);
  // A material and effect made after the setup: the effect's id lies
  // beyond the vector, which grows.
  cMaterial* late = material("Late", "FrontToBack", {kFrontToBack});
  cQueueNode* n = node("n");
  context.itemAddDistance(late, 2.5f, n, 0);
  context.itemAddDistance(late, 0.5f, n, 0);
  EXPECT_EQ(context.materialRange(late->id()).nearest, 0.5f);
  EXPECT_EQ(context.effectRange(late->effect()->id()).farthest, 2.5f);
  EXPECT_EQ(context.effectRange(m->effect()->id()).nearest, FLT_MAX);
  // Items without a material or a node are not kept.
  context.itemAddDistance(nullptr, 1, n, 0);
  context.itemAddDistance(m, 1, nullptr, 0);
  EXPECT_EQ(context.items().size(), 2u);
  context.queuesFill();
  EXPECT_EQ(context.queues().queue(cRenderQueues::eFrontToBack).size(), 2u);
  EXPECT_EQ(context.queues().queue(cRenderQueues::eBack).size(), 0u);
}

}  // namespace
