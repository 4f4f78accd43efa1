// Scenes built through the API come back whole from both file forms: every
// node kind that holds other nodes, placed beside, above and below what it
// holds (a pick node under the geometry it wraps, a skin whose bones are
// its parent and grandparent, a listener whose arguments name its node and
// that node's parent), saved as a scene file and as a node file and read
// back twice, each compared attribute by attribute with what was saved.
// Every registered type is linked as in libmobuControl.so; the sanitizer run
// watches that nothing of them stays once the scene goes. A chain of nodes
// deeper than any stack would hold saves and loads in both forms, and a save
// that fails leaves the file that was there. A loop in a file changes
// nothing else of what the file brings, and loops go with their scene
// however deep they lie and whatever holds them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/system/stack.h"
#include "platform/system/clock.h"
#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/core/node.h"
#include "scene/core/node_retained.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/geometry/node_skin.h"
#include "scene/navigation/node_pick_point.h"
#include "scene/node/node_debug.h"
#include "scene/node/layer.h"
#include "scene/node/node_editable.h"
#include "scene/node/node_environment.h"
#include "scene/node/node_snapshot.h"
#include "scene/render/camera.h"
#include "tests/support/debug_capture.h"
#include "tests/support/error_capture.h"
#include "tests/support/scene_text.h"
#include "util/event/action.h"
#include "util/stream/stream.h"
#include "util/system/stopwatch.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using Util::cRefPtr;
using Util::cValueOf;

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

cRefPtr<Util::cValue> refTo(cNode* node) {
  return cValueOf<Util::kValueRef>::create(cRefPtr<Util::cSerializable>(node));
}

cRefPtr<cNode> childNamed(const cRefPtr<cNode>& parent, const char* name) {
  if (parent)
    for (const cRefPtr<cNode>& child : parent->children())
      if (std::string(child->name()) == name) return child;
  return nullptr;
}

// Where the holder stands against what it holds, under the shape's root.
enum class ePlace { Beside, Above, TwoAbove, Below, TwoBelow };
const char* placeName(ePlace p) {
  switch (p) {
    case ePlace::Beside: return "beside";
    case ePlace::Above: return "above";
    case ePlace::TwoAbove: return "two above";
    case ePlace::Below: return "below";
    case ePlace::TwoBelow: return "two below";
  }
  return "";
}
constexpr ePlace kPlaces[] = {ePlace::Beside, ePlace::Above, ePlace::TwoAbove, ePlace::Below, ePlace::TwoBelow};

// A holder of one kind and what it holds ("Held"), with a node "Middle"
// between them where the place has two levels. `held` is a geometry node,
// or a camera for the kinds that hold cameras.
struct tKind {
  const char* name;
  bool holdsCamera;
  // Makes the holder; `chain` runs from the holder up to the shape's root.
  cRefPtr<cNode> (*make)();
  void (*hold)(cNode* holder, cNode* held, const std::vector<cNode*>& chain);
};

