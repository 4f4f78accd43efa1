// Snapshot nodes, start points and scene snapshots: the parts a snapshot is
// made of, its gizmo, its XML element against xmllint and Python's
// ElementTree, its stored record, its label through the recording renderer
// with the hiding depth checked against GLM's perspective, the start
// point's menu flag, and capturing and re-applying a scene.
#include <tinyxml.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>

#include "scene/core/node_retained.h"
#include "scene/material/material.h"
#include "scene/node/node_label.h"
#include "scene/node/node_snapshot.h"
#include "scene/node/scene_snapshot.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "tests/node/layer_fixture.h"
#include "tests/node/pass_fixture.h"
#include "tests/support/debug_capture.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/text_store.h"
#include "util/store/file_manager.h"
#include "util/value/value_text.h"

namespace Tarnwick::Test {
namespace {

using Base::cMatrix4;
using Base::cVector3;
using Scene::cNodeCamera;
using Scene::cNodeRetained;
using Scene::cNodeSnapshot;
using Scene::cNodeStartPoint;
using Scene::cSceneSnapshot;

constexpr const char* kSnapshotType = "Serializable.Component.SceneComponent.Node.Dummy.NodeSnapshot";
constexpr const char* kStartPointType = "Serializable.Component.SceneComponent.Node.Dummy.NodeStartPoint";

// The layer tests' services with the application's retained lists.
class cSnapshotServices : public cLayerServices {
 public:
  // Null until a test fills `lists`, and that is how the tests stand for an application without
  // retained lists.
  cNodeRetained* retainedLists() override { return lists.get(); }
  cRefPtr<cNodeRetained> lists;
};

// The fixture puts an in-memory text store behind the shared file manager, so a test decides which
// files exist by filling `store->files`. A file that is not entered there is one the code under
// test fails to open.
class cSnapshotTest : public cSceneTest {
 protected:
  void SetUp() override {
    cSceneTest::SetUp();
    store = new cTextStore;
    // The manager is one instance shared by the whole process, so the store and the path added
    // here have to be taken out again in TearDown, or they would still be there for later tests.
    Util::cFileManager::instance()->storeAdd(store.get());
    Util::cFileManager::instance()->pathAdd("");
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, with the base fixture last because it was set up
    // first.
    Util::cFileManager::instance()->pathRemove("");
    Util::cFileManager::instance()->storeRemove(store.get());
    cSceneTest::TearDown();
  }

  // The names come in child order, so comparing the result with a list checks the order and the
  // number of children too.
  static std::vector<std::string> childNames(const cNode& node) {
    std::vector<std::string> names;
    for (const cRefPtr<cNode>& child : node.children()) names.push_back(child->name());
    return names;
  }

  cSnapshotServices services;
  cRefPtr<cTextStore> store;
};

TEST_F(cSnapshotTest, MadeByNameHoldsItsCameraMarkerAndMaterial) {
  // The capture has to start before the snapshot is made, because the message about the missing
  // gizmo is logged during construction.
  cDebugCapture log;
  // The object that create returns lives until the end of this statement, so `snapshot` takes its
  // own reference in time. The cast gives null for an object of another class, which the assertion
  // below stops on.
  cRefPtr<cNodeSnapshot> snapshot(dynamic_cast<cNodeSnapshot*>(Util::cSerializable::create(kSnapshotType).get()));
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->snapshotName(), "");
  EXPECT_STREQ(snapshot->name(), "");
  EXPECT_EQ(childNames(*snapshot), (std::vector<std::string>{"Snapshot Camera", "Snapshot Marker"}));
  EXPECT_EQ(cRefPtr<cNode>(snapshot->camera()), snapshot->children()[0]);
  EXPECT_TRUE(snapshot->enabled());
  // The same bit is given to the "Front" pass of the script in cSnapshotDrawingTest::SetUp; the
  // two have to agree for the label to be drawn there.
  EXPECT_EQ(snapshot->layerMask(), 0x100u);
  EXPECT_STREQ(snapshot->material()->name(), "Snapshot");
  EXPECT_EQ(snapshot->material()->effectName(), "Label");
  EXPECT_EQ(snapshot->rendering(), 0);
  EXPECT_TRUE(log.has("Could not open gizmo gizmo_snapshot.vexa\n"));
  // The store is empty here, so opening the gizmo fails and no merge is even tried.
  EXPECT_TRUE(services.merges.empty());

