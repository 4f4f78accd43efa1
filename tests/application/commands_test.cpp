// The application's console commands on the singleton's default scene: the
// command table, the listings of the scene's registries, scene files merged,
// removed, loaded and inspected, the product label, shared meshes, the
// visibility index, the transport of timelines against their times, node
// transforms against GLM, the picture overlay, the sky colour, the boolean
// variables and every error text.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/system/clock.h"
#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "scene/core/node.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "scene/navigation/controller.h"
#include "scene/navigation/picker.h"
#include "scene/node/node_label.h"
#include "scene/node/node_popup.h"
#include "scene/node/node_surroundings.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "tests/application/application_access.h"
#include "tests/application/command_table.h"
#include "tests/support/recording_renderer.h"
#include "util/event/builtin.h"
#include "util/object/component.h"
#include "util/object/connection.h"
#include "util/system/log.h"
#include "util/system/stopwatch.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using Base::cMatrix4;
using Util::cContext;
using Util::cRefPtr;
using Util::cSerializable;
using Util::cValue;
using Util::cValueNamed;
using Util::cValueOf;
using A = cApplicationAccess;

// Runs registered console commands by name with hand-built arguments and checks the error text,
// the log lines and the change in the scene. The small makers here build the argument values,
// run() finds and executes a command on a new context, and a log collector records what is written
// while it lives. The fixture builds a new default scene on the shared application before a test
// and must take it down again, since the next setup demands that no scene is current. Timelines,
// meshes and textures made in a test join the current scene by themselves, so listings and
// scene-wide commands reach them without being handed them.
cRefPtr<cValue> text(const std::string& s) { return cValueOf<Util::kValueString>::create(s); }
cRefPtr<cValue> integer(int32_t i) { return cValueOf<Util::kValueInt>::create(i); }
cRefPtr<cValue> real(float f) { return cValueOf<Util::kValueFloat>::create(f); }
cRefPtr<cValue> flag(bool b) { return cValueOf<Util::kValueBool>::create(b); }
// Fills a place so that a later argument keeps its position: actionAnimSpeed is given the node,
// then this, then the speed. It still counts as an argument, so sceneprops answers "No scene name"
// to it but "expected <scenefile>" to an empty list.
cRefPtr<cValue> none() { return cValueOf<Util::kValueVoid>::create(); }
cRefPtr<cValue> matrix(const cMatrix4<float>& m) { return cValueOf<Util::kValueMatrix4f>::create(m); }
// An argument without a name, which some commands do not accept: actionShow given ref(wall)
// answers "Expected <component>", while node(wall) shows the wall.
cRefPtr<cValue> ref(cSerializable* object) { return cValueOf<Util::kValueRef>::create(cRefPtr<cSerializable>(object)); }
// The argument named "node", as actions bind it.
cRefPtr<cValue> node(cSerializable* object) {
  // Table rows pass node(timeline(1000).get()), where the caller's own reference is a temporary.
  // The reference made here is what lets the timeline still be found when the row runs later.
  return cValueOf<Util::kValueRef, cValueNamed>::create("node", cRefPtr<cSerializable>(object));
}

// Information lines written while it lives.
class cInfoLines {
 public:
  // The handler gets a pointer back to this object, so lines arrive in this collector from here
  // on. Several collectors may live at once, and each one then receives the later lines too.
  cInfoLines() : handler_(new cHandler(this)) { Util::cLogManager::instance()->handlerAdd(handler_); }
  ~cInfoLines() {
    // Must come before the delete: a handler still on the manager's list would be called through a
    // dangling pointer at the next log line.
    Util::cLogManager::instance()->handlerRemove(handler_);
    delete handler_;
  }
  // A copy would remove and delete the same handler a second time, while that handler went on
  // writing to the first object.
  cInfoLines(const cInfoLines&) = delete;
  cInfoLines& operator=(const cInfoLines&) = delete;

  std::vector<std::string> lines;
  // Matches a whole line, including the line break at its end, and says nothing about where or how
  // often it was written.
  bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

 private:
  class cHandler : public Util::cLogManager::cHandler {
   public:
    explicit cHandler(cInfoLines* owner) : Util::cLogManager::cHandler(-1, 16), owner_(owner) {}
    // The two numbers are dropped and the text is copied into a string, so the caller's buffer
    // need not outlive the call.
    void write(int, int, const char* text) override { owner_->lines.push_back(text); }
    cInfoLines* owner_;
  };
  // Owned here, from the constructor to the destructor.
  cHandler* handler_;
};

// A texture buffer of a given size and residency.
class cSizedTextureBuffer : public cRecordingTextureBuffer {
 public:
  // The base gets no real dimensions. What a listing shows of bytes and residency comes from the
  // two overrides, and the width and height come from the texture that holds the buffer.
  cSizedTextureBuffer(int bytes, bool resident)
      : cRecordingTextureBuffer(nullptr, k2D, 0, 0, 0, 0, 0), bytes_(bytes), resident_(resident) {}
  // Listed in units of 1024 bytes, so 8192 shows as 8.00K.
  int byteSize() override { return bytes_; }
  // Decides between "R" and "-" at the start of the texture's line, and whether its bytes count in
  // the Resident total.
  bool isResident() override { return resident_; }

 private:
  int bytes_;
  bool resident_;
};

// A texture with a described format and, when bytes >= 0, a buffer.
class cListedTexture : public cTexture {
 public:
  cListedTexture(const char* name, int format, unsigned width, unsigned height, int bytes, bool resident)
      : cTexture(name) {
    // Describes the format without any pixels, which is enough for the size and format columns.
    formatSet(eKind2D, format, width, height, 0);
    // A negative count leaves the texture without a buffer, as for "Bare", which is then listed
    // with 0.00K. Zero would still make one.
    if (bytes >= 0) buffer_ = new cSizedTextureBuffer(bytes, resident);
  }
};

