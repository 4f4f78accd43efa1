// Scenes replaced only between frames, tried as a user meets them: scene
// files made with the engine's own calls whose trigger at the start point,
// panel button, pick node, key binding or queued time event runs "appload"
// of a second scene, opened by the application and played frame by frame
// through the recording renderer. The code that asked finishes its frame on
// the scene it belongs to, and the frame after it shows the scene loaded;
// only the last of several loads asked for lands. "apprendererload" is the
// user's and the host's, never a scene's. mobuview plays the trigger scene
// to its end.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/input/controller_evdev.h"
#include "platform/system/clock.h"
#include "platform/window/key_mouse.h"
#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "scene/core/key_bindings.h"
#include "scene/core/node_dummy.h"
#include "scene/core/node_merged_scene.h"
#include "scene/core/scene.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/navigation/control_reader.h"
#include "scene/navigation/controller.h"
#include "scene/navigation/picker.h"
#include "scene/node/node_surroundings.h"
#include "scene/node/panel.h"
#include "tests/application/application_access.h"
#include "tests/application/default_scene_app.h"
#include "tests/application/stored_command.h"
#include "tests/support/debug_capture.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_renderer.h"
#include "util/event/action.h"
#include "util/event/builtin.h"
#include "util/event/dispatcher.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/input/input.h"
#include "util/system/gate.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using Base::cVector3;
using Util::cRefPtr;
using A = cApplicationAccess;
using tV = cVector3<float>;

// Runs on the asking event after the stored command: the file open when
// the code that asked goes on.
class cWitness : public Util::cAction {
 public:
  void execute(cRefPtr<Util::cContext>&, Util::cEvent*) override {
    seen.push_back(cApplication::instance().loadedFile());
  }
  std::vector<std::string> seen;
};

// One picture of a format, every pixel `value`.
cRefPtr<Util::cImage> filled(int format, int width, int height, uint32_t value) {
  cRefPtr<Util::cImage> image;
  Util::cImageMemory::create(image, format, Base::cBounds2<int>({0, 0}, {width, height}));
  Util::cImageRaster& raster = image->raster(0, 0);
  const unsigned bytes = Util::cPixelFormat::bits(format) / 8;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) std::memcpy(raster.pixelAddress(unsigned(x), y), &value, bytes);
  return image;
}

// The singleton on its default scene, drawing into the recording
// renderer's open, shown 64 x 64 target, on a virtual clock, with scripted
// keys and the user's data folder in a temporary folder.
class SceneReplace : public cDefaultSceneApp {
 public:
  SceneReplace() : cDefaultSceneApp("tw_scene_replace") {}

  // A node under Content-Root, which holds it from then on.
  template <class T>
  T* underContent(T* made) {
    const cRefPtr<T> node(made);
    node->parentSet(app.contentRoot());
    return made;
  }

  // The open scene saved to `file` and opened as the user opens it.
  void saveAndOpen(const fs::path& file) {
    ASSERT_TRUE(app.sceneSave(file.c_str(), nullptr));
    ASSERT_TRUE(app.sceneLoadFile(file.c_str(), nullptr));
    ASSERT_EQ(app.loadedFile(), file.string());
  }

  // The default scene with a node `node`, saved to `file` in the folder;
  // then a new default scene.
  fs::path sceneWith(const char* node, const char* file) {
    const fs::path saved = dir / file;
    underContent(new cNodeDummy(node));
    EXPECT_TRUE(app.sceneSave(saved.c_str(), nullptr));
    renew();
    return saved;
  }

  // Scene B: a node "Arrived", in b.vexa.
  fs::path sceneB() { return sceneWith("Arrived", "b.vexa"); }

