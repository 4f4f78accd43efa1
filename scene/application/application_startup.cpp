// Start-up and shutdown: the search paths, the built-in support archive,
// and the default scene the engine shows before anything is loaded.
#include <cstdint>

#include "platform/files/resources.h"
#include "scene/application/application.h"
#include "scene/clip/clip.h"
#include "scene/core/node_dummy.h"
#include "scene/core/node_retained.h"
#include "scene/core/stored_actions.h"
#include "scene/node/node_label.h"
#include "scene/node/node_surroundings.h"
#include "scene/node/panel.h"
#include "scene/navigation/control_reader.h"
#include "util/input/input.h"
#include "util/store/file_manager.h"
#include "util/store/file_resource.h"
#include "util/store/store_zip.h"
#include "util/system/module.h"

// The support archive: every file of support/, zipped at build time and
// compiled into this module (support_archive.cpp, made by cmake/embed.cmake).
namespace Tarnwick::Embedded {
extern const uint8_t supportArchive[];
extern const uint32_t supportArchive_size;
}  // namespace Tarnwick::Embedded

namespace Tarnwick::Scene {

using namespace Util;

namespace {
const Platform::cResourceRegistration supportResource("BINARY", "SUPPORT", Embedded::supportArchive,
                                                      Embedded::supportArchive_size);
}  // namespace

void cApplication::init(Platform::tModule module, const char* productKey) {
  module_ = module;
  applicationName_ = productKey ? productKey : "";
  cInput::instance()->init(const_cast<void*>(module));
  windowClosedEvent_ = false;

  cFileManager* files = cFileManager::instance();
  files->pathAddIfDirectory(moduleDirectory(module).c_str());
  const std::string install = installPath(applicationName_.c_str());
  if (!install.empty()) files->pathAddIfDirectory(install.c_str());

  // A module without the archive runs without support files; nothing is
  // reported here, only the effects and textures that live there are not
  // found later.
  if (!supportFile_) supportFile_ = cFileResource::create(module, "SUPPORT", "BINARY");
  if (supportFile_ && !supportStore_) {
    supportStore_ = cStoreZip::create("", supportFile_);
    if (supportStore_) {
      files->storeAdd(supportStore_.get());
      // Names are also looked up at the root of every store.
      files->pathAdd("");
    }
  }
}

void cApplication::supportUnmount() {
  if (supportStore_) {
    cFileManager::instance()->storeRemove(supportStore_.get());
    supportStore_ = nullptr;
    supportFile_ = nullptr;
  }
  cInput::instance()->controllersRelease();
}

void cApplication::searchPathAdd(const std::string& folder, bool byScene) {
  cFileManager* files = cFileManager::instance();
  const int before = files->pathCount();
  files->pathAddIfDirectory(folder.c_str());
  if (!byScene) {
    // The user's or the host's from now on, whoever added it first.
    std::erase(scenePaths_, cFileManager::folderForm(folder.c_str()));
    return;
  }
  // A new entry goes at the end; one that was there stays another's.
  if (files->pathCount() > before) scenePaths_.emplace_back(files->path(before));
}

void cApplication::scenePathsRemove() {
  cFileManager* files = cFileManager::instance();
  for (const std::string& path : scenePaths_) files->pathRemove(path.c_str());
  scenePaths_.clear();
}

void cApplication::contentRootCreate() {
  contentRoot_ = new cNodeDummy("Content-Root");
  contentRoot_->parentSet(scene_->world());
}

bool cApplication::defaultSceneCreate(float metre) {
  // Every control builds a default scene on the one application: the
  // panel and controller about to be replaced stop picking first, or the
  // list would keep them once they are gone.
  pickHandlerRemove(panel_.get());
  pickHandlerRemove(controller_.get());
  sceneReplacing();
  storedActionsReset();
  scene_ = new cScene("Default-Scene");
  cScene::currentSet(scene_.get());
  scene_->metreSet(metre);
  const cRefPtr<cNode> world = scene_->world();

  body_ = new cNodeDummy("Default-Body");
  body_->parentSet(world);
  camera_ = new cNodeCamera("Default-Camera");
  camera_->parentSet(body_);
  grid_ = new cNodeGrid("Home-Grid");
  grid_->parentSet(world);
  retained_ = new cNodeRetained("RetainedLists");
  retained_->parentSet(world);
  background_ = new cNodeBackground("Background");
  background_->parentSet(world);
  label_ = new cNodeLabel("Label");
  label_->parentSet(world);
  cRefPtr<cNodePanel> panel = new cNodePanel("Panel");
  panel->parentSet(world);
  panel_ = panel;

  view_ = new cView("Default-View");
  view_->rendererSet(renderer_);
  view_->cameraSet(camera_);

  // A controller kept alive elsewhere must not keep the reader that goes.
  if (controller_) controller_->controlReaderSet(nullptr);
  cRefPtr<cController> controller = new cController("Default-Controller");
  controller_ = controller;
  cController::currentSet(controller.get());
  controller->defaultCameraSet(camera_);
  controller->cameraSet(camera_);
  controller->bodySet(body_);

  controlReader_ = std::make_unique<cControlReaderKeyMouse>(defaultKeyBindings.data(), int(defaultKeyBindings.size()));
  controller->controlReaderSet(controlReader_.get());
  controlReader_->enable(true);
  // The panel, added last, is asked first.
  pickHandlerAdd(controller.get());
  pickHandlerAdd(panel.get());

  contentRootCreate();
  rendererLoad("none", true);
  mReadySet(true);
  return true;
}

void cApplication::sceneDestroy() {
  // The engine window goes first, while its host still listens: a window
  // that outlived the scene would switch renderers for nobody and call a
  // host that is gone. Each destruction clears its member.
  if (window_) window_->destroy();
  if (closing_) closing_->destroy();
  // A recording holds the scene in its snapshots; the status it shows goes
  // with the window's host.
  snapshotRecording_ = false;
  snapshotsClear();
  // What the scene's own events asked for is the scene's: it goes with it,
  // and never lands in a scene made later.
  changesDrop(true);
  storedActionsReset();
  scenePathsRemove();
  watcher_ = nullptr;
  if (renderer_) {
    renderer_->invalidate();
    if (view_) view_->rendererSet(nullptr);
    target_ = nullptr;
    renderer_ = nullptr;
  }
  target_ = nullptr;
  // No handler is left to be asked: those of the panel and the controller
  // go with them, and any other belongs to the scene as well.
  pickHandlers_.clear();
  if (controller_) controller_->controlReaderSet(nullptr);
  cController::currentSet(nullptr);
  // Everything else the application holds of the scene, in the order the
  // nodes depend on each other's presence; the scene last.
  selected_ = nullptr;
  lastSelected_ = nullptr;
  gizmoTranslate_ = nullptr;
  gizmoRotate_ = nullptr;
  currentLayer_ = nullptr;
  defaultLayer_ = nullptr;
  captureMovieCamera_ = nullptr;
  linkAction_ = nullptr;
  clips_.clear();
  panel_ = nullptr;
  grid_ = nullptr;
  background_ = nullptr;
  environment_ = nullptr;
  startPoint_ = nullptr;
  body_ = nullptr;
  camera_ = nullptr;
  contentRoot_ = nullptr;
  controller_ = nullptr;
  view_ = nullptr;
  label_ = nullptr;
  vantiroWidgets_ = nullptr;
  retained_ = nullptr;
  scene_ = nullptr;
  cScene::currentSet(nullptr);
}

}  // namespace Tarnwick::Scene