// Two triangles at a height, Position0 only.
cRefPtr<cMesh> quad(const char* name, float height) {
  // The stream layout, six vertices and two faces declared here must match what is filled in
  // below: the vertex type as well as both counts.
  cRefPtr<cMesh> mesh(new cMesh(name, {Renderer::tVertexStream{Util::kValueVector3f, false, Renderer::kVertexPosition}},
                                6, 2));
  // Two corners are written twice, so the faces share no vertex. The height is the only thing that
  // varies between calls: quads at 1 and 1 have equal contents, quads at 1 and 2 do not.
  const Base::cVector3<float> corners[6] = {{0, height, 0}, {1, height, 0}, {1, height, 1},
                                            {0, height, 0}, {1, height, 1}, {0, height, 1}};
  for (uint32_t i = 0; i < 6; ++i) *mesh->vertex<Base::cVector3<float>>(0, i) = corners[i];
  mesh->faces()[0] = tFace{{0, 1, 2}, 0};
  mesh->faces()[1] = tFace{{3, 4, 5}, 0};
  return mesh;
}

TEST(ApplicationCommandTable, EveryCommandInRegistrationOrderWithItsHelpText) {
  // Pairs of strings, so the comparison at the end is by text; pairs of char pointers would
  // compare addresses.
  std::vector<std::pair<std::string, std::string>> expected, registered;
  for (const tCommandRow& row : kApplicationCommands)
    expected.emplace_back(row.name, row.help);
  for (Util::cActionBuiltin* command : applicationCommands()) {
    registered.emplace_back(command->name(), command->help());
    // Compares the pointer, not the name, so a different command found under the same name would
    // be noticed.
    EXPECT_EQ(Util::cActionBuiltin::find(command->name()).get(), command) << command->name() << " is indexed";
  }
  // One comparison covers the count, the order, the names and the help texts; a single command out
  // of place is enough to fail it.
  EXPECT_EQ(registered, expected);
}

// The singleton with a new default scene on the null renderer, and the
// update clock on a virtual clock read once.
class Commands : public testing::Test {
 protected:
  void SetUp() override {
    // A scene left behind by an earlier test would mix its objects into this one's listings, so
    // the setup stops here.
    ASSERT_EQ(cScene::current(), nullptr);
    // The list itself is not needed. The call comes before any test because run() looks commands
    // up in the index.
    applicationCommands();
    clock.install();
    // Comes after the install so that the time read is the virtual clock's and does not differ
    // from run to run.
    Util::updateClock().tick();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tw_commands_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
    ASSERT_TRUE(app.defaultSceneCreate(1.0f));
    scene = app.scene().get();
  }
  void TearDown() override {
    // Walks a copy of the list, because removing a picker changes the list that is being walked.
    for (cPicker* picker : std::vector<cPicker*>(app.pickHandlers())) app.pickHandlerRemove(picker);
    A::panel(app) = nullptr;
    // The setup may have stopped before it made a scene, and this still runs then.
    if (app.scene()) app.sceneDestroy();
    // The next setup asserts exactly this, so leaving it out would fail the following test, not
    // this one.
    cScene::currentSet(nullptr);
    // The clock is a member of the fixture and dies with it, so it may not stay installed.
    clock.uninstall();
    fs::remove_all(dir);
  }

  // Runs a command by its registered name; the error text, "" for none.
  static std::string run(const char* name, cContext::tArguments arguments = {}) {
    cRefPtr<Util::cActionBuiltin> command = Util::cActionBuiltin::find(name);
    // An unknown name gives a text no command returns, so a misspelt name cannot pass where "" is
    // expected. Calls that ignore the result do not notice it.
    if (!command) return std::string("<no command ") + name + ">";
    cRefPtr<cContext> context(new cContext(std::move(arguments)));
    command->execute(context, nullptr);
    // An empty result means no error was set. It does not tell that the command did anything:
    // sceneadd with a missing file also ends here with "".
    return context->error() ? context->errorText() : std::string();
  }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  // Looked up through the scene pointer at every call, so it follows when a test points that at a
  // newly loaded scene.
  cRefPtr<cNode> contentRoot() { return scene->componentFind("Content-Root"); }
  // The result may be dropped, for the parent keeps the node alive. A test that holds it adds one
  // to the reference count in a listing: Wall-North shows 2, Wall-South, which is held, shows 3.
  cRefPtr<cNode> dummy(const char* name, const cRefPtr<cNode>& parent) {
    cRefPtr<cNode> made(new cNodeDummy(name));
    made->parentSet(parent);
    return made;
  }
  // Speeds are in thousandths: 1000 is what the speed command sets for a speed of 1. The play
  // state is left at its default, so a test that depends on a playing timeline switches it on
  // itself.
  cRefPtr<cTimeline> timeline(int32_t speed, uint32_t in = 0, uint32_t out = 10000, uint32_t input = 0) {
    cRefPtr<cTimeline> t(new cTimeline("Door-Swing"));
    t->speedSet(Base::tTimeDelta(speed));
    t->inSet(Base::tTime(in));
    t->outSet(Base::tTime(out));
    t->inputSet(Base::tTime(input));
    return t;
  }
  // Saves the application with these properties and a "Chair" under the
  // content root; the chair is taken out again.
  std::string saved(const char* name, std::map<std::string, std::string> properties) {
    // Replaces whatever properties the application had. They are cleared again below, so a
    // property seen after a load can only have come from the file.
    app.properties() = std::move(properties);
    // Held here so that it can be taken out after the save; with only the parent's reference there
    // would be nothing to detach it by.
    cRefPtr<cNode> chair = dummy("Chair", contentRoot());
    const std::string file = path(name);
    EXPECT_TRUE(app.sceneSave(file.c_str(), nullptr));
    // From here on the chair exists in the file alone, so a scene that has one after a load or
    // merge got it from there.
    chair->parentSet(nullptr);
    app.properties().clear();
    return file;
  }

