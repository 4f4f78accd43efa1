// What the actions a scene file holds may do, tried as a user meets them:
// scene files made with the engine's own calls (as the demo scene is), whose
// time events, pick listeners and node files run the built-in commands with
// text arguments, opened by the application on a virtual clock and played
// frame by frame. Saves stay in the viewer's folder, within its quota
// whatever chain of loads asks for them, the search path grows only inside
// the scene's folder, timelines that arrive with a load play from then on,
// a scene that merges itself stays bounded, and a failed load keeps the
// loaded file; the same commands run by the user write as told.
#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/console_view_memory.h"
#include "platform/system/clock.h"
#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "scene/core/node_dummy.h"
#include "scene/core/node_merged_scene.h"
#include "scene/core/scene.h"
#include "scene/core/scene_ledger.h"
#include "scene/core/stored_actions.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "scene/material/texture_text.h"
#include "scene/navigation/picker.h"
#include "scene/node/node_debug.h"
#include "scene/node/node_label.h"
#include "scene/node/node_surroundings.h"
#include "scene/node/scene_snapshot.h"
#include "scene/node/sprite.h"
#include "scene/node/user_interface.h"
#include "tests/application/application_access.h"
#include "tests/application/scene_play.h"
#include "tests/application/stored_command.h"
#include "tests/support/child_process.h"
#include "tests/support/sanitizer.h"
#include "tests/support/debug_capture.h"
#include "tests/support/recording_renderer.h"
#include "util/console/command_console.h"
#include "tests/support/stream_bytes.h"
#include "util/event/action.h"
#include "util/event/builtin.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/object/component.h"
#include "util/object/connection.h"
#include "util/store/file_deflate.h"
#include "util/store/file_manager.h"
#include "util/store/store.h"
#include "util/system/log.h"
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

// The scene player's, with the helpers of stored actions.
class StoredActions : public ScenePlay {
 protected:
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

  // A node file of the node `name`, whose own timeline (looping over 2 s,
  // pulled by the node) runs `action` at 100 ms, if any.
  void nodeFileWrite(const fs::path& file, const char* name, cRefPtr<Util::cAction> action) {
    cRefPtr<cNode> node(new cNodeDummy(name));
    node->parentSet(app.contentRoot());
    cRefPtr<cTimeline> t(new cTimeline((std::string(name) + "-Clock").c_str()));
    t->outSet(Base::tTime(2000u));
    t->freeRunningSet(true);
    new Util::cConnectionCopy(node->attributeValue("animationTime"), t->attributeValue("output"));
    if (action) listen(t->timeEvent(0, 100), action);
    ASSERT_TRUE(cNode::save(node.get(), file.c_str()));
    node->parentSet(nullptr);
  }

  // `entries` properties of 8,000 bytes: a scene's bulk.
  void bulk(int entries) {
    for (int i = 0; i < entries; ++i)
      app.properties()["Bulk-" + std::to_string(i)] = std::to_string(i) + std::string(7990, char('a' + i % 26));
  }

  // The open scene saved as `file` in few bytes: stored compressed while
  // its "publishFileCompressed" says off, so what it saves is plain. The
  // scene is renewed.
  void compressedWrite(const fs::path& file) {
    app.publishFileCompressedSet(false);
    saveAndRenew(dir / "plain.vexa");
    app.publishFileCompressedSet(true);
    app.properties().clear();
    const std::string plain = readAll(dir / "plain.vexa");
    fs::remove(dir / "plain.vexa");
    cRefPtr<Util::cFile> out = Util::cFileManager::instance()->open(file.c_str(), Util::cStore::eOpenWrite, 0);
    ASSERT_TRUE(out);
    out->write("QODF", 4);
    out->write(plain.data() + 4, 4);
    cRefPtr<Util::cFile> deflate = Util::cFileDeflate::create(out);
    ASSERT_TRUE(deflate->write(plain.data() + 8, unsigned(plain.size() - 8)) && deflate->flush());
  }

  // A scene file of few bytes whose saves are big: `entries` properties of
  // 8,000 bytes, a time event at 100 ms that saves under each of `names`,
  // and a connection that saves `everyUpdate` at each update (none when
  // empty), which a time event at `reloadMs` loads again (none at 0). The
  // scene is renewed.
  void savingSceneWrite(const fs::path& file, int entries, const std::vector<std::string>& names,
                        const std::string& everyUpdate, int reloadMs = 0) {
    bulk(entries);
    cTimeline* timeline = ticking("Saver");
    timeline->loopSet(false);
    for (const std::string& name : names) listen(timeline->timeEvent(0, 100), commandWith("appsave", {name}));
    if (!everyUpdate.empty()) {
      cNode* node = keep(new cNodeDummy("Saving"));
      node->parentSet(app.contentRoot());
      cRefPtr<Util::cConnectionAction> connection(new Util::cConnectionAction);
      connection->values() = {node->attributeValue("animationTime")};
      connection->actionSet(commandWith("appsave", {everyUpdate}));
      node->connectionAdd(connection.get());
      if (reloadMs) listen(timeline->timeEvent(0, reloadMs), commandWith("appload", {everyUpdate}));
    }
    compressedWrite(file);
  }

  // The chain a user found: a node holding a texture of 4 MiB, which the
  // scene's time events save as "carrier.seg" and load 32 times (one a
  // frame); then the scene saves itself as "next.vexa" and loads that,
  // whose copy of the events does the same. A file of a few KB.
  void chainSceneWrite(const fs::path& file) {
    cRefPtr<Util::cImage> image;
    Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8A8, Base::cBounds2<int>({0, 0}, {1024, 1024}));
    Util::cImageRaster& raster = image->raster(0, 0);
    std::fill_n(raster.data(), raster.byteSize(), uint8_t(0x5A));
    cTextureBitmap* texture = keep(new cTextureBitmap("Carrier-Texture"));
    texture->bitmapSet(image);
    texture->formatSet(cTexture::eKind2D, 5, 1024, 1024, 0);
    c2Dsprite* sprite = keep(new c2Dsprite("Carrier-Sprite"));
    sprite->framesSet({{cRefPtr<cTextureBitmap>(texture)}});
    cNodeRPC* carrier = keep(new cNodeRPC("Carrier"));
    carrier->spriteSet(cRefPtr<c2Dsprite>(sprite));
    carrier->parentSet(app.contentRoot());
    cTimeline* chain = ticking("Chain");
    chain->loopSet(false);
    listen(chain->timeEvent(0, 100), commandWith("nodesave", {"Carrier", "carrier.seg"}));
    for (int i = 0; i < 32; ++i)
      listen(chain->timeEvent(0, 120 + 20 * i), commandWith("nodeload", {"Content-Root", "carrier.seg"}));
    listen(chain->timeEvent(0, 800), commandWith("appsave", {"next.vexa"}));
    listen(chain->timeEvent(0, 820), commandWith("appload", {"next.vexa"}));
    compressedWrite(file);
  }

  cRefPtr<cNodePick> pickNamed(const char* name) {
    return cRefPtr<cNodePick>(dynamic_cast<cNodePick*>(cScene::current()->componentFind(name).get()));
  }

  // A sprite node whose one frame is a black texture of width x height
  // pixels, 4 bytes each, which the node file and the scene file hold
  // whole.
  cNode* heavy(const char* name, int width, int height) {
    cRefPtr<Util::cImage> image;
    Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8A8, Base::cBounds2<int>({0, 0}, {width, height}));
    if (!image) return nullptr;
    image->raster(0, 0).clear();
    cRefPtr<cTextureBitmap> texture(new cTextureBitmap((std::string(name) + "-Texture").c_str()));
    texture->formatSet(cTexture::eKind2D, Util::ePixelFormatB8G8R8A8, unsigned(width), unsigned(height), 0);
    texture->bitmapSet(image);
    cRefPtr<c2Dsprite> sprite(new c2Dsprite((std::string(name) + "-Sprite").c_str()));
    sprite->framesSet({{texture}});
    cNodeRPC* node = keep(new cNodeRPC(name));
    node->spriteSet(sprite);
    node->parentSet(app.contentRoot());
    return node;
  }

  // The scene of a few KB that fans out: a node holding a 4 MiB texture,
  // saved by a time event as 8 node files in the viewer's folder, each
  // loaded 32 times, 16 loads at each of 16 time events 20 ms apart. It is
  // stored compressed; the scene is renewed.
  static constexpr uint64_t kHeavyBytes = uint64_t(4) << 20;
  void fanOutSceneWrite(const fs::path& file) {
    ASSERT_TRUE(heavy("Heavy", 1024, 1024));
    cTimeline* timeline = ticking("Fan");
    timeline->loopSet(false);
    auto name = [](int i) { return "heavy-" + std::to_string(i % 8) + ".seg"; };
    for (int i = 0; i < 8; ++i) listen(timeline->timeEvent(0, 100), commandWith("nodesave", {"Heavy", name(i)}));
    for (int event = 0; event < 16; ++event)
      for (int i = 0; i < 16; ++i)
        listen(timeline->timeEvent(0, 200 + 20 * event),
               commandWith("nodeload", {"Content-Root", name(16 * event + i)}));
    app.publishFileCompressedSet(true);
    saveAndRenew(file);
  }

  // A node file of `node` (a root, not in the scene), loaded by a new
  // scene's time events under Content-Root as often as one file may be, 16
  // at each of two events; the scene is opened and plays until they ran.
  void nodeLoadsPlay(const fs::path& file, cRefPtr<cNode> node) {
    ASSERT_TRUE(cNode::save(node.get(), file.c_str()));
    node = nullptr;
    renew();
    cTimeline* timeline = ticking("Loads");
    timeline->loopSet(false);
    for (int i = 0; i < kStoredNodeLoadsSameFileMax; ++i)
      listen(timeline->timeEvent(0, 100 + 20 * (i / kStoredAddsPerUpdateMax)),
             commandWith("nodeload", {"Content-Root", file.string()}));
    saveAndOpen(dir / "loads.vexa");
    frames(10);
  }

  // The bytes of the pixels the scene's bitmap textures hold.
  uint64_t textureBytes() {
    uint64_t bytes = 0;
    for (const cRefPtr<cTexture>& texture : app.scene()->textures())
      if (auto* bitmap = dynamic_cast<cTextureBitmap*>(texture.get()); bitmap && bitmap->bitmap())
        bytes += bitmap->bitmap()->raster(0, 0).byteSize();
    return bytes;
  }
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
    if (o.saved.ends_with(".lnk")) {
      EXPECT_TRUE(fs::is_symlink(dir / "out" / o.saved)) << "the link stays";
    }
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
  nodeFileWrite(dir / "carrier.seg", "Carrier", commandWith("nodesave", {"Carrier", (dir / "out/precious").string()}));
  cRefPtr<Util::cAction> load = commandWith("nodeload", {"Content-Root", (dir / "carrier.seg").string()});
  ticking("Clock")->timeEvent(0, 100)->add(load, nullptr);
  saveAndOpen(dir / "scene.vexa");

  frames(20);  // 400 ms: the node arrives at 100 ms, its event fires 100 ms on
  ASSERT_TRUE(cScene::current()->componentFind("Carrier")) << "the stored nodeload loaded the node file";
  EXPECT_EQ(readAll(dir / "out/precious"), "precious\n");
  EXPECT_EQ(readAll(saves / "precious").substr(0, 4), "MGES");
}

// Counts the lines "actiontest" writes for one tag.
size_t firings(const cDebugCapture& log, const std::string& tag) { return log.count(tag); }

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

// The merged-scene nodes under the world, by the file they came from.
std::map<std::string, int> mergedBySource(cApplication& app) {
  std::map<std::string, int> merged;
  for (const cRefPtr<cNode>& child : app.scene()->world()->children())
    if (auto* node = dynamic_cast<cNodeMergedScene*>(child.get())) ++merged[node->source()];
  return merged;
}

int nodesNamed(cApplication& app, const std::string& name) {
  int n = 0;
  for (const cRefPtr<cNode>& node : app.scene()->nodes()) n += node->nameString() == name;
  return n;
}