const tKind kKinds[] = {
    {"Collision", false, [] { return cRefPtr<cNode>(new cNodeCollision("Holder")); },
     [](cNode* h, cNode* held, const std::vector<cNode*>&) {
       static_cast<cNodeCollision*>(h)->nodeSet(held);
       h->enabledSet(true);
     }},
    {"Pick", false, [] { return cRefPtr<cNode>(new cNodePick("Holder")); },
     [](cNode* h, cNode* held, const std::vector<cNode*>&) { static_cast<cNodePick*>(h)->nodeSet(held); }},
    {"Trigger", false, [] { return cRefPtr<cNode>(new cNodeTrigger("Holder")); },
     [](cNode* h, cNode* held, const std::vector<cNode*>&) {
       static_cast<cNodeTrigger*>(h)->nodeSet(held);
       h->enabledSet(true);
     }},
    // The bones: what it holds, and every node between it and the holder.
    {"Skin", false, [] { return cRefPtr<cNode>(new cNodeSkin("Holder")); },
     [](cNode* h, cNode* held, const std::vector<cNode*>& chain) {
       std::vector<tSkinBone> bones{{held, Base::cMatrix4<float>::translation(1, 2, 3)}};
       for (size_t i = 1; i < chain.size() && chain[i] != held && chain[i]->parentPointer(); ++i)
         if (std::string(chain[i]->name()) == "Middle") bones.push_back({chain[i], Base::cMatrix4<float>()});
       static_cast<cNodeSkin*>(h)->bonesSet(bones);
     }},
    {"Environment", false, [] { return cRefPtr<cNode>(new cNodeEnvironment("Holder")); },
     [](cNode* h, cNode* held, const std::vector<cNode*>&) { static_cast<cNodeEnvironment*>(h)->centreSet(held); }},
    {"PickPoint", false, [] { return cRefPtr<cNode>(new cNodePickPoint("Holder")); },
     [](cNode* h, cNode* held, const std::vector<cNode*>&) {
       auto* point = static_cast<cNodePickPoint*>(h);
       point->pickedNodeSet(held);
       point->targetNodeSet(refTo(held));
       point->targetSet(cValueOf<Util::kValueVector3f>::create(Base::cVector3<float>(1, 2, 3)));
     }},
    {"DebugPrims", false, [] { return cRefPtr<cNode>(new cNodeDebugPrims("Holder")); },
     [](cNode* h, cNode* held, const std::vector<cNode*>&) {
       auto* prims = static_cast<cNodeDebugPrims*>(h);
       prims->pickedNodeSet(held);
       prims->targetNodeSet(refTo(held));
     }},
    {"Snapshot", true, [] { return cRefPtr<cNode>(new cNodeSnapshot("Holder")); },
     [](cNode* h, cNode* held, const std::vector<cNode*>&) {
       static_cast<cNodeSnapshot*>(h)->cameraSet(cRefPtr<cNodeCamera>(static_cast<cNodeCamera*>(held)));
     }},
    // A listener whose arguments name its own node, that node's parent and
    // what the node wraps.
    {"Listener", false, [] { return cRefPtr<cNode>(new cNodePick("Holder")); },
     [](cNode* h, cNode* held, const std::vector<cNode*>& chain) {
       auto* pick = static_cast<cNodePick*>(h);
       pick->nodeSet(held);
       cRefPtr<Util::cAction> listener(new Util::cActionWithArguments(
           new Util::cActionPrint("picked"), {refTo(h), refTo(chain.size() > 1 ? chain[1] : nullptr), refTo(held)}));
       pick->eventPickOn()->add(listener, nullptr);
     }},
};

void PrintTo(const tKind& kind, std::ostream* out) { *out << kind.name; }

class RoundTrip : public testing::TestWithParam<tKind> {
 protected:
  void SetUp() override {
    ASSERT_EQ(cScene::current(), nullptr);
    char pattern[] = "/tmp/tw_round_trip_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
    clock.install();
    ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  }
  void TearDown() override {
    app.sceneDestroy();
    clock.uninstall();
    EXPECT_EQ(cScene::current(), nullptr);
    fs::remove_all(dir);
  }

  // The shape "Shape" under the content root.
  void build(const tKind& kind, ePlace place) {
    cRefPtr<cNode> root(new cNodeDummy("Shape"));
    root->parentSet(app.contentRoot());
    cRefPtr<cNode> held(kind.holdsCamera ? static_cast<cNode*>(new cNodeCamera("Held"))
                                         : static_cast<cNode*>(new cNodeGeometry("Held")));
    held->transformSet(Base::cMatrix4<float>::translation(0, 1, 0));
    const cRefPtr<cNode> holder = kind.make();
    holder->transformSet(Base::cMatrix4<float>::translation(2, 0, 0));
    const cRefPtr<cNode> middle(new cNodeDummy("Middle"));
    auto chainOf = [](const cRefPtr<cNode>& node, const cRefPtr<cNode>& root) {
      (void)root;
      std::vector<cNode*> chain;
      for (cNode* at = node.get(); at; at = at->parentPointer()) chain.push_back(at);
      return chain;
    };
    switch (place) {
      case ePlace::Beside:
        held->parentSet(root);
        holder->parentSet(root);
        break;
      case ePlace::Above:
        holder->parentSet(root);
        held->parentSet(holder);
        break;
      case ePlace::TwoAbove:
        holder->parentSet(root);
        middle->parentSet(holder);
        held->parentSet(middle);
        break;
      case ePlace::Below:
        held->parentSet(root);
        holder->parentSet(held);
        break;
      case ePlace::TwoBelow:
        held->parentSet(root);
        middle->parentSet(held);
        holder->parentSet(middle);
        break;
    }
    kind.hold(holder.get(), held.get(), chainOf(holder, root));
  }