  // The same instance for all tests in the program, which is why the teardown has to undo what a
  // test set on it.
  cApplication& app = cApplication::instance();
  Platform::cVirtualClock clock{5'000'000'000ull};
  fs::path dir;
  // Does not keep the scene alive. A test that loads another scene must set it again or go through
  // app.scene(), since the helpers above use it.
  cScene* scene = nullptr;
};

// Every row runs against the same scene, and the texts must match to the last character: most end
// in a line break, while those of scenebackground, sceneprops and highlight have none.
TEST_F(Commands, EveryFailedReadGivesItsErrorText) {
  // A valid node that is no timeline, camera or emitter, so rows that pass it fail on the kind of
  // object and not because something is missing.
  cRefPtr<cNode> wall = dummy("Wall", contentRoot());
  // A component that is not a node, for the commands that take any node.
  const cRefPtr<cMaterial> material(new cMaterial("Stone", "Standard"));
  const struct {
    const char* command;
    cContext::tArguments arguments;
    const char* error;
  } cases[] = {
      {"actionEnable", {}, "Expected <component>, <bool>\n"},
      {"actionEnable", {ref(wall.get())}, "Expected <component>, <bool>\n"},
      {"actionEnable", {text("Wall"), flag(true)}, "Expected <component>, <bool>\n"},
      {"actionShow", {ref(wall.get())}, "Expected <component>\n"},
      {"actionHide", {}, "Expected <component>\n"},
      {"actionAnimSpeed", {}, "Expected <timeline>, <speed>\n"},
      {"actionAnimSpeed", {node(wall.get()), none(), real(1)}, "Expected <timeline>\n"},
      {"actionAnimSpeed", {node(timeline(1000).get())}, "Expected <speed>\n"},
      {"actionstart", {ref(material.get())}, "Expected <Timeline>\n"},
      {"actionAnimPlay", {node(wall.get())}, "Expected <Timeline>\n"},
      {"actionAnimRewind", {node(wall.get())}, "Expected <Timeline>\n"},
      {"actionAnimStop", {node(wall.get())}, "Expected <Timeline>\n"},
      {"actionAnimGoto", {node(timeline(1000).get())}, "Expected <Timeline>, <position>\n"},
      {"actionAnimGoto", {node(wall.get()), none(), real(50)}, "Expected <Timeline>, <position>\n"},
      {"actionAnimReverse", {}, "Expected <Timeline>\n"},
      {"actionAnimJogForward", {node(wall.get())}, "Expected <Timeline>\n"},
      {"actionAnimJogBackward", {node(material.get())}, "Expected <Timeline>\n"},
      {"actionmoveabs", {ref(wall.get())}, "Expected <node>,<transform>\n"},
      {"actionmovelocal", {ref(material.get()), matrix({})}, "Expected <node>,<transform>\n"},
      {"actionmoveworld", {text("Wall"), matrix({})}, "Expected <node>,<transform>\n"},
      {"actionTeleport", {}, "Expected <camera>,<target>\n"},
      {"actionTeleport", {node(material.get())}, "Expected <camera>,<target>\n"},
      {"actionpopup", {}, "Expected <image file>, <bool>\n"},
      {"scenebackground", {integer(1), integer(2)}, "Expected <r>,<g>,<b>"},
      {"scenebackground", {integer(1), text("2"), integer(3)}, "Expected <r>,<g>,<b>"},
      {"sceneprops", {}, "expected <scenefile>"},
      {"sceneprops", {none()}, "No scene name"},
      {"highlight", {ref(wall.get())}, "Expected <code>, <component>, ..."},
      {"actionsoundplay", {ref(wall.get())}, "Expected <emitter>\n"},
      {"actionsoundstop", {}, "Expected <component>\n"},
      // Commands that have nothing to say.
      {"viewvisibility", {}, ""},
      {"sceneadd", {text(path("missing.vexa"))}, ""},
      {"sceneremove", {text("Wall")}, ""},
      {"findsharedmeshes", {}, ""},
      {"scenerestore", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run(c.command, c.arguments), c.error);
  }
  EXPECT_TRUE(wall->enabled()) << "a failed command changed nothing";
  // The sceneremove row gave the text "Wall", but without the name the command looks for, so the
  // node must still hang where it was.
  EXPECT_EQ(wall->parent(), contentRoot());
}

TEST_F(Commands, TeleportTakesTheViewToACameraOrItsFirstChildCamera) {
  // The later lines use the controller without asking, so the test stops here if the default scene
  // made none.
  ASSERT_TRUE(cController::current());
  cRefPtr<cNodeCamera> tower(new cNodeCamera("Tower-Camera"));
  tower->parentSet(contentRoot());
  EXPECT_EQ(run("actionTeleport", {node(tower.get())}), "");
  EXPECT_EQ(app.view()->camera(), tower);
  // View and controller have to change together; otherwise the user would look through one camera
  // and steer another.
  EXPECT_EQ(cController::current()->camera(), tower);

  // Not a camera itself, so the command has to look among its children for one.
  cRefPtr<cNode> group = dummy("Gate", contentRoot());
  cRefPtr<cNodeCamera> gate(new cNodeCamera("Gate-Camera"));
  gate->parentSet(group);
  EXPECT_EQ(run("actionTeleport", {node(group.get())}), "");
  EXPECT_EQ(app.view()->camera(), gate);
}

TEST_F(Commands, DumpEffectIsABooleanVariable) {
  cInfoLines log;
  // Without an argument the command only reports. The false expected here relies on earlier tests
  // having left the flag off.
  EXPECT_EQ(run("dumpeffect"), "");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"dumpeffect = false\n"}));
  // A number reads as a bool, unlike the text tried further down.
  EXPECT_EQ(run("dumpeffect", {integer(1)}), "");
  EXPECT_EQ(log.lines.size(), 1u) << "setting it says nothing";
  EXPECT_TRUE(dumpEffect());
  run("dumpeffect", {flag(true), flag(false)});
  EXPECT_EQ(log.lines.back(), "dumpeffect = true\n") << "two arguments only show it";
  run("dumpeffect", {text("no")});
  EXPECT_TRUE(dumpEffect()) << "a text does not read as a bool";
  // Also puts the flag back, since it is not part of the scene that the teardown destroys.
  run("dumpeffect", {flag(false)});
  EXPECT_FALSE(dumpEffect());
}