// Scenes that add parts, one after another: 40 part files merged by time
// events while the scene merges itself; a file B merged every 2 s whose
// actions merge B and the scene again; 20 node files loaded at one event
// while a node file loads itself; one node file loaded every 200 ms.
// Distinct parts all arrive; what would grow stops at its bound.
TEST_F(StoredActions, MergesAndNodeLoadsAreBoundedWhereTheyGrow) {
  fs::create_directories(dir / "parts");
  keep(new cNodeDummy("Part-Content"))->parentSet(app.contentRoot());
  saveAndRenew(dir / "part.vexa");
  nodeFileWrite(dir / "burst.seg", "Burst-Node", nullptr);
  nodeFileWrite(dir / "part.seg", "Node-Part", commandWith("nodeload", {"Content-Root", (dir / "part.seg").string()}));
  auto copy = [this](const char* from, const std::string& name) {
    fs::copy_file(dir / from, dir / "parts" / name);
    return (dir / "parts" / name).string();
  };
  const std::string self = (dir / "self.vexa").string(), b = (dir / "b.vexa").string();

  {
    SCOPED_TRACE("40 parts one after another, and the scene into itself");
    cTimeline* parts = ticking("Parts");
    parts->loopSet(false);
    parts->outSet(Base::tTime(4000u));
    std::vector<std::string> p;
    for (int i = 0; i < 40; ++i) {
      p.push_back(copy("part.vexa", "p" + std::to_string(i) + ".vexa"));
      listen(parts->timeEvent(0, 100 + 50 * i), commandWith("sceneadd", {p.back()}));
    }
    listen(parts->timeEvent(0, 300), commandWith("sceneadd", {self}));
    saveAndOpen(self);
    frames(600, 100);  // each merge starts the timelines again
    std::map<std::string, int> merged = mergedBySource(app);
    for (const std::string& part : p) EXPECT_EQ(merged[part], 1) << part;
    EXPECT_EQ(merged[self], 0);
    // The user may still merge anything.
    commandRun("sceneadd", {self});
    EXPECT_EQ(mergedBySource(app)[self], 1);
    saveAndRenew(dir / "done.vexa");
  }
  {
    SCOPED_TRACE("A merges B, which merges B and A");
    cTimeline* bClock = ticking("B-Clock");
    for (const std::string& file : {self, b}) listen(bClock->timeEvent(0, 500), commandWith("sceneadd", {file}));
    saveAndRenew(b);
    listen(ticking("A-Clock")->timeEvent(0, 500), commandWith("sceneadd", {b}));
    saveAndOpen(self);
    frames(100, 100);
    std::map<std::string, int> merged = mergedBySource(app);
    EXPECT_EQ(merged[b], 1);
    EXPECT_EQ(merged[self], 0);
    saveAndRenew(dir / "done.vexa");
  }
  {
    SCOPED_TRACE("20 node files at one event, and a node file into itself");
    cTimeline* loads = ticking("Loads");
    loads->loopSet(false);
    for (int i = 0; i < 20; ++i)
      listen(loads->timeEvent(0, 100),
             commandWith("nodeload", {"Content-Root", copy("burst.seg", "n" + std::to_string(i) + ".seg")}));
    listen(loads->timeEvent(0, 300), commandWith("nodeload", {"Content-Root", (dir / "part.seg").string()}));
    saveAndOpen(self);
    for (int i = 0; i < 20 && nodesNamed(app, "Burst-Node") == 0; ++i) frames(1);
    EXPECT_EQ(nodesNamed(app, "Burst-Node"), kStoredAddsPerUpdateMax) << "as many as one update runs";
    frames(1);
    EXPECT_EQ(nodesNamed(app, "Burst-Node"), 20) << "the others in the next";
    frames(100, 100);  // the node file's own event comes every 2 s
    EXPECT_EQ(nodesNamed(app, "Burst-Node"), 20);
    EXPECT_EQ(nodesNamed(app, "Node-Part"), 1);
    saveAndRenew(dir / "done.vexa");
  }
  {
    SCOPED_TRACE("one node file every 200 ms");
    cTimeline* again = ticking("Again");
    again->outSet(Base::tTime(200u));
    listen(again->timeEvent(0, 100), commandWith("nodeload", {"Content-Root", (dir / "burst.seg").string()}));
    saveAndOpen(self);
    frames(100, 100);  // 50 passages
    EXPECT_EQ(nodesNamed(app, "Burst-Node"), kStoredNodeLoadsSameFileMax);
  }
}

// The saves a stored action made of `name`.
size_t savesOf(const cDebugCapture& log, const std::string& name) {
  return firings(log, "saves \"" + name);
}

size_t filesIn(const fs::path& folder) {
  return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// What a folder holds: its names and their sizes (-1 for what is not a
// regular file).
std::map<std::string, int64_t> listing(const fs::path& folder) {
  std::map<std::string, int64_t> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    names[entry.path().filename().string()] =
        entry.symlink_status().type() == fs::file_type::regular ? int64_t(entry.file_size()) : -1;
  return names;
}

uint64_t bytesIn(const fs::path& folder) {
  uint64_t bytes = 0;
  for (const auto& [name, size] : listing(folder)) bytes += uint64_t(std::max<int64_t>(size, 0));
  return bytes;
}

// The refusals of the quota the log tells, each with the folder named.
std::vector<uint64_t> quotaRefusals(const cDebugCapture& log, const fs::path& folder) {
  std::vector<uint64_t> counts;
  const std::string text = log.text(), named = "the folder \"" + folder.string() + "/\"";
  const std::string tag = " saves refused)";
  for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
    const size_t line = text.rfind('\n', at) + 1;  // npos + 1: the first line
    const size_t open = text.rfind('(', at);
    EXPECT_NE(text.substr(line, at - line).find(named), std::string::npos) << text.substr(line, at - line);
    counts.push_back(std::stoull(text.substr(open + 1, at - open - 1)));
  }
  return counts;
}

// A scene of a few KB whose node of 4 MiB the scene saves and loads 32
// times (those that fit land: each counts the file and the renderer's
// copy of its texture), then saves itself as "next.vexa" and loads that,
// whose copy does the same: each copy would hold what the one before
// loaded. The copy's loads share the scene's allowance, which the copy
// holds all of: none lands, and the copy it saves, no bigger, loads again
// holding what it held before. No frame passes the Saves folder's quota.
TEST_F(StoredActions, AChainOfLoadsAndCopiesStopsAtTheAllowance) {
  chainSceneWrite(dir / "chain.vexa");
  ASSERT_LT(fs::file_size(dir / "chain.vexa"), 64u << 10);
  ASSERT_TRUE(app.sceneLoadFile((dir / "chain.vexa").c_str(), nullptr));
  cDebugCapture log;
  // The texture bytes of each load as it lands, and at their most; the
  // first copy's size as the second load found it.
  std::vector<uint64_t> peaks{textureBytes()}, atLoad{textureBytes()};
  int64_t copySize = 0;
  for (int frame = 0; frame < 200 && atLoad.size() < 3; ++frame) {
    frames(1);
    if (fs::exists(saves)) {
      ASSERT_LE(bytesIn(saves), kStoredSavesBytesMax) << "frame " << frame;
      ASSERT_LE(filesIn(saves), kStoredSavesFilesMax) << "frame " << frame;
    }
    const uint64_t bytes = textureBytes();
    if (firings(log, "Loading scene from '") == atLoad.size()) {
      if (atLoad.size() == 1) {
        copySize = int64_t(fs::file_size(saves / "next.vexa"));
      }
      peaks.push_back(bytes);
      atLoad.push_back(bytes);
    }
    peaks.back() = std::max(peaks.back(), bytes);
  }
  const uint64_t texture = uint64_t(4) << 20;
  const uint64_t fits = kStoredAddBytesMax / (fs::file_size(saves / "carrier.seg") + texture);
  ASSERT_EQ(fits, 31u);
  ASSERT_EQ(atLoad.size(), 3u) << "the scene, its copy and the copy again";
  EXPECT_EQ(atLoad[0], texture);
  EXPECT_EQ(peaks[0], (1 + fits) * texture);
  EXPECT_EQ(atLoad[1], (1 + fits) * texture) << "the copy holds what the scene loaded";
  EXPECT_EQ(peaks[1], atLoad[1]) << "the copy's loads find the allowance spent";
  EXPECT_EQ(atLoad[2], atLoad[1]) << "the copy again";
  EXPECT_EQ(listing(saves), (std::map<std::string, int64_t>{{"carrier.seg", fs::file_size(saves / "carrier.seg")},
                                                              {"next.vexa", copySize}}))
      << "the copy of the copy is no bigger";
  EXPECT_TRUE(quotaRefusals(log, saves).empty()) << log.text();
}

// A save a scene's action asks for (a scene, a node, the movie of its
// recording) where the folder has less room than it needs, or holds
// kStoredSavesFilesMax other names: the old file of that name stays, no
// part of the new one is left, and the log names the folder. The same
// save with room enough is made.
TEST_F(StoredActions, ASaveThatWouldPassTheQuotaLeavesTheFolderAsItWas) {
  auto content = [this] {
    cNodeLabel* node = keep(new cNodeLabel("Saved-Node"));
    node->parentSet(app.contentRoot());
    node->labelSet(std::string(8000, 'n'));
    bulk(64);  // 512 KB
  };
  content();
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::vector<std::string>>> commands;  // 100 ms apart
  } rows[] = {
      {"scene.vexa", {{"appsave", {"scene.vexa"}}}},
      {"node.seg", {{"nodesave", {"Saved-Node", "node.seg"}}}},
      {"test.wmv", {{"snapcapture", {}}, {"snaprestore", {}}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    cTimeline* timeline = ticking("Clock");
    timeline->loopSet(false);
    int at = 0;
    for (const auto& [command, arguments] : row.commands)
      listen(timeline->timeEvent(0, at += 100), commandWith(command.c_str(), arguments));
    saveAndOpen(dir / "scene.vexa");
    const fs::path file = saves / row.name;
    auto run = [&] {
      ASSERT_TRUE(app.sceneLoadFile((dir / "scene.vexa").c_str(), nullptr));
      frames(20);  // 400 ms
      A::recordingStop(app);
    };
    run();
    ASSERT_TRUE(fs::exists(file)) << "saved with room enough";
    const uint64_t size = fs::file_size(file);
    ASSERT_GT(size, 1000u);

    // The folder leaves half the room the save needs: a file of the user's
    // (sparse) besides the old file of the name.
    writeAll(file, "old\n");
    writeAll(saves / "user.bin", "");
    fs::resize_file(saves / "user.bin", kStoredSavesBytesMax - size / 2);
    const std::map<std::string, int64_t> before = listing(saves);
    cDebugCapture log;
    run();
    EXPECT_EQ(listing(saves), before) << "no file is left, none grows";
    EXPECT_TRUE(readAll(file) == "old\n") << "the old file stays";
    EXPECT_EQ(quotaRefusals(log, saves).size(), 1u) << log.text();
    fs::remove(saves / "user.bin");

    // kStoredSavesFilesMax other names: the name itself is saved again, a
    // new one is not.
    for (size_t i = 1; i < kStoredSavesFilesMax; ++i) writeAll(saves / ("user-" + std::to_string(i)), "");
    run();
    EXPECT_EQ(fs::file_size(file), size) << "the name saved again";
    writeAll(saves / "user-0", "");
    fs::remove(file);
    const std::map<std::string, int64_t> full = listing(saves);
    log.clear();
    run();
    EXPECT_EQ(listing(saves), full);
    EXPECT_EQ(quotaRefusals(log, saves).size(), 1u) << log.text();
    fs::remove_all(saves);
    saveAndRenew(dir / "done.vexa");
    content();
  }
}

// A name saved again counts at its new size in place of its old, within
// a folder the user's file leaves room for one and a half saves: a scene
// of 12 MB that saves itself under one name at every update, past the
// quota in all, and a small one that does so and loads that name again
// every 200 ms as a kiosk does, both go on for as long as they run. Names that
// are new stop at kStoredSavesFilesMax, however many loads ask for them,
// and the refusals are logged at the first, second, fourth ... one.
TEST_F(StoredActions, ANameSavedAgainCountsAtItsNewSizeInPlaceOfItsOld) {
  // Room for one and a half saves of `name` besides it.
  auto fill = [this](const char* name) {
    const uint64_t size = fs::file_size(saves / name);
    writeAll(saves / "user.bin", "");
    fs::resize_file(saves / "user.bin", kStoredSavesBytesMax - size - size / 2);
  };
  savingSceneWrite(dir / "big.vexa", 1536, {}, "big.vexa");
  savingSceneWrite(dir / "kiosk.vexa", 8, {}, "kiosk.vexa", 200);
  ASSERT_LT(fs::file_size(dir / "big.vexa"), 64u << 10);
  cDebugCapture log;
  ASSERT_TRUE(app.sceneLoadFile((dir / "big.vexa").c_str(), nullptr));
  frames(1);
  ASSERT_GT(fs::file_size(saves / "big.vexa"), 12000000u) << "each save writes the scene whole";
  fill("big.vexa");
  frames(23);
  EXPECT_GT(savesOf(log, "big.vexa") * fs::file_size(saves / "big.vexa"), kStoredSavesBytesMax);
  EXPECT_EQ(savesOf(log, "big.vexa"), 24u) << "one at each update";
  EXPECT_TRUE(quotaRefusals(log, saves).empty()) << log.text();

  log.clear();
  fs::remove_all(saves);
  ASSERT_TRUE(app.sceneLoadFile((dir / "kiosk.vexa").c_str(), nullptr));
  frames(1);
  fill("kiosk.vexa");
  frames(99);  // 2 s: a load every 13 frames
  EXPECT_EQ(savesOf(log, "kiosk.vexa"), 100u);
  EXPECT_GE(firings(log, "Loading scene from 'kiosk.vexa'"), 7u);
  EXPECT_TRUE(quotaRefusals(log, saves).empty()) << log.text();
  EXPECT_EQ(filesIn(saves), 2u);

  std::vector<std::string> names;
  const size_t extra = 6;
  for (size_t i = 0; i < kStoredSavesFilesMax + extra; ++i) names.push_back("name-" + std::to_string(i) + ".vexa");
  app.sceneDestroy();
  app.defaultSceneCreate(1.0f);
  app.properties().clear();
  savingSceneWrite(dir / "names.vexa", 8, names, "");
  fs::remove_all(saves);
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    log.clear();
    ASSERT_TRUE(app.sceneLoadFile((dir / "names.vexa").c_str(), nullptr));
    frames(10);
    EXPECT_EQ(savesOf(log, "name-"), kStoredSavesFilesMax) << "the names there are saved again";
    EXPECT_EQ(filesIn(saves), kStoredSavesFilesMax);
    // Opened by the host, the scene's refusals count from 1.
    EXPECT_EQ(quotaRefusals(log, saves), (std::vector<uint64_t>{1, 2, 4})) << extra << " refused";
  }
}

