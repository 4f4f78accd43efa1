// A host that opens scene after scene stays flat: what the process keeps
// longer than one scene lets go of what the scenes brought. Scene files made
// with the engine's own calls, each naming things of its own (nodes whose
// events take their names, a panel button, stored listeners that run
// console commands and widen the search path inside the scene's folder),
// opened by the application in turn and played frame by frame through the
// recording renderer on a virtual clock, then an empty scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_collision.h"
#include "scene/node/panel.h"
#include "tests/application/default_scene_app.h"
#include "tests/application/stored_command.h"
#include "util/event/event.h"
#include "util/store/file_manager.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using Util::cRefPtr;

// What the process keeps of the scenes it opened.
struct tKept {
  std::vector<std::string> paths;   // the search path
  std::vector<std::string> events;  // the named events
  unsigned listeners = 0;           // on the named events
  int nodeIds = 0;

  static tKept now() {
    tKept kept;
    Util::cFileManager* files = Util::cFileManager::instance();
    for (int i = 0; i < files->pathCount(); ++i) kept.paths.emplace_back(files->path(i));
    Util::cGlobalIndex<Util::cEvent>* index = Util::cGlobalIndex<Util::cEvent>::instance();
    for (int i = 0; i < index->count(); ++i) {
      kept.events.push_back(index->at(i)->fullName());
      kept.listeners += index->at(i)->listenerCount();
    }
    kept.nodeIds = cNode::issued();
    return kept;
  }
};

// Whether a text names something of the cycled scenes.
bool ofCycle(const std::string& text) { return text.find("cycle-") != std::string::npos; }

class SceneCycle : public cDefaultSceneApp {
 public:
  SceneCycle() : cDefaultSceneApp("tw_scene_cycle") {}

  // The scene in the file, opened as the user opens it and played for 12
  // frames; the recording renderer's record of calls is not kept.
  void open(const fs::path& file) {
    ASSERT_TRUE(app.sceneLoadFile(file.c_str(), nullptr)) << file;
    for (int i = 0; i < 12; ++i) {
      frame();
      renderer->callsClear();
    }
  }

  // The default scene saved as `file`, then a new default scene.
  fs::path save(const fs::path& file) {
    EXPECT_TRUE(app.sceneSave(file.c_str(), nullptr));
    renew();
    return file;
  }

  // Runs `command` with a text argument at 100 ms of the open scene's
  // world timeline, as the scene's own listener.
  void atStart(const char* command, const std::string& argument) {
    cRefPtr<Util::cAction> action = commandWith(command, {argument});
    app.scene()->timeline()->timeEvent(0, 100)->add(action, nullptr);
  }

  // Scene `i` in a folder of its own: nodes and a panel button that name
  // events after them, and listeners that run a console
  // command and add the scene's "textures" folder to the search path.
  fs::path sceneMake(int i) {
    const std::string tag = "cycle-" + std::to_string(i);
    const fs::path folder = dir / tag;
    fs::create_directories(folder / "textures");
    const cRefPtr<cNode> root = app.contentRoot();
    for (cNode* node : {static_cast<cNode*>(new cNodeDummy(tag.c_str())),
                        static_cast<cNode*>(new cNodePick((tag + "-lever").c_str())),
                        static_cast<cNode*>(new cNodeTrigger((tag + "-gate").c_str()))})
      cRefPtr<cNode>(node)->parentSet(root);
    app.panel()->buttonAdd(cRefPtr<cButton>(new cButton((tag + "-button").c_str())));
    atStart("actiontest", tag);
    atStart("appdiradd", "textures");
    return save(folder / "scene.vexa");
  }
};

// Ten scenes opened in turn, twice, then the empty scene: the search path
// and the named events are those the empty scene had before, and the ids
// the scenes' nodes took are taken again, not new ones.
TEST_F(SceneCycle, AnEmptySceneAfterOthersKeepsNothingTheyNamed) {
  const fs::path empty = save(dir / "empty.vexa");
  std::vector<fs::path> scenes;
  for (int i = 0; i < 10; ++i) scenes.push_back(sceneMake(i));
  open(empty);
  const tKept before = tKept::now();

  // Each scene names its own: a folder on the search path, events.
  open(scenes[0]);
  const tKept during = tKept::now();
  EXPECT_EQ(during.paths.size(), before.paths.size() + 1);
  EXPECT_TRUE(ofCycle(during.paths.back()));
  EXPECT_TRUE(std::any_of(during.events.begin(), during.events.end(), ofCycle));

  std::vector<tKept> cycles;
  for (int cycle = 0; cycle < 2; ++cycle) {
    for (const fs::path& scene : scenes) open(scene);
    open(empty);
    cycles.push_back(tKept::now());
  }
  for (const tKept& after : cycles) {
    EXPECT_EQ(after.paths, before.paths);
    for (const std::string& event : after.events) EXPECT_FALSE(ofCycle(event)) << event;
    EXPECT_EQ(after.listeners, before.listeners);
  }
  EXPECT_EQ(cycles[1].nodeIds, cycles[0].nodeIds);
}

// A folder that a scene's action adds goes with the scene, whichever way it
// goes; one the user adds stays, whether the user added it before the
// scene's action did or after.
TEST_F(SceneCycle, TheSearchPathKeepsWhatTheUserAdded) {
  const fs::path empty = save(dir / "empty.vexa");
  const fs::path scene = dir / "scene";
  for (const fs::path& folder : {scene / "textures", scene / "sounds"}) fs::create_directories(folder);
  atStart("appdiradd", "textures");
  atStart("appdiradd", "sounds");
  const fs::path a = save(scene / "a.vexa");
  Util::cFileManager* files = Util::cFileManager::instance();
  // Search paths end in a separator: '/' or the '\\' the file manager adds.
  auto searched = [files](const fs::path& folder) {
    for (int i = 0; i < files->pathCount(); ++i)
      if (std::string path = files->path(i); path.substr(0, path.size() - 1) == folder.string()) return true;
    return false;
  };
  // As the scene's actions add them, ending in '/'.
  auto userAdds = [](const fs::path& folder) {
    cRefPtr<Util::cContext> context(new Util::cContext);
    commandWith("appdiradd", {(folder / "").string()})->execute(context, nullptr);
  };

  userAdds(scene / "sounds");
  open(a);
  EXPECT_TRUE(searched(scene / "textures"));
  userAdds(scene / "textures");
  open(empty);
  EXPECT_TRUE(searched(scene / "textures")) << "added by the user after the scene";
  EXPECT_TRUE(searched(scene / "sounds")) << "added by the user before the scene";

  for (const char* folder : {"textures", "sounds"}) files->pathRemove((scene / folder / "").c_str());
  open(a);
  EXPECT_TRUE(searched(scene / "textures") && searched(scene / "sounds"));
  app.sceneDestroy();
  EXPECT_FALSE(searched(scene / "textures") || searched(scene / "sounds")) << "gone with the destroyed scene";
}

}  // namespace
}  // namespace Tarnwick::Test