TEST_F(Commands, UpdateTraceSwitchesOnAndOff) {
  // The switch has to be off at the start and is left off at the end, as the fixture does not
  // reset it.
  EXPECT_FALSE(Util::updateTrace());
  run("updatetraceon");
  EXPECT_TRUE(Util::updateTrace());
  run("updatetraceoff");
  EXPECT_FALSE(Util::updateTrace());
}

TEST_F(Commands, TextureMaterialAndMeshListings) {
  const cRefPtr<cTexture> brick(new cListedTexture("Brick", Util::ePixelFormatR8G8B8A8, 64, 32, 8192, true));
  // 16 x 16 pixels of three bytes would be 768 bytes, so the 1.00K expected below can only come
  // from the buffer's own count.
  const cRefPtr<cTexture> sky(new cListedTexture("Sky", Util::ePixelFormatB8G8R8, 16, 16, 1024, false));
  const cRefPtr<cTexture> bare(new cListedTexture("Bare", Util::ePixelFormatL8, 8, 8, -1, false));
  const cRefPtr<cMaterial> stone(new cMaterial("Stone", "Standard"));
  const cRefPtr<cMesh> mesh = quad("Quad", 0.0f);

  cInfoLines textures;
  run("scenetextures");
  EXPECT_TRUE(textures.has(" R   64x32     R8G8B8A8    8.00K : Brick[Texture] (2 Refs)\n"));
  EXPECT_TRUE(textures.has(" -   16x16       B8G8R8    1.00K : Sky[Texture] (2 Refs)\n"));
  EXPECT_TRUE(textures.has(" -    8x8            L8    0.00K : Bare[Texture] (2 Refs)\n"));
  // Guards the back() below, which is undefined on an empty vector. The totals add up 8192 + 1024
  // = 9216 bytes, or 9.00K, of which the 8192 of "Brick" are resident.
  ASSERT_FALSE(textures.lines.empty());
  // One line per texture and one for the totals. The registry gives the count because the default
  // scene has textures of its own beside these three.
  EXPECT_EQ(textures.lines.size(), scene->texturesRegistry().size() + 1);
  // The scene's own textures have no buffer on the null renderer.
  EXPECT_EQ(textures.lines.back(), "Total:     9.00K  Resident:     8.00K\n");

  cInfoLines materials;
  run("scenematerials");
  EXPECT_TRUE(materials.has("Stone                           [Material] (2 Refs)\n"));
  // Unlike textures and meshes, materials have no line of totals.
  EXPECT_EQ(materials.lines.size(), scene->materialsRegistry().size());

  cInfoLines meshes;
  run("scenemeshes");
  EXPECT_TRUE(meshes.has("    2f     6v   1s   0.102K : Quad[Node.Mesh] (2 Refs)\n"));
  ASSERT_EQ(meshes.lines.size(), scene->meshesRegistry().size() + 1);
  double sum = 0;
  for (size_t i = 0; i + 1 < meshes.lines.size(); ++i) sum += std::stod(meshes.lines[i].substr(18, 7));
  double total = 0;
  ASSERT_EQ(std::sscanf(meshes.lines.back().c_str(), "Total: %lfK", &total), 1) << meshes.lines.back();
  EXPECT_NEAR(total, sum, 0.001 * double(meshes.lines.size()));
}

TEST_F(Commands, NodeListingByPrefixAndActiveFlag) {
  dummy("Wall-North", contentRoot());
  cRefPtr<cNode> south = dummy("Wall-South", contentRoot());
  dummy("Window", contentRoot());
  // A node that is switched off is listed with "?" in place of the leading "/".
  south->enabledSet(false);
  scene->update();

  cInfoLines walls;
  run("scenenodes", {text("Wall")});
  // The prefix is held against the node's own name and not its path, which begins with "World" for
  // both. "Window" shares just the first letter and is left out.
  EXPECT_EQ(walls.lines, (std::vector<std::string>{
                             "/World/Content-Root/Wall-North           [Node.Dummy] (2 Refs)\n",
                             "?World/Content-Root/Wall-South           [Node.Dummy] (3 Refs)\n",
                         }));
  cInfoLines all;
  run("scenenodes");
  // Without a prefix every registered node has its line, and no total follows.
  EXPECT_EQ(all.lines.size(), scene->nodesRegistry().size());
  cInfoLines exact;
  run("scenenodes", {text("wall")});
  EXPECT_TRUE(exact.lines.empty()) << "the prefix is case-sensitive";
}

