// Scene components and the scene: registration, registries, lookups, the
// index dispatch, the renderer events, the update and the stream form.
#include <memory>

#include "scene/animation/timeline.h"
#include "scene/audio/node_emitter.h"
#include "scene/geometry/index_simple.h"
#include "scene/geometry/mesh.h"
#include "scene/material/material.h"
#include "scene/material/material_defaults.h"
#include "scene/material/texture.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/vector_file.h"
#include "util/event/event.h"
#include "util/renderer/renderer_null.h"
#include "util/stream/stream.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Util::cStream;

// A scene component of no particular kind that counts restores.
class cPlainComponent : public cSceneComponent {
 public:
  using cSceneComponent::cSceneComponent;
  // Reached through validate(), which calls it once and then not again until invalidate(). The
  // renderer is not looked at, so the tests can pass null.
  void restore(Renderer::cRenderer*) override { ++restores; }
  int restores = 0;
};

// Compares addresses only and never follows `object`, so a component that has just been destroyed
// can still be looked for. The address must be the one the list's element type gives, as both
// sides are compared as plain void pointers.
template <class T>
bool listed(const std::vector<cRefPtr<T>>& registry, const void* object) {
  return std::any_of(registry.begin(), registry.end(),
                     [object](const cRefPtr<T>& listed) { return listed.get() == object; });
}

// Runs without the scene fixture: the component is made while no scene is current, so it belongs
// to none. A null name reads back as an empty string.
TEST(SceneComponent, AttributesAndDefaults) {
  cRefPtr<cPlainComponent> c(new cPlainComponent(nullptr));
  EXPECT_STREQ(c->name(), "");
  EXPECT_FALSE(c->enabled());
  EXPECT_EQ(uint32_t(c->animationTime()), 0xFFFFFFFFu);
  EXPECT_FALSE(c->valid());
  EXPECT_EQ(c->scene(), nullptr) << "no scene was current";

  struct tRow {
    const char* name;
    int kind;
    bool inSnapshot;
  };
  const tRow rows[] = {{"enable", Util::kAttributeAction, false},  {"disable", Util::kAttributeAction, false},
                       {"name", Util::kAttributeValue, false},     {"enabled", Util::kAttributeValue, true},
                       {"animationTime", Util::kAttributeValue, true}, {"valid", Util::kAttributeValue, false}};
  const auto* d = &cSceneComponent::description_;
  // The loop below walks exactly six table rows, so a different count ends the test here. Own
  // attributes follow the inherited ones, which puts row i at baseAttributeCount() + i, in the
  // order of the table.
  ASSERT_EQ(d->attributeCountOwn(), 6);
  for (int i = 0; i < 6; ++i) {
    const auto* a = d->attributeDescriptionAt(d->baseAttributeCount() + i);
    EXPECT_STREQ(a->name(), rows[i].name);
    EXPECT_EQ(a->kind(), rows[i].kind) << rows[i].name;
    EXPECT_EQ(a->inSnapshot(), rows[i].inSnapshot) << rows[i].name;
  }
  EXPECT_EQ(cSceneComponent::description_.fullName(), "Serializable.Component.SceneComponent");
  // The base type has a description and a full name, yet creating it by that name gives null,
  // unlike the concrete types in the CreatedByName test.
  EXPECT_FALSE(Util::cSerializable::create("Serializable.Component.SceneComponent"));

  // The attributes reach the members; the actions too.
  cRefPtr<Util::cContext> context(new Util::cContext);
  c->attributeAction("enable")->execute(context, nullptr);
  EXPECT_TRUE(c->enabled());
  ASSERT_TRUE(c->attributeValue("name")->set(std::string("Renamed")));
  EXPECT_STREQ(c->name(), "Renamed");
  c->validate(nullptr);
  c->validate(nullptr);
  EXPECT_EQ(c->restores, 1) << "validated once until invalidated";
  c->invalidate(nullptr);
  EXPECT_FALSE(c->valid());
}

