// Loading scene files over an open scene, as a user meets it, with every
// scene type registered as in the shipped library: a file cut short
// anywhere leaves the open demo scene as it was (its registrations, what a
// save writes, the camera that the keys walk), and the clips a file brings
// are the clips that cut the scene, as the renderer is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/window/key_mouse.h"
#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/clip/clip.h"
#include "scene/clip/clip_box.h"
#include "scene/core/key_bindings.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene_commands.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/navigation/controller.h"
#include "scene/navigation/picker.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "tests/application/application_access.h"
#include "tests/support/debug_capture.h"
#include "tests/support/recording_renderer.h"
#include "util/event/action.h"
#include "util/object/connection.h"
#include "util/system/gate.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using A = cApplicationAccess;
using Base::cVector3;
using Util::cRefPtr;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The objects a list names, in its order.
template <class T>
std::vector<const void*> identities(const std::vector<cRefPtr<T>>& list) {
  std::vector<const void*> out;
  for (const cRefPtr<T>& item : list) out.push_back(item.get());
  return out;
}

// The singleton on its default scene, on a virtual clock, with scripted
// keys.
class SceneLoad : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cScene::current(), nullptr);
    char pattern[] = "/tmp/tw_scene_load_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
    clock.install();
    previousKeys = Platform::keyMouseStateSet(&keys);
    app.defaultSceneCreate(1.0f);
  }
  void TearDown() override {
    A::viewOpen(app) = false;
    app.showSet(false);
    app.clips().clear();
    app.sceneDestroy();
    cScene::currentSet(nullptr);
    Platform::keyMouseStateSet(previousKeys);
    clock.uninstall();
    fs::remove_all(dir);
  }

  // One frame update, `ms` after the last one.
  void frame(int ms) {
    clock.advanceMs(uint64_t(ms));
    Util::cGateLock lock(*app.rendererGate());
    app.update();
  }

  // What a save writes now.
  std::string saved() {
    const fs::path file = dir / "saved.vexa";
    EXPECT_TRUE(app.sceneSave(file.c_str(), nullptr));
    return readAll(file);
  }

  // Saves to `file` the scene of a timeline that loads `file` again.
  void reloaderSave(const fs::path& file);

  cApplication& app = cApplication::instance();
  Platform::cVirtualClock clock{100000ull * 1000000ull};
  Platform::cKeyMouseStateScripted keys;
  Platform::cKeyMouseState* previousKeys = nullptr;
  fs::path dir;
};

