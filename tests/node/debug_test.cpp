// Debug primitives and handles: their registrations, who their setters
// tell, their stored records; the crosses and boxes through the recording
// renderer with the cross positions against GLM's projection; the handle
// model read from a node file the suite writes, with its pick nodes, a
// missing model and a model that holds handles itself.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>

#include "platform/cgfx/cgfx.h"
#include "scene/geometry/node_collision.h"
#include "scene/material/material.h"
#include "scene/node/node_debug.h"
#include "tests/node/layer_fixture.h"
#include "tests/node/pass_fixture.h"
#include "tests/node/support_effects.h"
#include "tests/support/debug_capture.h"
#include "tests/support/text_store.h"
#include "util/base/format.h"
#include "util/store/file_manager.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

using Base::cBounds3;
using Base::cMatrix4;
using Base::cVector3;
using Scene::cNodeDebugPrims;
using Scene::cNodeHandles;
using Scene::cNodePick;
namespace fs = std::filesystem;

// A geometry node that a node file can hold: what the handle model's parts
// are to the handles node.
class cStoredGeometry : public Scene::cNodeGeometry {
  TW_COMPONENT(cStoredGeometry)

 public:
  // The name has a default so that the class can be made without arguments, which createInstance
  // needs when a node file is read.
  explicit cStoredGeometry(const char* name = nullptr) : cNodeGeometry(name) {}
};
// The description enters the class under its type name, with the geometry node's description as
// its base. Saving a model with such children and reading it back relies on this entry to make
// them again.
Util::cComponentDescription cStoredGeometry::description_("StoredGeometry", &Scene::cNodeGeometry::description_,
                                                          &Util::createInstance<cStoredGeometry>, nullptr);

// An observer that keeps the attribute numbers it is told, in order, and ignores the rest. The
// numbers count through the inherited attributes first, so a class's own attribute 0 comes after
// those of its base.
struct cHeard : Util::cAttributeObserver {
  void attributeChanged(const cRefPtr<Util::cComponent>&, int number, const Util::cAttributeDescription*,
                        int) override {
    numbers.push_back(number);
  }
  std::vector<int> numbers;
};

class cDebugNodeTest : public cSceneTest {
 protected:
  void SetUp() override {
    cSceneTest::SetUp();
    // The effects' files must be in the store before a test constructs a node, since both node
    // types make a material from a named effect in their constructors. The model file isn't among
    // them; a test that wants one calls modelProvide.
    store = supportStoreMount({"Label", "Handles"});
  }
  void TearDown() override {
    // Torn down in the reverse order of SetUp.
    supportStoreUnmount(store.get());
    cSceneTest::TearDown();
  }

  // The model file the handles read: `model` saved as a node file.
  void modelProvide(cNode* model) {
    // Saving needs a real path, so the model goes through a temporary file, whose bytes are then
    // put into the store under the name the handles read. Binary mode keeps them unchanged.
    cTempDir dir;
    const std::string path = dir / "model.seg";
    // A failed assertion leaves this helper but not the test that called it, which would go on
    // without a model file.
    ASSERT_TRUE(cNode::save(model, path.c_str()));
    std::ifstream in(path, std::ios::binary);
    store->files[cNodeHandles::kModelFile] = std::string(std::istreambuf_iterator<char>(in), {});
  }

  cRefPtr<cTextStore> store;
};

