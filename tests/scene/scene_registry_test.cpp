// The scene's registries against the plain list they stand for: a vector
// appended to and erased from (every occurrence), in order of addition.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "scene/core/scene_registry.h"

namespace Tarnwick::Test {
namespace {

using Scene::cSceneRegistry;

// Stands for a scene component: it keeps its slots in the registries.
struct tObject {
  Scene::tSceneRegistrySlots registrySlots_;
};
template <int Level = 0>
using cRegistry = cSceneRegistry<tObject, Level>;

// What the registry lists, in order (`list` hands out counted copies, which
// need counted objects).
template <int Level>
std::vector<tObject*> listed(const cRegistry<Level>& registry) {
  std::vector<tObject*> out;
  registry.each([&](const tObject* object) { out.push_back(const_cast<tObject*>(object)); });
  return out;
}

// Seeded runs of additions (some of objects already listed) and removals
// (some of objects not listed), long enough to close up the emptied slots
// many times, toward either end; a mark set a third of the way through
// still tells what was listed before it.
TEST(SceneRegistry, MatchesAnErasedVector) {
  struct tRun {
    unsigned seed;
    int objects;      // distinct objects to draw from
    int addPercent;   // chance of an addition at each step
  };
  const tRun runs[] = {{1, 40, 55}, {2, 3000, 60}, {3, 3000, 45}, {4, 20000, 70}};
  for (const tRun& run : runs) {
    std::vector<tObject> pool(size_t(run.objects));
    cRegistry<> registry;
    std::vector<tObject*> model;
    size_t modelMarked = 0;  // the entries of the model listed before the mark
    std::mt19937 random(run.seed);
    for (int step = 0; step < 60000; ++step) {
      tObject* object = &pool[size_t(random()) % pool.size()];
      if (step == 20000) registry.mark(), modelMarked = model.size();
      if (int(random() % 100) < run.addPercent) {
        registry.add(object);
        model.push_back(object);
      } else {
        registry.remove(object);
        modelMarked -= size_t(std::count(model.begin(), model.begin() + std::ptrdiff_t(modelMarked), object));
        std::erase(model, object);
      }
      if (step % 997 == 0) {
        ASSERT_EQ(listed(registry), model) << "seed " << run.seed << " step " << step;
      }
    }
    EXPECT_EQ(listed(registry), model) << "seed " << run.seed;
    EXPECT_EQ(registry.size(), model.size());
    std::vector<tObject*> marked;
    registry.markedTake([&](tObject* object) { marked.push_back(object); });
    EXPECT_EQ(marked, std::vector<tObject*>(model.begin(), model.begin() + std::ptrdiff_t(modelMarked)))
        << "seed " << run.seed;
    // Emptied in an order of its own, it ends empty.
    std::vector<tObject*> order;
    for (tObject& object : pool) order.push_back(&object);
    std::shuffle(order.begin(), order.end(), random);
    for (tObject* object : order) registry.remove(object);
    EXPECT_TRUE(registry.empty());
    EXPECT_TRUE(listed(registry).empty());
  }
}

TEST(SceneRegistry, RepeatedEntriesAllGo) {
  tObject a, b, c;
  cRegistry<> registry;
  for (tObject* object : {&a, &b, &a, &c, &a}) registry.add(object);
  registry.remove(&a);
  EXPECT_EQ(listed(registry), (std::vector<tObject*>{&b, &c}));
  registry.add(&a);
  registry.remove(&b);
  EXPECT_EQ(listed(registry), (std::vector<tObject*>{&c, &a}));
  registry.remove(nullptr);
  registry.add(nullptr);
  EXPECT_EQ(registry.size(), 2u) << "null is never listed";
}

// An object keeps a slot number per level: registries of different levels
// list it apart, and a number left by a registry that is gone misleads none
// of the next ones.
TEST(SceneRegistry, LevelsAndLeftoverSlots) {
  std::vector<tObject> pool(200);
  {
    cRegistry<1> gone;
    for (tObject& object : pool) gone.add(&object);
  }
  cRegistry<0> every;
  cRegistry<1> kind;
  std::vector<tObject*> all, evens;
  // Added in reverse, so that most leftover numbers name a slot of another
  // object.
  for (size_t i = pool.size(); i-- > 0;) {
    every.add(&pool[i]);
    all.push_back(&pool[i]);
    if (i % 2 == 0) kind.add(&pool[i]), evens.push_back(&pool[i]);
  }
  for (size_t i = 1; i < pool.size(); i += 2) kind.remove(&pool[i]);
  EXPECT_EQ(listed(kind), evens) << "objects never listed are not removed";
  kind.add(&pool[0]);
  kind.remove(&pool[0]);
  std::erase(evens, &pool[0]);
  EXPECT_EQ(listed(kind), evens);
  for (tObject* object : evens) kind.remove(object);
  EXPECT_TRUE(kind.empty());
  EXPECT_EQ(listed(every), all) << "the other level is untouched";
}

// A walk reaches what its visits append, skips what they remove before it
// gets there, and keeps its place while they empty most of the list.
TEST(SceneRegistry, WalkWhileTheListChanges) {
  std::vector<tObject> pool(1000);
  cRegistry<> registry;
  for (int i = 0; i < 500; ++i) registry.add(&pool[size_t(i)]);

  std::vector<tObject*> visited;
  int appended = 0;
  registry.walk([&](tObject* object) {
    visited.push_back(object);
    const size_t at = size_t(object - pool.data());
    if (at < 500 && at % 2 == 0) {
      // Each even entry removes the odd one after it and the one before it.
      registry.remove(object + 1);
      if (at > 0) registry.remove(object - 1);
    }
    if (at == 10) {
      for (int i = 500; i < 600; ++i, ++appended) registry.add(&pool[size_t(i)]);
    }
  });
  std::vector<tObject*> expected;
  for (int i = 0; i < 500; i += 2) expected.push_back(&pool[size_t(i)]);
  for (int i = 500; i < 600; ++i) expected.push_back(&pool[size_t(i)]);
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(listed(registry), expected);
  EXPECT_EQ(appended, 100);

  // Nested walks; the outer one closes up once both are done.
  size_t inner = 0;
  registry.walk([&](tObject* object) {
    if (object == &pool[0]) registry.walk([&](tObject* o) { ++inner, registry.remove(o); });
  });
  EXPECT_EQ(inner, expected.size());
  EXPECT_TRUE(registry.empty());
  registry.add(&pool[7]);
  EXPECT_EQ(listed(registry), std::vector<tObject*>{&pool[7]});
}

// A scene's content replaced whole: a few older entries, the former
// content, then the new. The former content goes, and the registry closes
// up around what stays; the mark still tells the older entries from the
// new, and every entry can still be found and removed.
TEST(SceneRegistry, ReplacedContentAndTheMark) {
  std::vector<tObject> pool(3000);
  cRegistry<> registry;
  std::vector<tObject*> older, former, added;
  for (size_t i = 0; i < 10; ++i) older.push_back(&pool[i]);
  for (size_t i = 10; i < 1010; ++i) former.push_back(&pool[i]);
  for (size_t i = 1010; i < 3000; ++i) added.push_back(&pool[i]);
  for (tObject* object : older) registry.add(object);
  for (tObject* object : former) registry.add(object);
  registry.mark();
  for (tObject* object : added) registry.add(object);
  for (tObject* object : former) registry.remove(object);

  std::vector<tObject*> expected = older;
  expected.insert(expected.end(), added.begin(), added.end());
  EXPECT_EQ(listed(registry), expected);
  std::vector<tObject*> marked;
  registry.markedTake([&](tObject* object) { marked.push_back(object); });
  EXPECT_EQ(marked, older) << "the entries listed before the mark that are still there";
  marked.clear();
  registry.markedTake([&](tObject* object) { marked.push_back(object); });
  EXPECT_TRUE(marked.empty()) << "taking drops the mark";

  // Every other new entry goes, then the older ones; then the rest.
  for (size_t i = 0; i < added.size(); i += 2) registry.remove(added[i]);
  for (tObject* object : older) registry.remove(object);
  expected.clear();
  for (size_t i = 1; i < added.size(); i += 2) expected.push_back(added[i]);
  EXPECT_EQ(listed(registry), expected);
  registry.add(older[0]);
  expected.push_back(older[0]);
  EXPECT_EQ(listed(registry), expected);
  for (tObject* object : expected) registry.remove(object);
  EXPECT_TRUE(registry.empty());
  EXPECT_TRUE(listed(registry).empty());
}

}  // namespace
}  // namespace Tarnwick::Test
