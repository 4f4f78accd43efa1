// Instance blocks and their node: the attribute table in order with the
// number each setter tells, the random vectors between equal bounds, the
// node's layer, block and queries, and a saved node that loads with its
// whole block.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "scene/geometry/instance_block.h"
#include "scene/geometry/node_geometry.h"
#include "scene/geometry/node_instance_block.h"
#include "scene/geometry/triangle_tree.h"
#include "tests/geometry/mesh_fixture.h"
#include "tests/support/vector_file.h"
#include "util/object/attribute_description.h"
#include "util/stream/stream.h"

namespace Tarnwick::Test {
namespace {

using Base::cBounds3;
using Base::cMatrix4;
using Scene::cInstanceBlock;
using Scene::cNodeInstanceBlock;
using namespace Util;
using tV = cVector3<float>;

// The name and number of every attribute change it hears.
struct cHeard : cAttributeObserver {
  void attributeChanged(const cRefPtr<cComponent>&, int number, const cAttributeDescription* description,
                        int) override {
    // Number and name are stored in step: entry i of both lists belongs to the same change.
    numbers.push_back(number);
    names.push_back(description ? description->name() : "");
  }
  std::vector<int> numbers;
  std::vector<std::string> names;
};

// Every setting away from its default.
void fill(cInstanceBlock& b) {
  // The setters run in the order of the attribute table. The first test compares the heard names
  // and numbers with that order, so a new setting belongs at its table position here.
  b.mBoundingSet({{-1, -2, -3}, {4, 5, 6}});
  // A quarter turn about y with a translation of 10, 20, 30 in the last row.
  b.mTransformSet(cMatrix4<float>(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 20, 30, 1));
  b.mTranslateMinSet({-0.5f, 0, 1});
  b.mTranslateMaxSet({0.5f, 1, 2});
  b.mRotateMinSet({0.1f, 0.2f, 0.3f});
  b.mRotateMaxSet({1.1f, 1.2f, 1.3f});
  b.mScaleMinSet({1, 1, 1});
  b.mScaleMaxSet({2, 3, 4});
  b.mFixedCountSet(true);
  b.mRandomRangeSet(true);
  b.mRangeSet(-17);
  // Three different numbers out of order, so exchanged components show after loading.
  b.mObjectsSet({3, 1, 2});
}

class InstanceBlock : public MeshTest {};

TEST_F(InstanceBlock, TwelveAttributesInOrderEachSetterTellingItsOwn) {
  cRefPtr<cInstanceBlock> block(new cInstanceBlock);
  EXPECT_EQ(block->mBounding(), cBounds3<float>());
  // An empty box is turned inside out, with the minimum above the maximum, so the first point
  // added would set both.
  EXPECT_EQ(block->mBounding().min.x, FLT_MAX);
  EXPECT_EQ(block->mBounding().max.x, -FLT_MAX);
  EXPECT_EQ(block->mTransform(), cMatrix4<float>());
  EXPECT_EQ(block->mScaleMin(), tV(0, 0, 0));
  EXPECT_EQ(block->mScaleMax(), tV(0, 0, 0));
  EXPECT_FALSE(block->mFixedCount());
  EXPECT_EQ(block->mRange(), 0);
  EXPECT_EQ(block->mObjects(), cVector3<int>(0, 0, 0));

  // Added only after the defaults were read and removed straight after fill(), so it hears the
  // twelve setters and nothing else.
  cRefPtr<cHeard> heard(new cHeard);
  block->attributeObserverAdd(heard);
  fill(*block);
  block->attributeObserverRemove(heard);
  EXPECT_EQ(heard->names, (std::vector<std::string>{"mBounding", "mTransform", "mTranslateMin", "mTranslateMax",
                                                    "mRotateMin", "mRotateMax", "mScaleMin", "mScaleMax",
                                                    "mFixedCount", "mRandomRange", "mRange", "mObjects"}));
  ASSERT_EQ(heard->numbers.size(), 12u);
  // Counted from the first number heard instead of from 0, because inherited attributes may come
  // before the block's own.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(heard->numbers[size_t(i)], heard->numbers[0] + i);
}

TEST_F(InstanceBlock, EqualBoundsGiveTheMinimumWhateverIsDrawn) {
  // The comparison is exact. Minimum plus a fraction of a zero difference returns 0.1 or -FLT_MAX
  // unchanged, where a weighted sum of both bounds could round.
  const tV cases[] = {{0, 0, 0}, {-3.5f, 0.1f, 1e6f}, {FLT_MIN, -FLT_MAX, 7}};
  cRefPtr<cInstanceBlock> block(new cInstanceBlock);
  for (const tV& v : cases) {
    block->mTranslateMinSet(v);
    block->mTranslateMaxSet(v);
    block->mRotateMinSet(v);
    block->mRotateMaxSet(v);
    block->mScaleMinSet(v);
    block->mScaleMaxSet(v);
    for (int draw = 0; draw < 3; ++draw) {
      EXPECT_EQ(block->randomTranslate(), v);
      EXPECT_EQ(block->randomRotate(), v);
      EXPECT_EQ(block->randomScale(), v);
    }
  }
  // Each vector draws three numbers, x first: r / 65535 of the way up.
  block->mTranslateMinSet({0, 0, 0});
  block->mTranslateMaxSet({65535, 65535, 65535});
  // With bounds 0 and 65535 the result is the drawn r itself. As r is a remainder by 65535 it ends
  // at 65534, so the maximum is never reached.
  std::mt19937 reference(12345);
  // The placement generator is shared and the draws above have moved it on, so it is seeded again
  // to run level with the reference.
  Scene::instancePlacementRandom().seed(12345);
  const tV t = block->randomTranslate();
  for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(t[axis], float(reference() % 65535u));
}

TEST_F(InstanceBlock, TheNodeCarriesABlockDrawsNothingAndPicksThroughItsTarget) {
  cRefPtr<cNodeInstanceBlock> node(new cNodeInstanceBlock("Trees"));
  ASSERT_NE(node->mInstanceBlock(), nullptr);
  EXPECT_STREQ(node->mInstanceBlock()->name(), "");
  // The same bit that the navigation controller's pick index has as its layer mask.
  EXPECT_EQ(node->layerMask(), 0x20000u);
  EXPECT_EQ(cNodeInstanceBlock::description_.fullName(),
            "Serializable.Component.SceneComponent.Node.Collision.NodeInstanceBlock");

  cRefPtr<Scene::cMesh> mesh(new Scene::cMesh("Square", {streamOf(kValueVector3f, Renderer::kVertexPosition)}, 3, 1));
  *mesh->vertex<tV>(0, 1) = tV(2, 0, 0);
  *mesh->vertex<tV>(0, 2) = tV(0, 2, 0);
  mesh->faces() = {Scene::tFace{{0, 1, 2}, 0}};
  cRefPtr<Scene::cNodeGeometry> geometry(new Scene::cNodeGeometry("Ground"));
  geometry->partsSet({{mesh, nullptr}});
  node->nodeSet(geometry);
  node->enable();
  Scene::tRayHit hit;
  // Limits the search to the ray's own length. From z = 5 with a direction of -10 the triangle at
  // z = 0 is met at 0.5, which is nearer than 1.
  hit.t = 1.0f;
  EXPECT_TRUE(node->pick(Base::cRay<float>({0.5f, 0.5f, 5}, {0, 0, -10}), hit));
  // The hit names the instance node, not the geometry node whose triangle was met.
  EXPECT_EQ(hit.node, node.get());

  // Null is allowed and takes away the block the node was made with.
  node->mInstanceBlockSet(nullptr);
  EXPECT_EQ(node->mInstanceBlock(), nullptr);
}

// The block used to be refused by name, so a saved node came back with
// none: now it is made by name and keeps every setting.
TEST_F(InstanceBlock, ASavedNodeLoadsWithItsWholeBlockOrWithNone) {
  for (bool withBlock : {true, false}) {
    SCOPED_TRACE(withBlock);
    cRefPtr<cNodeInstanceBlock> node(new cNodeInstanceBlock("Trees"));
    cRefPtr<cInstanceBlock> block(new cInstanceBlock("Forest"));
    fill(*block);
    // The node starts with a block of its own, so the second pass has to remove it to save a node
    // without one.
    node->mInstanceBlockSet(withBlock ? block : nullptr);
    cTestFileVector file;
    {
      // The saving stream ends with this block, before the file is rewound for loading.
      std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
      serializeObjectWrite(*save, cRefPtr<cSerializable>(node.get()));
    }
    file.position_ = 0;
    std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
    cRefPtr<cSerializable> object;
    serializeObjectRead(*load, object);
    auto* loaded = dynamic_cast<cNodeInstanceBlock*>(object.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->name(), "Trees");
    if (!withBlock) {
      // The loaded node must end up without a block, even though a new node comes with one.
      EXPECT_EQ(loaded->mInstanceBlock(), nullptr);
      continue;
    }
    const cInstanceBlock* b = loaded->mInstanceBlock().get();
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name(), "Forest");
// The field table calls this once per setting; for the stem Range it compares b->mRange() with
// block->mRange(). A setting added to the table is compared by itself, but proves something only
// if fill() moves it off its default.
#define TW_SAME_SETTING(T, stem, initial) EXPECT_EQ(b->m##stem(), block->m##stem()) << "m" #stem;
    TW_INSTANCE_BLOCK_FIELDS(TW_SAME_SETTING)
#undef TW_SAME_SETTING
  }
}

}  // namespace
}  // namespace Tarnwick::Test
