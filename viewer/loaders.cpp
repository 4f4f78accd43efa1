#include "viewer/loaders.h"

#include <climits>
#include <memory>

#include "scene/application/application.h"
#include "scene/application/scene_file.h"
#include "scene/navigation/controller.h"
#include "util/store/file_memory.h"
#include "util/system/log.h"
#include "viewer/module_resource.h"

namespace Tarnwick::Viewer {

using Scene::cApplication;

namespace {
// Whether the bytes begin with a scene file's header.
bool sceneHeaderPasses(const std::vector<uint8_t>& bytes) {
  if (bytes.empty() || bytes.size() > UINT_MAX) return false;
  const Util::cRefPtr<Util::cFile> file(new Util::cFileMemory(bytes.data(), unsigned(bytes.size())));
  return Scene::sceneFileOpen(file).get() != nullptr;
}
}  // namespace

bool cLoadFile::load() {
  const auto result = cApplication::instance().sceneLoadFile(fileName_.c_str(), this, landed_);
  waits_ = result == cApplication::eSceneLoad::Waits;
  return result != cApplication::eSceneLoad::Failed;
}

bool cLoadResource::load() {
  std::string error;
  if (!moduleResourceLoad(moduleFile_.c_str(), resourceType_, resourceName_, bytes_, error)) {
    Util::logError("No resource %s of type %s in '%s': %s\n", resourceName_.c_str(), resourceType_.c_str(),
                   moduleFile_.c_str(), error.c_str());
    finished(false);
    return false;
  }
  // Asked for inside a frame or a firing (by the host, from a call the
  // engine made), the scene waits for the frame's end with its bytes. Bytes
  // that the scene reader's header check refuses load at once instead: the
  // load fails there, before anything is replaced, as it does outside.
  if (cApplication::changesWait() && sceneHeaderPasses(bytes_)) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes_));
    cApplication::instance().changeRun(cApplication::eChange::Load, resourceName_ + " of " + moduleFile_,
                                       [bytes] { sceneLoad(bytes->data(), bytes->size(), nullptr); });
    return true;
  }
  size_ = bytes_.size();
  sceneLoad(bytes_.data(), size_, this);
  return true;
}

void cLoadResource::sceneLoad(const uint8_t* data, size_t size, cLoadResource* loader) {
  // An empty resource still has an address to read nothing from.
  static const uint8_t kNothing = 0;
  if (!size) data = &kNothing;
  if (loader) loader->data_ = data;
  cApplication& app = cApplication::instance();
  app.sceneLoadMemory(data, size, loader);
  app.sceneFromResourceSet();
  if (Scene::cController* controller = Scene::cController::current(); controller && controller->walkGravityEnabled()) {
    controller->walkGravityEnabledSet(false);
    controller->gravityPausedSet(true);
  }
}

}  // namespace Tarnwick::Viewer
