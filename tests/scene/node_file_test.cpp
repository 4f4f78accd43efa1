// Node files and the scene's node commands: the file form (its magic read
// back by xxd), loading as an independent root, the commands' error texts,
// moves in world space against GLM, and the world listing.
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "scene/core/node.h"
#include "scene/core/scene_commands.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/geometry/node_skin.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/debug_capture.h"
#include "tests/support/shell.h"
#include "tests/support/vector_file.h"
#include "util/base/format.h"
#include "util/event/action.h"
#include "util/event/event.h"
#include "util/stream/stream.h"
#include "util/system/log.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Base::cMatrix4;
using Util::cContext;
using Util::cValue;
using Util::cValueOf;
namespace fs = std::filesystem;

constexpr const char* kDummyPath = "Serializable.Component.SceneComponent.Node.Dummy";

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void fileWrite(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The first four bytes of a file as xxd prints them.
std::string xxdHead(const fs::path& path) {
  std::string out;
  shellRun("xxd -p -l 4 '" + path.string() + "'", &out);
  return out;
}

cRefPtr<cValue> text(const std::string& s) { return cValueOf<Util::kValueString>::create(s); }
cRefPtr<cValue> reference(cNode* node) {
  return cValueOf<Util::kValueRef>::create(cRefPtr<Util::cSerializable>(node));
}
cRefPtr<cValue> matrix(const cMatrix4<float>& m) { return cValueOf<Util::kValueMatrix4f>::create(m); }

// Runs a command by its registered name; returns the error text, "" when
// none was set.
std::string run(const char* name, Util::cContext::tArguments arguments = {}) {
  registerSceneCommands();
  cRefPtr<Util::cActionBuiltin> command = Util::cActionBuiltin::find(name);
  if (!command) return "<no command>";
  cRefPtr<cContext> context(new cContext(std::move(arguments)));
  command->execute(context, nullptr);
  return context->error() ? context->errorText() : std::string();
}

cMatrix4<float> fromGlm(const glm::mat4& g) {
  cMatrix4<float> m;
  std::copy(glm::value_ptr(g), glm::value_ptr(g) + 16, m.m);
  return m;
}
glm::mat4 asGlm(const cMatrix4<float>& m) { return glm::make_mat4(m.m); }

class NodeFile : public cSceneTest {
 protected:
  void SetUp() override {
    cSceneTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "tw_nodefile_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // World: A (moved) with A1, and B.
    a = make(world(), "A");
    cMatrix4<float> move;
    move.m[12] = 3.0f;
    a->transformSet(move);
    a1 = make(a, "A1");
    b = make(world(), "B");
    scene->update();
    Util::cLogManager::instance();  // its first lookup leaves a line of its own
  }
  void TearDown() override {
    fs::remove_all(dir);
    cSceneTest::TearDown();
  }
  std::string path(const char* name) const { return (dir / name).string(); }

  fs::path dir;
  cNode* a = nullptr;
  cNode* a1 = nullptr;
  cNode* b = nullptr;
};

bool registered(const cScene& scene, cNode* node) {
  const auto& nodes = scene.nodesRegistry();
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

TEST_F(NodeFile, SavedWorldLoadsAsAnIndependentRootOfCopies) {
  ASSERT_TRUE(cNode::save(world().get(), path("world.seg").c_str()));
  EXPECT_EQ(xxdHead(path("world.seg")), "4d474553\n");

  cRefPtr<cNode> root = cNode::load(path("world.seg").c_str());
  ASSERT_TRUE(root);
  EXPECT_NE(root.get(), world().get());
  EXPECT_STREQ(root->name(), "World");
  EXPECT_EQ(root->parentPointer(), nullptr);
  EXPECT_EQ(root->flags(), 0x14u);
  EXPECT_TRUE(registered(*scene, root.get()));
  EXPECT_STREQ(root->serializableDescription()->fullName().c_str(), kDummyPath);

  const auto children = root->children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_STREQ(children[0]->name(), "A");
  EXPECT_STREQ(children[1]->name(), "B");
  EXPECT_NE(children[0].get(), a);
  EXPECT_EQ(children[0]->transform(), a->transform());
  EXPECT_EQ(children[0]->parentPointer(), root.get());
  EXPECT_EQ(children[0]->flags(), 0x14u);
  EXPECT_TRUE(registered(*scene, children[0].get()));
  ASSERT_EQ(children[0]->children().size(), 1u);
  EXPECT_STREQ(children[0]->children()[0]->name(), "A1");

  // Independent: the originals are untouched by changes to the copies.
  children[0]->parentSet(nullptr);
  EXPECT_EQ(world()->children().size(), 2u);
  EXPECT_EQ(a->parentPointer(), world().get());
}

TEST_F(NodeFile, NodeLoadAttachesACopyAndFindKeepsTheOlderNode) {
  EXPECT_EQ(run("nodesave", {text("a"), text(path("a.seg"))}), "");  // names ignore case
  const std::string saved = fileBytes(path("a.seg"));
  ASSERT_GE(saved.size(), 4u);
  EXPECT_EQ(saved.substr(0, 4), "MGES");

  // The parent link was written as the null reference.
  cRefPtr<cNode> loose = cNode::load(path("a.seg").c_str());
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->parentPointer(), nullptr);
  loose = nullptr;

  EXPECT_EQ(run("nodeload", {text("WORLD"), text(path("a.seg"))}), "");
  EXPECT_EQ(run("nodeload", {text("world"), text(path("a.seg"))}), "");
  const auto children = world()->children();
  ASSERT_EQ(children.size(), 4u);
  for (size_t i : {2u, 3u}) {
    EXPECT_STREQ(children[i]->name(), "A");
    EXPECT_NE(children[i].get(), a);
    EXPECT_EQ(children[i]->parentPointer(), world().get());
  }
  EXPECT_NE(children[2].get(), children[3].get());
  EXPECT_EQ(scene->componentFind("A").get(), a);
  EXPECT_EQ(scene->componentFind("a1").get(), a1);

  // The next update places the copies in the world.
  scene->update();
  EXPECT_EQ(children[3]->worldTransform(), a->worldTransform());
  EXPECT_EQ(children[3]->children()[0]->worldTransform(), a1->worldTransform());
}

TEST_F(NodeFile, CommandsReportTheirErrorsExactly) {
  const cMatrix4<float> identity;
  const std::string valid = path("valid.seg");
  ASSERT_TRUE(cNode::save(a, valid.c_str()));
  const std::string bytes = fileBytes(valid);
  fileWrite(path("magic.seg"), "SEGM" + bytes.substr(4));
  fileWrite(path("short.seg"), bytes.substr(0, bytes.size() / 2));
  fileWrite(path("tiny.seg"), "MG");
  // A registered type that is no node, and a type nobody registered.
  {
    cTestFileVector file;
    std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eSave, &file));
    Base::tULong magic(0x5345474D);
    stream->serialize(magic);
    Util::serializeObjectWrite(*stream, cValueOf<Util::kValueInt>::create(5));
    stream.reset();
    fileWrite(path("value.seg"), std::string(file.bytes().begin(), file.bytes().end()));
  }
  using namespace std::string_literals;
  fileWrite(path("unknown.seg"), "MGES\x01\x00\x00\x80\x01\x00\x00\x80Serializable.Nothing\0"s);

  struct tCase {
    const char* command;
    Util::cContext::tArguments arguments;
    std::string error;
  };
  const tCase cases[] = {
      {"nodesave", {text("A")}, "Expected <node>,<file>"},
      {"nodesave", {}, "Expected <node>,<file>"},
      {"nodesave", {text("A"), cValueOf<Util::kValueVoid>::create()}, "Expected <node>,<file>"},
      {"nodesave", {text("Nobody"), text(path("x.seg"))}, "Cannot find node"},
      {"nodesave", {text("A"), text(path("no/such/folder/x.seg"))}, "Cannot save file"},
      {"nodeload", {text("World")}, "Expected <parent>,<file>"},
      {"nodeload", {text("Nobody"), text(valid)}, "Cannot find parent"},
      {"nodeload", {text("World"), text(path("missing.seg"))}, "Cannot load file"},
      {"nodeload", {text("World"), text(path("magic.seg"))}, "Cannot load file"},
      {"nodeload", {text("World"), text(path("short.seg"))}, "Cannot load file"},
      {"nodeload", {text("World"), text(path("tiny.seg"))}, "Cannot load file"},
      {"nodeload", {text("World"), text(path("value.seg"))}, "Cannot load file"},
      {"nodeload", {text("World"), text(path("unknown.seg"))}, "Cannot load file"},
      {"actionmoveworld", {}, "Expected <node>,<transform>\n"},
      {"actionmoveworld", {text("A"), matrix(identity)}, "Expected <node>,<transform>\n"},
      {"actionmoveworld", {reference(a)}, "Expected <node>,<transform>\n"},
      {"actionmoveworld", {reference(nullptr), matrix(identity)}, "Expected <node>,<transform>\n"},
      {"sceneload", {}, "expected <scenefile>"},
      {"sceneload", {cValueOf<Util::kValueVoid>::create()}, "No scene name"},
      {"sceneload", {text(path("none.vexa"))}, "Could not open file \"" + path("none.vexa") + "\""},
      {"sceneload", {text(valid)}, ""},
      {"sceneworld", {}, ""},
  };
  for (const tCase& c : cases) {
    const std::string args = cContext(c.arguments).toString();
    EXPECT_EQ(run(c.command, c.arguments), c.error) << c.command << " " << args;
  }
  EXPECT_FALSE(fs::exists(path("x.seg")));
  EXPECT_EQ(world()->children().size(), 2u);  // no failed load attached anything
}

