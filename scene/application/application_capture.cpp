// Snapshot recording and the movie made from it: while recording, each
// frame update keeps a snapshot of the scene; the capture then replays the
// snapshots one by one into an offscreen target and writes each picture as
// one movie frame, so the movie has one frame per recorded update however
// fast the live frames were drawn.
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/system/alert.h"
#include "scene/application/application.h"
#include "scene/application/application_view_watcher.h"
#include "scene/core/stored_actions.h"
#include "util/event/action_origin.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/movie/movie_writer.h"
#include "util/system/gate.h"
#include "util/system/log.h"
#include "util/system/progress.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

// Pixel-format flags of the offscreen target the frames are drawn into.
constexpr int kCaptureTargetFlags = 3;

void captureFailed() { Platform::alertPresent("vexa Error", "Cannot capture movie"); }

// The frame rate cut toward zero; 0 for a rate below one frame a second
// (or not a number), which no movie can have.
int wholeFramesPerSecond(float fps) {
  if (!(fps >= 1.0f)) return 0;
  return fps >= float(INT_MAX) ? INT_MAX : int(fps);
}

// Renders each snapshot into an offscreen target of the movie's size and
// hands the picture to the writer; false, with the recording left as it is,
// when there is nothing to render into. The snapshots come as a copy:
// applying one runs the scene's setters, which must not pull the list from
// under the loop.
bool framesWrite(const std::vector<cRefPtr<cSceneSnapshot>> recorded, cGate* gate, const cRefPtr<cView>& view,
                 cMovieWriterWMV& writer, cProgress* progress, int width, int height) {
  const size_t n = recorded.size();
  const float aspect = float(width) / float(height);
  std::optional<cGateLock> lock;
  if (gate) lock.emplace(gate);
  Renderer::cRenderer* renderer = view ? view->renderer() : nullptr;
  cRefPtr<cNodeCamera> camera = view ? view->camera() : nullptr;
  if (camera) camera->aspectSet(aspect);
  const cApplication::tRect rect({0, 0}, {width, height});
  cRefPtr<Renderer::cTarget> target;
  if (renderer && camera && (!lock || lock->locked()))
    renderer->targetCreateOffscreen(target, rect, kCaptureTargetFlags);
  cRefPtr<cImage> image;
  if (target) cImageMemory::create(image, ePixelFormatB8G8R8, rect);
  if (!image) {
    // The recording goes on: the user may try again, at another size.
    captureFailed();
    return false;
  }
  // A read that fails leaves black, never what the heap held.
  cImageRaster& raster = image->raster(0, 0);
  raster.clear();

  for (size_t i = 0; i < n; ++i) {
    recorded[i]->apply();
    // The snapshot may have changed the camera's aspect, or the camera.
    if (cRefPtr<cNodeCamera> now = view->camera()) camera = now;
    camera->aspectSet(aspect);
    view->renderWithCamera(camera, target, 0, nullptr);
    target->imageRead(image);
    // The picture read back is top row first.
    if (writer.frameWrite(width, height, raster.data(), 24, false) != kMovieOk) {
      captureFailed();
      break;
    }
    if (progress) {
      progress->positionSet(float(i) / float(n));
      if (progress->cancelled()) break;
    }
  }
  return true;
}

}  // namespace

void cApplication::captureStart() {
  snapshotRecording_ = true;
  snapshotsByScene_ = cActionOrigin::current() != nullptr;
  snapshotsMax_ = snapshotsByScene_ ? kSceneSnapshotsMax : SIZE_MAX;
  snapshotBytesMax_ = snapshotsByScene_ ? kSceneSnapshotBytesMax : SIZE_MAX;
  snapshotStart_ = updateClock().time();
  snapshotsClear();
  if (watcher_) watcher_->statusShow(window_, "Capture");
}

void cApplication::snapshotsClear() {
  snapshots_.clear();
  snapshotBytes_ = 0;
}

