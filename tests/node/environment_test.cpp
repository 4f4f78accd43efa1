// Environment maps: the node's registration, texture and material, its
// stored record; the capture through the "sceneenvironment" command with
// the six passes, their cube faces and camera orientations against GLM;
// what the two item filters keep; the failures that leave the map alone;
// and the EnvironmentMap support effect through the CgFX translator.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/cgfx/cgfx.h"
#include "scene/core/application_services.h"
#include "scene/core/node_dummy.h"
#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "scene/node/node_debug.h"
#include "scene/node/node_environment.h"
#include "scene/node/node_label.h"
#include "scene/node/node_surroundings.h"
#include "scene/node/user_interface.h"
#include "tests/node/layer_fixture.h"
#include "tests/node/pass_fixture.h"
#include "tests/node/support_effects.h"
#include "tests/support/debug_capture.h"
#include "tests/support/text_store.h"
#include "util/store/file_manager.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

using Base::cBounds3;
using Base::cMatrix4;
using Base::cVector3;
using Scene::cNodeCamera;
using Scene::cNodeEnvironment;
using Scene::cRenderContext;
using Scene::tRenderItem;

// The application as far as the capture asks: the current view.
class cViewServices : public Scene::cApplicationServices {
 public:
  // The services that were installed before are kept and put back by the destructor, so objects of
  // this class have to be destroyed in the reverse order of their making.
  cViewServices() { previous_ = install(this); }
  ~cViewServices() override { install(previous_); }
  Scene::cView* currentView() override { return view; }
  // A plain pointer that the fixture sets and clears. It owns nothing, so it has to be null before
  // the view it points to is gone.
  Scene::cView* view = nullptr;

 private:
  cApplicationServices* previous_;
};

// Queues one item per listed node through the pass's collector and notes,
// per pass, the target, the camera's world transform and the nodes whose
// items the collector kept.
class cQueueingIndex : public Scene::cIndex {
 public:
  cQueueingIndex() : cIndex("Queueing", 0x7fff), material(new Scene::cMaterial("Probe")) {}
  // These three overrides ignore what the scene reports, so the collector is offered just the
  // nodes a test puts in the list, in the order they were put there.
  void nodeAdd(const cRefPtr<cNode>&) override {}
  void nodeRemove(cNode*) override {}
  void nodesClear() override {}
  void collect(Renderer::cTarget* target, cRenderContext* context) override {
    // A node that the context refuses is simply absent from items() afterwards. With one material
    // for every item, the node is what tells the kept ones apart.
    for (cNode* node : nodes) context->itemAdd(material.get(), node->worldPosition(), node, 0);
    // The transform is copied, because the capture turns one camera from face to face; a pointer
    // to it would show the last face in every record.
    tSeen seen{target, context->camera()->worldTransform(), {}};
    for (const tRenderItem& item : context->items()) seen.kept.push_back(item.node->nameString());
    passes.push_back(seen);
  }

  struct tSeen {
    // Holds no reference; the tests compare the address and do not follow it.
    Renderer::cTarget* target;
    cMatrix4<float> camera;
    std::vector<std::string> kept;
  };
  cRefPtr<Scene::cMaterial> material;
  // Plain pointers, so a test has to keep its nodes alive for as long as a pass may still collect.
  std::vector<cNode*> nodes;
  std::vector<tSeen> passes;
};

cRefPtr<Util::cValue> flag(bool on) { return Util::cValueOf<Util::kValueBool>::create(on); }

// Runs "sceneenvironment"; the error text, "" when none was set.
std::string capture(Util::cContext::tArguments arguments = {}) {
  // Called ahead of the lookup on each use, so a test needs no setup of its own for the command.
  Scene::commandSceneEnvironment();
  cRefPtr<Util::cActionBuiltin> command = Util::cActionBuiltin::find("sceneenvironment");
  // A text of its own makes the callers' comparisons fail with a readable message, where using the
  // null command would crash.
  if (!command) return "<no command>";
  cRefPtr<Util::cContext> context(new Util::cContext(std::move(arguments)));
  command->execute(context, nullptr);
  return context->error() ? context->errorText() : std::string();
}

