// Pick points on their own: the listener they keep on the current
// controller's drag event (and that neither may outlive the other), their
// registration and stored record, and their cross drawn through the
// recording renderer, pixels against GLM's projection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "scene/core/node_dummy.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "scene/navigation/controller.h"
#include "scene/navigation/node_pick_point.h"
#include "tests/geometry/mesh_fixture.h"
#include "tests/node/pass_fixture.h"
#include "tests/node/support_effects.h"
#include "tests/support/vector_file.h"
#include "util/base/format.h"
#include "util/base/serializable.h"
#include "util/event/context.h"
#include "util/stream/stream.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Util::cValue;
using tV = Base::cVector3<float>;

// The current controller is static and outlives a test, even one that an ASSERT ends early.
// TearDown clears it, so the next test starts with none and no pick point listens to a controller
// left behind.
class PickPoint : public MeshTest {
 protected:
  void TearDown() override {
    cController::currentSet(nullptr);
    MeshTest::TearDown();
  }
};

TEST_F(PickPoint, ListensToTheCurrentControllersDragEventWhileBothLive) {
  // Made while no controller is current: nothing to listen to, and a drag
  // cannot reach it.
  cRefPtr<cNodePickPoint> early(new cNodePickPoint("Early"));

  cRefPtr<cController> controller(new cController("Viewer"));
  cController::currentSet(controller.get());
  Util::cEvent* drag = controller->eventDrag();
  // Zero although a pick point exists already: the one made earlier does not join when a
  // controller becomes current later.
  EXPECT_EQ(drag->listenerCount(), 0u);
  cRefPtr<cNodePickPoint> first(new cNodePickPoint("First"));
  cRefPtr<cNodePickPoint> second(new cNodePickPoint("Second"));
  // Constructing a point is enough to register it, one listener each; no call to start listening
  // is needed.
  EXPECT_EQ(drag->listenerCount(), 2u);
  EXPECT_TRUE(first->enabled());
  first = nullptr;
  EXPECT_EQ(drag->listenerCount(), 1u);

  // Only a picking point acts on a drag: it stops at the press and ends the
  // controller's capture.
  controller->dragCaptureSet(true);
  // The press is a context with one boolean argument, "button", set to true. fireNow runs the
  // listeners before it returns, so the effects can be checked on the next line.
  cRefPtr<Util::cContext> press(
      new Util::cContext({Util::cValueOf<Util::kValueBool, Util::cValueNamed>::create("button", true)}));
  drag->fireNow(press);
  EXPECT_TRUE(controller->dragCapture()) << "an idle point leaves the capture alone";
  second->pickingSet(true);
  drag->fireNow(press);
  EXPECT_FALSE(second->picking());
  EXPECT_FALSE(controller->dragCapture());

  // The controller goes first; the point's end must not touch its event.
  cController::currentSet(nullptr);
  // The drag pointer leads into the controller and must not be used from here on. The second point
  // still has its listener registered at this moment, which makes its own end below the case under
  // test.
  controller = nullptr;
  second = nullptr;
  early = nullptr;
}

