// The menu's controller operations, reached through the application's
// controller by its attributes.
#include "viewer/control_navigation.h"

#include <string>

#include "scene/application/application.h"
#include "util/value/value.h"

namespace Tarnwick::Viewer {

using Scene::cApplication;
using Util::cRefPtr;

namespace {
cRefPtr<Util::cValue> controllerAttribute(const char* name) {
  const cRefPtr<Scene::cSceneComponent> controller = cApplication::instance().controller();
  return controller ? controller->attributeValue(name) : nullptr;
}
}  // namespace

// The result carries no reference: the local one ends with the call, so the pointer is good only
// while something else holds the camera. It is also null when the controller yields no value for
// the attribute.
Scene::cNodeCamera* navigationDefaultCamera() {
  cRefPtr<Scene::cNodeCamera> camera;
  if (const cRefPtr<Util::cValue> value = controllerAttribute("defaultCamera")) value->objectGet(camera);
  return camera.get();
}

void navigationCameraSwitch(Scene::cNodeCamera*) {}

// The number is tried first; an attribute that refuses an integer gets it as text, so 2 becomes
// "2".
void navigationModeSet(int mode) {
  if (const cRefPtr<Util::cValue> value = controllerAttribute("mode"))
    if (!value->set(int32_t(mode))) value->set(std::to_string(mode));
}

void navigationOrbitEnter() {}
void navigationOrbitLeave() {}
void navigationOrbitMarkerShow(bool) {}
void navigationPlayStateSet(bool) {}
void navigationJumpTo(Scene::cNodeStartPoint*) {}

}  // namespace Tarnwick::Viewer