// make_mat4 reads sixteen floats column by column, so the comparisons hold only if m.m is laid out
// in columns too, with the translation in elements 12 to 14.
glm::mat4 asGlm(const cMatrix4<float>& m) { return glm::make_mat4(m.m); }

class cEnvironmentTest : public cSceneTest {
 protected:
  void SetUp() override {
    cSceneTest::SetUp();
    store = supportStoreMount({"EnvironmentMap", "Label", "Grid", "Handles", "UserInterface"});
    pass.reset(new tPass(world()));
    tEffectScript map;
    // The script gives the effect one pass in layer 0x2 and one reference parameter. The tests
    // look for that parameter as "ColourMap" on the material and as "colourMap" on the recorded
    // effect.
    map.passes.push_back({"Environment", 0x2, {}, {}});
    map.parameters.push_back({"colourMap", "ColourMap", Util::kValueRef, 1, {}});
    pass->renderer->effectScriptSet("EnvironmentMap", map);
    index = new cQueueingIndex;
    pass->view->visibilityIndexSet(index);
    services.view = pass->view.get();
  }
  void TearDown() override {
    // Cleared first, because it points into the pass that is released below. The rest goes in the
    // reverse order of SetUp, so the store is still mounted while the pass is taken down.
    services.view = nullptr;
    index.reset();
    pass.reset();
    supportStoreUnmount(store.get());
    cSceneTest::TearDown();
  }

  // Searches by type, so it also finds an environment that has been renamed, which
  // environmentFound() cannot do.
  std::vector<cNodeEnvironment*> environments() {
    std::vector<cNodeEnvironment*> out;
    for (const cRefPtr<cNode>& node : scene->nodes())
      if (auto* environment = dynamic_cast<cNodeEnvironment*>(node.get())) out.push_back(environment);
    return out;
  }

  // Null both when nothing bears the name and when the node that bears it is of another type. The
  // result holds no reference, so tests that go on using the node put it in a cRefPtr.
  cNodeEnvironment* environmentFound() {
    return dynamic_cast<cNodeEnvironment*>(scene->componentFind("Environment").get());
  }

  cRefPtr<cTextStore> store;
  cViewServices services;
  std::unique_ptr<tPass> pass;
  cRefPtr<cQueueingIndex> index;
};

TEST_F(cEnvironmentTest, NodeTextureAndMaterial) {
  cRefPtr<Util::cSerializable> made =
      Util::cSerializable::create("Serializable.Component.SceneComponent.Node.Environment");
  cRefPtr<cNodeEnvironment> environment(dynamic_cast<cNodeEnvironment*>(made.get()));
  ASSERT_TRUE(environment);
  EXPECT_STREQ(environment->name(), "");
  EXPECT_EQ(environment->layerMask(), 0x2u);
  EXPECT_TRUE(environment->enabled());
  EXPECT_TRUE(environment->flags() & cNode::eFlagBoundsChanged);
  EXPECT_EQ(environment->bounds(), cBounds3<float>({-1e10f, -1e10f, -1e10f}, {1e10f, 1e10f, 1e10f}));
  for (const char* name : {"centre", "active"}) EXPECT_TRUE(environment->attributeInSnapshot(name)) << name;
  // The camera is outside the snapshot as an attribute, and yet a stored node gets it back,
  // because it is also a child of the node; the test of the stored record below relies on that.
  for (const char* name : {"material", "texture", "camera", "target"})
    EXPECT_FALSE(environment->attributeInSnapshot(name)) << name;
  EXPECT_TRUE(environment->attributeIsReadOnly("target"));
  EXPECT_FALSE(environment->active());
  EXPECT_FALSE(environment->camera());
  EXPECT_FALSE(environment->centre());

  const cRefPtr<Scene::cTexture> texture = environment->texture();
  EXPECT_STREQ(texture->name(), "Environment");
  EXPECT_EQ(texture->kind(), 2);
  EXPECT_EQ(texture->pixelFormat(), 5);
  EXPECT_EQ(texture->width(), 1024u);
  EXPECT_EQ(texture->height(), 1024u);
  EXPECT_EQ(texture->flags(), 50u);
  const cRefPtr<Scene::cMaterial> material = environment->material();
  EXPECT_STREQ(material->name(), "EnvironmentMap");
  EXPECT_EQ(material->effectName(), "EnvironmentMap");
  EXPECT_EQ(material->layerMask(), 0x2u) << "EnvironmentMap.layers names Environment";
  cRefPtr<Util::cRefCount> map;
  ASSERT_TRUE(material->parameterFind("ColourMap"));
  EXPECT_EQ(material->parameterFind("ColourMap")->typeId(), Util::kValueRef);
  ASSERT_TRUE(material->parameterFind("ColourMap")->get(map));
  // The address has to match: the material refers to the very texture the node captures into, so a
  // new capture needs no change to the parameter.
  EXPECT_EQ(map.get(), texture.get());
}

