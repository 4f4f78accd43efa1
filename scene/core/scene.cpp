#include "scene/core/scene.h"

#include <algorithm>
#include <exception>
#include <type_traits>
#include <unordered_set>

#include "scene/animation/timeline.h"
#include "scene/audio/node_emitter.h"
#include "scene/core/application_services.h"
#include "scene/core/index.h"
#include "scene/core/node_dummy.h"
#include "scene/core/node_merged_scene.h"
#include "scene/core/node_retained.h"
#include "scene/geometry/mesh.h"
#include "scene/material/material.h"
#include "scene/material/material_defaults.h"
#include "scene/material/texture.h"
#include "scene/node/node_editable.h"
#include "scene/node/node_light.h"
#include "scene/node/node_snapshot.h"
#include "scene/node/sprite.h"
#include "scene/render/camera.h"
#include "util/event/action.h"
#include "util/event/event.h"
#include "util/object/attribute_value.h"
#include "util/object/connection.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Scene {

using namespace Util;

// --- events -----------------------------------------------------------------------

cEvent* sceneEvent() {
  static cEventNamed event("Scene");
  return &event;
}
#define TW_SCENE_EVENT(function, parent, name) \
  cEvent* function() {                         \
    sceneEvent();                              \
    static cEventNamed event(parent, name);    \
    return &event;                             \
  }
TW_SCENE_EVENT(sceneUpdateBeginEvent, "Scene", "UpdateBegin")
TW_SCENE_EVENT(sceneUpdateEndEvent, "Scene", "UpdateEnd")
TW_SCENE_EVENT(sceneRenderBeginEvent, "Scene", "RenderBegin")
TW_SCENE_EVENT(sceneRenderEndEvent, "Scene", "RenderEnd")
TW_SCENE_EVENT(sceneUIChangeEvent, "Scene", "UIChange")
TW_SCENE_EVENT(sceneLinkEvent, "Scene", "Link")
#undef TW_SCENE_EVENT
#define TW_SCENE_LINK_EVENT(function, name)    \
  cEvent* function() {                         \
    sceneLinkEvent();                          \
    static cEventNamed event("Scene.Link", name); \
    return &event;                             \
  }
TW_SCENE_LINK_EVENT(sceneLinkClickEvent, "Click")
TW_SCENE_LINK_EVENT(sceneLinkUnclickEvent, "Unclick")
TW_SCENE_LINK_EVENT(sceneLinkEnterEvent, "Enter")
TW_SCENE_LINK_EVENT(sceneLinkLeaveEvent, "Leave")
#undef TW_SCENE_LINK_EVENT

namespace {

// Every scene event exists from the moment the module is loaded.
[[maybe_unused]] const bool eventsMade =
    (sceneUpdateBeginEvent(), sceneUpdateEndEvent(), sceneRenderBeginEvent(), sceneRenderEndEvent(),
     sceneUIChangeEvent(), sceneLinkClickEvent(), sceneLinkUnclickEvent(), sceneLinkEnterEvent(),
     sceneLinkLeaveEvent(), true);

cScene* currentScene = nullptr;

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (asciiLower(*a) != asciiLower(*b)) return false;
  return *a == *b;
}

}  // namespace

// --- description --------------------------------------------------------------------

tAttributeTable cScene::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("start", &cScene::start),
      attributeDescriptionCreate("play", &cScene::play),
      attributeDescriptionCreate("stop", &cScene::stop),
      attributeDescriptionCreate("rewind", &cScene::rewind),
      attributeDescriptionCreate("reverse", &cScene::reverse),
      attributeDescriptionCreate("frameForward", &cScene::frameForward),
      attributeDescriptionCreate("frameBackwards", &cScene::frameBackwards),
      attributeDescriptionCreate("reset", &cScene::reset),
      attributeDescriptionCreate("world", &cScene::world),
      attributeDescriptionCreate("timeline", &cScene::timeline),
      attributeDescriptionCreate("worldTick", &cScene::worldTick, &cScene::worldTickSet),
      attributeDescriptionCreate("metre", &cScene::metre, &cScene::metreSet),
      attributeDescriptionCreate("fps", &cScene::fps, &cScene::fpsSet),
  };
  return table.entries();
}