  // None of its own attributes is recorded in snapshots; the material is
  // read-only.
  for (const char* name : {"snapshotDescription", "material", "camera", "rendering"}) {
    EXPECT_FALSE(snapshot->attributeInSnapshot(name)) << name;
    // The right side is true for "material" alone, so this one line checks that it is read-only
    // and that the other three are not. The std::string makes it compare the text, not the
    // pointers.
    EXPECT_EQ(snapshot->attributeIsReadOnly(name), std::string(name) == "material") << name;
  }
  snapshot->attributeValue("snapshotDescription")->set("set by attribute");
  EXPECT_EQ(snapshot->snapshotDescription(), "set by attribute");

  // In the scene's registry from construction to destruction.
  {
    // Counting, not just finding, would also show a snapshot registered twice. The copy of the
    // registry ends with this block, so no reference it might hold can keep the snapshot alive
    // past the reset below.
    const auto registry = scene->snapshotsRegistry();
    EXPECT_EQ(std::count(registry.begin(), registry.end(), snapshot.get()), 1);
  }
  snapshot.reset();
  EXPECT_TRUE(scene->snapshotsRegistry().empty());

  cRefPtr<cNodeSnapshot> named(new cNodeSnapshot("Entrance"));
  EXPECT_EQ(named->snapshotName(), "Entrance");
}

// Runs the snapshot's constructor against the three ways loading a gizmo can end. The marker has
// to be the second child in each of them; only its own child, the log and the number of merge
// calls differ.
TEST_F(cSnapshotTest, GizmoIsMergedIntoTheMarkerWhichIsAttachedEitherWay) {
  struct tCase {
    const char* what;
    bool present;
    bool merges;
    const char* logged;
  };
  const tCase cases[] = {
      {"no file", false, false, "Could not open gizmo gizmo_snapshot.vexa\n"},
      {"a file that does not merge", true, false, "Could not load gizmo gizmo_snapshot.vexa\n"},
      {"a file that merges", true, true, nullptr},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The store, the recorded merges and the merge callback are shared by the cases, so each case
    // has to start by replacing what the one before left.
    store->files.clear();
    if (c.present) store->files["gizmo_snapshot.vexa"] = "scene";
    services.merges.clear();
    // Stands in for the real merge: on success it hands a node back through `call.node`, which may
    // be null, and on failure it leaves the node alone and returns false. It refers to the current
    // case, so it is set anew in every round.
    services.merge = [&](const tMergeCall& call) {
      if (c.merges && call.node) *call.node = new Scene::cNodeMergedScene("Gizmo", call.source.c_str());
      return c.merges;
    };
    cDebugCapture log;
    cRefPtr<cNodeSnapshot> snapshot(new cNodeSnapshot("Snap"));
    ASSERT_EQ(snapshot->children().size(), 2u);
    const cRefPtr<cNode> marker = snapshot->children()[1];
    EXPECT_STREQ(marker->name(), "Snapshot Marker");
    EXPECT_EQ(marker->parent(), cRefPtr<cNode>(snapshot));
    // Both messages contain "gizmo", so a null `logged` means that neither may appear.
    EXPECT_EQ(log.has("gizmo"), c.logged != nullptr) << log.text();
    if (c.logged) {
      EXPECT_TRUE(log.has(c.logged)) << log.text();
    }
    // The merge is tried once whenever the file opens, even if it then fails: 0, 1 and 1 calls for
    // the three cases.
    ASSERT_EQ(services.merges.size(), c.present ? 1u : 0u);
    if (c.present) {
      EXPECT_EQ(services.merges[0].source, "gizmo_snapshot.vexa");
      EXPECT_TRUE(services.merges[0].opened);
      EXPECT_EQ(services.merges[0].transform, cMatrix4<float>());
    }
    EXPECT_EQ(childNames(*marker), c.merges ? std::vector<std::string>{"Gizmo"} : std::vector<std::string>{});
  }
}

// Takes a snapshot through its XML element and back. The file is first judged by two parsers that
// did not write it, and only then read into a second snapshot. The ampersand, angle brackets and
// quotes in the name and description make the escaping part of the check.
TEST_F(cSnapshotTest, XmlElementReadsBackIntoAFreshSnapshot) {
  cRefPtr<cNodeSnapshot> snapshot(make<cNodeSnapshot>(world(), "View & <Hall>"));
  snapshot->snapshotDescriptionSet("north \"door\"");
  glm::mat4 placed = glm::translate(glm::mat4(1), glm::vec3(3.5f, -2, 40));
  placed = glm::rotate(placed, 0.6f, glm::normalize(glm::vec3(0.3f, 1, 0.2f)));
  cMatrix4<float> transform;
  // GLM stores its 16 floats column by column without gaps, so they can be copied straight into
  // `m`. The translation 3.5, -2, 40 lands in elements 12 to 14, and the rotation, multiplied on
  // the right, leaves those as they are.
  std::copy(&placed[0][0], &placed[0][0] + 16, transform.m);
  snapshot->transformSet(transform);
  cNodeCamera* camera = snapshot->camera().get();
  camera->fieldOfViewSet(0.9f);
  camera->aspectSet(1.5f);
  camera->hitherSet(2.25f);
  camera->yonSet(5000.0f);

  cTempDir dir;
  const std::string path = dir / "snapshot.xml";
  {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    // The document takes ownership of the linked element and deletes it with itself, so nothing
    // else may own what toXml returns.
    document.LinkEndChild(snapshot->toXml());
    ASSERT_TRUE(document.SaveFile(path));
  }
  ASSERT_TRUE(Util::Test::run("xmllint --noout '" + path + "'"));
  // TW_SOURCE_DIR has to be set in the environment, since a std::string cannot be made from a null
  // pointer.
  const std::string listing =
      captureOutput("python3 '" + std::string(std::getenv("TW_SOURCE_DIR")) + "/tests/node/layer_xml.py' '" + path + "'");
  EXPECT_EQ(listing, "NodeSnapshot name=View & <Hall> description=north \"door\" transform=" + Util::toString(transform) +
                         " fieldOfView=0.9 aspect=1.5 hither=2.25 yon=5000\n");

  TiXmlDocument document;
  ASSERT_TRUE(document.LoadFile(path));
  cRefPtr<cNodeSnapshot> copy(make<cNodeSnapshot>(world(), nullptr));
  // Settles the new node first, so that the transform-changed flag checked below comes from
  // fromXml and is not left over from construction.
  scene->update();
  copy->fromXml(document.RootElement());
  EXPECT_STREQ(copy->name(), "View & <Hall>");
  EXPECT_EQ(copy->snapshotName(), "View & <Hall>");
  EXPECT_EQ(copy->snapshotDescription(), "north \"door\"");
  // Six significant digits, as the element holds them.
  const cMatrix4<float> stored = Util::fromString<cMatrix4<float>>(Util::toString(transform).c_str());
  // Compared with the matrix after its own trip through text, because the sines and cosines of the
  // rotation lose digits there and would not equal the original. Short values such as 0.9 and 2.25
  // come back exactly, so the camera is compared directly.
  EXPECT_EQ(copy->transform(), stored);
  EXPECT_TRUE(copy->flags() & cNode::eFlagTransformChanged);
  cNodeCamera* copyCamera = copy->camera().get();
  EXPECT_EQ(copyCamera->fieldOfView(), 0.9f);
  EXPECT_EQ(copyCamera->aspect(), 1.5f);
  EXPECT_EQ(copyCamera->hither(), 2.25f);
  EXPECT_EQ(copyCamera->yon(), 5000.0f);
  EXPECT_EQ(copyCamera->projection(), camera->projection());

  // The camera's world transform follows at the next update.
  scene->update();
  EXPECT_EQ(copyCamera->worldTransform(), stored);

  // A null element changes nothing; an element without a camera to take
  // its values sets the rest.
  copy->fromXml(nullptr);
  EXPECT_EQ(copy->snapshotDescription(), "north \"door\"");
  // From here on the camera node is reached through `copyCamera` alone; it is read once more at
  // the end, so it has to outlive the snapshot's reference to it.
  copy->cameraSet(nullptr);
  TiXmlElement bare("NodeSnapshot");
  bare.SetAttribute("name", "Bare");
  copy->fromXml(&bare);
  EXPECT_STREQ(copy->name(), "Bare");
  // An attribute missing from the element resets its value instead of keeping the old one: the
  // description becomes empty and the transform that of a new matrix.
  EXPECT_EQ(copy->snapshotDescription(), "");
  EXPECT_EQ(copy->transform(), cMatrix4<float>());
  EXPECT_EQ(copyCamera->fieldOfView(), 0.9f);
}

// The values set here differ from those of a new snapshot, whose rendering is 0, so a field left
// out of the record would show in the copy.
TEST_F(cSnapshotTest, StoredRecordKeepsDescriptionCameraAndRendering) {
  cRefPtr<cNodeSnapshot> snapshot(new cNodeSnapshot("Stored"));
  snapshot->snapshotDescriptionSet("kept");
  snapshot->renderingSet(7);
  snapshot->camera()->fieldOfViewSet(1.25f);
  tStreamTrip trip(snapshot.get());
  auto* copy = dynamic_cast<cNodeSnapshot*>(trip.object.get());
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy->name(), "Stored");
  EXPECT_EQ(copy->snapshotDescription(), "kept");
  EXPECT_EQ(copy->rendering(), 7);
  ASSERT_TRUE(copy->camera());
  // The copy must have a camera of its own, and the check on its parent below shows that the
  // stored reference leads to the child read back with it, not to a second camera.
  EXPECT_NE(copy->camera(), snapshot->camera());
  EXPECT_EQ(copy->camera()->fieldOfView(), 1.25f);
  EXPECT_EQ(copy->camera()->parent(), cRefPtr<cNode>(copy)) << "the camera is the stored child";
  ASSERT_TRUE(copy->material());
  EXPECT_STREQ(copy->material()->name(), "Snapshot");
  EXPECT_EQ(copy->material()->effectName(), "Label");
}