  // A node of kind T over a square of side 20 at distance `z` ahead of
  // the origin (-z), standing up, its triangles facing both ways, under
  // Content-Root and enabled.
  template <class T>
  T* square(const char* name, float z) {
    cRefPtr<cMesh> mesh(
        new cMesh(name, {Renderer::tVertexStream{Util::kValueVector3f, false, Renderer::kVertexPosition}}, 4, 4));
    const tV corners[] = {tV(-10, -10, -z), tV(10, -10, -z), tV(10, 10, -z), tV(-10, 10, -z)};
    for (uint32_t i = 0; i < 4; ++i) *mesh->vertex<tV>(0, i) = corners[i];
    mesh->faces() = {tFace{{0, 1, 2}, 0}, tFace{{0, 2, 3}, 0}, tFace{{2, 1, 0}, 0}, tFace{{3, 2, 0}, 0}};
    cRefPtr<cNodeGeometry> geometry(new cNodeGeometry((std::string(name) + "-Shape").c_str()));
    geometry->partsSet({{mesh, cRefPtr<cMaterial>(new cMaterial("Paint"))}});
    T* node = underContent(new T(name));
    node->nodeSet(geometry);
    node->enabledSet(true);
    return node;
  }

  // The open scene's node of that name.
  template <class T>
  T* found(const char* name) {
    return dynamic_cast<T*>(app.scene()->componentFind(name).get());
  }
  // The event of the open scene's world timeline at `ms`.
  Util::cEvent* worldAt(int32_t ms) { return app.scene()->timeline()->timeEvent(0, ms); }
};

// The key whose binding loads: L.
constexpr uint32_t kKeyL = 0x4C;

Util::cEvent* keyL() {
  Util::cInput* input = Util::cInput::instance();
  if (!input->keyEvent(kKeyL, true)) input->init(nullptr, Platform::controllerSourceList({}));
  return input->keyEvent(kKeyL, true);
}

// Where a load is asked for from: what scene A holds (given the stored
// "appload" of B), the event that asks in the loaded A, whether it runs
// its listeners through the scene's queue, and what the user does before
// each of A's frames.
struct tSource {
  const char* name;
  std::function<void(SceneReplace&, cRefPtr<Util::cAction>)> make;
  std::function<Util::cEvent*(SceneReplace&)> asking;
  bool queued;
  std::function<void(SceneReplace&, int frame)> user;
};