cComponentDescription cScene::description_("Scene", &cSceneComponent::description_, &createInstance<cScene>,
                                           &cScene::attributeTable);

// --- life -------------------------------------------------------------------------------

cScene::cScene(const char* name) : cSceneComponent(name, tUnregistered{}) {
  dispatcher_.reset(new cActionDispatcherQueued("Scene"));
  // Current before anything below is made, so that the scene's own members
  // register with it (or with the scene that was already current).
  if (!currentScene) currentScene = this;
  invalidateAction_.reset(new cActionMember<cScene>(Renderer::kEventRendererInvalidate, this,
                                                    &cScene::rendererInvalidate));
  restoreAction_.reset(new cActionMember<cScene>(Renderer::kEventRendererRestore, this, &cScene::rendererRestore));
  materialDefaults_ = new cMaterialDefaults;
  defaultMaterial_ = new cMaterial("Default", "Standard");
  world_ = new cNodeDummy("World");
  worldTimeline_ = new cTimeline("worldTimeline");
  // Every update of World first copies the world timeline's output into its
  // animation time, which every node inherits unless it has its own.
  new cConnectionCopy(world_->attributeValue("animationTime"), worldTimeline_->attributeValue("output"));
}

cScene::~cScene() {
  // Still current (when it is): what goes now leaves this scene's lists.
  materialDefaults_.reset();
  defaultMaterial_.reset();
  worldTimeline_.reset();
  keptRelease();
  indices_.clear();
  world_.reset();
  loopsRelease();
  leakReport();
  if (currentScene == this) currentScene = nullptr;
  restoreAction_.reset();
  invalidateAction_.reset();
  dispatcher_.reset();
  // Whatever survives keeps no link to this scene.
  components_.walk([](cSceneComponent* component) { component->scene_ = nullptr; });
}

cScene* cScene::current() noexcept { return currentScene; }

void cScene::currentSet(cScene* scene) noexcept { currentScene = scene; }

void cScene::leakReport() const {
  auto list = [](const char* kind, const auto& registry) {
    debugTrace("List %s %d:\n", kind, int(registry.size()));
    registry.each([](const void* object) { debugTrace("  %p\n", object); });
  };
  list("cMesh", meshes_);
  list("cMaterial", materials_);
  list("cTimeline", timelines_);
  list("cTexture", textures_);
  list("c2Dsprite", sprites_);
  list("cNode", nodes_);
  list("cNodeCamera", cameras_);
  list("cNodeEmitter", emitters_);
  list("cNodeLight", lights_);
  list("cNodeMergedScene", mergedScenes_);
  list("cNodeStartPoint", startPoints_);
  list("cNodeEditable", editables_);
  list("cNodeRetained", retained_);
  list("cSceneComponent", components_);
  debugTrace("***ANYTHING NOT FREED SHOULD BE INVESTIGATED AT EARLIEST OPPORTUNITY***\n");
  debugTrace("****Number of meshes not freed: %d\n", int(meshes_.size()));
  debugTrace("****Number of materials not freed: %d\n", int(materials_.size()));
  debugTrace("****Number of cameras not freed: %d\n", int(cameras_.size()));
  debugTrace("****Number of nodes not freed: %d\n", int(nodes_.size()));
  debugTrace("****Number of emitters not freed: %d\n", int(emitters_.size()));
  debugTrace("****Number of timelines not freed: %d\n", int(timelines_.size()));
  debugTrace("****Number of lights not freed: %d\n", int(lights_.size()));
  debugTrace("****Number of textures not freed: %d\n", int(textures_.size()));
  debugTrace("****Number of sprites not freed: %d\n", int(sprites_.size()));
  debugTrace("****Number of retained not freed: %d\n", int(retained_.size()));
  debugTrace("***ANYTHING NOT FREED SHOULD BE INVESTIGATED AT EARLIEST OPPORTUNITY***\n");
}

// --- registries -------------------------------------------------------------------------

cRefPtr<cNode> cScene::world() const { return world_; }

cRefPtr<cTimeline> cScene::timeline() const { return worldTimeline_; }

cRefPtr<cMaterial> cScene::defaultMaterial() const { return defaultMaterial_; }

cRefPtr<cNode> cScene::componentFind(const char* name) const {
  if (!name) return nullptr;
  return cRefPtr<cNode>(nodes_.find([name](cNode* node) { return equalsIgnoringCase(node->name(), name); }));
}