TEST_F(PickPoint, RegisteredAndStoredWithItsTargets) {
  // Creation goes by the registered path, as loading does, so a renamed or unregistered class
  // shows up here as a failed cast.
  cRefPtr<Util::cSerializable> made =
      Util::cSerializable::create("Serializable.Component.SceneComponent.Node.PickPoint");
  auto* fresh = dynamic_cast<cNodePickPoint*>(made.get());
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->enabled());
  ASSERT_TRUE(fresh->material());
  EXPECT_STREQ(fresh->material()->name(), "PickPoint");
  EXPECT_EQ(fresh->material()->effectName(), "Label");
  EXPECT_FALSE(fresh->picking());

  const char* names[] = {"material", "target", "targetNode", "picking", "pickedNode"};
  const auto* description = fresh->componentDescription();
  // Inherited attributes come first, so the class's own five start at this offset and the check
  // does not depend on how many the bases have.
  const int base = description->baseAttributeCount();
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(description->attributeDescriptionAt(base + i)->name(), names[i]);

  cRefPtr<cNode> picked(new cNodeDummy("Picked"));
  cRefPtr<cNodePickPoint> point(new cNodePickPoint("Centre"));
  point->targetSet(Util::cValueOf<Util::kValueVector3f>::create(tV(1.5f, -2, 3)));
  point->pickingSet(true);
  point->pickedNodeSet(picked);

  cTestFileVector file;
  {
    // The save stream ends with this scope, before the file is rewound for loading.
    std::unique_ptr<Util::cStream> save(Util::cStream::create(Util::cStream::eSave, &file));
    Util::serializeObjectWrite(*save, cRefPtr<Util::cSerializable>(point.get()));
  }
  file.position_ = 0;
  std::unique_ptr<Util::cStream> load(Util::cStream::create(Util::cStream::eLoad, &file));
  cRefPtr<Util::cSerializable> object;
  Util::serializeObjectRead(*load, object);
  auto* back = dynamic_cast<cNodePickPoint*>(object.get());
  ASSERT_TRUE(back);
  EXPECT_STREQ(back->name(), "Centre");
  ASSERT_TRUE(back->material());
  // The material is stored with the point and comes back as a separate object, which is why the
  // effect name is compared next and not the pointer.
  EXPECT_NE(back->material(), point->material());
  EXPECT_EQ(back->material()->effectName(), "Label");
  tV target;
  ASSERT_TRUE(back->target() && back->target()->get(target));
  EXPECT_EQ(target, tV(1.5f, -2, 3));
  EXPECT_FALSE(back->targetNode());
  EXPECT_TRUE(back->picking());
  ASSERT_TRUE(back->pickedNode());
  EXPECT_STREQ(back->pickedNode()->name(), "Picked");
  // Reading must use up the whole record; a field written but not read, or read at the wrong size,
  // would leave bytes over.
  EXPECT_TRUE(file.eof());
}

