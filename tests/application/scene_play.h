// The application singleton playing scenes as a user meets them: on its
// default scene, drawing into a recording renderer's target (the update runs
// only with one), on a virtual clock, with the user's data folder in a
// temporary folder of the test's own. What the program makes is held until
// the scene is saved, as a file holds it once it is loaded.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "scene/application/application.h"
#include "scene/core/scene.h"
#include "scene/navigation/picker.h"
#include "tests/application/application_access.h"
#include "tests/support/recording_renderer.h"
#include "util/store/file_manager.h"

namespace Tarnwick::Test {

class ScenePlay : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Scene::cScene::current(), nullptr);
    char pattern[] = "/tmp/tw_scene_play_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = std::filesystem::path(pattern);
    ASSERT_EQ(setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1), 0);
    saves = dir / "data/Tarnwick/Saves";
    clock.install();
    app.defaultSceneCreate(1.0f);
    renderer = new cRecordingRenderer;
    renderer->targetCreate(target, nullptr, Base::cBounds2<int>({0, 0}, {64, 64}), false);
    Scene::cApplicationAccess::target(app) = target;
  }
  void TearDown() override {
    made_.clear();
    Scene::cApplicationAccess::target(app) = nullptr;
    target = nullptr;
    renderer = nullptr;
    for (Scene::cPicker* picker : std::vector<Scene::cPicker*>(app.pickHandlers())) app.pickHandlerRemove(picker);
    app.sceneDestroy();
    Scene::cScene::currentSet(nullptr);
    Util::cFileManager* files = Util::cFileManager::instance();
    for (int i = files->pathCount(); i-- > 0;)
      if (std::string(files->path(i)).starts_with(dir.string())) files->pathRemove(files->path(i));
    clock.uninstall();
    unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(dir);
  }

  // `n` frames, `ms` apart: each an update and a render, after which what
  // the frame asked for lands.
  void frames(int n, int ms = 20) {
    for (int i = 0; i < n; ++i) {
      clock.advanceMs(uint64_t(ms));
      app.update();
      app.render();
    }
  }

  // Held by the program until the scene is saved, as the file holds it
  // once it is loaded.
  template <class T>
  T* keep(T* component) {
    made_.emplace_back(component);
    return component;
  }

  // The open scene saved by the program (as told); what the program made
  // goes with it.
  void save(const std::filesystem::path& file) {
    ASSERT_TRUE(app.sceneSave(file.c_str(), nullptr));
    made_.clear();
  }
  // Saved, then opened by the host: only what the file holds plays.
  void saveAndOpen(const std::filesystem::path& file) {
    save(file);
    ASSERT_TRUE(app.sceneLoadFile(file.c_str(), nullptr));
  }
  // Saved, then the scene is made anew.
  void saveAndRenew(const std::filesystem::path& file) {
    save(file);
    renew();
  }
  void renew() {
    made_.clear();
    app.sceneDestroy();
    app.defaultSceneCreate(1.0f);
  }

  Scene::cApplication& app = Scene::cApplication::instance();
  Platform::cVirtualClock clock{1000ull * 1000000ull};
  Util::cRefPtr<cRecordingRenderer> renderer;
  Util::cRefPtr<Renderer::cTarget> target;
  std::filesystem::path dir, saves;

 private:
  std::vector<Util::cRefPtr<Scene::cSceneComponent>> made_;
};

}  // namespace Tarnwick::Test