void cScene::materialsInvalidate(Renderer::cRenderer* renderer) {
  // Over the live list: a material may go while another is told.
  materials_.walk([renderer](cMaterial* material) { material->invalidate(renderer); });
}

void cScene::indexRemove(const cRefPtr<cIndex>& index) {
  std::erase(indices_, index);
}

// By index over the live list: an index call may add or remove indices.
#define TW_SCENE_INDEX_DISPATCH(call)                            \
  for (size_t i = 0; i < indices_.size(); ++i) {                 \
    cRefPtr<cIndex> index = indices_[i];                         \
    if (index && (index->layerMask_ & layerMask) != 0) call;     \
  }

void cScene::indexNodeAdd(const cRefPtr<cNode>& node, uint32_t layerMask) {
  nodesIndexedEver_ = true;
  TW_SCENE_INDEX_DISPATCH(index->nodeAdd(node))
}
void cScene::indexNodeRemove(cNode* node, uint32_t layerMask) { TW_SCENE_INDEX_DISPATCH(index->nodeRemove(node)) }
void cScene::indexNodeMoved(const cRefPtr<cNode>& node, uint32_t layerMask) {
  TW_SCENE_INDEX_DISPATCH(index->nodeMoved(node))
}
void cScene::indexNodeChanged(const cRefPtr<cNode>& node, uint32_t layerMask) {
  TW_SCENE_INDEX_DISPATCH(index->nodeBoundsChanged(node))
}
#undef TW_SCENE_INDEX_DISPATCH

// --- renderer events ------------------------------------------------------------------------

// Objects of the plug-in are recognised by identity, never by their run-time
// type.
Renderer::cRenderer* rendererOfEvent(const cRefPtr<cContext>& context) {
  Renderer::cRenderer* renderer = cApplicationServices::instance().renderer();
  if (!renderer || !context || context->argumentCount() < 1) return nullptr;
  cRefPtr<cValue> argument = context->argument(0);
  cRefPtr<cRefCount> object;
  if (!argument || !argument->get(object)) return nullptr;
  return object.get() == static_cast<cRefCount*>(renderer) ? renderer : nullptr;
}

// The registry is walked live: validating a component may make new ones
// (appended, and reached by this walk) or destroy others.
void cScene::rendererInvalidate(cRefPtr<cContext>& context, cEvent*) {
  Renderer::cRenderer* renderer = rendererOfEvent(context);
  if (!renderer) return;
  components_.walk([renderer](cSceneComponent* component) { component->invalidate(renderer); });
}

void cScene::rendererRestore(cRefPtr<cContext>& context, cEvent*) {
  Renderer::cRenderer* renderer = rendererOfEvent(context);
  if (!renderer) return;
  components_.walk([renderer](cSceneComponent* component) { component->validate(renderer); });
}

// --- update -------------------------------------------------------------------------------

void cScene::update() {
  cRefPtr<cNode> world = world_;
  if (!world) return;
  sceneUpdateBeginEvent()->fireEmpty();
  world->flags_ |= cNode::eFlagReached;
  cComponent::update();
  world->update();
  sceneUpdateEndEvent()->fireEmpty();
}

// --- transport ------------------------------------------------------------------------------
//
// Every walk goes over a counted copy of the timelines: a timeline's events
// may make or destroy timelines.

namespace {

// Back to the start of its stretch, at once and stopped.
void rewindNow(cTimeline& t) {
  t.enabledSet(true);
  t.outputSet(t.in());
  t.inputSet(Base::tTime(0));
  t.updateSelf(updateClock().time());
  t.enabledSet(false);
}

}  // namespace

void cScene::start() {
  if (!transportReady()) return;
  for (const cRefPtr<cTimeline>& t : timelines()) {
    t->inputSet(Base::tTime(0));
    t->outputSet(t->in());
    if (t != worldTimeline_ && t->freeRunning()) {
      rewindNow(*t);
      t->start();
    }
  }
  worldTimeline_->inputSet(Base::tTime(0));
  worldTimeline_->outputSet(worldTimeline_->in());
  // Emitters stay silent until something enables them again.
  for (const cRefPtr<cNodeEmitter>& emitter : emitters()) emitter->enabledSet(false);
}

