// Clips and measures come back whole from scene files and node files: every
// clip kind and the distance measure, the box with its handles (the build's
// handle scene found as beside the shipped library) and without, saved and
// read back twice. What was saved and what was read are compared attribute
// by attribute, companions and all; each companion stands once in the
// world, nothing stays registered beside it, the stored pick points write
// the clips they were read with, and the loaded box's handles follow the
// box as the saved one's do. Every registered type is linked as in
// libmobuControl.so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "scene/application/application.h"
#include "scene/clip/clip.h"
#include "scene/clip/clip_box.h"
#include "scene/clip/clip_guide.h"
#include "scene/clip/measure.h"
#include "scene/clip/node_measure_guide.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/navigation/controller.h"
#include "scene/navigation/picker.h"
#include "tests/support/debug_capture.h"
#include "tests/support/error_capture.h"
#include "tests/support/node_find.h"
#include "tests/support/scene_text.h"
#include "util/event/context.h"
#include "util/store/file_manager.h"
#include "util/system/stopwatch.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using Base::cVector3;
using Util::cRefPtr;

// The clips or measures of the scene.
template <class T>
std::vector<cRefPtr<T>> all(cScene& scene) {
  std::vector<cRefPtr<T>> out;
  for (const cRefPtr<cSceneComponent>& c : scene.components())
    if (auto* t = dynamic_cast<T*>(c.get())) out.emplace_back(t);
  return out;
}

// ... by name (the last of a name).
template <class T>
std::map<std::string, cRefPtr<T>> registered(cScene& scene) {
  std::map<std::string, cRefPtr<T>> out;
  for (const cRefPtr<T>& t : all<T>(scene)) out[t->nameString()] = t;
  return out;
}

// The attributes of each clip and measure whose companions stand under
// `root`, by name.
std::map<std::string, std::string> clipsUnder(cScene& scene, const cRefPtr<cNode>& root) {
  cSceneText text(root.get());
  std::map<std::string, std::string> out;
  auto add = [&](const std::string& name, Util::cComponent* component) {
    const std::string attributes = text.attributes(component);
    if (attributes.find("(outside)") == std::string::npos) out[name] = attributes;
  };
  for (const cRefPtr<cClip>& clip : all<cClip>(scene)) add(clip->nameString(), clip.get());
  for (const cRefPtr<cMeasure>& measure : all<cMeasure>(scene)) add(measure->nameString(), measure.get());
  return out;
}