TEST_F(cSceneTest, ComponentsRegisterWithTheCurrentSceneAndLeaveIt) {
  cRefPtr<cNode> world = scene->world();
  EXPECT_TRUE(listed(scene->componentsRegistry(), world.get()));
  EXPECT_TRUE(listed(scene->nodesRegistry(), world.get()));
  EXPECT_FALSE(listed(scene->componentsRegistry(), scene.get())) << "a scene registers nowhere";
  EXPECT_EQ(scene->lightsCount(), 0u);

  cPlainComponent* c = new cPlainComponent("Thing");
  c->addRef();
  EXPECT_EQ(c->scene(), scene.get());
  EXPECT_TRUE(listed(scene->componentsRegistry(), c));
  // Drops the only reference, taken by addRef() above, and so destroys the component. From here on
  // `c` serves as an address to search for and must not be followed.
  c->release();
  EXPECT_FALSE(listed(scene->componentsRegistry(), c));
}

TEST_F(cSceneTest, ASecondSceneRegistersItsMembersInTheFirst) {
  cRefPtr<cScene> second(new cScene("Second"));
  EXPECT_EQ(cScene::current(), scene.get());
  cRefPtr<cNode> world2 = second->world();
  EXPECT_EQ(world2->scene(), scene.get());
  EXPECT_TRUE(listed(scene->componentsRegistry(), world2.get()));
  EXPECT_TRUE(listed(scene->nodesRegistry(), world2.get()));
  // Members register with the scene that is current when they are made, not with the scene that
  // owns them, so the second scene's own registry stays empty.
  EXPECT_TRUE(second->nodesRegistry().empty());
  // Let go before the scene, so that the second scene holds the last reference to its World. With
  // this one still held, that World would stay listed in the first scene and the count below would
  // be 2 instead of 1.
  world2.reset();
  second.reset();
  EXPECT_EQ(scene->nodesRegistry().size(), 1u) << "the second World left the first scene again";
  EXPECT_EQ(cScene::current(), scene.get());
}

// Without the fixture, since its scene would already be current and First could then not become
// so.
TEST(SceneLife, DestroyingTheCurrentSceneClearsItAndTheNextBecomesCurrent) {
  cRefPtr<cPlainComponent> survivor;
  {
    cRefPtr<cScene> first(new cScene("First"));
    survivor = new cPlainComponent("Survivor");
    EXPECT_EQ(survivor->scene(), first.get());
  }
  EXPECT_EQ(cScene::current(), nullptr);
  // The link has to be cleared because the survivor outlives the scene: when it is destroyed
  // further down, it must not try to leave a scene that is gone.
  EXPECT_EQ(survivor->scene(), nullptr) << "the dying scene unlinked what it still listed";

  cRefPtr<cScene> next(new cScene("Next"));
  EXPECT_EQ(cScene::current(), next.get());
  cRefPtr<cPlainComponent> joined(new cPlainComponent("Joined"));
  // Made current elsewhere meanwhile: the component still leaves its own.
  cScene::currentSet(nullptr);
  // A component leaves the scene it joined, whichever is current. Were it to ask for the current
  // scene, it would find none here and stay listed, which would make the count below seven.
  joined.reset();
  EXPECT_EQ(next->componentsRegistry().size(), 6u)
      << "World, the world timeline, the material defaults with their two textures and the default material stay";
  survivor.reset();
  cScene::currentSet(next.get());
}

// The members in the order the scene makes them, as every walk of its
// components meets them: the material defaults with their textures, the
// default material, World, the world timeline.
TEST_F(cSceneTest, MembersAreMadeDefaultsFirstAndTheWorldTimelineLast) {
  // Holds plain addresses, since the six members have different types. The order is that of
  // registration, so making the scene's members in another sequence changes this list.
  std::vector<const void*> order;
  for (const cRefPtr<cSceneComponent>& c : scene->components()) order.push_back(c.get());
  const std::vector<const void*> expected = {
      scene->materialDefaults(), scene->materialDefaults()->normalTexture().get(),
      scene->materialDefaults()->whiteTexture().get(), scene->defaultMaterial().get(), world().get(),
      scene->timeline().get()};
  EXPECT_EQ(order, expected);
}

