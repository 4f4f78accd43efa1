// Nodes: transforms and bounds against GLM, the change bits, index
// membership, the hierarchy, ids, the stream form and the dummy node.
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <deque>
#include <memory>
#include <random>

#include "tests/scene/scene_fixture.h"
#include "tests/support/vector_file.h"
#include "util/stream/stream.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Base::cBounds3;
using Base::cMatrix4;
using Base::cVector3;
using Util::cStream;

// Our matrices are row-major for row vectors; the same sixteen floats read
// column-major are GLM's column-vector form of the same transform.
glm::mat4 asGlm(const cMatrix4<float>& m) { return glm::make_mat4(m.m); }

// Builds the matrix in GLM as translate, rotate, scale and copies its sixteen floats unchanged,
// which gives the same transform in row-vector form. It can be inverted: each scale factor lies in
// about 0.2 to 2.2, and the axis has z of at least 1, so normalize never divides by zero. The
// order in which a call's u(rng) arguments are drawn is up to the compiler, so no test may count
// on particular values.
cMatrix4<float> randomTransform(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  glm::mat4 g(1.0f);
  g = glm::translate(g, glm::vec3(4 * u(rng), 4 * u(rng), 4 * u(rng)));
  g = glm::rotate(g, 3.0f * u(rng), glm::normalize(glm::vec3(u(rng), u(rng), u(rng) + 2.0f)));
  g = glm::scale(g, glm::vec3(1.2f + u(rng), 1.2f + u(rng), 1.2f + u(rng)));
  cMatrix4<float> m;
  std::copy(glm::value_ptr(g), glm::value_ptr(g) + 16, m.m);
  return m;
}

// Bits 0, 1 and 2 of corner choose max over min for x, y and z: corner 5 is (max.x, min.y, max.z).
// All eight are needed because a rotation can bring any of them to the outside. The result relies
// on a default cBounds3 being empty, so that the first extend sets both ends.
cBounds3<float> glmBounds(const cBounds3<float>& b, const glm::mat4& g) {
  cBounds3<float> r;
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec4 p = g * glm::vec4(corner & 1 ? b.max.x : b.min.x, corner & 2 ? b.max.y : b.min.y,
                                      corner & 4 ? b.max.z : b.min.z, 1.0f);
    r.extend(cVector3<float>(p.x, p.y, p.z));
  }
  return r;
}

// The tolerance grows with the expected value: 0.001 around 0, 0.01 around 9. A failed ASSERT
// returns from this helper only, so the caller goes on with its next node.
void expectNear(const cMatrix4<float>& m, const glm::mat4& g, const char* what) {
  const float* e = glm::value_ptr(g);
  for (int i = 0; i < 16; ++i) ASSERT_NEAR(m.m[i], e[i], 1e-3f * (1.0f + std::fabs(e[i]))) << what << " [" << i << "]";
}

// b is the expected box; its values set the tolerance.
void expectNear(const cBounds3<float>& a, const cBounds3<float>& b, const char* what) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_NEAR(a.min[i], b.min[i], 1e-3f * (1.0f + std::fabs(b.min[i]))) << what;
    ASSERT_NEAR(a.max[i], b.max[i], 1e-3f * (1.0f + std::fabs(b.max[i]))) << what;
  }
}

