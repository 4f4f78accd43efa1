// Snapshot recording and the movie made from it: while recording, each
// frame update keeps a snapshot of the scene; the capture then replays the
// snapshots one by one into an offscreen target and writes each picture as
// one movie frame, so the movie has one frame per recorded update however
// fast the live frames were drawn.
#include <climits>
#include <optional>

#include "platform/system/alert.h"
#include "scene/application/application.h"
#include "scene/application/application_view_watcher.h"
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

}  // namespace

void cApplication::captureStart() {
  snapshotRecording_ = true;
  snapshotStart_ = updateClock().time();
  snapshots_.clear();
  if (watcher_) watcher_->statusShow(window_, "Capture");
}

void cApplication::snapshotRecord() {
  if (!scene_) return;
  cRefPtr<cSceneSnapshot> snapshot(new cSceneSnapshot);
  snapshot->capture(scene_.get(), updateClock().time());
  snapshots_.push_back(std::move(snapshot));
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

  if (watcher_) watcher_->statusShow(window_, nullptr);
  snapshotEnd_ = updateClock().time();
  cMovieWriterWMV writer(fileName, kMovieProfileCapture, framesPerSecond, width, height);
  // Applying a snapshot runs the scene's setters, which must not pull the
  // list from under the loop.
  const std::vector<cRefPtr<cSceneSnapshot>> recorded = snapshots_;
  const size_t n = recorded.size();
  const float aspect = float(width) / float(height);
  {
    std::optional<cGateLock> lock;
    if (rendererGate_) lock.emplace(rendererGate_.get());
    const cRefPtr<cView> view = view_;
    Renderer::cRenderer* renderer = view ? view->renderer() : nullptr;
    cRefPtr<cNodeCamera> camera = view ? view->camera() : nullptr;
    if (camera) camera->aspectSet(aspect);
    const tRect rect(tPoint(0, 0), tPoint(width, height));
    cRefPtr<Renderer::cTarget> target;
    if (renderer && camera && (!lock || lock->locked()))
      renderer->targetCreateOffscreen(target, rect, kCaptureTargetFlags);
    cRefPtr<cImage> image;
    if (target) cImageMemory::create(image, ePixelFormatB8G8R8, rect);
    if (!image) {
      // The recording goes on: the user may try again, at another size.
      captureFailed();
      return;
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
  }
  if (watcher_) watcher_->statusShow(window_, nullptr);
  snapshotRecording_ = false;
  snapshots_.clear();
  writer.close();
}

}  // namespace Tarnwick::Scene