  // The subtree as text after the world update of one frame.
  std::string text(const cRefPtr<cNode>& root) {
    clock.advanceMs(20);
    Util::updateClock().tick();
    app.scene()->update();
    return cSceneText(root.get())();
  }

  cApplication& app = cApplication::instance();
  Platform::cVirtualClock clock{100000ull * 1000000ull};
  fs::path dir;
};

TEST_P(RoundTrip, EveryPlaceComesBackWholeFromBothFileForms) {
  const tKind& kind = GetParam();
  for (const ePlace place : kPlaces) {
    SCOPED_TRACE(placeName(place));
    build(kind, place);
    const fs::path scenePath = dir / "shape.vexa", nodePath = dir / "shape.seg";
    app.publishFileCompressedSet(place == ePlace::Beside);
    ASSERT_TRUE(app.sceneSave(scenePath.c_str(), nullptr));
    ASSERT_TRUE(cNode::save(childNamed(app.contentRoot(), "Shape").get(), nodePath.c_str()));
    const std::string built = text(childNamed(app.contentRoot(), "Shape"));

    // In a new scene, the scene file twice, one over the other.
    app.sceneDestroy();
    ASSERT_TRUE(app.defaultSceneCreate(1.0f));
    cErrorCapture log;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round ? "scene file again" : "scene file");
      ASSERT_TRUE(app.sceneLoadFile(scenePath.c_str(), nullptr));
      const cRefPtr<cNode> shape = childNamed(app.contentRoot(), "Shape");
      ASSERT_TRUE(shape);
      EXPECT_EQ(text(shape), built);
    }
    // The node file twice, side by side.
    std::vector<cRefPtr<cNode>> copies;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round ? "node file again" : "node file");
      cRefPtr<cNode> copy = cNode::load(nodePath.c_str());
      ASSERT_TRUE(copy);
      copy->parentSet(app.contentRoot());
      copies.push_back(copy);
      EXPECT_EQ(text(copy), built);
    }
    EXPECT_EQ(log.text(), "");
    for (const cRefPtr<cNode>& copy : copies) copy->parentSet(nullptr);
    copies.clear();
    app.sceneDestroy();
    ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RoundTrip, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<tKind>& info) { return std::string(info.param.name); });

// A chain of nodes "Chain", "Link0" ... under the content root.
cRefPtr<cNode> chainBuild(const cRefPtr<cNode>& parent, int depth) {
  cRefPtr<cNode> root(new cNodeDummy("Chain")), at = root;
  root->parentSet(parent);
  for (int i = 0; i < depth; ++i) {
    cRefPtr<cNode> next(new cNodeDummy(("Link" + std::to_string(i)).c_str()));
    next->parentSet(at);
    at = next;
  }
  return root;
}

// How many links follow the chain's root, each the only child of the last
// and named in order.
int chainLength(const cRefPtr<cNode>& root) {
  int n = 0;
  for (cRefPtr<cNode> at = root; at && at->children().size() == 1; ++n) {
    at = at->children()[0];
    if (std::string(at->name()) != "Link" + std::to_string(n) || at->parentPointer() == nullptr) break;
  }
  return n;
}