TEST_F(Commands, ComponentListingWithConnections) {
  cRefPtr<cNode> lamp = dummy("Lamp", contentRoot());
  cRefPtr<cNode> switchNode = dummy("Switch", contentRoot());
  cRefPtr<Util::cConnection> link(
      new Util::cConnectionCopy(lamp->attributeValue("enabled"), switchNode->attributeValue("enabled")));
  cInfoLines log;
  run("scenecomponents");
  // Counted from the scene and not taken as one, so connections the default scene may have do not
  // upset the sum.
  size_t connections = 0;
  for (const cRefPtr<cSceneComponent>& component : scene->components())
    connections += component->connectionList().size();
  EXPECT_EQ(log.lines.size(), scene->componentsRegistry().size() + connections);
  // Formatted with the same %p, whose spelling differs between C libraries.
  char head[64];
  std::snprintf(head, sizeof head, "%p ", static_cast<void*>(lamp.get()));
  const auto at = std::find(log.lines.begin(), log.lines.end(),
                            std::string(head) + "Lamp                            [Node.Dummy] (3 Refs)\n");
  ASSERT_NE(at, log.lines.end());
  // The line after the lamp's is read next, so it has to exist.
  ASSERT_NE(at + 1, log.lines.end());
  // A connection is numbered from 0 within its component and follows directly on that component's
  // line.
  EXPECT_EQ(*(at + 1), "     0: " + link->toString() + "\n");
}

TEST_F(Commands, FindSharedMeshesLeavesEqualMeshesOnTheFirst) {
  const cRefPtr<cMaterial> stone(new cMaterial("Stone", "Standard"));
  // "First" and "Second" have equal contents and differ only in name, while "Other" lies one
  // higher.
  cRefPtr<cMesh> first = quad("First", 1.0f), second = quad("Second", 1.0f), other = quad("Other", 2.0f);
  cRefPtr<cNodeGeometry> a(new cNodeGeometry("A")), b(new cNodeGeometry("B"));
  // Node "A" is made before "B" but uses "Second". Keeping whichever mesh turned up first in "A"
  // would therefore fail the test.
  a->partsSet({{second, stone}, {other, stone}});
  b->partsSet({{first, stone}});
  a->parentSet(contentRoot());
  b->parentSet(contentRoot());
  // Kept as an address to compare with at the end. It must not be dereferenced, because the mesh
  // is gone by then.
  cMesh* secondMesh = second.get();
  // Gives up the test's reference, so that the part in "A" is the last user. With it held, the
  // mesh would stay registered and the count would not drop.
  second = nullptr;

  const size_t meshes = scene->meshesRegistry().size();
  EXPECT_EQ(run("findsharedmeshes"), "");
  ASSERT_EQ(a->parts().size(), 2u);
  EXPECT_EQ(a->parts()[0].mesh, first);
  EXPECT_EQ(a->parts()[1].mesh, other) << "a mesh equal to no other stays";
  EXPECT_EQ(a->parts()[0].material, stone);
  EXPECT_EQ(b->parts()[0].mesh, first);
  EXPECT_EQ(scene->meshesRegistry().size(), meshes - 1) << "the mesh no part uses went";
  const auto listed = scene->meshes();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), secondMesh), 0);
}

TEST_F(Commands, ViewVisibilityTakesAVisibilityIndexByName) {
  const cRefPtr<cView> view = app.view();
  // What the default scene's view draws once the scene ran a frame.
  scene->update();
  // This reference keeps the old index alive after the switch, so its contents can still be
  // examined.
  const cRefPtr<cIndex> before = view->visibilityIndex();
  // Collects the nodes of a simple index and skips empty slots. Another kind of index, or none,
  // gives an empty set.
  auto drawn = [](const cRefPtr<cIndex>& index) {
    std::set<cNode*> nodes;
    if (auto* simple = dynamic_cast<cIndexVisibilitySimple*>(index.get()))
      for (cNode* node : simple->nodes())
        if (node) nodes.insert(node);
    return nodes;
  };
  const std::set<cNode*> shown = drawn(before);
  // Makes sure the set is not empty; two empty sets would be equal and the comparison after the
  // switch would prove nothing.
  ASSERT_EQ(shown.count(app.grid().get()), 1u);
  run("viewvisibility", {text("Bogus")});
  // A name that climbs out to a collision index is refused like an unknown one.
  run("viewvisibility", {text("../Collision.Simple")});
  EXPECT_EQ(view->visibilityIndex(), before);
  run("viewvisibility", {text("Simple")});
  const cRefPtr<cIndex> after = view->visibilityIndex();
  ASSERT_TRUE(after);
  EXPECT_NE(after, before);
  EXPECT_TRUE(dynamic_cast<cIndexVisibilitySimple*>(after.get()));
  // The scene's list must change along with the view: the new index is in it exactly once, and the
  // old one no longer.
  EXPECT_EQ(std::count(scene->indices().begin(), scene->indices().end(), after), 1);
  EXPECT_EQ(std::count(scene->indices().begin(), scene->indices().end(), before), 0);
  EXPECT_EQ(drawn(after), shown) << "the new index draws what the old one drew";
  EXPECT_TRUE(drawn(before).empty()) << "the old one keeps nothing";
}