// ---- the label ----

class cSnapshotDrawingTest : public cSnapshotTest {
 protected:
  void SetUp() override {
    cSnapshotTest::SetUp();
    // The names have to fit together: "Label" is the effect of the snapshot's material, and
    // "Front" is both the layer listed here and the pass in the script below.
    store->files["Label.layers"] = "Front\n";
    pass.reset(new tPass(world()));
    tEffectScript script;
    script.passes.push_back({"Front", 0x100, {}, {}});
    pass->renderer->effectScriptSet("Label", script);
    pass->camera->transformSet(cMatrix4<float>::translation(5, 1, 0));
    pass->camera->fieldOfViewSet(0.8f);
    // Matches the 200 x 100 target of tPass.
    pass->camera->aspectSet(2.0f);
    pass->camera->hitherSet(2.0f);
    pass->camera->yonSet(100.0f);
  }
  void TearDown() override {
    // The destructor of tPass takes the camera out of the world, so it has to run before the base
    // fixture tears the scene down.
    pass.reset();
    cSnapshotTest::TearDown();
  }
  // The label's calls of one pass over the snapshot.
  std::vector<std::string> label(cNodeSnapshot* snapshot) {
    // A transform set by the test reaches the world transforms only with an update, so the pass
    // must come after it.
    scene->update();
    pass->run({snapshot});
    // Texts are listed before lines whatever order they were recorded in, so the tests check the
    // order within each kind but not between the two.
    std::vector<std::string> calls = pass->calls("textDrawScreen");
    for (const std::string& line : pass->calls("lineDrawScreen")) calls.push_back(line);
    return calls;
  }

