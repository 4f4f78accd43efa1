#include "viewer/loaders.h"

#include "scene/application/application.h"
#include "scene/navigation/controller.h"
#include "util/system/log.h"
#include "viewer/module_resource.h"

namespace Tarnwick::Viewer {

using Scene::cApplication;

bool cLoadFile::load() { return cApplication::instance().sceneLoadFile(fileName_.c_str(), this); }

bool cLoadResource::load() {
  std::string error;
  if (!moduleResourceLoad(moduleFile_.c_str(), resourceType_, resourceName_, bytes_, error)) {
    Util::logError("No resource %s of type %s in '%s': %s\n", resourceName_.c_str(), resourceType_.c_str(),
                   moduleFile_.c_str(), error.c_str());
    finished(false);
    return false;
  }
  size_ = bytes_.size();
  // An empty resource still has an address to read nothing from.
  static const uint8_t kNothing = 0;
  data_ = size_ ? bytes_.data() : &kNothing;

  cApplication& app = cApplication::instance();
  app.sceneLoadMemory(data_, size_, this);
  app.sceneFromResourceSet();
  if (Scene::cController* controller = Scene::cController::current(); controller && controller->walkGravityEnabled()) {
    controller->walkGravityEnabledSet(false);
    controller->gravityPausedSet(true);
  }
  return true;
}

}  // namespace Tarnwick::Viewer