TEST_F(Commands, ScenePropertiesOfAFile) {
  const std::string file = saved("hall.vexa", {{"Name", "Hall"}, {"Author", "me"}});
  cInfoLines log;
  EXPECT_EQ(run("sceneprops", {text(file)}), "");
  // The lines come in the order of the keys, "Author" before "Name", though the call above gave
  // them the other way round.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"                          Author = me\n",
                                                 "                            Name = Hall\n"}));
  EXPECT_EQ(run("sceneprops", {text(path("none.vexa"))}), "Could not open file \"" + path("none.vexa") + "\"");
  // The stream is a temporary, so the file is flushed and closed before the command reads it. It
  // differs from a scene file in the fourth letter already.
  std::ofstream(path("note.txt")) << "QONX not a scene";
  EXPECT_EQ(run("sceneprops", {text(path("note.txt"))}), "Not a scene file \"" + path("note.txt") + "\"");
  // The length is given because the literal contains zero bytes, at which a plain text output
  // would stop. The nine bytes begin like a scene file and then break off, which gives the third
  // error text.
  std::ofstream(path("short.vexa"), std::ios::binary).write("QONC\x08\0\0\0\x05", 9);
  EXPECT_EQ(run("sceneprops", {text(path("short.vexa"))}),
            "Could not read the properties of \"" + path("short.vexa") + "\"");
}

TEST_F(Commands, SceneAddMergesAndSceneRemoveTakesItOut) {
  const std::string file = saved("hall.vexa", {{"Name", "Hall"}});
  EXPECT_EQ(run("sceneadd", {text(file)}), "");
  // Holding the node lets the last check look at it after the removal.
  const cRefPtr<cNode> merged = scene->componentFind("Hall");
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->parent(), scene->world());
  // The chair hangs directly below the merged node, with no content root in between, although it
  // was saved under one.
  ASSERT_EQ(merged->children().size(), 1u);
  EXPECT_STREQ(merged->children()[0]->name(), "Chair");

  run("sceneremove", {text("Hall")});
  EXPECT_EQ(merged->parent(), scene->world()) << "only the named argument unload counts";
  run("sceneremove", {cValueOf<Util::kValueString, cValueNamed>::create("unload", std::string("hall"))});
  EXPECT_FALSE(merged->parent());
}

TEST_F(Commands, SceneLoadLoadsThroughTheApplication) {
  const std::string file = saved("hall.vexa", {{"Name", "Hall"}});
  // Present only before the load. It shows that sceneload replaces the content, where sceneadd
  // would keep it.
  dummy("Leftover", contentRoot());
  EXPECT_EQ(run("sceneload", {text(file)}), "");
  EXPECT_EQ(app.loadedFile(), file);
  EXPECT_EQ(app.properties().at("Name"), "Hall");
  // Asks the application for its scene, since the fixture's pointer still refers to the one from
  // before the load.
  EXPECT_FALSE(app.scene()->componentFind("Leftover"));
  EXPECT_TRUE(app.scene()->componentFind("Chair"));
}

TEST_F(Commands, HighlightLabelsProductsFromTheLinksFolder) {
  // The two folders lie side by side because the product texts are found from the loaded file's
  // folder, through "../links".
  fs::create_directories(dir / "scenes");
  fs::create_directories(dir / "links");
  const std::string file = saved("scenes/hall.vexa", {});
  ASSERT_TRUE(app.sceneLoadFile(file.c_str(), nullptr));
  // The load may have made another scene, and contentRoot() below goes through this pointer.
  scene = app.scene().get();
  std::ofstream(dir / "links" / "CH-1.txt") << "Oak chair";
  std::ofstream(dir / "links" / "CH-1_manufacturer.txt") << "Joiners";
  // Lies exactly where "../secret" would lead from the links folder, so reading it would show in
  // the description.
  std::ofstream(dir / "secret.txt") << "Secret";
  auto* label = dynamic_cast<cNodeLabel*>(app.label().get());
  ASSERT_TRUE(label);
  cRefPtr<cNode> chair = dummy("Chair-A", contentRoot()), other = dummy("Chair-B", contentRoot());

  // The text "x" between the nodes is skipped; the nodes on either side both become targets.
  EXPECT_EQ(run("highlight", {text("CH-1"), ref(chair.get()), text("x"), ref(other.get())}), "");
  EXPECT_TRUE(label->enabled());
  EXPECT_EQ(label->targets(), (std::vector<cRefPtr<cNode>>{chair, other}));
  EXPECT_EQ(label->label(), "Oak chair");
  EXPECT_TRUE(chair->highlight());
  // This is a reference, so its fields are checked before another code is looked up.
  const tProductInfo& info = productInfo("CH-1");
  EXPECT_EQ(info.manufacturer, "Joiners");
  // Only the description and manufacturer files exist; every other field keeps its default.
  EXPECT_EQ(info.store, "Unknown");
  EXPECT_EQ(info.shortDescription, "No description");
  EXPECT_EQ(info.link, "http://");
  EXPECT_EQ(info.page, dir.string() + "/scenes/../links/CH-1.htm");

  // Read once: a changed file is not read again for the same code.
  std::ofstream(dir / "links" / "CH-1.txt") << "Pine chair";
  // The new list replaces the old one, so the first chair loses its highlight as well as its place
  // among the targets.
  run("highlight", {text("CH-1"), ref(other.get())});
  EXPECT_EQ(label->label(), "Oak chair");
  EXPECT_EQ(label->targets(), (std::vector<cRefPtr<cNode>>{other}));
  EXPECT_FALSE(chair->highlight());

  // A code without nodes changes nothing; no arguments switch the label off.
  run("highlight", {text("CH-2")});
  EXPECT_TRUE(label->enabled());
  EXPECT_EQ(label->label(), "Oak chair");
  run("highlight");
  EXPECT_FALSE(label->enabled());
  EXPECT_TRUE(label->targets().empty());
  EXPECT_FALSE(other->highlight());

  // A code that would name a file outside the links folder reads nothing.
  EXPECT_EQ(productInfo("../secret").description, "No description");
  EXPECT_EQ(productInfo("..").description, "No description");
  // The lookups just before replaced what was remembered, so the changed file is read now. Just
  // the latest code is kept.
  EXPECT_EQ(productInfo("CH-1").description, "Pine chair") << "another code came in between";
}