  std::unique_ptr<tPass> pass;
};

TEST_F(cSnapshotDrawingTest, NameTwiceAndACrossAtTheScreenPosition) {
  cRefPtr<cNodeSnapshot> snapshot(make<cNodeSnapshot>(world(), "Snap"));
  // Turned about its own origin, straight ahead of the eye: the middle of
  // the 200 x 100 target.
  snapshot->transformSet(Base::matrixFromAxisAngle(1.0f, cVector3<float>(0, 1, 0)) *
                         cMatrix4<float>::translation(5, 1, -10));
  // The middle of the target is (100,50). The black text is drawn first at an offset of (6,4), the
  // coloured one after it at (5,5), and each line of the cross reaches 10 pixels to either side of
  // the middle.
  EXPECT_EQ(label(snapshot.get()), (std::vector<std::string>{
                                       "textDrawScreen((106,54), 1, (0,0,0,1), \"Snap\")",
                                       "textDrawScreen((105,55), 1, (40,40,240,255), \"Snap\")",
                                       "lineDrawScreen((90,50), (110,50), (40,240,240,255))",
                                       "lineDrawScreen((100,40), (100,60), (40,240,240,255))",
                                   }));
  // The two texts and two lines come from a single queued item.
  EXPECT_EQ(pass->view->context().itemCount(), 1);
  const Scene::tRenderItem& item = pass->view->context().items()[0];
  EXPECT_EQ(item.material, snapshot->material().get());
  EXPECT_EQ(item.node, snapshot.get());
  // The eye is at (5,1,0) and the snapshot at (5,1,-10), so the distance is 10 and its square 100.
  EXPECT_FLOAT_EQ(item.distance, 100.0f) << "squared distance to the camera";
  EXPECT_EQ(item.extra, 0);

  // Without an effect for its material nothing is queued.
  cRefPtr<cRecordingRenderer> bare(new cRecordingRenderer);
  pass->view->rendererSet(bare);
  // Makes the material look for its effect again, now with the renderer that has no script for
  // "Label".
  snapshot->material()->invalidate(nullptr);
  // The fixture clears and reads the calls of `pass->renderer`. If that stayed the old one, the
  // list would be empty even if the new renderer had drawn something.
  pass->renderer = bare;
  EXPECT_TRUE(label(snapshot.get()).empty());
  EXPECT_EQ(pass->view->context().itemCount(), 0);
}

