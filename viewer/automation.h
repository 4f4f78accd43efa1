// The automation objects over the engine's scene objects, and the registry
// that keeps one live automation object per engine object, so that a
// client can compare objects and hand them back in.
//
// An automation object holds a strong reference to its engine object and,
// while it lives, a lock on the module. Everything runs on the container's
// thread.
#pragma once

#include <map>

#include "scene/core/scene_component.h"
#include "viewer/automation_interfaces.h"

namespace Tarnwick::Scene {
class cMesh;
class cNode;
class cScene;
}

namespace Tarnwick::Viewer {

class cProxyRegistry {
 public:
  static cProxyRegistry& instance();

  // The automation object (its IDispatch) of an engine object; null when
  // none lives.
  IDispatch* proxyFind(const Scene::cSceneComponent* engine) const;
  // The engine object bound to an automation object of this registry, found
  // by its IDispatch identity; null for anything else.
  Scene::cSceneComponent* engineFind(IUnknown* proxy) const;

  void add(Scene::cSceneComponent* engine, IDispatch* proxy);
  // Removes the pair, when it is the registered one.
  void remove(Scene::cSceneComponent* engine, IDispatch* proxy);

 private:
  std::map<const Scene::cSceneComponent*, IDispatch*> proxies_;
  std::map<const IDispatch*, Scene::cSceneComponent*> engines_;
};

// The scene's automation object, as IqoScene, one reference for the
// caller; E_FAIL when there is no scene.
HRESULT sceneProxyGet(Scene::cScene* scene, IqoScene** out);
// A mesh's automation object, as IqoMesh, one reference for the caller.
HRESULT meshProxyGet(Scene::cMesh* mesh, IqoMesh** out);
// A node's automation object, as IqoNode, one reference for the caller.
HRESULT nodeProxyGet(Scene::cNode* node, IqoNode** out);

}  // namespace Tarnwick::Viewer