TEST_F(cSceneTest, WorldTransformsAndBoundsOfADeepRandomTreeMatchGlm) {
  std::mt19937 rng(20261214);
  // Depth 6 below World, two or three children per node.
  std::vector<cProbeNode*> all;
  // A stack of nodes still to be given children, each with its depth. World starts at 0, and nodes
  // at depth 6 get none.
  std::vector<std::pair<cRefPtr<cNode>, int>> open{{world(), 0}};
  while (!open.empty()) {
    // Copied out before the pop, which destroys the stack's own entry.
    auto [parent, depth] = open.back();
    open.pop_back();
    if (depth == 6) continue;
    const int n = 2 + int(rng() % 2);
    for (int i = 0; i < n; ++i) {
      auto* node = make<cProbeNode>(parent, "N");
      node->transformSet(randomTransform(rng));
      node->boundsSet({{-1, -0.5f, -2}, {1, 1.5f, 0.25f}});
      all.push_back(node);
      open.push_back({node, depth + 1});
    }
  }
  // Even with two children everywhere the tree has 2 + 4 + 8 + 16 + 32 + 64 = 126 nodes.
  ASSERT_GT(all.size(), 100u);

  auto check = [&](const char* when) {
    for (cProbeNode* node : all) {
      glm::mat4 g(1.0f);
      // Multiplies local transforms from the node upwards, each parent on the left as GLM's column
      // vectors need: for N under P, first N, then P·N. The walk stops before the node without a
      // parent, so World's own transform is taken to be the identity.
      for (const cNode* n = node; n && n->parentPointer(); n = n->parentPointer()) g = asGlm(n->transform()) * g;
      expectNear(node->worldTransform(), g, when);
      expectNear(node->worldBounds(), glmBounds(node->bounds(), g), when);
    }
  };
  scene->update();
  check("first update");

  // Moving a parent moves every descendant in the same update.
  all[0]->transformSet(randomTransform(rng));
  // The first two entries are both children of World, since each node gets at least two. Their
  // subtrees do not overlap, and the check that follows visits the unmoved nodes as well.
  all[1]->transformSet(randomTransform(rng));
  scene->update();
  check("after moving two parents");
}

TEST_F(cSceneTest, ChangeBitsAfterAnUpdate) {
  auto* attached = make<cProbeNode>(world(), "Attached");
  auto* disabled = make<cProbeNode>(world(), "Disabled");
  cRefPtr<cProbeNode> root(new cProbeNode("Root"));
  attached->enabledSet(true);
  root->enabledSet(true);
  attached->highlightSet(true);
  attached->contentsChanged();
  attached->boundsSet({{0, 0, 0}, {1, 1, 1}});
  attached->transformSet(cMatrix4<float>::translation(1, 0, 0));
  scene->update();
  // Root hangs under no parent, so the scene's walk does not reach it and it needs its own update.
  root->update();

  // The highlight and indexed bits lie outside this mask; they describe a lasting state and stay
  // set, while the bits that record a change are cleared by the update.
  EXPECT_EQ(attached->flags() & 0xBD, 0u);
  EXPECT_EQ(attached->flags(), uint32_t(cNode::eFlagIndexed | cNode::eFlagHighlight));
  EXPECT_EQ(disabled->flags(), 0u) << "reached but disabled: not indexed";
  EXPECT_EQ(root->flags(), 0u) << "enabled but not below World: not indexed";
  EXPECT_EQ(world()->flags(), uint32_t(cNode::eFlagIndexed)) << "attached and enabled, though in no index's layers";
}

TEST_F(cSceneTest, TransformSetReportsNoChangeAndWorldFollowsOnlyOnChange) {
  cRefPtr<cNode> root(new cNode("Root"));
  // The return value tells that nothing changed: true for a transform equal to the current one,
  // false when a new one was stored.
  EXPECT_TRUE(root->transformSet(cMatrix4<float>())) << "identity again: unchanged";
  EXPECT_EQ(root->flags(), 0u);
  root->update();
  EXPECT_EQ(root->worldTransform(), cMatrix4<float>());

  const auto m = cMatrix4<float>::translation(1, 2, 3);
  EXPECT_FALSE(root->transformSet(m));
  EXPECT_EQ(root->flags(), uint32_t(cNode::eFlagTransformChanged));
  root->update();
  // A root has no parent transform to combine with, so its world transform equals its local one.
  EXPECT_EQ(root->worldTransform(), m);
  EXPECT_EQ(root->position(), (cVector3<float>(1, 2, 3)));
  EXPECT_EQ(root->worldPosition(), (cVector3<float>(1, 2, 3)));
  // Front is the negated z axis, hence the negative zeros; the translation has no effect on
  // directions.
  EXPECT_EQ(root->front(), (cVector3<float>(-0.0f, -0.0f, -1)));
  EXPECT_EQ(root->right(), (cVector3<float>(1, 0, 0)));
}

