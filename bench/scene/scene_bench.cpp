// One frame of a scene of 10,000 nodes (100 groups of 100 leaves with
// bounds): 1,000 leaf transforms change, then the scene is brought up to
// date and the root's bounds are read. Ours updates through the scene with
// one visibility index; OpenSceneGraph runs its update traversal over the
// same tree of osg::MatrixTransform nodes and reads the root's bound.
#include <benchmark/benchmark.h>

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgUtil/UpdateVisitor>

#include <random>
#include <vector>

#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"

namespace {

using namespace Tarnwick;
using Base::cMatrix4;

constexpr int kGroups = 100;
constexpr int kLeaves = 100;
constexpr int kChanged = 1000;

// A leaf with a unit box, as a drawable node type has.
class cLeaf : public Scene::cNode {
 public:
  explicit cLeaf(const char* name) : cNode(name) {
    bounds_ = Base::cBounds3<float>({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    flags_ |= eFlagBoundsChanged;
    enabledSet(true);
  }
};

// The same leaves are moved in both runs: 1,000 of the 10,000, each frame a
// new position along x.
std::vector<int> changedLeaves() {
  std::mt19937 rng(7);
  std::vector<int> all(kGroups * kLeaves);
  for (int i = 0; i < int(all.size()); ++i) all[i] = i;
  std::shuffle(all.begin(), all.end(), rng);
  all.resize(kChanged);
  return all;
}

void ours(benchmark::State& state) {
  Util::cRefPtr<Scene::cScene> scene(new Scene::cScene("Bench"));
  scene->indices().push_back(new Scene::cIndexVisibilitySimple);
  std::vector<Scene::cNode*> leaves;
  for (int g = 0; g < kGroups; ++g) {
    Util::cRefPtr<Scene::cNode> group(new Scene::cNodeDummy("Group"));
    group->transformSet(cMatrix4<float>::translation(float(g), 0, 0));
    group->parentSet(scene->world());
    for (int l = 0; l < kLeaves; ++l) {
      Util::cRefPtr<Scene::cNode> leaf(new cLeaf("Leaf"));
      leaf->transformSet(cMatrix4<float>::translation(0, float(l), 0));
      leaf->parentSet(group);
      leaves.push_back(leaf.get());
    }
  }
  scene->update();
  const std::vector<int> changed = changedLeaves();
  float x = 0;
  for (auto _ : state) {
    x += 0.001f;
    for (int i : changed) leaves[i]->transformSet(cMatrix4<float>::translation(x, float(i % kLeaves), 0));
    scene->update();
    benchmark::DoNotOptimize(leaves[changed[0]]->worldBounds());
  }
  scene = nullptr;
}
BENCHMARK(ours);

void peer(benchmark::State& state) {
  osg::ref_ptr<osg::Group> root = new osg::Group;
  osg::ref_ptr<osg::Geode> box = new osg::Geode;
  box->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 1.0f)));
  std::vector<osg::MatrixTransform*> leaves;
  for (int g = 0; g < kGroups; ++g) {
    osg::ref_ptr<osg::MatrixTransform> group = new osg::MatrixTransform(osg::Matrix::translate(float(g), 0, 0));
    root->addChild(group);
    for (int l = 0; l < kLeaves; ++l) {
      osg::ref_ptr<osg::MatrixTransform> leaf = new osg::MatrixTransform(osg::Matrix::translate(0, float(l), 0));
      leaf->addChild(box);
      group->addChild(leaf);
      leaves.push_back(leaf.get());
    }
  }
  osgUtil::UpdateVisitor update;
  root->getBound();
  const std::vector<int> changed = changedLeaves();
  float x = 0;
  for (auto _ : state) {
    x += 0.001f;
    for (int i : changed) leaves[i]->setMatrix(osg::Matrix::translate(x, float(i % kLeaves), 0));
    update.reset();
    root->accept(update);
    benchmark::DoNotOptimize(root->getBound());
  }
}
BENCHMARK(peer);

}  // namespace