// A chain of 100,000 levels, far deeper than the 65,536 the streams once
// stopped at, saves and loads in both file forms on a thread whose stack
// holds far fewer levels, and goes again there.
TEST_F(RoundTrip, AChainDeeperThanAStackSavesAndLoads) {
  constexpr int kDepth = 100000;
  constexpr size_t kSmallStack = size_t(1) << 20;
  const fs::path scenePath = dir / "chain.vexa", nodePath = dir / "chain.seg";
  chainBuild(app.contentRoot(), kDepth);
  bool ok = false;
  ASSERT_TRUE(Platform::stackRun(kSmallStack, [&] {
    ok = app.sceneSave(scenePath.c_str(), nullptr) &&
         cNode::save(childNamed(app.contentRoot(), "Chain").get(), nodePath.c_str());
  }));
  ASSERT_TRUE(ok);

  app.sceneDestroy();
  ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  cErrorCapture log;
  cRefPtr<cNode> copy;
  ASSERT_TRUE(Platform::stackRun(kSmallStack, [&] {
    ok = app.sceneLoadFile(scenePath.c_str(), nullptr);
    copy = cNode::load(nodePath.c_str());
  }));
  EXPECT_TRUE(ok);
  EXPECT_EQ(chainLength(childNamed(app.contentRoot(), "Chain")), kDepth);
  EXPECT_EQ(chainLength(copy), kDepth);
  EXPECT_EQ(log.text(), "");
  const size_t nodes = app.scene()->nodesCount();
  ASSERT_TRUE(Platform::stackRun(kSmallStack, [&] { copy = nullptr; }));
  EXPECT_EQ(app.scene()->nodesCount(), nodes - kDepth - 1);
}

uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
  return v;
}
std::string le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += char(v >> (8 * i) & 0xFF);
  return out;
}

// The id a stream gives the node named `name`, which it writes whole after
// a node of its type: the record is the id (bit 31 set), the type name as a
// text used before, the flags of the two connection lists, then the name
// defined as a new text.
uint32_t nodeIdOf(const std::string& bytes, const std::string& name) {
  const size_t text = bytes.find(std::string(name) + '\0');
  EXPECT_NE(text, std::string::npos) << name;
  if (text == std::string::npos || text < 20) return 0;
  const size_t record = text - 20;
  EXPECT_EQ(le32(bytes, text - 4) & 0x80000000u, 0x80000000u) << name << "'s name is defined here";
  EXPECT_EQ(le32(bytes, record + 4) & 0x80000000u, 0u) << "the type name was used before";
  EXPECT_EQ(le32(bytes, record) & 0x80000000u, 0x80000000u) << name << " is defined here";
  return le32(bytes, record) & 0x7FFFFFFFu;
}

