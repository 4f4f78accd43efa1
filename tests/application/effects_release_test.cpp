// When the renderer is told to let go of the effects no scene uses: once for
// each scene the application takes, as it lands, once the old scene's
// content is gone and before anything of the new scene asks for an effect,
// keeping what every material of the new scene asks for, drawn or not.
// Scene files made with the engine's own calls, opened as the user opens
// them, drawn by the recording renderer frame by frame as the host draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "tests/application/default_scene_app.h"

namespace Tarnwick::Test {
namespace {

class EffectsRelease : public cDefaultSceneApp {
 protected:
  EffectsRelease() : cDefaultSceneApp("tw_effects_release") {}
  void SetUp() override {
    cDefaultSceneApp::SetUp();
    // A material on a node that no frame draws.
    Util::cRefPtr<Scene::cMaterial> hidden(new Scene::cMaterial("Hidden", "Unseen"));
    Util::cRefPtr<Scene::cNodeGeometry> node(new Scene::cNodeGeometry("Unseen"));
    node->partsSet({Scene::tGeometryPart{nullptr, hidden}});
    node->enabledSet(false);
    node->parentSet(app.contentRoot());
    ASSERT_TRUE(app.sceneSave((dir / "a.vexa").c_str(), nullptr));
  }

  // What the renderer was told since the last look: "draw" for a frame that
  // drew, "release" for letting go of the unused effects, "effect" for a
  // request.
  std::vector<std::string> told() {
    std::vector<std::string> out;
    for (const std::string& call : renderer->calls()) {
      const char* what = call.starts_with("targetPresent(")          ? "draw"
                         : call.starts_with("effectsUnusedRelease(") ? "release"
                         : call.starts_with("effect(")               ? "effect"
                                                                     : nullptr;
      // Requests in a row count once.
      if (what && !(std::string(what) == "effect" && !out.empty() && out.back() == "effect")) out.push_back(what);
    }
    renderer->callsClear();
    return out;
  }
  // Whether the last release kept a request of the effect.
  bool kept(const std::string& name) const {
    for (const Renderer::tEffectRequest& request : renderer->effectsKept())
      if (request.nameOrSource == name && request.defines.empty()) return true;
    return false;
  }
};

TEST_F(EffectsRelease, OnceForEachSceneTakenAsItLandsBeforeItAsksForEffects) {
  frame();
  frame();
  told();

  // Hidden, the scene taken draws nothing, and still the effects it does
  // not ask for go as it lands.
  app.showSet(false);
  ASSERT_TRUE(app.sceneLoadFile((dir / "a.vexa").c_str(), nullptr));
  EXPECT_EQ(told(), std::vector<std::string>{"release"});
  EXPECT_TRUE(kept("Unseen")) << "asked for by a material no frame draws";
  EXPECT_TRUE(kept("Standard")) << "the scene's default material";
  frame();
  app.showSet(true);
  frame();
  frame();
  EXPECT_EQ(told(), (std::vector<std::string>{"effect", "draw", "draw"}));

  // Two scenes taken before a frame: once for each.
  ASSERT_TRUE(app.sceneLoadFile((dir / "a.vexa").c_str(), nullptr));
  ASSERT_TRUE(app.sceneLoadFile((dir / "a.vexa").c_str(), nullptr));
  frame();
  EXPECT_EQ(told(), (std::vector<std::string>{"release", "release", "effect", "draw"}));

  // A file that does not load takes no scene.
  EXPECT_FALSE(app.sceneLoadFile((dir / "missing.vexa").c_str(), nullptr));
  frame();
  EXPECT_EQ(told(), std::vector<std::string>{"draw"});
}

}  // namespace
}  // namespace Tarnwick::Test
