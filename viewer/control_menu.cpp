// The control's answers to the engine window: the context menu of the top
// rows, its commands, and the status overlay.
#include <strings.h>

#include <algorithm>

#include "scene/application/application.h"
#include "scene/core/scene_ledger.h"
#include "scene/core/node_retained.h"
#include "scene/node/node_snapshot.h"
#include "viewer/control.h"

namespace Tarnwick::Viewer {

using Scene::cApplication;
using Scene::cNodeCamera;
using Scene::cNodeStartPoint;
using Scene::cScene;
using Util::cRefPtr;

namespace {

bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Ignores case and takes the first match in registry order, so of two cameras whose names differ
// only in case the earlier one wins. The pointer carries no reference of its own; null means no
// such name.
cNodeCamera* cameraFind(cScene& scene, const std::string& name) {
  for (const cRefPtr<cNodeCamera>& camera : scene.camerasRegistry())
    if (sameName(camera->nameString(), name)) return camera.get();
  return nullptr;
}

cNodeStartPoint* startPointFind(cScene& scene, const std::string& name) {
  for (const cRefPtr<cNodeStartPoint>& point : scene.startPointsRegistry())
    if (sameName(point->nameString(), name)) return point.get();
  return nullptr;
}

// The size test comes first because the subtraction would wrap for a text shorter than the ending.
// "Bob_Head" has 8 characters and "_Head" 5, so the comparison starts at 3.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

constexpr const char* kHead = "_Head";

}  // namespace

void CTarnwickCtl::popupDestroy() { popup_.reset(); }

void CTarnwickCtl::windowCreated(tWindow) {}
void CTarnwickCtl::windowDestroyed(tWindow) {
  popupDestroy();
  // The overlay's windows went with the engine window.
  statusLabel_ = statusDone_ = statusCancel_ = nullptr;
}
void CTarnwickCtl::popupDismiss(tWindow) { popupDestroy(); }
void CTarnwickCtl::activate(tWindow) {}
void CTarnwickCtl::focusGained(tWindow) {}
void CTarnwickCtl::focusLost(tWindow) {}
int32_t CTarnwickCtl::hostQuery(int32_t, int32_t) { return 0; }
void CTarnwickCtl::hostNotify(int32_t, int32_t) {}
bool CTarnwickCtl::menuActive() { return false; }

// Builds the menu afresh and has the window track it. The id of a camera or start point is a base
// plus the name's place in the retained list, not in the menu, because command looks the name up
// again by that number. With the names "Box" and "Bob_Head", only the second can be offered as a
// camera, under kCommandCamera + 1. False means that no menu was shown.
bool CTarnwickCtl::contextMenu(tWindow window, int32_t x, int32_t y) {
  popupDestroy();
  if (y > kMenuRows || !window) return false;

  cApplication& app = cApplication::instance();
  cScene* scene = cScene::current();
  Scene::cNodeRetained* retained = app.retainedLists();
  auto cameras = std::make_shared<cMenu>();
  auto startPoints = std::make_shared<cMenu>();
  if (scene && retained) {
    // The registries are reordered as the menu lists them, so that what the
    // menu offers is what the scene holds.
    const std::vector<std::string>& pointNames = retained->startPointNames();
    std::vector<cNodeStartPoint*> points;
    // A name without a start point in the scene is skipped but still uses up its number, so the
    // ids can have gaps. The limit keeps them inside the range that command accepts.
    for (size_t i = 0; i < pointNames.size() && i < size_t(kMenuListMax); ++i) {
      if (cNodeStartPoint* point = startPointFind(*scene, pointNames[i])) {
        startPoints->append(uint32_t(kCommandStartPoint + i), pointNames[i]);
        points.push_back(point);
      }
    }
    for (const cRefPtr<cNodeStartPoint>& point : scene->startPointsRegistry()) scene->startPointRemove(point.get());
    for (cNodeStartPoint* point : points) scene->startPointAdd(point);

    const std::vector<std::string>& cameraNames = retained->cameraNames();
    std::vector<cNodeCamera*> kept;
    for (size_t i = 0; i < cameraNames.size() && i < size_t(kMenuListMax); ++i) {
      const std::string& name = cameraNames[i];
      if (name.find(kHead) == std::string::npos || !endsWith(name, kHead)) continue;
      cNodeCamera* camera = cameraFind(*scene, name);
      // The lookup ignores case, so "Bob_Head" may have found a camera called "bob_head"; the
      // camera's own name is tested as well, with its case, and refuses that one.
      if (!camera || camera->nameString().find(kHead) == std::string::npos) continue;
      // A camera on no body is labelled by its own name.
      const cRefPtr<Scene::cNode> parent = camera->parent();
      cameras->append(uint32_t(kCommandCamera + i), parent ? parent->nameString() : camera->nameString());
      kept.push_back(camera);
    }
    for (const cRefPtr<cNodeCamera>& camera : scene->camerasRegistry()) scene->cameraRemove(camera.get());
    for (cNodeCamera* camera : kept) scene->cameraAdd(camera);
  }

  popup_ = std::make_shared<cMenu>();
  popup_->append(kCommandWalk, "Walk");
  popup_->append(kCommandFly, "Fly");
  popup_->append(kCommandOrbit, "Orbit");
  popup_->append(kCommandOrbitMarker, "Orbit Marker", orbitMarker_);
  popup_->separatorAppend(1);
  popup_->popupAppend("Cameras ...", cameras);
  popup_->popupAppend("Start Points ...", startPoints);
  popup_->separatorAppend(1);
  popup_->append(kCommandRewind, "Rewind");
  popup_->append(kCommandPlay, "Play");
  popup_->append(kCommandStop, "Stop");
  popup_->append(kCommandJogForward, "Jog Forward");
  popup_->append(kCommandJogBackward, "Jog Backward");

  // Shown where the click was; the choice comes back as a command. The
  // frames go on while it is open, and whatever they run may dismiss it.
  int32_t screenX = x, screenY = y;
  window->screenFromClient(screenX, screenY);
  // Both command and popupDismiss reset popup_, possibly while menuTrack still runs; this second
  // reference keeps the menu alive until it returns.
  const std::shared_ptr<cMenu> shown = popup_;
  window->menuTrack(*shown, screenX, screenY);
  return true;
}

// Fixed entries have their own cases; list entries are told apart by ranges of kMenuListMax ids in
// the default branch. Without a controller its calls are skipped, but the application's animation
// calls are still made. The popup is dropped at the end whichever id came in.
void CTarnwickCtl::command(tWindow, uint16_t id) {
  // The user's choice, whatever the frame runs.
  const Scene::cHostDoing user;
  cApplication& app = cApplication::instance();
  cScene* scene = cScene::current();
  Scene::cNodeRetained* retained = app.retainedLists();
  Scene::cController* controller = app.controller().get();
  switch (id) {
    case kCommandWalk:
    case kCommandFly:
    case kCommandOrbit:
      // The subtraction needs the Walk, Fly and Orbit ids to be consecutive and in the order of
      // eNavigationMode's values; Walk gives 0.
      if (controller) controller->navigationModeEnter(Util::eNavigationMode(id - kCommandWalk));
      break;
    case kCommandOrbitMarker:
      orbitMarker_ = !orbitMarker_;
      if (controller) controller->orbitMarkerShow(orbitMarker_);
      break;
    case kCommandRewind:
      if (controller) controller->playStateSet(true);
      app.animationRewind();
      break;
    case kCommandPlay:
      if (controller) controller->playStateSet(true);
      app.animationPlay();
      break;
    case kCommandStop:
      if (controller) controller->playStateSet(false);
      app.animationStop();
      break;
    case kCommandJogForward:
      if (controller) controller->playStateSet(true);
      app.animationFrameForward();
      break;
    case kCommandJogBackward:
      if (controller) controller->playStateSet(true);
      app.animationFrameBackwards();
      break;
    default:
      if (id >= kCommandCamera && id < kCommandCamera + kMenuListMax) {
        // The retained list is read anew and may have become shorter since the menu was built, so
        // the index is tested before the name goes through the same lookup as there.
        const size_t i = id - kCommandCamera;
        if (scene && retained && i < retained->cameraNames().size())
          if (cNodeCamera* camera = cameraFind(*scene, retained->cameraNames()[i]); camera && controller)
            controller->cameraSwitch(camera);
      } else if (id >= kCommandStartPoint && id < kCommandStartPoint + kMenuListMax) {
        const size_t i = id - kCommandStartPoint;
        if (scene && retained && i < retained->startPointNames().size())
          if (cNodeStartPoint* point = startPointFind(*scene, retained->startPointNames()[i]); point && controller)
            controller->jumpTo(point);
      } else if (id >= kCommandSnapshot && id < kCommandSnapshot + kMenuListMax) {
        // A snapshot is picked by its place in the scene's registry, not by a name. Without a
        // scene the vector stays empty and the test below fails for every index; a snapshot with
        // no camera changes nothing.
        const size_t i = id - kCommandSnapshot;
        std::vector<cRefPtr<Scene::cNodeSnapshot>> snapshots;
        if (scene) snapshots = scene->snapshotsRegistry();
        if (i < snapshots.size())
          if (const cRefPtr<cNodeCamera> camera = snapshots[i]->camera(); camera && controller)
            controller->cameraSwitch(camera);
      }
      break;
  }
  popupDestroy();
}

// Creates the overlay at the first text, replaces only the label's caption on later ones, and
// removes all three windows on a null text. A text with neither a label nor a window to put it in
// does nothing.
void CTarnwickCtl::statusShow(tWindow window, const char* text) {
  cApplication& app = cApplication::instance();
  Scene::cGateMutexRenderer* gate = app.rendererGate();
  const bool locked = gate && gate->lock(-1);
  if (text && statusLabel_) {
    statusLabel_->textSet(text);
  } else if (text && window) {
    auto child = [window](const char* className, const char* caption, uint32_t style, int32_t x, int32_t y,
                          int32_t width, uint32_t id) {
      tWindowCreate create;
      create.className = className;
      create.text = caption;
      create.style = kStyleChild | kStyleVisible | style;
      create.x = x;
      create.y = y;
      create.width = width;
      create.height = 20;
      create.parent = window;
      create.id = id;
      return windowCreate(create);
    };
    // The label takes 80 across the top row; Done and Cancel, 40 wide each, start at 0 and 40 in
    // the row at y 20, directly under the label, which is 20 high.
    statusLabel_ = child("Static", text, kStyleBorder | kStyleCenter, 0, 0, 80, 0);
    statusDone_ = child("BUTTON", "Done", 0, 0, 20, 40, kCommandStatusDone);
    statusCancel_ = child("BUTTON", "Cancel", 0, 40, 20, 40, kCommandStatusCancel);
    for (cWindow* shown : {statusLabel_, statusDone_, statusCancel_})
      if (shown) shown->show(true);
  } else if (!text) {
    // Goes through pointers to the members so that each one is nulled too; a null statusLabel_ is
    // what makes the next text create the overlay again.
    for (cWindow** overlay : {&statusLabel_, &statusDone_, &statusCancel_}) {
      if (*overlay) (*overlay)->destroy();
      *overlay = nullptr;
    }
  }
  if (locked) gate->unlock();
}

}  // namespace Tarnwick::Viewer