TEST_F(Commands, SwitchingComponentsAndTheWorld) {
  cRefPtr<cNode> wall = dummy("Wall", contentRoot());
  // This command takes the component without a name and a bool after it, whereas show and hide
  // want the argument named "node".
  run("actionEnable", {ref(wall.get()), flag(false)});
  EXPECT_FALSE(wall->enabled());
  run("actionShow", {node(wall.get())});
  EXPECT_TRUE(wall->enabled());
  run("actionHide", {node(wall.get())});
  EXPECT_FALSE(wall->enabled());

  cRefPtr<cTimeline> door = timeline(1000, 0, 10000, 700);
  door->freeRunningSet(true);
  door->outputSet(Base::tTime(700));
  // The timeline is not passed in; restarting the world reaches it because it belongs to the
  // scene. It stood at 700, so the 0 below is the command's doing.
  run("actionstartworld");
  EXPECT_EQ(uint32_t(door->input()), 0u);
  EXPECT_TRUE(door->enabled());
}

// The sign of the old speed carries over, with 0 counted as backwards: 0 at 0.5 gives -500. A
// negative factor turns the direction, 1000 at -2 giving -2000. Fractions are cut, so 1.9999 gives
// 1999, values out of range stop at INT32_MAX or its negative, and a NaN stops the timeline.
TEST_F(Commands, AnimationSpeedKeepsTheDirection) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int32_t before;
    float speed;
    int32_t after;
  } cases[] = {
      {1000, 0.5f, 500},  {-1000, 0.5f, -500}, {0, 0.5f, -500},         {1000, -2.0f, -2000},
      {250, 1.9999f, 1999}, {1000, 1e10f, INT32_MAX}, {-1, 1e10f, -INT32_MAX}, {1000, -1e10f, -INT32_MAX},
      {0, -1e10f, INT32_MAX}, {1000, nan, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " x " << c.speed);
    cRefPtr<cTimeline> t = timeline(c.before);
    EXPECT_EQ(run("actionAnimSpeed", {node(t.get()), none(), real(c.speed)}), "");
    EXPECT_EQ(int32_t(t->speed()), c.after);
  }
  // The one speed whose negative does not fit in 32 bits; reversing it has to give the largest
  // value and not overflow.
  cRefPtr<cTimeline> t = timeline(INT32_MIN);
  run("actionAnimReverse", {node(t.get())});
  EXPECT_EQ(int32_t(t->speed()), INT32_MAX);
  t->speedSet(Base::tTimeDelta(-750));
  run("actionAnimReverse", {node(t.get())});
  EXPECT_EQ(int32_t(t->speed()), 750);
  run("actionAnimReverse", {node(t.get())});
  EXPECT_EQ(int32_t(t->speed()), -750);
}

// The position counts from 0 and not from the in point: half of 1000..3000 is 1000, not 2000.
// Fractions are cut, so 33.3 percent of 999, about 332.7, gives 332.
TEST_F(Commands, GotoSetsAPercentageOfTheLengthAndKeepsThePlayState) {
  const struct {
    uint32_t in, out;
    float percent;
    bool playing;
    uint32_t position;
  } cases[] = {
      {1000, 3000, 50.0f, false, 1000}, {1000, 3000, 50.0f, true, 1000}, {0, 2000, 25.0f, false, 500},
      {0, 999, 33.3f, false, 332},      {0, 1000, 0.05f, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << ".." << c.out << " at " << c.percent);
    // Begins at 77, which no row expects, so an input that was not set would show.
    cRefPtr<cTimeline> t = timeline(1000, c.in, c.out, 77);
    t->enabledSet(c.playing);
    EXPECT_EQ(run("actionAnimGoto", {node(t.get()), none(), real(c.percent)}), "");
    EXPECT_EQ(uint32_t(t->input()), c.position);
    // The output follows at once, without waiting for an update of the scene.
    EXPECT_EQ(uint32_t(t->output()), c.position);
    EXPECT_EQ(t->enabled(), c.playing);
  }
}

// A step is 1000 divided by the frame rate, cut to a whole number: 33 at 30 frames and 40 at 25,
// so 100 becomes 133 or 67, and 140. A rate of 0 makes no step instead of dividing by zero.
TEST_F(Commands, JogStepsOneFrameAndLeavesTheTimelineStopped) {
  const struct {
    const char* command;
    unsigned fps;
    uint32_t input;
  } cases[] = {
      {"actionAnimJogForward", 30, 133}, {"actionAnimJogBackward", 30, 67}, {"actionAnimJogForward", 25, 140},
      {"actionAnimJogForward", 0, 100},  {"actionAnimJogBackward", 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << " at " << c.fps);
    scene->fpsSet(c.fps);
    cRefPtr<cTimeline> t = timeline(1000, 0, 10000, 100);
    t->enabledSet(true);
    EXPECT_EQ(run(c.command, {node(t.get())}), "");
    EXPECT_EQ(uint32_t(t->input()), c.input);
    EXPECT_FALSE(t->enabled());

    // Without a timeline, and with a node that is none, the whole scene
    // steps; its timelines keep their play state.
    cRefPtr<cTimeline> playing = timeline(1000, 0, 10000, 100);
    playing->enabledSet(true);
    EXPECT_EQ(run(c.command), "");
    EXPECT_EQ(uint32_t(playing->input()), c.input);
    // A node that is no timeline gives the error text, and yet the scene steps as if nothing had
    // been passed.
    EXPECT_EQ(run(c.command, {node(app.camera().get())}), "Expected <Timeline>\n");
    // Two steps from 100: with 133 after the first, 2 * 133 - 100 = 166.
    EXPECT_EQ(uint32_t(playing->input()), 2 * c.input - 100);
    EXPECT_TRUE(playing->enabled());
  }
}

