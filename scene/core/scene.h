// The scene: the root node "World", the spatial indices that the views
// register, the per-kind registries through which the rest of the system
// finds the scene's objects, and the per-frame world update.
//
// There is one current scene per process. Scene components register with the
// current scene when they are constructed; the first scene constructed while
// none is current becomes current before it makes its own members, so a
// second scene's members register with the first.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "scene/core/scene_component.h"
#include "scene/core/scene_registry.h"
#include "scene/shader/shader_factory.h"
#include "util/event/dispatcher.h"
#include "util/event/member_action.h"

namespace Tarnwick::Scene {

class cNode;
class cIndex;
class cMesh;
class cMaterial;
class cMaterialDefaults;
class cTexture;
class c2Dsprite;
class cTextureVideo;
class cNodeCamera;
class cNodeEmitter;
class cNodeLight;
class cNodeMergedScene;
class cNodeStartPoint;
class cNodeSnapshot;
class cNodeEditable;
class cNodeRetained;
class cTimeline;

// The registries in declared order: X(member stem, class, add/remove stem,
// level: 0 every component, 1 its kind, 2 a node's or texture's kind).
// Each is a list of non-owning pointers in order of addition; constructors
// append, the destructors remove every occurrence. Nothing registers a light.
#define TW_SCENE_REGISTRIES(X)                      \
  X(components, cSceneComponent, component, 0)      \
  X(meshes, cMesh, mesh, 1)                         \
  X(materials, cMaterial, material, 1)              \
  X(textures, cTexture, texture, 1)                 \
  X(sprites, c2Dsprite, sprite, 1)                  \
  X(videoTextures, cTextureVideo, videoTexture, 2)  \
  X(nodes, cNode, node, 1)                          \
  X(cameras, cNodeCamera, camera, 2)                \
  X(emitters, cNodeEmitter, emitter, 2)             \
  X(lights, cNodeLight, light, 2)                   \
  X(mergedScenes, cNodeMergedScene, mergedScene, 2) \
  X(startPoints, cNodeStartPoint, startPoint, 2)    \
  X(snapshots, cNodeSnapshot, snapshot, 2)          \
  X(editables, cNodeEditable, editable, 2)          \
  X(retained, cNodeRetained, retained, 2)           \
  X(timelines, cTimeline, timeline, 1)

class cScene : public cSceneComponent {
  TW_COMPONENT(cScene)

 public:
  // Attribute numbers within the "Scene" description.
  enum : int {
    eAttrStart, eAttrPlay, eAttrStop, eAttrRewind, eAttrReverse, eAttrFrameForward, eAttrFrameBackwards,
    eAttrReset, eAttrWorld, eAttrTimeline, eAttrWorldTick, eAttrMetre, eAttrFps,
  };
  // The world timeline's end after a reset: 5 minutes 6.36 seconds.
  static constexpr uint32_t kResetOut = 306360;

  explicit cScene(const char* name = nullptr);
  ~cScene() override;

  // The component part, the scene-component fields, World, the world
  // timeline, the world tick, the metre and the frames per second. Loading
  // keeps what the file brings that only connections name (loadedKeep).
  Util::cStream& serialize(Util::cStream& stream) override;

  // Takes the place of this scene's content with what `loaded`, a scene
  // that read a file on this one's behalf while it was current, holds:
  // everything registered with it (registries, spatial indices, what it
  // keeps), then World, the world timeline, the settings, the name and
  // flags and the connections the scene lists. `loaded` gets this scene's
  // World and the rest in exchange and lets go of them when it goes; what
  // is registered here stays registered here.
  // Each component taken over then binds to what is current
  // (cSceneComponent::currentBind): the caller makes current first what the
  // file names.
  void contentTake(cScene& loaded);
  // Whether this scene reads a file apart from the open one, which takes
  // its content over once it is whole: what is current meanwhile (the
  // controller, the view) is the open scene's, not what will be.
  bool readApart() const noexcept { return readApart_; }
  void readApartSet(bool apart) noexcept { readApart_ = apart; }
  // Exchanges the queued dispatchers of two scenes: the subscriptions made
  // while `other` reads a file for this scene queue on this scene's
  // dispatcher when it is lent for the read (and given back afterwards).
  void dispatcherSwap(cScene& other) noexcept { std::swap(dispatcher_, other.dispatcher_); }

  // The process's current scene, or null. The application sets and clears
  // it around its own scenes; a scene clears it when it goes.
  static cScene* current() noexcept;
  static void currentSet(cScene* scene) noexcept;