TEST_F(cSceneTest, WorldTransformSetUsesTheParentsStoredWorldTransform) {
  auto* parent = make(world(), "Parent");
  auto* child = make(parent, "Child");
  parent->transformSet(cMatrix4<float>::translation(10, 0, 0) * cMatrix4<float>::translation(0, 5, 0));
  // Stores the parent's world transform, (10, 5, 0), which worldTransformSet reads. Without this
  // update the child would be placed against the old one.
  scene->update();
  const auto target = cMatrix4<float>::translation(1, 1, 1);
  child->worldTransformSet(target);
  // Target minus parent: (1 - 10, 1 - 5, 1 - 0). Only the local transform is set here; the world
  // transform follows with the next update.
  EXPECT_EQ(child->position(), (cVector3<float>(-9, -4, 1)));
  scene->update();
  EXPECT_EQ(child->worldTransform(), target);

  // A parent that cannot be inverted leaves the local transform alone.
  cMatrix4<float> flat;
  // Element 5 is the y scale on the diagonal; at zero the determinant is zero and no inverse
  // exists.
  flat.m[5] = 0.0f;
  parent->transformSet(flat);
  scene->update();
  const auto before = child->transform();
  child->worldTransformSet(target);
  EXPECT_EQ(child->transform(), before);
}

TEST_F(cSceneTest, ParentSetKeepsTheTreeAndTheIndicesInStep) {
  cRefPtr<cRecordingIndex> index(new cRecordingIndex(0x20));
  scene->indices().push_back(index);
  auto* top = make<cProbeNode>(world(), "Top");
  auto* middle = make<cProbeNode>(top, "Middle");
  auto* leaf = make<cProbeNode>(middle, "Leaf");
  for (cNode* n : std::initializer_list<cNode*>{top, middle, leaf}) n->enabledSet(true);
  scene->update();
  // Each node enters the index after its children, so the deepest comes first.
  EXPECT_EQ(index->take(), (std::vector<std::string>{"add Leaf", "add Middle", "add Top"}));

  // Again under the same parent: nothing at all happens.
  scene->update();
  top->parentSet(world());
  EXPECT_EQ(top->flags() & cNode::eFlagTransformChanged, 0u);
  // Never under its own descendant.
  top->parentSet(leaf);
  // A move that would close a loop is refused without an error, and the old parent stays.
  EXPECT_EQ(top->parent(), world());
  top->parentSet(top);
  EXPECT_EQ(top->parent(), world());

  // Detaching takes the whole subtree out at once, children first.
  cRefPtr<cNode> held(top);
  // World's child list gave up its reference here, so held is what keeps Top alive, and through
  // Top the raw pointers middle and leaf.
  top->parentSet(nullptr);
  // The records are there without an update in between. Nothing was taken since the first adds, so
  // this list also shows that the repeated and refused parentSet calls above recorded nothing.
  EXPECT_EQ(index->take(), (std::vector<std::string>{"remove Leaf", "remove Middle", "remove Top"}));
  EXPECT_FALSE(world()->hasChildren());
  scene->update();
  EXPECT_TRUE(index->take().empty());
  // Reattached, they come back with the next update, without moved calls.
  top->parentSet(world());
  scene->update();
  EXPECT_EQ(index->take(), (std::vector<std::string>{"add Leaf", "add Middle", "add Top"}));

  // Disabled, a node leaves on its next update; its children stay.
  middle->enabledSet(false);
  // Unlike detaching, disabling takes effect in the index only when the update reaches the node.
  scene->update();
  EXPECT_EQ(index->take(), (std::vector<std::string>{"remove Middle"}));
  EXPECT_EQ(leaf->pathName(), "World/Top/Middle/Leaf");
}

