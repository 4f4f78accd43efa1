// The frame: the update that advances the world, the render that draws the
// view, and the changes that wait for the frame's end.
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/window/key_mouse.h"
#include "platform/window/window.h"
#include "scene/application/application.h"
#include "scene/clip/clip.h"
#include "scene/core/scene_ledger.h"
#include "scene/core/stored_actions.h"
#include "scene/geometry/index_simple.h"
#include "scene/navigation/control_reader.h"
#include "scene/navigation/picker.h"
#include "util/event/action_origin.h"
#include "util/event/event.h"
#include "util/input/input.h"
#include "util/sound/sound.h"
#include "util/system/log.h"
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

// --- changes that wait for the frame's end -------------------------------------

namespace {
std::string changeText(cApplication::eChange kind, const std::string& what) {
  switch (kind) {
    case cApplication::eChange::Load: return "loading of '" + what + "'";
    case cApplication::eChange::Merge: return "merging of '" + what + "'";
    case cApplication::eChange::NodeLoad: return "loading of the node file '" + what + "'";
    case cApplication::eChange::Renderer: return "change to the renderer '" + what + "'";
  }
  return what;
}

// Merges and node loads add to the scene; each waits in turn.
bool adds(cApplication::eChange kind) {
  return kind == cApplication::eChange::Merge || kind == cApplication::eChange::NodeLoad;
}
}  // namespace

bool cApplication::changesWait() { return cFiringScope::depth() > 0; }

bool cApplication::storedAddRunsNow() {
  {
    const std::lock_guard<std::mutex> lock(changesGate_);
    // Behind a waiting load it waits too, to land in the scene it brings.
    for (const tChange& waiting : changes_)
      if (!waiting.added.empty() || waiting.kind == eChange::Load) return false;
  }
  return storedAddTurn();
}

void cApplication::changeRun(eChange kind, const std::string& what, std::function<void()> change, std::string added) {
  if (!changesWait() && (added.empty() || storedAddRunsNow())) {
    change();
    return;
  }
  changeKeep(kind, what, std::move(change), std::move(added), !changesWait());
}

bool cApplication::nodeLoadWait(const std::string& name, std::function<void()> load) {
  if (storedAddRunsNow()) return false;
  changeKeep(eChange::NodeLoad, name, std::move(load), name, true);
  return true;
}

namespace {
void turnWaitLog(const std::string& text) {
  logInfo("The %s waits for its turn: a frame runs %d of the merges and node loads a scene's actions ask for\n",
          text.c_str(), kStoredAddsPerUpdateMax);
}
}  // namespace

void cApplication::changeKeep(eChange kind, const std::string& what, std::function<void()> change, std::string added,
                              bool held) {
  const std::string text = changeText(kind, what);
  if (held)
    turnWaitLog(text);
  else
    logInfo("The %s waits for the frame's end\n", text.c_str());
  const std::lock_guard<std::mutex> lock(changesGate_);
  // A load replaces what the loads, merges and node loads before it would
  // bring, which then count no more; a renderer change the renderer of the
  // one before.
  std::erase_if(changes_, [&](const tChange& waiting) {
    const bool goes = waiting.kind == kind ? !adds(kind) : kind == eChange::Load && adds(waiting.kind);
    if (goes) {
      logInfo("The %s, which waited, gives way to the %s\n", changeText(waiting.kind, waiting.what).c_str(),
              text.c_str());
      if (!waiting.added.empty()) storedAddWithdrawn(waiting.added);
    }
    return goes;
  });
  // What is asked for after a load lands in the scene it brings.
  if (kind == eChange::Load) storedLoadAsked();
  changes_.push_back(
      tChange{kind, what, cActionOrigin::currentHeld(), std::move(change), std::move(added), held, ++changesAsked_,
              sceneDoing()});
}