// What the user's console and the host save is not bounded: they fill the
// folder past its quota in files, and then a scene's action may not save
// there, while they still may.
TEST_F(StoredActions, SavesOfTheConsoleAndTheHostAreNotCounted) {
  keep(new cNodeDummy("Saved-Node"))->parentSet(app.contentRoot());
  cTimeline* timeline = ticking("Clock");
  timeline->loopSet(false);
  listen(timeline->timeEvent(0, 100), commandWith("appsave", {"scene-0.vexa"}));
  saveAndOpen(dir / "scene.vexa");
  fs::create_directories(saves);
  for (size_t i = 0; i < kStoredSavesFilesMax; ++i)
    commandRun(i % 2 ? "appsave" : "nodesave",
               i % 2 ? std::vector<std::string>{(saves / ("user-" + std::to_string(i))).string()}
                     : std::vector<std::string>{"Saved-Node", (saves / ("user-" + std::to_string(i))).string()});
  ASSERT_TRUE(app.sceneSave((saves / "host.vexa").c_str(), nullptr));
  app.captureStart();
  frames(3);
  app.movieCapture(nullptr, (saves / "host.wmv").c_str(), 80, 60, 30.0f);
  EXPECT_EQ(filesIn(saves), kStoredSavesFilesMax + 2) << "every save of theirs is made";
  EXPECT_GT(fs::file_size(saves / "host.wmv"), 0u);

  cDebugCapture log;
  ASSERT_TRUE(app.sceneLoadFile((dir / "scene.vexa").c_str(), nullptr));
  frames(10);
  EXPECT_FALSE(fs::exists(saves / "scene-0.vexa"));
  EXPECT_EQ(quotaRefusals(log, saves).size(), 1u) << log.text();
  commandRun("appsave", {(saves / "scene-0.vexa").string()});
  EXPECT_TRUE(fs::exists(saves / "scene-0.vexa"));
}

// Where the file manager writes no files (it has no writable store, as a
// sandbox has none), no save writes any: not the host's, the user's, nor a
// scene action's, which would make the viewer's folder first.
TEST_F(StoredActions, NoSaveWritesWhereTheFileManagerWritesNone) {
  keep(new cNodeDummy("Saved-Node"))->parentSet(app.contentRoot());
  cTimeline* timeline = ticking("Clock");
  timeline->loopSet(false);
  listen(timeline->timeEvent(0, 100), commandWith("appsave", {"stored.vexa"}));
  saveAndOpen(dir / "scene.vexa");
  const std::map<std::string, int64_t> before = listing(dir);
  // The operating system's store out, as a sandbox takes it.
  Util::cFileManager* files = Util::cFileManager::instance();
  std::string found;
  Util::cStore* store = nullptr;
  ASSERT_TRUE(files->find("/", nullptr, found, store) && store);
  const cRefPtr<Util::cStore> system(store);
  files->storeRemove(system.get());
  const bool hostSaved = app.sceneSave((dir / "host.vexa").c_str(), nullptr);
  cRefPtr<Util::cContext> context(new Util::cContext);
  commandWith("nodesave", {"Saved-Node", (dir / "user.node").string()})->execute(context, nullptr);
  frames(10);
  files->storeAdd(system.get());
  EXPECT_FALSE(hostSaved);
  EXPECT_TRUE(context->error());
  EXPECT_EQ(listing(dir), before) << "nothing was written, not even the viewer's folder";
}

// Where a child's save stops: the write that would take a file past the
// child's file-size limit (RLIMIT_FSIZE) raises SIGXFSZ, whose handler
// tells the test through this pipe and waits there to be killed.
int killPipe = -1;
void fileSizeLimitReached(int) {
  const char byte = 'k';
  if (::write(killPipe, &byte, 1) != 1) ::_exit(3);
  for (;;) ::pause();
}

// A scene that saves its state over an earlier save, killed (SIGKILL) in
// the middle of writing it: the Saves folder holds what it held, byte for
// byte, and the next save lands. The save runs in a child process whose
// files may grow to half the save's size, where the write stops and the
// test kills the child. Beside the name the folder leaves room for one
// and a quarter saves, so that half a save left behind would refuse every
// later one.
TEST_F(StoredActions, AStoredSaveKilledMidwayLeavesTheFolderAsItWas) {
  savingSceneWrite(dir / "state.vexa", 1024, {"state.vexa"}, "");
  auto run = [this] {
    ASSERT_TRUE(app.sceneLoadFile((dir / "state.vexa").c_str(), nullptr));
    frames(10);  // 200 ms: the save at 100 ms
  };
  run();
  const uint64_t size = fs::file_size(saves / "state.vexa");
  ASSERT_GT(size, 8000000u);
  writeAll(saves / "user.bin", "");
  fs::resize_file(saves / "user.bin", kStoredSavesBytesMax - size - size / 4);
  const std::map<std::string, int64_t> before = listing(saves);
  const std::string saved = readAll(saves / "state.vexa");

  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  const pid_t child = forkTied();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(stop[0]);
    killPipe = stop[1];
    struct sigaction reached = {};
    reached.sa_handler = &fileSizeLimitReached;
    const rlimit limit{rlim_t(size / 2), RLIM_INFINITY};
    if (::sigaction(SIGXFSZ, &reached, nullptr) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    run();
    ::_exit(1);  // saved whole: the limit was never reached
  }
  ::close(stop[1]);
  char byte = 0;
  const bool stopped = ::read(stop[0], &byte, 1) == 1;
  ::close(stop[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(stopped) << "the child's save never reached its limit; it ended with " << status;
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(listing(saves), before);
  EXPECT_TRUE(readAll(saves / "state.vexa") == saved) << "the earlier save is as it was";

  cDebugCapture log;
  run();
  EXPECT_EQ(savesOf(log, "state.vexa"), 1u);
  EXPECT_TRUE(quotaRefusals(log, saves).empty()) << log.text();
  EXPECT_EQ(listing(saves), before) << "saved whole again, and nothing else";
}

// The log handlers a viewer has, while it lives: the debugger output's,
// which the control installs, and the command console's, on a view in
// memory.
class cControlLog {
 public:
  cControlLog() : cControlLog(std::make_unique<Platform::cConsoleViewMemory>()) {}
  ~cControlLog() {
    if (Util::cLogManager::instance()->handlerRemove(debug_)) delete debug_;
  }
  // What the console shows.
  std::string consoleText() {
    console_.flush();
    return view_->text();
  }

 private:
  explicit cControlLog(std::unique_ptr<Platform::cConsoleViewMemory> view)
      : view_(view.get()), console_(std::move(view)) {
    Util::cLogManager::instance()->handlerAdd(debug_);
    console_.show();
  }

  Util::cLogHandlerWinDebug* debug_ = new Util::cLogHandlerWinDebug(0xfffff, 0xfffff);
  Platform::cConsoleViewMemory* view_;
  Util::cCommandConsole console_;
};

// Saves under names as a user gives them, seen through the viewer's log
// handlers.
class SaveNames : public StoredActions {
 protected:
  // What the handlers showed.
  struct tShown {
    std::string debug, console;
  };

  // Opens a scene whose time event saves its node under each of `names`,
  // and plays it past the event with the viewer's log handlers in.
  tShown nodeSavesPlay(const std::vector<std::string>& names) {
    keep(new cNodeDummy("Saved-Node"))->parentSet(app.contentRoot());
    cTimeline* timeline = ticking("Clock");
    timeline->loopSet(false);
    for (const std::string& name : names)
      listen(timeline->timeEvent(0, 100), commandWith("nodesave", {"Saved-Node", name}));
    saveAndOpen(dir / "scene.vexa");
    cControlLog handlers;
    cDebugCapture log;
    frames(10);
    return {log.text(), handlers.consoleText()};
  }
};

// Whether the text holds the whole line.
bool hasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line) != std::string::npos;
}

// Save names as a user gives them: one as long as a file name may be
// (NAME_MAX, 255 bytes) is saved under it, and a longer one is refused
// before anything is written, with the limit named; the dots and spaces
// that end a name, which the system the scenes were made on drops from
// file names, go, and the rest stays.
TEST_F(SaveNames, UpToTheFileNameLimitKeepWhatTheUserGave) {
  const struct {
    std::string asked, saved;  // saved: empty when refused
  } rows[] = {
      {std::string(245, 'n') + ".node", std::string(245, 'n') + ".node"},
      {std::string(250, 'm') + ".node", std::string(250, 'm') + ".node"},
      {std::string(251, 'l') + ".node", ""},
      {"x2.node.", "x2.node"},
      {"x3.node. .", "x3.node"},
      {"part.v2.node", "part.v2.node"},
  };
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.asked);
  const tShown shown = nodeSavesPlay(names);
  size_t made = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.asked);
    if (row.saved.empty()) {
      EXPECT_TRUE(hasLine(shown.debug, "A scene's action could not save \"" + row.asked + "\" as \"" +
                                           (saves / row.asked).string() +
                                           "\": its file name is longer than the 255 bytes a file name may have\n"))
          << shown.debug;
      continue;
    }
    EXPECT_EQ(readAll(saves / row.saved).substr(0, 4), "MGES");
    ++made;
  }
  EXPECT_EQ(filesIn(saves), made) << "nothing else is left";
}