// Opened, with a fog clip whose pick point stands in the world, then
// loaded over with copies of itself cut short anywhere, in both forms:
// every load fails and says so, and the scene is the one that was open.
TEST_F(SceneLoad, ACutShortFileOverTheDemoChangesNothing) {
  ASSERT_TRUE(app.sceneLoadFile(TW_DEMO_SCENE, nullptr));
  app.clips().push_back(cRefPtr<cClip>(new cClipFog("Mist")));
  for (const bool compressed : {true, false}) {
    SCOPED_TRACE(compressed ? "QODF" : "QONC");
    app.publishFileCompressedSet(compressed);
    saved();  // the first save enters the default camera in the retained lists
    const std::string whole = saved();
    cScene* scene = app.scene().get();
    const auto components = identities(scene->components());
    const auto nodes = identities(scene->nodes());
    const auto timelines = identities(scene->timelines());
    const auto world = identities(scene->world()->children());
    const size_t indices = scene->indices().size();
    const std::vector<cPicker*> handlers = app.pickHandlers();
    const cController* controller = app.controller().get();
    const cView* view = app.view().get();
    const std::vector<cRefPtr<cClip>> clips = app.clips();
    ASSERT_TRUE(controller && view);

    // A compressed stream's last bytes may be a flush marker, no data.
    std::vector<size_t> cuts = {9, 40};
    for (int i = 1; i < 16; ++i) cuts.push_back(whole.size() * i / 16);
    if (!compressed) cuts.push_back(whole.size() - 1);
    for (const size_t cut : cuts) {
      SCOPED_TRACE(cut);
      const fs::path file = dir / "cut.vexa";
      writeAll(file, whole.substr(0, cut));
      cDebugCapture log;
      EXPECT_FALSE(app.sceneLoadFile(file.c_str(), nullptr));
      EXPECT_TRUE(log.has("damaged or cut short")) << log.text();
      EXPECT_EQ(app.scene().get(), scene);
      EXPECT_EQ(identities(scene->components()), components);
      EXPECT_EQ(identities(scene->nodes()), nodes);
      EXPECT_EQ(identities(scene->timelines()), timelines);
      EXPECT_EQ(identities(scene->world()->children()), world);
      EXPECT_EQ(scene->indices().size(), indices);
      EXPECT_EQ(app.pickHandlers(), handlers);
      EXPECT_EQ(app.view().get(), view);
      EXPECT_EQ(app.clips(), clips);
      EXPECT_EQ(app.controller().get(), controller);
      EXPECT_EQ(cController::current(), controller);
      EXPECT_EQ(controller->controlReader(), app.controlReader());
      EXPECT_TRUE(saved() == whole) << "a save writes what it wrote before the load";
    }
  }

  // The arrow key still walks the camera forward.
  const cRefPtr<cNodeCamera> camera = app.view()->camera();
  ASSERT_TRUE(camera);
  frame(20);
  frame(20);
  const cVector3<float> from = camera->worldPosition();
  keys.keySet(VK_UP, true);
  for (int i = 0; i < 10; ++i) frame(50);
  keys.keySet(VK_UP, false);
  EXPECT_GT((camera->worldPosition() - from).length(), 0.1f) << "the camera walked";
}

// A saved scene with two fog clips, a plane and a box, loaded: the clip
// list holds all four, and the enabled one is the one the renderer is given.
TEST_F(SceneLoad, LoadedClipsAreTheClipsThatCut) {
  struct tFog {
    const char* name;
    bool enabled;
    float hither;
  };
  const tFog fogs[] = {{"Mist", false, 2.0f}, {"Haze", true, 3.0f}};
  for (const tFog& f : fogs) {
    cRefPtr<cClipFog> fog(new cClipFog(f.name));
    fog->hitherSet(f.hither);
    fog->yonSet(8.0f);
    fog->enabledSet(f.enabled);
    app.clips().push_back(fog);
  }
  app.clips().push_back(cRefPtr<cClip>(new cClipPlane("Cut")));
  app.clips().push_back(cRefPtr<cClip>(new cClipBox("Crate")));
  const fs::path file = dir / "fog.vexa";
  ASSERT_TRUE(app.sceneSave(file.c_str(), nullptr));
  app.clips().clear();

  // Drawn by the recording renderer into an open, shown window's target.
  cRefPtr<cRecordingRenderer> renderer(new cRecordingRenderer);
  cRefPtr<Renderer::cTarget> target;
  renderer->targetCreate(target, nullptr, cApplication::tRect({0, 0}, {64, 48}), false);
  A::renderer(app) = renderer;
  A::target(app) = target;
  A::viewOpen(app) = true;
  app.showSet(true);

  cDebugCapture log;
  ASSERT_TRUE(app.sceneLoadFile(file.c_str(), nullptr));
  EXPECT_EQ(log.text().find("Serialize:"), std::string::npos) << log.text();
  std::vector<std::string> names;
  for (const cRefPtr<cClip>& clip : app.clips()) names.push_back(clip->name());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Crate", "Cut", "Haze", "Mist"}));

  renderer->callsClear();
  ASSERT_TRUE(app.render());
  EXPECT_STREQ(app.view()->clip() ? app.view()->clip()->name() : "", "Haze");
  const std::vector<std::string>& calls = renderer->calls();
  const auto fogged = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& c) { return c.rfind("cylinderFogSet(", 0) == 0; });
  ASSERT_NE(fogged, calls.end()) << "the loaded fog is applied";
  EXPECT_NE(fogged->find(", 3, 5, "), std::string::npos) << *fogged << ": Haze, from 3 over 5";
  A::renderer(app) = nullptr;
  A::target(app) = nullptr;
}