// The record as a writer made apart from the engine lays it out (Python's
// struct, fuzz/pick_point/make_seeds.py): no material, a point as target, no
// target node, picking, itself as the picked node.
TEST_F(PickPoint, ReadsTheRecordOfAnIndependentWriter) {
  // The run has to set TW_SOURCE_DIR to the root of the source tree, under which the record lies.
  std::ifstream in(std::string(std::getenv("TW_SOURCE_DIR")) + "/fuzz/pick_point/corpus/pick_point", std::ios::binary);
  cTestFileVector file(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
  // A file that cannot be opened gives no bytes, so this tells a missing record from one that is
  // read wrongly.
  ASSERT_FALSE(file.bytes_.empty());
  std::unique_ptr<Util::cStream> load(Util::cStream::create(Util::cStream::eLoad, &file));
  cRefPtr<Util::cSerializable> object;
  Util::serializeObjectRead(*load, object);
  EXPECT_TRUE(file.eof());
  cRefPtr<cNodePickPoint> point(dynamic_cast<cNodePickPoint*>(object.get()));
  ASSERT_TRUE(point);
  EXPECT_STREQ(point->name(), "Centre");
  EXPECT_FALSE(point->material());
  tV target;
  ASSERT_TRUE(point->target() && point->target()->get(target));
  EXPECT_EQ(target, tV(1.5f, -2, 3));
  EXPECT_FALSE(point->targetNode());
  EXPECT_TRUE(point->picking());
  EXPECT_EQ(point->pickedNode(), point);
  // The stream and the loaded reference are dropped first so that the count below includes no
  // holders but the test and the point itself.
  load.reset();
  object = nullptr;
  // Holding itself, it goes once nothing else holds it.
  Util::serializeLoopsRelease(cRefPtr<cNodePickPoint>(point));
  EXPECT_EQ(point->count(), 2) << "the test and itself";
  // The point cannot be asked once it is gone, so its target serves as witness: the count falls to
  // 1 only if the point let go of it.
  const cRefPtr<Util::cValue> held = point->target();
  // Moving hands over the last outside reference. The earlier call passed a copy while the test
  // kept its own, so the loop was left intact; now only the point holds itself and the loop is
  // undone.
  Util::serializeLoopsRelease(std::move(point));
  EXPECT_EQ(held->count(), 1) << "the point that held its target went";
}

// --- drawing -------------------------------------------------------------------------------

class PickPointDrawing : public PickPoint {
 protected:
  void SetUp() override {
    PickPoint::SetUp();
    // The layers the "Label" effect draws in, as the support archive gives
    // them.
    store = supportStoreMount({"Label"});
    pass = std::make_unique<tPass>(scene->world());
    tEffectScript label;
    label.passes.push_back({"Front", 0x100, {}, {}});
    pass->renderer->effectScriptSet("Label", label);
    point = new cNodePickPoint("Centre");
    point->parentSet(scene->world());
    scene->update();
  }
  // Runs against the order of SetUp: the point leaves the world before it is dropped, the pass
  // goes next, and the store is unmounted only when neither is left.
  void TearDown() override {
    point->parentSet(nullptr);
    point = nullptr;
    pass.reset();
    supportStoreUnmount(store.get());
    PickPoint::TearDown();
  }

  // Where GLM's projection puts a world point on the 200 x 100 target.
  glm::vec2 pixel(const tV& p) const {
    // No view matrix is applied, so world coordinates are taken as eye coordinates: this holds
    // only while the camera sits at the origin looking down -z.
    const cNodeCamera& c = *pass->camera;
    const glm::mat4 projection = glm::perspective(c.fieldOfView(), c.aspect(), c.hither(), c.yon());
    const glm::vec4 clip = projection * glm::vec4(p.x, p.y, p.z, 1);
    // Maps -1..1 to 0..200 and 0..100, so a point straight ahead lands on (100, 50). The y axis is
    // not flipped and grows upwards.
    return glm::vec2(200 * (clip.x / clip.w + 1) / 2, 100 * (clip.y / clip.w + 1) / 2);
  }
  static void expectAt(const std::string& call, const char* prefix, float x, float y) {
    float cx = NAN, cy = NAN;
    // Skips the prefix and reads the first bracketed pair after it. On a mismatch the ASSERT
    // leaves only this helper, and the calling test carries on.
    ASSERT_EQ(std::sscanf(call.c_str() + std::strlen(prefix), "(%g,%g)", &cx, &cy), 2) << call;
    EXPECT_NEAR(cx, x, 1e-3f) << call;
    EXPECT_NEAR(cy, y, 1e-3f) << call;
  }

  cRefPtr<cTextStore> store;
  std::unique_ptr<tPass> pass;
  cRefPtr<cNodePickPoint> point;
};

TEST_F(PickPointDrawing, ACrossWhileFollowingThenYellowWithTheName) {
  const tV at(1, 0.5f, -6);
  point->targetSet(Util::cValueOf<Util::kValueVector3f>::create(at));
  const glm::vec2 p = pixel(at);

  const struct {
    bool picking;
    const char* colour;
    bool named;
  } cases[] = {{true, "(255,255,255,255)", false}, {false, "(0,255,255,255)", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picking);
    point->pickingSet(c.picking);
    pass->run({point.get()});
    const std::vector<std::string> lines = pass->calls("lineDrawScreen");
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_NE(line.find(c.colour), std::string::npos) << line;
    // Two 20-pixel lines through the point, across and up.
    expectAt(lines[0], "lineDrawScreen(", p.x - 10, p.y);
    // Cutting just after the first "), " leaves a text that begins with the second end point, as
    // in "(110,50), ...", which is why the prefix is empty.
    expectAt(lines[0].substr(lines[0].find("), ") + 3), "", p.x + 10, p.y);
    expectAt(lines[1], "lineDrawScreen(", p.x, p.y - 10);
    expectAt(lines[1].substr(lines[1].find("), ") + 3), "", p.x, p.y + 10);
    const std::vector<std::string> texts = pass->calls("textDrawScreen");
    // The name appears only once picking has ended; while the point follows the pointer the cross
    // is drawn alone.
    ASSERT_EQ(texts.size(), c.named ? 1u : 0u);
    if (c.named) {
      // The text starts 8 pixels to the right of the point and 8 up, inside the 10-pixel reach of
      // the cross's arms.
      expectAt(texts[0], "textDrawScreen(", p.x + 8, p.y + 8);
      EXPECT_NE(texts[0].find(std::string(c.colour) + ", \"Centre\""), std::string::npos) << texts[0];
    }
  }
}

TEST_F(PickPointDrawing, NothingWithoutATargetOrBehindTheEye) {
  pass->run({point.get()});
  // Without a target the point is left out before anything is queued, unlike the case below, where
  // an item is queued but draws nothing.
  EXPECT_EQ(pass->view->context().itemCount(), 0) << "no target, no item";

  // The eye looks down -z, so z = 6 is behind it. Dividing by a negative w would still give a
  // pixel on the screen, so the drawing has to refuse such a point explicitly.
  point->targetSet(Util::cValueOf<Util::kValueVector3f>::create(tV(0, 0, 6)));
  pass->run({point.get()});
  EXPECT_EQ(pass->view->context().itemCount(), 1);
  EXPECT_TRUE(pass->calls("lineDrawScreen").empty());
  EXPECT_TRUE(pass->calls("textDrawScreen").empty());
}

}  // namespace
}  // namespace Tarnwick::Test