TEST_F(cDebugNodeTest, DefaultsAndRegistrations) {
  // The two lists together name a type's own attributes, split by whether a snapshot takes them.
  // Their sizes are added and compared with the type's own count, 1 + 6 for DebugPrims and 0 + 3
  // for Handles, so an attribute added to a node without an entry here fails the test.
  struct tCase {
    const char* type;
    std::vector<std::string> inSnapshot;
    std::vector<std::string> notInSnapshot;
  };
  const tCase cases[] = {
      {"DebugPrims", {"picking"}, {"material", "target", "targetNode", "pickedNode", "highlight", "mBox"}},
      {"Handles", {}, {"handleMaterial", "handles", "scale"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.type);
    // The node is made by its full type path, as a reader of stored files would do it, which
    // proves the registration as well as the defaults.
    cRefPtr<Util::cSerializable> made =
        Util::cSerializable::create(std::string("Serializable.Component.SceneComponent.Node.") + c.type);
    // The cast gives null for an object that is no node, and the assertion stops the test before
    // it is used.
    cRefPtr<cNode> node(dynamic_cast<cNode*>(made.get()));
    ASSERT_TRUE(node);
    EXPECT_STREQ(node->name(), "");
    // The same bit that the Handles.layers text is parsed to in the last test of these nodes.
    EXPECT_EQ(node->layerMask(), 0x40u);
    EXPECT_TRUE(node->enabled());
    const Util::cComponentDescription* description = node->componentDescription();
    EXPECT_EQ(description->flags(), 1);
    EXPECT_EQ(description->attributeCountOwn(), int(c.inSnapshot.size() + c.notInSnapshot.size()));
    for (const std::string& name : c.inSnapshot) EXPECT_TRUE(node->attributeInSnapshot(name.c_str())) << name;
    for (const std::string& name : c.notInSnapshot) EXPECT_FALSE(node->attributeInSnapshot(name.c_str())) << name;
  }

  cRefPtr<cNodeDebugPrims> prims(new cNodeDebugPrims("Prims"));
  // The debug material can be read by name but not replaced, unlike the handles' material, which
  // has a setter.
  EXPECT_TRUE(prims->attributeIsReadOnly("material"));
  EXPECT_STREQ(prims->material()->name(), "DebugPrims");
  EXPECT_EQ(prims->material()->effectName(), "Label");
  EXPECT_EQ(prims->highlightIndex(), 0);
  EXPECT_EQ(prims->mBox(), 0);
  EXPECT_FALSE(prims->picking());
  EXPECT_TRUE(prims->points().empty());

  cRefPtr<cNodeHandles> handles(new cNodeHandles("Handles"));
  EXPECT_STREQ(handles->handleMaterial()->name(), "Handles");
  EXPECT_EQ(handles->handleMaterial()->effectName(), "Handles");
  EXPECT_EQ(handles->handleMaterial()->layerMask(), 0x40u) << "Handles.layers names BackToFront";
  EXPECT_EQ(handles->scale(), 1.0f);
  EXPECT_FALSE(handles->handles()) << "no model file";
  EXPECT_TRUE(handles->handleNodes().empty());
}

TEST_F(cDebugNodeTest, SettersTellTheirOwnAttribute) {
  cRefPtr<cNodeDebugPrims> prims(new cNodeDebugPrims("Prims"));
  cRefPtr<cNodeHandles> handles(new cNodeHandles("Handles"));
  const cRefPtr<Util::cValue> value = Util::cValueOf<Util::kValueInt>::create(7);
  // Own attributes are numbered after those inherited from the node, so the expected number is
  // this count plus the own one: targetSet must tell node + 1, scaleSet node + 2.
  const int node = cNode::description_.attributeDescriptionCount();
  struct tCase {
    Util::cComponent* component;
    std::function<void()> set;
    int told;  // own attribute number
  };
  // The setters are wrapped in lambdas and run later, one per round. The handle material is set to
  // the one it already has, so that setter has to tell its observers even when nothing changes.
  const std::vector<tCase> cases = {
      {prims.get(), [&] { prims->targetSet(value); }, 1},
      {prims.get(), [&] { prims->targetNodeSet(value); }, 2},
      {prims.get(), [&] { prims->pickingSet(true); }, 3},
      {prims.get(), [&] { prims->pickedNodeSet(world()); }, 4},
      {prims.get(), [&] { prims->highlightIndexSet(2); }, 5},
      {prims.get(), [&] { prims->mBoxSet(1); }, 6},
      {handles.get(), [&] { handles->handleMaterialSet(handles->handleMaterial()); }, 0},
      {handles.get(), [&] { handles->handlesSet(world()); }, 1},
      {handles.get(), [&] { handles->scaleSet(2.0f); }, 2},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // A fresh observer per round, added just before the setter and removed just after, so the
    // comparison below demands exactly one call with the right number and no extra one from a
    // related attribute.
    cRefPtr<cHeard> heard(new cHeard);
    cases[i].component->attributeObserverAdd(heard);
    cases[i].set();
    cases[i].component->attributeObserverRemove(heard);
    EXPECT_EQ(heard->numbers, std::vector<int>{node + cases[i].told});
  }
  // Set by name, the attribute "highlight" is the point index, not the
  // node's highlight flag.
  EXPECT_EQ(prims->highlightIndex(), 2);
  EXPECT_FALSE(prims->highlight());
}

TEST_F(cDebugNodeTest, StoredRecordsReadBackWithoutThePoints) {
  cRefPtr<cNodeDebugPrims> prims(new cNodeDebugPrims("Prims"));
  prims->targetSet(Util::cValueOf<Util::kValueString>::create("Chair"));
  prims->pickingSet(true);
  prims->pickedNodeSet(cRefPtr<cNode>(make(world(), "Picked")));
  prims->highlightIndexSet(3);
  prims->mBoxSet(1);
  // The point is put in so that its absence after reading back means something: an empty list
  // would come back empty in either case.
  prims->points() = {cVector3<float>(1, 2, 3)};
  cRefPtr<cNodeHandles> handles(new cNodeHandles("Handles"));
  handles->scaleSet(0.25f);

  // The trip writes the node to a stream and reads it into a new object, which the checks below
  // compare with what was set.
  tStreamTrip primsTrip(prims.get());
  auto* p = dynamic_cast<cNodeDebugPrims*>(primsTrip.object.get());
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->material());
  // The copy has a material of its own with the same effect name; sharing the original's would
  // pass the effect check but not this one.
  EXPECT_NE(p->material(), prims->material());
  EXPECT_EQ(p->material()->effectName(), "Label");
  std::string target;
  // The target is a value of no fixed type, so it is read through get() into a string, which fails
  // if the stored type was lost.
  ASSERT_TRUE(p->target() && p->target()->get(target));
  EXPECT_EQ(target, "Chair");
  // This one was left unset, and an empty reference must come back empty.
  EXPECT_FALSE(p->targetNode());
  EXPECT_TRUE(p->picking());
  ASSERT_TRUE(p->pickedNode());
  EXPECT_STREQ(p->pickedNode()->name(), "Picked");
  EXPECT_EQ(p->highlightIndex(), 3);
  EXPECT_EQ(p->mBox(), 1);
  EXPECT_TRUE(p->points().empty());

  tStreamTrip handlesTrip(handles.get());
  auto* h = dynamic_cast<cNodeHandles*>(handlesTrip.object.get());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->scale(), 0.25f);
}

