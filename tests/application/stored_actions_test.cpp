// What the actions a scene file holds may do, tried as a user meets them:
// scene files made with the engine's own calls (as the demo scene is), whose
// time events, pick listeners and node files run the built-in commands with
// text arguments, opened by the application on a virtual clock and played
// frame by frame. Saves stay in the viewer's folder, the search path grows
// only inside the scene's folder, timelines that arrive with a load play
// from then on, a scene that merges itself stays bounded, and a failed load
// keeps the loaded file; the same commands run by the user write as told.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "scene/core/node_dummy.h"
#include "scene/core/node_merged_scene.h"
#include "scene/core/scene.h"
#include "scene/core/stored_actions.h"
#include "scene/geometry/node_collision.h"
#include "scene/navigation/picker.h"
#include "tests/application/application_access.h"
#include "tests/application/stored_command.h"
#include "tests/support/debug_capture.h"
#include "tests/support/recording_renderer.h"
#include "util/event/action.h"
#include "util/event/builtin.h"
#include "util/object/component.h"
#include "util/object/connection.h"
#include "util/store/file_manager.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using Util::cRefPtr;
using A = cApplicationAccess;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Adds a listener to an event.
void listen(Util::cEvent* event, cRefPtr<Util::cAction> action) { event->add(action, nullptr); }

// Runs a command directly, as the user's console line or the host would.
void commandRun(const char* name, const std::vector<std::string>& arguments) {
  cRefPtr<Util::cContext> context(new Util::cContext);
  commandWith(name, arguments)->execute(context, nullptr);
  EXPECT_FALSE(context->error()) << name << ": " << context->errorText();
}

// The singleton on its default scene, drawing into a recording renderer's
// target (the update runs only with one), on a virtual clock, with the
// user's data folder in a temporary folder.
class StoredActions : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cScene::current(), nullptr);
    char pattern[] = "/tmp/tw_stored_actions_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = fs::path(pattern);
    ASSERT_EQ(setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1), 0);
    saves = dir / "data/Tarnwick/Saves";
    clock.install();
    app.defaultSceneCreate(1.0f);
    renderer = new cRecordingRenderer;
    renderer->targetCreate(target, nullptr, Base::cBounds2<int>({0, 0}, {64, 64}), false);
    A::target(app) = target;
  }
  void TearDown() override {
    made_.clear();
    A::target(app) = nullptr;
    target = nullptr;
    renderer = nullptr;
    for (cPicker* picker : std::vector<cPicker*>(app.pickHandlers())) app.pickHandlerRemove(picker);
    app.sceneDestroy();
    cScene::currentSet(nullptr);
    Util::cFileManager* files = Util::cFileManager::instance();
    for (int i = files->pathCount(); i-- > 0;)
      if (std::string(files->path(i)).starts_with(dir.string())) files->pathRemove(files->path(i));
    clock.uninstall();
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(dir);
  }

  // `n` frame updates, `ms` apart.
  void frames(int n, int ms = 20) {
    for (int i = 0; i < n; ++i) {
      clock.advanceMs(uint64_t(ms));
      app.update();
    }
  }

  // Held by the program until the scene is saved, as the file holds it
  // once it is loaded.
  template <class T>
  T* keep(T* component) {
    made_.emplace_back(component);
    return component;
  }

  // A free-running timeline looping over 2 s whose output a node under
  // Content-Root follows, so that every frame pulls it.
  cTimeline* ticking(const char* name) {
    cTimeline* t = keep(new cTimeline(name));
    t->outSet(Base::tTime(2000u));
    t->freeRunningSet(true);
    cNode* follower = keep(new cNodeDummy((std::string(name) + "-Follower").c_str()));
    follower->parentSet(app.contentRoot());
    new Util::cConnectionCopy(follower->attributeValue("animationTime"), t->attributeValue("output"));
    return t;
  }

  // The open scene saved by the program (as told) and opened by the host;
  // what the program made goes, and only what the file holds plays.
  void saveAndOpen(const fs::path& file) {
    ASSERT_TRUE(app.sceneSave(file.c_str(), nullptr));
    made_.clear();
    ASSERT_TRUE(app.sceneLoadFile(file.c_str(), nullptr));
  }
  void saveAndRenew(const fs::path& file) {
    ASSERT_TRUE(app.sceneSave(file.c_str(), nullptr));
    made_.clear();
    app.sceneDestroy();
    app.defaultSceneCreate(1.0f);
  }

  cRefPtr<cNodePick> pickNamed(const char* name) {
    return cRefPtr<cNodePick>(dynamic_cast<cNodePick*>(cScene::current()->componentFind(name).get()));
  }

  cApplication& app = cApplication::instance();
  Platform::cVirtualClock clock{1000ull * 1000000ull};
  cRefPtr<cRecordingRenderer> renderer;
  cRefPtr<Renderer::cTarget> target;
  fs::path dir, saves;

 private:
  std::vector<cRefPtr<cSceneComponent>> made_;
};