// Every registry list is the caller's own copy with a reference to each
// object: what the caller holds neither changes under later calls nor goes
// away with the last other holder.
TEST_F(cSceneTest, RegistryListsAreCountedCopies) {
  // A returned copy lives on under this const reference and stays at one entry, World. A reference
  // to the live registry would show Child as well after the lines below, and the first check would
  // fail.
  const auto& before = scene->nodesRegistry();
  cRefPtr<cPlainComponent> component(new cPlainComponent("Thing"));
  cNode* child = make(world(), "Child");
  EXPECT_EQ(before.size(), 1u) << "a list handed out earlier stays as it was";
  EXPECT_EQ(scene->nodesRegistry().size(), 2u);

  auto components = scene->components();
  // Eight at this point: the scene's own six members, Thing and Child. The copy then holds the
  // last reference to the latter two, so clearing it destroys both and leaves 8 - 2 = 6.
  const size_t listed = components.size();
  ASSERT_TRUE(listed >= 2);
  EXPECT_EQ(components.back(), child);
  component = nullptr;
  child->parentSet(nullptr);  // its parent held the last other reference
  EXPECT_EQ(scene->nodesCount(), 2u) << "the copy keeps it";
  components.clear();
  EXPECT_EQ(scene->nodesCount(), 1u);
  EXPECT_EQ(scene->componentsCount(), listed - 2);

  // The copies of the meshes, materials, textures and emitters too.
  EXPECT_EQ(scene->materials(), std::vector<cRefPtr<cMaterial>>{scene->defaultMaterial()});
  // The two textures of the material defaults, the normal and the white one.
  EXPECT_EQ(scene->textures().size(), 2u);
  EXPECT_TRUE(scene->meshes().empty());
  EXPECT_TRUE(scene->emitters().empty());
}

TEST_F(cSceneTest, ComponentFindIgnoresCaseAndLooksAtNodesOnly) {
  // Held by this pointer for the whole test: a component that is not a node has no parent to keep
  // it.
  cRefPtr<cPlainComponent> notANode(new cPlainComponent("Lamp"));
  make(world(), "Lamp-Node");
  EXPECT_EQ(scene->componentFind("world"), world());
  EXPECT_EQ(scene->componentFind("WORLD"), world());
  EXPECT_EQ(scene->componentFind("lamp-NODE")->nameString(), "Lamp-Node");
  EXPECT_FALSE(scene->componentFind("Lamp")) << "components other than nodes are not searched";
  // The whole name has to match, so a leading part finds nothing, and a null name gives an empty
  // result too.
  EXPECT_FALSE(scene->componentFind("Worl"));
  EXPECT_FALSE(scene->componentFind(nullptr));
}