TEST_F(cEnvironmentTest, CommandCreatesTheNodeOnceAndCapturesSixFacesFromTheCamera) {
  cNodeCamera* eye = pass->camera.get();
  // The 500 is checked again below on the capture's own camera, which has to take it over from
  // this one.
  eye->yonSet(500.0f);
  // Two positions, so that the second call has to move the camera it finds and cannot pass with
  // the placing of the first.
  const glm::vec3 centres[] = {{1, 2, 3}, {-4, 0.5f, 7}};
  cRefPtr<cNodeEnvironment> environment;
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const glm::vec3 c = centres[call];
    eye->transformSet(cMatrix4<float>::translation(c.x, c.y, c.z));
    scene->update();
    // Both logs start empty in each round, so the checks below see one capture: six passes, not
    // twelve in the second round.
    index->passes.clear();
    pass->renderer->callsClear();

    EXPECT_EQ(capture(), "");
    cNodeEnvironment* found = environmentFound();
    ASSERT_TRUE(found);
    // The reference taken in the first round keeps the node alive, so an equal address in the
    // second round cannot be a new node in reused memory.
    if (call == 0) environment = found;
    EXPECT_EQ(found, environment.get()) << "the second call reuses the node";
    EXPECT_EQ(environment->parentPointer(), world().get());
    EXPECT_EQ(environment->centre().get(), eye);
    EXPECT_TRUE(environment->active());
    ASSERT_TRUE(environment->camera());
    EXPECT_STREQ(environment->camera()->name(), "Environment-Camera");
    EXPECT_EQ(environment->camera()->parentPointer(), environment.get());
    ASSERT_TRUE(environment->target());
    ASSERT_TRUE(environment->texture()->buffer());

    // Six passes into the texture's target, one per cube face.
    EXPECT_EQ(pass->calls("targetBegin"),
              (std::vector<std::string>{"targetBegin(target, 2)", "targetBegin(target, 1)", "targetBegin(target, 4)",
                                        "targetBegin(target, 3)", "targetBegin(target, 6)",
                                        "targetBegin(target, 5)"}));
    ASSERT_EQ(index->passes.size(), 6u);
    const float pi = glm::pi<float>();
    const glm::vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // The products apply from right to left: "over" gives the camera half a turn about its line of
    // sight, then the face's rotation aims it, then "place" moves it to the centre.
    const glm::mat4 one(1), place = glm::translate(one, c), over = glm::rotate(one, pi, z);
    // A camera looks along its own -z, so these look along +x, -x, +y, -y, +z and -z in turn. For
    // the first, -90 degrees about y takes (0, 0, -1) to (1, 0, 0). "over" leaves that direction
    // alone but turns up from +y to -y. The two vertical faces go without it: up is +z when
    // looking along +y, and -z when looking along -y.
    const glm::mat4 expected[6] = {
        place * glm::rotate(one, -pi / 2, y) * over, place * glm::rotate(one, pi / 2, y) * over,
        place * glm::rotate(one, pi / 2, x),        place * glm::rotate(one, -pi / 2, x),
        place * glm::rotate(one, pi, y) * over,      place * over,
    };
    for (int face = 0; face < 6; ++face) {
      SCOPED_TRACE(face);
      EXPECT_EQ(index->passes[size_t(face)].target, environment->target().get());
      const glm::mat4 got = asGlm(index->passes[size_t(face)].camera);
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], expected[face][i][j], 1e-5f) << i << "," << j;
    }
    // A square 90-degree camera with the view camera's near and far planes.
    const cNodeCamera& camera = *environment->camera();
    EXPECT_FLOAT_EQ(camera.fieldOfView(), pi / 2);
    EXPECT_EQ(camera.aspect(), 1.0f);
    EXPECT_EQ(camera.hither(), eye->hither());
    EXPECT_EQ(camera.yon(), 500.0f);
    // At 90 degrees and aspect 1 both scales are 1 / tan(45 degrees) = 1, so the six square views
    // meet at their edges with neither gap nor overlap.
    const glm::mat4 projection = glm::perspective(pi / 2, 1.0f, eye->hither(), 500.0f);
    // This is the projection the renderer was given last, so the comparison covers what reached
    // the renderer and not just the camera's settings.
    const glm::mat4 got = asGlm(pass->renderer->projection());
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], projection[i][j], 1e-4f) << i << "," << j;
  }
  int environments = 0;
  for (const cRefPtr<cNode>& node : scene->nodes()) environments += dynamic_cast<cNodeEnvironment*>(node.get()) != nullptr;
  EXPECT_EQ(environments, 1);
  // The call log was cleared at the start of the second round, so 0 means that the second capture
  // created no cube texture; a creation in the first round is no longer in the log.
  EXPECT_EQ(pass->renderer->callCount("textureCreateCube"), 0) << "the texture is made once";
}