void cApplication::changesRun() {
  if (changesWait()) return;
  std::vector<tChange> due;
  {
    const std::lock_guard<std::mutex> lock(changesGate_);
    // The stored actions' merges and node loads take this update's turns in
    // the order asked; from the first that finds none on, they wait for the
    // next update, ahead of what the changes run now ask for in turn, and
    // go with the scene as the others do.
    std::vector<tChange> later;
    bool turns = true;
    for (tChange& change : changes_) {
      if (change.added.empty() || (turns = turns && storedAddTurn())) {
        due.push_back(std::move(change));
        continue;
      }
      if (!change.held) turnWaitLog(changeText(change.kind, change.what));
      change.held = true;
      later.push_back(std::move(change));
    }
    changes_ = std::move(later);
  }
  // What these ask for in turn (a load's start fires its timelines) waits
  // for the next frame's end.
  for (tChange& change : due) {
    if (!change.run) continue;
    const cActionOrigin::cScope origin(change.origin);
    std::optional<cSceneDoing> doing;
    if (change.scenes) doing.emplace();
    landing_ = change.asked;
    const uint64_t taken = scenesTaken_;
    change.run();
    if (change.kind == eChange::Load && scenesTaken_ == taken) loadFailed(change.asked, due);
  }
  landing_ = kNoneLanding;
}

void cApplication::loadFailed(uint64_t asked, std::vector<tChange>& due) {
  // What waited behind the load, up to a load that its run asked for in
  // turn (which keeps what waits behind it).
  auto goes = [asked](const tChange& waiting, uint64_t until) {
    if (!adds(waiting.kind) || waiting.asked < asked || waiting.asked > until) return false;
    logInfo("The %s, which waited for the scene of a load that failed, goes with it\n",
            changeText(waiting.kind, waiting.what).c_str());
    return true;
  };
  for (tChange& waiting : due)
    if (waiting.run && goes(waiting, kNoneLanding)) waiting.run = nullptr;
  const std::lock_guard<std::mutex> lock(changesGate_);
  uint64_t until = kNoneLanding;
  for (const tChange& waiting : changes_)
    if (waiting.kind == eChange::Load) until = waiting.asked;
  std::erase_if(changes_, [&](const tChange& waiting) { return goes(waiting, until); });
  if (until == kNoneLanding) storedLoadGone();
}

void cApplication::changesDrop(bool all) {
  const std::lock_guard<std::mutex> lock(changesGate_);
  bool loadGone = false;
  std::erase_if(changes_, [this, all, &loadGone](const tChange& waiting) {
    if (!all && (waiting.kind == eChange::Renderer || waiting.asked > landing_)) return false;
    logInfo("The %s, which waited, goes with the scene that was replaced\n",
            changeText(waiting.kind, waiting.what).c_str());
    loadGone = loadGone || waiting.kind == eChange::Load;
    return true;
  });
  // What waited behind it went too.
  if (loadGone) storedLoadGone();
}

// --- the frame ---------------------------------------------------------------------

void cApplication::update() {
  // What the last frame asked for lands now when no render followed it,
  // and so do the merges and node loads that waited for this update.
  storedAddsFrameStart();
  changesRun();
  const cFiringScope frame;
  // Held for the frame: code may still load a scene at once.
  const cRefPtr<cScene> scene = scene_;
  if (!scene || !target_) return;

  frameClock().tick();
  updateClock().tick();
  cInput::instance()->update();
  if (controlReader_) controlReader_->update(updateClock().deltaSeconds());
  {
    // What the scene's content runs in its frame is its own doing.
    const cSceneDoing doing;
    sceneFrameUpdate(*scene);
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

void cApplication::sceneFrameUpdate(cScene& scene) {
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

  if (cActionDispatcherQueued* dispatcher = scene.dispatcher()) dispatcher->flush();
  scene.update();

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
}

bool cApplication::render() {
  bool drawn = false;
  {
    const cFiringScope frame;
    // What the scene composes as it is drawn is its own doing.
    const cSceneDoing doing;
    drawn = viewDraw();
  }
  changesRun();
  return drawn;
}

bool cApplication::viewDraw() {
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
