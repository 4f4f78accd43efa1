// When the renderer is told to let go of the effects no scene uses: once for
// each scene the application takes, after the first frame that draws it,
// so that every material of the new scene has asked for its effect first.
// Scene files made with the engine's own calls, opened as the user opens
// them, drawn by the recording renderer frame by frame as the host draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/application/default_scene_app.h"

namespace Tarnwick::Test {
namespace {

constexpr const char* kRelease = "effectsUnusedRelease()";

class EffectsRelease : public cDefaultSceneApp {
 protected:
  EffectsRelease() : cDefaultSceneApp("tw_effects_release") {}
  void SetUp() override {
    cDefaultSceneApp::SetUp();
    ASSERT_TRUE(app.sceneSave((dir / "a.vexa").c_str(), nullptr));
  }

  // What the renderer was told since the last look: "draw" for a frame that
  // drew, "release" for letting go of the unused effects.
  std::vector<std::string> told() {
    std::vector<std::string> out;
    for (const std::string& call : renderer->calls()) {
      if (call.starts_with("targetPresent(")) out.push_back("draw");
      if (call == kRelease) out.push_back("release");
    }
    renderer->callsClear();
    return out;
  }
};

TEST_F(EffectsRelease, OnceForEachSceneTakenAfterItsFirstDrawnFrame) {
  frame();
  frame();
  told();

  // Hidden, the scene taken draws nothing, and nothing is let go of until
  // it does.
  app.showSet(false);
  ASSERT_TRUE(app.sceneLoadFile((dir / "a.vexa").c_str(), nullptr));
  frame();
  EXPECT_EQ(told(), std::vector<std::string>{});
  app.showSet(true);
  frame();
  frame();
  EXPECT_EQ(told(), (std::vector<std::string>{"draw", "release", "draw"}));

  // Two scenes taken before a frame: once, after the frame.
  ASSERT_TRUE(app.sceneLoadFile((dir / "a.vexa").c_str(), nullptr));
  ASSERT_TRUE(app.sceneLoadFile((dir / "a.vexa").c_str(), nullptr));
  frame();
  frame();
  EXPECT_EQ(told(), (std::vector<std::string>{"draw", "release", "draw"}));

  // A file that does not load takes no scene.
  EXPECT_FALSE(app.sceneLoadFile((dir / "missing.vexa").c_str(), nullptr));
  frame();
  EXPECT_EQ(told(), std::vector<std::string>{"draw"});
}

}  // namespace
}  // namespace Tarnwick::Test
