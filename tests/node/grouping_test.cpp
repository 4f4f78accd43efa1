// The retained-lists, merged-scene and contact-point nodes: their types,
// registries and stored records.
#include "scene/core/node_merged_scene.h"
#include "scene/core/node_retained.h"
#include "scene/node/node_contact_point.h"
#include "tests/node/layer_fixture.h"

namespace Tarnwick::Test {
namespace {

using Scene::cNodeContactPoint;
using Scene::cNodeMergedScene;
using Scene::cNodeRetained;

TEST_F(cSceneTest, GroupingTypesAreMadeByNameWithNoName) {
  const char* const prefix = "Serializable.Component.SceneComponent.";
  struct tCase {
    const char* path;
    // Each check is a dynamic_cast turned into a bool, so a path that yields an object of the
    // wrong class fails as surely as one that yields nothing.
    std::function<bool(Util::cSerializable*)> isType;
  };
  const tCase cases[] = {
      {"Node.Dummy.NodeEditable", [](Util::cSerializable* o) { return dynamic_cast<cNodeEditable*>(o); }},
      {"Node.Dummy.NodeRetained", [](Util::cSerializable* o) { return dynamic_cast<cNodeRetained*>(o); }},
      {"Node.Dummy.NodeMergedScene", [](Util::cSerializable* o) { return dynamic_cast<cNodeMergedScene*>(o); }},
      {"Node.ContactPoint", [](Util::cSerializable* o) { return dynamic_cast<cNodeContactPoint*>(o); }},
      {"Layer", [](Util::cSerializable* o) { return dynamic_cast<cLayer*>(o); }},
  };
  for (const tCase& c : cases) {
    // Prefix and path join to the full type name, such as
    // "Serializable.Component.SceneComponent.Layer" in the last case, and fullName() has to give
    // the same text back.
    cRefPtr<Util::cSerializable> made = Util::cSerializable::create((std::string(prefix) + c.path).c_str());
    // The assertion ends the test on a null or wrong object, before the lines below use the
    // pointer.
    ASSERT_TRUE(made && c.isType(made.get())) << c.path;
    EXPECT_EQ(made->serializableDescription()->fullName(), std::string(prefix) + c.path);
    EXPECT_STREQ(static_cast<Util::cComponent*>(made.get())->name(), "") << c.path;
  }
  cRefPtr<Util::cSerializable> contact = Util::cSerializable::create("Serializable.Component.SceneComponent.Node.ContactPoint");
  EXPECT_EQ(static_cast<cNodeContactPoint*>(contact.get())->radius(), 1.0f);
  cRefPtr<Util::cSerializable> layer = Util::cSerializable::create("Serializable.Component.SceneComponent.Layer");
  EXPECT_FALSE(static_cast<cLayer*>(layer.get())->folder());
  EXPECT_TRUE(static_cast<cLayer*>(layer.get())->enabled() == false);
}

TEST_F(cSceneTest, GroupingNodesJoinAndLeaveTheirRegistries) {
  {
    // None of the three nodes is given a parent: construction alone enters them in the scene's
    // registries.
    cRefPtr<cNodeRetained> retained(new cNodeRetained("Lists"));
    cRefPtr<cNodeMergedScene> merged(new cNodeMergedScene("Merged", "other.vexa"));
    cRefPtr<cNodeEditable> editable(new cNodeEditable("Editable", "chair.vexa"));
    // The expected vectors are temporaries, so the references they take end with each statement
    // and do not keep the nodes alive past the block.
    EXPECT_EQ(scene->retainedRegistry(), std::vector<cRefPtr<cNodeRetained>>{retained});
    EXPECT_EQ(scene->mergedScenesRegistry(), std::vector<cRefPtr<cNodeMergedScene>>{merged});
    EXPECT_EQ(scene->editablesRegistry(), std::vector<cRefPtr<cNodeEditable>>{editable});
    EXPECT_EQ(merged->source(), "other.vexa");
    EXPECT_EQ(editable->file(), "chair.vexa");
    // The casts bring the three pointers to one type, which the braced list needs to be looped
    // over.
    for (cNode* dummy : {static_cast<cNode*>(retained.get()), static_cast<cNode*>(merged.get()),
                         static_cast<cNode*>(editable.get())}) {
      EXPECT_TRUE(dummy->enabled()) << dummy->name();
      EXPECT_EQ(dummy->layerMask(), 0u) << dummy->name();
    }
  }
  // The local pointers were the last owners, so the nodes are gone. A registry that held a lasting
  // reference of its own would keep them alive and fail here.
  EXPECT_TRUE(scene->retainedRegistry().empty());
  EXPECT_TRUE(scene->mergedScenesRegistry().empty());
  EXPECT_TRUE(scene->editablesRegistry().empty());
}

TEST_F(cSceneTest, RetainedNodeSavedWithoutCamerasGainsTheDefaultCamera) {
  cRefPtr<cNodeRetained> retained(new cNodeRetained("Lists"));
  // The camera names are left empty, which is the state in which saving adds the default one.
  retained->startPointNames() = {"Door", "Hall"};
  retained->showInMenuSet(false);
  ASSERT_TRUE(retained->attributeInSnapshot("showInMenu"));

  tStreamTrip trip(retained.get());
  // Saving changes the source node and not just its record, so code that saves a retained node has
  // to expect its camera list to grow from none to one.
  EXPECT_EQ(retained->cameraNames(), std::vector<std::string>{"Default-Camera"}) << "the node keeps it";
  auto* copy = dynamic_cast<cNodeRetained*>(trip.object.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->cameraNames(), std::vector<std::string>{"Default-Camera"});
  EXPECT_EQ(copy->startPointNames(), (std::vector<std::string>{"Door", "Hall"}));
  EXPECT_FALSE(copy->showInMenu());

  // A list read from a stream replaces what was there.
  retained->cameraNames() = {"Front", "Top"};
  // Start points get no default: the empty list comes back empty, and the camera list, which now
  // has two names, gains nothing.
  retained->startPointNames().clear();
  tStreamTrip again(retained.get());
  auto* second = dynamic_cast<cNodeRetained*>(again.object.get());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->cameraNames(), (std::vector<std::string>{"Front", "Top"}));
  EXPECT_TRUE(second->startPointNames().empty());
}

TEST_F(cSceneTest, MergedSceneSourceAndEditableStateAreNotStored) {
  cRefPtr<cNodeMergedScene> merged(new cNodeMergedScene("Merged", "other.vexa"));
  // The name is checked along with the source, so the empty source in the copy cannot be put down
  // to a record that was not read at all.
  tStreamTrip trip(merged.get());
  auto* copy = dynamic_cast<cNodeMergedScene*>(trip.object.get());
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy->name(), "Merged");
  EXPECT_EQ(copy->source(), "");