// A save name that holds a line end, or a terminal's command, is refused,
// and reaches each of the viewer's log handlers as one line with the
// control characters escaped: it forges no line of its own.
TEST_F(SaveNames, WithControlCharactersReachTheLogEscaped) {
  const struct {
    std::string asked, shown;
  } rows[] = {
      {"a\nERROR in the scene.node", "a\\nERROR in the scene.node"},
      {"b\r\x1b]0;title\x07\t.node", "b\\r\\x1b]0;title\\x07\t.node"},
  };
  const tShown shown = nodeSavesPlay({rows[0].asked, rows[1].asked});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    const std::string line = "A scene's action may not save \"" + row.shown + "\": its name holds a control character\n";
    EXPECT_TRUE(hasLine(shown.debug, line)) << shown.debug;
    EXPECT_TRUE(hasLine(shown.console, line)) << shown.console;
  }
  for (const std::string& text : {shown.debug, shown.console}) {
    EXPECT_EQ(text.find("\nERROR"), std::string::npos);
    EXPECT_EQ(text.find_first_of("\r\x1b\x07"), std::string::npos);
  }
  EXPECT_TRUE(!fs::exists(saves) || fs::is_empty(saves));
}

// A save name holding a control character is refused, as the system the
// scenes were made on refuses it in a file name; UTF-8 text is a name like
// any other. The user's own save is made as told.
TEST_F(SaveNames, HoldingAControlCharacterAreRefused) {
  const struct {
    std::string asked;
    bool saved;
  } rows[] = {
      {"ctl\x01\x1b[31mred\x7f.node", false}, {"esc\x1b.node", false}, {"del\x7f.node", false},
      {"tab\tname.node", false},             {"soh\x01.node", false},  {"plain.node", true},
      {"caf\xc3\xa9 \xe2\x82\xac.node", true},
  };
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.asked);
  const tShown shown = nodeSavesPlay(names);
  size_t made = 0, refused = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.asked));
    EXPECT_EQ(fs::exists(saves / row.asked), row.saved);
    made += row.saved;
    refused += !row.saved;
  }
  EXPECT_EQ(filesIn(saves), made) << "nothing else is left";
  size_t lines = 0;
  for (size_t at = 0; (at = shown.debug.find("\": its name holds a control character\n", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, refused) << shown.debug;

  commandRun("nodesave", {"Saved-Node", (dir / "user\x01.node").string()});
  EXPECT_EQ(readAll(dir / "user\x01.node").substr(0, 4), "MGES");
}

// A save and restore: what a scene's actions save under a plain name they
// load again by that name, with "appload", "nodeload" and "sceneadd"; a
// file of that name on the search path comes first. The user's console
// does not look in the viewer's folder.
TEST_F(StoredActions, AStoredSaveLoadsBackByItsPlainName) {
  fs::create_directories(dir / "path");
  keep(new cNodeDummy("From-The-Path"))->parentSet(app.contentRoot());
  saveAndRenew(dir / "path/tw-shadowed.vexa");
  Util::cFileManager::instance()->pathAdd((dir / "path").c_str());

  const struct {
    const char* save;
    const char* load;
    std::vector<std::string> saveArguments, loadArguments;
    std::function<bool()> loaded;
  } rows[] = {
      {"appsave", "appload", {"tw-state.vexa"}, {"tw-state.vexa"}, [&] { return app.loadedFile() == "tw-state.vexa"; }},
      {"nodesave", "nodeload", {"Part", "tw-part.seg"}, {"Content-Root", "tw-part.seg"},
       [&] { return nodesNamed(app, "Part") == 2; }},
      {"appsave", "sceneadd", {"tw-copy.vexa"}, {"tw-copy.vexa"},
       [&] { return mergedBySource(app)[(saves / "tw-copy.vexa").string()] == 1; }},
      {"appsave", "appload", {"tw-shadowed.vexa"}, {"tw-shadowed.vexa"},
       [&] { return nodesNamed(app, "From-The-Path") == 1 && fs::exists(saves / "tw-shadowed.vexa"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.load + (" " + row.loadArguments.back()));
    keep(new cNodeDummy("Part"))->parentSet(app.contentRoot());
    cTimeline* timeline = ticking("Clock");
    timeline->loopSet(false);
    listen(timeline->timeEvent(0, 100), commandWith(row.save, row.saveArguments));
    listen(timeline->timeEvent(0, 200), commandWith(row.load, row.loadArguments));
    saveAndOpen(dir / "scene.vexa");
    frames(12);  // 240 ms
    EXPECT_TRUE(row.loaded());
    saveAndRenew(dir / "scene.vexa");
  }

  ASSERT_TRUE(app.sceneLoadFile((dir / "scene.vexa").c_str(), nullptr));
  commandRun("appload", {"tw-state.vexa"});
  EXPECT_EQ(app.loadedFile(), (dir / "scene.vexa").string());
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
    if (!row.added.empty()) {
      EXPECT_TRUE(searched(row.added));
    }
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

// The bytes malloc has handed out and not had back.
int64_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return int64_t(info.uordblks + info.hblkhd);
}

// The scene of a few KB that fans out (fanOutSceneWrite) asks for 256
// The scene of a few KB that fans out (fanOutSceneWrite) asks for 256
// loads of 4 MiB: what they read, and the renderer's copy of each one's
// texture (4 MiB more), stop at the scene's allowance, which leaves them
// the bound of a loaded scene's merges and node loads. The load that would
// pass it is read up to there and adds nothing, the rest are refused, each
// said in the log (at powers of two), and a load of the scene counts anew.
TEST_F(StoredActions, NodeLoadsThatFanOutStopAtTheBytesTheScenesAddsMayRead) {
  fanOutSceneWrite(dir / "fan.vexa");
  EXPECT_LT(fs::file_size(dir / "fan.vexa"), 64u << 10);
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    ASSERT_TRUE(app.sceneLoadFile((dir / "fan.vexa").c_str(), nullptr));
    ASSERT_EQ(textureBytes(), kHeavyBytes);
    [[maybe_unused]] const int64_t heap = heapInUse();
    cDebugCapture log;
    frames(40);  // 800 ms: the saves at 100 ms, the loads from 200 ms to 500 ms
    const uint64_t file = fs::file_size(saves / "heavy-0.seg");
    ASSERT_GT(file, kHeavyBytes);
    const int loaded = nodesNamed(app, "Heavy") - 1;
    EXPECT_EQ(loaded, int(kStoredAddBytesMax / (file + kHeavyBytes))) << "every load that fits, and no more";
    EXPECT_EQ(textureBytes(), uint64_t(loaded + 1) * kHeavyBytes);
    EXPECT_EQ(firings(log, "\" stopped: it would take the scene past its allowance of "), 1u) << log.text();
    // Refused: 256 less the loads that fit and the one stopped; logged at
    // 2, 4, 8, 16, 32, 64 and 128 refusals.
    EXPECT_EQ(firings(log, "refused: the scene's allowance is spent"), 7u);
#if !TW_ASAN
    EXPECT_LT(heapInUse() - heap, int64_t(1) << 30) << "what the heap grew by";
#endif
  }
}

// A scene part of 260 MiB stored compressed in a few hundred KB, merged by
// a scene's time event: it passes all the scene's allowance leaves, so the
// merge stops there, its node stays empty, and the allowance is spent.
// (A plain file that passes what is left, the last of the loads that fan
// out above, is refused before its block is read.)
TEST_F(StoredActions, AFileBiggerThanWhatIsLeftIsNotTakenInWhole) {
  const std::string part = (dir / "huge.vexa").string();
  ASSERT_TRUE(heavy("Huge", 8192, 8320));
  app.publishFileCompressedSet(true);
  saveAndRenew(part);
  ASSERT_LT(fs::file_size(part), 4u << 20);

  cTimeline* timeline = ticking("Clock");
  timeline->loopSet(false);
  listen(timeline->timeEvent(0, 100), commandWith("sceneadd", {part}));
  listen(timeline->timeEvent(0, 200), commandWith("nodeload", {"Content-Root", (dir / "small.seg").string()}));
  nodeFileWrite(dir / "small.seg", "Small", nullptr);
  saveAndOpen(dir / "scene.vexa");
  cDebugCapture log;
  frames(20);
  EXPECT_EQ(mergedBySource(app)[part], 1) << "the merged node is made";
  EXPECT_EQ(nodesNamed(app, "Huge"), 0) << "and stays empty";
  EXPECT_EQ(textureBytes(), 0u);
  EXPECT_TRUE(log.has("sceneadd \"" + part + "\" stopped: it would take the scene past its allowance")) << log.text();
  EXPECT_EQ(nodesNamed(app, "Small"), 0);
  EXPECT_TRUE(log.has("nodeload \"" + (dir / "small.seg").string() +
                      "\" refused: the scene's allowance is spent"))
      << log.text();
}

// Content that declares what it makes, all named "Declared": a sprite
// whose one frame is a texture without pixels; a background whose material
// shows a text texture; a skin without pictures; a geometry node whose mesh
// has streams that skins fill, which the file does not hold.
cRefPtr<cNode> declaredTexture(int kind, unsigned width, unsigned height, unsigned flags) {
  cRefPtr<cTextureBitmap> texture(new cTextureBitmap("Declared"));
  texture->formatSet(kind, Util::ePixelFormatB8G8R8A8, width, height, flags);
  cRefPtr<c2Dsprite> sprite(new c2Dsprite("Declared"));
  sprite->framesSet({{texture}});
  cRefPtr<cNodeRPC> node(new cNodeRPC("Declared"));
  node->spriteSet(sprite);
  return node;
}

cRefPtr<cNode> declaredText(unsigned side) {
  cRefPtr<cNodeBackground> node(new cNodeBackground("Declared"));
  cRefPtr<cTextureText> text(new cTextureText("Declared", side, side, "Arial", 20));
  node->material()->attributeCreate("ColourMap", Util::kValueRef)->set(cRefPtr<Util::cRefCount>(text.get()));
  return node;
}

// Skins come from scene and node files alone: the record is read in as a
// file holds it.
cRefPtr<cNode> declaredSkin(uint32_t width, uint32_t height) {
  const std::vector<uint8_t> record = saved([&](Util::cStream& s) {
    cRefPtr<cNode>(new cNode("Declared"))->serialize(s);
    bool active = true;
    s.serialize(active);
    std::vector<tUserInterfaceRegion> regions;
    serializeRegions(s, regions);
    Base::cBounds2<int> rect;
    s.serialize(rect).serialize(width).serialize(height);
    std::string none;
    for (int slot = 0; slot < cNodeUserInterface::kPictureSlots; ++slot) s.serialize(none);
    uint8_t end = 0;
    s.serialize(end);
  });
  cRefPtr<cNodeUserInterface> node(new cNodeUserInterface);
  EXPECT_TRUE(loaded(record, [&](Util::cStream& s) { node->serialize(s); }));
  EXPECT_TRUE(node->composed());
  return node;
}

cRefPtr<cNode> declaredMesh(uint32_t vertices, int skinned) {
  std::vector<Renderer::tVertexStream> streams = {{Util::kValueVector3f, false, Renderer::kVertexPosition}};
  for (int i = 0; i < skinned; ++i) streams.push_back({Util::kValueVector4f, true, Renderer::kVertexTexture + i});
  cRefPtr<cMesh> mesh(new cMesh("Declared", streams, vertices, 1));
  mesh->faces()[0] = tFace{{0, 1, 2}, 0};
  cRefPtr<cNodeGeometry> node(new cNodeGeometry("Declared"));
  node->partsSet({{mesh, nullptr}});
  return node;
}

// How many of the scene's components of type T named "Declared" hold what
// their content makes.
template <class T>
int madeOf(bool (*made)(const T&)) {
  int n = 0;
  for (const cRefPtr<cSceneComponent>& component : cScene::current()->components())
    if (const auto* of = dynamic_cast<const T*>(component.get()); of && of->nameString() == "Declared") n += made(*of);
  return n;
}

// A part whose texture is stored at 16384 x 16384 (1 GiB), merged into a
// landed scene. The host's merge is held to the ceiling alone, and the
// texture is made; the same merge asked by the scene's time event is held
// to its allowance, and the texture is refused with a line.
TEST_F(StoredActions, AHostsMergeIsHeldToTheCeilingAScenesToItsAllowance) {
  constexpr unsigned kSide = 16384;
  constexpr uint64_t kBytes = uint64_t(kSide) * kSide * 4;
  const std::string part = (dir / "part.vexa").string();
  cRefPtr<cNode> declared = declaredTexture(cTexture::eKind2D, kSide, kSide, 0);
  declared->parentSet(app.contentRoot());
  saveAndRenew(part);
  declared = nullptr;
  const auto made = [](const cTextureBitmap& texture) { return texture.width() == kSide; };
  const struct tCeiling {
    explicit tCeiling(uint64_t bytes) { sceneCeilingSet(bytes); }
    ~tCeiling() { sceneCeilingSet(0); }
  } ceiling(4 * kBytes);

  cTimeline* timeline = ticking("Clock");
  timeline->loopSet(false);
  listen(timeline->timeEvent(0, 100), commandWith("sceneadd", {part}));
  saveAndOpen(dir / "scene.vexa");
  ASSERT_LT(sceneAllowance(), kBytes);
  {
    cDebugCapture log;
    cRefPtr<Util::cFile> file = Util::cFileManager::instance()->open(part.c_str(), Util::cStore::eOpenRead, 0);
    ASSERT_TRUE(file);
    EXPECT_TRUE(app.sceneMerge(file, nullptr, part.c_str(), nullptr));
    EXPECT_EQ(madeOf<cTextureBitmap>(made), 1) << log.text();
    EXPECT_FALSE(log.has("is not made")) << log.text();
  }
  if (cRefPtr<cNode> merged = cScene::current()->componentFind("Merged")) merged->parentSet(nullptr);
  ASSERT_EQ(madeOf<cTextureBitmap>(made), 0);

  cDebugCapture log;
  frames(10);
  EXPECT_EQ(mergedBySource(app)[part], 1);
  EXPECT_EQ(madeOf<cTextureBitmap>(made), 0);
  EXPECT_TRUE(log.has("Texture of \"Declared\" is not made: its " + std::to_string(kBytes) + " bytes pass the "))
      << log.text();
}

// Node files whose content declares what it makes and holds little or none
// of it, node-loaded by a scene's time events 32 times each: what each
// load's content makes (the renderer's copy of a texture at every level
// and face, a text texture's drawing surface, a skin's grid, picture and
// texture, a mesh's buffers) counts before it is made, so the loads stop
// at the bound of what the scene's adds may take in. The load that would
// pass it lands with that content left empty, both said in the log; the
// others are refused.
TEST_F(StoredActions, NodeLoadsOfDeclaredSizesStopAtTheBound) {
  // Bytes of width x height at 4 bytes a texel, with every level down to 1 x 1.
  const auto levels = [](uint64_t w, uint64_t h) {
    for (uint64_t bytes = 0;; w = std::max<uint64_t>(w / 2, 1), h = std::max<uint64_t>(h / 2, 1)) {
      bytes += w * h * 4;
      if (w == 1 && h == 1) return bytes;
    }
  };
  const auto textureMade = [](const cTexture& texture) { return texture.width() > 0; };
  const struct {
    const char* what;
    std::function<cRefPtr<cNode>()> node;
    uint64_t makes;  // bytes
    std::function<int()> made;
    const char* refusal;
  } cases[] = {
      {"mipmapped", [] { return declaredTexture(cTexture::eKind2D, 2000, 1500, Renderer::kTextureMipmaps); },
       levels(2000, 1500), [&] { return madeOf<cTexture>(textureMade); }, "Texture of \"Declared\" is not made"},
      {"cube", [] { return declaredTexture(cTexture::eKindCube, 1000, 1000, 0); }, 6 * 1000 * 1000 * 4,
       [&] { return madeOf<cTexture>(textureMade); }, "Texture of \"Declared\" is not made"},
      {"text", [] { return declaredText(4096); }, levels(4096, 4096) + 4096 * 4096 * 4,
       [&] { return madeOf<cTexture>(textureMade); }, "Texture of \"Declared\" is not made"},
      // The grid and the picture, and a texture of 2048 x 2048.
      {"skin", [] { return declaredSkin(2000, 1500); }, 2000 * 1500 * 8 + 2048 * 2048 * 4,
       [] { return madeOf<cNodeUserInterface>([](const cNodeUserInterface& s) { return s.composed() != nullptr; }); },
       "Skin of \"Declared\" is not made"},
      // The file holds the positions; the buffer holds them and 3 skinned
      // streams of 16 bytes.
      {"mesh", [] { return declaredMesh(1000000, 3); }, 1000000 * (12 + 3 * 16),
       [] { return madeOf<cMesh>([](const cMesh& mesh) { return mesh.vertexCount() > 0; }); },
       "Mesh of \"Declared\" is not made"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / (std::string(c.what) + ".seg");
    cDebugCapture log;
    nodeLoadsPlay(file, c.node());
    const uint64_t each = fs::file_size(file) + c.makes;
    const int made = c.made();
    EXPECT_EQ(made, int(kStoredAddBytesMax / each)) << "every load that fits, and no more";
    EXPECT_EQ(nodesNamed(app, "Declared"), made + 1) << "and the one whose content stays empty";
    EXPECT_EQ(firings(log, c.refusal), 1u) << log.text();
    EXPECT_EQ(firings(log, "\" stopped: it would take the scene past its allowance of "), 1u);
    EXPECT_TRUE(log.has("refused: the scene's allowance is spent"));
  }
}

// Writes the node-file fuzz target's seeds of the declared content above:
// --gtest_also_run_disabled_tests --gtest_filter=*WriteDeclaredSeeds.
TEST_F(StoredActions, DISABLED_WriteDeclaredSeeds) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  const std::pair<const char*, cRefPtr<cNode>> seeds[] = {
      {"declared_texture", declaredTexture(cTexture::eKind2D, 8192, 8192, Renderer::kTextureMipmaps)},
      {"declared_cube", declaredTexture(cTexture::eKindCube, 4096, 4096, Renderer::kTextureRenderTarget)},
      {"declared_text", declaredText(4096)},
      {"declared_skin", declaredSkin(8192, 8192)},
  };
  for (const auto& [name, node] : seeds) {
    ASSERT_TRUE(cNode::save(node.get(), (dir / name).c_str()));
    // The target writes the magic itself.
    writeAll(fs::path(source) / "fuzz/node_file/corpus" / name, readAll(dir / name).substr(4));
  }
}

// A node file whose content, a sprite of a 2048 x 2048 texture it holds
// whole, lies at the end of a chain of 24,000 nodes, each the child of the
// one before: deep enough that the stream reads it on a stack of its own,
// on another thread. The file's root, which the load attaches, names the
// chain's first node (as its picked node, which the frame update does not
// follow down the chain). Node-loaded by a scene's time events, 32 times:
// what that thread reads and what the content makes count as anywhere
// else, and the loads stop at the bound.
TEST_F(StoredActions, NodeLoadsOfADeepChainStopAtTheBound) {
  cRefPtr<cNode> chain(new cNodeDummy("Link"));
  cNode* at = chain.get();
  for (int i = 1; i < 24000; ++i) {
    cRefPtr<cNode> link(new cNodeDummy("Link"));
    link->parentSet(at);
    at = link.get();
  }
  heavy("Deep", 2048, 2048)->parentSet(at);
  cRefPtr<cNodeDebugPrims> top(new cNodeDebugPrims("Top"));
  top->pickedNodeSet(chain);
  chain = nullptr;
  const fs::path file = dir / "deep.seg";
  cDebugCapture log;
  nodeLoadsPlay(file, std::move(top));
  const uint64_t texture = uint64_t(2048) * 2048 * 4;
  const uint64_t each = fs::file_size(file) + texture;
  ASSERT_GT(fs::file_size(file), texture);
  EXPECT_EQ(nodesNamed(app, "Deep"), int(kStoredAddBytesMax / each)) << "every load that fits, and no more";
  EXPECT_EQ(textureBytes(), uint64_t(nodesNamed(app, "Deep")) * texture);
  EXPECT_EQ(firings(log, "\" stopped: it would take the scene past its allowance of "), 1u) << log.text();
  EXPECT_TRUE(log.has("refused: the scene's allowance is spent"));
}

// The merged-scene nodes under the world, by the file they came from, in
// the order they arrived.
std::vector<std::string> mergedInOrder(cApplication& app) {
  std::vector<std::string> merged;
  for (const cRefPtr<cNode>& child : app.scene()->world()->children())
    if (auto* node = dynamic_cast<cNodeMergedScene*>(child.get())) merged.push_back(node->source());
  return merged;
}

// A button whose one press merges 20 part files: as many as one update
// runs land after the press, the others in the next update, in the order
// asked.
TEST_F(StoredActions, TwentyMergesOfOnePressAllLandInOrder) {
  fs::create_directories(dir / "parts");
  keep(new cNodeDummy("Part-Content"))->parentSet(app.contentRoot());
  saveAndRenew(dir / "part.vexa");
  std::vector<std::string> parts;
  cNodePick* button = keep(new cNodePick("Button"));
  button->parentSet(app.contentRoot());
  for (int i = 0; i < 20; ++i) {
    parts.push_back((dir / "parts" / ("p" + std::to_string(i) + ".vexa")).string());
    fs::copy_file(dir / "part.vexa", parts.back());
    listen(button->eventPickOn(), commandWith("sceneadd", {parts.back()}));
  }
  saveAndOpen(dir / "scene.vexa");
  frames(2);

  pickNamed("Button")->eventPickOn()->fireEmpty();
  frames(1);
  EXPECT_EQ(mergedInOrder(app), std::vector<std::string>(parts.begin(), parts.begin() + kStoredAddsPerUpdateMax));
  frames(1);
  EXPECT_EQ(mergedInOrder(app), parts);
  frames(5);
  EXPECT_EQ(mergedInOrder(app), parts) << "each once";
}

// A button whose one press asks for two parts, a load of another scene,
// then 20 parts: merges, node loads, or the two by turns. The 20 asked for
// after the load all land in the loaded scene, in the order asked, as many
// as one update runs and the others in the next; the two asked for before
// it go with the scene it replaces.
TEST_F(StoredActions, PartsAskedForAfterALoadInOneFiringAllLandInTheLoadedScene) {
  fs::create_directories(dir / "parts");
  keep(new cNodeDummy("Part-Content"))->parentSet(app.contentRoot());
  saveAndRenew(dir / "part.vexa");
  keep(new cNodeDummy("Next-Marker"))->parentSet(app.contentRoot());
  saveAndRenew(dir / "next.vexa");

  // The part `name`: a scene file, merged, or a node file of a node of
  // that name, loaded under Content-Root.
  struct tPart {
    std::string name, file;
    bool merged;
  };
  auto partMake = [&](const std::string& name, bool merged) {
    const fs::path file = dir / "parts" / (name + (merged ? ".vexa" : ".seg"));
    if (merged)
      fs::copy_file(dir / "part.vexa", file);
    else
      nodeFileWrite(file, name.c_str(), nullptr);
    return tPart{name, file.string(), merged};
  };
  // What landed in the open scene, by part name and in order, each kind
  // apart (they hang in different places).
  auto landed = [&](bool merged) {
    std::vector<std::string> names;
    if (merged)
      for (const std::string& file : mergedInOrder(app)) names.push_back(fs::path(file).stem().string());
    else
      for (const cRefPtr<cNode>& child : app.contentRoot()->children())
        if (child->nameString().starts_with("Loaded-")) names.push_back(child->nameString());
    return names;
  };
  auto asked = [](const std::vector<tPart>& parts, size_t count, bool merged) {
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
      if (parts[i].merged == merged) names.push_back(parts[i].name);
    return names;
  };

  const struct {
    const char* name;
    const char* turns;  // the kind of each part by turns: 'm' merged, 'n' node-loaded
  } cases[] = {{"merges", "m"}, {"node loads", "n"}, {"both by turns", "mn"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mergedAt = [&](int i) { return c.turns[i % std::strlen(c.turns)] == 'm'; };
    std::vector<tPart> before, after;
    for (int i = 0; i < 2; ++i)
      before.push_back(partMake(std::string(c.name) + "-Before-" + std::to_string(i), mergedAt(i)));
    for (int i = 0; i < 20; ++i) after.push_back(partMake("Loaded-" + std::to_string(i), mergedAt(i)));
    cNodePick* button = keep(new cNodePick("Button"));
    button->parentSet(app.contentRoot());
    auto ask = [&](const tPart& part) {
      listen(button->eventPickOn(),
             part.merged ? commandWith("sceneadd", {part.file}) : commandWith("nodeload", {"Content-Root", part.file}));
    };
    for (const tPart& part : before) ask(part);
    listen(button->eventPickOn(), commandWith("appload", {(dir / "next.vexa").string()}));
    for (const tPart& part : after) ask(part);
    saveAndOpen(dir / "scene.vexa");
    frames(2);

    cDebugCapture log;
    pickNamed("Button")->eventPickOn()->fireEmpty();
    frames(1);
    ASSERT_EQ(app.loadedFile(), (dir / "next.vexa").string());
    ASSERT_EQ(nodesNamed(app, "Next-Marker"), 1);
    for (const bool merged : {true, false})
      EXPECT_EQ(landed(merged), asked(after, kStoredAddsPerUpdateMax, merged)) << "merged " << merged;
    frames(1);
    for (const bool merged : {true, false}) EXPECT_EQ(landed(merged), asked(after, 20, merged)) << "merged " << merged;
    frames(3);
    for (const bool merged : {true, false})
      EXPECT_EQ(landed(merged), asked(after, 20, merged)) << "merged " << merged << ", each once";
    for (const tPart& part : before) {
      if (!part.merged) {
        EXPECT_EQ(nodesNamed(app, part.name), 0) << part.name;
      }
    }
    EXPECT_FALSE(log.has("goes with the scene that was replaced")) << log.text();

    for (const tPart& part : before) fs::remove(part.file);
    for (const tPart& part : after) fs::remove(part.file);
    app.sceneDestroy();
    app.defaultSceneCreate(1.0f);
    A::target(app) = target;
  }
}

// A press that asks for a load of another scene, then for a node file 32
// times and a part once, as often as a scene may add them: they land in
// the loaded scene and count for it, so that its own button asking for them
// again adds nothing more. A load that fails takes them with it: they were
// for the scene it was to bring.
TEST_F(StoredActions, AddsAskedForAfterAWaitingLoadCountForTheSceneTheyLandIn) {
  keep(new cNodeDummy("Part-Content"))->parentSet(app.contentRoot());
  saveAndRenew(dir / "part.vexa");
  nodeFileWrite(dir / "burst.seg", "Burst-Node", nullptr);
  const std::string part = (dir / "part.vexa").string(), burst = (dir / "burst.seg").string();
  auto buttonAsks = [&](const char* name, const std::string& load) {
    cNodePick* button = keep(new cNodePick(name));
    button->parentSet(app.contentRoot());
    if (!load.empty()) listen(button->eventPickOn(), commandWith("appload", {load}));
    for (int i = 0; i < kStoredNodeLoadsSameFileMax; ++i)
      listen(button->eventPickOn(), commandWith("nodeload", {"Content-Root", burst}));
    listen(button->eventPickOn(), commandWith("sceneadd", {part}));
  };
  buttonAsks("Again", "");
  keep(new cNodeDummy("Next-Marker"))->parentSet(app.contentRoot());
  app.publishFileCompressedSet(false);
  saveAndRenew(dir / "next.vexa");
  const std::string next = readAll(dir / "next.vexa");
  writeAll(dir / "cut.vexa", next.substr(0, next.size() / 2));

  const struct {
    const char* name;
    const char* load;
    int nodes, merged;  // what the loaded scene, or the open one, holds
  } cases[] = {{"the load lands", "next.vexa", kStoredNodeLoadsSameFileMax, kStoredMergesSameFileMax},
               {"the load fails", "cut.vexa", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    buttonAsks("Button", (dir / c.load).string());
    saveAndOpen(dir / "scene.vexa");
    frames(2);
    cDebugCapture log;
    pickNamed("Button")->eventPickOn()->fireEmpty();
    frames(4);
    const bool landed = c.nodes > 0;
    EXPECT_EQ(app.loadedFile(), (dir / (landed ? c.load : "scene.vexa")).string());
    EXPECT_EQ(nodesNamed(app, "Burst-Node"), c.nodes);
    EXPECT_EQ(mergedBySource(app)[part], c.merged);
    if (landed) {
      pickNamed("Again")->eventPickOn()->fireEmpty();
      frames(4);
      EXPECT_EQ(nodesNamed(app, "Burst-Node"), c.nodes) << "the loaded scene's own press adds nothing more";
      EXPECT_EQ(mergedBySource(app)[part], c.merged);
      EXPECT_TRUE(log.has("refused: the file was added too many times")) << log.text();
    } else {
      EXPECT_TRUE(log.has("The merging of '" + part + "', which waited for the scene of a load that failed, goes "
                          "with it"))
          << log.text();
    }
    app.sceneDestroy();
    app.defaultSceneCreate(1.0f);
    A::target(app) = target;
  }
}

// A press that asks for a load of another scene, then for 32 node loads
// under a node only that scene has: they find it when they run, in the
// loaded scene, and all land under it. Without a load waiting, a parent the
// open scene lacks is still refused at once.
TEST_F(StoredActions, ANodeLoadAfterAWaitingLoadFindsItsParentInTheLoadedScene) {
  nodeFileWrite(dir / "burst.seg", "Burst-Node", nullptr);
  keep(new cNodeDummy("Next-Parent"))->parentSet(app.contentRoot());
  saveAndRenew(dir / "next.vexa");
  cNodePick* button = keep(new cNodePick("Button"));
  button->parentSet(app.contentRoot());
  listen(button->eventPickOn(), commandWith("appload", {(dir / "next.vexa").string()}));
  for (int i = 0; i < kStoredNodeLoadsSameFileMax; ++i)
    listen(button->eventPickOn(), commandWith("nodeload", {"Next-Parent", (dir / "burst.seg").string()}));
  cNodePick* alone = keep(new cNodePick("Alone"));
  alone->parentSet(app.contentRoot());
  listen(alone->eventPickOn(), commandWith("nodeload", {"Next-Parent", (dir / "burst.seg").string()}));
  saveAndOpen(dir / "scene.vexa");
  frames(2);

  pickNamed("Alone")->eventPickOn()->fireEmpty();
  frames(2);
  EXPECT_EQ(nodesNamed(app, "Burst-Node"), 0);

  cDebugCapture log;
  pickNamed("Button")->eventPickOn()->fireEmpty();
  frames(3);
  ASSERT_EQ(app.loadedFile(), (dir / "next.vexa").string());
  const cRefPtr<cNode> parent = app.scene()->componentFind("Next-Parent");
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->children().size(), size_t(kStoredNodeLoadsSameFileMax));
  EXPECT_EQ(nodesNamed(app, "Burst-Node"), kStoredNodeLoadsSameFileMax);
  EXPECT_FALSE(log.has("finds no parent")) << log.text();
}

// Writes the console-command fuzz target's seed of scenes whose actions
// ask, at each update, for a load and then for node loads under a parent
// only the loaded scene has, a merge and a save whose name holds a control
// character; the second loads a scene cut short:
// --gtest_also_run_disabled_tests --gtest_filter=*WriteLoadThenAddsSeed.
TEST_F(StoredActions, DISABLED_WriteLoadThenAddsSeed) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  std::string script;
  auto file = [&](const std::string& name, const fs::path& from) {
    const std::string bytes = readAll(from);
    script += "file " + name + " " + std::to_string(bytes.size()) + "\n" + bytes + "\n";
  };
  app.publishFileCompressedSet(false);
  nodeFileWrite(dir / "n.seg", "Loaded", nullptr);
  file("n.seg", dir / "n.seg");
  keep(new cNodeDummy("Next-Parent"))->parentSet(app.contentRoot());
  saveAndRenew(dir / "b.vexa");
  file("b.vexa", dir / "b.vexa");
  const std::string whole = readAll(dir / "b.vexa");
  writeAll(dir / "cut.vexa", whole.substr(0, whole.size() / 2));
  file("cut.vexa", dir / "cut.vexa");
  for (const char* scene : {"a.vexa", "c.vexa"}) {
    cNode* node = keep(new cNodeDummy("Node"));
    node->parentSet(app.contentRoot());
    for (cRefPtr<Util::cAction> action :
         {commandWith("appload", {scene == std::string("a.vexa") ? "b.vexa" : "cut.vexa"}),
          commandWith("nodeload", {"Next-Parent", "n.seg"}), commandWith("nodeload", {"Next-Parent", "n.seg"}),
          commandWith("sceneadd", {"b.vexa"}), commandWith("nodesave", {"Node", "ctl\x01\x1b[31m\x9b.seg"})}) {
      cRefPtr<Util::cConnectionAction> connection(new Util::cConnectionAction);
      connection->values() = {node->attributeValue("animationTime")};
      connection->actionSet(action);
      node->connectionAdd(connection.get());
    }
    ticking("Clock");
    saveAndRenew(dir / scene);
    file(scene, dir / scene);
  }
  for (const char* scene : {"a.vexa", "c.vexa"}) {
    script += std::string("run appload \"") + scene + "\"\n";
    for (int i = 0; i < 4; ++i) script += "update\n";
  }
  writeAll(fs::path(source) / "fuzz/app_commands/corpus/load_then_adds", script);
}

// A button that asks, at each press, for 200 merges and 200 node loads of
// files that do not exist: none of them waits for a turn, so that pressing
// it again and again queues nothing, and the command still fails.
TEST_F(StoredActions, MergesAndNodeLoadsOfMissingFilesNeverWait) {
  cNodePick* button = keep(new cNodePick("Button"));
  button->parentSet(app.contentRoot());
  for (int i = 0; i < 200; ++i) {
    listen(button->eventPickOn(), commandWith("sceneadd", {(dir / ("missing-" + std::to_string(i) + ".vexa")).string()}));
    listen(button->eventPickOn(),
           commandWith("nodeload", {"Content-Root", (dir / ("missing-" + std::to_string(i) + ".seg")).string()}));
  }
  saveAndOpen(dir / "scene.vexa");
  frames(2);
  cDebugCapture log;
  for (int press = 0; press < 5; ++press) {
    pickNamed("Button")->eventPickOn()->fireEmpty();
    frames(1);
  }
  EXPECT_FALSE(log.has("waits for its turn"));
  EXPECT_TRUE(mergedInOrder(app).empty());
}

// A press of a button that asks for 18 node loads and 2 merges: 16 loads
// run at once, the merges and the 2 loads after them wait. The host loads
// another scene, or destroys this one, before they land: they go with the
// scene, each with a line, and land nowhere.
TEST_F(StoredActions, MergesAndNodeLoadsThatWaitGoWithTheScene) {
  fs::create_directories(dir / "parts");
  keep(new cNodeDummy("Part-Content"))->parentSet(app.contentRoot());
  saveAndRenew(dir / "part.vexa");
  nodeFileWrite(dir / "burst.seg", "Burst-Node", nullptr);
  cNodePick* button = keep(new cNodePick("Button"));
  button->parentSet(app.contentRoot());
  std::vector<std::string> waiting;  // the log's names of what waits
  for (int i = 0; i < 18; ++i) {
    const fs::path file = dir / "parts" / ("n" + std::to_string(i) + ".seg");
    fs::copy_file(dir / "burst.seg", file);
    listen(button->eventPickOn(), commandWith("nodeload", {"Content-Root", file.string()}));
    if (i >= 16) waiting.push_back("loading of the node file '" + file.string() + "'");
    if (i == 15)
      for (const char* merged : {"m0.vexa", "m1.vexa"}) {
        fs::copy_file(dir / "part.vexa", dir / "parts" / merged);
        listen(button->eventPickOn(), commandWith("sceneadd", {(dir / "parts" / merged).string()}));
        waiting.push_back("merging of '" + (dir / "parts" / merged).string() + "'");
      }
  }
  saveAndRenew(dir / "scene.vexa");
  keep(new cNodeDummy("Host-Chose"))->parentSet(app.contentRoot());
  saveAndRenew(dir / "host.vexa");

  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "the scene destroyed" : "another scene loaded");
    ASSERT_TRUE(app.sceneLoadFile((dir / "scene.vexa").c_str(), nullptr));
    frames(2);
    cDebugCapture log;
    pickNamed("Button")->eventPickOn()->fireEmpty();
    EXPECT_EQ(nodesNamed(app, "Burst-Node"), kStoredAddsPerUpdateMax);
    if (destroyed) {
      app.sceneDestroy();
      app.defaultSceneCreate(1.0f);
      A::target(app) = target;
    } else {
      ASSERT_TRUE(app.sceneLoadFile((dir / "host.vexa").c_str(), nullptr));
    }
    frames(3);
    EXPECT_EQ(nodesNamed(app, "Burst-Node"), 0);
    EXPECT_TRUE(mergedInOrder(app).empty());
    for (const std::string& change : waiting)
      EXPECT_TRUE(log.has("The " + change + ", which waited, goes with the scene that was replaced")) << change;
  }
}