TEST_F(cEnvironmentTest, OverlaysAndHelpersStayOutOfTheMapHighlightedGeometryDoesNot) {
  cNode* label = make<Scene::cNodeLabel>(world(), "Label");
  cNode* grid = make<Scene::cNodeGrid>(world(), "Grid");
  cNode* handles = make<Scene::cNodeHandles>(world(), "Handles");
  cNode* skin = make<Scene::cNodeUserInterface>(world(), "Skin");
  cNode* other = make<cNodeEnvironment>(world(), "Other");
  cNode* chair = make(world(), "Chair");
  cNode* lamp = make(world(), "Lamp");
  lamp->highlightSet(true);
  cNode* secret = make(world(), "Secret");
  cRefPtr<cNodeEnvironment> environment(make<cNodeEnvironment>(world(), "Environment"));
  // Secret is a plain node like Chair, so this list is the one thing that keeps it out of the map.
  environment->extraExcluded().push_back(cRefPtr<cNode>(secret));
  // The centre may be a node that is no camera, and being the centre does not keep it out: Chair
  // is expected in the map.
  environment->centreSet(cRefPtr<cNode>(chair));
  scene->update();
  // The kept lists below follow this order. The capturing environment is listed beside "Other",
  // since it must leave out itself as well as its own kind.
  index->nodes = {label, grid, chair, handles, skin, lamp, other, environment.get(), secret};

  // Switching on captures at once, without the command, so the nodes have to be queued before this
  // line.
  environment->activeSet(true);
  ASSERT_EQ(index->passes.size(), 6u);
  for (const cQueueingIndex::tSeen& seen : index->passes)
    EXPECT_EQ(seen.kept, (std::vector<std::string>{"Chair", "Lamp"}));

  // The complementary filter keeps what the map leaves out, and highlights.
  cRenderContext context;
  // The mask ~0u admits every layer, which leaves the decision to the filter. Of the nine nodes
  // Chair alone is missing, and Lamp, being highlighted, passes both filters.
  context.setup(pass->view.get(), pass->camera.get(), nullptr, environment->sceneFilter(), ~0u);
  for (cNode* node : index->nodes) context.itemAdd(index->material.get(), node->worldPosition(), node, 0);
  std::vector<std::string> kept;
  for (const tRenderItem& item : context.items()) kept.push_back(item.node->nameString());
  EXPECT_EQ(kept, (std::vector<std::string>{"Label", "Grid", "Handles", "Skin", "Lamp", "Other", "Environment",
                                            "Secret"}));
}