TEST_F(cSceneTest, IndicesHearOnlyOfNodesOfTheirLayers) {
  cRefPtr<cRecordingIndex> front(new cRecordingIndex(0x20));
  cRefPtr<cRecordingIndex> other(new cRecordingIndex(0x100));
  cRefPtr<cIndexVisibilitySimple> visibility(new cIndexVisibilitySimple);
  cRefPtr<cIndexAudioSimple> audio(new cIndexAudioSimple);
  scene->indices() = {front, other, visibility, audio};

  // An index hears of a node when their masks share a bit. Camera's 0x2020 & 0x20 is 0x20, so
  // `front` gets it; Emitter's 0x10000 & 0x20 is 0, so it does not. None of the four masks has the
  // bit 0x100 of `other`.
  auto* a = make<cProbeNode>(world(), "A");
  auto* camera = make<cProbeNode>(world(), "Camera", 0x2020u);
  auto* emitter = make<cProbeNode>(world(), "Emitter", 0x10000u);
  auto* reverb = make<cProbeNode>(world(), "Reverb", 0x18000u);
  for (cNode* n : std::initializer_list<cNode*>{a, camera, emitter, reverb}) n->enabledSet(true);
  scene->update();

  EXPECT_EQ(front->take(), (std::vector<std::string>{"add A", "add Camera"}));
  EXPECT_TRUE(other->calls.empty());
  // The list is indexed by node id, so its length is checked before the lookup. A node that was
  // not collected shows in one of two ways: the list ends before its id, or its slot is null. The
  // camera check allows both.
  ASSERT_GT(visibility->nodes().size(), size_t(a->id()));
  EXPECT_EQ(visibility->nodes()[a->id()], a);
  EXPECT_TRUE(size_t(camera->id()) >= visibility->nodes().size() || !visibility->nodes()[camera->id()])
      << "cameras and lights are not collected";
  EXPECT_EQ(audio->emitters().at(emitter->id()), emitter);
  EXPECT_EQ(audio->zones().at(reverb->id()), reverb);
  // Emitter (0x10000) and Reverb (0x18000) both pass the audio index's mask 0x18000. Reverb has
  // the bit 0x8000 besides and is listed as a zone only, not under both.
  EXPECT_FALSE(audio->emitters().count(reverb->id()));

  // Moves and bound changes reach the index once per frame.
  a->transformSet(Base::cMatrix4<float>::translation(1, 2, 3));
  static_cast<cProbeNode*>(a)->boundsSet({{0, 0, 0}, {1, 1, 1}});
  scene->update();
  EXPECT_EQ(front->take(), (std::vector<std::string>{"moved A", "changed A"}));
  // take() has emptied the list and nothing has changed since, so an entry here would mean that
  // the last update left its change flags raised.
  scene->update();
  EXPECT_TRUE(front->take().empty());

  // A node goes from the indices when it is destroyed: by its own mask,
  // though its destructor can no longer ask for it.
  reverb->parentSet(nullptr);  // the last reference: destroyed here
  EXPECT_TRUE(audio->zones().empty());
  // Keeps the node alive through the detaching, unlike Reverb above. It is therefore
  // parentSet(nullptr) that takes it out of the index, not its destructor.
  cRefPtr<cNode> held(emitter);
  emitter->parentSet(nullptr);
  EXPECT_TRUE(audio->emitters().empty()) << "detached: left at once";
  scene->indexRemove(visibility);
  EXPECT_EQ(scene->indices().size(), 3u);
}

TEST_F(cSceneTest, RendererEventsReachEveryComponentOfTheApplicationsRenderer) {
  cRefPtr<Renderer::cRendererNull> renderer(new Renderer::cRendererNull);
  cRefPtr<Renderer::cRendererNull> stranger(new Renderer::cRendererNull);
  cTestServices services;
  services.renderer_ = renderer.get();
  auto* previous = cApplicationServices::install(&services);

  // A component whose restore makes another: the walk reaches it too.
  struct cMaker : cPlainComponent {
    using cPlainComponent::cPlainComponent;
    void restore(Renderer::cRenderer* r) override {
      cPlainComponent::restore(r);
      // Constructing the component appends it to the registry that is being walked. Once set,
      // `made` stops later restores from adding another, so the walk comes to an end.
      if (!made) made = new cPlainComponent("Made");
    }
    cRefPtr<cPlainComponent> made;
  };
  cRefPtr<cMaker> maker(new cMaker("Maker"));
  cRefPtr<cPlainComponent> plain(new cPlainComponent("Plain"));

  // Both renderers are of the same type, so only the object's identity tells them apart: the scene
  // compares the event's renderer with the one the application services give.
  stranger->restore();
  EXPECT_EQ(plain->restores, 0) << "not the application's renderer";
  Util::cEvent::find("Renderer.Restore")->fireEmpty();
  EXPECT_EQ(plain->restores, 0) << "no renderer at all";

  renderer->restore();
  EXPECT_EQ(plain->restores, 1);
  EXPECT_TRUE(world()->valid());
  ASSERT_TRUE(maker->made);
  EXPECT_EQ(maker->made->restores, 1) << "appended during the walk and validated by it";

  renderer->invalidate();
  EXPECT_FALSE(plain->valid());
  EXPECT_FALSE(world()->valid());
  // The count goes up again only because the invalidation came first; a component that is still
  // valid is not restored a second time.
  renderer->restore();
  EXPECT_EQ(plain->restores, 2);
  cApplicationServices::install(previous);
}

