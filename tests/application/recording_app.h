// The singleton application drawing through the recording renderer, on a
// virtual clock with scripted keys: a scene of a camera on the world, a view
// of it and a window target of the given size, handed to the application
// as start-up would hand them, open and shown. Each test gets a fresh set,
// and the application lets go of it after the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/system/clock.h"
#include "platform/window/key_mouse.h"
#include "scene/application/application.h"
#include "scene/core/scene.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "tests/application/application_access.h"
#include "tests/support/recording_renderer.h"

namespace Tarnwick::Test {

class cRecordingApp : public testing::Test {
 protected:
  cRecordingApp(const char* sceneName, int width, int height, uint64_t clockStart)
      : clock(clockStart), sceneName_(sceneName), width_(width), height_(height) {}

  void SetUp() override {
    using A = Scene::cApplicationAccess;
    using tRect = Scene::cApplication::tRect;
    using tPoint = Scene::cApplication::tPoint;
    ASSERT_EQ(Scene::cScene::current(), nullptr);
    clock.install();
    previousState = Platform::keyMouseStateSet(&keys);
    scene = new Scene::cScene(sceneName_);
    camera = new Scene::cNodeCamera("Default-Camera");
    camera->parentSet(scene->world());
    view = new Scene::cView("Default-View");
    view->cameraSet(camera);
    renderer = new cRecordingRenderer;
    renderer->targetCreate(target, nullptr, tRect(tPoint(0, 0), tPoint(width_, height_)), false);
    view->rendererSet(renderer);
    A::scene(app) = scene;
    A::camera(app) = camera;
    A::view(app) = view;
    A::renderer(app) = renderer;
    A::target(app) = target;
    A::viewOpen(app) = true;
    app.showSet(true);
  }
  void TearDown() override {
    using A = Scene::cApplicationAccess;
    A::scene(app) = nullptr;
    A::camera(app) = nullptr;
    A::view(app) = nullptr;
    A::renderer(app) = nullptr;
    A::target(app) = nullptr;
    A::viewOpen(app) = false;
    app.showSet(false);
    target = nullptr;
    renderer = nullptr;
    view = nullptr;
    camera = nullptr;
    scene = nullptr;
    Scene::cScene::currentSet(nullptr);
    Platform::keyMouseStateSet(previousState);
    clock.uninstall();
  }

  Scene::cApplication& app = Scene::cApplication::instance();
  Platform::cVirtualClock clock;
  Platform::cKeyMouseStateScripted keys;
  Platform::cKeyMouseState* previousState = nullptr;
  Util::cRefPtr<Scene::cScene> scene;
  Util::cRefPtr<Scene::cNodeCamera> camera;
  Util::cRefPtr<Scene::cView> view;
  Util::cRefPtr<cRecordingRenderer> renderer;
  Util::cRefPtr<Renderer::cTarget> target;

 private:
  const char* sceneName_;
  int width_, height_;
};

}  // namespace Tarnwick::Test