TEST_F(cSnapshotDrawingTest, HiddenBehindTheEyeAndNearerThanTheNearClipDepth) {
  // Hither 2 and yon 100 hide what lies nearer than 2nf / (n + f).
  const float n = 2.0f, f = 100.0f;
  // GLM serves as an independent reference: a point d ahead gets the clip depth (102 d - 400) /
  // 98, which is zero at 400 / 102, about 3.92. So 3.9 is hidden and 3.95 is shown.
  const glm::mat4 perspective = glm::perspective(0.8f, 2.0f, n, f);
  // Runs from behind the eye, through the eye itself and closely around the limit, to 250, which
  // is beyond yon and still shown: only the near side hides a label.
  const float distances[] = {-50.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.9f, 3.95f, 4.0f, 10.0f, 99.0f, 250.0f};
  cRefPtr<cNodeSnapshot> snapshot(make<cNodeSnapshot>(world(), "Far"));
  for (float d : distances) {
    SCOPED_TRACE(d);
    const bool visible = (perspective * glm::vec4(0, 0, -d, 1)).z >= 0.0f;
    EXPECT_EQ(visible, d >= 2 * n * f / (n + f));
    // Half a unit beside the eye, so the two do not coincide even at distance 0. The sideways
    // shift does not change the depth.
    snapshot->transformSet(cMatrix4<float>::translation(5.5f, 1, -d));
    EXPECT_EQ(label(snapshot.get()).size(), visible ? 4u : 0u);
  }
}