// Where a save is asked to land outside the viewer's folder, and the name
// it lands under in the viewer's folder.
struct tOutside {
  fs::path file;      // what must stay as it is
  std::string asked;  // the name the action gives
  std::string saved;  // the name it lands under in the viewer's folder
};

TEST_F(StoredActions, SavesOfTimeEventsAndPickListenersLandInTheViewersFolder) {
  fs::create_directories(dir / "out/sub");
  // Each command from each source (a time event, a pick listener, a
  // connection's action), at an absolute path, a "../" path and a planted
  // link.
  std::vector<std::pair<tOutside, std::string>> rows;  // target, magic of the saved file
  cTimeline* timeline = ticking("Clock");
  cNodePick* pick = keep(new cNodePick("Pick"));
  pick->parentSet(app.contentRoot());
  cNode* saved = keep(new cNodeDummy("Saved-Node"));
  saved->parentSet(app.contentRoot());
  int at = 100;
  for (const char* source : {"time", "pick", "connection"}) {
    for (const char* command : {"appsave", "nodesave"}) {
      for (const char* form : {"absolute", "dotdot", "link"}) {
        const std::string name = std::string(source) + "-" + command + "-" + form;
        tOutside o{dir / "out" / name, (dir / "out" / name).string(), name};
        if (std::string(form) == "dotdot") o.asked = (dir / "out/sub/.." / name).string();
        if (std::string(form) == "link") {
          fs::create_symlink(o.file, dir / "out" / (name + ".lnk"));
          o.asked = (dir / "out" / (name + ".lnk")).string();
          o.saved = name + ".lnk";
        }
        writeAll(o.file, "precious\n");
        fs::permissions(o.file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const bool scene = std::string(command) == "appsave";
        cRefPtr<Util::cAction> action = scene ? commandWith(command, {o.asked})
                                              : commandWith(command, {"Saved-Node", o.asked});
        if (std::string(source) == "time") {
          timeline->timeEvent(0, at += 50)->add(action, nullptr);
        } else if (std::string(source) == "pick") {
          pick->eventPickOn()->add(action, nullptr);
        } else {
          // Run at every update of the node that holds it.
          cRefPtr<Util::cConnectionAction> connection(new Util::cConnectionAction);
          connection->values() = {saved->attributeValue("animationTime")};
          connection->actionSet(action);
          saved->connectionAdd(connection.get());
        }
        rows.push_back({o, scene ? "QODF" : "MGES"});
      }
    }
  }
  // Names that name no file are refused.
  for (const char* none : {"", ".", ".."}) listen(timeline->timeEvent(0, at += 50), commandWith("appsave", {none}));
  saveAndOpen(dir / "scene.vexa");

  cDebugCapture log;
  frames(40);  // 800 ms: every time event once
  const cRefPtr<cNodePick> loaded = pickNamed("Pick");
  ASSERT_TRUE(loaded);
  loaded->eventPickOn()->fireEmpty();
  for (const char* none : {"\"\"", "\".\"", "\"..\""})
    EXPECT_TRUE(log.has(std::string("may not save ") + none + ": it names no file")) << none;

  for (const auto& [o, magic] : rows) {
    SCOPED_TRACE(o.asked);
    EXPECT_EQ(readAll(o.file), "precious\n") << "the file outside is untouched";
    EXPECT_EQ(fs::status(o.file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (o.saved.ends_with(".lnk")) EXPECT_TRUE(fs::is_symlink(dir / "out" / o.saved)) << "the link stays";
    EXPECT_EQ(readAll(saves / o.saved).substr(0, 4), magic) << "saved in the viewer's folder under the plain name";
  }
  EXPECT_EQ(fs::status(saves).permissions(), fs::perms::owner_all);
  EXPECT_EQ(std::distance(fs::directory_iterator(saves), fs::directory_iterator()), ptrdiff_t(rows.size()))
      << "no temporary file is left";
}

TEST_F(StoredActions, TheUserAndTheHostSaveWhereTheyAreTold) {
  fs::create_directories(dir / "out");
  cRefPtr<cNode> node(new cNodeDummy("Saved-Node"));
  node->parentSet(app.contentRoot());
  writeAll(dir / "out/linked", "precious\n");
  fs::create_symlink(dir / "out/linked", dir / "out/link");
  const struct {
    const char* command;
    std::vector<std::string> arguments;
    fs::path written;
    const char* magic;
  } rows[] = {
      {"appsave", {(dir / "out/scene.vexa").string()}, dir / "out/scene.vexa", "QODF"},
      {"nodesave", {"Saved-Node", (dir / "out/node.seg").string()}, dir / "out/node.seg", "MGES"},
      {"appsave", {(dir / "out/link").string()}, dir / "out/linked", "QODF"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    commandRun(row.command, row.arguments);
    EXPECT_EQ(readAll(row.written).substr(0, 4), row.magic);
  }
  EXPECT_TRUE(fs::is_symlink(dir / "out/link")) << "saved through the link, which stays";
  ASSERT_TRUE(app.sceneSave((dir / "out/host.vexa").c_str(), nullptr));
  EXPECT_EQ(readAll(dir / "out/host.vexa").substr(0, 4), "QODF");
  EXPECT_FALSE(fs::exists(saves)) << "nothing went to the viewer's folder";
}

// A node file whose own timeline saves, loaded by the scene's "nodeload":
// its actions run within the same bounds.
TEST_F(StoredActions, ANodeFileLoadedByAStoredActionSavesInTheViewersFolder) {
  fs::create_directories(dir / "out");
  writeAll(dir / "out/precious", "precious\n");
  {
    cRefPtr<cNode> carrier(new cNodeDummy("Carrier"));
    carrier->parentSet(app.contentRoot());
    cRefPtr<cTimeline> t(new cTimeline("Carried"));
    t->outSet(Base::tTime(2000u));
    t->freeRunningSet(true);
    new Util::cConnectionCopy(carrier->attributeValue("animationTime"), t->attributeValue("output"));
    cRefPtr<Util::cAction> save = commandWith("nodesave", {"Carrier", (dir / "out/precious").string()});
    t->timeEvent(0, 100)->add(save, nullptr);
    ASSERT_TRUE(cNode::save(carrier.get(), (dir / "carrier.seg").c_str()));
    carrier->parentSet(nullptr);
  }
  cRefPtr<Util::cAction> load = commandWith("nodeload", {"Content-Root", (dir / "carrier.seg").string()});
  ticking("Clock")->timeEvent(0, 100)->add(load, nullptr);
  saveAndOpen(dir / "scene.vexa");

  frames(20);  // 400 ms: the node arrives at 100 ms, its event fires 100 ms on
  ASSERT_TRUE(cScene::current()->componentFind("Carrier")) << "the stored nodeload loaded the node file";
  EXPECT_EQ(readAll(dir / "out/precious"), "precious\n");
  EXPECT_EQ(readAll(saves / "precious").substr(0, 4), "MGES");
}

// Counts the lines "actiontest" writes for one tag.
size_t firings(const cDebugCapture& log, const std::string& tag) {
  size_t n = 0;
  const std::string text = log.text();
  for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++n;
  return n;
}

// Scene B's looping timeline fires at 500 ms of every 2 s. Opened after
// the clock ran an hour (by scene A's time event, or by the host), it plays
// from the moment it arrives: its first update fires it at most once, and
// its time is what passed since then.
TEST_F(StoredActions, ATimelineThatArrivesWithALoadPlaysFromThen) {
  listen(ticking("B-Clock")->timeEvent(0, 500), commandWith("actiontest", {"B-fired"}));
  saveAndRenew(dir / "b.vexa");
  cTimeline* a = ticking("A-Clock");
  a->loopSet(false);
  listen(a->timeEvent(0, 500), commandWith("appload", {(dir / "b.vexa").string()}));
  saveAndOpen(dir / "a.vexa");

  for (const bool byHost : {false, true}) {
    SCOPED_TRACE(byHost ? "opened by the host" : "opened by scene A");
    clock.advanceMs(3600 * 1000);
    cDebugCapture log;
    if (byHost) {
      ASSERT_TRUE(app.sceneLoadFile((dir / "b.vexa").c_str(), nullptr));
      frames(1);
    } else {
      frames(30);  // A's event at 500 ms loads B at the end of that frame
    }
    ASSERT_EQ(app.loadedFile(), (dir / "b.vexa").string());
    frames(1);
    EXPECT_LE(firings(log, "B-fired"), 1u);
    cRefPtr<cTimeline> b;
    for (const cRefPtr<cTimeline>& t : app.scene()->timelines())
      if (t->nameString() == "B-Clock") b = t;
    ASSERT_TRUE(b);
    EXPECT_LE(uint32_t(b->output()), 100u) << "it played the frames since it arrived";
    frames(100);  // 2 s more: one passage of 500 ms
    EXPECT_EQ(firings(log, "B-fired"), 1u);
  }
}

// A scene whose looping time event merges the scene itself: every merge
// brings the event again, yet the merges stop at the bound.
TEST_F(StoredActions, ASceneThatMergesItselfStaysBounded) {
  listen(ticking("Clock")->timeEvent(0, 100), commandWith("sceneadd", {(dir / "self.vexa").string()}));
  saveAndOpen(dir / "self.vexa");
  auto merged = [this] {
    int n = 0;
    for (const cRefPtr<cNode>& child : app.scene()->world()->children())
      n += dynamic_cast<cNodeMergedScene*>(child.get()) != nullptr;
    return n;
  };
  frames(120, 100);  // 12 s: the merges double every 2 s until the bound
  EXPECT_EQ(merged(), kStoredAddsMax);
  frames(40, 100);
  EXPECT_EQ(merged(), kStoredAddsMax);
  // The user may still merge.
  commandRun("sceneadd", {(dir / "self.vexa").string()});
  EXPECT_EQ(merged(), kStoredAddsMax + 1);
}

TEST_F(StoredActions, AScenesSearchPathGrowsOnlyInsideItsFolder) {
  for (const char* folder : {"scenes/textures", "scenes/more", "elsewhere"}) fs::create_directories(dir / folder);
  fs::create_directory_symlink(dir / "elsewhere", dir / "scenes/away");
  cTimeline* timeline = ticking("Clock");
  const struct {
    std::string asked;
    std::string added;  // empty when refused
  } rows[] = {
      {"textures", (dir / "scenes/textures/").string()},
      {(dir / "scenes/more").string(), (dir / "scenes/more/").string()},
      {"../elsewhere", ""},
      {(dir / "elsewhere").string(), ""},
      {"away", ""},
  };
  int at = 100;
  for (const auto& row : rows) listen(timeline->timeEvent(0, at += 50), commandWith("appdiradd", {row.asked}));
  saveAndOpen(dir / "scenes/scene.vexa");
  frames(30);

  Util::cFileManager* files = Util::cFileManager::instance();
  // Search paths end in a separator, '/' or the '\\' the file manager adds.
  auto searched = [files](std::string folder) {
    folder.pop_back();
    for (int i = 0; i < files->pathCount(); ++i)
      if (std::string path = files->path(i); path.substr(0, path.size() - 1) == folder) return true;
    return false;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.asked);
    if (!row.added.empty()) EXPECT_TRUE(searched(row.added));
  }
  EXPECT_FALSE(searched((dir / "elsewhere/").string()));
  for (int i = 0; i < files->pathCount(); ++i)
    EXPECT_TRUE(std::string(files->path(i)).find("elsewhere") == std::string::npos) << files->path(i);

  // Read from memory, the same actions have no folder to stay in.
  files->pathRemove((dir / "scenes/textures/").c_str());
  const std::string bytes = readAll(dir / "scenes/scene.vexa");
  ASSERT_TRUE(app.sceneLoadMemory(bytes.data(), bytes.size(), nullptr));
  frames(30);
  EXPECT_FALSE(searched((dir / "scenes/textures/").string()));

  // The user adds any folder.
  commandRun("appdiradd", {(dir / "elsewhere").string()});
  EXPECT_TRUE(searched((dir / "elsewhere/").string()));
}

// Snapshot recording grows by a snapshot every frame: one a scene's action
// starts ends at its bound. The update trace pauses a second in every
// component's update: a scene's action does not start it; the user does.
TEST_F(StoredActions, RecordingEndsAtItsBoundAndTheUpdateTraceIsTheUsers) {
  cTimeline* timeline = ticking("Clock");
  timeline->loopSet(false);
  listen(timeline->timeEvent(0, 100), commandWith("snapcapture", {}));
  listen(timeline->timeEvent(0, 200), commandWith("updatetraceon", {}));
  saveAndOpen(dir / "scene.vexa");
  frames(20);
  EXPECT_TRUE(app.snapshotRecording());
  EXPECT_FALSE(Util::updateTrace());
  frames(int(cApplication::kSceneSnapshotsMax), 8);
  EXPECT_FALSE(app.snapshotRecording());
  EXPECT_EQ(app.snapshots().size(), cApplication::kSceneSnapshotsMax);
  A::recordingStop(app);
  commandRun("snapcapture", {});
  frames(int(cApplication::kSceneSnapshotsMax) + 1, 8);
  EXPECT_TRUE(app.snapshotRecording()) << "the user's recording has no bound";
  A::recordingStop(app);
}

TEST_F(StoredActions, ALoadThatFailsKeepsTheLoadedFile) {
  saveAndOpen(dir / "good.vexa");
  writeAll(dir / "garbage.vexa", "not a scene file at all");
  const std::string garbage = readAll(dir / "garbage.vexa");
  for (const fs::path& bad : {dir / "missing.vexa", dir / "garbage.vexa"}) {
    EXPECT_FALSE(app.sceneLoadFile(bad.c_str(), nullptr));
    EXPECT_EQ(app.loadedFile(), (dir / "good.vexa").string()) << bad;
  }
  EXPECT_FALSE(app.sceneLoadMemory(garbage.data(), garbage.size(), nullptr));
  EXPECT_EQ(app.loadedFile(), (dir / "good.vexa").string());
}

// Writes the scene-file fuzz target's seed of a scene whose time event,
// pick listener and connection run the commands above:
// --gtest_also_run_disabled_tests --gtest_filter=*WriteSceneFileSeed.
TEST_F(StoredActions, DISABLED_WriteSceneFileSeed) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  cTimeline* timeline = ticking("Clock");
  cNodePick* pick = keep(new cNodePick("Pick"));
  pick->parentSet(app.contentRoot());
  cNode* node = keep(new cNodeDummy("Node"));
  node->parentSet(app.contentRoot());
  const std::vector<cRefPtr<Util::cAction>> actions = {
      commandWith("appsave", {"/tmp/precious"}),          commandWith("nodesave", {"Node", "../node.seg"}),
      commandWith("nodeload", {"Content-Root", "node.seg"}), commandWith("sceneadd", {"/tmp/self.vexa"}),
      commandWith("appload", {"../other.vexa"}),           commandWith("appdiradd", {"../.."}),
  };
  int at = 0;
  for (cRefPtr<Util::cAction> action : actions) {
    timeline->timeEvent(0, at += 100)->add(action, nullptr);
    pick->eventPickOn()->add(action, nullptr);
  }
  cRefPtr<Util::cConnectionAction> connection(new Util::cConnectionAction);
  connection->values() = {node->attributeValue("animationTime")};
  connection->actionSet(actions[0]);
  node->connectionAdd(connection.get());
  app.publishFileCompressedSet(false);
  ASSERT_TRUE(app.sceneSave((fs::path(source) / "fuzz/scene_file/corpus/stored_actions").c_str(), nullptr));
  app.publishFileCompressedSet(true);
}

}  // namespace
}  // namespace Tarnwick::Test
