// Editable nodes: tinting the materials of their geometry, following their
// layer, picking, the "Editable" element, merging and re-centring on their
// contact points (checked against GLM).
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <tinyxml.h>

#include <algorithm>

#include "scene/core/node_merged_scene.h"
#include "scene/geometry/node_collision.h"
#include "scene/node/node_contact_point.h"
#include "tests/node/layer_fixture.h"
#include "util/store/file_manager.h"
#include "util/value/value_text.h"

namespace Tarnwick::Test {
namespace {

using Base::cBounds3;
using Base::cColour;
using Base::cMatrix4;
using Base::cVector3;
using Base::cVector4;
using Scene::cNodeContactPoint;
using Scene::cNodePick;
using Util::eMaterialStyle;

float floatParameter(const cRefPtr<cMaterial>& m, const char* name) {
  // The start value lies outside what the tests expect, so a parameter that is missing or of
  // another type is reported and can't pass for a real result.
  float v = -1;
  auto p = m->parameterFind(name);
  EXPECT_TRUE(p && p->get(v)) << name;
  return v;
}

cVector4<float> vectorParameter(const cRefPtr<cMaterial>& m, const char* name) {
  cVector4<float> v(-1, -1, -1, -1);
  auto p = m->parameterFind(name);
  EXPECT_TRUE(p && p->get(v)) << name;
  return v;
}

class cEditableTest : public cSceneTest {
 protected:
  // What the editables ask of the application ends up here: the selection in selected_ and
  // lastSelected_, the merge requests in merges, each answered by the `merge` hook if a test sets
  // one.
  cLayerServices services;
};

TEST_F(cEditableTest, LayerTintStylesEveryMaterialOfTheGeometry) {
  cRefPtr<cMaterial> a(new cMaterial("A")), b(new cMaterial("B"));
  cRefPtr<cNodeEditable> editable(make<cNodeEditable>(world(), "Editable"));
  // The part list has an empty entry in the middle, which the tint must step over while keeping
  // its place, and material A is shared with the second geometry.
  cNodeGeometry* body = geometryMake(editable, "Body", {a, nullptr, b});
  cNodeGeometry* handle = geometryMake(make(editable, "Group"), "Handle", {a});
  // Collecting fills the list of geometry that the tint goes through, and it descends: Handle lies
  // one level deeper, under Group.
  editable->collect(editable);
  ASSERT_EQ(editable->geometryNodes().size(), 2u);

  // The Part's case: a quarter transparent, red, colouring on.
  cRefPtr<cLayer> layer(new cLayer("Red"));
  layer->transparencySet(0.25f);
  // The colour's bytes are blue, green, red, alpha, so this is red; the material's parameter has
  // red first and holds 1,0,0,1. A transparency of 0.25 becomes its complement, an opacity of
  // 0.75.
  layer->colourSet(cColour(0, 0, 255, 255));
  layer->enableColourSet(true);
  // Marked valid by hand so that the change of style can be seen to clear it.
  a->validSet(true);
  editable->layerSet(layer);
  for (const cRefPtr<cMaterial>& m : {a, b}) {
    EXPECT_EQ(m->style(), eMaterialStyle::TransparentColoured);
    EXPECT_EQ(floatParameter(m, "forceOpacity"), 0.75f);
    EXPECT_EQ(vectorParameter(m, "forceColour"), cVector4<float>(1, 0, 0, 1));
  }
  EXPECT_FALSE(a->valid()) << "a new style rebuilds the effect";
  EXPECT_EQ(body->parts().size(), 3u) << "the part list is set back whole";
  EXPECT_TRUE(body->flags() & cNode::eFlagContentsChanged);
  EXPECT_TRUE(handle->flags() & cNode::eFlagContentsChanged);

  struct tCase {
    bool enableColour;
    float transparency;
    eMaterialStyle style;
  };
  // The style follows from two questions, whether colouring is on and whether the transparency is
  // above 0. The parameters are written in all four cases, even where the style has no use for
  // them.
  const tCase cases[] = {
      {true, 0.5f, eMaterialStyle::TransparentColoured},
      {false, 0.5f, eMaterialStyle::Transparent},
      {true, 0.0f, eMaterialStyle::Coloured},
      {false, 0.0f, eMaterialStyle::None},
  };
  for (const tCase& c : cases) {
    editable->layerStyleApply(c.enableColour, cColour(255, 128, 0, 7), c.transparency);
    EXPECT_EQ(a->style(), c.style) << c.enableColour << " " << c.transparency;
    EXPECT_EQ(floatParameter(a, "forceOpacity"), 1.0f - c.transparency);
    // Blue 255 lands in the third place and green 128 becomes 128 / 255. The alpha of 7 is
    // dropped: opacity comes from the transparency, and this fourth value is 1.
    EXPECT_EQ(vectorParameter(a, "forceColour"), cVector4<float>(0, 128 / 255.0f, 1, 1));
  }
  // The last case left the style at None, and the call below asks for None again.
  a->validSet(true);
  editable->layerStyleApply(false, cColour(), 0.0f);
  EXPECT_TRUE(a->valid()) << "an unchanged style leaves the effect alone";
  EXPECT_EQ(a->parameters().size(), 2u) << "the values are made once";
}

TEST_F(cEditableTest, CollectAppendsWhatItFindsEveryTime) {
  cRefPtr<cNodeEditable> editable(make<cNodeEditable>(world(), "Editable"));
  cNode* group = make(editable, "Group");
  geometryMake(group, "Body", {});
  // Contact points are gathered into a list of their own, in the same walk as the geometry. The
  // plain node goes into neither.
  make<cNodeContactPoint>(group, "Foot");
  make<cNode>(editable, "Plain");
  editable->collect(editable);
  EXPECT_EQ(editable->geometryNodes().size(), 1u);
  EXPECT_EQ(editable->contactPoints().size(), 1u);
  // The lists aren't cleared first, so a second walk enters the same nodes again and doubles both
  // counts. Code that collects twice would handle each node twice.
  editable->collect(editable);
  EXPECT_EQ(editable->geometryNodes().size(), 2u);
  EXPECT_EQ(editable->contactPoints().size(), 2u);
}

TEST_F(cEditableTest, LayerMembershipFollowsTheEditable) {
  cRefPtr<cLayer> first(new cLayer("First")), second(new cLayer("Second"));
  cRefPtr<cNodeEditable> editable(make<cNodeEditable>(world(), "Editable"));
  editable->layerSet(first);
  // Setting the layer it already has must not enter the editable a second time.
  editable->layerSet(first);
  EXPECT_EQ(first->members(), std::vector<cNodeEditable*>{editable.get()});
  // The second layer is set through the attribute's description, the way generic code does it
  // knowing just the name. It has to move the membership exactly as layerSet does, out of the
  // first layer and into the second.
  Util::attributeValueDescription(editable->attributeDescriptionFind("layer"))
      ->set(cRefPtr<Util::cComponent>(editable.get()), cRefPtr<Util::cRefCount>(second.get()));
  EXPECT_TRUE(first->members().empty());
  EXPECT_EQ(second->members(), std::vector<cNodeEditable*>{editable.get()});
  EXPECT_EQ(scene->editablesRegistry().size(), 1u);
  // The parent holds one reference and the test the other. When both are gone the editable is
  // destroyed, and it must take itself out of the layer and the scene's registry, or both would
  // keep a dangling pointer.
  editable->parentSet(nullptr);
  editable.reset();
  EXPECT_TRUE(second->members().empty());
  EXPECT_TRUE(scene->editablesRegistry().empty());
}

TEST_F(cEditableTest, EditableAndItsChildrenFollowTheLayersEnabledStateOnUpdate) {
  // A new layer starts disabled, which is why joining it switches the editable off at the next
  // update.
  cRefPtr<cLayer> layer(new cLayer("Layer"));
  cRefPtr<cNodeEditable> editable(make<cNodeEditable>(world(), "Editable"));
  cNode* child = make(editable, "Child");
  cNode* grandchild = make(child, "Grandchild");
  editable->layerSet(layer);
  EXPECT_TRUE(editable->enabled()) << "joining changes nothing until the next frame";
  scene->update();
  EXPECT_FALSE(editable->enabled());
  EXPECT_FALSE(child->enabled());
  // The state is passed to the editable and its direct children. A grandchild keeps its own flag
  // and isn't touched.
  EXPECT_TRUE(grandchild->enabled());
  layer->enabledSet(true);
  scene->update();
  EXPECT_TRUE(editable->enabled());
  EXPECT_TRUE(child->enabled());
}

TEST_F(cEditableTest, PickingTheGeometrySelectsTheEditableUnlessTheLayerIsLocked) {
  cRefPtr<cNodeEditable> editable(make<cNodeEditable>(world(), "Editable"));
  cNodeGeometry* body = geometryMake(editable, "Body", {});
  cNode* group = make(editable, "Group");
  make<cNode>(editable, "Plain");
  // Pick nodes are made for Body and Group but not for Plain. They become children of the editable
  // themselves, which is why it has 3 + 2 = 5 children afterwards.
  editable->editSetup();
  ASSERT_EQ(editable->picks().size(), 2u);
  // This reference keeps the pick node alive past its editable, for the last part of the test.
  cRefPtr<cNodePick> pick = editable->picks()[0];
  EXPECT_STREQ(pick->name(), "_EDIT_Pick_Body");
  EXPECT_EQ(pick->node().get(), body);
  EXPECT_EQ(pick->parent(), editable);
  EXPECT_TRUE(pick->enabled());
  EXPECT_STREQ(editable->picks()[1]->name(), "_EDIT_Pick_Group");
  EXPECT_EQ(editable->picks()[1]->node().get(), group);
  EXPECT_EQ(editable->children().size(), 5u);

  cRefPtr<cNode> before(new cNode("Before"));
  services.selected_ = before;
  pick->eventCollisionOn()->fireEmpty();
  pick->eventCollisionOff()->fireEmpty();
  EXPECT_EQ(services.selected_, before) << "hovering selects nothing";
  // A pick puts the editable into the selection and moves what was selected before into
  // lastSelected_.
  pick->eventPickOn()->fireEmpty();
  EXPECT_EQ(services.selected_, editable);
  EXPECT_EQ(services.lastSelected_, before);

  cRefPtr<cLayer> layer(new cLayer("Locked"));
  layer->lockedSet(true);
  editable->layerSet(layer);
  services.selected_ = before;
  // Emptied so that a refused pick can be seen to leave both values alone, and not just the
  // current selection.
  services.lastSelected_.reset();
  editable->picks()[1]->eventPickOn()->fireEmpty();
  EXPECT_EQ(services.selected_, before);
  EXPECT_FALSE(services.lastSelected_);

  // A pick node that outlives its editable calls nobody.
  layer->lockedSet(false);
  editable->parentSet(nullptr);
  editable.reset();
  // The lock is off again, so nothing but the editable's end can be what keeps the selection
  // unchanged. The handler must not reach the destroyed editable.
  pick->eventPickOn()->fireEmpty();
  EXPECT_EQ(services.selected_, before);
}

TEST_F(cEditableTest, ElementCarriesTheBoundsOfTheGeometryInTheEditablesFrame) {
  cRefPtr<cNodeEditable> editable(make<cNodeEditable>(world(), "Editable"));
  editable->transformSet(cMatrix4<float>::translation(5, 0, 0));
  // The box from (0,0,0) to (1,2,3) is moved by the body's own 1 along x, giving (1,0,0) to
  // (2,2,3). The editable's 5 must not appear in the bounds, as it is stored separately in the
  // transform.
  cNodeGeometry* body = geometryMake(editable, "Body", {nullptr}, cBounds3<float>({0, 0, 0}, {1, 2, 3}));
  body->transformSet(cMatrix4<float>::translation(1, 0, 0));
  // The caller owns the element that toXml returns.
  std::unique_ptr<TiXmlElement> element(editable->toXml());
  EXPECT_STREQ(element->Attribute("bounds"), "((1,0,0),(2,2,3))");
  EXPECT_STREQ(element->Attribute("transform"), "((1,0,0,0),(0,1,0,0),(0,0,1,0),(5,0,0,1))");
  EXPECT_STREQ(element->Attribute("gizmoScale"), "1");
}

// Where the content of "Objects/chair.vexa" rests: a model with two
// contact points and a seat, as the merge hook makes it.
struct tChair {
  // Both contact points are plain pointers, good for as long as `merged` holds the nodes above
  // them.
  cNodeContactPoint* a;
  cNodeContactPoint* b;
  cRefPtr<Scene::cNodeMergedScene> merged;
};

// Hands back the merged chair; `moved`, when given, is moved 100 down
// meanwhile, as a merge may move what it merges into.
bool mergeChair(const tMergeCall& call, tChair& chair, cNode* moved = nullptr) {
  chair.merged = new Scene::cNodeMergedScene("Merged", call.source.c_str());
  cRefPtr<cNode> model(new Scene::cNodeDummy("Model"));
  // The model's move adds to those of its children: in the merged node's frame A stands at (2,3,0)
  // and B at (4,3,2). The tests' numbers start from these two positions. B has a radius of 0.5, A
  // the default of 1.
  model->transformSet(cMatrix4<float>::translation(1, 3, 0));
  model->parentSet(chair.merged);
  chair.a = new cNodeContactPoint("A");
  chair.a->transformSet(cMatrix4<float>::translation(1, 0, 0));
  chair.a->parentSet(model);
  chair.b = new cNodeContactPoint("B", 0.5f);
  chair.b->transformSet(cMatrix4<float>::translation(3, 0, 2));
  chair.b->parentSet(model);
  geometryMake(model, "Seat", {});
  if (moved) moved->transformSet(cMatrix4<float>::translation(0, -100, 0));
  // The merged root is handed over through the call, and the editable parents it; a caller that
  // doesn't want it passes no pointer.
  if (call.node) *call.node = chair.merged;
  return true;
}

// Both matrices keep the translation in elements 12 to 14, so the sixteen values are copied as
// they stand, without transposing.
glm::mat4 asGlm(const cMatrix4<float>& m) { return glm::make_mat4(m.m); }

TEST_F(cEditableTest, FileFoundAfterTheObjectsCutIsMergedAndStoodOnItsContactPoints) {
  cTempDir dir;
  // The file exists only below this folder. The element names a library that doesn't, so opening
  // the given path fails, and the part from "Objects/" on is then looked up along the search path.
  Util::Test::writeBytes(dir / "Objects/chair.vexa", "scene");
  Util::cFileManager* files = Util::cFileManager::instance();
  files->pathAdd(dir.path().string().c_str());

  // The second transform turns and scales unevenly, which a calculation that merely subtracts
  // positions and divides by one scale would get wrong.
  glm::mat4 rotated = glm::translate(glm::mat4(1), glm::vec3(10, 0, 0));
  rotated = glm::rotate(rotated, 0.7f, glm::normalize(glm::vec3(0.2f, 1, 0.1f)));
  rotated = glm::scale(rotated, glm::vec3(2, 1.5f, 2));
  cMatrix4<float> turned;
  std::copy(glm::value_ptr(rotated), glm::value_ptr(rotated) + 16, turned.m);
  const cMatrix4<float> transforms[] = {cMatrix4<float>(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1), turned};
  for (const cMatrix4<float>& given : transforms) {
    SCOPED_TRACE(Util::toString(given));
    // What the element holds: six significant digits.
    const cMatrix4<float> transform = Util::fromString<cMatrix4<float>>(Util::toString(given).c_str());
    tChair chair{};
    services.merges.clear();
    services.merge = [&](const tMergeCall& call) { return mergeChair(call, chair); };
    TiXmlElement element("Layer");
    TiXmlElement editableElement("Editable");
    editableElement.SetAttribute("name", "Chair");
    editableElement.SetAttribute("file", "/no/such/library/Objects/chair.vexa");
    editableElement.SetAttribute("gizmoScale", "2.5");
    editableElement.SetAttribute("transform", Util::toString(transform));
    element.InsertEndChild(editableElement);
    cRefPtr<cLayer> layer(new cLayer);
    layer->fromXml(&element);

    ASSERT_EQ(services.merges.size(), 1u);
    const tMergeCall& call = services.merges[0];
    EXPECT_EQ(call.source, "Objects/chair.vexa");
    EXPECT_TRUE(call.opened);
    // The content is merged without a transform of its own; its place in the world comes from the
    // editable it hangs under.
    EXPECT_EQ(call.transform, cMatrix4<float>());
    ASSERT_EQ(layer->members().size(), 1u);
    cRefPtr<cNodeEditable> editable(layer->members()[0]);
    EXPECT_EQ(chair.merged->parent(), cRefPtr<cNode>(editable));
    EXPECT_EQ(editable->parent(), world());
    EXPECT_STREQ(editable->name(), "Chair");
    EXPECT_EQ(editable->file(), "/no/such/library/Objects/chair.vexa");
    EXPECT_EQ(editable->gizmoScale(), 2.5f);
    EXPECT_EQ(editable->transform(), transform);
    EXPECT_TRUE(editable->flags() & cNode::eFlagTransformChanged);
    ASSERT_EQ(editable->picks().size(), 1u);
    EXPECT_STREQ(editable->picks()[0]->name(), "_EDIT_Pick_Merged") << "named after the merged-scene node";
    EXPECT_EQ(editable->picks()[0]->node(), chair.merged);
    EXPECT_EQ(editable->contactPoints().size(), 2u);
    EXPECT_EQ(editable->geometryNodes().size(), 1u);

    // c: the mean of the world contact points lowered by their radii, taken
    // into the editable's frame; the merged content moves by -c there.
    const glm::mat4 w = asGlm(transform);
    // For the first transform, a scale of 2 and a move of 10, these are (14,6,0) and (18,6,4).
    // Lowered by 1 and 0.5 their heights are 5 and 5.5, and the mean is (16,5.25,2).
    const glm::vec4 worldA = w * glm::vec4(2, 3, 0, 1), worldB = w * glm::vec4(4, 3, 2, 1);
    // The radii are taken off along the world's y axis and are not scaled with the editable, so
    // the lowering must come before the inverse.
    const glm::vec4 c = (worldA - glm::vec4(0, 1, 0, 0) + worldB - glm::vec4(0, 0.5f, 0, 0)) * 0.5f;
    const glm::vec4 local = glm::inverse(w) * glm::vec4(c.x, c.y, c.z, 1);
    const cMatrix4<float>& moved = chair.merged->transform();
    EXPECT_NEAR(moved.m[12], -local.x, 1e-4f);
    EXPECT_NEAR(moved.m[13], -local.y, 1e-4f);
    EXPECT_NEAR(moved.m[14], -local.z, 1e-4f);
    EXPECT_TRUE(chair.merged->flags() & cNode::eFlagTransformChanged);
    // The addresses are compared to recognise the first transform, whose round numbers allow an
    // exact check.
    if (&given == &transforms[0]) {
      // By hand: c = (16, 5.25, 2), c' = (c - (10, 0, 0)) / 2 = (3, 2.625, 1).
      EXPECT_EQ(moved, cMatrix4<float>::translation(-3, -2.625f, -1));
    }

    // So, a frame later, the lowered mean lies at the editable's origin.
    scene->update();
    const cVector3<float> pa = chair.a->worldPosition(), pb = chair.b->worldPosition();
    const cVector3<float> origin = editable->worldPosition();
    EXPECT_NEAR((pa.x + pb.x) / 2, origin.x, 1e-4f);
    EXPECT_NEAR((pa.y - 1 + pb.y - 0.5f) / 2, origin.y, 1e-4f);
    EXPECT_NEAR((pa.z + pb.z) / 2, origin.z, 1e-4f);
    // Taken out of the world so that the next round starts without this chair.
    editable->parentSet(nullptr);
  }
  // The file manager is shared between tests, and a path left in it would let a later lookup
  // search here.
  files->pathRemove(dir.path().string().c_str());
}

TEST_F(cEditableTest, TransformReadIsSetAgainAfterAMergeThatMovedTheEditable) {
  cTempDir dir;
  Util::Test::writeBytes(dir / "moved.vexa", "scene");
  tChair chair{};
  cRefPtr<cNodeEditable> editable(new cNodeEditable);
  // The hook moves the editable to (0,-100,0) during the merge, so A and B stand at heights of
  // -97. Lowered by 1 and 0.5 they average -97.75, which is 2.25 above the editable. The content
  // is re-centred with that, and the transform read from the element is set afterwards.
  services.merge = [&](const tMergeCall& call) { return mergeChair(call, chair, editable.get()); };
  TiXmlElement element("Editable");
  element.SetAttribute("file", dir / "moved.vexa");
  element.SetAttribute("transform", "((1,0,0,0),(0,1,0,0),(0,0,1,0),(4,5,6,1))");
  editable->fromXml(&element);
  ASSERT_EQ(services.merges.size(), 1u);
  EXPECT_EQ(editable->transform(), cMatrix4<float>::translation(4, 5, 6));
  // The world transform is right at once here, without waiting for an update of the scene.
  EXPECT_EQ(editable->worldTransform(), cMatrix4<float>::translation(4, 5, 6));
  // Re-centred where the merge had put it, 100 lower: c = (3, -97.75, 1),
  // c' = (3, 2.25, 1).
  EXPECT_EQ(chair.merged->transform(), cMatrix4<float>::translation(-3, -2.25f, -1));
}

TEST_F(cEditableTest, FileOpenedUnderNeitherNameMergesNothingAndKeepsWhatWasRead) {
  // One name has no "Objects/" in it, one has it but isn't on the search path, and one is empty.
  // None may reach the merge.
  for (const char* file : {"/no/such/chair.vexa", "/no/such/Objects/none.vexa", ""}) {
    TiXmlElement element("Editable");
    element.SetAttribute("name", "Lost");
    element.SetAttribute("file", file);
    // The last row breaks off after two of its four values, so elements 14 and 15 stay at 0 and 1.
    element.SetAttribute("transform", "((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,7))");
    cRefPtr<cNodeEditable> editable(new cNodeEditable);
    editable->fromXml(&element);
    EXPECT_TRUE(services.merges.empty()) << file;
    EXPECT_STREQ(editable->name(), "Lost");
    EXPECT_EQ(editable->file(), file);
    EXPECT_EQ(editable->gizmoScale(), 0.0f) << "absent reads as 0";
    EXPECT_EQ(editable->transform(), cMatrix4<float>::translation(0, 7, 0)) << "missing values keep the identity's";
    EXPECT_TRUE(editable->picks().empty());
    // Reading from no element at all changes nothing.
    editable->fromXml(nullptr);
    EXPECT_STREQ(editable->name(), "Lost");
  }
}

TEST_F(cEditableTest, SingularTransformLeavesTheContentWhereItIs) {
  cTempDir dir;
  Util::Test::writeBytes(dir / "flat.vexa", "scene");
  tChair chair{};
  services.merge = [&](const tMergeCall& call) { return mergeChair(call, chair); };
  TiXmlElement element("Editable");
  element.SetAttribute("file", dir / "flat.vexa");
  // The three zero rows make the matrix impossible to invert, so the centre can't be taken into
  // the editable's frame.
  element.SetAttribute("transform", "((0,0,0,0),(0,0,0,0),(0,0,0,0),(1,2,3,1))");
  cRefPtr<cNodeEditable> editable(new cNodeEditable);
  editable->fromXml(&element);
  ASSERT_EQ(services.merges.size(), 1u);
  // This path opens as it is given, so it reaches the merge whole, without the cut at "Objects/".
  EXPECT_EQ(services.merges[0].source, dir / "flat.vexa");
  // The contact points were found, so it isn't for lack of them that the content stays at the
  // identity.
  EXPECT_EQ(editable->contactPoints().size(), 2u);
  EXPECT_EQ(chair.merged->transform(), cMatrix4<float>());
}

}  // namespace
}  // namespace Tarnwick::Test