class ClipRoundTrip : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_EQ(cScene::current(), nullptr);
    char pattern[] = "/tmp/tw_clip_round_trip_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
    if (handles()) Util::cFileManager::instance()->pathAdd(kGizmoFolder);
    clock.install();
    ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  }
  void TearDown() override {
    sceneEnd();
    if (handles()) Util::cFileManager::instance()->pathRemove(kGizmoFolder);
    clock.uninstall();
    EXPECT_EQ(cScene::current(), nullptr);
    fs::remove_all(dir);
  }
  // The world update of one frame, as the application's frame runs it.
  void frame() {
    clock.advanceMs(20);
    Util::updateClock().tick();
    app.scene()->update();
  }
  bool handles() const { return GetParam(); }
  void sceneEnd() {
    for (cPicker* picker : std::vector<cPicker*>(app.pickHandlers())) app.pickHandlerRemove(picker);
    if (app.scene()) app.sceneDestroy();
  }

  // Every clip kind and a measure, changed from their defaults, their
  // companions shown.
  void build() {
    cDebugCapture quiet;  // without the handle scene, the box says so
    cRefPtr<cClipPlane> plane(new cClipPlane("Plane"));
    plane->point1Set({-3, 0, 1});
    plane->point2Set({4, 0, 2});
    plane->point3Set({0, 7, 0});
    plane->showReverseSet(true);
    plane->guidesShow(true);
    cRefPtr<cClipBox> box(new cClipBox("Box"));
    box->centreSet({1, 2, 3});
    box->sizeSet({40, 50, 60});
    box->rotationSet(30);
    box->guidesShow(true);
    cRefPtr<cClipFog> fog(new cClipFog("Fog"));
    fog->centreSet({5, 0, 5});
    fog->hitherSet(2);
    fog->yonSet(20);
    fog->colourSet(Base::cColour(10, 20, 30, 255));
    fog->guidesShow(true);
    cRefPtr<cClipCylinder> cylinder(new cClipCylinder("Cylinder"));
    cylinder->centreSet({0, 0, 9});
    cylinder->radiusSet(3);
    // A cylinder has no companions: a guide of its own puts it in the file.
    cRefPtr<cNodeClipPlaneGuide> guide(new cNodeClipPlaneGuide("Cylinder_Guide"));
    guide->clipSet(cRefPtr<cClip>(cylinder));
    guide->parentSet(app.scene()->world());
    cRefPtr<cMeasureDistance> measure(new cMeasureDistance("Measure"));
    measure->point1Set({1, 1, 1});
    measure->point2Set({4, 5, 1});
    measure->measureDescriptionSet("Door");
    measure->showGuideSet(true);
    measure->activeSet(true);
    held = {plane, box, fog, cylinder, measure};
  }

  // The world and every registered node outside it, and each clip and
  // measure, as text.
  std::string text() {
    frame();
    const cRefPtr<cNode> world = app.scene()->world();
    std::string out = cSceneText(world.get())();
    std::vector<std::string> outside;
    for (const cRefPtr<cNode>& node : app.scene()->nodes()) {
      cNode* top = node.get();
      while (top->parentPointer()) top = top->parentPointer();
      if (top != world.get() && top == node.get()) outside.push_back(cSceneText(top)());
    }
    std::sort(outside.begin(), outside.end());
    for (const std::string& tree : outside) out += "outside the world:\n" + tree;
    cSceneText attributes(world.get());
    for (const auto& [name, clip] : registered<cClip>(*app.scene()))
      out += "clip " + name + "\n" + attributes.attributes(clip.get());
    for (const auto& [name, measure] : registered<cMeasure>(*app.scene()))
      out += "measure " + name + "\n" + attributes.attributes(measure.get());
    return out;
  }

  static constexpr const char* kGizmoFolder = TW_GIZMO_FOLDER;
  cApplication& app = cApplication::instance();
  Platform::cVirtualClock clock{100000ull * 1000000ull};
  fs::path dir;
  std::vector<cRefPtr<cSceneComponent>> held;
};

TEST_P(ClipRoundTrip, SceneFilesBringBackEveryClipAndMeasureWhole) {
  build();
  if (handles()) {
    ASSERT_TRUE(nodeFind(app.scene()->world(), "Pick_GizmoBox_PX")) << "the handles are shown";
  }
  const fs::path path = dir / "clips.vexa";
  cErrorCapture log;
  ASSERT_TRUE(app.sceneSave(path.c_str(), nullptr));
  EXPECT_EQ(log.text(), "");
  // As saved (a save also notes which cameras the menus show).
  const std::string built = text();
  held.clear();
  sceneEnd();

  ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "again" : "once");
    log.clear();
    ASSERT_TRUE(app.sceneLoadFile(path.c_str(), nullptr));
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(text(), built);
  }

  // The stored pick points write the loaded clips' own attributes.
  const auto clips = registered<cClip>(*app.scene());
  auto* plane = dynamic_cast<cClipPlane*>(clips.at("Plane").get());
  ASSERT_TRUE(plane && plane->pickPoint1());
  const cRefPtr<Util::cValue> target = plane->pickPoint1()->attributeValue("target");
  cRefPtr<Util::cRefCount> bound;
  ASSERT_TRUE(target && target->get(bound));
  ASSERT_TRUE(dynamic_cast<Util::cValue*>(bound.get()));
  static_cast<Util::cValue*>(bound.get())->set(cVector3<float>(7, 0, 7));
  EXPECT_EQ(plane->point1(), cVector3<float>(7, 0, 7));
  auto* measure = dynamic_cast<cMeasureDistance*>(registered<cMeasure>(*app.scene()).at("Measure").get());
  ASSERT_TRUE(measure);
  ASSERT_TRUE(measure->guide());
  EXPECT_EQ(measure->guide()->measure(), cRefPtr<cMeasureDistance>(measure));
}