// Scenes that record themselves, made with the engine's own calls.
class Recordings : public StoredActions {
 protected:
  // A clock that does not loop, whose time event at 100 ms starts a
  // recording.
  cTimeline* recordingClock() {
    cTimeline* clock = ticking("Clock");
    clock->loopSet(false);
    listen(clock->timeEvent(0, 100), commandWith("snapcapture", {}));
    return clock;
  }
  // A marker whose every update loads `file` again: saved as that file, a
  // scene that replaces itself every frame.
  void selfLoading(const fs::path& file) {
    cNode* marker = keep(new cNodeDummy("B-Marker"));
    marker->parentSet(app.contentRoot());
    cRefPtr<Util::cConnectionAction> load(new Util::cConnectionAction);
    load->values() = {marker->attributeValue("animationTime")};
    load->actionSet(commandWith("appload", {file.string()}));
    marker->connectionAdd(load.get());
  }
  // `count` labels of `bytes` bytes of text, and the recording clock.
  void labels(int count, size_t bytes) {
    for (int i = 0; i < count; ++i) {
      cNodeLabel* label = keep(new cNodeLabel(("Label-" + std::to_string(i)).c_str()));
      label->parentSet(app.contentRoot());
      label->labelSet(std::string(bytes, char('a' + i % 26)));
    }
    recordingClock();
  }
  // `count` nodes whose time follows the recording clock, each changing at
  // every frame.
  void followers(int count) {
    cTimeline* clock = recordingClock();
    for (int i = 0; i < count; ++i) {
      cNode* node = keep(new cNodeDummy(("Follower-" + std::to_string(i)).c_str()));
      node->parentSet(app.contentRoot());
      new Util::cConnectionCopy(node->attributeValue("animationTime"), clock->attributeValue("output"));
    }
  }