void cApplication::snapshotRecord() {
  if (!scene_) return;
  cRefPtr<cSceneSnapshot> snapshot;
  if (snapshots_.size() < snapshotsMax_) {
    snapshot = new cSceneSnapshot;
    snapshot->capture(scene_.get(), updateClock().time(), snapshots_.empty() ? nullptr : snapshots_.back().get());
  }
  if (!snapshot || snapshotBytes_ + snapshot->bytes() > snapshotBytesMax_) {
    // What was recorded stays for the movie.
    logError("The recording a scene's action started ends after %zu snapshots of %zu bytes\n", snapshots_.size(),
             snapshotBytes_);
    snapshotRecording_ = false;
    if (watcher_) watcher_->statusShow(window_, nullptr);
    return;
  }
  snapshotBytes_ += snapshot->bytes();
  snapshots_.push_back(std::move(snapshot));
}

void cApplication::snapshotsSceneReplaced() {
  if (snapshots_.empty() && !snapshotRecording_) return;
  // The snapshots hold the scene's components and what their values name,
  // and could not be replayed into another scene.
  const size_t dropped = snapshots_.size();
  snapshotsClear();
  if (snapshotRecording_ && !snapshotsByScene_) {
    logInfo("The recording lets go of the %zu snapshots of the scene that was replaced and records the new one\n",
            dropped);
    return;
  }
  if (snapshotRecording_) {
    snapshotRecording_ = false;
    if (watcher_) watcher_->statusShow(window_, nullptr);
  }
  logInfo("The recording a scene's action started ends with that scene; its %zu snapshots are let go of\n", dropped);
}

void cApplication::movieCapture(cProgress* progress, const char* fileName, int width, int height, float fps, int,
                                int, int, int, int) {
  // Nothing opens for a movie without pixels or frames: the camera's aspect
  // and the frame times would divide by zero.
  const int framesPerSecond = wholeFramesPerSecond(fps);
  if (width <= 0 || height <= 0 || framesPerSecond <= 0) {
    logError("Movie capture: %d x %d pixels at %g frames a second cannot be written\n", width, height,
             double(fps));
    captureFailed();
    return;
  }

  // The movie is made as a file of no name that takes the name once it is
  // complete, so nothing that holds the name before, a link or another
  // user's file planted there, is ever followed or written, and a capture
  // that fails or is killed leaves nothing. Where no file can be made the
  // writer is given none, and refuses the first frame as it refuses any
  // file it cannot write. Asked for by a scene's action, the movie goes to
  // the viewer's folder, and stops where it would take that folder past
  // its quota: then none is made.
  uint64_t room = 0;
  const std::unique_ptr<Platform::cFileSave> save = saveBegin(fileName, Platform::eSaveRule::own, room);
  if (!save) logError("Movie capture: cannot make a file for \"%s\"\n", fileName ? fileName : "");

  if (watcher_) watcher_->statusShow(window_, nullptr);
  snapshotEnd_ = updateClock().time();
  cMovieWriterWMV writer(save ? save->path().c_str() : "", kMovieProfileCapture, framesPerSecond, width, height, room);
  if (!framesWrite(snapshots_, rendererGate_.get(), view_, writer, progress, width, height)) return;
  if (watcher_) watcher_->statusShow(window_, nullptr);
  snapshotRecording_ = false;
  snapshotsClear();
  writer.close();

  if (writer.bytesMaxReached()) {
    saveRoomPassed(fileName);
    return;
  }
  if (writer.framesWritten() == 0) {
    logInfo("Movie capture: no frame was written, so no movie was made\n");
    return;
  }
  const Platform::eReplace placed = save->finish();
  std::string kept;
  if (placed == Platform::eReplace::done)
    logInfo("Movie capture: the movie is \"%s\"\n", save->target().c_str());
  else if (placed == Platform::eReplace::taken && !(kept = save->keepBeside()).empty())
    logInfo("Movie capture: \"%s\" is held by a link or by another user's file; the movie is \"%s\"\n",
            save->target().c_str(), kept.c_str());
  else
    saveFailed(fileName ? fileName : "", *save, placed);
}

}  // namespace Tarnwick::Scene
