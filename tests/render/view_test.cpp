// Views on the recording renderer: the frame's events, passes and present,
// stereo, visibility collection with its frustum test and boxes, the fog
// switch, the stored record, the statistics overlay against Python's %
// formatting on a virtual frame clock, and the view commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "scene/clip/clip.h"
#include "scene/core/application_services.h"
#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"
#include "scene/material/material.h"
#include "scene/node/node_environment.h"
#include "scene/node/node_popup.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "tests/support/debug_capture.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/shell.h"
#include "tests/support/vector_file.h"
#include "util/event/member_action.h"
#include "util/stream/stream.h"
#include "util/system/stopwatch.h"
#include "util/value/value.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Base::cBounds3;
using Base::cColour;
using Base::cMatrix4;
using Base::cVector3;
using Tarnwick::Test::cRecordingRenderer;
using Tarnwick::Test::shellOutput;
using Util::cContext;
using Util::cRefPtr;

namespace {

// What Python's % operator makes of each format with its arguments (both
// Python expressions), from one run of the interpreter.
std::vector<std::string> python(const std::vector<std::pair<std::string, std::string>>& cases) {
  // Each text is ended with chr(0) rather than a newline, because the formatted texts hold
  // newlines themselves. Format and arguments are pasted in as Python source, so a caller's string
  // must bring its own quotes.
  std::string script = "import sys\n";
  for (const auto& [format, arguments] : cases)
    script += "sys.stdout.write((" + format + ") % (" + arguments + ") + chr(0))\n";
  // mkstemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal. If no file can be made the result is empty, and the callers' comparisons
  // then fail.
  char path[] = "/tmp/tw_view_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  // fdopen takes over the descriptor, so the fclose below both flushes the script, before Python
  // reads it, and closes fd.
  FILE* file = fdopen(fd, "w");
  fputs(script.c_str(), file);
  fclose(file);
  // Only the path goes through the shell. The formats, full of quotes and percent signs, stay
  // inside the script file and need no escaping.
  const std::string out = shellOutput(std::string("python3 ") + path);
  std::remove(path);
  std::vector<std::string> texts;
  // A text counts only once its closing zero byte is found. With "ab\0c\0" the first round takes
  // at 0 and end 2, the second at 3 and end 4, and the search from 5 finds nothing and stops the
  // loop.
  for (size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1)
    texts.push_back(out.substr(at, end - at));
  return texts;
}

// A node of chosen world bounds that logs what the pass asks of it.
class cLogNode : public cNode {
 public:
  cLogNode(const char* name, std::vector<std::string>* log) : cNode(name), log_(log) {}
  // Writes the bounds straight into the node's own state and raises the changed flag in the same
  // step. Tests call scene->update() afterwards, before they render.
  void boundsSet(const cBounds3<float>& b) {
    bounds_ = b;
    flags_ |= eFlagBoundsChanged;
  }
  // A restore call is logged under the word "validate", which is what the expectations look for.
  void restore(Renderer::cRenderer*) override { log_->push_back(std::string("validate ") + name()); }
  // The suffix keeps the flag the pass handed over: " inside" when it claims the node lies wholly
  // in the frustum, " partly" otherwise, which includes a node that has not been classified yet.
  void render(cRenderContext*, bool fullyInside) override {
    log_->push_back(std::string("render ") + name() + (fullyInside ? " inside" : " partly"));
  }

 private:
  // Borrowed from the fixture, so the log must outlive every render and restore of the node.
  // TearDown drops the scene while the log still exists.
  std::vector<std::string>* log_;
};

// Statistics as a test scripts them, or as the renderer counts them.
class cStatisticsRenderer : public cRecordingRenderer {
 public:
  // The base call is made in both modes. Its figures are then replaced by the scripted ones unless
  // counted is set.
  void statisticsGet(Renderer::tRenderStatistics& out) override {
    cRecordingRenderer::statisticsGet(out);
    if (!counted) out = scripted;
  }
  Renderer::tRenderStatistics scripted;
  bool counted = false;
};

// Lets a test decide the two answers a view depends on here: whether the application is ready,
// without which no node is validated, and which view the commands work on.
class cReadyServices : public cApplicationServices {
 public:
  bool ready() override { return isReady; }
  cView* currentView() override { return view; }
  bool isReady = false;
  // Not a reference: the fixture clears it before it releases the view.
  cView* view = nullptr;
};

// Gives each test a scene, a recording renderer with an 800 by 600 offscreen target, and a view
// looking through a camera in that scene. The scene has to exist before the view, because a view
// puts its indices into the scene's list when it is made.
class View : public testing::Test {
 protected:
  void SetUp() override {
    // A scene still current here was left behind by earlier code, and the tests would count its
    // indices too.
    ASSERT_EQ(cScene::current(), nullptr);
    // install returns the services that were in place, which TearDown puts back.
    previousServices = cApplicationServices::install(&services);
    scene = new cScene("View-Scene");
    renderer = new cStatisticsRenderer;
    renderer->targetCreateOffscreen(target, Base::cBounds2<int>({0, 0}, {800, 600}), 0);
    camera = new cNodeCamera("Eye");
    camera->parentSet(scene->world());
    view = new cView("View");
    view->rendererSet(renderer);
    view->cameraSet(camera);
    services.view = view.get();
    // Drops what the setup itself recorded, so that call counts and positions such as "begin@0"
    // start from the test's own calls.
    renderer->callsClear();
  }
  // Takes things down in the reverse order of their dependence: the borrowed view pointer first,
  // then the view, whose indices must leave the scene's list, then the camera and the scene, and
  // the services last.
  void TearDown() override {
    services.view = nullptr;
    view.reset();
    camera.reset();
    scene.reset();
    cApplicationServices::install(previousServices);
  }
  // Builds an enabled node under the scene's world. The returned pointer is borrowed: once n goes
  // out of scope, the node lives by its place under the world. The test must still call
  // scene->update() before the view can draw it.
  cLogNode* node(const char* name, const cBounds3<float>& bounds) {
    cRefPtr<cLogNode> n(new cLogNode(name, &log));
    n->boundsSet(bounds);
    n->enable();
    n->parentSet(scene->world());
    return n.get();
  }
  // The calls whose names are listed, in order, as recorded.
  std::vector<std::string> calls(std::initializer_list<const char*> names) const {
    // A name matches only when it is followed by the opening bracket at the very start of the
    // call, so "targetBegin" picks "targetBegin(target, 0)" but no longer name that starts the
    // same way.
    std::vector<std::string> out;
    for (const std::string& call : renderer->calls())
      for (const char* name : names)
        if (call.rfind(std::string(name) + "(", 0) == 0) out.push_back(call);
    return out;
  }