  cRefPtr<cNode> world() const;
  cRefPtr<cTimeline> timeline() const;
  // The material "Default" of the effect "Standard", for what has none.
  cRefPtr<cMaterial> defaultMaterial() const;
  // The stand-in textures that materials validate when their effect has a
  // parameter they give no value.
  cMaterialDefaults* materialDefaults() const { return materialDefaults_.get(); }

  // Invalidates every material, in registry order, with the renderer of the
  // application's current view (null when it has none), so that each
  // rebuilds its effect at its next validation.
  void materialsInvalidate(Renderer::cRenderer* renderer);

  // The first node whose name equals `name` ignoring ASCII case; null when
  // none does. Only nodes are searched.
  cRefPtr<cNode> componentFind(const char* name) const;

  // Registry lists (a counted copy for the caller, safe to walk while code
  // changes the registry or destroys what it lists), walks of the plain
  // entries (for code that must not take a reference, such as code that
  // runs while an entry is being destroyed), sizes, additions and removals
  // (every occurrence). Templates, so that a registry's class need be
  // complete only where its objects are listed, added and removed.
#define TW_SCENE_REGISTRY_OPS(member, T, stem, level)  \
  template <class U = T>                               \
  std::vector<cRefPtr<U>> member##Registry() const {   \
    return member##_.template list<U>();               \
  }                                                    \
  size_t member##Count() const { return member##_.size(); } \
  template <class F>                                   \
  void member##Walk(F&& visit) {                       \
    member##_.walk(visit);                             \
  }                                                    \
  template <class U>                                   \
  void stem##Add(U* object) {                          \
    member##_.add(object);                             \
  }                                                    \
  template <class U>                                   \
  void stem##Remove(U* object) {                       \
    member##_.remove(object);                          \
  }
  TW_SCENE_REGISTRIES(TW_SCENE_REGISTRY_OPS)
#undef TW_SCENE_REGISTRY_OPS

  // The counted copies the rest of the system walks.
  template <class U = cSceneComponent>
  std::vector<cRefPtr<U>> components() const { return components_.template list<U>(); }
  template <class U = cMesh>
  std::vector<cRefPtr<U>> meshes() const { return meshes_.template list<U>(); }
  template <class U = cMaterial>
  std::vector<cRefPtr<U>> materials() const { return materials_.template list<U>(); }
  template <class U = cTexture>
  std::vector<cRefPtr<U>> textures() const { return textures_.template list<U>(); }
  template <class U = cNode>
  std::vector<cRefPtr<U>> nodes() const { return nodes_.template list<U>(); }
  template <class U = cNodeEmitter>
  std::vector<cRefPtr<U>> emitters() const { return emitters_.template list<U>(); }
  template <class U = cTimeline>
  std::vector<cRefPtr<U>> timelines() const { return timelines_.template list<U>(); }

  // Arranges that when `stream`, a load stream of a scene or node file,
  // ends, the scene components it made that nothing holds then but that
  // connections or event listeners of other components name (a bound
  // value or action holds no reference on its component), or that guides
  // work for (cSceneComponent::namedVisit), are kept alive
  // for those components: each stays while any component that names it,
  // directly or through other such components, lives. What the file made
  // and nothing names goes with the stream.
  static void loadedKeep(Util::cStream& stream);
  // Lets go of everything kept so.
  void keptRelease();

  // Lets go of the loops of counted references among the scene's
  // components (a pick node below the geometry it wraps, a skin whose bones
  // include its parent) that nothing outside the loops holds any more. The
  // scene does so when it goes, after letting go of World.
  void loopsRelease();
  // The registered components that something holds, each with a hold of
  // the list's own: what is handed to Util::serializeLoopsRelease.
  std::vector<cRefPtr<Util::cSerializable>> componentsHeld();
  // Marks the components registered now as earlier than the content that
  // is about to replace them (a file's). Once their holders have let go of
  // them, earlierLoopsRelease lets go of the loops among those still there,
  // following only those and what they reach, not the new content, and
  // drops the mark.
  void earlierMark();
  void earlierLoopsRelease();

  // The spatial indices; views and the navigation controller append.
  std::vector<cRefPtr<cIndex>>& indices() { return indices_; }
  void indexRemove(const cRefPtr<cIndex>& index);

  // Offer a node to every index whose layer mask meets `layerMask` (the
  // node's own mask; removal passes the mask the node joined with).
  void indexNodeAdd(const cRefPtr<cNode>& node, uint32_t layerMask);
  // Whether a node of this scene has ever joined the indices. Until one
  // has (a scene that a file is being read into), an index that joins has
  // no node to take over.
  bool nodesIndexedEver() const noexcept { return nodesIndexedEver_; }
  void indexNodeRemove(cNode* node, uint32_t layerMask);
  void indexNodeMoved(const cRefPtr<cNode>& node, uint32_t layerMask);
  void indexNodeChanged(const cRefPtr<cNode>& node, uint32_t layerMask);

  // The per-frame world update between "Scene.UpdateBegin" and
  // "Scene.UpdateEnd". Does nothing without a World.
  void update() override;

  // Transport over every timeline of the scene; nothing happens without a
  // World or a world timeline.
  void start();
  void play();
  void stop();
  void rewind();
  void reverse();
  // One frame (1000 / fps ms) on or back; nothing at 0 frames per second.
  void frameForward();
  void frameBackwards();
  void reset();
  // Advances every timeline by `ms` without moving the world clock.
  void frameStep(int ms);

  int worldTick() const { return worldTick_; }
  void worldTickSet(int tick);
  float metre() const { return metre_; }
  void metreSet(float metre);
  unsigned int fps() const { return fps_; }
  void fpsSet(unsigned int fps);

  Util::cActionDispatcherQueued* dispatcher() const { return dispatcher_.get(); }
  // The shade-node factory of the shade-tree builders.
  cShaderFactory& shaderFactory() { return shaderFactory_; }

  static Util::tAttributeTable attributeTable();

 private:
  bool readApart_ = false;
  class cLoadedKeeper;
  friend class cSceneComponent;
  // Components kept together: one strongly connected set of those that
  // name each other, kept while any of its holders lives.
  struct tKeptGroup : Util::cRefCount {
    std::vector<cRefPtr<cSceneComponent>> members;
  };
  void keptAdd(cSceneComponent* holder, const cRefPtr<tKeptGroup>& group);
  // The earlier components that something still holds, each with a hold of
  // the list's own, once what a cascade put off has gone; drops the mark.
  std::vector<cRefPtr<Util::cSerializable>> earlierTake();
  // What `holder` kept, let go when it goes.
  void keptRelease(const cSceneComponent* holder);

  void rendererInvalidate(cRefPtr<Util::cContext>& context, Util::cEvent* from);
  void rendererRestore(cRefPtr<Util::cContext>& context, Util::cEvent* from);
  void leakReport() const;
  bool transportReady() const { return world_ && worldTimeline_; }

