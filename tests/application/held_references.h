// Everything the application can hold of a scene, set at once: what
// start-up makes, what only a scene file or an editor supplies (the
// environment, the start point, the widgets, the gizmos, the selection,
// the layers, the movie camera), the host's link action, a clip and a
// running recording with its snapshots. And the names of the references
// the application holds, read through its attribute table.
#pragma once

#include <string>
#include <vector>

#include "scene/application/application.h"
#include "scene/clip/clip.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "tests/application/application_access.h"
#include "util/event/action.h"
#include "util/value/value.h"

namespace Tarnwick::Test {

// An action that does nothing, standing for the host's link action.
class cHeldAction : public Util::cAction {
 public:
  void execute(Util::cRefPtr<Util::cContext>&, Util::cEvent*) override {}
};

// The default scene with every other reference set and `frames` updates
// recorded. The application must have a scene and a target.
inline void holdEverything(Scene::cApplication& app, int frames) {
  using namespace Scene;
  using A = cApplicationAccess;
  using Util::cRefPtr;
  const cRefPtr<cNode> world = app.scene()->world();
  auto attach = [&](cNode* node) {
    node->parentSet(world);
    return node;
  };
  A::environment(app) = static_cast<cNodeEnvironment*>(attach(new cNodeEnvironment("Environment")));
  A::startPoint(app) = attach(new cNodeDummy("Default-StartPoint"));
  A::vantiroWidgets(app) = attach(new cNodeDummy("Widgets"));
  A::gizmosSet(app, static_cast<cNodeGizmoMove*>(attach(new cNodeGizmoMove("Move"))),
               static_cast<cNodeGizmoMove*>(attach(new cNodeGizmoMove("Turn"))));
  app.selectedSet(cRefPtr<cNode>(attach(new cNodeEditable("Chair"))));
  app.selectedSet(cRefPtr<cNode>(attach(new cNodeEditable("Table"))));
  app.currentLayerSet(new cLayer("Furniture"));
  app.defaultLayerSet(new cLayer("Default"));
  app.captureMovieCameraSet(app.camera());
  app.linkActionSet(new cHeldAction);
  app.clips().emplace_back(new cClipPlane("Cut"));
  app.editModeSet(Util::eEditMode::Move);
  app.captureStart();
  for (int i = 0; i < frames; ++i) app.update();
}

// The names of the application's reference attributes that are set.
inline std::vector<std::string> heldReferences(Scene::cApplication& app) {
  std::vector<std::string> held;
  for (int i = 0; i < app.attributeCount(); ++i) {
    const Util::cRefPtr<Util::cValue> value = app.attributeValue(i);
    Util::cRefPtr<Util::cRefCount> object;
    if (value && value->typeId() == Util::kValueRef && value->get(object) && object) held.push_back(value->name());
  }
  return held;
}

}  // namespace Tarnwick::Test