void cScene::play() {
  if (!transportReady()) return;
  for (const cRefPtr<cTimeline>& t : timelines())
    if (t->freeRunning()) t->start();
  worldTimeline_->start();
  sceneUIChangeEvent()->fireEmpty();
}

void cScene::stop() {
  if (!transportReady()) return;
  for (const cRefPtr<cTimeline>& t : timelines()) t->enabledSet(false);
  worldTimeline_->enabledSet(false);
  sceneUIChangeEvent()->fireEmpty();
}

void cScene::rewind() {
  if (!transportReady()) return;
  start();
  stop();
  for (const cRefPtr<cTimeline>& t : timelines()) rewindNow(*t);
  cRefPtr<cTimeline> world = worldTimeline_;
  world->enabledSet(true);
  world->inputSet(Base::tTime(0));
  world->inSet(Base::tTime(0));
  world->outputSet(world->in());
  frameClock().reset();
  updateClock().reset();
  world->updateSelf(Base::tTime(0));
  world->enabledSet(false);
}

void cScene::reset() {
  if (!transportReady()) return;
  cRefPtr<cTimeline> world = worldTimeline_;
  world->inSet(Base::tTime(0));
  world->outSet(Base::tTime(kResetOut));
  world->loopSet(true);
  world->freeRunningSet(true);
  world->enabledSet(true);
  world->inputSet(Base::tTime(0));
  world->outputSet(world->in());
  frameClock().reset();
  updateClock().reset();
  world->updateSelf(updateClock().time());
  world->enabledSet(false);
}

void cScene::reverse() {
  if (!transportReady()) return;
  // Negated without overflow: the most negative speed stays as it is.
  const int32_t speed = worldTimeline_->speed();
  worldTimeline_->speedSet(int32_t(0u - uint32_t(speed)));
}

void cScene::frameStep(int ms) {
  if (!transportReady()) return;
  const Base::tTime previous(uint32_t(updateClock().nowMs()) - uint32_t(ms));
  for (const cRefPtr<cTimeline>& t : timelines()) {
    const bool was = t->enabled();
    t->enabledSet(true);
    t->updateSelf(previous);
    t->enabledSet(was);
  }
}

void cScene::frameForward() {
  if (fps_ != 0) frameStep(int(1000u / fps_));
}

void cScene::frameBackwards() {
  if (fps_ != 0) frameStep(int(-1000 / int64_t(fps_)));
}

// --- attributes and stream ------------------------------------------------------------------

void cScene::worldTickSet(int tick) {
  worldTick_ = tick;
  notify(&description_, eAttrWorldTick);
}

void cScene::metreSet(float metre) {
  metre_ = metre;
  notify(&description_, eAttrMetre);
}

void cScene::fpsSet(unsigned int fps) {
  fps_ = fps;
  notify(&description_, eAttrFps);
}

// --- what a loaded file keeps ---------------------------------------------------------
//
// A connection's endpoints and an event's bound listeners name components
// without holding them, so that components can feed each other both ways;
// so does a guide its clip or measure, which holds the guide.
// A file therefore brings components that only such names reach: the
// timeline and evaluator that move a node, the timeline a pick starts.
// When the stream that made them ends, each of those is kept for the
// components that name it, as one group with the others it names and is
// named by in turn (a loop of names keeps nothing alive by itself): a group
// stays while any of its holders lives, and a holder is a component that
// something else holds, or a member of another group.

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// The components an action names through bound actions, and through the
// bound values among the arguments of the actions it wraps.
class cActionNames {
 public:
  template <class F>
  void operator()(cAction* action, F&& visit) {
    work_.assign(1, action);
    seen_.clear();
    while (!work_.empty()) {
      cAction* a = work_.back();
      work_.pop_back();
      if (!a || !seen_.insert(a).second) continue;
      if (auto* bound = dynamic_cast<cAttributeAction*>(a)) {
        if (cComponent* named = bound->object()) visit(named);
      } else if (auto* macro = dynamic_cast<cActionMacro*>(a)) {
        for (const cRefPtr<cAction>& inner : macro->actions()) work_.push_back(inner.get());
      } else if (auto* with = dynamic_cast<cActionWithArguments*>(a)) {
        work_.push_back(with->action().get());
        for (const cRefPtr<cValue>& argument : with->arguments())
          if (argument)
            if (cComponent* named = argument->object()) visit(named);
      }
    }
  }

