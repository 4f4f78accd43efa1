// The singleton application on its default scene, drawing into the
// recording renderer's open, shown kSize x kSize target, on a virtual clock,
// with scripted keys and the user's data folder in a temporary folder (`dir`,
// removed after the test). renew() gives a new default scene; frame() plays
// one frame as the host draws it.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/window/key_mouse.h"
#include "scene/application/application.h"
#include "scene/core/scene.h"
#include "scene/navigation/picker.h"
#include "scene/render/view.h"
#include "tests/application/application_access.h"
#include "tests/support/recording_renderer.h"
#include "util/system/gate.h"

namespace Tarnwick::Test {

class cDefaultSceneApp : public testing::Test {
 public:
  static constexpr int kSize = 64;

  // `stem` names the temporary folder.
  explicit cDefaultSceneApp(const char* stem) : stem_(stem) {}

  void SetUp() override {
    ASSERT_EQ(Scene::cScene::current(), nullptr);
    std::string pattern = "/tmp/" + stem_ + "_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir = pattern;
    ASSERT_EQ(setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1), 0);
    clock.install();
    previousKeys = Platform::keyMouseStateSet(&keys);
    renew();
  }
  void TearDown() override {
    using A = Scene::cApplicationAccess;
    A::viewOpen(app) = false;
    app.showSet(false);
    for (Scene::cPicker* picker : std::vector<Scene::cPicker*>(app.pickHandlers())) app.pickHandlerRemove(picker);
    app.sceneDestroy();
    Scene::cScene::currentSet(nullptr);
    renderer = nullptr;
    Platform::keyMouseStateSet(previousKeys);
    clock.uninstall();
    unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(dir);
  }

  // A new default scene, drawn by a new recording renderer.
  void renew() {
    using A = Scene::cApplicationAccess;
    app.sceneDestroy();
    Scene::cScene::currentSet(nullptr);
    app.defaultSceneCreate(1.0f);
    renderer = new cRecordingRenderer;
    Util::cRefPtr<Renderer::cTarget> target;
    renderer->targetCreate(target, nullptr, Scene::cApplication::tRect({0, 0}, {kSize, kSize}), false);
    A::renderer(app) = renderer;
    A::target(app) = target;
    app.view()->rendererSet(renderer);
    A::viewOpen(app) = true;
    app.showSet(true);
  }

  // One frame as the host draws it: the update, then the render, each
  // under the renderer lock.
  void frame(int ms = 20) {
    clock.advanceMs(uint64_t(ms));
    {
      Util::cGateLock lock(*app.rendererGate());
      app.update();
    }
    Util::cGateLock lock(*app.rendererGate());
    app.render();
  }

  Scene::cApplication& app = Scene::cApplication::instance();
  Platform::cVirtualClock clock{1000ull * 1000000ull};
  Platform::cKeyMouseStateScripted keys;
  Platform::cKeyMouseState* previousKeys = nullptr;
  Util::cRefPtr<cRecordingRenderer> renderer;
  std::filesystem::path dir;

 private:
  std::string stem_;
};

}  // namespace Tarnwick::Test