// ---- drawing ----

class cDebugDrawingTest : public cDebugNodeTest {
 protected:
  void SetUp() override {
    cDebugNodeTest::SetUp();
    // The pass is built on the world that the base SetUp makes, and released before that world in
    // TearDown.
    pass.reset(new tPass(world()));
    tEffectScript label;
    label.passes.push_back({"Front", 0x100, {}, {}});
    // The renderer must know the effect before the first run, or the material gets none and the
    // node isn't queued, as the last drawing test shows.
    pass->renderer->effectScriptSet("Label", label);
    // The debug material draws in BackToFront and the view draws it.
    prims = make<cNodeDebugPrims>(world(), "Prims");
  }
  void TearDown() override {
    pass.reset();
    cDebugNodeTest::TearDown();
  }

  // Where GLM's projection puts a point of the (moved, not turned) node on
  // the 200 x 100 target.
  glm::vec2 pixel(const glm::vec3& point) const {
    // There is no view matrix in this calculation: it holds for a camera at the origin looking
    // down the negative z axis. From the node's world transform just the translation is taken, so
    // a turned or scaled node would give wrong pixels.
    const Scene::cNodeCamera& c = *pass->camera;
    const glm::mat4 projection = glm::perspective(c.fieldOfView(), c.aspect(), c.hither(), c.yon());
    const cMatrix4<float>& w = prims->worldTransform();
    const glm::mat4 place = glm::translate(glm::mat4(1), glm::vec3(w.m[12], w.m[13], w.m[14]));
    const glm::vec4 clip = projection * place * glm::vec4(point, 1);
    // From -1..1 to pixels, with y not turned over: the middle of the view gives (100,50), and a
    // point at the upper edge, y = 1, gives 100.
    return glm::vec2(200 * (clip.x / clip.w + 1) / 2, 100 * (clip.y / clip.w + 1) / 2);
  }
  // The two lines of a cross around a pixel, as the renderer records them.
  static std::vector<std::string> cross(const glm::vec2& at, const char* colour) {
    // The format has to match the renderer's text to the letter, since one test compares whole
    // strings. The arms reach 10 pixels each way: around (100,50) they run from (90,50) to
    // (110,50) and from (100,40) to (100,60).
    const auto v = [](float x, float y) { return Util::formatString("(%g,%g)", double(x), double(y)); };
    return {"lineDrawScreen(" + v(at.x - 10, at.y) + ", " + v(at.x + 10, at.y) + ", " + colour + ")",
            "lineDrawScreen(" + v(at.x, at.y - 10) + ", " + v(at.x, at.y + 10) + ", " + colour + ")"};
  }