TEST_F(NodeFile, LoadLogsABadMagicAndTracesNothingForAMissingFile) {
  fileWrite(path("magic.seg"), "SEGM0000");
  cDebugCapture out;
  EXPECT_FALSE(cNode::load(path("magic.seg").c_str()));
  EXPECT_EQ(out.text(), "cNode::load() bad magic\n");
  out.clear();
  EXPECT_FALSE(cNode::load(path("missing.seg").c_str()));
  EXPECT_EQ(out.text(), "");
}

// Forged node files whose objects own themselves, directly or through
// what they hold (the self-ownership seeds of the node-file fuzz target):
// loaded, attached, updated and let go, nothing of them stays in the scene
// once it lets go of its loops and of what the file brought in.
TEST_F(NodeFile, WhatAForgedFileMakesOwnItselfGoesWithTheLoops) {
  // Every node kind the seeds name, registered.
  [[maybe_unused]] const void* const kinds[] = {&cNodeCollision::description_, &cNodePick::description_,
                                                &cNodeTrigger::description_, &cNodeSkin::description_};
  const fs::path corpus = fs::path(std::getenv("TW_SOURCE_DIR")) / "fuzz" / "node_file" / "corpus";
  const size_t components = scene->componentsCount();
  int seeds = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("own_", 0) != 0) continue;
    SCOPED_TRACE(name);
    ++seeds;
    fileWrite(path("forged.seg"), "MGES" + fileBytes(entry.path()));
    cDebugCapture log;
    {
      cRefPtr<cNode> node = cNode::load(path("forged.seg").c_str());
      ASSERT_TRUE(node);
      node->parentSet(world());
      node->enabledSet(true);
      scene->update();
      node->parentSet(nullptr);
    }
    scene->keptRelease();
    scene->loopsRelease();
    EXPECT_EQ(log.text().find("Could not find"), std::string::npos) << log.text();
    EXPECT_EQ(scene->componentsCount(), components) << "what the file made is gone";
  }
  EXPECT_GE(seeds, 9);
}