 private:
  std::vector<cAction*> work_;
  std::unordered_set<cAction*> seen_;
};

// The components that a component names without holding them: those it
// works for (a guide's clip or measure), the endpoints of the connections
// it lists, and what the actions of those connections and of its events'
// listeners name.
class cComponentNames {
 public:
  template <class F>
  void operator()(cSceneComponent& component, F&& visit) {
    component.namedVisit(visit);
    if (const cComponent::tConnectionList* connections = component.connections()) {
      for (const cRefPtr<cConnection>& connection : *connections) {
        if (!connection) continue;
        for (const cRefPtr<cValue>& value : connection->values())
          if (value)
            if (cComponent* named = value->object()) visit(named);
        if (auto* acting = dynamic_cast<cConnectionAction*>(connection.get())) actions_(acting->action().get(), visit);
      }
    }
    for (const cAttributeDescription* description : events(component.componentDescription())) {
      cEvent* event = component.attributeEvent(description);
      const unsigned count = event ? event->listenerCount() : 0;
      for (unsigned i = 0; i < count; ++i) actions_(event->listenerAction(i).get(), visit);
    }
  }

 private:
  // The event attributes of a type, found once per type.
  const std::vector<const cAttributeDescription*>& events(const cComponentDescription* type) {
    auto [at, added] = events_.try_emplace(type);
    if (added && type) {
      for (int i = 0, n = type->attributeDescriptionCount(); i < n; ++i) {
        const cAttributeDescription* description = type->attributeDescriptionAt(i);
        if (description && description->kind() == kAttributeEvent) at->second.push_back(description);
      }
    }
    return at->second;
  }

  cActionNames actions_;
  std::unordered_map<const cComponentDescription*, std::vector<const cAttributeDescription*>> events_;
};

}  // namespace

// Told when a load stream that read a scene or node file ends, while its
// object table still holds everything the file made.
class cScene::cLoadedKeeper : public cStreamHelper {
 public:
  void detached(cStream* stream) override {
    // Called as the stream goes, perhaps while a failure unwinds: keeping
    // nothing is the way out of a failure here.
    try {
      keep(*stream);
    } catch (const std::exception& e) {
      logError("Loaded components that only connections name are not kept: %s\n", e.what());
    }
  }