// ---- start points ----

TEST_F(cSnapshotTest, StartPointStoresWhetherTheRetainedListNamesIt) {
  services.lists = new cNodeRetained("Lists");
  services.lists->startPointNames() = {"Lobby", "Roof"};
  cRefPtr<cNodeStartPoint> made(dynamic_cast<cNodeStartPoint*>(Util::cSerializable::create(kStartPointType).get()));
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->showInMenu());
  EXPECT_TRUE(made->enabled());
  EXPECT_TRUE(made->attributeInSnapshot("showInMenu"));
  // The list built for the comparison holds a reference only until the end of this statement, so
  // the reset below still destroys the start point.
  EXPECT_EQ(scene->startPointsRegistry(), (std::vector<cRefPtr<cNodeStartPoint>>{made}));
  made.reset();
  EXPECT_TRUE(scene->startPointsRegistry().empty());

  struct tCase {
    const char* name;
    bool before;
    bool stored;
  };
  // In every case `before` is the opposite of `stored`, so the flag has to be changed by storing
  // to pass. "roof" differs from "Roof" in the list, which shows that case matters.
  const tCase cases[] = {{"Lobby", false, true}, {"Cellar", true, false}, {"roof", true, false}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    cRefPtr<cNodeStartPoint> point(new cNodeStartPoint(c.name));
    point->showInMenuSet(c.before);
    tStreamTrip trip(point.get());
    // Storing changes the flag of the original itself, not only the one in the record.
    EXPECT_EQ(point->showInMenu(), c.stored);
    auto* copy = dynamic_cast<cNodeStartPoint*>(trip.object.get());
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->name(), c.name);
    EXPECT_EQ(copy->showInMenu(), c.stored);
  }

  // Without the application's lists the flag stays as it is, as a
  // camera's does.
  services.lists.reset();
  // "Cellar" lost its flag above while the lists were there, so keeping it now shows that the
  // missing lists make the difference.
  cRefPtr<cNodeStartPoint> point(new cNodeStartPoint("Cellar"));
  tStreamTrip trip(point.get());
  EXPECT_TRUE(point->showInMenu());
}

// ---- scene snapshots ----

// A component whose attributes are never recorded.
class cUnrecorded : public Scene::cSceneComponent {
 public:
  using cSceneComponent::cSceneComponent;
  using cSceneComponent::attributeInSnapshot;
  // Declaring this overload would hide the base's others, which take a name or a number; the using
  // declaration above keeps them callable.
  bool attributeInSnapshot(const Util::cAttributeDescription*) override { return false; }
};