  // Frames until the clock's time event has started the recording, which
  // then holds the snapshot of that frame.
  void recordingWait() {
    for (int i = 0; i < 20 && !app.snapshotRecording(); ++i) frames(1);
    ASSERT_TRUE(app.snapshotRecording());
    ASSERT_EQ(app.snapshots().size(), 1u);
  }

  size_t named(const char* name) {
    size_t n = 0;
    for (const cRefPtr<cSceneComponent>& c : app.scene()->components()) n += c->nameString() == name;
    return n;
  }
};

// Scene A records, started by its own time event or by the user, and
// loads scene B at 300 ms; B loads itself at every update. Each scene that
// is replaced goes with its load: the recording lets go of it. A's own
// recording ends with A; the user's goes on with each new B.
TEST_F(Recordings, ARecordingLetsGoOfEachSceneThatIsReplaced) {
  const fs::path b = dir / "b.vexa";
  selfLoading(b);
  saveAndRenew(b);
  keep(new cNodeDummy("A-Marker"))->parentSet(app.contentRoot());
  cTimeline* clock = ticking("A-Clock");
  clock->loopSet(false);
  listen(clock->timeEvent(0, 300), commandWith("appload", {b.string()}));
  ASSERT_TRUE(app.sceneSave((dir / "a-user.vexa").c_str(), nullptr));
  listen(clock->timeEvent(0, 100), commandWith("snapcapture", {}));
  saveAndRenew(dir / "a-scene.vexa");

  for (const bool byScene : {true, false}) {
    SCOPED_TRACE(byScene ? "started by scene A" : "started by the user");
    ASSERT_TRUE(app.sceneLoadFile((dir / (byScene ? "a-scene.vexa" : "a-user.vexa")).c_str(), nullptr));
    if (!byScene) commandRun("snapcapture", {});
    cDebugCapture log;
    frames(10);  // 200 ms: A records
    ASSERT_TRUE(app.snapshotRecording());
    ASSERT_TRUE(app.scene()->componentFind("A-Marker"));
    frames(20);  // A loads B at 300 ms, then B loads itself at every frame
    ASSERT_EQ(app.loadedFile(), b.string());
    EXPECT_FALSE(app.scene()->componentFind("A-Marker")) << "scene A is gone";
    EXPECT_EQ(named("B-Marker"), 1u) << "only the B loaded last is left";
    if (byScene) {
      EXPECT_FALSE(app.snapshotRecording());
      EXPECT_TRUE(app.snapshots().empty());
      EXPECT_EQ(app.snapshotBytes(), 0u);
      EXPECT_EQ(firings(log, "The recording a scene's action started ends with that scene"), 1u);
    } else {
      EXPECT_TRUE(app.snapshotRecording());
      // B loads itself at each frame's end: the update after it records
      // the B that landed, and that alone.
      app.update();
      ASSERT_EQ(app.snapshots().size(), 1u) << "the update since B loaded itself last";
      const std::vector<cRefPtr<cSceneComponent>> listed = app.scene()->components();
      for (const tSnapshotEntry& entry : app.snapshots()[0]->entries())
        EXPECT_NE(std::find(listed.begin(), listed.end(), entry.component), listed.end()) << entry.component->name();
      EXPECT_TRUE(log.has("The recording lets go of the"));
    }
    A::recordingStop(app);
  }
}