TEST_F(cSceneTest, DestroyingAParentDestroysChildrenNobodyElseHolds) {
  cRefPtr<cRecordingIndex> index(new cRecordingIndex(0x20));
  scene->indices().push_back(index);
  cRefPtr<cNode> parent(new cProbeNode("Parent"));
  parent->parentSet(world());
  auto* doomed = make<cProbeNode>(parent, "Doomed");
  // This reference, beside the parent's child list, is what lets Survivor outlive Parent; Doomed
  // has the child list alone.
  cRefPtr<cNode> survivor(make<cProbeNode>(parent, "Survivor"));
  for (cNode* n : std::initializer_list<cNode*>{parent.get(), doomed, survivor.get()}) n->enabledSet(true);
  scene->update();
  // Drops the add records so that the lists below hold removals only.
  index->take();
  const size_t nodes = scene->nodesRegistry().size();

  cRefPtr<cNode> hold(parent);
  parent->parentSet(nullptr);
  EXPECT_EQ(index->take(), (std::vector<std::string>{"remove Doomed", "remove Survivor", "remove Parent"}));
  hold.reset();
  // The last reference to Parent goes, and Doomed with it; the raw pointer doomed must not be used
  // from here on.
  parent.reset();
  // Parent and Doomed are gone from the registry, Survivor is still in it.
  EXPECT_EQ(scene->nodesRegistry().size(), nodes - 2);
  EXPECT_FALSE(survivor->parent()) << "a surviving child becomes a root";
  // Every destroyed node left the indices with its own mask, indexed or not.
  EXPECT_EQ(index->take(), (std::vector<std::string>{"remove Parent", "remove Doomed"}));
}

TEST(InstanceId, ReleasedIdsAreReusedFirstInFirstOut) {
  struct tTag {};
  using tId = Util::cInstanceId<tTag>;
  // The tag type is local to this test, so its pool is untouched by others and starts at 0.
  auto a = std::make_unique<tId>(), b = std::make_unique<tId>(), c = std::make_unique<tId>();
  EXPECT_EQ(a->id(), 0);
  EXPECT_EQ(b->id(), 1);
  EXPECT_EQ(c->id(), 2);
  // Released in the order 1, 0, and handed out again in that order. With the queue empty, the
  // third take gets the new id 3.
  b.reset();
  a.reset();
  tId d, e, f;
  EXPECT_EQ(d.id(), 1);
  EXPECT_EQ(e.id(), 0);
  EXPECT_EQ(f.id(), 3);
}

// Releases and takes interleaved, against a plain queue: the order holds
// while the pool drops the ids it handed out again.
TEST(InstanceId, OrderHoldsOverLongRunsOfReleasesAndTakes) {
  struct tTag {};
  using tId = Util::cInstanceId<tTag>;
  // The model: live owns the ids in use, released holds those given back, oldest first, and next
  // is the lowest id never handed out.
  std::vector<std::unique_ptr<tId>> live;
  std::deque<int32_t> released;
  int32_t next = 0;
  uint32_t seed = 1;
  for (int step = 0; step < 20000; ++step) {
    // Unsigned arithmetic wraps, so the sequence is the same on every run. About one step in three
    // releases, so the live set keeps growing.
    seed = seed * 1103515245u + 12345u;
    if (!live.empty() && (seed >> 16) % 3 == 0) {
      const size_t at = (seed >> 8) % live.size();
      // The id is noted before the erase, which destroys its holder and returns the id to the
      // pool.
      released.push_back(live[at]->id());
      live.erase(live.begin() + std::ptrdiff_t(at));
    } else {
      int32_t expected = next;
      if (released.empty()) {
        ++next;
      } else {
        expected = released.front();
        released.pop_front();
      }
      // Peeking must not take the id: the object made next has to receive the same one.
      ASSERT_EQ(tId::peek(), expected) << step;
      live.push_back(std::make_unique<tId>());
      ASSERT_EQ(live.back()->id(), expected) << step;
    }
  }
  // Counts ids handed out for the first time; reuse does not raise it.
  EXPECT_EQ(tId::issued(), next);
}

