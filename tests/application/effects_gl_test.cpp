// The effect cache of the GL plug-in on Mesa as scenes are taken and drawn
// by the application singleton: the effects only the scene before used go
// as the new scene lands, and one it asks for stays compiled though no
// frame draws it; past the bound on a scene's effects, its materials draw
// with "Standard", and the log says so. Every material paints with a shade
// tree of a constant colour of its own, so each has an effect of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <map>
#include <string>

#include "scene/core/scene_ledger.h"
#include "scene/material/material.h"
#include "scene/node/node_surroundings.h"
#include "scene/render/view.h"
#include "scene/material/material_features.h"
#include "scene/shader/shader_builders.h"
#include "tests/gl/ogl_test_support.h"
#include "tests/support/node_find.h"
#include "tests/support/scene_gl_look.h"
#include "tests/support/shell.h"
#include "util/event/action.h"
#include "util/event/context.h"

#include "tests/support/sanitizer.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
namespace fs = std::filesystem;

class EffectsGl : public SceneGlLook {
 protected:
  // A material whose effect writes `colour`, whatever the vertex colours.
  static cRefPtr<cMaterial> paint(const char* name, const Base::cVector3<float>& colour) {
    cRefPtr<cMaterial> material(new cMaterial(name));
    const cRefPtr<Util::cComponent> owner(material.get());
    const tShade position = makeMmul(makeParamMatrix4f(owner, "WorldViewProjection", Base::cMatrix4<float>()),
                                     makeStream(Renderer::kVertexPosition));
    material->shaderSet(shadeRootMake(position, makeConstantVector3f(colour)));
    return material;
  }

  // The effect cache as the console command "gleffects" lists it: its keys.
  static std::vector<std::string> effectCache() {
    const cRefPtr<Util::cActionBuiltin> command = Util::cActionBuiltin::find("gleffects");
    if (!command) return ADD_FAILURE() << "no command gleffects", std::vector<std::string>{};
    cLogRecorder log;
    cRefPtr<Util::cContext> context(new Util::cContext(Util::cContext::tArguments{}));
    command->execute(context, nullptr);
    std::vector<std::string> keys;
    for (const std::string& line : log.lines()) {
      int index = 0, users = 0, read = 0;
      if (std::sscanf(line.c_str(), "%d: %d %n", &index, &users, &read) != 2)
        return ADD_FAILURE() << "not a line of the list: " << line, keys;
      keys.push_back(line.substr(size_t(read), line.size() - size_t(read) - 1));
    }
    return keys;
  }
  static bool cached(const std::string& key) {
    const std::vector<std::string> keys = effectCache();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  }

  // The material of the open scene named `name`.
  cRefPtr<cMaterial> material(const std::string& name) {
    for (const cRefPtr<cMaterial>& m : app.scene()->materials<cMaterial>())
      if (m->nameString() == name) return m;
    ADD_FAILURE() << "no material " << name;
    return nullptr;
  }
  // The effect text the material asks for, as the list writes it: line
  // ends escaped, the last ending the line.
  std::string key(const std::string& name) {
    const cRefPtr<cMaterial> m = material(name);
    std::string text = m ? m->effectRequest().nameOrSource : std::string();
    if (text.ends_with('\n')) text.pop_back();
    std::string escaped;
    for (char c : text) escaped += c == '\n' ? "\\n" : std::string(1, c);
    return escaped;
  }

  void load(const fs::path& file) {
    Util::cGateLock lock(*app.rendererGate());
    ASSERT_TRUE(app.sceneLoadFile(file.c_str(), nullptr));
  }

  void TearDown() override {
    sceneCeilingSet(0);
    SceneGlLook::TearDown();
  }

  // `count` rectangles side by side across the view, `name` and a number,
  // each of a material of its own colour; x of the middle of each on the
  // picture.
  std::vector<int> paints(const std::string& name, int count, float blue) {
    // The camera sees about 2.4 to either side at the distance of 4, 65
    // pixels to 1.
    std::vector<int> middles;
    for (int i = 0; i < count; ++i) {
      const std::string each = name + std::to_string(i);
      const float x = -2.4f + 4.8f * float(i) / float(count), width = 4.8f / float(count);
      show(each.c_str(), rectangle(x, -1, x + width, 1, rgb(0, 255, 0)),
           paint(each.c_str(), {1, float(i) / float(count), blue}), 4);
      middles.push_back(tPicture::kWidth / 2 + int(65.0f * (x + width / 2)));
    }
    return middles;
  }
  // The names of the effects the materials of the open scene named with
  // `prefix` draw with ("cgfx" for their own, "Standard" for the refused).
  std::map<std::string, int> effectNames(const std::string& prefix) {
    std::map<std::string, int> names;
    for (const cRefPtr<cMaterial>& m : app.scene()->materials<cMaterial>())
      if (m->nameString().starts_with(prefix)) ++names[m->effect() ? m->effect()->name() : "none"];
    return names;
  }
  int waiting() {
    int count = 0;
    for (const cRefPtr<cMaterial>& m : app.scene()->materials<cMaterial>()) count += m->effectWaiting();
    return count;
  }
};