TEST_F(cEnvironmentTest, ActiveBoxDrawsAtItsDistanceAndSwitchingOffLeavesTheMap) {
  EXPECT_EQ(capture({flag(true)}), "");
  cRefPtr<cNodeEnvironment> environment(environmentFound());
  ASSERT_TRUE(environment);
  // Target and buffer are held to the end of the test, so the later comparisons cannot be misled
  // by a new object at an old address.
  const cRefPtr<Renderer::cTarget> target = environment->target();
  const cRefPtr<Renderer::cTextureBuffer> buffer = environment->texture()->buffer();
  ASSERT_TRUE(target && buffer);
  environment->transformSet(cMatrix4<float>::translation(0, 0, -30));
  scene->update();

  // The queueing index offers just the nodes in its own list, which is empty here, so the pass's
  // own index is put in for drawing.
  pass->view->visibilityIndexSet(pass->index);
  pass->run({environment.get()});
  ASSERT_EQ(pass->view->context().itemCount(), 1);
  EXPECT_EQ(pass->view->context().items()[0].distance, 1000.0f);
  EXPECT_EQ(pass->calls("boxDraw"), std::vector<std::string>{"boxDraw(0)"});
  EXPECT_EQ(pass->renderer->world(), cMatrix4<float>::translation(0, 0, -30));
  auto* effect = static_cast<cRecordingEffect*>(environment->material()->effect());
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->texture("colourMap"), buffer);

  // The queueing index comes back so that a capture would leave a trace; without it the empty list
  // checked below would prove nothing.
  pass->view->visibilityIndexSet(index);
  index->passes.clear();
  EXPECT_EQ(capture({flag(false)}), "");
  EXPECT_FALSE(environment->active());
  EXPECT_TRUE(index->passes.empty()) << "switching off captures nothing";
  EXPECT_EQ(environment->target(), target);
  EXPECT_EQ(environment->texture()->buffer(), buffer);
  pass->view->visibilityIndexSet(pass->index);
  pass->run({environment.get()});
  EXPECT_EQ(pass->view->context().itemCount(), 0);

  // A renderer change drops the target; the next capture makes a new one.
  environment->invalidate(pass->renderer.get());
  EXPECT_FALSE(environment->target());
  pass->view->visibilityIndexSet(index);
  environment->activeSet(true);
  EXPECT_TRUE(environment->target());
  EXPECT_NE(environment->target(), target);
}

TEST_F(cEnvironmentTest, StoredNodeKeepsItsFlagButCapturesOnlyWhenActivated) {
  cRefPtr<cNodeEnvironment> environment(make<cNodeEnvironment>(world(), "Environment"));
  environment->centreSet(pass->camera);
  environment->activeSet(true);
  ASSERT_TRUE(environment->camera());
  // Clears the traces of the capture above, so that anything rendered while the copy is loaded
  // shows up in the checks at the end.
  index->passes.clear();
  pass->renderer->callsClear();

  tStreamTrip trip(environment.get());
  auto* loaded = dynamic_cast<cNodeEnvironment*>(trip.object.get());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->active());
  ASSERT_TRUE(loaded->camera());
  EXPECT_STREQ(loaded->camera()->name(), "Environment-Camera");
  EXPECT_EQ(loaded->camera()->parentPointer(), loaded) << "the camera is also the node's child";
  ASSERT_TRUE(loaded->centre());
  EXPECT_STREQ(loaded->centre()->name(), "Eye");
  EXPECT_FALSE(loaded->target());
  EXPECT_FALSE(loaded->texture()->buffer());
  EXPECT_TRUE(index->passes.empty());
  EXPECT_TRUE(pass->renderer->calls().empty());
}