#define TW_SCENE_REGISTRY_MEMBER(member, T, stem, level) cSceneRegistry<T, level> member##_;
  TW_SCENE_REGISTRIES(TW_SCENE_REGISTRY_MEMBER)
#undef TW_SCENE_REGISTRY_MEMBER

  cRefPtr<cNode> world_;
  cRefPtr<cTimeline> worldTimeline_;
  std::unordered_multimap<const cSceneComponent*, cRefPtr<tKeptGroup>> kept_;
  cRefPtr<cMaterialDefaults> materialDefaults_;
  cRefPtr<cMaterial> defaultMaterial_;
  int worldTick_ = 1;
  float metre_ = 0.0f;
  unsigned int fps_ = 30;
  std::vector<cRefPtr<cIndex>> indices_;
  bool nodesIndexedEver_ = false;
  cShaderFactory shaderFactory_;
  Util::cAutoPtr<Util::cActionDispatcherQueued> dispatcher_;
  Util::cAutoPtr<Util::cActionMember<cScene>> invalidateAction_;
  Util::cAutoPtr<Util::cActionMember<cScene>> restoreAction_;
};

// The scene's named events: "Scene" and its children.
Util::cEvent* sceneEvent();
Util::cEvent* sceneUpdateBeginEvent();
Util::cEvent* sceneUpdateEndEvent();
Util::cEvent* sceneRenderBeginEvent();
Util::cEvent* sceneRenderEndEvent();
Util::cEvent* sceneUIChangeEvent();
Util::cEvent* sceneLinkEvent();
Util::cEvent* sceneLinkClickEvent();
Util::cEvent* sceneLinkUnclickEvent();
Util::cEvent* sceneLinkEnterEvent();
Util::cEvent* sceneLinkLeaveEvent();

// The application's renderer when a renderer event ("Renderer.Invalidate",
// "Renderer.Restore") names it; null for any other renderer.
Renderer::cRenderer* rendererOfEvent(const cRefPtr<Util::cContext>& context);

// Helpers of the console listings of scene content: the type path without
// "Serializable.Component.SceneComponent.", and whether `text` begins with
// `prefix` (always, for an empty prefix).
std::string stripSceneComponentPrefix(const std::string& typePath);
bool hasPrefix(const std::string& prefix, const std::string& text);

}  // namespace Tarnwick::Scene
