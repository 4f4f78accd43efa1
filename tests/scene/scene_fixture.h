// Shared pieces of the scene tests: a scene made per test, an index that
// records what the scene tells it, a node type that records the queries it
// is asked, and application services the tests fill in.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/core/application_services.h"
#include "scene/core/index.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"

namespace Tarnwick::Test {

using Scene::cNode;
using Scene::cNodeDummy;
using Scene::cScene;
using Util::cRefPtr;

// Every call the scene makes, as "add Name", "remove Name", "moved Name",
// "changed Name", "clear".
class cRecordingIndex : public Scene::cIndex {
 public:
  explicit cRecordingIndex(uint32_t mask) : cIndex("Recording", mask) {}
  void nodeAdd(const cRefPtr<cNode>& node) override { calls.push_back("add " + std::string(node->name())); }
  void nodeRemove(cNode* node) override { calls.push_back("remove " + std::string(node->name())); }
  void nodesClear() override { calls.push_back("clear"); }
  void nodeMoved(const cRefPtr<cNode>& node) override { calls.push_back("moved " + std::string(node->name())); }
  void nodeBoundsChanged(const cRefPtr<cNode>& node) override {
    calls.push_back("changed " + std::string(node->name()));
  }
  std::vector<std::string> take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
};

// A node of a chosen layer mask and bounds that answers queries as told
// and counts them.
class cProbeNode : public cNode {
 public:
  explicit cProbeNode(const char* name, uint32_t mask = kLayerMaskDefault) : cNode(name), mask_(mask) {}
  uint32_t layerMask() const override { return mask_; }
  bool pick(const Base::cRay<float>&, Scene::tRayHit&) override { return ++picks, answer; }
  bool collide(const Base::cSphere<float>&, Scene::tSphereContact&) override { return ++collides, answer; }
  void boundsSet(const Base::cBounds3<float>& b) {
    bounds_ = b;
    flags_ |= eFlagBoundsChanged;
  }
  void contentsChanged() { flags_ |= eFlagContentsChanged; }

  bool answer = false;
  int picks = 0;
  int collides = 0;

 private:
  uint32_t mask_;
};

class cTestServices : public Scene::cApplicationServices {
 public:
  Renderer::cRenderer* renderer() override { return renderer_; }
  Renderer::cRenderer* renderer_ = nullptr;
};

// A current scene for the test, gone (and no scene current) afterwards.
class cSceneTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cScene::current(), nullptr);
    scene = new cScene("Test-Scene");
    ASSERT_EQ(cScene::current(), scene.get());
  }
  void TearDown() override {
    scene.reset();
    EXPECT_EQ(cScene::current(), nullptr);
  }

  // A node of the given name under `parent`, held by the parent.
  template <class T = cNodeDummy, class... A>
  T* make(const cRefPtr<cNode>& parent, const char* name, A... args) {
    cRefPtr<T> node(new T(name, args...));
    node->parentSet(parent);
    return node.get();
  }
  cRefPtr<cNode> world() { return scene->world(); }

  cRefPtr<cScene> scene;
};

// Opaque query records: the node queries here only pass them on.
Scene::tRayHit& anyRayHit();
Scene::tSphereContact& anySphereContact();

}  // namespace Tarnwick::Test
