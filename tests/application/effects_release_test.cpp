// When the renderer is told to let go of the effects no scene uses: once for
// each scene the application takes, after the first frame that draws it,
// so that every material of the new scene has asked for its effect first.
// Scene files made with the engine's own calls, opened as the user opens
// them, drawn by the recording renderer frame by frame as the host draws.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "scene/application/application.h"
#include "scene/core/scene.h"
#include "tests/application/application_access.h"
#include "tests/support/recording_renderer.h"
#include "util/system/gate.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using Util::cRefPtr;
using A = cApplicationAccess;

constexpr const char* kRelease = "effectsUnusedRelease()";

class EffectsRelease : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cScene::current(), nullptr);
    char pattern[] = "/tmp/tw_effects_release_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir_ = pattern;
    clock_.install();
    app_.defaultSceneCreate(1.0f);
    ASSERT_TRUE(app_.sceneSave((dir_ / "a.vexa").c_str(), nullptr));
    renderer_ = new cRecordingRenderer;
    cRefPtr<Renderer::cTarget> target;
    renderer_->targetCreate(target, nullptr, cApplication::tRect({0, 0}, {32, 32}), false);
    A::renderer(app_) = renderer_;
    A::target(app_) = target;
    app_.view()->rendererSet(renderer_);
    A::viewOpen(app_) = true;
    app_.showSet(true);
  }
  void TearDown() override {
    A::viewOpen(app_) = false;
    app_.showSet(false);
    app_.sceneDestroy();
    cScene::currentSet(nullptr);
    renderer_ = nullptr;
    clock_.uninstall();
    fs::remove_all(dir_);
  }

  // One frame as the host draws it: the update, then the render, each
  // under the renderer lock.
  void frame() {
    clock_.advanceMs(20);
    {
      Util::cGateLock lock(*app_.rendererGate());
      app_.update();
    }
    Util::cGateLock lock(*app_.rendererGate());
    app_.render();
  }

  // What the renderer was told since the last look: "draw" for a frame that
  // drew, "release" for letting go of the unused effects.
  std::vector<std::string> told() {
    std::vector<std::string> out;
    for (const std::string& call : renderer_->calls()) {
      if (call.starts_with("targetPresent(")) out.push_back("draw");
      if (call == kRelease) out.push_back("release");
    }
    renderer_->callsClear();
    return out;
  }

  cApplication& app_ = cApplication::instance();
  Platform::cVirtualClock clock_{1000ull * 1000000ull};
  cRefPtr<cRecordingRenderer> renderer_;
  fs::path dir_;
};

TEST_F(EffectsRelease, OnceForEachSceneTakenAfterItsFirstDrawnFrame) {
  frame();
  frame();
  told();

  // Hidden, the scene taken draws nothing, and nothing is let go of until
  // it does.
  app_.showSet(false);
  ASSERT_TRUE(app_.sceneLoadFile((dir_ / "a.vexa").c_str(), nullptr));
  frame();
  EXPECT_EQ(told(), std::vector<std::string>{});
  app_.showSet(true);
  frame();
  frame();
  EXPECT_EQ(told(), (std::vector<std::string>{"draw", "release", "draw"}));

  // Two scenes taken before a frame: once, after the frame.
  ASSERT_TRUE(app_.sceneLoadFile((dir_ / "a.vexa").c_str(), nullptr));
  ASSERT_TRUE(app_.sceneLoadFile((dir_ / "a.vexa").c_str(), nullptr));
  frame();
  frame();
  EXPECT_EQ(told(), (std::vector<std::string>{"draw", "release", "draw"}));

  // A file that does not load takes no scene.
  EXPECT_FALSE(app_.sceneLoadFile((dir_ / "missing.vexa").c_str(), nullptr));
  frame();
  EXPECT_EQ(told(), std::vector<std::string>{"draw"});
}

}  // namespace
}  // namespace Tarnwick::Test