TEST_F(cSnapshotTest, SceneSnapshotRestoresExactlyTheFlaggedAttributes) {
  cNode* parent = make<cNodeDummy>(world(), "Parent");
  parent->transformSet(cMatrix4<float>::translation(0, 10, 0));
  cNode* body = make<cNode>(parent, "Body");
  body->transformSet(cMatrix4<float>::translation(1, 2, 3));
  body->visibilitySet(0.5f);
  cNodeCamera* camera = make<cNodeCamera>(world(), "Camera");
  camera->fieldOfViewSet(1.0f);
  camera->currentRotationXSet(0.25f);
  cNodeStartPoint* point = make<cNodeStartPoint>(world(), "Point");
  cRefPtr<cUnrecorded> unrecorded(new cUnrecorded("Unrecorded"));
  scene->update();

  cRefPtr<cSceneSnapshot> snapshot(new cSceneSnapshot);
  snapshot->capture(scene.get(), Base::tTime(4321));
  EXPECT_EQ(snapshot->time(), Base::tTime(4321));
  EXPECT_EQ(snapshot->scene(), scene);
  // Gives the end of the entries when the component has none, which is how the checks below tell
  // an unrecorded component.
  const auto entry = [&](const Util::cComponent* c) {
    return std::find_if(snapshot->entries().begin(), snapshot->entries().end(),
                        [c](const Scene::tSnapshotEntry& e) { return e.component.get() == c; });
  };
  EXPECT_EQ(entry(unrecorded.get()), snapshot->entries().end()) << "nothing to record, no entry";
  ASSERT_NE(entry(body), snapshot->entries().end());
  // Every recorded value is a flagged attribute's clone, never the live
  // value itself.
  for (const Scene::tSnapshotEntry& e : snapshot->entries())
    for (const auto& [number, value] : e.values->list) {
      EXPECT_TRUE(e.component->attributeInSnapshot(number)) << e.component->name() << " " << number;
      // Compares the objects, not their contents. If the live value were recorded, the changes
      // made below would change the record too and apply would restore nothing.
      EXPECT_NE(value, e.component->attributeValue(number)) << e.component->name() << " " << number;
    }
  // Counts the components that have at least one flagged attribute, independently of capture. The
  // number of entries has to match, so none is left out and none is recorded with nothing in it.
  size_t components = 0;
  for (const cRefPtr<Scene::cSceneComponent>& c : scene->components()) {
    bool flagged = false;
    for (int i = 0; i < c->attributeCount(); ++i) flagged = flagged || c->attributeInSnapshot(i);
    components += flagged;
  }
  EXPECT_EQ(snapshot->entries().size(), components);

  // Changes to flagged and unflagged attributes, and a node made later.
  body->transformSet(cMatrix4<float>::translation(-7, 0, 0));
  body->visibilitySet(1.0f);
  body->highlightSet(true);
  body->nameSet("Renamed");
  camera->fieldOfViewSet(0.5f);
  camera->currentRotationXSet(2.0f);
  point->showInMenuSet(false);
  point->enabledSet(false);
  // Made after the capture, so it has no entry and apply must leave its values alone.
  cNode* later = make<cNode>(world(), "Later");
  later->transformSet(cMatrix4<float>::translation(9, 9, 9));
  later->visibilitySet(0.25f);
  // Brings the world transforms up to the changed state, with the body at (-7,10,0) under its
  // raised parent. The (1,12,3) expected after apply can then come only from apply's own refresh,
  // as no update follows it.
  scene->update();

  snapshot->apply();
  EXPECT_EQ(body->transform(), cMatrix4<float>::translation(1, 2, 3));
  EXPECT_EQ(body->visibility(), 0.5f);
  // The highlight was never set before the capture, so its initial value was recorded and comes
  // back.
  EXPECT_FALSE(body->highlight());
  EXPECT_STREQ(body->name(), "Renamed") << "the name is not recorded";
  EXPECT_EQ(camera->fieldOfView(), 1.0f);
  EXPECT_EQ(camera->currentRotationX(), 2.0f) << "not recorded";
  EXPECT_TRUE(point->showInMenu());
  EXPECT_TRUE(point->enabled());
  EXPECT_EQ(later->transform(), cMatrix4<float>::translation(9, 9, 9));
  EXPECT_EQ(later->visibility(), 0.25f);
  // The tree is refreshed at once: world transforms follow, and the frame
  // bits are cleared again.
  EXPECT_EQ(body->worldTransform(), cMatrix4<float>::translation(1, 12, 3));
  EXPECT_EQ(world()->flags() & cNode::eFlagReached, 0u);
  EXPECT_EQ(body->flags() & cNode::eFlagsFrame, 0u);
}