// An action that counts its own going.
class cProbe final : public Util::cAction {
 public:
  explicit cProbe(int& gone) : gone_(gone) {}
  ~cProbe() override { ++gone_; }
  void execute(cRefPtr<cContext>&, Util::cEvent*) override {}

 private:
  int& gone_;
};

// Loops of actions and values that lie wholly inside a node's event, built
// through the API: they live while the node does, whatever else it goes
// through (an update, a firing, a save), and go with it, or with the events
// when they are cleared; what something outside still holds stays until
// that holder lets go of it as loops are let go of.
TEST_F(NodeFile, LoopsInsideAnEventGoWithTheNodeThatHoldsThem) {
  using Util::cAction;
  using Util::cActionMacro;
  using Util::cActionWithArguments;
  struct tCase {
    const char* name;
    // The listener, holding `probe` inside a loop.
    cRefPtr<cAction> (*make)(const cRefPtr<cAction>& probe);
  };
  const tCase cases[] = {
      {"a macro listed in itself",
       [](const cRefPtr<cAction>& probe) {
         cRefPtr<cActionMacro> macro(new cActionMacro);
         macro->actions() = {macro, probe};
         return cRefPtr<cAction>(macro);
       }},
      {"a wrapper whose argument names it",
       [](const cRefPtr<cAction>& probe) {
         cRefPtr<cActionWithArguments> with(new cActionWithArguments(probe, {}));
         with->arguments().push_back(cValueOf<Util::kValueRef>::create(cRefPtr<Util::cSerializable>(with)));
         return cRefPtr<cAction>(with);
       }},
      {"a wrapper whose argument names a macro that runs the wrapper",
       [](const cRefPtr<cAction>& probe) {
         cRefPtr<cActionMacro> macro(new cActionMacro);
         cRefPtr<cActionWithArguments> with(new cActionWithArguments(
             probe, {cValueOf<Util::kValueRef>::create(cRefPtr<Util::cSerializable>(macro))}));
         macro->actions() = {with};
         return cRefPtr<cAction>(with);
       }},
  };
  for (const tCase& c : cases) {
    {
      SCOPED_TRACE(std::string(c.name) + ", the events cleared");
      int gone = 0;
      cRefPtr<cNodePick> pick(new cNodePick("Bumper"));
      cRefPtr<cAction> listener = c.make(cRefPtr<cAction>(new cProbe(gone)));
      pick->eventCollisionOn()->add(listener, nullptr);
      pick->eventPickOff()->add(listener, nullptr);
      listener = nullptr;
      pick->eventCollisionOn()->clear();
      EXPECT_EQ(gone, 0) << "the other event still holds it";
      pick->eventPickOff()->clear();
      EXPECT_EQ(gone, 1) << "the loop goes with the last list that held it";
    }
    for (const bool heldOutside : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (heldOutside ? ", held outside too" : ""));
      int gone = 0;
      cRefPtr<cAction> outside;
      {
        cRefPtr<cNodePick> pick(new cNodePick("Bumper"));
        cRefPtr<cAction> listener = c.make(cRefPtr<cAction>(new cProbe(gone)));
        pick->eventCollisionOn()->add(listener, nullptr);
        pick->eventPickOff()->add(listener, nullptr);
        if (heldOutside) outside = listener;
        pick->parentSet(world());
        scene->update();
        cRefPtr<cContext> context(new cContext);
        pick->eventPickOff()->fireNow(context);
        ASSERT_TRUE(cNode::save(pick.get(), path("bumper.seg").c_str()));
        pick->parentSet(nullptr);
        EXPECT_EQ(gone, 0) << "the loop lives while its node does";
      }
      EXPECT_EQ(gone, heldOutside ? 0 : 1) << "the loop goes with its node, unless held outside";
      Util::serializeLoopsRelease(std::move(outside));
      EXPECT_EQ(gone, 1);
    }
  }
}