TEST_F(cSceneTest, NodesTakeDenseIds) {
  cRefPtr<cNode> a(new cNode("A"));
  const int32_t released = a->id();
  a.reset();
  // Each new node takes the id the pool offers; the released one comes back
  // once the ids released before it are taken.
  std::vector<cRefPtr<cNode>> made;
  bool reused = false;
  // All nodes share one pool, so ids released by earlier tests may be queued ahead of this one.
  // The bound ends the loop if the id never comes back.
  while (!reused && made.size() < 10000) {
    const int32_t offered = Util::cInstanceId<cNode>::peek();
    // Kept in made, so that no id taken here returns to the queue during the search.
    made.emplace_back(new cNode("N"));
    ASSERT_EQ(made.back()->id(), offered);
    reused = offered == released;
  }
  EXPECT_TRUE(reused);
}

// A node saved and loaded again with the scene's object references. The
// load stream stays open, so that everything it read stays alive (a parent
// link alone holds nothing).
struct tRoundTrip {
  explicit tRoundTrip(const cRefPtr<cNode>& original) {
    {
      std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
      Util::serializeObjectWrite(*save, cRefPtr<Util::cSerializable>(original.get()));
    }
    // The save stream has been closed by the block above, so the file is complete before it is
    // read from its start.
    file.position_ = 0;
    load.reset(cStream::create(cStream::eLoad, &file));
    cRefPtr<Util::cSerializable> loaded;
    Util::serializeObjectRead(*load, loaded);
    node = dynamic_cast<cNode*>(loaded.get());
  }
  // Declared before load, so that it is destroyed after the stream that reads from it.
  cTestFileVector file;
  std::unique_ptr<cStream> load;
  cRefPtr<cNode> node;
};

TEST_F(cSceneTest, StreamFormKeepsTheTreeAndResetsTheFlags) {
  cRefPtr<cNode> top(make(world(), "Top"));
  auto* a = make<cNode>(top, "A");
  make<cNode>(a, "A1");
  make<cNodeDummy>(top, "B");
  a->transformSet(cMatrix4<float>::translation(1, 2, 3));
  a->highlightSet(true);
  a->animationTimeSet(Base::tTime(1234));
  a->enabledSet(true);
  // Clears the change bits, so the original has exactly two flags before it is saved.
  scene->update();
  ASSERT_EQ(a->flags(), uint32_t(cNode::eFlagIndexed | cNode::eFlagHighlight));

  tRoundTrip trip(top);
  cRefPtr<cNode> copy = trip.node;
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, top);
  EXPECT_EQ(copy->flags(), uint32_t(cNode::eFlagsLoaded)) << "indexed and highlight bits dropped";
  EXPECT_TRUE(copy->enabled());
  ASSERT_TRUE(copy->parent()) << "the parent link travels as a reference";
  // Saving Top also wrote World through the parent link, so the copy hangs under a second World
  // that the open stream keeps alive.
  EXPECT_NE(copy->parent(), world());
  EXPECT_STREQ(copy->parent()->name(), "World");
  auto kids = copy->children();
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_STREQ(kids[0]->name(), "A");
  EXPECT_EQ(kids[0]->flags(), uint32_t(cNode::eFlagsLoaded));
  EXPECT_EQ(kids[0]->transform(), a->transform());
  EXPECT_EQ(uint32_t(kids[0]->animationTime()), 1234u);
  EXPECT_EQ(kids[0]->parent(), copy);
  EXPECT_EQ(kids[0]->children()[0]->pathName(), "World/Top/A/A1");
  EXPECT_EQ(uint32_t(kids[0]->children()[0]->animationTime()), 1234u) << "inherited from A";
  EXPECT_TRUE(dynamic_cast<cNodeDummy*>(kids[1].get()));
  // Starts at the copied World, which the scene's own update does not visit. World and Top are at
  // the identity, so A's world transform equals its local one.
  copy->parent()->update();
  EXPECT_EQ(kids[0]->worldTransform(), a->transform()) << "recomputed by the first update";
}