// A snapshot captured after another shares what did not change since: a
// component's whole record, or single values of it. Each still restores
// its own values, and counts only the bytes it did not share: the 10,000
// bytes of a label's text once.
TEST_F(cSnapshotTest, ASnapshotSharesWhatDidNotChangeSinceTheOneBefore) {
  cNode* body = make<cNodeDummy>(world(), "Body");
  body->transformSet(cMatrix4<float>::translation(1, 2, 3));
  body->visibilitySet(0.5f);
  cNode* still = make<cNodeDummy>(world(), "Still");
  cNodeCamera* camera = make<cNodeCamera>(world(), "Camera");
  camera->fieldOfViewSet(1.0f);
  Scene::cNodeLabel* label = make<Scene::cNodeLabel>(world(), "Label");
  // Long enough to outweigh the rest: a snapshot that counts this text is above 10,000 bytes, and
  // one that shares it stays below.
  label->labelSet(std::string(10000, 'x'));
  cRefPtr<cSceneSnapshot> before(new cSceneSnapshot);
  before->capture(scene.get(), Base::tTime(100));
  EXPECT_GT(before->bytes(), 10000u);

  // One value of the body changes, and the camera's; a node comes.
  body->transformSet(cMatrix4<float>::translation(-7, 0, 0));
  camera->fieldOfViewSet(0.5f);
  cNode* later = make<cNodeDummy>(world(), "Later");
  cRefPtr<cSceneSnapshot> after(new cSceneSnapshot);
  // Passing the earlier snapshot is what allows sharing; without it, as in the capture above,
  // there is nothing to share with.
  after->capture(scene.get(), Base::tTime(120), before.get());
  EXPECT_LT(after->bytes(), 10000u) << "the text is not counted again";

  // Returns the address of the component's record, or null without an entry, so that equal results
  // mean one shared record and not merely equal contents.
  const auto values = [](const cSceneSnapshot& snapshot, const Util::cComponent* c) -> const Scene::tSnapshotValues* {
    for (const Scene::tSnapshotEntry& e : snapshot.entries())
      if (e.component.get() == c) return e.values.get();
    return nullptr;
  };
  const auto value = [&](const cSceneSnapshot& snapshot, const Util::cComponent* c, const char* name) {
    // Values are recorded by attribute number, so the name is first turned into its number by
    // finding the matching description. An unknown name leaves -1, which matches nothing and gives
    // null. The component must have an entry in the snapshot.
    int number = -1;
    for (int i = 0; i < c->attributeCount(); ++i)
      if (c->attributeDescriptionAt(i) == c->attributeDescriptionFind(name)) number = i;
    for (const auto& [n, v] : values(snapshot, c)->list)
      if (n == number) return v.get();
    // The cast gives this return the same type as the one above, as a lambda with a deduced return
    // type requires.
    return static_cast<Util::cValue*>(nullptr);
  };
  // Two missing records would both be null and compare equal, so their presence is established
  // before the comparisons.
  ASSERT_TRUE(values(*after, still) && values(*after, label) && values(*after, later));
  EXPECT_EQ(values(*after, still), values(*before, still));
  EXPECT_EQ(values(*after, label), values(*before, label));
  EXPECT_NE(values(*after, body), values(*before, body));
  // The body's record is new because its transform changed, yet the untouched visibility in it is
  // still the very object of the earlier record.
  EXPECT_EQ(value(*after, body, "visibility"), value(*before, body, "visibility"));
  EXPECT_NE(value(*after, body, "transform"), value(*before, body, "transform"));
  EXPECT_NE(value(*after, camera, "fieldOfView"), value(*before, camera, "fieldOfView"));
  EXPECT_EQ(after->entries().size(), before->entries().size() + 1);

  const cMatrix4<float> first = cMatrix4<float>::translation(1, 2, 3), second = cMatrix4<float>::translation(-7, 0, 0);
  // The earlier snapshot is applied, then the later one, then the earlier again, which shows that
  // applying one does not spoil the values it shares with the other. The type spelled out in the
  // first tuple serves for the two braced ones after it.
  for (const auto& [snapshot, transform, fieldOfView] :
       {std::tuple{before, first, 1.0f}, {after, second, 0.5f}, {before, first, 1.0f}}) {
    snapshot->apply();
    EXPECT_EQ(body->transform(), transform);
    EXPECT_EQ(body->visibility(), 0.5f);
    EXPECT_EQ(camera->fieldOfView(), fieldOfView);
    EXPECT_EQ(label->label(), std::string(10000, 'x'));
  }
}

}  // namespace
}  // namespace Tarnwick::Test