  std::unique_ptr<tPass> pass;
  cNodeDebugPrims* prims = nullptr;
  // The move is off both axes, so a cross drawn without the node's transform would land on other
  // pixels.
  cMatrix4<float> placing = cMatrix4<float>::translation(0.5f, 0.25f, -2.0f);
};

TEST_F(cDebugDrawingTest, CrossesWhiteButTheHighlightedPointRed) {
  prims->transformSet(placing);
  const glm::vec3 points[] = {{-1, 0, -5}, {0, 1, -6}, {1, -1, -7}};
  for (const glm::vec3& p : points) prims->points().emplace_back(p.x, p.y, p.z);
  // The update computes the world transform from the one just set; both the drawing and pixel()
  // read it.
  scene->update();
  // The recorded bytes are in the order blue, green, red, alpha, so (0,0,255,255) is red.
  const char* white = "(255,255,255,255)";
  const char* red = "(0,0,255,255)";
  struct tCase {
    int highlight;
    const char* colours[3];
  };
  // The indexes 5 and -1 name none of the three points. They must be neither clamped nor wrapped
  // to one, and leave the crosses white.
  for (const tCase& c : {tCase{1, {white, red, white}}, tCase{5, {white, white, white}},
                         tCase{0, {red, white, white}}, tCase{-1, {white, white, white}}}) {
    SCOPED_TRACE(c.highlight);
    prims->highlightIndexSet(c.highlight);
    pass->run({prims});
    // The three points share one queued item, whose drawing makes two lines per point.
    ASSERT_EQ(pass->view->context().itemCount(), 1);
    const std::vector<std::string> lines = pass->calls("lineDrawScreen");
    ASSERT_EQ(lines.size(), 6u);
    for (int i = 0; i < 3; ++i) {
      const std::vector<std::string> expected = cross(pixel(points[i]), c.colours[i]);
      // Pixels against GLM within rounding of the last printed digit.
      for (int k = 0; k < 2; ++k) {
        const std::string& line = lines[size_t(2 * i + k)];
        EXPECT_NE(line.find(c.colours[i]), std::string::npos) << line;
        float x0, y0, x1, y1, ex0, ey0, ex1, ey1;
        ASSERT_EQ(std::sscanf(line.c_str(), "lineDrawScreen((%f,%f), (%f,%f)", &x0, &y0, &x1, &y1), 4) << line;
        ASSERT_EQ(std::sscanf(expected[size_t(k)].c_str(), "lineDrawScreen((%f,%f), (%f,%f)", &ex0, &ey0, &ex1,
                              &ey1), 4);
        EXPECT_NEAR(x0, ex0, 1e-3f);
        EXPECT_NEAR(y0, ey0, 1e-3f);
        EXPECT_NEAR(x1, ex1, 1e-3f);
        EXPECT_NEAR(y1, ey1, 1e-3f);
      }
    }
  }
  // The renderer's world matrix after the run is the node's own, so the crosses were drawn under
  // it.
  EXPECT_EQ(pass->renderer->world(), placing);
}