// Saves a child list of its own choosing: a file that no scene writes.
class cForgerNode : public cNode {
  TW_COMPONENT(cForgerNode)

 public:
  cForgerNode() = default;
  // Puts the forged children and parent into the node for the time of the base class's write, then
  // restores the real ones, so the graph in memory stays a proper tree. Loading goes straight to
  // cNode and sees the forged links as any file's.
  Util::cStream& serialize(Util::cStream& stream) override {
    if (stream.isLoading()) return cNode::serialize(stream);
    auto saved = children_;
    children_.insert(children_.end(), extra.begin(), extra.end());
    // parent_ is a plain pointer that owns nothing; claim holds a reference, so the claimed parent
    // is alive while it is written.
    cNode* parent = parent_;
    if (claim) parent_ = claim.get();
    cNode::serialize(stream);
    children_ = saved;
    parent_ = parent;
    return stream;
  }
  std::vector<cRefPtr<cNode>> extra;
  cRefPtr<cNode> claim;
};
// Gives the loader a type name and a factory, so that a stream holding this class can be read
// back.
Util::cComponentDescription cForgerNode::description_("Forger", &cNode::description_,
                                                      &Util::createInstance<cForgerNode>, nullptr);

TEST_F(cSceneTest, LoadingKeepsAForgedGraphATree) {
  // Top lists Loop; Loop lists Top again, and names as parent a node that
  // does not list it.
  cRefPtr<cForgerNode> top(new cForgerNode);
  top->nameSet("Top");
  cRefPtr<cForgerNode> loop(new cForgerNode);
  loop->nameSet("Loop");
  cRefPtr<cForgerNode> stranger(new cForgerNode);
  stranger->nameSet("Stranger");
  top->extra = {loop, stranger};
  loop->extra = {top};
  loop->claim = top;
  cRefPtr<cForgerNode> orphan(new cForgerNode);
  orphan->nameSet("Orphan");
  // Orphan is listed by Stranger but names Top, which does not list it, so list and parent link
  // disagree.
  orphan->claim = top;
  stranger->extra = {orphan};

  tRoundTrip trip(top);
  cRefPtr<cNode> copy = trip.node;
  ASSERT_TRUE(copy);
  auto kids = copy->children();
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_FALSE(kids[0]->hasChildren()) << "the list back to Top was dropped";
  EXPECT_EQ(kids[0]->parent(), copy);
  auto orphans = kids[1]->children();
  ASSERT_EQ(orphans.size(), 1u);
  EXPECT_EQ(orphans[0]->parent(), kids[1]) << "the node that lists it is its parent";
  copy->update();
  // Loop's entry for Top did not make Loop its parent: the copy is still the root.
  EXPECT_FALSE(copy->parent());
  // Top and Loop hold references to each other through extra and claim; uncleared, these cycles
  // would keep the nodes alive after the test.
  for (cForgerNode* n : {top.get(), loop.get(), stranger.get(), orphan.get()}) {
    n->extra.clear();
    n->claim.reset();
  }
}

TEST_F(cSceneTest, AnimationTimeIsInheritedUntilSet) {
  cRefPtr<cNode> root(new cNode("Root"));
  EXPECT_EQ(uint32_t(root->animationTime()), 0xFFFFFFFFu) << "a root without its own time";
  auto* a = make(world(), "A");
  auto* b = make(a, "B");
  // Neither A nor World has a time of its own yet, so the search up the parents ends with the
  // value for none.
  EXPECT_EQ(uint32_t(b->animationTime()), 0xFFFFFFFFu);
  a->animationTimeSet(Base::tTime(500));
  EXPECT_EQ(uint32_t(b->animationTime()), 500u);
  b->animationTimeSet(Base::tTime(7));
  // The node's own time wins over the 500 it inherited from A.
  EXPECT_EQ(uint32_t(b->animationTime()), 7u);
}