// The box's handles, read back, answer as the saved ones do: their pick
// nodes start a drag of the box, and they follow the box where it goes,
// from their transforms in the handle scene.
TEST_P(ClipRoundTrip, ALoadedBoxsHandlesFollowItAsTheSavedOnesDid) {
  if (!handles()) GTEST_SKIP() << "a box without handles";
  build();
  const fs::path path = dir / "box.vexa";
  ASSERT_TRUE(app.sceneSave(path.c_str(), nullptr));
  auto* saved = static_cast<cClipBox*>(held[1].get());
  saved->sizeSet({10, 20, 30});
  saved->rotationSet(-45);
  frame();
  const std::string moved = cSceneText(saved->handles().get())();
  held.clear();
  sceneEnd();

  ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  ASSERT_TRUE(app.sceneLoadFile(path.c_str(), nullptr));
  auto* box = dynamic_cast<cClipBox*>(registered<cClip>(*app.scene()).at("Box").get());
  ASSERT_TRUE(box && box->handles());
  box->sizeSet({10, 20, 30});
  box->rotationSet(-45);
  frame();
  EXPECT_EQ(cSceneText(box->handles().get())(), moved);

  // A press on a handle's pick node starts a drag of that face.
  auto* pick = dynamic_cast<cNodePick*>(nodeFind(box->handles(), "Pick_GizmoBox_PX").get());
  ASSERT_TRUE(pick);
  using namespace Util;
  cContext::tArguments arguments;
  arguments.push_back(cValueOf<kValueRef, cValueNamed>::create("pick", cRefPtr<cSerializable>(pick)));
  arguments.push_back(
      cValueOf<kValueRef, cValueNamed>::create("camera", cRefPtr<cSerializable>(app.camera().get())));
  arguments.push_back(
      cValueOf<kValueRef, cValueNamed>::create("controller", cRefPtr<cSerializable>(app.controller().get())));
  arguments.push_back(cValueOf<kValueVector2f, cValueNamed>::create("point", Base::cVector2<float>(0, 0)));
  cRefPtr<cContext> context(new cContext(std::move(arguments)));
  pick->eventPickOn()->fireNow(context);
  EXPECT_EQ(box->activeHandle(), cClipBox::handleIndex("GizmoBox_PX"));
  pick->eventPickOff()->fireNow(context);
  EXPECT_EQ(box->activeHandle(), 0);
}

// A node file of the world brings the clips and measures back with their
// companions, twice over.
TEST_P(ClipRoundTrip, NodeFilesBringBackEveryClipAndMeasureWhole) {
  build();
  const cRefPtr<cNode> world = app.scene()->world();
  const fs::path path = dir / "world.seg";
  ASSERT_TRUE(cNode::save(world.get(), path.c_str()));
  frame();
  const std::string built = cSceneText(world.get())();
  const std::map<std::string, std::string> clipsBuilt = clipsUnder(*app.scene(), world);
  ASSERT_EQ(clipsBuilt.size(), 5u);
  held.clear();
  sceneEnd();

  ASSERT_TRUE(app.defaultSceneCreate(1.0f));
  cErrorCapture log;
  std::vector<cRefPtr<cNode>> copies;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "again" : "once");
    const size_t clipsBefore = all<cClip>(*app.scene()).size();
    cRefPtr<cNode> copy = cNode::load(path.c_str());
    ASSERT_TRUE(copy);
    copies.push_back(copy);
    EXPECT_EQ(log.text(), "");
    copy->parentSet(app.scene()->world());
    frame();
    EXPECT_EQ(cSceneText(copy.get())(), built);
    EXPECT_EQ(clipsUnder(*app.scene(), copy), clipsBuilt);
    EXPECT_EQ(all<cClip>(*app.scene()).size(), clipsBefore + 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Handles, ClipRoundTrip, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithHandles" : "WithoutHandles");
                         });

}  // namespace
}  // namespace Tarnwick::Test