TEST_F(cDebugDrawingTest, PointsBehindTheEyeAreNotDrawn) {
  // A point with positive z has a negative w after projection. Dividing by it would still give a
  // pixel, and for (0,0,5) even the same (100,50) as for the visible point, so the position alone
  // couldn't show the mistake; the number of lines and their colour do.
  prims->points() = {{0, 0, 5}, {0, 0, -5}, {2, 0, 0.5f}};
  scene->update();
  pass->run({prims});
  EXPECT_EQ(pass->calls("lineDrawScreen"), cross(pixel({0, 0, -5}), "(255,255,255,255)"))
      << "only the point in front of the eye; the first one would be red";
}

TEST_F(cDebugDrawingTest, BoxesOfAQuarterAndATwentiethOfAMetreAroundTheWorldPoint) {
  prims->transformSet(cMatrix4<float>::translation(0, 0, -10));
  prims->points() = {{1, 2, 0}, {0, 0, 20}};  // the second lies behind the eye
  // With this at 1 the points get boxes in place of crosses, as the empty line list at the end of
  // the loop confirms.
  prims->mBoxSet(1);
  prims->highlightIndexSet(0);
  scene->update();
  // The sizes are given in metres and must follow the scene's metre. At 1 the half edges are 0.25
  // and 0.05, at 4 they are 1 and 0.2, so the large box then runs from (0,1,-11) to (2,3,-9).
  for (float metre : {1.0f, 4.0f}) {
    SCOPED_TRACE(metre);
    scene->metreSet(metre);
    pass->run({prims});
    // h is half an edge: the box reaches that far from its centre on both sides.
    const auto box = [](float x, float y, float z, float h) {
      return Util::formatString("(%g,%g,%g), (%g,%g,%g)", double(x - h), double(y - h), double(z - h),
                                double(x + h), double(y + h), double(z + h));
    };
    // The centre is the point (1,2,0) moved by the node to (1,2,-10). The comparison covers the
    // whole list, so the order counts, large red box before small yellow one, and so does the
    // absence of boxes for the point behind the eye.
    EXPECT_EQ(pass->calls("boxWireDrawWorld"),
              (std::vector<std::string>{
                  "boxWireDrawWorld(" + box(1, 2, -10, 0.25f * metre) + ", (0,0,255,255), false)",
                  "boxWireDrawWorld(" + box(1, 2, -10, 0.05f * metre) + ", (0,255,255,255), true)"}));
    EXPECT_TRUE(pass->calls("lineDrawScreen").empty());
  }
}

TEST_F(cDebugDrawingTest, QueuedOnlyWhenEnabledWithPointsAndAnEffect) {
  // The node has an effect and is enabled here, so the three runs that follow differ in one
  // condition at a time: no points, then points but disabled, then both in order.
  scene->update();
  pass->run({prims});
  EXPECT_EQ(pass->view->context().itemCount(), 0) << "no points";
  prims->points() = {{0, 0, -5}};
  prims->disable();
  pass->run({prims});
  EXPECT_EQ(pass->view->context().itemCount(), 0) << "disabled";
  prims->enable();
  pass->run({prims});
  ASSERT_EQ(pass->view->context().itemCount(), 1);
  const Scene::tRenderItem& item = pass->view->context().items()[0];
  EXPECT_EQ(item.material, prims->material().get());
  EXPECT_EQ(item.extra, 0);


  // A renderer that has no "Label" effect gives the material none.
  tPass bare(world());
  // A new node is used because its material has not yet been given an effect by the other
  // renderer.
  cRefPtr<cNodeDebugPrims> other(make<cNodeDebugPrims>(world(), "Other"));
  other->points() = {{0, 0, -5}};
  bare.run({other.get()});
  EXPECT_FALSE(other->material()->effect());
  EXPECT_EQ(bare.view->context().itemCount(), 0);
}

// ---- handles ----