TEST_F(cEnvironmentTest, CaptureWithoutATargetViewOrCentreRendersNothingButStillActivates) {
  cRefPtr<cNodeEnvironment> environment(make<cNodeEnvironment>(world(), "Environment"));
  scene->update();
  struct tCase {
    const char* what;
    std::function<void()> arrange;
    const char* logged;
  };
  // The cases build on each other, so their order matters: the second supplies the missing centre
  // but removes the view, the third returns the view without a camera, and the fourth returns the
  // camera but changes the texture.
  const std::vector<tCase> cases = {
      {"no centre", [&] {}, "no centre"},
      {"no view", [&] { environment->centreSet(pass->camera); services.view = nullptr; }, "no current view"},
      {"no camera",
       [&] {
         services.view = pass->view.get();
         pass->view->cameraSet(nullptr);
       },
       "no current view"},
      {"a texture that is no render target",
       [&] {
         pass->view->cameraSet(pass->camera);
         // 0x30 is the texture's usual 50, or 0x32, without bit 0x2; kind 2 and format 5 stay as
         // they were.
         environment->texture()->formatSet(2, 5, 64, 64, 0x30);
       },
       "Could not get a target for the environment texture\n"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    // Each case starts inactive, so the active() seen afterwards comes from the call under test.
    // The log is opened after this line and holds that call's messages alone.
    environment->activeSet(false);
    index->passes.clear();
    cDebugCapture log;
    environment->activeSet(true);
    EXPECT_TRUE(environment->active());
    EXPECT_TRUE(index->passes.empty());
    EXPECT_FALSE(environment->target());
    EXPECT_TRUE(log.has(c.logged)) << log.text();
  }
}

// A node named "Environment" that is no environment node is not taken for
// one, and "sceneenvironment" at every update makes one environment, no
// more; a capture that finds no target says so at the first and then at
// each power of two.
TEST_F(cEnvironmentTest, CommandMakesOneEnvironmentWhateverElseBearsItsName) {
  cNode* dummy = make<Scene::cNodeDummy>(world(), "Environment");
  scene->update();
  cDebugCapture log;
  // Call 0 captures normally; calls 1 to 7 are the seven that find no target.
  for (int call = 0; call < 8; ++call) {
    SCOPED_TRACE(call);
    EXPECT_EQ(capture(), "");
    if (call == 0) {
      // From now on no capture finds a target.
      std::vector<cNodeEnvironment*> made = environments();
      ASSERT_EQ(made.size(), 1u);
      made.front()->texture()->formatSet(2, 5, 64, 64, 0x30);
      // Drops the target that the first capture made, so the next call has to ask the changed
      // texture for one.
      made.front()->invalidate(nullptr);
    }
  }
  const std::vector<cNodeEnvironment*> made = environments();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made.front()->parentPointer(), world().get());
  EXPECT_TRUE(made.front()->active());
  EXPECT_EQ(dummy->parentPointer(), world().get()) << "the dummy stays as it was";
  // Seven failures are reported at the first, second and fourth, which makes 3; the next report
  // would come at the eighth.
  EXPECT_EQ(log.count("Could not get a target for the environment texture"), 3u) << log.text();

  // Taken out of the world and renamed, the environment is still the
  // scene's: shown again, not made anew.
  made.front()->nameSet("Sky");
  // With name and parent both changed, the command can no longer know the node by either, and
  // still has to put this one back under the world.
  made.front()->parentSet(nullptr);
  EXPECT_EQ(capture(), "");
  ASSERT_EQ(environments().size(), 1u);
  EXPECT_EQ(environments().front()->parentPointer(), world().get());
}

TEST_F(cEnvironmentTest, CommandNeedsASceneAndAView) {
  services.view = nullptr;
  EXPECT_EQ(capture(), "No current view");
  // The failed command leaves no node behind, so a missing view has to be noticed before one is
  // made.
  EXPECT_FALSE(environmentFound());
  services.view = pass->view.get();
  // An argument that is no bool counts as true.
  EXPECT_EQ(capture({Util::cValueOf<Util::kValueString>::create("soon")}), "");
  ASSERT_TRUE(environmentFound());
  EXPECT_TRUE(environmentFound()->active());
}

TEST(EnvironmentCommand, WithoutASceneReportsIt) {
  // A scene left current by an earlier test would change the answer, so this is made certain
  // before the command runs.
  ASSERT_EQ(Scene::cScene::current(), nullptr);
  EXPECT_EQ(capture(), "No current scene");
}

TEST(EnvironmentMapEffect, TranslatesForBothStagesInTheEnvironmentLayer) {
  supportEffectTranslate("EnvironmentMap");
  // This is the same 0x2 that the node has as its layer mask and that the fixture's script gives
  // its pass.
  EXPECT_EQ(Scene::layerMaskParse(supportFile("EnvironmentMap.layers"), "EnvironmentMap"), 0x2u);
}

}  // namespace
}  // namespace Tarnwick::Test