// What the saved node's subtree names outside it is written whole, each
// node with its parent link, so its parents up to the saved node's own
// parent are in the file too. Loaded, a copy stays while something holds
// it: the copies of a collision node's geometry and of a skin's bones
// elsewhere in the World are held by the copies that name them, and come
// back as roots; the copies of their parents, which only a parent link
// names, go with the stream.
TEST_F(NodeFile, WhatTheSubtreeNamesOutsideComesBackHeldByWhatNamesIt) {
  cNode* outside = make(world(), "Outside");
  cNode* geometry = make<cNodeGeometry>(cRefPtr<cNode>(outside), "OutsideGeo");
  cNode* rig = make(make(world(), "Rig"), "Shoulder");
  cNode* bone = make(cRefPtr<cNode>(rig), "Bone");
  make<cNodeCollision>(cRefPtr<cNode>(a), "Wrap")->nodeSet(cRefPtr<cNode>(geometry));
  make<cNodeSkin>(cRefPtr<cNode>(a1), "Skin")->bonesSet({tSkinBone{cRefPtr<cNode>(bone), cMatrix4<float>()}});
  ASSERT_TRUE(cNode::save(a, path("a.seg").c_str()));
  const std::string bytes = fileBytes(path("a.seg"));
  for (const char* name : {"Outside", "OutsideGeo", "Rig", "Shoulder", "Bone"})
    EXPECT_NE(bytes.find(std::string(name) + '\0'), std::string::npos) << name << " is in the file";
  for (const char* name : {"World", "B"}) EXPECT_EQ(bytes.find(std::string(name) + '\0'), std::string::npos) << name;

  // The path from a node up to its root, root first.
  const auto pathOf = [](const cNode* node) {
    std::string path;
    for (; node; node = node->parentPointer()) path = "/" + std::string(node->name()) + path;
    return path;
  };
  const size_t nodes = scene->nodesCount();
  {
    cRefPtr<cNode> copy = cNode::load(path("a.seg").c_str());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->parentPointer(), nullptr);
    cNodeCollision* wrap = nullptr;
    cNodeSkin* skin = nullptr;
    for (const cRefPtr<cNode>& child : copy->children()) {
      if (auto* c = dynamic_cast<cNodeCollision*>(child.get())) wrap = c;
      for (const cRefPtr<cNode>& grandchild : child->children())
        if (auto* s = dynamic_cast<cNodeSkin*>(grandchild.get())) skin = s;
    }
    ASSERT_TRUE(wrap && skin);
    ASSERT_TRUE(wrap->node());
    EXPECT_NE(wrap->node().get(), geometry);
    EXPECT_EQ(pathOf(wrap->node().get()), "/OutsideGeo");
    EXPECT_EQ(wrap->node()->count(), 2) << "held by the collision node alone, and by the look at it";
    ASSERT_EQ(skin->bones().size(), 1u);
    EXPECT_NE(skin->bones()[0].bone.get(), bone);
    EXPECT_EQ(pathOf(skin->bones()[0].bone.get()), "/Bone");
    EXPECT_EQ(scene->nodesCount(), nodes + 6) << "A, A1, the collision node, the skin, its bone and the geometry";
    // The originals stay where they were.
    EXPECT_EQ(pathOf(geometry), "/World/Outside/OutsideGeo");
    EXPECT_EQ(pathOf(bone), "/World/Rig/Shoulder/Bone");
  }
  scene->keptRelease();
  scene->loopsRelease();
  EXPECT_EQ(scene->nodesCount(), nodes) << "the copies went with the copy that named them";
}

