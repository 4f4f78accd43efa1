// The background, grid, label and light nodes: their defaults and
// registrations, who their setters tell, their stored records, what they
// feed and draw through the recording renderer (the label's anchor checked
// against GLM), and their support effects through the CgFX translator.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/cgfx/cgfx.h"
#include "scene/material/material.h"
#include "scene/material/texture_text.h"
#include "scene/node/node_label.h"
#include "scene/node/node_light.h"
#include "scene/node/node_surroundings.h"
#include "tests/node/layer_fixture.h"
#include "tests/node/pass_fixture.h"
#include "tests/node/support_effects.h"
#include "tests/support/text_store.h"
#include "util/store/file_manager.h"

namespace Tarnwick::Test {
namespace {

using Base::cBounds3;
using Base::cColour;
using Base::cMatrix4;
using Base::cVector3;
using Base::cVector4;
using Scene::cNodeBackground;
using Scene::cNodeGrid;
using Scene::cNodeLabel;
using Scene::cNodeLight;

// Counts every attribute change it hears, by attribute number.
struct cHeard : Util::cAttributeObserver {
  // The component, the description and the last argument are ignored. Numbers are kept in order of
  // arrival with repeats, so comparing the whole list catches a missing, extra, doubled or
  // misnumbered notice.
  void attributeChanged(const cRefPtr<Util::cComponent>&, int number, const Util::cAttributeDescription*,
                        int) override {
    numbers.push_back(number);
  }
  std::vector<int> numbers;
};

// Fixture for node tests that draw nothing. It mounts the support files of the three effects,
// because a material takes its layer mask from its effect's .layers file, and nodes build their
// materials in their constructors. Light is not in the list, having no material here.
class cSurroundingsTest : public cSceneTest {
 protected:
  void SetUp() override {
    cSceneTest::SetUp();
    store = supportStoreMount({"Background", "Grid", "Label"});
  }
  // Undoes SetUp in reverse: the store leaves the file manager while the base fixture's set-up
  // still stands.
  void TearDown() override {
    supportStoreUnmount(store.get());
    cSceneTest::TearDown();
  }

  // Builds a node through the type registry, as reading a stream would, instead of by its
  // constructor. An unregistered path and an object of another class both come back as null, so
  // one check by the caller covers both. The returned pointer takes its own reference before the
  // local one is dropped.
  template <class T>
  static cRefPtr<T> madeByName(const char* type) {
    cRefPtr<Util::cSerializable> made = Util::cSerializable::create(std::string(kPrefix) + type);
    return cRefPtr<T>(dynamic_cast<T*>(made.get()));
  }
  static constexpr const char* kPrefix = "Serializable.Component.SceneComponent.Node.";