  cReadyServices services;
  cApplicationServices* previousServices = nullptr;
  cRefPtr<cScene> scene;
  cRefPtr<cStatisticsRenderer> renderer;
  cRefPtr<Renderer::cTarget> target;
  cRefPtr<cNodeCamera> camera;
  cRefPtr<cView> view;
  std::vector<std::string> log;
};

// Listens to the view's events and notes where in the renderer's record
// each came.
class cEventLog {
 public:
  // The renderer pointer is set before the two actions are made, so a handler finds it valid from
  // the first event on. Each entry stores how many calls the renderer had recorded when the event
  // came: "begin@0" means that nothing had been drawn yet.
  explicit cEventLog(const cRecordingRenderer* renderer)
      : renderer_(renderer),
        begin_("View.RenderBegin", this, &cEventLog::begin),
        end_("View.RenderEnd", this, &cEventLog::end) {}
  void begin(cRefPtr<cContext>&, Util::cEvent*) { entries.push_back("begin@" + std::to_string(renderer_->calls().size())); }
  void end(cRefPtr<cContext>&, Util::cEvent*) { entries.push_back("end@" + std::to_string(renderer_->calls().size())); }
  std::vector<std::string> entries;

 private:
  const cRecordingRenderer* renderer_;
  Util::cActionMember<cEventLog> begin_;
  Util::cActionMember<cEventLog> end_;
};

// One plain frame gives a single begin, end and present, in that order, with the two events
// enclosing every recorded call.
TEST_F(View, FrameFiresEventsAroundOnePassAndThePresent) {
  cEventLog events(renderer.get());
  EXPECT_TRUE(view->render(target));
  const std::vector<std::string> passes = calls({"targetBegin", "targetEnd", "targetPresent"});
  EXPECT_EQ(passes, (std::vector<std::string>{"targetBegin(target, 0)", "targetEnd()", "targetPresent(target)"}));
  ASSERT_EQ(events.entries.size(), 2u);
  EXPECT_EQ(events.entries[0], "begin@0");
  // The count at the end event equals the final count, so nothing was recorded after it and the
  // present came before it.
  EXPECT_EQ(events.entries[1], "end@" + std::to_string(renderer->calls().size()));
  EXPECT_GT(view->renderStartMs(), 0.0);
}

// A stereo frame runs two passes, numbered 7 and 8, and presents once after both.
TEST_F(View, StereoRendererGetsOnePassPerEye) {
  renderer->init(nullptr, Renderer::kRendererStereo);
  // Cleared again because init may leave calls of its own in the record.
  renderer->callsClear();
  // The eyes must stand apart, or the comparison of their views further down could not tell one
  // from the other.
  camera->stereoSeperationSet(0.5f);
  camera->stereoConvergenceSet(2.0f);
  view->render(target);
  EXPECT_EQ(calls({"targetBegin", "targetPresent"}),
            (std::vector<std::string>{"targetBegin(target, 7)", "targetBegin(target, 8)", "targetPresent(target)"}));
  // The second pass leaves the right eye's view in place.
  cRenderContext context(view.get(), camera.get(), target.get(), nullptr, view->layerMask());
  // Taken before any further setup, so this is what the frame left behind. Setting up with 1 must
  // change it and setting up with 2 must bring it back, which shows that the frame ended on the
  // eye numbered 2.
  const cMatrix4<float> right = camera->worldToViewEye();
  camera->renderSetup(&context, target.get(), 1);
  EXPECT_NE(camera->worldToViewEye(), right);
  camera->renderSetup(&context, target.get(), 2);
  EXPECT_EQ(camera->worldToViewEye(), right);
}

// Taking the visibility index away makes render return false before it fires an event or calls the
// renderer.
TEST_F(View, WithoutAVisibilityIndexNothingHappens) {
  cEventLog events(renderer.get());
  const size_t listed = scene->indices().size();
  view->visibilityIndexSet(nullptr);
  // The old index left the scene's list; the null one never joins it.
  EXPECT_EQ(scene->indices().size(), listed - 1);
  // A null entry in the list would be met by whoever walks it, as the update at the end of this
  // test does.
  for (const cRefPtr<cIndex>& index : scene->indices()) EXPECT_TRUE(index);
  EXPECT_FALSE(view->render(target));
  EXPECT_TRUE(events.entries.empty());
  EXPECT_TRUE(renderer->calls().empty());
  scene->update();  // the scene offers its nodes to the indices it lists
}

// A missing camera is no failure: render still returns true, fires both events and presents, but
// begins no pass.
TEST_F(View, WithoutACameraEventsAndPresentButNoPassAndOneLogLine) {
  cEventLog events(renderer.get());
  view->cameraSet(nullptr);
  Tarnwick::Test::cDebugCapture capture;
  EXPECT_TRUE(view->render(target));
  EXPECT_TRUE(view->render(target));
  // Two frames with a begin and an end each make four entries.
  EXPECT_EQ(events.entries.size(), 4u);
  EXPECT_EQ(renderer->callCount("targetBegin"), 0);
  EXPECT_EQ(renderer->callCount("targetPresent"), 2);
  const std::string text = capture.text();
  // The first and the last occurrence are the same when the message was logged once, but also when
  // it is absent and both searches give npos. The next check rules that second case out.
  EXPECT_EQ(text.find("has no camera"), text.rfind("has no camera")) << text;
  EXPECT_NE(text.find("has no camera"), std::string::npos) << text;
}

// renderWithCamera takes the pass number from its caller, here 3, and leaves the events and the
// present out, so a caller that wants them has to provide them.
TEST_F(View, RenderWithCameraRunsOnePassOnly) {
  cEventLog events(renderer.get());
  cRefPtr<cNodeCamera> other(new cNodeCamera("Other"));
  EXPECT_TRUE(view->renderWithCamera(other, target, 3, nullptr));
  EXPECT_EQ(calls({"targetBegin", "targetPresent"}), (std::vector<std::string>{"targetBegin(target, 3)"}));
  EXPECT_TRUE(events.entries.empty());
}

TEST_F(View, CollectionCullsByTheFrustumAndDrawsBoxes) {
  // The camera at the origin looks down -z with the default perspective.
  node("Inside", {{-1, -1, -12}, {1, 1, -10}});
  // The default field of view is 0.7853981 radians, so at distance 10 the frustum reaches 10 *
  // tan(0.3927), about 4.1 units, to each side along the axis it is measured on. A box ending at 1
  // lies inside, one running from -1 to -30 crosses the border.
  node("Crossing", {{-30, -1, -12}, {-1, 1, -10}});
  node("Behind", {{-1, -1, 10}, {1, 1, 12}});
  scene->update();
  // With boxes switched on, each node's world bounds are drawn in a colour that tells how the
  // frustum test classed them.
  const std::vector<std::string> boxes = {
      "boxWireDrawWorld((-1,-1,-12), (1,1,-10), (0,255,0,255), false)",     // green: inside
      "boxWireDrawWorld((-30,-1,-12), (-1,1,-10), (0,255,255,255), false)", // yellow: crossing
      "boxWireDrawWorld((-1,-1,10), (1,1,12), (0,0,255,255), false)",       // red: outside
  };
  // Nodes are visited in id order, which reused ids may shuffle: each
  // node's own entries are compared.
  auto of = [this](const char* name) {
    // The search is for a space and the name, with its capital letter. The lower-case " inside"
    // that ends some entries therefore never counts as the node "Inside".
    std::vector<std::string> out;
    for (const std::string& entry : log)
      if (entry.find(std::string(" ") + name) != std::string::npos) out.push_back(entry);
    return out;
  };
  // Not ready: no node is validated; off: no boxes.
  view->render(target);
  EXPECT_EQ(of("Inside"), (std::vector<std::string>{"render Inside inside"}));
  EXPECT_EQ(of("Crossing"), (std::vector<std::string>{"render Crossing partly"}));
  EXPECT_TRUE(of("Behind").empty());
  EXPECT_EQ(renderer->callCount("boxWireDrawWorld"), 0);

  // Both records start afresh, so the second frame is judged by itself.
  log.clear();
  renderer->callsClear();
  // The switch is static and shared by every index of this class, so it is set back right after
  // the frame; otherwise later frames, in other tests too, would draw boxes.
  cIndexVisibilitySimple::showBoxesSet(true);
  services.isReady = true;
  view->render(target);
  cIndexVisibilitySimple::showBoxesSet(false);
  // Each node validated once and rendered before it is classified; every
  // box drawn, culled ones too.
  EXPECT_EQ(of("Inside"), (std::vector<std::string>{"validate Inside", "render Inside partly", "render Inside inside"}));
  EXPECT_EQ(of("Crossing"),
            (std::vector<std::string>{"validate Crossing", "render Crossing partly", "render Crossing partly"}));
  EXPECT_EQ(of("Behind"), (std::vector<std::string>{"validate Behind", "render Behind partly"}));
  EXPECT_EQ(renderer->callCount("boxWireDrawWorld"), 3);
  // Each box is counted on its own because the order in which the nodes are visited is not fixed.
  for (const std::string& box : boxes)
    EXPECT_EQ(std::count(renderer->calls().begin(), renderer->calls().end(), box), 1) << box;
  // The services are still ready, but the nodes were validated in the frame before. What remains
  // is one render for each of the two visible nodes.
  log.clear();
  view->render(target);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(of("Behind"), std::vector<std::string>{});
}

// Fog is off to begin with, so switching it off changes nothing and the material stays valid.
// Switching it on invalidates the material, and switching it on once more does not.
TEST_F(View, FogSwitchInvalidatesMaterialsOnlyOnAChange) {
  cRefPtr<cMaterial> material(new cMaterial("M", "Standard"));
  // The material has to be valid first, or the checks that follow could not show whether the
  // switch touched it.
  material->validate(renderer.get());
  view->fogEnabledSet(false);
  EXPECT_TRUE(material->valid());
  view->fogEnabledSet(true);
  EXPECT_FALSE(material->valid());
  material->validate(renderer.get());
  view->fogEnabledSet(true);
  EXPECT_TRUE(material->valid());
  view->render(target);
  // The name is given together with its first argument, so that only a call that turns the fog on
  // is counted.
  EXPECT_EQ(renderer->callCount("fogSet(true, "), 1);
}

// The attributes are looked up by number, so their order is part of what is checked. Adding one to
// the view means changing the names here, the count of 29 and, if it goes before the last, the
// index of the read-only one.
TEST_F(View, AttributeTableInOrderAndNoneInSnapshots) {
  static const char* const names[] = {
      "fogEnabled",      "fogNear",          "fogFar",         "fogHasColour",   "fogColour",
      "soundEnabled",    "soundVolume",      "silhouetteColour", "silhouetteWidth", "sketchColour",
      "sketchDeviation", "sketchOverdraw",   "sketchClipNear", "sketchClipFar",  "pencilTexture",
      "pencilScale",     "overlay",          "environment",    "camera",         "overrideMaterial",
      "clip",            "overrideStyle",    "layerMask",      "showFrameStats", "showPanel",
      "useRoughSortFB",  "useRoughSortBF",   "occlusionLatency", "occlusionCulls"};
  Util::cComponentDescription& d = cView::description_;
  ASSERT_EQ(d.attributeCountOwn(), 29);
  for (int i = 0; i < 29; ++i) {
    // Inherited attributes take the lower numbers, so the view's own start at the base count.
    const int number = d.baseAttributeCount() + i;
    ASSERT_STREQ(d.attributeDescriptionAt(number)->name(), names[i]);
    EXPECT_FALSE(view->attributeInSnapshot(number)) << names[i];
    // Only the last entry, occlusionCulls, can be read but not set.
    EXPECT_EQ(view->attributeIsReadOnly(number), i == 28) << names[i];
  }
  // Defaults through the attribute interface.
  uint32_t mask = 0;
  ASSERT_TRUE(view->attributeValue("layerMask")->get(mask));
  // 871 is 0x367: bits 0, 1, 2, 5, 6, 8 and 9 are set.
  EXPECT_EQ(mask, 871u);
  std::string pencil;
  ASSERT_TRUE(view->attributeValue("pencilTexture")->get(pencil));
  EXPECT_EQ(pencil, "pencil.dds");
  cColour fog;
  ASSERT_TRUE(view->attributeValue("fogColour")->get(fog));
  EXPECT_EQ(fog, cColour(128, 128, 128, 255));
  // The two indices are in the scene's list.
  int listed = 0;
  for (const cRefPtr<cIndex>& index : scene->indices())
    listed += index == view->visibilityIndex() || index == view->audioIndex();
  EXPECT_EQ(listed, 2);
}

// Writes a view to a file in memory and reads it back as a second object. An attribute lost on the
// way would return with its default, so a value set here proves something only where it differs
// from that default, as the layer mask 0x4ff does from 871.
TEST_F(View, SavedAndLoadedKeepsEveryStoredAttribute) {
  cRefPtr<cMaterial> material(new cMaterial("Override", "Standard"));
  cRefPtr<cNodePopup> popup(new cNodePopup);
  popup->nameSet("Popup");
  cRefPtr<cNodeEnvironment> environment(new cNodeEnvironment("Surroundings"));
  camera->fieldOfViewSet(1.1f);
  camera->yonSet(800.0f);
  camera->shrinkSet(0.75f);
  camera->showInMenuSet(false);
  view->nameSet("Saved");
  view->fogEnabledSet(true);
  view->fogNearSet(3.5f);
  view->fogFarSet(70.0f);
  view->fogHasColourSet(true);
  view->fogColourSet(cColour(1, 2, 3, 4));
  view->soundEnabledSet(true);
  view->soundVolumeSet(55.0f);
  view->silhouetteColourSet(cColour(5, 6, 7, 8));
  view->silhouetteWidthSet(1.5f);
  view->sketchColourSet(cColour(9, 10, 11, 12));
  view->sketchDeviationSet(3.25f);
  view->sketchOverdrawSet(-7);
  view->sketchClipNearSet(0.5f);
  view->sketchClipFarSet(99.0f);
  view->pencilTextureSet("charcoal.png");
  view->pencilScaleSet(8.0f);
  view->overlaySet(popup);
  view->environmentSet(environment);
  view->overrideMaterialSet(material);
  view->overrideStyleSet(Util::eEdgeStyle::Sketch);
  view->layerMaskSet(0x4ff);
  view->showFrameStatsSet(true);
  view->showPanelSet(false);
  view->useRoughSortFBSet(false);
  view->useRoughSortBFSet(false);
  view->occlusionLatencySet(33);

  Tarnwick::Test::cTestFileVector file;
  {
    std::unique_ptr<Util::cStream> save(Util::cStream::create(Util::cStream::eSave, &file));
    Util::serializeObjectWrite(*save, cRefPtr<Util::cSerializable>(view.get()));
  }
  // Writing left the position at the end; reading has to start at the first byte.
  file.position_ = 0;
  cRefPtr<Util::cSerializable> object;
  {
    std::unique_ptr<Util::cStream> load(Util::cStream::create(Util::cStream::eLoad, &file));
    Util::serializeObjectRead(*load, object);
  }
  // An object of another class gives null here, and the next line stops the test before anything
  // uses it.
  cRefPtr<cView> loaded(dynamic_cast<cView*>(object.get()));
  ASSERT_TRUE(loaded);
  ASSERT_NE(loaded.get(), view.get());
  EXPECT_EQ(loaded->nameString(), "Saved");
  EXPECT_TRUE(loaded->fogEnabled());
  EXPECT_EQ(loaded->fogNear(), 3.5f);
  EXPECT_EQ(loaded->fogFar(), 70.0f);
  EXPECT_TRUE(loaded->fogHasColour());
  EXPECT_EQ(loaded->fogColour(), cColour(1, 2, 3, 4));
  EXPECT_TRUE(loaded->soundEnabled());
  EXPECT_EQ(loaded->soundVolume(), 55.0f);
  EXPECT_EQ(loaded->silhouetteColour(), cColour(5, 6, 7, 8));
  EXPECT_EQ(loaded->silhouetteWidth(), 1.5f);
  EXPECT_EQ(loaded->sketchColour(), cColour(9, 10, 11, 12));
  EXPECT_EQ(loaded->sketchDeviation(), 3.25f);
  EXPECT_EQ(loaded->sketchOverdraw(), -7);
  EXPECT_EQ(loaded->sketchClipNear(), 0.5f);
  EXPECT_EQ(loaded->sketchClipFar(), 99.0f);
  EXPECT_EQ(loaded->pencilTexture(), "charcoal.png");
  EXPECT_EQ(loaded->pencilScale(), 8.0f);
  ASSERT_TRUE(loaded->overlay());
  EXPECT_EQ(loaded->overlay()->nameString(), "Popup");
  ASSERT_TRUE(loaded->environment());
  EXPECT_EQ(loaded->environment()->nameString(), "Surroundings");
  ASSERT_TRUE(loaded->overrideMaterial());
  EXPECT_EQ(loaded->overrideMaterial()->nameString(), "Override");
  EXPECT_EQ(loaded->overrideStyle(), Util::eEdgeStyle::Sketch);
  EXPECT_EQ(loaded->layerMask(), 0x4ffu);
  EXPECT_TRUE(loaded->showFrameStats());
  EXPECT_FALSE(loaded->showPanel());
  EXPECT_FALSE(loaded->useRoughSortFB());
  EXPECT_FALSE(loaded->useRoughSortBF());
  EXPECT_EQ(loaded->occlusionLatency(), 33u);
  // This count is read-only and could not be set above, so it is simply zero in a view that has
  // drawn nothing.
  EXPECT_EQ(loaded->occlusionCulls(), 0u);
  EXPECT_FALSE(loaded->clip());
  // The camera comes back whole, its projection rebuilt.
  const cRefPtr<cNodeCamera> eye = loaded->camera();
  ASSERT_TRUE(eye);
  // The camera was stored along with the view: the loaded one is a new object, not a pointer back
  // to the fixture's.
  ASSERT_NE(eye.get(), camera.get());
  EXPECT_EQ(eye->nameString(), "Eye");
  EXPECT_EQ(eye->fieldOfView(), 1.1f);
  EXPECT_EQ(eye->yon(), 800.0f);
  EXPECT_EQ(eye->shrink(), 0.75f);
  EXPECT_FALSE(eye->showInMenu());
  EXPECT_EQ(eye->projection(), camera->projection());
  // A loaded view has indices of its own.
  EXPECT_TRUE(loaded->visibilityIndex());
  EXPECT_NE(loaded->visibilityIndex(), view->visibilityIndex());
}

// The overlay is a popup and the environment an environment node: another
// node set through the attributes, as automation and commands set them,
// is kept as none.
TEST_F(View, OverlayAndEnvironmentKeepOnlyTheirOwnKind) {
  // Held as plain counted objects, the type in which an attribute value takes and returns a node.
  // Nothing in that type stops a caller from passing the wrong kind.
  const cRefPtr<Util::cRefCount> popup(new cNodePopup), environment(new cNodeEnvironment("Surroundings"));
  const cRefPtr<Util::cRefCount> dummy(new cNodeDummy("Dummy"));
  struct tCase {
    const char* name;
    cRefPtr<Util::cRefCount> right, wrong;
  };
  // Each attribute's right node serves as the other's wrong one; the dummy is wrong for both.
  for (const tCase& c : {tCase{"overlay", popup, environment}, tCase{"environment", environment, popup}}) {
    SCOPED_TRACE(c.name);
    const cRefPtr<Util::cValue> value = view->attributeValue(c.name);
    cRefPtr<Util::cRefCount> read;
    value->set(c.right);
    ASSERT_TRUE(value->get(read));
    EXPECT_EQ(read, c.right);
    for (const cRefPtr<Util::cRefCount>& wrong : {c.wrong, dummy}) {
      // The right node is put back first. Finding none afterwards then shows that the wrong node
      // cleared the attribute, not merely that it was refused while the attribute was empty.
      value->set(c.right);
      value->set(wrong);
      // Reading still succeeds: the value is an empty reference, not an error.
      ASSERT_TRUE(value->get(read));
      EXPECT_FALSE(read);
    }
  }
}

// A node that counts the passes that render it.
class cCountedNode : public cNode {
 public:
  explicit cCountedNode(const char* name) : cNode(name) {
    // The same box as the "Inside" node of the collection test, in full view of the default
    // camera.
    bounds_ = cBounds3<float>(cVector3<float>(-1, -1, -12), cVector3<float>(1, 1, -10));
    flags_ |= eFlagBoundsChanged;
  }
  void render(cRenderContext*, bool) override { ++rendered; }
  int rendered = 0;
};

// A visibility index switched to while the scene runs gets the nodes the
// scene has indexed already: the view keeps drawing them. The index it
// replaces leaves the scene's list empty, so that it keeps no node that
// goes later.
TEST_F(View, SwitchedVisibilityIndexKeepsDrawingTheIndexedNodes) {
  cRefPtr<cCountedNode> box(new cCountedNode("Box"));
  box->enable();
  box->parentSet(scene->world());
  scene->update();
  ASSERT_TRUE(box->flags() & cNode::eFlagIndexed);
  view->render(target);
  EXPECT_EQ(box->rendered, 1);

  // Keeps the replaced index alive after the view lets go of it, so that its contents can be
  // looked at below.
  const cRefPtr<cIndex> before = view->visibilityIndex();
  const size_t listed = scene->indices().size();
  view->visibilityIndexSet(cRefPtr<cIndex>(new cIndexVisibilitySimple));
  // One index left and one joined, so the size is unchanged; the count on the next line shows that
  // it was the old one that left.
  EXPECT_EQ(scene->indices().size(), listed);
  EXPECT_EQ(std::count(scene->indices().begin(), scene->indices().end(), before), 0);
  view->render(target);
  // The scene is not updated between the switch and this frame, so the box can only have reached
  // the new index through visibilityIndexSet itself.
  EXPECT_EQ(box->rendered, 2) << "the new index holds the box";

  // The old index, held here, holds nothing that may go.
  auto* old = dynamic_cast<cIndexVisibilitySimple*>(before.get());
  ASSERT_TRUE(old);
  EXPECT_EQ(std::count(old->nodes().begin(), old->nodes().end(), box.get()), 0);
  // Empty slots are allowed in the index's list, so only entries that are not null are counted.
  EXPECT_EQ(std::count_if(old->nodes().begin(), old->nodes().end(), [](cNode* n) { return n != nullptr; }), 0);
}

// A view's indices are in its scene's list while the view lives, and only
// then: views made and dropped leave the list as it was.
TEST_F(View, IndicesLeaveTheSceneWithTheirView) {
  // A copy, not a reference, so it keeps the list as it was. The comparison at the end covers the
  // order as well as the size.
  const std::vector<cRefPtr<cIndex>> listed = scene->indices();
  for (int i = 0; i < 3; ++i) {
    cRefPtr<cView> other(new cView("Other"));
    // Two more for each view: its visibility index and its audio index.
    EXPECT_EQ(scene->indices().size(), listed.size() + 2);
    EXPECT_EQ(std::count(scene->indices().begin(), scene->indices().end(), other->visibilityIndex()), 1);
  }
  EXPECT_EQ(scene->indices(), listed);
}

TEST_F(View, OverlayRefreshesEveryTwoSecondsOfTheFrameClockAsPythonFormats) {
  Platform::cVirtualClock clock(uint64_t(5000) * 1000000);
  clock.install();
  // The tick lets the frame clock take up the virtual time before the overlay is switched on.
  Util::frameClock().tick();
  view->showFrameStatsSet(true);
  cMatrix4<float> placed;
  placed.m[12] = 1.25f;
  placed.m[13] = -3.5f;
  // The overlay prints this element with %02f, which sets a width of 2 and keeps six decimals:
  // 0.125 becomes 0.125000, where %.2f would give 0.12.
  placed.m[1] = 0.125f;
  camera->transformSet(placed);
  cRefPtr<cNode> child(new cNodeDummy("Child"));
  cMatrix4<float> childPlaced;
  childPlaced.m[14] = 42.0f;
  child->transformSet(childPlaced);
  child->parentSet(camera);
  // A name longer than any buffer: kept whole.
  camera->nameSet(std::string(300, 'n'));

  // Moves the clock, ticks and draws, in that order, because the view works by the time of the
  // last tick. The record is cleared each time, so the texts returned and the call counts belong
  // to this frame alone.
  auto frame = [&](uint64_t ms) {
    clock.advanceMs(ms);
    Util::frameClock().tick();
    renderer->callsClear();
    view->render(target);
    return calls({"textDrawScreen"});
  };
  // The text stays empty for the first 2000 ms; 2000 itself is not enough.
  EXPECT_EQ(frame(0).back(), "textDrawScreen((2,100), 1, (0,255,255,255), \"\")");
  frame(1000);
  EXPECT_EQ(frame(1000).back(), "textDrawScreen((2,100), 1, (0,255,255,255), \"\")");
  EXPECT_EQ(renderer->callCount("statisticsGet"), 0);

  // At the refresh 2001 ms have passed, 0 + 1000 + 1000 + 1. Seven frames give int(3.498) = 3 fps
  // and 285.86 ms a frame. The totals are divided by 7 and rounded down: 1000 triangles, 3
  // materials from 22, 5 draw calls from 35, 10000 and 2000 bytes. The 9 appears nowhere in the
  // text.
  renderer->scripted = {7, 7000, 35, 22, 9, 70000, 14003};
  std::vector<std::string> texts = frame(1);
  // The refresh resets the renderer's counters, so the next window counts only its own frames.
  EXPECT_EQ(renderer->callCount("statisticsReset"), 1);

  const std::string name = "\"" + std::string(300, 'n') + "\"";
  const std::vector<std::string> expected = python({
      {"\"fps:%d (%3.2fms)\\ntriangles:%d\\nmaterials:%-4d\\ndrawcalls:%-4d\\nvertexbuffers:%d bytes\\n"
       "indexbuffers:%d bytes\\n\"",
       "int(7 * 1000.0 / 2001), 2001 / 7, 7000 // 7, 22 // 7, 35 // 7, 70000 // 7, 14003 // 7"},
      // The camera's lines, its first child's, and its parent's (World) over those.
      {"\"camera:   %.2f %02f %.2f %.2f (name=%s)\\n\"", "1, 0.125, 0, 0, " + name},
      {"\"camera:\\t%.2f %02f %.2f %.2f (fov=%.2f)\\n\"", "0, 1, 0, 0, 0.7853981"},
      {"\"camera:   %.2f %.2f %.2f %.2f (n=%.2f)\\n\"", "0, 0, 1, 0, 1"},
      {"\"camera:   %.2f %.2f %.2f %.2f (f=%.2f)\\n\"", "1.25, -3.5, 0, 1, 10000"},
      {"\"sub:   %.2f %.2f %.2f %.2f (name=%s)\\n\"", "1, 0, 0, 0, " + name},
      {"\"sub:\\t %.2f %.2f %.2f %.2f (fov=%.2f)\\n\"", "0, 1, 0, 0, 0.7853981"},
      {"\"sub:   %.2f %.2f %.2f %.2f (n=%.2f)\\n\"", "0, 0, 1, 0, 1"},
      {"\"sub:   %.2f %.2f %.2f %.2f (f=%.2f)\\n\"", "0, 0, 42, 1, 10000"},
      {"\"sub:   %.2f %02f %.2f %.2f (name=%s)\\n\"", "1, 0, 0, 0, " + name},
      {"\"sub:\\t %.2f %02f %.2f %.2f (fov=%.2f)\\n\"", "0, 1, 0, 0, 0.7853981"},
      {"\"sub:   %.2f %.2f %.2f %.2f (n=%.2f)\\n\"", "0, 0, 1, 0, 1"},
      {"\"sub:   %.2f %.2f %.2f %.2f (f=%.2f)\\n\"", "0, 0, 0, 1, 10000"},
  });
  ASSERT_EQ(expected.size(), 13u);
  ASSERT_EQ(texts.size(), 13u);
  // The statistics are the first expected text but the last one drawn, hence the shift by one.
  for (size_t i = 0; i < 12; ++i) {
    // The camera's four lines stand at 256, 240, 224 and 208. The next four run from 192 down to
    // 144, and i % 4 starts again at 8, so the parent's lines land on the same places as the
    // child's.
    const int y = i < 4 ? 256 - 16 * int(i) : 192 - 16 * int(i % 4);
    EXPECT_EQ(texts[i], "textDrawScreen((2," + std::to_string(y) + "), 1, (0,255,128,255), \"" + expected[i + 1] +
                            "\")");
  }
  EXPECT_EQ(texts.back(), "textDrawScreen((2,100), 1, (0,255,255,255), \"" + expected[0] + "\")");

  // No refresh again until more than 2000 ms have passed; then a window
  // without frames shows "No frames".
  renderer->scripted = {};
  EXPECT_EQ(frame(2000).back(), texts.back());
  EXPECT_EQ(frame(1).back(), "textDrawScreen((2,100), 1, (0,255,255,255), \"No frames\")");
  EXPECT_EQ(viewOverlayText(), "No frames");
  clock.uninstall();
}

// The overlay's figures count the frames from where it is shown, each time
// it is shown, not those the renderer counted before.
TEST_F(View, OverlayCountsTheFramesFromWhereItIsShown) {
  Platform::cVirtualClock clock(uint64_t(5000) * 1000000);
  clock.install();
  // From here the renderer's own counts reach the view instead of the scripted ones.
  renderer->counted = true;
  auto frames = [&](int count, uint64_t ms) {
    for (int i = 0; i < count; ++i) {
      clock.advanceMs(ms);
      Util::frameClock().tick();
      view->render(target);
    }
  };
  // The second round shows that hiding the overlay and showing it again starts over: the text is
  // empty once more and the hidden frames are left out.
  for (int shown = 0; shown < 2; ++shown) {
    SCOPED_TRACE(shown);
    frames(100, 1);  // hidden: a thousand frames a second
    view->showFrameStatsSet(true);
    frames(1, 100);
    EXPECT_EQ(viewOverlayText(), "") << "nothing to tell yet";
    // Ten frames a second from here: 21 presented when more than 2000 ms
    // have passed, at the 22nd.
    frames(21, 100);
    // The first shown frame starts the window. The 21st comes 2000 ms later, which is not enough,
    // and the 22nd at 2100 ms, when 21 have been presented: 21 * 1000 / 2100 = 10 fps and 2100 /
    // 21 = 100 ms. Counting the hidden frames would raise the rate.
    EXPECT_EQ(viewOverlayText().substr(0, viewOverlayText().find('\n')), "fps:10 (100.00ms)");
    view->showFrameStatsSet(false);
  }
  clock.uninstall();
}

TEST_F(View, ShowBoxesAndViewStatsCommands) {
  registerViewCommands();
  // Runs a command by its registered name and returns its error text, or an empty string when it
  // reports none. EXPECT_TRUE does not stop the test, so the pointer is tested again before the
  // command is run.
  auto execute = [](const char* name, Util::cContext::tArguments arguments) {
    cRefPtr<Util::cActionBuiltin> command = Util::cActionBuiltin::find(name);
    EXPECT_TRUE(command) << name;
    cRefPtr<cContext> context(new cContext(std::move(arguments)));
    if (command) command->execute(context, nullptr);
    return context->error() ? context->errorText() : std::string();
  };
  EXPECT_STREQ(commandShowBoxes()->help(), "Show bounding boxes of nodes");
  EXPECT_STREQ(commandViewStats()->help(), "Show the last frames layer counts");
  // The argument may be text as well as a bool; "true" is converted.
  execute("showboxes", {Util::cValueOf<Util::kValueString>::create(std::string("true"))});
  EXPECT_TRUE(cIndexVisibilitySimple::showBoxes());
  execute("showboxes", {});  // nothing to read: the switch stays
  EXPECT_TRUE(cIndexVisibilitySimple::showBoxes());
  // Also leaves the static switch off for the tests that follow.
  execute("showboxes", {Util::cValueOf<Util::kValueBool>::create(false)});
  EXPECT_FALSE(cIndexVisibilitySimple::showBoxes());

  node("Inside", {{-1, -1, -12}, {1, 1, -10}});
  scene->update();
  view->render(target);
  EXPECT_EQ(execute("viewstats", {}), "");
  // The position in this table is the layer's number, as printed in the first column.
  static const char* const layers[] = {
      "Back",      "Environment", "Grid",      "DepthOnly", "DepthOnlyDefault", "FrontToBack", "BackToFront",
      "ClipFill",  "Front",       "Highlight", "Debug",     "Variable",         "Occlusion",   "Camera",
      "Light",     "Reverb",      "Emitter",   "Pick",      "Trigger",          "Collision",   "VisiblePick"};
  // The trailing comma makes a Python tuple of the single argument.
  std::vector<std::pair<std::string, std::string>> cases = {{"\"Total elements: %d\\n\"", std::to_string(view->context().itemCount()) + ","}};
  for (int i = 0; i < 21; ++i) {
    // The view keeps the context of its last frame, so the counts can still be read after render
    // has returned.
    const tLayerStatistics& s = view->context().layerStatistics(i);
    cases.push_back({"\"%2d: %16s %8d  %8d  %8d  %8d\\n\"",
                     std::to_string(i) + ", \"" + layers[i] + "\", " + std::to_string(s.elements) + ", " +
                         std::to_string(s.effects) + ", " + std::to_string(s.materials) + ", " +
                         std::to_string(s.renders)});
  }
  std::string expected = "View layer Statistics\n";
  const std::vector<std::string> lines = python(cases);
  // The column titles are not a formatted line; they go in after the first one, the total.
  for (size_t i = 0; i < lines.size(); ++i)
    expected += lines[i] + (i == 0 ? "               Layer Elements   Effects Materials   Renders\n" : "");
  EXPECT_EQ(viewStatistics(*view), expected);
  // With no current view the command reports an error instead of printing statistics.
  services.view = nullptr;
  EXPECT_EQ(execute("viewstats", {}), "No current view");
}

}  // namespace