// Each source asks for B once; the frame it asks in ends on A, with no
// fault under the sanitizers, and B is what the next frame shows.
TEST_F(SceneReplace, ALoadAskedForInAFrameLandsAfterIt) {
  const tSource sources[] = {
      {"a trigger at the start point",
       [](SceneReplace& t, cRefPtr<Util::cAction> load) {
         cNodeTrigger* gate = t.square<cNodeTrigger>("Gate", 0);
         gate->eventCollisionOn()->add(load, nullptr);
         t.app.controller()->startPointSet(cRefPtr<cNode>(t.underContent(new cNodeDummy("Start"))));
         t.app.controller()->startPointEnabledSet(true);
       },
       [](SceneReplace& t) -> Util::cEvent* {
         cNodeTrigger* gate = t.found<cNodeTrigger>("Gate");
         return gate ? gate->eventCollisionOn() : nullptr;
       },
       false, nullptr},
      {"a panel button under the pointer",
       [](SceneReplace& t, cRefPtr<Util::cAction> load) {
         const cRefPtr<cNodePanel> panel = t.app.panel();
         panel->baseImageSet(filled(Util::ePixelFormatB8G8R8A8, 40, 20, 0xff102030));
         cRefPtr<cButton> button(new cButton("Go"));
         button->maskSet(filled(Util::ePixelFormatL8, 40, 20, 200));
         button->eventSelectedOn()->add(load, nullptr);
         panel->buttonAdd(button);
       },
       [](SceneReplace& t) -> Util::cEvent* {
         const cRefPtr<cButton> button = t.app.panel() ? t.app.panel()->buttonAt(0) : nullptr;
         return button ? button->eventSelectedOn() : nullptr;
       },
       false, [](SceneReplace& t, int) { t.keys.cursorMove(kSize / 2, kSize / 2); }},
      {"a pick node clicked",
       [](SceneReplace& t, cRefPtr<Util::cAction> load) {
         t.square<cNodePick>("Lever", 3)->eventPickOn()->add(load, nullptr);
       },
       [](SceneReplace& t) -> Util::cEvent* {
         cNodePick* lever = t.found<cNodePick>("Lever");
         return lever ? lever->eventPickOn() : nullptr;
       },
       false,
       [](SceneReplace& t, int frame) {
         // Over the lever first, then the button goes down.
         t.keys.cursorMove(kSize / 2, kSize / 2);
         t.keys.keySet(VK_LBUTTON, frame >= 2);
       }},
      {"a key binding",
       [](SceneReplace&, cRefPtr<Util::cAction> load) { keyL()->add(load, nullptr); },
       [](SceneReplace&) { return keyL(); }, false,
       [](SceneReplace&, int frame) {
         if (frame == 2) keyL()->fireEmpty();
       }},
      {"a time event on the scene's queue",
       [](SceneReplace& t, cRefPtr<Util::cAction> load) { t.worldAt(100)->add(load, t.app.scene()->dispatcher()); },
       [](SceneReplace& t) { return t.worldAt(100); },
       true, nullptr},
  };
  for (const tSource& source : sources) {
    SCOPED_TRACE(source.name);
    renew();
    const fs::path b = sceneB();
    const fs::path a = dir / "a.vexa";
    source.make(*this, commandWith("appload", {b.string()}));
    saveAndOpen(a);

    Util::cEvent* asking = source.asking(*this);
    ASSERT_TRUE(asking);
    cRefPtr<cWitness> witness(new cWitness);
    cRefPtr<Util::cAction> witnessAction(witness.get());
    asking->add(witnessAction, source.queued ? app.scene()->dispatcher() : nullptr);
    cDebugCapture log;
    for (int i = 0; i < 20 && app.loadedFile() != b.string(); ++i) {
      if (source.user) source.user(*this, i);
      frame();
    }
    keys.releaseAll();

    EXPECT_EQ(witness->seen, std::vector<std::string>{a.string()}) << "it asked once, and went on in A";
    EXPECT_EQ(app.loadedFile(), b.string()) << log.text();
    EXPECT_TRUE(app.scene()->componentFind("Arrived")) << "B is shown";
    EXPECT_FALSE(app.scene()->componentFind("Gate") || app.scene()->componentFind("Lever"));
    frame();
    EXPECT_EQ(app.loadedFile(), b.string());
    keyL()->clear();
  }
}

// One firing asks for a merge, two loads and another merge: the second
// load lands, the merge asked for after it merges into what it loaded, and
// the log says what gave way.
TEST_F(SceneReplace, OnlyTheLastWaitingLoadCounts) {
  const fs::path b = sceneB();
  const fs::path c = sceneWith("Also-Arrived", "c.vexa");
  const fs::path part = sceneWith("Part", "part.vexa");

  Util::cEvent* at100 = worldAt(100);
  for (cRefPtr<Util::cAction> action :
       {commandWith("sceneadd", {part.string()}), commandWith("appload", {b.string()}),
        commandWith("appload", {c.string()}), commandWith("sceneadd", {part.string()})})
    at100->add(action, nullptr);
  saveAndOpen(dir / "a.vexa");

  cDebugCapture log;
  for (int i = 0; i < 20 && app.loadedFile() == (dir / "a.vexa").string(); ++i) frame();
  EXPECT_EQ(app.loadedFile(), c.string());
  EXPECT_TRUE(app.scene()->componentFind("Also-Arrived"));
  int merged = 0;
  for (const cRefPtr<cNode>& child : app.scene()->world()->children())
    merged += dynamic_cast<cNodeMergedScene*>(child.get()) != nullptr;
  EXPECT_EQ(merged, 1) << "the merge asked for after the loads";
  EXPECT_TRUE(log.has("The loading of '" + b.string() + "', which waited, gives way to the loading of '" +
                      c.string() + "'"))
      << log.text();
  EXPECT_TRUE(log.has("The merging of '" + part.string() + "', which waited, gives way to the loading of '" +
                      b.string() + "'"))
      << log.text();
  EXPECT_EQ(log.text().find("Loading scene from '" + b.string()), std::string::npos) << "B is never read";
}