  cRefPtr<cTextStore> store;
};

TEST_F(cSurroundingsTest, DefaultsAndRegistrations) {
  struct tCase {
    const char* type;
    uint32_t layerMask;
    bool enabled;
    uint8_t descriptionFlag;
    std::vector<std::string> inSnapshot;  // own attributes, in table order
    std::vector<std::string> notInSnapshot;
  };
  // The node's own mask and its material's mask are separate values: the label node starts on
  // 0x40, while its material is checked further down for 0x100. Label and light also start
  // disabled.
  const tCase cases[] = {
      {"Background", 0x1, true, 1, {"sky", "skyHorizon", "ground", "groundHorizon", "hasGradient", "hasGround"},
       {"material"}},
      {"Grid", 0x4, true, 1, {"scale"}, {}},
      {"Label", 0x40, false, 1, {"label"}, {"labelMaterial", "labelTexture"}},
      {"Light", 0x4000, false, 0, {}, {"point", "innerCone", "outerCone", "colour"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.type);
    cRefPtr<cNode> node = madeByName<cNode>(c.type);
    ASSERT_TRUE(node);
    EXPECT_STREQ(node->name(), "");
    EXPECT_EQ(node->layerMask(), c.layerMask);
    EXPECT_EQ(node->enabled(), c.enabled);
    const Util::cComponentDescription* description = node->componentDescription();
    EXPECT_EQ(description->flags(), c.descriptionFlag);
    // The two name lists together must account for the type's whole own table, so an attribute
    // added to a node fails here until it is entered in one of them. For the background that is 6
    // + 1 = 7.
    EXPECT_EQ(description->attributeCountOwn(), int(c.inSnapshot.size() + c.notInSnapshot.size()));
    for (const std::string& name : c.inSnapshot) EXPECT_TRUE(node->attributeInSnapshot(name.c_str())) << name;
    for (const std::string& name : c.notInSnapshot) EXPECT_FALSE(node->attributeInSnapshot(name.c_str())) << name;
  }

  cRefPtr<cNodeBackground> background(new cNodeBackground("Background"));
  // (0.2, 0.3, 0.7), (0.7, 0.7, 0.7), (0.5, 0.5, 0.5), (0.3, 0.3, 0.3) times
  // 255, truncated; colours in storage order blue, green, red, alpha.
  EXPECT_EQ(background->sky(), cColour(178, 76, 51, 0));
  // 0.7 times 255 is 178.5 and 0.3 times 255 is 76.5. Truncation gives 178 and 76 where rounding
  // would give 179 and 77, so these values pin down the conversion as well as the defaults.
  EXPECT_EQ(background->skyHorizon(), cColour(178, 178, 178, 0));
  EXPECT_EQ(background->ground(), cColour(127, 127, 127, 0));
  EXPECT_EQ(background->groundHorizon(), cColour(76, 76, 76, 0));
  EXPECT_TRUE(background->hasGradient());
  EXPECT_TRUE(background->hasGround());
  EXPECT_TRUE(background->attributeIsReadOnly("material"));
  EXPECT_STREQ(background->material()->name(), "Background");
  EXPECT_EQ(background->material()->effectName(), "Background");
  EXPECT_EQ(background->material()->layerMask(), 0x1u) << "Background.layers names Back";
  EXPECT_TRUE(background->flags() & cNode::eFlagBoundsChanged);
  EXPECT_EQ(background->bounds(), cBounds3<float>({-1e10f, -1e10f, -1e10f}, {1e10f, 1e10f, 1e10f}));
  for (const char* parameter : {"sky", "skyHorizon", "ground", "groundHorizon"}) {
    cRefPtr<Scene::cParameterValueBase> value = background->material()->parameterFind(parameter);
    ASSERT_TRUE(value) << parameter;
    EXPECT_EQ(value->typeId(), Util::kValueColour) << parameter;
  }

  cRefPtr<cNodeGrid> grid(new cNodeGrid("Home-Grid"));
  EXPECT_EQ(grid->scale(), 1.0f);
  EXPECT_EQ(grid->material()->effectName(), "Grid");
  EXPECT_EQ(grid->material()->layerMask(), 0x4u);
  // Unlike the background's box, this one has no height: lowest and highest y are both 0, so the
  // grid is a flat sheet in its own x-z plane.
  EXPECT_EQ(grid->bounds(), cBounds3<float>({-1e10f, 0, -1e10f}, {1e10f, 0, 1e10f}));
  ASSERT_TRUE(grid->material()->parameterFind("GridSize"));
  EXPECT_EQ(grid->material()->parameterFind("GridSize")->typeId(), Util::kValueVector4f);

  cRefPtr<cNodeLabel> label(new cNodeLabel("Label"));
  EXPECT_STREQ(label->labelMaterial()->name(), "CursorLabel");
  EXPECT_EQ(label->labelMaterial()->effectName(), "Label");
  EXPECT_EQ(label->labelMaterial()->layerMask(), 0x100u) << "Label.layers names Front";
  cRefPtr<Scene::cTextureText> text = label->labelTexture();
  EXPECT_STREQ(text->name(), "CursorText");
  EXPECT_EQ(text->labelWidth(), 500u);
  EXPECT_EQ(text->labelHeight(), 512u);
  EXPECT_EQ(text->face(), "Arial");
  EXPECT_EQ(text->size(), 20u);
  cRefPtr<Util::cRefCount> map;
  ASSERT_TRUE(label->labelMaterial()->parameterFind("ColourMap"));
  ASSERT_TRUE(label->labelMaterial()->parameterFind("ColourMap")->get(map));
  // Identity matters here, not equal content: the material must refer to the very texture the
  // label writes its text into, or a later labelSet would not show up in what is drawn.
  EXPECT_EQ(map.get(), text.get());
  EXPECT_TRUE(label->targets().empty());

  cRefPtr<cNodeLight> light(new cNodeLight("Lamp"));
  EXPECT_FALSE(light->point());
  EXPECT_EQ(light->innerCone(), 6.2831855f);
  EXPECT_EQ(light->outerCone(), 6.2831855f);
  EXPECT_EQ(light->colour(), cColour(255, 255, 255, 0));
  EXPECT_TRUE(scene->lightsRegistry().empty()) << "nothing registers a light";
}

TEST_F(cSurroundingsTest, SettersTellTheirOwnAttributeAndTheLightsTellNobody) {
  cRefPtr<cNodeBackground> background(new cNodeBackground("Background"));
  cRefPtr<cNodeGrid> grid(new cNodeGrid("Grid"));
  cRefPtr<cNodeLabel> label(new cNodeLabel("Label"));
  cRefPtr<cNodeLight> light(new cNodeLight("Light"));
  // A type's own attributes are numbered after those of its base class, so own attribute 5 of the
  // background is heard as this count plus 5. Taking the count at run time keeps the table valid
  // when the base node gains attributes.
  const int node = cNode::description_.attributeDescriptionCount();
  struct tCase {
    Util::cComponent* component;
    std::function<void()> set;
    std::vector<int> told;  // own attribute numbers
  };
  // The rows run in order on the same four nodes, and the checks after the loop read the values
  // they leave behind. Handing the label the material and texture it already holds must still be
  // told, so those setters may not skip an unchanged value. The lambdas hold references to the
  // locals above, which must outlive this table.
  const std::vector<tCase> cases = {
      {background.get(), [&] { background->skySet(cColour(1, 2, 3, 4)); }, {0}},
      {background.get(), [&] { background->skyHorizonSet(cColour()); }, {1}},
      {background.get(), [&] { background->groundSet(cColour()); }, {2}},
      {background.get(), [&] { background->groundHorizonSet(cColour()); }, {3}},
      {background.get(), [&] { background->hasGradientSet(false); }, {4}},
      {background.get(), [&] { background->hasGroundSet(false); }, {5}},
      {grid.get(), [&] { grid->scaleSet(3.0f); }, {0}},
      {label.get(), [&] { label->labelMaterialSet(label->labelMaterial()); }, {0}},
      {label.get(), [&] { label->labelTextureSet(label->labelTexture()); }, {1}},
      {label.get(), [&] { label->labelSet("Chair"); }, {2}},
      {light.get(), [&] { light->pointSet(true); }, {}},
      {light.get(), [&] { light->innerConeSet(0.5f); }, {}},
      {light.get(), [&] { light->outerConeSet(0.7f); }, {}},
      {light.get(), [&] { light->colourSet(cColour(9, 9, 9, 9)); }, {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // A fresh observer for each row, attached only around the one setter call, keeps notices from
    // other rows out of the comparison.
    cRefPtr<cHeard> heard(new cHeard);
    cases[i].component->attributeObserverAdd(heard);
    cases[i].set();
    cases[i].component->attributeObserverRemove(heard);
    std::vector<int> told;
    for (int number : cases[i].told) told.push_back(node + number);
    EXPECT_EQ(heard->numbers, told);
  }
  EXPECT_EQ(label->label(), "Chair");
  // The label's text is passed on to its texture, yet the row above expects only attribute 2 to be
  // told, not the texture's attribute 1.
  EXPECT_EQ(label->labelTexture()->text(), "Chair");
  EXPECT_TRUE(light->point());
  EXPECT_EQ(light->colour(), cColour(9, 9, 9, 9));
}

// Most fields are moved off their defaults first, since a record that dropped a field would
// otherwise read back as the default and go unnoticed.
TEST_F(cSurroundingsTest, StoredRecordsReadBack) {
  cRefPtr<cNodeBackground> background(new cNodeBackground("Sky"));
  background->skySet(cColour(1, 2, 3, 4));
  background->groundHorizonSet(cColour(5, 6, 7, 8));
  background->hasGroundSet(false);
  cRefPtr<cNodeGrid> grid(new cNodeGrid("Grid"));
  grid->scaleSet(2.5f);
  cRefPtr<cNodeLabel> label(new cNodeLabel("Label"));
  label->labelSet("Lobby");
  cRefPtr<cNodeLight> light(new cNodeLight("Lamp"));
  light->pointSet(true);
  light->innerConeSet(0.25f);
  light->outerConeSet(0.75f);
  light->colourSet(cColour(10, 20, 30, 40));

  // The trip object owns the node that was read back, and the cast below yields a bare pointer, so
  // the trip has to stay in scope while that pointer is used.
  tStreamTrip backgroundTrip(background.get());
  auto* b = dynamic_cast<cNodeBackground*>(backgroundTrip.object.get());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->sky(), cColour(1, 2, 3, 4));
  EXPECT_EQ(b->skyHorizon(), background->skyHorizon());
  EXPECT_EQ(b->groundHorizon(), cColour(5, 6, 7, 8));
  EXPECT_TRUE(b->hasGradient());
  EXPECT_FALSE(b->hasGround());
  ASSERT_TRUE(b->material());
  // The node read back must own a material of its own; sharing one would let a change to either
  // background alter the other.
  EXPECT_NE(b->material(), background->material());
  EXPECT_EQ(b->material()->effectName(), "Background");

  tStreamTrip gridTrip(grid.get());
  auto* g = dynamic_cast<cNodeGrid*>(gridTrip.object.get());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->scale(), 2.5f);

  tStreamTrip labelTrip(label.get());
  auto* l = dynamic_cast<cNodeLabel*>(labelTrip.object.get());
  ASSERT_TRUE(l);
  EXPECT_EQ(l->label(), "Lobby");

  tStreamTrip lightTrip(light.get());
  auto* lamp = dynamic_cast<cNodeLight*>(lightTrip.object.get());
  ASSERT_TRUE(lamp);
  EXPECT_TRUE(lamp->point());
  EXPECT_EQ(lamp->innerCone(), 0.25f);
  EXPECT_EQ(lamp->outerCone(), 0.75f);
  EXPECT_EQ(lamp->colour(), cColour(10, 20, 30, 40));
}

// ---- drawing ----

class cSurroundingsDrawingTest : public cSurroundingsTest {
 protected:
  // The base fixture goes first because the pass is built on its world. Each script then stands in
  // for a real effect, with the same pass mask that the effect's .layers file gives: 0x1, 0x4 and
  // 0x100.
  void SetUp() override {
    cSurroundingsTest::SetUp();
    pass.reset(new tPass(world()));
    tEffectScript background;
    background.passes.push_back({"Back", 0x1, {}, {}});
    for (const char* name : {"sky", "skyHorizon", "ground", "groundHorizon"})
      background.parameters.push_back({name, name, Util::kValueColour, 1, {}});
    pass->renderer->effectScriptSet("Background", background);
    tEffectScript grid;
    grid.passes.push_back({"Grid", 0x4, {}, {}});
    // The first name is the one the effect's recorded values are looked up by, the second the one
    // the material's parameter goes by. They differ here and for the label's map, but are the same
    // for the background's colours.
    grid.parameters.push_back({"gridSize", "GridSize", Util::kValueVector4f, 1, {}});
    pass->renderer->effectScriptSet("Grid", grid);
    tEffectScript label;
    label.passes.push_back({"Front", 0x100, {}, {}});
    label.parameters.push_back({"colourMap", "ColourMap", Util::kValueRef, 1, {}});
    pass->renderer->effectScriptSet("Label", label);
  }
  // The pass was built from the world, so it is released before the base fixture tears the scene
  // down.
  void TearDown() override {
    pass.reset();
    cSurroundingsTest::TearDown();
  }
  // The cast is unchecked and holds only because this fixture draws through the recording
  // renderer. A null effect stays null, which is why callers test the result first.
  static cRecordingEffect* effectOf(Scene::cMaterial* material) {
    return static_cast<cRecordingEffect*>(material->effect());
  }

  std::unique_ptr<tPass> pass;
};

TEST_F(cSurroundingsDrawingTest, BackgroundParametersFollowGradientGroundAndFog) {
  cRefPtr<cNodeBackground> background(make<cNodeBackground>(world(), "Background"));
  const cColour sky(1, 1, 1, 0), skyHorizon(2, 2, 2, 0), ground(3, 3, 3, 0), groundHorizon(4, 4, 4, 0);
  background->skySet(sky);
  background->skyHorizonSet(skyHorizon);
  background->groundSet(ground);
  background->groundHorizonSet(groundHorizon);
  struct tCase {
    bool gradient, hasGround, fog;
    cColour expected[4];  // sky, skyHorizon, ground, groundHorizon
  };
  // Without a gradient each horizon takes the plain colour of its own half; without a ground the
  // lower pair copies the upper pair. With neither, all four become sky. Fog overrides both
  // switches and gives the ground colour everywhere, even when hasGround is false.
  const tCase cases[] = {
      {true, true, false, {sky, skyHorizon, ground, groundHorizon}},
      {false, true, false, {sky, sky, ground, ground}},
      {true, false, false, {sky, skyHorizon, sky, skyHorizon}},
      {false, false, false, {sky, sky, sky, sky}},
      {true, true, true, {ground, ground, ground, ground}},
      {false, false, true, {ground, ground, ground, ground}},
  };
  // Matches the recorder's way of writing a colour, in storage order: sky becomes "(1,1,1,0)".
  // to_string takes the channels as integers, so they print as numbers and not as characters.
  const auto text = [](const cColour& c) {
    return "(" + std::to_string(c.blue) + "," + std::to_string(c.green) + "," + std::to_string(c.red) + "," +
           std::to_string(c.alpha) + ")";
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "gradient " << c.gradient << ", ground " << c.hasGround << ", fog " << c.fog);
    background->hasGradientSet(c.gradient);
    background->hasGroundSet(c.hasGround);
    pass->view->fogEnabledSet(c.fog);
    scene->update();
    pass->run({background.get()});
    // One draw is expected in every round of the loop, so the calls looked at must be those of the
    // latest run, not a running total.
    EXPECT_EQ(pass->calls("boxDraw"), std::vector<std::string>{"boxDraw(0)"});
    cRecordingEffect* effect = effectOf(background->material().get());
    ASSERT_TRUE(effect);
    const char* names[] = {"sky", "skyHorizon", "ground", "groundHorizon"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(effect->value(names[i]), text(c.expected[i])) << names[i];
  }
  ASSERT_EQ(pass->view->context().itemCount(), 1);
  EXPECT_EQ(pass->view->context().items()[0].distance, 1000.0f);
}

TEST_F(cSurroundingsDrawingTest, GridSizeIsFixedWhateverTheScale) {
  cRefPtr<cNodeGrid> grid(make<cNodeGrid>(world(), "Home-Grid"));
  grid->transformSet(cMatrix4<float>::translation(0, -2, 0));
  grid->scaleSet(7.0f);
  scene->update();
  pass->run({grid.get()});
  EXPECT_EQ(grid->gridSize(), cVector4<float>(100.0f, 4.0f, 2.5f, 0.0f));
  cRecordingEffect* effect = effectOf(grid->material().get());
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->value("gridSize"), "(100,4,2.5,0)");
  EXPECT_EQ(pass->calls("quadsDraw"), std::vector<std::string>{"quadsDraw(4, 0)"});
  // The world matrix is the node's placing alone: the scale of 7 set above appears neither here
  // nor in the grid size.
  EXPECT_EQ(pass->renderer->world(), cMatrix4<float>::translation(0, -2, 0));
  ASSERT_EQ(pass->view->context().itemCount(), 1);
  EXPECT_EQ(pass->view->context().items()[0].distance, 10.0f);
}

TEST_F(cSurroundingsDrawingTest, LabelHangsFromTheAnchorOfItsFirstTarget) {
  cRefPtr<cNodeLabel> label(make<cNodeLabel>(world(), "Label"));
  // Labels start disabled. Without this the check for an empty queue below would pass for the
  // wrong reason.
  label->enable();
  cProbeNode* chair = make<cProbeNode>(world(), "Chair");
  // Three different extents make swapped axes visible. The anchor expected below, (1, 3, 2), lies
  // at the middle in x and z, (0 + 2) / 2 and (0 + 4) / 2, but below the middle height of 5.
  chair->boundsSet(cBounds3<float>({0, 0, 0}, {2, 10, 4}));
  glm::mat4 placed = glm::translate(glm::mat4(1), glm::vec3(5, 0, -20));
  placed = glm::rotate(placed, 0.5f, glm::vec3(0, 1, 0));
  cMatrix4<float> transform;
  // GLM stores its matrices column by column, and the 16 floats are copied unchanged, so the
  // engine's matrix must use the same layout.
  std::copy(glm::value_ptr(placed), glm::value_ptr(placed) + 16, transform.m);
  chair->transformSet(transform);
  cProbeNode* table = make<cProbeNode>(world(), "Table");
  scene->update();

  // Without targets nothing is queued.
  pass->run({label.get()});
  EXPECT_EQ(pass->view->context().itemCount(), 0);
  EXPECT_TRUE(pass->calls("rectDraw").empty());

  // All targets are highlighted, but only the first gives the label its placing and bounds. The
  // table was never moved, so taking the wrong target would show in the transform.
  label->targetsSet({cRefPtr<cNode>(chair), cRefPtr<cNode>(table)});
  EXPECT_TRUE(chair->highlight());
  EXPECT_TRUE(table->highlight());
  EXPECT_EQ(label->transform(), transform);
  EXPECT_TRUE(label->flags() & cNode::eFlagTransformChanged);
  EXPECT_EQ(label->bounds(), chair->bounds());
  EXPECT_TRUE(label->flags() & cNode::eFlagBoundsChanged);
  EXPECT_EQ(label->anchor(), cVector3<float>(1, 3, 2));
  label->labelSet("Chair, oak");
  scene->update();

  pass->run({label.get()});
  ASSERT_EQ(pass->view->context().itemCount(), 1);
  // The rectangle is one unit wide, centred on x, and runs from y 0 down to -1, so the anchor is
  // the middle of its top edge.
  EXPECT_EQ(pass->calls("rectDraw"), std::vector<std::string>{"rectDraw((-0.5,0,0.5,-1), 0, 0)"});
  // The anchor (1, 3, 2) in the chair's frame, then the chair's placing.
  const glm::mat4 expected = placed * glm::translate(glm::mat4(1), glm::vec3(1, 3, 2));
  const cMatrix4<float>& world = pass->renderer->world();
  // The anchor is turned with the chair before it is moved. With a turn of 0.5 radians the origin
  // lands near (6.84, 3, -18.72); simply adding the anchor to the chair's position would give (6,
  // 3, -18). The tolerance allows for the two libraries rounding differently.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(world.m[i], glm::value_ptr(expected)[i], 1e-5f) << i;
  // The text texture is made and shown through "ColourMap".
  ASSERT_TRUE(label->labelTexture()->buffer());
  // The check above that the buffer exists is needed first, since two null buffers would compare
  // equal.
  EXPECT_EQ(effectOf(label->labelMaterial().get())->texture("colourMap"), label->labelTexture()->buffer());
  EXPECT_EQ(label->labelTexture()->text(), "Chair, oak");

  // A new target list moves the highlight.
  label->targetsSet({cRefPtr<cNode>(table)});
  EXPECT_FALSE(chair->highlight());
  // The table is in both the old and the new list, so its highlight must survive the change.
  // Clearing the old targets after lighting the new ones would switch it off.
  EXPECT_TRUE(table->highlight());
  label->targetsSet({});
  EXPECT_FALSE(table->highlight());
  EXPECT_EQ(label->transform(), cMatrix4<float>()) << "an empty list leaves the table's placing";

  // The label holds its targets: itself and World, which holds it, would
  // keep both for good (a leak under the sanitizers) and are left out.
  label->targetsSet({label, scene->world(), cRefPtr<cNode>(table)});
  EXPECT_EQ(label->targets(), std::vector<cRefPtr<cNode>>{cRefPtr<cNode>(table)});
  EXPECT_FALSE(label->highlight());
  EXPECT_FALSE(scene->world()->highlight());
  label->targetsSet({});
}

// ---- the support effects ----

TEST(SurroundingsEffects, TranslateForBothStagesWithTheirLayers) {
  struct tCase {
    const char* effect;
    uint32_t layers;
  };
  // These masks must agree with the effect scripts of the drawing fixture and with the material
  // masks checked in the defaults test; a changed .layers file means changing all three.
  for (const tCase& c : {tCase{"Background", 0x1}, tCase{"Grid", 0x4}, tCase{"Label", 0x100}}) {
    SCOPED_TRACE(c.effect);
    supportEffectTranslate(c.effect);
    EXPECT_EQ(Scene::layerMaskParse(supportFile(std::string(c.effect) + ".layers"), c.effect), c.layers);
  }
}

}  // namespace
}  // namespace Tarnwick::Test