 private:
  static void keep(cStream& stream) {
    // The scene components the stream made or read. Those held by the
    // stream's table alone go with it unless kept; most files have none,
    // and are done with in one look at each.
    const auto candidate = [](const cSceneComponent* component) {
      return component->count() == 1 && component->scene();
    };
    bool anyCandidate = false;
    serializeObjectsLoaded(stream, cSceneComponent::description_, [&](cSerializable* object) {
      const cSceneComponent* component = stream.downcast<cSceneComponent>(object);
      anyCandidate = anyCandidate || (component && candidate(component));
    });
    if (!anyCandidate) return;
    std::vector<cSceneComponent*> components;
    serializeObjectsLoaded(stream, cSceneComponent::description_, [&](cSerializable* object) {
      if (auto* component = stream.downcast<cSceneComponent>(object)) components.push_back(component);
    });
    // Each once.
    std::unordered_map<const cComponent*, uint32_t> index;
    index.reserve(components.size());
    std::erase_if(components, [&index, at = uint32_t(0)](cSceneComponent* component) mutable {
      if (!index.emplace(component, at).second) return true;
      ++at;
      return false;
    });
    const size_t n = components.size();
    std::vector<uint8_t> isCandidate(n);
    for (size_t i = 0; i < n; ++i) isCandidate[i] = candidate(components[i]);

    // Which candidates each component names, as runs of one array.
    std::vector<uint32_t> first(n + 1), named;
    cComponentNames names;
    for (size_t i = 0; i < n; ++i) {
      first[i] = uint32_t(named.size());
      names(*components[i], [&](cComponent* component) {
        const auto found = index.find(component);
        if (found != index.end() && found->second != i && isCandidate[found->second]) named.push_back(found->second);
      });
    }
    first[n] = uint32_t(named.size());

    // What the components something else holds reach through names.
    std::vector<uint8_t> reached(n);
    std::vector<uint32_t> work;
    for (size_t i = 0; i < n; ++i)
      if (!isCandidate[i]) reached[i] = 1, work.push_back(uint32_t(i));
    while (!work.empty()) {
      const uint32_t at = work.back();
      work.pop_back();
      for (uint32_t e = first[at]; e < first[at + 1]; ++e)
        if (!reached[named[e]]) reached[named[e]] = 1, work.push_back(named[e]);
    }

    // The reached candidates in groups that name each other round
    // (strongly connected sets, found by Tarjan's method without recursion:
    // a file may chain any number of them).
    std::vector<uint32_t> order(n, kNone), low(n), groupOf(n, kNone), open;
    std::vector<uint8_t> isOpen(n);
    std::vector<std::pair<uint32_t, uint32_t>> calls;  // component, next name
    std::vector<cRefPtr<tKeptGroup>> groups;
    uint32_t visits = 0;
    auto enter = [&](uint32_t v) {
      order[v] = low[v] = visits++;
      open.push_back(v);
      isOpen[v] = 1;
      calls.emplace_back(v, first[v]);
    };
    for (uint32_t start = 0; start < n; ++start) {
      if (!isCandidate[start] || !reached[start] || order[start] != kNone) continue;
      enter(start);
      while (!calls.empty()) {
        const uint32_t v = calls.back().first;
        if (uint32_t& e = calls.back().second; e < first[v + 1]) {
          const uint32_t w = named[e++];
          if (order[w] == kNone) enter(w);
          else if (isOpen[w]) low[v] = std::min(low[v], order[w]);
          continue;
        }
        calls.pop_back();
        if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[v]);
        if (low[v] != order[v]) continue;
        cRefPtr<tKeptGroup> group(new tKeptGroup);
        for (uint32_t w = kNone; w != v;) {
          w = open.back();
          open.pop_back();
          isOpen[w] = 0;
          groupOf[w] = uint32_t(groups.size());
          group->members.emplace_back(components[w]);
        }
        groups.push_back(std::move(group));
      }
    }

    // Each group is kept by every component outside it that names one of
    // its members and is itself kept or held.
    std::vector<uint32_t> lastHolder(groups.size(), kNone);
    for (uint32_t u = 0; u < n; ++u) {
      cScene* scene = components[u]->scene();
      if (!reached[u] || !scene) continue;
      for (uint32_t e = first[u]; e < first[u + 1]; ++e) {
        const uint32_t g = groupOf[named[e]];
        if (g == groupOf[u] || lastHolder[g] == u) continue;
        lastHolder[g] = u;
        scene->keptAdd(components[u], groups[g]);
      }
    }
  }
};

void cScene::keptAdd(cSceneComponent* holder, const cRefPtr<tKeptGroup>& group) {
  kept_.emplace(holder, group);
  holder->keeping_ = true;
}

void cScene::keptRelease(const cSceneComponent* holder) {
  const auto [from, to] = kept_.equal_range(holder);
  if (from == to) return;
  // Taken out first: what goes may let go of what it kept in turn.
  std::vector<cRefPtr<tKeptGroup>> going;
  for (auto i = from; i != to; ++i) going.push_back(std::move(i->second));
  kept_.erase(from, to);
}

void cScene::keptRelease() {
  // Moved out first: what goes may let go of what it kept in turn.
  auto going = std::move(kept_);
  kept_.clear();
}

std::vector<cRefPtr<cSerializable>> cScene::componentsHeld() {
  // A component that nobody holds (count 0) is not handed a count to lose.
  std::vector<cRefPtr<cSerializable>> held;
  components_.walk([&held](cSceneComponent* component) {
    if (component->count() > 0) held.emplace_back(component);
  });
  return held;
}

void cScene::loopsRelease() {
  // What a deep cascade put off (the World going inside another
  // destruction) has lost its count but still holds what lies below it,
  // which would look held from outside: it goes first.
  cRefCount::destroyPending();
  serializeLoopsRelease(componentsHeld());
}

void cScene::earlierMark() { components_.mark(); }

std::vector<cRefPtr<cSerializable>> cScene::earlierTake() {
  cRefCount::destroyPending();
  std::vector<cRefPtr<cSerializable>> earlier;
  components_.markedTake([&earlier](cSceneComponent* component) {
    if (component->count() > 0) earlier.emplace_back(component);
  });
  return earlier;
}