TEST_F(cDebugNodeTest, HandleModelGainsAPickNodePerGeometryChild) {
  // The model gets a geometry child, a plain one and another geometry child, so that the pick
  // nodes can't be matched by position alone.
  cRefPtr<cNode> model(new cNodeDummy("Gizmo"));
  cRefPtr<cStoredGeometry> arrow(new cStoredGeometry("Arrow"));
  arrow->parentSet(model);
  make(model, "Root");
  cRefPtr<cStoredGeometry> ring(new cStoredGeometry("Ring"));
  ring->parentSet(model);
  modelProvide(model.get());

  // The constructor reads the model, so the file has to be in the store by now.
  cRefPtr<cNodeHandles> handles(new cNodeHandles("Handles"));
  const cRefPtr<cNode> loaded = handles->handles();
  ASSERT_TRUE(loaded);
  EXPECT_NE(loaded.get(), model.get());
  EXPECT_STREQ(loaded->name(), "Gizmo");
  // The model stays outside the scene: it has no parent, not even the handles node.
  EXPECT_EQ(loaded->parentPointer(), nullptr);
  const std::vector<cRefPtr<cNode>> children = loaded->children();
  std::vector<std::string> names;
  for (const cRefPtr<cNode>& child : children) names.push_back(child->nameString());
  // The pick nodes are appended behind the children that were read, in the order of the geometry
  // they belong to. Root is no geometry and gets none.
  EXPECT_EQ(names, (std::vector<std::string>{"Arrow", "Root", "Ring", "PickArrow", "PickRing"}));
  ASSERT_EQ(children.size(), 5u);
  for (int i : {3, 4}) {
    auto* pick = dynamic_cast<cNodePick*>(children[size_t(i)].get());
    ASSERT_TRUE(pick) << i;
    // Because of Root in between, the pick node at 3 belongs to child 0 and the one at 4 to child
    // 2.
    EXPECT_EQ(pick->node(), children[size_t(i == 3 ? 0 : 2)]);
    EXPECT_TRUE(pick->enabled());
  }

  // The handles queue nothing: no handle nodes are in use.
  tPass pass(world());
  // The default script gives an effect to whatever material asks, so a missing effect can't be the
  // reason that nothing is queued.
  pass.renderer->effectScriptDefaultSet(tEffectScript{});
  scene->update();
  pass.run({handles.get()});
  EXPECT_EQ(pass.view->context().itemCount(), 0);
}

TEST_F(cDebugNodeTest, ModelHoldingHandlesLoadsOnce) {
  cRefPtr<cNode> model(new cNodeDummy("Gizmo"));
  // Inner must be made while there is no model file; otherwise it would load one itself before
  // being saved.
  store->files.erase(cNodeHandles::kModelFile);
  cRefPtr<cNodeHandles> inner(new cNodeHandles("Inner"));
  inner->parentSet(model);
  modelProvide(model.get());

  cDebugCapture capture;
  // Reading the model constructs the handles inside it, whose constructor would read the same
  // model again, and so on without end. A guard held during the load stops the second reading.
  cRefPtr<cNodeHandles> handles(new cNodeHandles("Handles"));
  ASSERT_TRUE(handles->handles());
  const std::vector<cRefPtr<cNode>> children = handles->handles()->children();
  // Inner is no geometry, so no pick node is added beside it.
  ASSERT_EQ(children.size(), 1u);
  auto* loadedInner = dynamic_cast<cNodeHandles*>(children[0].get());
  ASSERT_TRUE(loadedInner);
  EXPECT_FALSE(loadedInner->handles()) << "the inner handles get no model";
  EXPECT_TRUE(capture.has("handles1.seg")) << capture.text();

  // The guard is down again: the next handles load their model.
  cRefPtr<cNodeHandles> again(new cNodeHandles("Again"));
  EXPECT_TRUE(again->handles());
}

TEST_F(cDebugNodeTest, ModelFileThatIsNoNodeFileGivesNoModel) {
  // An empty file, one with other leading bytes and one that breaks off early. Each replaces the
  // one before it in the store, and new handles are made for it, which must come up without a
  // model and without failing.
  for (const char* bytes : {"", "MGES", "SEGM\x01\x00\x00\x00"}) {
    store->files[cNodeHandles::kModelFile] = bytes;
    cRefPtr<cNodeHandles> handles(new cNodeHandles("Handles"));
    EXPECT_FALSE(handles->handles()) << bytes;
  }
}

// ---- the support effect ----

TEST(HandlesEffect, TranslatesForBothStagesInBackToFront) {
  supportEffectTranslate("Handles");
  // The same value the nodes' layer masks are checked against above, here taken from the text of
  // the file.
  EXPECT_EQ(Scene::layerMaskParse(supportFile("Handles.layers"), "Handles"), 0x40u);
}

}  // namespace
}  // namespace Tarnwick::Test