  cRefPtr<cNodeEditable> editable(new cNodeEditable("Editable", "chair.vexa"));
  // Scale and layer are both set before saving, so the copy's scale of 1 and its missing layer
  // show that neither went into the record.
  editable->gizmoScaleSet(3);
  editable->layerSet(cRefPtr<cLayer>(new cLayer("Layer")));
  tStreamTrip editableTrip(editable.get());
  auto* editableCopy = dynamic_cast<cNodeEditable*>(editableTrip.object.get());
  ASSERT_TRUE(editableCopy);
  EXPECT_STREQ(editableCopy->name(), "Editable");
  EXPECT_EQ(editableCopy->file(), "");
  EXPECT_EQ(editableCopy->gizmoScale(), 1.0f);
  EXPECT_FALSE(editableCopy->layer());

  // The radius differs from the 1 that a contact point has when made by type name, so 0.25 in the
  // copy can only come from the record.
  cRefPtr<cNodeContactPoint> contact(new cNodeContactPoint("Foot", 0.25f));
  tStreamTrip contactTrip(contact.get());
  auto* contactCopy = dynamic_cast<cNodeContactPoint*>(contactTrip.object.get());
  ASSERT_TRUE(contactCopy);
  EXPECT_EQ(contactCopy->radius(), 0.25f);
  EXPECT_EQ(contactCopy->layerMask(), 32u);
}

}  // namespace
}  // namespace Tarnwick::Test