// A host that updates without drawing, then loads a scene between two
// updates: the load the replaced scene still had waiting goes with it and
// never replaces the host's.
TEST_F(SceneReplace, ALoadThatLandsDropsWhatTheReplacedSceneHadWaiting) {
  const fs::path b = sceneB();
  const fs::path c = sceneWith("Host-Chose", "c.vexa");
  cRefPtr<Util::cAction> load = commandWith("appload", {b.string()});
  worldAt(100)->add(load, nullptr);
  saveAndOpen(dir / "a.vexa");

  cDebugCapture log;
  for (int i = 0; i < 20 && !log.has("waits for the frame's end"); ++i) {
    clock.advanceMs(20);
    app.update();
  }
  ASSERT_TRUE(log.has("The loading of '" + b.string() + "' waits for the frame's end")) << log.text();
  ASSERT_TRUE(app.sceneLoadFile(c.c_str(), nullptr));
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(app.loadedFile(), c.string());
  EXPECT_TRUE(app.scene()->componentFind("Host-Chose"));
  EXPECT_TRUE(log.has("The loading of '" + b.string() + "', which waited, goes with the scene that was replaced"))
      << log.text();
  EXPECT_EQ(log.text().find("Loading scene from '" + b.string()), std::string::npos) << "B is never read";
}

// A scene's time event may not change the renderer; the user's console
// line changes it at once, and code listening to an event changes it at
// the end of the frame.
TEST_F(SceneReplace, TheRendererIsTheUsersAndTheHosts) {
  cRefPtr<Util::cAction> refused = commandWith("apprendererload", {"none"});
  worldAt(100)->add(refused, nullptr);
  saveAndOpen(dir / "a.vexa");
  cDebugCapture log;
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_TRUE(log.has("A scene's action may not run \"apprendererload\"")) << log.text();
  EXPECT_EQ(app.renderer(), renderer.get());

  // Code's listener: the frame draws with the renderer it began with.
  struct cDuring : Util::cAction {
    void execute(cRefPtr<Util::cContext>& context, Util::cEvent* event) override {
      change->execute(context, event);
      drawingWith = cApplication::instance().renderer();
    }
    cRefPtr<Util::cAction> change = commandWith("apprendererload", {"none"});
    Renderer::cRenderer* drawingWith = nullptr;
  };
  cRefPtr<cDuring> during(new cDuring);
  cRefPtr<Util::cAction> action(during.get());
  worldAt(300)->add(action, nullptr);
  for (int i = 0; i < 10 && !during->drawingWith; ++i) frame();
  EXPECT_EQ(during->drawingWith, renderer.get());
  EXPECT_NE(app.renderer(), renderer.get()) << "changed at the frame's end";
  EXPECT_TRUE(app.target());

  // The user's console line, outside any frame.
  A::renderer(app) = renderer;
  cRefPtr<Util::cContext> context(new Util::cContext);
  commandWith("apprendererload", {"none"})->execute(context, nullptr);
  EXPECT_NE(app.renderer(), renderer.get());
}

