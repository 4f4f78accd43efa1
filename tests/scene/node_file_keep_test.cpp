// What a node file brings into the scene and for how long: components that
// only connections and event listeners name (their bound values and
// actions hold no reference) stay while the loaded nodes that name them
// live, and go with them; what the file made that nothing names (the
// ancestors of a node wrapped from outside the saved subtree) goes at the
// end of the load. Counted through the scene's registries, over repeated
// loads.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "scene/animation/animation.h"
#include "scene/animation/evaluator.h"
#include "scene/animation/timeline.h"
#include "scene/core/node.h"
#include "scene/geometry/node_collision.h"
#include "tests/scene/scene_fixture.h"
#include "util/event/event.h"
#include "util/object/connection.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
namespace fs = std::filesystem;

struct tCounts {
  size_t components, nodes, timelines;
  bool operator==(const tCounts&) const = default;
};

void PrintTo(const tCounts& c, std::ostream* out) {
  *out << "{components " << c.components << ", nodes " << c.nodes << ", timelines " << c.timelines << "}";
}

// A shape built through the API: `build` makes the node to save and
// returns it, and hands out in `held` what must be held until it is saved
// (what only connections name goes as soon as nothing else holds it); what
// a loaded copy adds to the registries while it lives; `works` checks that
// a loaded copy does what the saved one did.
struct tShape {
  const char* what;
  const char* seed;  // the name of its seed in the node-file fuzz corpus
  std::function<cRefPtr<cNode>(const cRefPtr<cNode>& world, std::vector<cRefPtr<cSceneComponent>>& held)> build;
  tCounts added;
  std::function<void(const cRefPtr<cNode>&)> works;
};

class NodeFileKeep : public cSceneTest {
 protected:
  void SetUp() override {
    cSceneTest::SetUp();
    char pattern[] = "/tmp/tw_node_keep_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
  }
  void TearDown() override {
    fs::remove_all(dir);
    cSceneTest::TearDown();
  }
  tCounts counts() const { return {scene->componentsCount(), scene->nodesCount(), scene->timelinesCount()}; }

  fs::path dir;
};

cRefPtr<cTimeline> timelineNamed(cScene& scene, const char* name) {
  for (const cRefPtr<cTimeline>& t : scene.timelines())
    if (t->nameString() == name) return t;
  return nullptr;
}

const tShape kShapes[] = {
    {"a node moved by an evaluator that follows a timeline", "keep_evaluator_timeline",
     [](const cRefPtr<cNode>&, std::vector<cRefPtr<cSceneComponent>>& held) {
       cRefPtr<cAnimationVector3> path(new cAnimationVector3);
       path->keySet(0, {0, 0, 0});
       path->keySet(1000, {10, 0, 0});
       cRefPtr<cTimeline> along(new cTimeline("Along"));
       cRefPtr<cEvaluatorPRS> move(new cEvaluatorPRS("Move", path));
       cRefPtr<cNode> mover(new cNodeDummy("Mover"));
       new Util::cConnectionCopy(move->attributeValue("animationTime"), along->attributeValue("output"));
       new Util::cConnectionCopy(mover->attributeValue("transform"), move->attributeValue("output"));
       held = {along, move};
       return mover;
     },
     // The node, the evaluator, its path and the timeline.
     {4, 1, 1},
     [](const cRefPtr<cNode>& mover) {
       const auto& connections = *mover->connections();
       ASSERT_EQ(connections.size(), 1u);
       Util::cComponent* move = connections[0]->values()[1]->object();
       ASSERT_TRUE(move) << "the evaluator lives";
       EXPECT_STREQ(move->name(), "Move");
       ASSERT_TRUE(move->connections() && move->connections()->size() == 1);
       Util::cComponent* along = (*move->connections())[0]->values()[1]->object();
       ASSERT_TRUE(along) << "the timeline lives";
       EXPECT_STREQ(along->name(), "Along");
     }},
    {"a pick node whose listener switches a timeline on", "keep_listener_timeline",
     [](const cRefPtr<cNode>&, std::vector<cRefPtr<cSceneComponent>>& held) {
       cRefPtr<cTimeline> door(new cTimeline("Door"));
       cRefPtr<cNodePick> button(new cNodePick("Button"));
       cRefPtr<Util::cAction> enable = door->attributeAction("enable");
       button->eventPickOn()->add(enable, nullptr);
       held = {door};
       return cRefPtr<cNode>(button);
     },
     {2, 1, 1},
     [](const cRefPtr<cNode>& button) {
       cScene& scene = *cScene::current();
       const size_t before = scene.timelinesCount();
       const cRefPtr<cTimeline> door = timelineNamed(scene, "Door");
       ASSERT_TRUE(door);
       EXPECT_FALSE(door->enabled());
       static_cast<cNodePick*>(button.get())->eventPickOn()->fireEmpty();
       EXPECT_TRUE(door->enabled()) << "the pick switched the loaded timeline on";
       EXPECT_EQ(scene.timelinesCount(), before);
     }},
    {"two timelines that feed each other, one feeding the node", "keep_named_round",
     [](const cRefPtr<cNode>&, std::vector<cRefPtr<cSceneComponent>>& held) {
       cRefPtr<cTimeline> first(new cTimeline("First")), second(new cTimeline("Second"));
       cRefPtr<cNode> node(new cNodeDummy("Fed"));
       cRefPtr<Util::cConnectionCopyNewer> both(new Util::cConnectionCopyNewer);
       both->values() = {first->attributeValue("speed"), second->attributeValue("speed")};
       both->attach(true);
       new Util::cConnectionCopy(node->attributeValue("animationTime"), first->attributeValue("output"));
       held = {first, second};
       return node;
     },
     {3, 1, 2},
     nullptr},
    {"a pick node wrapping a node outside the saved subtree", "keep_outside_wrapped",
     [](const cRefPtr<cNode>& world, std::vector<cRefPtr<cSceneComponent>>& held) {
       auto child = [](const cRefPtr<cNode>& parent, cNode* node) {
         node->parentSet(parent);
         return node;
       };
       cRefPtr<cNode> saved = child(world, new cNodeDummy("Saved"));
       auto* pick = static_cast<cNodePick*>(child(saved, new cNodePick("Pick")));
       cRefPtr<cNode> beside = child(world, new cNodeDummy("Beside"));
       pick->nodeSet(cRefPtr<cNode>(child(beside, new cNodeDummy("Wrapped"))));
       child(beside, new cNodeDummy("Other"));
       held = {beside};
       return saved;
     },
     // The saved node, its pick node and the wrapped node, which comes back
     // without its parent and the parent's other child.
     {3, 3, 0},
     [](const cRefPtr<cNode>& saved) {
       const auto children = saved->children();
       ASSERT_EQ(children.size(), 1u);
       const cRefPtr<cNode> wrapped = static_cast<cNodePick*>(children[0].get())->node();
       ASSERT_TRUE(wrapped);
       EXPECT_STREQ(wrapped->name(), "Wrapped");
       EXPECT_EQ(wrapped->parent(), nullptr);
     }},
};

