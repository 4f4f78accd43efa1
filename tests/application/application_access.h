// What the application tests set directly: the members that start-up, the
// engine window and scene files assign.
#pragma once

#include "scene/application/application.h"

namespace Tarnwick::Scene {

struct cApplicationAccess {
  static void gizmosSet(cApplication& app, cRefPtr<cNodeGizmoMove> translate, cRefPtr<cNodeGizmoMove> rotate) {
    app.gizmoTranslate_ = std::move(translate);
    app.gizmoRotate_ = std::move(rotate);
  }
  static cRefPtr<cScene>& scene(cApplication& app) { return app.scene_; }
  static cRefPtr<cNodeEnvironment>& environment(cApplication& app) { return app.environment_; }
  static cRefPtr<cNode>& startPoint(cApplication& app) { return app.startPoint_; }
  static cRefPtr<cNode>& vantiroWidgets(cApplication& app) { return app.vantiroWidgets_; }
  static cRefPtr<cView>& view(cApplication& app) { return app.view_; }
  static cRefPtr<cNodeCamera>& camera(cApplication& app) { return app.camera_; }
  static cRefPtr<cController>& controller(cApplication& app) { return app.controller_; }
  static cRefPtr<Renderer::cRenderer>& renderer(cApplication& app) { return app.renderer_; }
  static cRefPtr<Renderer::cTarget>& target(cApplication& app) { return app.target_; }
  static cApplication::tRect& targetRegion(cApplication& app) { return app.targetRegion_; }
  static bool& viewOpen(cApplication& app) { return app.viewOpen_; }
  static bool& minimized(cApplication& app) { return app.minimized_; }
  static Platform::cWindow*& window(cApplication& app) { return app.window_; }
  static cApplicationViewWatcher*& watcher(cApplication& app) { return app.watcher_; }
  // Idle again, with no snapshot left holding a scene.
  static void recordingStop(cApplication& app) {
    app.snapshotRecording_ = false;
    app.snapshotsClear();
  }
  // The bound in bytes of the recording running now, for a test that
  // reaches it without filling the memory.
  static size_t& snapshotBytesMax(cApplication& app) { return app.snapshotBytesMax_; }
  static cRefPtr<Util::cStoreZip>& supportStore(cApplication& app) { return app.supportStore_; }
  static std::unique_ptr<cControlReader>& controlReader(cApplication& app) { return app.controlReader_; }
  static auto& panel(cApplication& app) { return app.panel_; }
  static int32_t* streamReserved(cApplication& app) { return app.streamReserved_; }
};

}  // namespace Tarnwick::Scene
