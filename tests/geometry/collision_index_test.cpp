// Collision, pick and trigger nodes over real geometry, their events, and
// the simple spatial indices: what each collects, the same-id rules, the
// queries and their records, and collision picks through the view when the
// controller asks for all geometry.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "scene/core/application_services.h"
#include "scene/geometry/index_simple.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/render/view.h"
#include "tests/geometry/mesh_fixture.h"
#include "tests/geometry/square_fixture.h"
#include "tests/support/vector_file.h"
#include "util/event/action.h"
#include "util/stream/stream.h"

namespace Tarnwick::Test {
namespace {

using Base::cRay;
using Base::cSphere;
using Scene::cIndexAudioSimple;
using Scene::cIndexCollisionSimple;
using Scene::cIndexFilter;
using Scene::cIndexVisibilitySimple;
using Scene::cMaterial;
using Scene::cNode;
using Scene::cNodeCollision;
using Scene::cNodeGeometry;
using Scene::cNodePick;
using Scene::cNodeTrigger;
using Scene::tFace;
using Scene::tRayHit;
using Scene::tSphereContact;
using Scene::tSphereQuery;
using namespace Util;
using tV = cVector3<float>;

// In queries t is a limit as well as a result: a node counts only if it is hit before the t
// already recorded. Starting at 1 admits the whole ray and nothing beyond its end.
tRayHit freshHit() {
  tRayHit hit;
  hit.t = 1.0f;
  return hit;
}

// Contact distances are measured in sphere radii, so 1 stands for the sphere's surface and a face
// counts when it lies nearer to the centre than that.
tSphereContact freshContact() {
  tSphereContact contact;
  contact.distance = 1.0f;
  return contact;
}

// The height at t is 10 - 20t, so a square at z = 0 is hit at t = 0.5 and one at z = 2 at t = 0.4;
// the expected values below rest on this.
const cRay<float> kDown({0.25f, 0.5f, 10.0f}, {0, 0, -20.0f});

// A node of a chosen layer mask, and one of another size, so that it never
// takes the memory of a node just freed.
class cMasked : public cNode {
 public:
  explicit cMasked(uint32_t mask) : cNode("Masked"), mask_(mask) {}
  uint32_t layerMask() const override { return mask_; }
  uint32_t mask_;
};
class cMaskedLarge : public cMasked {
 public:
  using cMasked::cMasked;
  // Makes the object larger than a cMasked, which lets a test tell a new node from a dead one by
  // address alone.
  char padding[512] = {};
};

class Collision : public MeshTest {};

TEST_F(Collision, TypesLayersAndFirstState) {
  struct tCase {
    const char* type;
    uint32_t mask;
    bool enabled;
  } const cases[] = {
      {"Serializable.Component.SceneComponent.Node.Collision", 0x80000, false},
      {"Serializable.Component.SceneComponent.Node.Collision.NodePick", 0x20000, true},
      {"Serializable.Component.SceneComponent.Node.Collision.Trigger", 0x40000, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.type);
    cSerializableDescription* description = cSerializableRegistry::instance().find(c.type);
    ASSERT_NE(description, nullptr);
    ASSERT_NE(description->createFunction(), nullptr);
    // The smart pointer keeps the object alive while the raw pointer from the cast is in use. The
    // cast succeeds for all three types because pick and trigger nodes derive from the collision
    // node.
    cRefPtr<cSerializable> made = description->createFunction()();
    auto* node = dynamic_cast<cNodeCollision*>(made.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->layerMask(), c.mask);
    EXPECT_EQ(node->enabled(), c.enabled);
    EXPECT_STREQ(node->name(), "");
    EXPECT_EQ(node->node(), nullptr);
  }
}

TEST_F(Collision, OnlyAnEnabledNodeWrappingSomethingIsHitAndItClaimsTheHit) {
  cRefPtr<cNodeGeometry> square = squareAt(0.0f);
  cRefPtr<cNodeCollision> collision(new cNodeCollision("Wall"));
  cRefPtr<cNodePick> pick(new cNodePick("Button"));
  cRefPtr<cNodeTrigger> trigger(new cNodeTrigger("Gate"));
  // The centre is 0.5 above the square and the radius is 1, which gives the contact distance 0.5 /
  // 1 = 0.5 expected at the end of the loop.
  const tSphereQuery sphere{tV(0, 0, 0.5f), 1.0f, false, tV(0, 0, 0)};
  const cSphere<float> ball(sphere.centre, sphere.radius);

  // The casts give the list one element type; without them it could not be deduced from three
  // different pointer types.
  for (cNodeCollision* node : {collision.get(), static_cast<cNodeCollision*>(pick.get()),
                               static_cast<cNodeCollision*>(trigger.get())}) {
    SCOPED_TRACE(node->name());
    // Enabled before anything is wrapped, so the two refusals that follow can only come from the
    // missing node.
    node->enable();
    tRayHit hit = freshHit();
    tSphereContact contact = freshContact();
    EXPECT_FALSE(node->pick(kDown, hit)) << "wrapping nothing";
    EXPECT_FALSE(node->collide(ball, contact));

    node->nodeSet(square);
    node->disable();
    // Asking the square directly shows that the ray does reach it, so the refusal by the disabled
    // node has no other cause.
    EXPECT_TRUE(square->pick(kDown, hit));
    // The direct pick has lowered t to 0.5. The record must start over, or the next refusal could
    // merely mean that nothing nearer was found.
    hit = freshHit();
    EXPECT_FALSE(node->pick(kDown, hit)) << "disabled, though the geometry is hit";
    EXPECT_FALSE(node->collide(ball, contact));

    node->enable();
    ASSERT_TRUE(node->pick(kDown, hit));
    // The wrapper puts itself in the record in place of the square, so callers learn which
    // collision node was hit and can get the geometry from its node().
    EXPECT_EQ(hit.node, node);
    EXPECT_FLOAT_EQ(hit.t, 0.5f);
    ASSERT_TRUE(node->collide(ball, contact));
    EXPECT_EQ(contact.node, node);
    EXPECT_FLOAT_EQ(contact.distance, 0.5f);
  }

  // Wrapping itself, or a group holding itself, answers no instead of
  // asking for ever.
  collision->nodeSet(collision);
  // The node is still enabled from the loop, so a refusal here is due to the self-wrapping and not
  // to its state.
  tRayHit hit = freshHit();
  EXPECT_FALSE(collision->pick(kDown, hit));
  // A node holds a counted reference to what it wraps. Wrapping itself is therefore a cycle, which
  // has to be broken by hand or the node would not be freed.
  collision->nodeSet(nullptr);
}

// Counts its runs.
class cCount : public cAction {
 public:
  void execute(cRefPtr<cContext>&, cEvent*) override { ++runs; }
  int runs = 0;
};

TEST_F(Collision, EventsNamedAfterTheNodeBubbleToTheirRoots) {
  cRefPtr<cNodePick> door(new cNodePick("Door"));
  cGlobalIndex<cEvent>* events = cGlobalIndex<cEvent>::instance();
  ASSERT_NE(events, nullptr);
  // A pick node has two families of three events, one under each root. The full name is the root,
  // the node's name and, for the finer events, On or Off.
  EXPECT_EQ(events->find("CollisionRoot.Door"), door->eventCollision());
  EXPECT_EQ(events->find("CollisionRoot.Door.On"), door->eventCollisionOn());
  EXPECT_EQ(events->find("CollisionRoot.Door.Off"), door->eventCollisionOff());
  EXPECT_EQ(events->find("PickRoot.Door"), door->eventPick());
  EXPECT_EQ(events->find("PickRoot.Door.On"), door->eventPickOn());
  EXPECT_EQ(events->find("PickRoot.Door.Off"), door->eventPickOff());

  // Each counter is held twice: the typed pointer reads runs, and the cAction pointer below is
  // what gets added to and removed from the events.
  cRefPtr<cCount> own(new cCount), root(new cCount), pickRoot(new cCount);
  cRefPtr<cAction> a(own), b(root), c(pickRoot);
  door->eventCollision()->add(a, nullptr);
  events->find("CollisionRoot")->add(b, nullptr);
  events->find("PickRoot")->add(c, nullptr);
  door->eventCollisionOn()->fireEmpty();
  door->eventCollisionOff()->fireEmpty();
  door->eventPickOn()->fireEmpty();
  // On and Off each pass through the door's own collision event and then the root, giving 2 and 2.
  // The pick event climbs to the other root only, which gives 1.
  EXPECT_EQ(own->runs, 2);
  EXPECT_EQ(root->runs, 2);
  EXPECT_EQ(pickRoot->runs, 1);
  // The roots are shared by every node whose events bubble to them, so a counter left here would
  // also run for events of other nodes.
  events->find("CollisionRoot")->remove(b);
  events->find("PickRoot")->remove(c);

  // A second node of the same name shares the full names; its death leaves
  // the first's entries in place.
  {
    cRefPtr<cNodeCollision> twin(new cNodeCollision("Door"));
    // The first holder of a name keeps it: the twin's events exist, but a lookup still leads to
    // the door's.
    EXPECT_EQ(events->find("CollisionRoot.Door"), door->eventCollision());
  }
  EXPECT_EQ(events->find("CollisionRoot.Door.On"), door->eventCollisionOn());

  // A stored node comes back with its events under their names.
  door->eventCollision()->remove(a);
  cTestFileVector file;
  door->nodeSet(squareAt(0.0f));
  {
    // The saving stream ends with this block, before the same file is rewound and read.
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    serializeObjectWrite(*save, cRefPtr<cSerializable>(door.get()));
  }
  // The door must be gone before loading. Since the first holder keeps a name, the loaded node's
  // events could not be found under these names while the door lived.
  door.reset();
  EXPECT_EQ(events->find("PickRoot.Door.On"), nullptr);
  file.position_ = 0;
  std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
  cRefPtr<cSerializable> object;
  serializeObjectRead(*load, object);
  // The object is read through the base pointer, so this cast also proves that the stream restored
  // the concrete type.
  auto* loaded = dynamic_cast<cNodePick*>(object.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(dynamic_cast<cNodeGeometry*>(loaded->node().get()), nullptr);
  EXPECT_EQ(events->find("CollisionRoot.Door.Off"), loaded->eventCollisionOff());
  EXPECT_EQ(events->find("PickRoot.Door.On"), loaded->eventPickOn());
}

class Indices : public MeshTest {};

// The rules by which each index takes nodes, one row per offered node.
TEST_F(Indices, WhatEachIndexCollects) {
  cIndexVisibilitySimple visibility;
  // None of the masks offered below contains 0x80000, yet each node is expected in this index: the
  // mask given here does not filter what nodeAdd takes.
  cIndexCollisionSimple collision("IndexCollision", 0x80000);
  cIndexAudioSimple audio;
  struct tCase {
    uint32_t mask;
    bool visible, zone, emitter;
  } const cases[] = {
      {0x20, true, false, false},          // plain geometry
      {0x2000, false, false, false},       // a camera
      {0x4000 | 0x20, false, false, false},  // a light
      {0x8000, true, true, false},         // a reverb zone
      {0x10000, true, false, true},        // an emitter
      {0x18000, true, true, false},        // both: a zone only
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.mask);
    cRefPtr<cNode> node(new cMasked(c.mask));
    visibility.nodeAdd(node);
    collision.nodeAdd(node);
    audio.nodeAdd(node);
    // The visibility index is an array with the node's id as the slot number. A node it refused
    // may have an id past the end, hence the size check before the slot is read.
    const auto id = size_t(node->id());
    EXPECT_EQ(id < visibility.nodes().size() && visibility.nodes()[id] == node.get(), c.visible);
    EXPECT_EQ(audio.zones().count(node->id()) == 1, c.zone);
    EXPECT_EQ(audio.emitters().count(node->id()) == 1, c.emitter);
    ASSERT_FALSE(collision.nodes().empty());
    EXPECT_EQ(collision.nodes().back().second, node.get()) << "the scene chooses; the index takes what it is given";
    // The indices keep plain pointers, so each node is taken out while it is still alive; it dies
    // at the end of this pass.
    visibility.nodeRemove(node.get());
    collision.nodeRemove(node.get());
    audio.nodeRemove(node.get());
    EXPECT_TRUE(collision.nodes().empty());
    EXPECT_TRUE(audio.zones().empty() && audio.emitters().empty());
  }
  // Removal empties a slot but does not shorten the array, so the length stays while every slot is
  // null.
  const size_t length = visibility.nodes().size();
  for (cNode* slot : visibility.nodes()) EXPECT_EQ(slot, nullptr);

  // A node beyond the array leaves it as it is.
  std::vector<cRefPtr<cNode>> more;
  while (size_t(cNode::peek()) < length + 3) more.emplace_back(new cMasked(0x20));
  // peek() tells the next id to be given out. With a length of 10, the loop above makes nodes
  // until that id is at least 13, so this node has no slot.
  cRefPtr<cNode> beyond(new cMasked(0x20));
  visibility.nodeRemove(beyond.get());
  EXPECT_EQ(visibility.nodes().size(), length);
}

TEST_F(Indices, ANodeTakingAnIdStillHeldKeepsItOnlyInVisibility) {
  cIndexVisibilitySimple visibility;
  cIndexCollisionSimple collision("IndexCollision", 0x80000);
  cIndexAudioSimple audio;
  // The first holder of the id dies without leaving these indices, which
  // no scene lists; they never look at it again.
  cRefPtr<cNode> first(new cMasked(0x8000));
  // Copied now because the node is gone by the time the id is needed.
  const int32_t id = first->id();
  visibility.nodeAdd(first);
  collision.nodeAdd(first);
  audio.nodeAdd(first);
  // Kept for comparing addresses only; it must not be dereferenced after the reset.
  const cNode* gone = first.get();
  first.reset();
  // The fillers stay alive to keep their ids occupied, until the id freed by the first node is the
  // next one to be given out.
  std::vector<cRefPtr<cNode>> fillers;
  while (cNode::peek() != id) fillers.emplace_back(new cNode("Filler"));
  cRefPtr<cNode> second(new cMaskedLarge(0x8000));
  ASSERT_EQ(second->id(), id);
  ASSERT_NE(second.get(), gone);

  visibility.nodeAdd(second);
  collision.nodeAdd(second);
  audio.nodeAdd(second);
  // Adding writes straight into the id's slot, so the newcomer replaces the old pointer. The other
  // two indices look for the id first and drop the newcomer if it is present, which is why the
  // collision list still has one entry.
  EXPECT_EQ(visibility.nodes()[size_t(id)], second.get()) << "the later node";
  ASSERT_EQ(collision.nodes().size(), 1u);
  EXPECT_EQ(collision.nodes()[0].second, gone) << "the earlier node";
  EXPECT_EQ(audio.zones().at(id), gone);
}

// Rejects one node.
class cAllBut : public cIndexFilter {
 public:
  explicit cAllBut(cNode* node) : node_(node) {}
  bool accept(cNode* node) override { return node != node_; }
  cNode* node_;
};

TEST_F(Indices, QueriesReportTheNearestNode) {
  cRefPtr<cNodeGeometry> low = squareAt(0.0f, "Low"), high = squareAt(2.0f, "High");
  cRefPtr<cNodeCollision> lowWall(new cNodeCollision("LowWall")), highWall(new cNodeCollision("HighWall"));
  lowWall->nodeSet(low);
  highWall->nodeSet(high);
  lowWall->enable();
  highWall->enable();

  cIndexVisibilitySimple visibility;
  cIndexCollisionSimple collision("IndexCollision", 0x80000);
  tRayHit hit = freshHit();
  tSphereContact contact = freshContact();
  // 1.2 above the low square and 0.8 under the high one, radius 1.5.
  const tSphereQuery sphere{tV(0, 0, 1.2f), 1.5f, false, tV(0, 0, 0)};
  EXPECT_FALSE(visibility.pick(kDown, hit));
  EXPECT_FALSE(collision.pick(kDown, hit));
  // A marker that a failed query must leave alone; with a null node the check below could not tell
  // an untouched record from a cleared one.
  contact.node = low.get();
  EXPECT_FALSE(collision.collide(sphere, contact));
  EXPECT_EQ(contact.node, low.get()) << "the record is as it was given";
  EXPECT_FLOAT_EQ(contact.distance, 1.0f);
  contact = freshContact();

  for (const cRefPtr<cNodeGeometry>& n : {low, high}) visibility.nodeAdd(n);
  for (const cRefPtr<cNodeCollision>& n : {lowWall, highWall}) collision.nodeAdd(n);

  // Down from above: the high square is nearer whichever id is lower.
  ASSERT_TRUE(visibility.pick(kDown, hit));
  EXPECT_EQ(hit.node, high.get());
  EXPECT_FLOAT_EQ(hit.t, 0.4f);
  hit = freshHit();
  ASSERT_TRUE(collision.pick(kDown, hit));
  EXPECT_EQ(hit.node, highWall.get());
  hit = freshHit();
  // The filter is asked about the nodes held by the index, so it has to name the wall; naming the
  // square inside would reject nothing.
  cAllBut noHigh(highWall.get());
  ASSERT_TRUE(collision.pick(kDown, hit, &noHigh));
  EXPECT_EQ(hit.node, lowWall.get());
  EXPECT_FLOAT_EQ(hit.t, 0.5f);

  // Both squares touch the sphere; the high one is nearer, in radius units.
  ASSERT_TRUE(collision.collide(sphere, contact));
  EXPECT_EQ(contact.node, highWall.get());
  // The high square is at 0.8 / 1.5 = 0.533 and the low one at 1.2 / 1.5 = 0.8. Both are below 1,
  // so both touch and the smaller wins.
  EXPECT_NEAR(contact.distance, 0.8f / 1.5f, 1e-6f);
  EXPECT_NEAR(contact.point.z, 2.0f, 1e-6f);
  EXPECT_NEAR(contact.normal.z, 1.0f, 1e-6f) << "the face's own normal, whichever side";
  contact = freshContact();
  ASSERT_TRUE(visibility.collide(sphere, contact));
  // This index holds the squares themselves, so the geometry is reported and not its wall.
  EXPECT_EQ(contact.node, high.get());
}

// An application whose controller asks for all geometry.
class cAllGeometry : public Scene::cApplicationServices {
 public:
  // Keeps plain pointers, so the view and the proxy must outlive this object. The services
  // installed before are remembered and put back by the destructor, so nested instances must end
  // in reverse order.
  cAllGeometry(Scene::cView* view, cNodeCollision* proxy) : view_(view), proxy_(proxy) {
    previous_ = install(this);
  }
  ~cAllGeometry() override { install(previous_); }
  Scene::cView* currentView() override { return view_; }
  bool collisionGeometryAll() override { return true; }
  cNodeCollision* collideAllProxy() override { return proxy_; }

