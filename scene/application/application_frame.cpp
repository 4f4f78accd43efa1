// The frame: the update that advances the world and the render that draws
// the view.
#include <algorithm>

#include "platform/window/key_mouse.h"
#include "platform/window/window.h"
#include "scene/application/application.h"
#include "scene/clip/clip.h"
#include "scene/core/stored_actions.h"
#include "scene/geometry/index_simple.h"
#include "scene/navigation/control_reader.h"
#include "scene/navigation/picker.h"
#include "util/input/input.h"
#include "util/sound/sound.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {
// Key slots of the default bindings that the pick handlers are given.
constexpr int kSlotPrimary = 0;
constexpr int kSlotSecondary = 2;
constexpr int kSlotControl = 12;
}  // namespace

void cApplication::pickHandlerAdd(cPicker* picker) {
  if (picker) pickHandlers_.push_back(picker);
}

void cApplication::pickHandlerRemove(cPicker* picker) { std::erase(pickHandlers_, picker); }

void cApplication::pointerPosition(float& x, float& y) {
  // Without an engine window the screen position stands as it is.
  int32_t cx = 0, cy = 0;
  Platform::keyMouseState().cursorPosition(cx, cy);
  if (window_) window_->clientFromScreen(cx, cy);
  const tRect& rect = target_->rect();
  const int width = std::max(1, rect.max.x - rect.min.x);
  const int height = std::max(1, rect.max.y - rect.min.y);
  x = float(cx) / float(width) * 2.0f - 1.0f;
  y = float(cy) / float(height) * 2.0f - 1.0f;
}

void cApplication::update() {
  // Held for the frame: a queued event may load another scene.
  const cRefPtr<cScene> scene = scene_;
  if (!scene || !target_) return;

  frameClock().tick();
  updateClock().tick();
  storedAddsFrameStart();
  cInput::instance()->update();
  if (controlReader_) controlReader_->update(updateClock().deltaSeconds());
  if (const cRefPtr<cController> controller = controller_) controller->update();

  float x = 0, y = 0;
  pointerPosition(x, y);
  const bool primary = controlReader_ && controlReader_->key(kSlotPrimary);
  const bool secondary = controlReader_ && controlReader_->key(kSlotSecondary);
  const bool control = controlReader_ && controlReader_->key(kSlotControl);
  // By position, last first: a handler may take itself out of the list.
  for (size_t i = pickHandlers_.size(); i-- > 0;) {
    if (i < pickHandlers_.size() && pickHandlers_[i]->pick(x, y, primary, secondary, control)) break;
  }

  if (cActionDispatcherQueued* dispatcher = scene->dispatcher()) dispatcher->flush();
  worldUpdating_ = true;
  scene->update();
  worldUpdating_ = false;
  // The last load asked for since the last frame, once: what it asks for
  // in turn waits for the next.
  if (loadPending_) {
    const tLoadPending pending = std::move(*loadPending_);
    loadPending_.reset();
    const cActionOrigin::cScope origin(pending.origin);
    sceneLoadFile(pending.name.c_str(), nullptr);
  }

  // The first frame after a load starts the timelines from their start,
  // unless the scene was published to open paused.
  if (sceneStarted == 0 && scene_) {
    scene_->rewind();
    if (publishWindowCameraPaused_)
      scene_->stop();
    else
      scene_->play();
    sceneStarted = 1;
  }

  // Audio, when a sound system has been installed: the listener stands at
  // the view's camera, then the system runs its frame.
  if (cSoundSystem* sound = cSoundSystem::instance()) {
    auto* audio = view_ ? dynamic_cast<cIndexAudioSimple*>(view_->audioIndex().get()) : nullptr;
    if (const cRefPtr<cNodeCamera> camera = view_ ? view_->camera() : nullptr; audio && camera)
      audio->listenerUpdate(camera.get());
    int out1 = 0, out2 = 0;
    sound->update(out1, out2);
  }

  if (snapshotRecording_) snapshotRecord();
}

bool cApplication::render() {
  if (!viewOpen_ || !renderer_ || !target_ || !show_ || !view_) return false;
  if (minimized_) return false;
  const tRect rect = target_->rect();
  const int width = rect.max.x - rect.min.x;
  const int height = rect.max.y - rect.min.y;
  if (width <= 0 || height <= 0) return false;
  // A frame that meets the window procedure is skipped. The procedure's
  // own thread cannot wait for it to end.
  if (windowProcActive.isSet()) {
    windowProcActive.waitForOthers();
    return false;
  }

  cSectionFlag::cRaised drawing(renderActive);
  if (camera_) camera_->aspectSet(float(width) / float(height));
  view_->clipSet(nullptr);
  for (const cRefPtr<cClip>& clip : clips_) {
    if (clip && clip->enabled()) {
      view_->clipSet(clip);
      break;
    }
  }
  // Held for the draw: nothing the view runs may drop the target under it.
  const cRefPtr<Renderer::cTarget> target = target_;
  return view_->render(target);
}

}  // namespace Tarnwick::Scene