TEST_F(Commands, PlayRewindStopAndStartOneTimelineOrTheScene) {
  cRefPtr<cTimeline> a = timeline(1000, 500, 4000, 1200), b = timeline(1000, 0, 4000, 900);
  a->outputSet(Base::tTime(1700));
  run("actionAnimRewind", {node(a.get())});
  EXPECT_EQ(uint32_t(a->input()), 0u);
  // Rewinding sets the input to 0 and the output to the in point, here 500.
  EXPECT_EQ(uint32_t(a->output()), 500u);
  EXPECT_FALSE(a->enabled());

  run("actionAnimPlay", {node(a.get())});
  EXPECT_TRUE(a->enabled());
  EXPECT_FALSE(b->enabled());
  b->enabledSet(true);
  run("actionAnimStop", {node(a.get())});
  EXPECT_FALSE(a->enabled());
  EXPECT_TRUE(b->enabled()) << "only that timeline stops";
  a->enabledSet(true);
  // Without a timeline the command stops both of these and the scene's own timeline.
  run("actionAnimStop");
  EXPECT_FALSE(a->enabled());
  EXPECT_FALSE(b->enabled());
  EXPECT_FALSE(scene->timeline()->enabled());

  run("actionAnimPlay");
  EXPECT_TRUE(scene->timeline()->enabled());
  run("actionAnimRewind");
  EXPECT_FALSE(scene->timeline()->enabled());
  EXPECT_EQ(uint32_t(b->output()), 0u);

  b->inputSet(Base::tTime(3000));
  // Does the rewind and then starts, where actionAnimRewind leaves the timeline stopped.
  run("actionstart", {ref(b.get())});
  EXPECT_EQ(uint32_t(b->input()), 0u);
  EXPECT_TRUE(b->enabled());
}

TEST_F(Commands, MovesSetTheLocalTransformAndMarkOnlyAChange) {
  cRefPtr<cNode> box = dummy("Box", contentRoot());
  const cMatrix4<float> start = cMatrix4<float>::translation(1, 2, 3);
  box->transformSet(start);
  // The update clears the mark left by transformSet; without it the check after the next command
  // could not tell who set it.
  scene->update();
  ASSERT_EQ(box->flags() & cNode::eFlagTransformChanged, 0u);

  run("actionmoveabs", {ref(box.get()), matrix(start)});
  EXPECT_EQ(box->flags() & cNode::eFlagTransformChanged, 0u) << "the same matrix marks nothing";

  // Row vectors: the current transform applies first. GLM's column vectors
  // take the product the other way round.
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  cMatrix4<float> turn;
  // A turn about y, a doubling of y and a shift of 4 along x, with the shift in the last row. The
  // order of the product shows in the result: the box at y = 2 ends at 4, while the other order
  // would leave it at 2.
  const float rows[16] = {c, 0, -s, 0, 0, 2, 0, 0, s, 0, c, 0, 4, 0, 0, 1};
  std::copy(rows, rows + 16, turn.m);
  run("actionmovelocal", {ref(box.get()), matrix(turn)});
  EXPECT_NE(box->flags() & cNode::eFlagTransformChanged, 0u);
  // make_mat4 reads the sixteen numbers as columns, so each matrix arrives transposed. The swapped
  // product is then the transpose of the row-vector one, and its numbers lie in memory in the same
  // order.
  const glm::mat4 expected = glm::make_mat4(turn.m) * glm::make_mat4(start.m);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(box->transform().m[i], glm::value_ptr(expected)[i], 1e-5f) << i;

  scene->update();
  // Replaces the transform outright; the turn from before must leave no trace.
  run("actionmoveabs", {ref(box.get()), matrix(start)});
  EXPECT_EQ(box->transform(), start);
  EXPECT_NE(box->flags() & cNode::eFlagTransformChanged, 0u);
}

TEST_F(Commands, PopupShowsAPictureOverTheView) {
  const cRefPtr<cView> view = app.view();
  run("actionpopup", {text("")});
  EXPECT_FALSE(view->overlay());
  run("actionpopup", {text("plan.png"), text("no")});
  auto* popup = dynamic_cast<cNodePopup*>(view->overlay().get());
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->picture(), "plan.png");
  EXPECT_TRUE(popup->flag()) << "not a bool: the default";
  run("actionpopup", {text("")});
  EXPECT_EQ(view->overlay().get(), popup) << "an empty name leaves the overlay";
  run("actionpopup", {text("elevation.png"), flag(false)});
  // Fetched again, because the second picture may come with a new node and leave the old pointer
  // dangling.
  popup = dynamic_cast<cNodePopup*>(view->overlay().get());
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->picture(), "elevation.png");
  EXPECT_FALSE(popup->flag());
}

TEST_F(Commands, BackgroundSetsAnOpaqueSkyFromTheLowBits) {
  auto* background = dynamic_cast<cNodeBackground*>(app.background().get());
  ASSERT_TRUE(background);
  EXPECT_EQ(run("scenebackground", {integer(255), integer(128), integer(0)}), "");
  // The command takes red, green and blue, while the colour is written blue, green, red and alpha.
  EXPECT_EQ(background->sky(), Base::cColour(0, 128, 255, 255)) << "orange";
  // Only the low eight bits count: 266 gives 10, -1 gives 255 and 513 gives 1. Nothing is clamped
  // and nothing is refused.
  run("scenebackground", {integer(256 + 10), integer(-1), integer(513)});
  EXPECT_EQ(background->sky(), Base::cColour(1, 255, 10, 255));
}

}  // namespace
}  // namespace Tarnwick::Test