 private:
  Scene::cView* view_;
  cNodeCollision* proxy_;
  cApplicationServices* previous_;
};

// Hit by every ray, at a third of it.
class cEverywhere : public cNode {
 public:
  cEverywhere() : cNode("Everywhere") {}
  bool pick(const cRay<float>&, tRayHit& hit) override {
    // Gives way to a nearer hit already recorded. Only t is set here; filling in the node is left
    // to the caller, as the last test checks.
    if (hit.t < 0.3f) return false;
    hit.t = 0.3f;
    return true;
  }
};

TEST_F(Indices, CollisionPicksThroughTheViewReportTheProxy) {
  cRefPtr<Scene::cView> view(new Scene::cView("View"));
  auto* visibility = dynamic_cast<cIndexVisibilitySimple*>(view->visibilityIndex().get());
  ASSERT_NE(visibility, nullptr);
  cRefPtr<cNodeCollision> proxy(new cNodeCollision("collide all proxy"));
  // Declared after the view and the proxy, and so destroyed before them.
  cAllGeometry application(view.get(), proxy.get());

  cRefPtr<cNodeGeometry> square = squareAt(0.0f);
  visibility->nodeAdd(square);
  // Left empty on purpose: a hit reported by this index can only have come through the view.
  cIndexCollisionSimple collision("IndexCollision", 0x80000);
  cAllBut nothing(square.get());
  tRayHit hit = freshHit();
  ASSERT_TRUE(collision.pick(kDown, hit, &nothing)) << "the filter is not used";
  EXPECT_EQ(hit.node, proxy.get());
  // The pick makes the proxy wrap the geometry it found, so the caller can reach the square
  // through it. The proxy was not enabled here and is reported all the same.
  EXPECT_EQ(proxy->node().get(), square.get());
  EXPECT_FLOAT_EQ(hit.t, 0.5f);

  // Something that is no geometry is nearer: no hit, though the view's
  // pick found one.
  cRefPtr<cNode> everywhere(new cEverywhere);
  visibility->nodeAdd(everywhere);
  hit = freshHit();
  // The nearer node at 0.3 hides the square at 0.5. The record keeps what the view's pick wrote,
  // so callers must go by the return value and not by hit.node.
  EXPECT_FALSE(collision.pick(kDown, hit));
  EXPECT_EQ(hit.node, everywhere.get());
  EXPECT_FLOAT_EQ(hit.t, 0.3f);
}

}  // namespace
}  // namespace Tarnwick::Test