void cScene::earlierLoopsRelease() { serializeLoopsRelease(earlierTake()); }

void cScene::loadedKeep(cStream& stream) {
  if (stream.isLoading() && !stream.helper(kStreamHelperLoadEnd)) stream.helperSet(kStreamHelperLoadEnd, new cLoadedKeeper);
}

cStream& cScene::serialize(cStream& stream) {
  loadedKeep(stream);
  if (stream.isLoading()) earlierMark();
  cSceneComponent::serialize(stream);
  serializeRef(stream, world_);
  serializeRef(stream, worldTimeline_);
  stream.serialize(worldTick_);
  stream.serialize(metre_);
  stream.serialize(fps_);
  if (stream.isLoading()) {
    // What an earlier file or the program put in the scene has been let go
    // of: its loops go too. What this file brought is the stream's until it
    // ends, and is not followed; nor is what it was read into (the World,
    // the world timeline), which is the file's own now. A scene holds few
    // earlier components: those the file read are found among them.
    std::vector<cRefPtr<cSerializable>> earlier = earlierTake();
    const auto before = [](const cRefPtr<cSerializable>& a, const cSerializable* b) { return a.get() < b; };
    std::sort(earlier.begin(), earlier.end(), [](const auto& a, const auto& b) { return a.get() < b.get(); });
    std::vector<uint8_t> read(earlier.size());
    serializeObjectsLoaded(stream, [&](cSerializable* object) {
      const auto at = std::lower_bound(earlier.begin(), earlier.end(), object, before);
      if (at != earlier.end() && at->get() == object) read[size_t(at - earlier.begin())] = 1;
    });
    size_t kept = 0;
    for (size_t i = 0; i < earlier.size(); ++i)
      if (!read[i]) earlier[kept++] = std::move(earlier[i]);
    earlier.resize(kept);
    serializeLoopsRelease(std::move(earlier));
  }
  return stream;
}

void cScene::contentTake(cScene& loaded) {
  // The registries of each kind first, then one pass over every component,
  // which is listed here and belongs here before it binds to what is
  // current: binding may make components, which register here, or let go
  // of others, which leave the lists here. A node joins its registry only
  // as it is made, just after the component list, so that the two lists
  // agree in order: the nodes, most of a file, move over in the same pass.
#define TW_SCENE_REGISTRY_TAKE(member, T, stem, level) \
  if (level > 0 && !std::is_same_v<T, cNode>) member##_.takeFrom(loaded.member##_);
  TW_SCENE_REGISTRIES(TW_SCENE_REGISTRY_TAKE)
#undef TW_SCENE_REGISTRY_TAKE
  loaded.components_.walk([this, &loaded](cSceneComponent* component) {
    component->scene_ = this;
    components_.add(component);
    if (loaded.nodes_.lists(component)) nodes_.add(static_cast<cNode*>(component));
    component->currentBind();
  });
  loaded.components_.clear();
  loaded.nodes_.clear();
  indices_.insert(indices_.end(), loaded.indices_.begin(), loaded.indices_.end());
  loaded.indices_.clear();
  nodesIndexedEver_ |= loaded.nodesIndexedEver_;
  std::swap(kept_, loaded.kept_);

  std::swap(world_, loaded.world_);
  std::swap(worldTimeline_, loaded.worldTimeline_);
  std::swap(worldTick_, loaded.worldTick_);
  std::swap(metre_, loaded.metre_);
  std::swap(fps_, loaded.fps_);
  std::swap(name_, loaded.name_);
  std::swap(enabled_, loaded.enabled_);
  std::swap(animationTime_, loaded.animationTime_);
  std::swap(connectionList(), loaded.connectionList());
}

// --- listing helpers ------------------------------------------------------------------------

std::string stripSceneComponentPrefix(const std::string& typePath) {
  static const std::string prefix = "Serializable.Component.SceneComponent.";
  return typePath.starts_with(prefix) ? typePath.substr(prefix.size()) : typePath;
}

bool hasPrefix(const std::string& prefix, const std::string& text) { return text.starts_with(prefix); }

}  // namespace Tarnwick::Scene
