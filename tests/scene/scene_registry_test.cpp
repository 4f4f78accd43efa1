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

// Seeded runs of additions (some of objects already listed) and removals
// (some of objects not listed), long enough to grow and shrink the hash and
// to close up the emptied slots many times.
TEST(SceneRegistry, MatchesAnErasedVector) {
  struct tRun {
    unsigned seed;
    int objects;      // distinct objects to draw from
    int addPercent;   // chance of an addition at each step
  };
  const tRun runs[] = {{1, 40, 55}, {2, 3000, 60}, {3, 3000, 45}, {4, 20000, 70}};
  for (const tRun& run : runs) {
    std::vector<int> pool(size_t(run.objects));
    cSceneRegistry<int> registry;
    std::vector<int*> model;
    std::mt19937 random(run.seed);
    for (int step = 0; step < 60000; ++step) {
      int* object = &pool[size_t(random()) % pool.size()];
      if (int(random() % 100) < run.addPercent) {
        registry.add(object);
        model.push_back(object);
      } else {
        registry.remove(object);
        std::erase(model, object);
      }
      if (step % 997 == 0) {
        ASSERT_EQ(registry.list(), model) << "seed " << run.seed << " step " << step;
      }
    }
    EXPECT_EQ(registry.list(), model) << "seed " << run.seed;
    EXPECT_EQ(registry.size(), model.size());
    // Emptied in an order of its own, it ends empty.
    std::shuffle(pool.begin(), pool.end(), random);
    for (int& object : pool) registry.remove(&object);
    EXPECT_TRUE(registry.empty());
    EXPECT_TRUE(registry.list().empty());
  }
}

TEST(SceneRegistry, RepeatedEntriesAllGo) {
  int a = 0, b = 0, c = 0;
  cSceneRegistry<int> registry;
  for (int* object : {&a, &b, &a, &c, &a}) registry.add(object);
  registry.remove(&a);
  EXPECT_EQ(registry.list(), (std::vector<int*>{&b, &c}));
  registry.add(&a);
  registry.remove(&b);
  EXPECT_EQ(registry.list(), (std::vector<int*>{&c, &a}));
  registry.remove(nullptr);
  registry.add(nullptr);
  EXPECT_EQ(registry.size(), 2u) << "null is never listed";
}

// A walk reaches what its visits append, skips what they remove before it
// gets there, and keeps its place while they empty most of the list.
TEST(SceneRegistry, WalkWhileTheListChanges) {
  std::vector<int> pool(1000);
  cSceneRegistry<int> registry;
  for (int i = 0; i < 500; ++i) registry.add(&pool[size_t(i)]);

  std::vector<int*> visited;
  int appended = 0;
  registry.walk([&](int* object) {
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
  std::vector<int*> expected;
  for (int i = 0; i < 500; i += 2) expected.push_back(&pool[size_t(i)]);
  for (int i = 500; i < 600; ++i) expected.push_back(&pool[size_t(i)]);
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(registry.list(), expected);
  EXPECT_EQ(appended, 100);

  // Nested walks; the outer one closes up once both are done.
  size_t inner = 0;
  registry.walk([&](int* object) {
    if (object == &pool[0]) registry.walk([&](int* o) { ++inner, registry.remove(o); });
  });
  EXPECT_EQ(inner, expected.size());
  EXPECT_TRUE(registry.empty());
  registry.add(&pool[7]);
  EXPECT_EQ(registry.list(), std::vector<int*>{&pool[7]});
}

}  // namespace
}  // namespace Tarnwick::Test