// 1,000 labels of 8,000 bytes record themselves from a time event, frame
// after frame: their text is held once, by the first snapshot, and each
// later one adds the records of what the world's time moved, far within
// the bound.
TEST_F(Recordings, LabelsThatRecordThemselvesHoldTheirTextOnce) {
  labels(1000, 8000);
  saveAndOpen(dir / "labels.vexa");
  EXPECT_LT(fs::file_size(dir / "labels.vexa"), 64u << 10);
  recordingWait();
  const size_t first = app.snapshotBytes();
  EXPECT_GT(first, size_t(1000 * 8000)) << "the first snapshot holds the text";
  [[maybe_unused]] const int64_t heap = heapInUse();
  frames(50);
  ASSERT_TRUE(app.snapshotRecording());
  ASSERT_EQ(app.snapshots().size(), 51u);
  // Each later snapshot holds less than 512 KiB, none of the 8 MB of text.
  const size_t later = app.snapshotBytes() - first;
  EXPECT_LT(later, size_t(50) << 19);
  EXPECT_LE(app.snapshotBytes(), cApplication::kSceneSnapshotBytesMax);
#if !TW_ASAN
  EXPECT_LT(heapInUse() - heap, int64_t(50) << 19) << "what the heap grew by";
#endif
  // The text of a label in the last snapshot is the first snapshot's.
  auto text = [](const cSceneSnapshot& snapshot) -> const Util::cValue* {
    for (const tSnapshotEntry& entry : snapshot.entries())
      if (std::string(entry.component->name()) == "Label-7")
        for (const auto& [number, value] : entry.values->list)
          if (value->typeId() == Util::kValueString) return value.get();
    return nullptr;
  };
  ASSERT_TRUE(text(*app.snapshots().front()));
  EXPECT_EQ(text(*app.snapshots().front())->toString(), std::string(8000, 'h'));
  EXPECT_EQ(text(*app.snapshots().back()), text(*app.snapshots().front()));
  A::recordingStop(app);
}

// 1,000 nodes that change at every frame, recorded by their scene's time
// event, reach a bound of 4 MiB in about 25 frames: the recording ends
// with one line and keeps what it holds for the movie. What it counts is
// what the heap grew by, less what malloc keeps beside each block.
TEST_F(Recordings, ARecordingAScenesActionStartedEndsAtItsBoundInBytes) {
  followers(1000);
  saveAndOpen(dir / "followers.vexa");
  recordingWait();
  const size_t bound = size_t(4) << 20;
  EXPECT_EQ(A::snapshotBytesMax(app), cApplication::kSceneSnapshotBytesMax);
  A::snapshotBytesMax(app) = bound;
  [[maybe_unused]] const size_t first = app.snapshotBytes();
  [[maybe_unused]] const int64_t heap = heapInUse();
  cDebugCapture log;
  frames(60);
  EXPECT_FALSE(app.snapshotRecording());
  EXPECT_GT(app.snapshots().size(), 10u);
  EXPECT_LT(app.snapshots().size(), 60u);
  EXPECT_LE(app.snapshotBytes(), bound);
  size_t sum = 0;
  for (const cRefPtr<cSceneSnapshot>& snapshot : app.snapshots()) sum += snapshot->bytes();
  EXPECT_EQ(sum, app.snapshotBytes());
  EXPECT_GT(app.snapshotBytes() + app.snapshots().back()->bytes(), bound) << "the next would have passed it";
  EXPECT_EQ(firings(log, "The recording a scene's action started ends after"), 1u);
#if !TW_ASAN
  const int64_t grown = heapInUse() - heap;
  EXPECT_GE(grown, int64_t(app.snapshotBytes() - first));
  EXPECT_LE(grown, int64_t(app.snapshotBytes() - first) * 2);
#endif
  A::recordingStop(app);
}

// Writes the scene-file fuzz target's seeds of the scenes above, with
// fewer labels: --gtest_also_run_disabled_tests
// --gtest_filter=*WriteRecordingSeeds.
TEST_F(Recordings, DISABLED_WriteRecordingSeeds) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  const fs::path corpus = fs::path(source) / "fuzz/scene_file/corpus";
  selfLoading("recording_self_load");
  saveAndRenew(corpus / "recording_self_load");
  labels(20, 8000);
  saveAndRenew(corpus / "recording_labels");
  followers(20);
  listen(ticking("Loader")->timeEvent(0, 300), commandWith("appload", {"recording_self_load"}));
  saveAndRenew(corpus / "recording_followers");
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

// Writes the scene-file fuzz target's seeds of a scene whose time event,
// pick listener and connection run the commands above, and of the scenes
// whose saves and node loads are big:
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
  saveAndRenew(fs::path(source) / "fuzz/scene_file/corpus/stored_actions");
  app.publishFileCompressedSet(true);
  // The scene of 8 MB saves under 50 names and at every update, in a few KB.
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) names.push_back("name-" + std::to_string(i) + ".vexa");
  savingSceneWrite(fs::path(source) / "fuzz/scene_file/corpus/stored_saves", 1024, names, "same.vexa");
  // The scene of a few KB whose copies would grow without end.
  chainSceneWrite(fs::path(source) / "fuzz/scene_file/corpus/stored_saves_chain");
  // The scene of a few KB whose node loads fan out to 1 GiB.
  fanOutSceneWrite(fs::path(source) / "fuzz/scene_file/corpus/stored_fan_out");
}