TEST_F(cSceneTest, SubtreeGeometryBoundsWithoutGeometryIsEmpty) {
  auto* a = make(world(), "A");
  make<cProbeNode>(a, "Probe")->boundsSet({{0, 0, 0}, {1, 1, 1}});
  // The probe has bounds but is no geometry node, and only geometry counts here.
  EXPECT_TRUE(a->subtreeGeometryBounds().isEmpty());
}

TEST_F(cSceneTest, NodeAttributeTable) {
  const char* names[] = {"flags", "transform", "worldTransform", "bounds", "worldBounds", "animation",
                         "position", "front", "back", "up", "down", "left", "right", "worldPosition",
                         "worldFront", "worldBack", "worldUp", "worldDown", "worldLeft", "worldRight",
                         "highlight", "visibility"};
  const auto* d = &cNode::description_;
  ASSERT_EQ(d->attributeCountOwn(), 22);
  for (int i = 0; i < 22; ++i) {
    // A class's own attributes follow those of its base, so the own index is shifted by the base
    // count.
    const auto* a = d->attributeDescriptionAt(d->baseAttributeCount() + i);
    EXPECT_STREQ(a->name(), names[i]);
    // Writable are transform, worldTransform, animation, highlight and visibility. The positions
    // and directions are derived from the transforms and can only be read. A new attribute in the
    // middle of the table shifts these indices.
    const bool writable = i == 1 || i == 2 || i == 5 || i == 20 || i == 21;
    EXPECT_EQ(a->isReadOnly(), !writable) << names[i];
    EXPECT_EQ(a->inSnapshot(), i == 1 || i == 20 || i == 21) << names[i];
  }
  auto* node = make(world(), "Node");
  ASSERT_TRUE(node->attributeValue("transform")->set(cMatrix4<float>::translation(0, 1, 0)));
  EXPECT_NE(node->flags() & cNode::eFlagTransformChanged, 0u);
  // worldPosition reads the stored world transform, which the attribute's set marked as out of
  // date but did not recompute.
  scene->update();
  cVector3<float> up;
  ASSERT_TRUE(node->attributeValue("worldPosition")->get(up));
  EXPECT_EQ(up, (cVector3<float>(0, 1, 0)));
}

TEST_F(cSceneTest, DummyEnablesItselfAndItsDirectChildren) {
  auto* top = make(world(), "Top");
  auto* a = make<cProbeNode>(top, "A");
  auto* inner = make(top, "Inner");
  auto* grandchild = make<cProbeNode>(inner, "Grandchild");
  grandchild->enabledSet(true);
  a->answer = true;
  // The state is passed to A and Inner as well. Inner is itself a dummy, yet it does not pass it
  // on to Grandchild.
  static_cast<cNodeDummy*>(top)->enabledSet(false);
  EXPECT_FALSE(top->enabled());
  EXPECT_FALSE(a->enabled());
  EXPECT_FALSE(inner->enabled());
  EXPECT_TRUE(grandchild->enabled()) << "grandchildren keep their own state";

  const Base::cRay<float> ray({0, 0, 0}, {0, 0, 1});
  EXPECT_FALSE(top->pick(ray, anyRayHit()));
  EXPECT_EQ(a->picks, 0) << "a disabled dummy asks nobody";

  static_cast<cNodeDummy*>(top)->enabledSet(true);
  // Made after the enabling, so it was never enabled itself; the dummy asks it all the same.
  auto* b = make<cProbeNode>(top, "B");
  // The dummy asks all its children rather than stopping at the first hit, and A's hit is enough
  // for true.
  EXPECT_TRUE(top->pick(ray, anyRayHit()));
  EXPECT_EQ(b->picks, 1) << "asked after A's hit";
  EXPECT_EQ(a->picks, 1);

  // Collision also needs the sphere to meet the dummy's world bounds,
  // which a dummy without bounds never has.
  const Base::cSphere<float> sphere({0, 0, 0}, 1.0f);
  EXPECT_FALSE(top->collide(sphere, anySphereContact()));
  EXPECT_EQ(a->collides, 0);
}

}  // namespace
}  // namespace Tarnwick::Test