TEST_F(NodeFile, MoveWorldAppliesTheMoveBeforeTheLocalTransformUnderTheParent) {
  // A parent moved, turned and scaled; its world transform as the last
  // update stored it.
  const glm::mat4 parentLocal = glm::scale(
      glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1, -2, 5)), 0.7f, glm::vec3(0, 1, 0)),
      glm::vec3(2, 2, 2));
  const glm::mat4 local = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 3, 0)), 0.3f, glm::vec3(1, 0, 0));
  a->transformSet(fromGlm(parentLocal));
  a1->transformSet(fromGlm(local));
  scene->update();

  // Row vectors: our A·B is GLM's B·A.
  EXPECT_EQ(run("actionmoveworld", {reference(a1), matrix(cMatrix4<float>())}), "");
  const glm::mat4 expected = glm::inverse(asGlm(a->worldTransform())) * local;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a1->transform().m[i], glm::value_ptr(expected)[i], 1e-5f) << i;
  EXPECT_TRUE(a1->flags() & cNode::eFlagTransformChanged);

  // A root takes M·L.
  const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 7));
  cRefPtr<cNode> root(new cNodeDummy("Root"));
  root->transformSet(fromGlm(local));
  EXPECT_EQ(run("actionmoveworld", {reference(root.get()), matrix(fromGlm(m))}), "");
  const glm::mat4 rootExpected = local * m;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(root->transform().m[i], glm::value_ptr(rootExpected)[i], 1e-5f) << i;
}