// The allowances that loads of scenes from the viewer's folder, asked for
// by scenes' actions, were read within, as the log tells them.
std::vector<uint64_t> allowancesLogged(const cDebugCapture& log) {
  std::vector<uint64_t> allowances;
  const std::string text = log.text(), tag = "within its scene's allowance of ";
  for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
    allowances.push_back(std::stoull(text.substr(at + tag.size())));
  return allowances;
}

// Scenes whose actions load scenes: copies of themselves from the viewer's
// folder, or files shipped beside them.
class Allowances : public StoredActions {
 protected:
  // The properties a scene loaded before brought stay with the
  // application: these scenes hold none.
  void SetUp() override {
    StoredActions::SetUp();
    app.properties().clear();
  }

  // The chain a user found, compressed: a node holding a texture of 4 MiB
  // of zeros, which the scene's time events save as two node files and
  // load 64 times, 16 at each of four events; then the scene saves itself
  // as "next.vexa" and loads that, whose copy does the same. The scene and
  // its copies are stored compressed, in a few KB. The scene is renewed.
  void copiesChainWrite(const fs::path& file) {
    ASSERT_TRUE(heavy("Carrier", 1024, 1024));
    cTimeline* chain = ticking("Chain");
    chain->loopSet(false);
    const std::string parts[] = {"carrier-0.seg", "carrier-1.seg"};
    for (const std::string& part : parts) listen(chain->timeEvent(0, 100), commandWith("nodesave", {"Carrier", part}));
    for (int i = 0; i < 64; ++i)
      listen(chain->timeEvent(0, 200 + 20 * (i / 16)), commandWith("nodeload", {"Content-Root", parts[i % 2]}));
    listen(chain->timeEvent(0, 400), commandWith("appsave", {"next.vexa"}));
    listen(chain->timeEvent(0, 420), commandWith("appload", {"next.vexa"}));
    app.publishFileCompressedSet(true);
    saveAndRenew(file);
  }

  // A clock that does not loop, whose time event at 100 ms saves the
  // scene as `state` and loads that, as a kiosk does.
  void stateReloading(const std::string& state) {
    cTimeline* clock = ticking("State-Clock");
    clock->loopSet(false);
    listen(clock->timeEvent(0, 100), commandWith("appsave", {state}));
    listen(clock->timeEvent(0, 100), commandWith("appload", {state}));
  }

  // A scene stored compressed whose texture of width x height pixels of
  // zeros takes in more than the bound of what a scene's actions bring in.
  static constexpr int kBigWidth = 8192, kBigHeight = 8320;
  static constexpr uint64_t kBigBytes = uint64_t(kBigWidth) * kBigHeight * 4;
  static_assert(kBigBytes > kStoredAddBytesMax);
};

// The compressed chain of copies (copiesChainWrite) loaded by the host:
// the scene's loads bring in all its allowance leaves (the 32nd stops
// there), and each copy, read from the viewer's folder within the same
// allowance, lands holding what the scene held and finds the allowance
// spent. From the second load on, what the scene holds, its textures and
// the heap, stays as it was, and never passes the scene's first texture
// and the bound.
TEST_F(Allowances, ACompressedChainOfCopiesHoldsNoMoreThanTheSceneThatBeganItAndTheBound) {
  copiesChainWrite(dir / "chain.vexa");
  ASSERT_LT(fs::file_size(dir / "chain.vexa"), 64u << 10);
  cDebugCapture log;
  ASSERT_TRUE(app.sceneLoadFile((dir / "chain.vexa").c_str(), nullptr));
  ASSERT_EQ(textureBytes(), kHeavyBytes);
  // The texture bytes and the heap of each load as it lands; the texture
  // bytes at their most until the next.
  std::vector<uint64_t> atLoad{textureBytes()}, peaks{textureBytes()};
  std::vector<int64_t> heap{heapInUse()};
  for (int frame = 0; frame < 400 && atLoad.size() < 4; ++frame) {
    frames(1);
    const uint64_t bytes = textureBytes();
    ASSERT_LE(bytes, kHeavyBytes + kStoredAddBytesMax) << "frame " << frame;
    if (firings(log, "Loading scene from '") > atLoad.size()) {
      atLoad.push_back(bytes);
      peaks.push_back(bytes);
      heap.push_back(heapInUse());
    }
    peaks.back() = std::max(peaks.back(), bytes);
  }
  ASSERT_EQ(atLoad.size(), 4u) << "the scene and three copies";
  EXPECT_EQ(app.loadedFile(), "next.vexa");
  EXPECT_EQ(peaks[0], 32 * kHeavyBytes) << "31 loads fit, each its pixels and the renderer's copy; the 32nd stops";
  for (size_t load = 1; load < atLoad.size(); ++load) {
    SCOPED_TRACE(load);
    EXPECT_EQ(atLoad[load], peaks[0]) << "the copy holds what the scene held";
    EXPECT_EQ(peaks[load], atLoad[load]) << "its loads find the allowance spent";
#if !TW_ASAN
    EXPECT_LT(std::abs(heap[load] - heap[1]), int64_t(16) << 20) << "what the heap grew by";
#endif
  }
  // Each copy was read within the allowance the scene set, the same each
  // time; the scene's last load, and the first of each copy's loads before
  // the last copy's, stopped at it.
  const std::vector<uint64_t> allowances = allowancesLogged(log);
  ASSERT_EQ(allowances.size(), 3u) << log.text();
  // The scene's texture, the renderer's copy and the textures of the
  // panel and cursor the application's default content draws into.
  EXPECT_GT(allowances[0], 2 * kHeavyBytes + kStoredAddBytesMax);
  EXPECT_LT(allowances[0], 2 * kHeavyBytes + kStoredAddBytesMax + (6u << 20));
  EXPECT_EQ(allowances, std::vector<uint64_t>(3, allowances[0]));
  EXPECT_EQ(firings(log, "\" stopped: it would take the scene past its allowance of " +
                             std::to_string(allowances[0]) + " bytes"),
            3u)
      << log.text();
  EXPECT_EQ(filesIn(saves), 3u) << "the two node files and the copy";
}

// A kiosk: a scene that saves its state under one name and loads it again,
// 200 times over. Each copy is as big as the one it replaces: each lands
// within the allowance the scene that began it set, which no load starts
// again and none leaves smaller, and the folder holds the one file.
TEST_F(Allowances, AKioskThatSavesAndLoadsItselfRunsOn) {
  cNodeLabel* welcome = keep(new cNodeLabel("Welcome"));
  welcome->parentSet(app.contentRoot());
  welcome->labelSet("Touch the screen to begin");
  stateReloading("kiosk.vexa");
  app.publishFileCompressedSet(true);
  saveAndRenew(dir / "kiosk.vexa");

  cDebugCapture log;
  ASSERT_TRUE(app.sceneLoadFile((dir / "kiosk.vexa").c_str(), nullptr));
  const std::string reload = "Loading scene from 'kiosk.vexa'";
  int64_t heap = 0;
  for (int frame = 0; frame < 2000 && firings(log, reload) < 200; ++frame) {
    frames(1, 100);
    if (!heap && firings(log, reload) == 10) heap = heapInUse();
  }
  EXPECT_EQ(firings(log, reload), 200u);
  EXPECT_EQ(app.loadedFile(), "kiosk.vexa");
  EXPECT_EQ(nodesNamed(app, "Welcome"), 1);
  EXPECT_FALSE(log.has("Cannot load the scene")) << log.text();
  const std::vector<uint64_t> allowances = allowancesLogged(log);
  ASSERT_EQ(allowances.size(), 200u);
  EXPECT_GT(allowances[0], kStoredAddBytesMax);
  EXPECT_EQ(allowances, std::vector<uint64_t>(200, allowances[0]));
  EXPECT_EQ(filesIn(saves), 1u);
#if !TW_ASAN
  EXPECT_LT(heapInUse() - heap, int64_t(4) << 20) << "what the heap grew by over 190 loads";
#endif
}

// A launcher: a scene whose button opens a scene shipped beside it that
// takes in more than the bound of what a scene's actions may bring in. A
// file elsewhere than the viewer's folder is read as it is and sets the
// allowance from what it took in: the big scene opens, and the copy of
// its state that it saves and loads again lands within its allowance.
TEST_F(Allowances, ALauncherOpensALargerSceneShippedBesideIt) {
  ASSERT_TRUE(heavy("Big", kBigWidth, kBigHeight));
  stateReloading("state.vexa");
  app.publishFileCompressedSet(true);
  saveAndRenew(dir / "big.vexa");
  cNodePick* button = keep(new cNodePick("Open"));
  button->parentSet(app.contentRoot());
  listen(button->eventPickOn(), commandWith("appload", {(dir / "big.vexa").string()}));
  saveAndRenew(dir / "launcher.vexa");

  ASSERT_TRUE(app.sceneLoadFile((dir / "launcher.vexa").c_str(), nullptr));
  frames(2);
  cDebugCapture log;
  pickNamed("Open")->eventPickOn()->fireEmpty();
  frames(1);
  EXPECT_EQ(app.loadedFile(), (dir / "big.vexa").string());
  EXPECT_EQ(textureBytes(), kBigBytes);
  for (int frame = 0; frame < 30 && app.loadedFile() != "state.vexa"; ++frame) frames(1);
  EXPECT_EQ(app.loadedFile(), "state.vexa");
  EXPECT_EQ(textureBytes(), kBigBytes);
  const std::vector<uint64_t> allowances = allowancesLogged(log);
  ASSERT_EQ(allowances.size(), 1u) << log.text();
  EXPECT_GT(allowances[0], kBigBytes + kStoredAddBytesMax);
}

// A file in the viewer's folder that the host saved there, bigger than the
// open scene's allowance holds: the scene's action that loads it fails,
// with a line that names the file and the allowance, and the scene stays
// as it was, its actions running on within what it held. The host opens
// the same file as it is.
TEST_F(Allowances, ALoadFromTheSavesFolderPastTheAllowanceLeavesTheSceneAsItIs) {
  ASSERT_TRUE(heavy("Big", kBigWidth, kBigHeight));
  app.publishFileCompressedSet(true);
  fs::create_directories(saves);
  saveAndRenew(saves / "big.vexa");
  nodeFileWrite(dir / "small.seg", "Small", nullptr);
  keep(new cNodeDummy("Present"))->parentSet(app.contentRoot());
  cTimeline* clock = ticking("Clock");
  clock->loopSet(false);
  listen(clock->timeEvent(0, 100), commandWith("appload", {"big.vexa"}));
  listen(clock->timeEvent(0, 300), commandWith("nodeload", {"Content-Root", (dir / "small.seg").string()}));
  saveAndRenew(dir / "scene.vexa");

  ASSERT_TRUE(app.sceneLoadFile((dir / "scene.vexa").c_str(), nullptr));
  cDebugCapture log;
  frames(20);  // 400 ms
  EXPECT_EQ(app.loadedFile(), (dir / "scene.vexa").string());
  EXPECT_EQ(nodesNamed(app, "Present"), 1);
  EXPECT_EQ(textureBytes(), 0u);
  EXPECT_EQ(nodesNamed(app, "Small"), 1) << "its actions run on";
  const std::vector<uint64_t> allowances = allowancesLogged(log);
  ASSERT_EQ(allowances.size(), 1u) << log.text();
  EXPECT_LT(allowances[0], 2 * kBigBytes) << "the big scene's pixels and the renderer's copy";
  EXPECT_TRUE(log.has("Cannot load the scene 'big.vexa': it would take in more than its scene's allowance of " +
                      std::to_string(allowances[0]) + " bytes"))
      << log.text();

  ASSERT_TRUE(app.sceneLoadFile((saves / "big.vexa").c_str(), nullptr));
  EXPECT_EQ(textureBytes(), kBigBytes);
}

// Writes the scene-file fuzz target's seed of the compressed chain of
// copies: --gtest_also_run_disabled_tests --gtest_filter=*WriteAllowanceSeeds.
TEST_F(Allowances, DISABLED_WriteAllowanceSeeds) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  copiesChainWrite(fs::path(source) / "fuzz/scene_file/corpus/stored_copies_chain");
}

}  // namespace
}  // namespace Tarnwick::Test