// Builds the shape, saves it as a node file and lets go of what was built.
void shapeSave(const tShape& shape, const cRefPtr<cNode>& world, const std::string& file) {
  std::vector<cRefPtr<cSceneComponent>> held;
  const cRefPtr<cNode> node = shape.build(world, held);
  ASSERT_TRUE(cNode::save(node.get(), file.c_str()));
  node->parentSet(nullptr);
  for (const cRefPtr<cSceneComponent>& h : held)
    if (auto* n = dynamic_cast<cNode*>(h.get())) n->parentSet(nullptr);
}

TEST_F(NodeFileKeep, WhatANodeFileNamesLivesWithTheLoadedNodesAndGoesWithThem) {
  for (const tShape& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    const std::string file = (dir / "shape.seg").string();
    shapeSave(shape, world(), file);
    const tCounts base = counts();
    auto plus = [&](size_t copies) {
      return tCounts{base.components + copies * shape.added.components, base.nodes + copies * shape.added.nodes,
                     base.timelines + copies * shape.added.timelines};
    };

    // Two copies at once, each with its own; each goes with its node.
    cRefPtr<cNode> one = cNode::load(file.c_str()), two = cNode::load(file.c_str());
    ASSERT_TRUE(one && two);
    EXPECT_EQ(counts(), plus(2));
    if (shape.works) shape.works(one);
    one = nullptr;
    EXPECT_EQ(counts(), plus(1));
    if (shape.works) shape.works(two);
    two = nullptr;
    EXPECT_EQ(counts(), base);

    // Loaded, attached and removed again and again: nothing piles up.
    for (int round = 0; round < 50; ++round) {
      cRefPtr<cNode> loaded = cNode::load(file.c_str());
      ASSERT_TRUE(loaded);
      loaded->parentSet(world());
      scene->update();
      loaded->parentSet(nullptr);
    }
    EXPECT_EQ(counts(), base);
  }
}

// Writes the shapes as seeds of the node-file fuzz target (the bytes after
// the magic): --gtest_also_run_disabled_tests --gtest_filter=*WriteFuzzSeeds.
TEST_F(NodeFileKeep, DISABLED_WriteFuzzSeeds) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_TRUE(source);
  for (const tShape& shape : kShapes) {
    const std::string file = (dir / "shape.seg").string();
    shapeSave(shape, world(), file);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.substr(0, 4), "MGES");
    std::ofstream(fs::path(source) / "fuzz/node_file/corpus" / shape.seed, std::ios::binary) << bytes.substr(4);
  }
}

}  // namespace
}  // namespace Tarnwick::Test