TEST_F(cSceneTest, UpdateFiresItsEventsAroundTheWorldUpdate) {
  std::vector<std::string> heard;
  struct cListener : Util::cAction {
    cListener(std::vector<std::string>& out, std::string tag) : out_(out), tag_(std::move(tag)) {}
    // The listeners live on the stack, so the release of the last counted reference must not
    // delete them.
    void destroy() override {}
    void execute(cRefPtr<Util::cContext>&, Util::cEvent*) override { out_.push_back(tag_); }
    std::vector<std::string>& out_;
    std::string tag_;
  };
  // All three write into the one vector, which records the order across the different events and
  // not just within each.
  cListener begin(heard, "UpdateBegin"), end(heard, "UpdateEnd"), root(heard, "Scene");
  cRefPtr<Util::cAction> b(&begin), e(&end), r(&root);
  sceneUpdateBeginEvent()->add(b, nullptr);
  sceneUpdateEndEvent()->add(e, nullptr);
  sceneEvent()->add(r, nullptr);

  struct cProbe : cNode {
    cProbe(std::vector<std::string>& out) : cNode("Probe"), out_(out) {}
    // Tells whether the node was already flagged as reached when its updateBegin() ran. The flag
    // has to be set before the call, or "missed" is recorded.
    void updateBegin(Base::tTime) override { out_.push_back(flags() & eFlagReached ? "reached" : "missed"); }
    std::vector<std::string>& out_;
  };
  cRefPtr<cProbe> probe(new cProbe(heard));
  probe->parentSet(world());
  scene->update();
  // The general scene event hears both specific ones, each time after their own listeners, hence
  // the "Scene" that follows "UpdateBegin" and "UpdateEnd". The node's update falls between the
  // two pairs.
  EXPECT_EQ(heard, (std::vector<std::string>{"UpdateBegin", "Scene", "reached", "UpdateEnd", "Scene"}));

  // The events outlast this test while the listeners and `heard` do not, so each listener is taken
  // off before they go out of scope.
  sceneUpdateBeginEvent()->remove(b);
  sceneUpdateEndEvent()->remove(e);
  sceneEvent()->remove(r);
}

TEST_F(cSceneTest, StreamsItsFieldsAndWorld) {
  make(world(), "Child")->transformSet(Base::cMatrix4<float>::translation(4, 5, 6));
  scene->worldTickSet(7);
  scene->metreSet(2.5f);
  scene->fpsSet(25);
  scene->nameSet("Saved");

  cTestFileVector file;
  {
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    // A second counted pointer to the fixture's scene is fine: the count is kept in the object, so
    // both pointers share it.
    cRefPtr<Util::cSerializable> object(scene.get());
    Util::serializeObjectWrite(*save, object);
  }
  // Saving has moved the file's one position forward, and loading starts from wherever it stands.
  // The save stream has already ended with its block, so the file is complete by now.
  file.position_ = 0;
  cRefPtr<Util::cSerializable> loaded;
  {
    std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
    Util::serializeObjectRead(*load, loaded);
  }
  auto* copy = dynamic_cast<cScene*>(loaded.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->name(), "Saved");
  EXPECT_EQ(copy->worldTick(), 7);
  EXPECT_EQ(copy->metre(), 2.5f);
  EXPECT_EQ(copy->fps(), 25u);
  cRefPtr<cNode> w = copy->world();
  ASSERT_TRUE(w);
  EXPECT_NE(w, world());
  ASSERT_EQ(w->children().size(), 1u);
  EXPECT_EQ(w->children()[0]->position(), (Base::cVector3<float>(4, 5, 6)));
  // The parent link must lead to the loaded World, not to the one that was saved, so the copy is a
  // tree of its own.
  EXPECT_EQ(w->children()[0]->parent(), w);
  EXPECT_EQ(cScene::current(), scene.get()) << "a loaded scene does not take over";
}