// The scene before draws "One" and "Both"; the scene taken draws "Two" and
// has "Both" on a node it does not draw until later.
TEST_F(EffectsGl, TheOldScenesEffectsGoAsTheNewLandsAndOneItAsksForStaysUndrawn) {
  const fs::path dir = registry_.dir();
  const Base::cVector3<float> both(0, 1, 0);
  const cRefPtr<cNodeGeometry> unseen = show("Unseen", rectangle(-1, -1, 0, 1, rgb(0, 0, 0)), paint("Both", both), 4);
  unseen->enabledSet(false);
  show("Two", rectangle(0, -1, 1, 1, rgb(0, 0, 0)), paint("Two", {0, 0, 1}), 4);
  ASSERT_TRUE(app.sceneSave((dir / "two.vexa").c_str(), nullptr));
  unseen->enabledSet(true);
  app.sceneRemove("Two");
  show("One", rectangle(0, -1, 1, 1, rgb(0, 0, 0)), paint("One", {1, 0, 0}), 4);
  ASSERT_TRUE(app.sceneSave((dir / "one.vexa").c_str(), nullptr));

  load(dir / "one.vexa");
  frame();
  const std::string one = key("One"), shared = key("Both");
  ASSERT_NE(one, shared);
  ASSERT_TRUE(cached(one) && cached(shared));
  const size_t before = effectCache().size();

  load(dir / "two.vexa");
  const std::string two = key("Two");
  EXPECT_EQ(key("Both"), shared);
  EXPECT_FALSE(cached(one)) << "gone before the scene taken asks for an effect";
  EXPECT_TRUE(cached(shared)) << "asked for by the scene taken";
  EXPECT_FALSE(cached(two)) << "not asked for yet";
  EXPECT_EQ(effectCache().size(), before - 1);
  frame();
  EXPECT_TRUE(cached(two));
  EXPECT_TRUE(cached(shared)) << "kept though no frame drew it";
  EXPECT_EQ(effectCache().size(), before);

  const cRefPtr<cNode> shown = nodeFind(app.scene()->world(), "Unseen");
  ASSERT_TRUE(shown);
  shown->enabledSet(true);
  const tPicture picture = frame();
  EXPECT_EQ(effectCache().size(), before) << "drawn with the effect kept";
  EXPECT_TRUE(near(picture.rgb(tPicture::kWidth / 2 - 20, tPicture::kHeight / 2), {0, 255, 0}));
  EXPECT_TRUE(near(picture.rgb(tPicture::kWidth / 2 + 20, tPicture::kHeight / 2), {0, 0, 255}));
}

// One effect of its own below the bound, three green rectangles asking for
// one each that paints them red, with some blue: one draws with its effect,
// the other two with "Standard" (their vertex colour), and the log tells of
// both refusals.
TEST_F(EffectsGl, PastTheBoundMaterialsDrawWithStandardAndTheLogSaysSo) {
  frame();
  app.renderer()->effectsMaxSet(1);
  const std::vector<int> green = {0, 255, 0};
  show("Left", rectangle(-3, -1, -1, 1, rgb(0, 255, 0)), paint("Left", {1, 0, 0}), 4);
  show("Middle", rectangle(-1, -1, 1, 1, rgb(0, 255, 0)), paint("Middle", {1, 0, 0.25f}), 4);
  show("Right", rectangle(1, -1, 3, 1, rgb(0, 255, 0)), paint("Right", {1, 0, 0.5f}), 4);
  cLogRecorder log;
  frame();
  const tPicture picture = frame();
  int painted = 0, standard = 0;
  for (int x : {tPicture::kWidth / 2 - 130, tPicture::kWidth / 2, tPicture::kWidth / 2 + 130}) {
    const std::vector<int> seen = picture.rgb(x, tPicture::kHeight / 2);
    painted += seen.size() == 3 && seen[0] > 250 && seen[1] < 5;
    standard += near(seen, green);
  }
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(standard, 2);
  int lines = 0;
  for (const std::string& text : log.lines()) lines += text.find("not compiled: the scene has") != std::string::npos;
  EXPECT_EQ(lines, 2) << log.text();
  EXPECT_NE(log.text().find("its material draws with Standard (2 effects refused since the scene was taken)"),
            std::string::npos)
      << log.text();
}