// The information-level lines of the log while it lives.
class cInfoLog : public Util::cLogManager::cHandler {
 public:
  cInfoLog() : cHandler(1, 16) { Util::cLogManager::instance()->handlerAdd(this); }
  ~cInfoLog() override { Util::cLogManager::instance()->handlerRemove(this); }
  void write(int, int, const char* text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

TEST_F(NodeFile, SceneWorldListsTheTreeWithTypesAndCounts) {
  {
    cInfoLog log;
    EXPECT_EQ(run("sceneworld"), "");
    // World: the scene's reference and the listing's; every other node its
    // parent's list and the listing's.
    const std::vector<std::string> expected = {
        Util::formatString("  [%s] World (2 refs)\n", kDummyPath),
        Util::formatString("    [%s] A (2 refs)\n", kDummyPath),
        Util::formatString("      [%s] A1 (2 refs)\n", kDummyPath),
        Util::formatString("    [%s] B (2 refs)\n", kDummyPath),
    };
    EXPECT_EQ(log.lines, expected);
  }

  // Indentation past any fixed buffer.
  cNode* deep = b;
  for (int i = 0; i < 300; ++i) deep = make(deep, "Deep");
  cInfoLog log;
  EXPECT_EQ(run("sceneworld"), "");
  ASSERT_EQ(log.lines.size(), 304u);
  EXPECT_EQ(log.lines.back(), std::string(2 * 302, ' ') + "[" + kDummyPath + "] Deep (2 refs)\n");
}

TEST(NodeFileNoScene, CommandsWithoutACurrentSceneSayNoCurrentScene) {
  ASSERT_EQ(cScene::current(), nullptr);
  EXPECT_EQ(run("nodesave", {text("World"), text("/tmp/x.seg")}), "No current scene");
  EXPECT_EQ(run("nodeload", {text("World"), text("/tmp/x.seg")}), "No current scene");
  EXPECT_EQ(run("sceneworld"), "No current scene");
}

TEST(NodeFileCommands, AreRegisteredWithTheirHelpTexts) {
  registerSceneCommands();
  const std::pair<const char*, const char*> commands[] = {
      {"nodesave", "Save one node and it's children"},
      {"nodeload", "Load a saved node onto given parent"},
      {"actionmoveworld", "Set node transform in world space"},
      {"sceneworld", "Shows whole world tree"},
      {"sceneload", "Load a new scene from file"},
  };
  for (const auto& [name, help] : commands) {
    cRefPtr<Util::cActionBuiltin> command = Util::cActionBuiltin::find(name);
    ASSERT_TRUE(command) << name;
    EXPECT_STREQ(command->help(), help);
  }
}

}  // namespace
}  // namespace Tarnwick::Test