// mobuview opens a scene whose trigger at the start point loads B, the
// build's default scene under a red sky: it draws its frames to the end,
// and the last shows B.
TEST_F(SceneReplace, MobuviewPlaysATriggerThatLoadsToTheEnd) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "this test needs an X display (scripts/test starts Xvfb)";
  ASSERT_TRUE(app.sceneLoadFile(TW_DEFAULT_SCENE, nullptr));
  const Base::cColour red{20, 20, 200, 255};  // blue, green, red, alpha
  app.background()->skySet(red);
  app.background()->skyHorizonSet(red);
  const fs::path b = dir / "b.vexa";
  ASSERT_TRUE(app.sceneSave(b.c_str(), nullptr));

  ASSERT_TRUE(app.sceneLoadFile(TW_DEFAULT_SCENE, nullptr));
  cNodeTrigger* gate = square<cNodeTrigger>("Gate", 0);
  cRefPtr<Util::cAction> load = commandWith("appload", {b.string()});
  gate->eventCollisionOn()->add(load, nullptr);
  app.controller()->startPointSet(cRefPtr<cNode>(underContent(new cNodeDummy("Start"))));
  const fs::path a = dir / "a.vexa";
  ASSERT_TRUE(app.sceneSave(a.c_str(), nullptr));

  const fs::path shot = dir / "shot.png";
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string command = "env -u EGL_PLATFORM ASAN_OPTIONS='" + std::string(sanitizer ? sanitizer : "") +
                              "' XDG_CONFIG_HOME='" + (dir / "config").string() +
                              "' TARNWICK_DEBUG_OUTPUT=1 LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 '" + std::string(TW_MOBUVIEW) +
                              "' --frames 10 --screenshot '" + shot.string() + "' '" + a.string() + "' >'" +
                              (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  const int status = shellRun(command);
  const std::string err = fileText(dir / "err");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
  EXPECT_NE(err.find("Loading scene from '" + b.string() + "'"), std::string::npos) << err;
  // ImageMagick reads the sky at the top of the picture.
  const fs::path pixel = dir / "pixel";
  ASSERT_EQ(shellRun("convert '" + shot.string() + "' -format '%[pixel:p{20,2}]' info: >'" + pixel.string() + "'"), 0);
  int r = 0, g = 0, bl = 0;
  ASSERT_EQ(std::sscanf(fileText(pixel).c_str(), "srgb(%d,%d,%d)", &r, &g, &bl), 3) << fileText(pixel);
  EXPECT_GT(r, 150) << fileText(pixel);
  EXPECT_LT(g, 60);
  EXPECT_LT(bl, 60);
}

// Writes the scene-file fuzz target's seed of a scene whose trigger at the
// start point, panel button, pick node and queued time event load and
// merge "b.vexa" and ask for the null renderer (the console-command
// target's seed "scene_replace" carries it):
// --gtest_also_run_disabled_tests --gtest_filter=*WriteSceneFileSeed.
TEST_F(SceneReplace, DISABLED_WriteSceneFileSeed) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  const std::vector<cRefPtr<Util::cAction>> actions = {
      commandWith("appload", {"b.vexa"}), commandWith("sceneadd", {"b.vexa"}),
      commandWith("apprendererload", {"none"})};
  std::vector<Util::cEvent*> asking;
  asking.push_back(square<cNodeTrigger>("Gate", 0)->eventCollisionOn());
  asking.push_back(square<cNodePick>("Lever", 3)->eventPickOn());
  cRefPtr<cButton> button(new cButton("Go"));
  button->maskSet(filled(Util::ePixelFormatL8, 8, 4, 200));
  app.panel()->baseImageSet(filled(Util::ePixelFormatB8G8R8A8, 8, 4, 0xff102030));
  app.panel()->buttonAdd(button);
  asking.push_back(button->eventSelectedOn());
  for (Util::cEvent* event : asking)
    for (cRefPtr<Util::cAction> action : actions) event->add(action, nullptr);
  for (cRefPtr<Util::cAction> action : actions) worldAt(100)->add(action, app.scene()->dispatcher());
  app.controller()->startPointSet(cRefPtr<cNode>(underContent(new cNodeDummy("Start"))));
  app.publishFileCompressedSet(false);
  ASSERT_TRUE(app.sceneSave((fs::path(source) / "fuzz/scene_file/corpus/scene_replace").c_str(), nullptr));
}

}  // namespace
}  // namespace Tarnwick::Test