// With the ceiling low, a scene's effects are charged to its ledger until
// it holds what it may: the materials past that draw with "Standard" (their
// vertex colour) and the log says why, while the viewer's background keeps
// its own effect and draws its sky.
TEST_F(EffectsGl, WithTheCeilingLowEffectsPastWhatFitsDrawWithStandardAndTheBackgroundKeepsItsOwn) {
  frame();
  const uint64_t start = sceneLedger()->held();
  paints("One", 1, 0);
  frame();
  const uint64_t cost = sceneLedger()->held() - start;
  ASSERT_GT(cost, 0u) << "the effect was charged";
  sceneCeilingSet(sceneLedger()->held() + 3 * cost + cost / 2);
  const cRefPtr<cNodeBackground> background(new cNodeBackground("Sky"));
  background->parentSet(app.scene()->world());
  cLogRecorder log;
  const std::vector<int> middles = paints("Many", 6, 0.5f);
  frame();
  const tPicture picture = frame();
  EXPECT_EQ(effectNames("Many"), (std::map<std::string, int>{{"Standard", 3}, {"cgfx", 3}}));
  EXPECT_EQ(waiting(), 3);
  EXPECT_LE(sceneLedger()->held(), sceneCeiling());
  EXPECT_NE(log.text().find("bytes pass what the scene may still hold"), std::string::npos) << log.text();
  ASSERT_TRUE(background->material()->effect());
  EXPECT_STREQ(background->material()->effect()->name(), "Background");
  EXPECT_FALSE(near(picture.rgb(4, 4), {0, 0, 0})) << "the sky is drawn";
  int green = 0;
  for (int x : middles) green += near(picture.rgb(x, tPicture::kHeight / 2), {0, 255, 0});
  EXPECT_EQ(green, 3) << "drawn with Standard";
}

// Materials refused their effects past the bound get them once the
// materials drawn before them go: the scene gets its looks back.
TEST_F(EffectsGl, TheRefusedGetTheirEffectsOnceTheOthersGo) {
  frame();
  app.renderer()->effectsMaxSet(8);
  paints("First", 6, 0);
  frame();
  const std::vector<int> middles = paints("Later", 4, 1);
  frame();
  ASSERT_EQ(effectNames("Later"), (std::map<std::string, int>{{"Standard", 2}, {"cgfx", 2}}));
  for (int i = 0; i < 6; ++i) app.sceneRemove(("First" + std::to_string(i)).c_str());
  ASSERT_EQ(effectNames("First"), (std::map<std::string, int>{}));
  int frames = 0;
  for (; frames < 4 * int(cMaterial::kEffectRetryPasses) && waiting() > 0; ++frames) frame();
  EXPECT_EQ(waiting(), 0) << "after " << frames << " frames";
  EXPECT_EQ(effectNames("Later"), (std::map<std::string, int>{{"cgfx", 4}}));
  const tPicture picture = frame();
  for (int x : middles) EXPECT_FALSE(near(picture.rgb(x, tPicture::kHeight / 2), {0, 255, 0})) << x;
}

// Ten materials whose view's fog is turned on and off at every update ask
// for twenty variants, past a bound of twelve: what fits is compiled once
// and kept, the rest draws with "Standard", and nothing more is compiled
// or charged however long it goes on.
TEST_F(EffectsGl, AFogToggledEveryUpdateOverMoreVariantsThanTheBoundStaysFlat) {
  frame();
  app.renderer()->effectsMaxSet(12);
  paints("Fogged", 10, 0);
  const cRefPtr<cView> view = app.view();
  ASSERT_TRUE(view);
  uint64_t charged = 0, held = 0;
  for (int i = 0; i < 100; ++i) {
    view->fogEnabledSet(!view->fogEnabled());
    frame();
    if (i == 4) charged = cMaterial::effectsCharged(), held = sceneLedger()->held();
  }
  EXPECT_EQ(cMaterial::effectsCharged(), charged) << "compiled again";
  EXPECT_EQ(sceneLedger()->held(), held);
  const std::map<std::string, int> names = effectNames("Fogged");
  // The fog as it was at the start: its variants came second, two of them
  // within the bound.
  EXPECT_EQ(names, (std::map<std::string, int>{{"cgfx", 2}, {"Standard", 8}}));
}

// The scene a user found, opened in mobuview: 300 materials of effects of
// their own, in an address space of 1 GiB, of which the viewer on
// llvmpipe maps some 800 MB before it compiles any and each effect takes
// about 3 MB more. The viewer compiles what still fits, draws the rest
// with "Standard", says so, and ends as asked.
TEST_F(EffectsGl, TheViewerOpensASceneOfMoreEffectsThanItsAddressSpaceHoldsAndEndsAsAsked) {
#if TW_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory leaves no address space to limit";
#endif
  const fs::path dir = registry_.dir();
  for (int row = 0; row < 15; ++row) paints("Row" + std::to_string(row) + "-", 20, float(row) / 15.0f);
  ASSERT_TRUE(app.sceneSave((dir / "many.vexa").c_str(), nullptr));
  const fs::path err = dir / "err";
  const int status = shellRun(
      "env -u EGL_PLATFORM HOME='" + dir.string() + "' XDG_CONFIG_HOME='" + (dir / "config").string() +
      "' XDG_DATA_HOME='" + (dir / "data").string() + "' TMPDIR='" + dir.string() +
      "' TARNWICK_DEBUG_OUTPUT=1 LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 prlimit --as=" +
      std::to_string(uint64_t(1) << 30) + " '" + TW_MOBUVIEW + "' --frames 3 '" + (dir / "many.vexa").string() +
      "' >/dev/null 2>'" + err.string() + "'");
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
  EXPECT_NE(text.str().find("bytes of address space it may"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("out of memory"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace Tarnwick::Test