TEST_F(cSceneTest, UpdateWithoutWorldDoesNothing) {
  cTestFileVector file;
  {
    // A scene whose World cannot be made: its reference reads as null.
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    cRefPtr<Util::cSerializable> object(new cScene);
    Util::serializeObjectWrite(*save, object);
  }
  std::string bytes(file.bytes_.begin(), file.bytes_.end());
  const std::string dummy = "Serializable.Component.SceneComponent.Node.Dummy";
  const auto at = bytes.find(dummy);
  ASSERT_NE(at, std::string::npos);
  // Turns the type name into "Node.DummX", which names no known type, so the reference to World
  // reads as null. The length stays the same, so the data after the name keeps its place and the
  // scene itself still loads.
  bytes[at + dummy.size() - 1] = 'X';
  cTestFileVector damaged(bytes);
  cRefPtr<Util::cSerializable> loaded;
  std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &damaged));
  Util::serializeObjectRead(*load, loaded);
  auto* copy = dynamic_cast<cScene*>(loaded.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->world());
  // Nothing is checked afterwards: the test passes when the call returns without having touched
  // the missing World.
  copy->update();
}

TEST(SceneListing, Helpers) {
  EXPECT_EQ(stripSceneComponentPrefix(cNodeDummy::description_.fullName()), "Node.Dummy");
  EXPECT_EQ(stripSceneComponentPrefix("Serializable.Connection.Copy"), "Serializable.Connection.Copy");
  // The prefix is stripped only where a further part follows it. The bare type name comes back
  // whole and not as an empty string.
  EXPECT_EQ(stripSceneComponentPrefix("Serializable.Component.SceneComponent"), "Serializable.Component.SceneComponent");
  EXPECT_TRUE(hasPrefix("", "anything"));
  EXPECT_TRUE(hasPrefix("", ""));
  EXPECT_TRUE(hasPrefix("Node.", "Node.Dummy"));
  // The prefix comes first and the text second, and case counts. A prefix longer than the text, as
  // in the next line with its extra dot, does not match.
  EXPECT_FALSE(hasPrefix("node.", "Node.Dummy"));
  EXPECT_FALSE(hasPrefix("Node.Dummy.", "Node.Dummy"));
}

TEST(SceneTypes, CreatedByName) {
  struct tRow {
    const char* path;
    bool enabled;
    uint32_t mask;
  };
  // Holds the place of the current scene, so the scene made by name further down is a second one
  // and does not take over.
  cRefPtr<cScene> scene(new cScene);
  for (const tRow& row : {tRow{"Serializable.Component.SceneComponent.Node", false, 0x20u},
                          tRow{"Serializable.Component.SceneComponent.Node.Dummy", true, 0u}}) {
    cRefPtr<Util::cSerializable> made = Util::cSerializable::create(row.path);
    auto* node = dynamic_cast<cNode*>(made.get());
    ASSERT_NE(node, nullptr) << row.path;
    EXPECT_STREQ(node->name(), "");
    EXPECT_EQ(node->enabled(), row.enabled) << row.path;
    EXPECT_EQ(node->layerMask(), row.mask) << row.path;
  }
  cRefPtr<Util::cSerializable> made = Util::cSerializable::create("Serializable.Component.SceneComponent.Scene");
  ASSERT_TRUE(dynamic_cast<cScene*>(made.get()));
  EXPECT_EQ(cScene::current(), scene.get());
  made = Util::cSerializable::create("Serializable.Component.SceneComponent.Index.Visibility.Simple");
  auto* visibility = dynamic_cast<cIndexVisibility*>(made.get());
  ASSERT_NE(visibility, nullptr);
  EXPECT_STREQ(visibility->name(), "VisibiltySimple");
  EXPECT_EQ(visibility->layerMask_, 0x7fffu);
  made = Util::cSerializable::create("Serializable.Component.SceneComponent.Index.Audio.Simple");
  ASSERT_TRUE(dynamic_cast<cIndexAudioSimple*>(made.get()));
  // The mask shares no bit with the visibility index's 0x7fff, so a node with only audio bits,
  // such as 0x10000, reaches the audio index alone.
  EXPECT_EQ(dynamic_cast<cIndexAudioSimple*>(made.get())->layerMask_, 0x18000u);
  // The path without its last part names a kind of index, not one that can be made, so the result
  // is null.
  EXPECT_FALSE(Util::cSerializable::create("Serializable.Component.SceneComponent.Index.Visibility"));
}

}  // namespace
}  // namespace Tarnwick::Test