// A timeline whose event at 10 ms runs "sceneload" on the scene's own file,
// in a scene whose controller jumps to its start point when loaded (the
// jump steps the timelines a frame on and back): each load asks for the
// next, and the next frame makes it, once.
void SceneLoad::reloaderSave(const fs::path& file) {
  cRefPtr<cNode> clock(new cNodeDummy("Clock"));
  clock->parentSet(app.contentRoot());
  cRefPtr<cTimeline> reloader(new cTimeline("Reloader"));
  reloader->outSet(Base::tTime(100000u));
  reloader->freeRunningSet(true);
  new Util::cConnectionCopy(clock->attributeValue("animationTime"), reloader->attributeValue("output"));
  registerSceneCommands();
  const cRefPtr<Util::cAction> load(Util::cActionBuiltin::find("sceneload").get());
  ASSERT_TRUE(load);
  cRefPtr<Util::cAction> reload(new Util::cActionWithArguments(
      load, {Util::cValueOf<Util::kValueString>::create(std::string(file.c_str()))}));
  reloader->timeEvent(0, 10)->add(reload, nullptr);
  app.controller()->startPointSet(clock);
  app.controller()->startPointEnabledSet(true);
  // Saved while held here: in the file, the connection alone names it.
  ASSERT_TRUE(app.sceneSave(file.c_str(), nullptr));
}

// How many loads a log tells of.
size_t loads(const std::string& log) {
  size_t n = 0;
  for (size_t at = log.find("Loading scene from '"); at != std::string::npos;
       at = log.find("Loading scene from '", at + 1))
    ++n;
  return n;
}

TEST_F(SceneLoad, ATimelineThatLoadsItsOwnFileLoadsItOncePerFiring) {
  const fs::path file = dir / "reload.vexa";
  reloaderSave(file);

  cDebugCapture log;
  const cScene* scene = app.scene().get();
  ASSERT_TRUE(app.sceneLoadFile(file.c_str(), nullptr));
  EXPECT_EQ(loads(log.text()), 1u) << log.text();
  const cRefPtr<cNode> before = app.contentRoot();
  frame(20);
  EXPECT_EQ(loads(log.text()), 2u) << log.text();
  EXPECT_EQ(app.scene().get(), scene);
  EXPECT_NE(app.contentRoot(), before) << "the file's content took the place of the former";
  frame(20);
  EXPECT_EQ(loads(log.text()), 3u) << log.text();
  size_t reloaders = 0;
  for (const cRefPtr<cTimeline>& t : app.scene()->timelines()) reloaders += std::string(t->name()) == "Reloader";
  EXPECT_EQ(reloaders, 1u) << "the former content went";
}

// The load that reading the file asked for waits for the next frame; the
// scene is destroyed before it, and a new one made: what the destroyed
// scene asked for went with it, and the new scene stays as it was made.
TEST_F(SceneLoad, ALoadAskedForByADestroyedSceneGoesWithIt) {
  const fs::path file = dir / "reload.vexa";
  reloaderSave(file);
  cDebugCapture log;
  ASSERT_TRUE(app.sceneLoadFile(file.c_str(), nullptr));
  ASSERT_NE(log.text().find("waits for the frame's end"), std::string::npos) << log.text();
  app.sceneDestroy();
  cScene::currentSet(nullptr);
  ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  const cScene* scene = app.scene().get();
  const auto components = identities(scene->components());
  log.clear();
  frame(20);
  frame(20);
  EXPECT_EQ(loads(log.text()), 0u) << log.text();
  EXPECT_EQ(app.scene().get(), scene);
  EXPECT_EQ(identities(scene->components()), components);
}

}  // namespace
}  // namespace Tarnwick::Test