// A saved node file and scene file, each with one reference edited (the
// node saved is "Shelf", Rack's parent, so that every node named below is
// written after one of its type): "Rack"
// lists "Arm" and, last, "Bin"; "Arm" lists "Cog"; "Bin", which the pick
// "Keeper" wraps and so is written whole before its turn in Rack's list,
// lists "Edge", which is written first as the node that "Keeper" wraps. The
// edit makes Bin's list name Cog where it named Edge. Neither file loads
// (what a save writes lists a node once), and the scene that was open
// stays; what a loaded tree would do (Cog moved under Arm's new parent, so
// that Arm and Cog list each other, then a frame) has nothing to act on.
TEST_F(RoundTrip, ANodeListedByTwoParentsFailsTheLoad) {
  const cRefPtr<cNode> shelf(new cNodeDummy("Shelf")), rack(new cNodeDummy("Rack"));
  shelf->parentSet(app.contentRoot());
  rack->parentSet(shelf);
  const cRefPtr<cNode> arm(new cNodeDummy("Arm")), cog(new cNodeDummy("Cog")), bin(new cNodeDummy("Bin")),
      edge(new cNodeDummy("Edge"));
  const cRefPtr<cNodePick> keeper(new cNodePick("Keeper"));
  arm->parentSet(rack);
  cog->parentSet(arm);
  keeper->parentSet(rack);
  keeper->nodeSet(edge);
  bin->parentSet(rack);
  edge->parentSet(bin);
  const fs::path nodePath = dir / "rack.seg", scenePath = dir / "rack.vexa";
  ASSERT_TRUE(cNode::save(shelf.get(), nodePath.c_str()));
  app.publishFileCompressedSet(false);
  ASSERT_TRUE(app.sceneSave(scenePath.c_str(), nullptr));

  for (const fs::path& path : {nodePath, scenePath}) {
    SCOPED_TRACE(path.filename().string());
    std::string bytes = fileBytes(path);
    // Bin's list: the count 1, Edge's id, then Bin's own parent link.
    const std::string listed = le32(1) + le32(nodeIdOf(bytes, "Edge")) + le32(nodeIdOf(bytes, "Rack"));
    const size_t at = bytes.find(listed);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(listed, at + 1), std::string::npos);
    bytes.replace(at + 4, 4, le32(nodeIdOf(bytes, "Cog")));
    const fs::path forged = dir / ("forged" + path.extension().string());
    std::ofstream(forged, std::ios::binary) << bytes;

    cDebugCapture log;
    cRefPtr<cNode> loaded;
    cNode* world = nullptr;
    if (path == nodePath) {
      loaded = cNode::load(forged.c_str());
      EXPECT_FALSE(loaded);
      world = app.contentRoot().get();
    } else {
      cScene* open = app.scene().get();
      const size_t components = open->componentsCount();
      EXPECT_FALSE(app.sceneLoadFile(forged.c_str(), nullptr));
      EXPECT_EQ(app.scene().get(), open);
      EXPECT_EQ(open->componentsCount(), components) << "the open scene is as it was";
      loaded = childNamed(app.contentRoot(), "Shelf");
      EXPECT_EQ(loaded, shelf);
      world = app.scene()->world().get();
    }
    EXPECT_NE(log.text().find("Node Bin: child Cog is listed by Arm already"), std::string::npos) << log.text();
    if (const cRefPtr<cNode> a = childNamed(childNamed(loaded, "Rack"), "Arm"), c = childNamed(a, "Cog"); a && c) {
      a->parentSet(c);
      if (loaded->parentPointer() == nullptr) loaded->parentSet(cRefPtr<cNode>(world));
      text(loaded);
      if (loaded != shelf) loaded->parentSet(nullptr);
    }
  }
}

// An object whose contents cannot be written, as a full disk would refuse
// them.
class cUnwritable : public Util::cSerializable {
  TW_SERIALIZABLE(cUnwritable)
 public:
  Util::cStream& serialize(Util::cStream& stream) override {
    if (!stream.isLoading() && !stream.tracer()) throw Util::cFileException{Util::cFileException::eWrite, 4};
    return stream;
  }
};
Util::cSerializableDescription cUnwritable::description_("TestUnwritable", &Util::cSerializable::description_,
                                                         nullptr);

// A save that fails part of the way leaves the file that was there as it
// was, and nothing beside it; so it does for scene files and for node
// files alike.
TEST_F(RoundTrip, AFailedSaveLeavesTheOldFileAndNoPartOfANewOne) {
  const fs::path scenePath = dir / "kept.vexa", nodePath = dir / "kept.seg";
  const cRefPtr<cNode> chain = chainBuild(app.contentRoot(), 3);
  ASSERT_TRUE(app.sceneSave(scenePath.c_str(), nullptr));
  ASSERT_TRUE(cNode::save(chain.get(), nodePath.c_str()));
  const std::string sceneBefore = fileBytes(scenePath), nodeBefore = fileBytes(nodePath);
  ASSERT_FALSE(sceneBefore.empty());
  ASSERT_FALSE(nodeBefore.empty());

  // Deep in the chain, a point whose target cannot be written.
  cRefPtr<cNodePickPoint> point(new cNodePickPoint("Point"));
  point->targetSet(cValueOf<Util::kValueRef>::create(cRefPtr<Util::cSerializable>(new cUnwritable)));
  point->parentSet(chain->children()[0]->children()[0]);
  cErrorCapture log;
  EXPECT_FALSE(app.sceneSave(scenePath.c_str(), nullptr));
  EXPECT_FALSE(cNode::save(chain.get(), nodePath.c_str()));
  EXPECT_NE(log.text().find("Cannot write \"" + scenePath.string()), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("cannot write \"" + nodePath.string()), std::string::npos) << log.text();
  EXPECT_EQ(fileBytes(scenePath), sceneBefore);
  EXPECT_EQ(fileBytes(nodePath), nodeBefore);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kept.seg", "kept.vexa"}));
}


