// What the scene graph needs of the application that runs it.
//
// The application object installs itself here; until it does (and in tests
// that install their own), the services answer as an application that has no
// scene, no view and no renderer: nothing is ready, current or selected.
#pragma once

#include <functional>
#include <string>

#include "util/base/refcount.h"
#include "util/math/matrix.h"

namespace Tarnwick::Renderer {
class cRenderer;
class cTarget;
}

namespace Tarnwick::Util {
class cFile;
class cProgress;
}

namespace Tarnwick::Scene {

using Util::cRefPtr;

class cNode;
class cNodeCamera;
class cNodeCollision;
class cNodeMergedScene;
class cNodeRetained;
class cScene;
class cView;

class cApplicationServices {
 public:
  virtual ~cApplicationServices() = default;

  // The installed services, or the idle ones.
  static cApplicationServices& instance() noexcept;
  // Installs `services` (null: the idle ones again); returns the previous.
  static cApplicationServices* install(cApplicationServices* services) noexcept;

  // Set once the host can draw: nodes may then be validated while views
  // collect them.
  virtual bool ready() { return false; }
  // The view the application renders and the scene beside it.
  virtual cView* currentView() { return nullptr; }
  virtual cScene* currentScene() { return nullptr; }
  // The renderer the application draws with; the renderer events of no
  // other object reach the scene's components.
  virtual Renderer::cRenderer* renderer() { return nullptr; }
  // The node that keeps the camera and start-point name lists.
  virtual cNodeRetained* retainedLists() { return nullptr; }
  // Reads an opened scene file and moves its content into a merged-scene
  // node under the current scene's world, placed by the transform (null:
  // the identity): the node *node holds, or a new one handed back through
  // `node` (which may be null). `source` names where the content came
  // from. False when the file could not be read whole.
  virtual bool sceneMerge(const cRefPtr<Util::cFile>& /*file*/, const Base::cMatrix4<float>* /*transform*/,
                          const char* /*source*/, cRefPtr<cNodeMergedScene>* /*node*/) {
    return false;
  }
  // Loads a scene file by name in place of the present scene; false when
  // it could not be read.
  virtual bool sceneLoadFile(const char* /*fileName*/, Util::cProgress* /*progress*/) { return false; }
  // Keeps `load`, the load of the node file `name` that a stored action
  // asks for, when it has to wait: while other merges and node loads of
  // stored actions wait, or once this frame update ran all it may
  // (storedAddTurn). It runs at a later update's start, in turn, with the
  // action's origin, and goes with the scene when another replaces it.
  // False when the load may run now (it then took its turn); always false
  // where nothing runs frame updates.
  virtual bool nodeLoadWait(const std::string& /*name*/, std::function<void()> /*load*/) { return false; }
  // The selection: the node picked last and the one before it.
  virtual cRefPtr<cNode> selected();
  virtual cRefPtr<cNode> lastSelected();
  virtual void selectedSet(const cRefPtr<cNode>& /*node*/) {}
  virtual void lastSelectedSet(const cRefPtr<cNode>& /*node*/) {}
  // The scene was loaded through the host's resource loading.
  virtual bool loadedFromResource() { return false; }
  // Whether the current navigation controller levels the view by itself
  // (its "navigationAutoHorizon"): a new mouse look then starts from rest.
  virtual bool navigationAutoHorizon() { return false; }
  // Toggles the current view's "showFrameStats".
  virtual void frameStatsToggle() {}
  // The current navigation controller's "collisionGeometryAll": collision
  // picks then go to the current view's visibility index instead.
  virtual bool collisionGeometryAll() { return false; }
  // That controller's proxy collision node ("mpCollideAll"), which reports
  // the geometry such a pick hit; null without a controller.
  virtual cNodeCollision* collideAllProxy() { return nullptr; }
  // The node under which loaded content hangs ("Content-Root"), the
  // application's own camera ("Default-Camera") and the target the view is
  // drawn into; null while there is none.
  virtual cNode* contentRootNode() { return nullptr; }
  virtual cNodeCamera* applicationCamera() { return nullptr; }
  virtual Renderer::cTarget* renderTarget() { return nullptr; }
};

}  // namespace Tarnwick::Scene