// Every component of the application's scene as text, sorted: its type,
// where it stands (a node by its path, anything else by its name) and
// every attribute.
std::vector<std::string> sceneTexts(cApplication& app) {
  std::vector<std::string> out;
  cSceneText text(app.scene()->world().get());
  for (const cRefPtr<cSceneComponent>& component : app.scene()->components()) {
    const auto* node = dynamic_cast<const cNode*>(component.get());
    out.push_back(stripSceneComponentPrefix(component->serializableDescription()->fullName()) + " " +
                  (node ? node->pathName() : component->nameString()) + "\n" + text.attributes(component.get()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Letting go of a loop read from a file follows every object the file made
// through its own serialize: that changes none of them. The cameras and
// start points keep the menu flags they were saved with, listed in the
// file's lists but not in those of the scene open while it is read.
TEST_F(RoundTrip, ALoopInAFileChangesNothingElseOfWhatItBrings) {
  const fs::path plainPath = dir / "plain.vexa", loopPath = dir / "loop.vexa";
  cRefPtr<cNode> camera(new cNodeCamera("Side-Camera")), door(new cNodeStartPoint("Door")),
      geometry(new cNodeGeometry("Plain"));
  for (const cRefPtr<cNode>& node : {camera, door, geometry}) node->parentSet(app.contentRoot());
  geometry->transformSet(Base::cMatrix4<float>::translation(4, 5, 6));
  app.retainedLists()->cameraNames().push_back("Side-Camera");
  app.retainedLists()->startPointNames().push_back("Door");
  ASSERT_TRUE(app.sceneSave(plainPath.c_str(), nullptr));
  build(kKinds[1], ePlace::Below);  // a pick node below the geometry it wraps
  ASSERT_TRUE(app.sceneSave(loopPath.c_str(), nullptr));
  camera = door = geometry = nullptr;

  std::vector<std::string> loaded[2];
  for (int loop = 0; loop < 2; ++loop) {
    app.sceneDestroy();
    ASSERT_TRUE(app.defaultSceneCreate(1.0f));
    ASSERT_TRUE(app.sceneLoadFile((loop ? loopPath : plainPath).c_str(), nullptr));
    ASSERT_TRUE(childNamed(app.contentRoot(), "Side-Camera"));
    loaded[loop] = sceneTexts(app);
  }
  ASSERT_TRUE(childNamed(app.contentRoot(), "Shape"));
  // Everything the first file brought, the second brings as it is.
  std::vector<std::string> changed;
  std::set_difference(loaded[0].begin(), loaded[0].end(), loaded[1].begin(), loaded[1].end(),
                      std::back_inserter(changed));
  std::string text;
  for (const std::string& entry : changed) text += entry;
  EXPECT_EQ(text, "");
  const auto showInMenu = [](const char* name) {
    const cRefPtr<cNode> node = cApplication::instance().scene()->componentFind(name);
    const cRefPtr<Util::cValue> value = node ? node->attributeValue("showInMenu") : nullptr;
    return value ? value->toString() : std::string("none");
  };
  EXPECT_EQ(showInMenu("Side-Camera"), "true");
  EXPECT_EQ(showInMenu("Door"), "true");
}

// A dummy that counts the live ones; files make it by its name too.
class cCountedNode : public cNodeDummy {
  TW_COMPONENT(cCountedNode)
 public:
  explicit cCountedNode(const char* name = nullptr) : cNodeDummy(name) { ++live; }
  ~cCountedNode() override { --live; }
  static inline int live = 0;
};
Util::cComponentDescription cCountedNode::description_("TestCounted", &cNodeDummy::description_,
                                                       &Util::createInstance<cCountedNode>, nullptr);

// Counted dummies "Deep0" ... in a chain `depth` levels below `parent`; the
// bottom one.
cRefPtr<cNode> countedChain(const cRefPtr<cNode>& parent, int depth) {
  cRefPtr<cNode> at = parent;
  for (int i = 0; i < depth; ++i) {
    cRefPtr<cNode> next(new cCountedNode(("Deep" + std::to_string(i)).c_str()));
    next->parentSet(at);
    at = next;
  }
  return at;
}

// What closes a loop of counted references at a node.
struct tLoopCloser {
  const char* name;
  bool stored;  // a file holds the loop too
  void (*close)(const cRefPtr<cNode>& at);
};

const tLoopCloser kLoopClosers[] = {
    {"pick node below what it wraps", true,
     [](const cRefPtr<cNode>& at) {
       cRefPtr<cNodePick> pick(new cNodePick("Wrapper"));
       pick->parentSet(at);
       pick->nodeSet(at);
     }},
    // Its bones: its parent and the eight nodes above that.
    {"skin whose bones are its ancestors", true,
     [](const cRefPtr<cNode>& at) {
       cRefPtr<cNodeSkin> skin(new cNodeSkin("Skin"));
       skin->parentSet(at);
       std::vector<tSkinBone> bones;
       for (cNode* bone = at.get(); bone && bones.size() < 9; bone = bone->parentPointer())
         bones.push_back({bone, Base::cMatrix4<float>()});
       skin->bonesSet(bones);
     }},
    // The timeline that animates the node names it in an event's action.
    {"node animated by a timeline that names it", false,
     [](const cRefPtr<cNode>& at) {
       cRefPtr<cTimeline> timeline(new cTimeline("Own"));
       cRefPtr<Util::cAction> naming(new Util::cActionWithArguments(new Util::cActionPrint("at"), {refTo(at.get())}));
       timeline->timeEvent(0, 500)->add(naming, nullptr);
       at->animationSet(timeline);
     }},
    // A member below the node, in a layer whose child layer holds the node
    // as an extra.
    {"layer holding what its member lies below", false,
     [](const cRefPtr<cNode>& at) {
       cRefPtr<cNodeEditable> member(new cNodeEditable("Member"));
       member->parentSet(at);
       cRefPtr<cLayer> layer(new cLayer("Holding", true));
       cRefPtr<cLayer> inner(new cLayer("Inner"));
       layer->childAdd(inner);
       inner->extras().push_back(at);
       member->layerSet(layer);
     }},
};

// Loops go with the scene that holds them, whatever closes them and however
// far below the World they lie: far enough that what holds them goes after
// destructions put off past their nesting bound, in a scene built through
// the API and in one read from a file.
TEST_F(RoundTrip, LoopsGoWithTheirSceneAtAnyDepth) {
  for (const tLoopCloser& closer : kLoopClosers) {
    for (const int depth : {1, 200}) {
      SCOPED_TRACE(std::string(closer.name) + " " + std::to_string(depth) + " levels down");
      closer.close(countedChain(app.contentRoot(), depth));
      EXPECT_EQ(cCountedNode::live, depth);
      const fs::path path = dir / "deep.vexa";
      ASSERT_TRUE(app.sceneSave(path.c_str(), nullptr));
      app.sceneDestroy();
      EXPECT_EQ(cCountedNode::live, 0) << "built";
      ASSERT_TRUE(app.defaultSceneCreate(1.0f));
      if (!closer.stored) continue;
      ASSERT_TRUE(app.sceneLoadFile(path.c_str(), nullptr));
      EXPECT_EQ(cCountedNode::live, depth);
      app.sceneDestroy();
      EXPECT_EQ(cCountedNode::live, 0) << "loaded";
      ASSERT_TRUE(app.defaultSceneCreate(1.0f));
    }
  }
}

}  // namespace
}  // namespace Tarnwick::Test
