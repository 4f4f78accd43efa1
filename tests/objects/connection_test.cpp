/*
 * Checks connections, which carry attribute values between components when a component is updated.
 * A connection sits in the list of the component it writes to, or of both sides when it runs both
 * ways; updating that component runs it, and a copying one first brings its source up to date.
 * Update times taken from a shared clock hold a source to one update a frame, so moving the clock
 * on is what starts a new round. The later tests save whole scenes and load them again, with
 * endpoints resolved to the loaded components and loops kept.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/system/clock.h"
#include "tests/support/debug_capture.h"
#include "tests/support/vector_file.h"
#include "tests/objects/test_components.h"
#include "util/system/stopwatch.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;
using Test::cTestLeaf;
using Test::cTestMiddle;
using Test::cTestRoot;
using Test::cTestSumAction;

namespace {

// Frames on a virtual clock: each frame moves the update clock on by 20 ms.
class Connections : public ::testing::Test {
 protected:
  Connections() {
    clock_.install();
    frame();
  }
  // Time first, then the tick, because updateClock() takes over the new time when it is ticked. A
  // source already stamped with the current time counts as up to date, so without a frame()
  // between two updates it is not updated again.
  void frame() {
    clock_.advanceMs(20);
    updateClock().tick();
  }
  // Looks only in the component's own list. A component without connections may have no list at
  // all, which counts as not listed.
  static bool listed(cComponent* component, cConnection* connection) {
    const cComponent::tConnectionList* list = component->connections();
    if (!list) return false;
    for (const cRefPtr<cConnection>& c : *list)
      if (c.get() == connection) return true;
    return false;
  }

  Platform::cVirtualClock clock_{5000000000ull};
};

TEST_F(Connections, CopyFollowsItsSourceOncePerFrame) {
  cRefPtr<cTestMiddle> timeline(new cTestMiddle("worldTimeline"));
  cRefPtr<cTestLeaf> world(new cTestLeaf("World"));
  // The first argument is the destination, the second the source. The destination's list holds a
  // counted reference and so owns the connection; the plain pointer here stays good as long as the
  // connection is listed.
  cConnectionCopy* copy = new cConnectionCopy(world->attributeValue(2), timeline->attributeValue("size"));
  EXPECT_TRUE(listed(world.get(), copy));
  EXPECT_FALSE(listed(timeline.get(), copy));
  EXPECT_EQ(copy->toString(), "ConnectionCopy(World.size <- worldTimeline.size)");
  // Bound values convert nothing: an Int source cannot feed a Float.
  new cConnectionCopy(world->attributeValue("scale"), timeline->attributeValue("size"));

  const int sizes[] = {10, 20, 30, 30, 7};
  for (int f = 0; f < 5; ++f) {
    frame();
    timeline->sizeSet(sizes[f]);
    world->update();
    EXPECT_EQ(world->size(), sizes[f]) << f;
    EXPECT_EQ(world->scale(), 1.0f);
    EXPECT_EQ(timeline->updates, f + 1);
    EXPECT_EQ(timeline->lastUpdateTime(), updateClock().time());
    // Again in the same frame: the source is current and is not updated.
    world->update();
    EXPECT_EQ(timeline->updates, f + 1);
  }
  // Two calls in each of five frames: the component's own update runs at every call, and only the
  // update of a source is held to once a frame.
  EXPECT_EQ(world->updates, 10);
  // A source updated earlier in the frame is not updated again.
  frame();
  timeline->update();
  world->update();
  // Five from the loop and one from the direct call: world's update found the timeline already
  // stamped for this frame and left it.
  EXPECT_EQ(timeline->updates, 6);
  EXPECT_EQ(world->previousTime.v + 20, world->lastUpdateTime().v);
}

TEST_F(Connections, CopyNewerSendsTheDestinationsValueBack) {
  // Endpoint 0's setter clamps to 0..100; the clamped value goes back.
  cRefPtr<cTestMiddle> a(new cTestMiddle("a"));
  cRefPtr<cValue> input = cValueOf<kValueInt, cValueNamed>::create("input", 0);
  cRefPtr<cConnectionCopyNewer> clamp(new cConnectionCopyNewer);
  clamp->values() = {a->attributeValue("size"), input};
  clamp->attach(true);
  EXPECT_EQ(clamp->toString(), "ConnectionCopyNewer(a.size <> input)");
  struct tFrame {
    int given;
    int result;  // both endpoints after the update
  };
  // 250 is cut to 100 by the setter and -3 is raised to 0, and in both cases the input takes on
  // the corrected value. The last 100 follows a result of 0, so it is a real change inside the
  // range.
  const tFrame frames[] = {{250, 100}, {42, 42}, {-3, 0}, {100, 100}};
  for (const tFrame& fr : frames) {
    frame();
    input->set(int32_t(fr.given));
    a->update();
    int32_t back = -1;
    input->get(back);
    EXPECT_EQ(a->size(), fr.result) << fr.given;
    EXPECT_EQ(back, fr.result) << fr.given;
  }

  // Between two components it is in both lists, and each side is brought
  // up to date once per frame although each runs the connection.
  cRefPtr<cTestMiddle> b(new cTestMiddle("b"));
  cRefPtr<cTestMiddle> c(new cTestMiddle("c"));
  cRefPtr<cConnectionCopyNewer> both(new cConnectionCopyNewer);
  both->values() = {b->attributeValue("scale"), c->attributeValue("scale")};
  both->attach(true);
  EXPECT_TRUE(listed(b.get(), both.get()));
  EXPECT_TRUE(listed(c.get(), both.get()));
  for (int f = 1; f <= 3; ++f) {
    frame();
    // c is written but b is updated, so the value has to be fetched across. On the way c is
    // updated too, and its list holds the same connection leading back to b; counts equal to f on
    // both show that this does not go round.
    c->scaleSet(float(f) * 1.5f);
    b->update();
    EXPECT_EQ(b->scale(), float(f) * 1.5f);
    EXPECT_EQ(c->updates, f);
    EXPECT_EQ(b->updates, f);
  }
}

TEST_F(Connections, ActionComputesTheDestinationFromItsArguments) {
  cRefPtr<cTestMiddle> x(new cTestMiddle("x"));
  cRefPtr<cTestMiddle> y(new cTestMiddle("y"));
  cRefPtr<cTestLeaf> sum(new cTestLeaf("sum"));
  cRefPtr<cTestSumAction> action(new cTestSumAction);
  cRefPtr<cConnectionAction> connection(new cConnectionAction);
  // Endpoint 0 receives the result and the others are the arguments, in order. sum's size is asked
  // for by number because its leaf class hides the name with a read-only attribute.
  connection->values() = {sum->attributeValue(2), x->attributeValue("size"), y->attributeValue("size")};
  connection->actionSet(action);
  connection->attach(true);
  EXPECT_TRUE(listed(sum.get(), connection.get()));
  EXPECT_FALSE(listed(x.get(), connection.get()));
  EXPECT_EQ(connection->toString(), "ConnectionAction(sum.size)");

  // Two inputs and the expected size. 90 + 90 = 180 ends as 100, because the result goes through
  // the clamping setter.
  const int inputs[][3] = {{1, 2, 3}, {40, 2, 42}, {90, 90, 100}};
  for (const auto& in : inputs) {
    frame();
    x->sizeSet(in[0]);
    y->sizeSet(in[1]);
    sum->update();
    EXPECT_EQ(sum->size(), in[2]);
    EXPECT_EQ(action->lastArgumentCount, 2);
    EXPECT_EQ(action->lastFrom, connectionActionEvent());
  }
  EXPECT_EQ(cEvent::find("ConnectionAction"), connectionActionEvent());
  // Arguments are read as they are: their components are not updated.
  EXPECT_EQ(x->updates, 0);

  // An action that leaves no result changes nothing.
  connection->actionSet(new cActionPrint("quiet"));
  frame();
  x->sizeSet(1);
  sum->update();
  // x is now 1 and y still 90, so a computed sum would be 91; the 100 is what the last summing run
  // left.
  EXPECT_EQ(sum->size(), 100);
}

TEST_F(Connections, IncompleteConnectionsDoNothing) {
  cRefPtr<cTestMiddle> m(new cTestMiddle("m"));
  m->sizeSet(5);
  cRefPtr<cConnectionCopy> empty(new cConnectionCopy);
  cRefPtr<cConnectionCopy> half(new cConnectionCopy(m->attributeValue("size"), nullptr));
  cRefPtr<cConnectionCopyNewer> newer(new cConnectionCopyNewer);
  cRefPtr<cConnectionAction> noAction(new cConnectionAction);
  noAction->values() = {m->attributeValue("size")};
  cRefPtr<cConnectionReference> reference(new cConnectionReference);
  // The braces need one element type, so each pointer is cast to the common base. update() is
  // called directly because some of these connections were never attached and are in no list that
  // would run them.
  for (cConnection* c : {static_cast<cConnection*>(empty.get()), static_cast<cConnection*>(half.get()),
                         static_cast<cConnection*>(newer.get()), static_cast<cConnection*>(noAction.get()),
                         static_cast<cConnection*>(reference.get())})
    c->update();
  EXPECT_EQ(m->size(), 5);
  EXPECT_EQ(empty->toString(), "ConnectionCopy(<NULL> <- <NULL>)");
  EXPECT_EQ(half->toString(), "ConnectionCopy(m.size <- <NULL>)");
  EXPECT_EQ(newer->toString(), "ConnectionCopyNewer(<NULL> <> <NULL>)");
  EXPECT_EQ(noAction->toString(), "ConnectionAction(m.size)");
  reference->values() = {m->attributeValue("size"), nullptr, cValueOf<kValueInt, cValueNamed>::create("free", 1)};
  EXPECT_EQ(reference->toString(), "ConnectionReference(m.size, <NULL>, free)");
  EXPECT_EQ(reference->toString().find("ConnectionReference("), 0u);
}

TEST_F(Connections, DetachedConnectionStaysListedAndBlockingStopsConnections) {
  cRefPtr<cTestMiddle> src(new cTestMiddle("src"));
  cRefPtr<cTestMiddle> dst(new cTestMiddle("dst"));
  cConnectionCopy* copy = new cConnectionCopy(dst->attributeValue("size"), src->attributeValue("size"));
  // Neither this nor connectionRemove() takes the connection out of dst's list. The plain pointer
  // therefore stays good, and the next update still copies the 8.
  copy->detach();
  dst->connectionRemove(copy);
  EXPECT_TRUE(listed(dst.get(), copy));
  frame();
  src->sizeSet(8);
  dst->update();
  EXPECT_EQ(dst->size(), 8);

  // While blocked, dst skips its connections altogether, so not even their source is updated: src
  // stays at the one update from the frame before.
  dst->connectionsBlockedSet(1);
  frame();
  src->sizeSet(9);
  dst->update();
  EXPECT_EQ(dst->size(), 8);
  EXPECT_EQ(src->updates, 1);
  // The time is still stamped and the component still updates itself.
  EXPECT_EQ(dst->lastUpdateTime(), updateClock().time());
  EXPECT_EQ(dst->updates, 2);
}

// --- Stream forms ------------------------------------------------------------------

struct tScene {
  cRefPtr<cTestLeaf> world;
  cRefPtr<cTestMiddle> timeline;
  cRefPtr<cTestMiddle> other;

  // One function for both directions: the stream decides whether the pointers are written or
  // filled, so saving and loading cannot differ in their order. A pointer may be null.
  cStream& serialize(cStream& stream) {
    serializeRef(stream, world);
    serializeRef(stream, timeline);
    return serializeRef(stream, other);
  }
};

std::vector<uint8_t> save(tScene& scene) {
  Tarnwick::Test::cTestFileVector file;
  std::unique_ptr<cStream> stream(cStream::create(cStream::eSave, &file));
  scene.serialize(*stream);
  return file.bytes_;
}

void load(const std::vector<uint8_t>& bytes, tScene& scene) {
  Tarnwick::Test::cTestFileVector file(bytes);
  std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, &file));
  scene.serialize(*stream);
  EXPECT_TRUE(file.eof());
}

// Type names are stored as plain text, so a byte search finds them. The bytes are unsigned and
// char may not be, which makes no difference for the ASCII names searched here.
bool contains(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST_F(Connections, SaveAndLoadWithTheirEndpointsResolved) {
  // world: copy of the timeline's scale. other: copy-newer of labels (also
  // in the timeline's list), an action summing the timeline's size twice,
  // and a reference connection.
  tScene scene{new cTestLeaf("World"), new cTestMiddle("worldTimeline"), new cTestMiddle("other")};
  new cConnectionCopy(scene.world->attributeValue("scale"), scene.timeline->attributeValue("scale"));
  cRefPtr<cConnectionCopyNewer> newer(new cConnectionCopyNewer);
  // other's list fills in the order newer, action, reference, and the checks after loading rely on
  // finding them at positions 0, 1 and 2.
  newer->values() = {scene.other->attributeValue("label"), scene.timeline->attributeValue("label")};
  newer->attach(true);
  cRefPtr<cConnectionAction> action(new cConnectionAction);
  action->values() = {scene.other->attributeValue("size"), scene.timeline->attributeValue("size"),
                      scene.timeline->attributeValue("size")};
  action->actionSet(new cTestSumAction);
  action->attach(true);
  cRefPtr<cConnectionReference> reference(new cConnectionReference);
  reference->values() = {scene.timeline->attributeValue("label")};
  reference->owner() = scene.world;
  reference->components() = {scene.timeline, scene.other};
  // Added by hand, because its only endpoint belongs to the timeline and it is to be listed in
  // other. The scene is then saved while the loop between the two is still whole.
  scene.other->connectionAdd(reference.get());
  const std::vector<uint8_t> bytes = save(scene);
  // The reference connection holds its components: break that cycle.
  reference->owner() = nullptr;
  reference->components().clear();

  for (const char* name : {"Serializable.Component.TestRoot.TestMiddle.TestLeaf", "Serializable.Connection.Copy",
                           "Serializable.Connection.CopyNewer", "Serializable.Connection.Action",
                           "Serializable.Connection.Reference", "Serializable.Value.Attribute.Float",
                           "Serializable.Value.Attribute.Int", "Serializable.Value.Attribute.String",
                           "Serializable.Action.TestSum"})
    EXPECT_TRUE(contains(bytes, name)) << name;

  tScene loaded;
  Tarnwick::Test::cDebugCapture log;
  load(bytes, loaded);
  ASSERT_NE(loaded.world, nullptr);
  ASSERT_NE(loaded.timeline, nullptr);
  ASSERT_NE(loaded.other, nullptr);
  EXPECT_STREQ(loaded.world->name(), "World");

  ASSERT_NE(loaded.world->connections(), nullptr);
  ASSERT_EQ(loaded.world->connections()->size(), 1u);
  // A component that had connections comes back with this second list as well, though empty; one
  // without connections gets neither list.
  ASSERT_NE(loaded.world->connectionGarbage(), nullptr);
  EXPECT_TRUE(loaded.world->connectionGarbage()->empty());
  auto* copy = dynamic_cast<cConnectionCopy*>((*loaded.world->connections())[0].get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->toString(), "ConnectionCopy(World.scale <- worldTimeline.scale)");
  EXPECT_EQ(copy->values()[0]->object(), loaded.world.get());
  EXPECT_EQ(copy->values()[1]->object(), loaded.timeline.get());
  // A loaded endpoint is the component's own bound value, not a copy.
  EXPECT_EQ(copy->values()[0].get(), loaded.world->attributeValue("scale").get());

  // The copy-newer connection is in both of its components' lists.
  ASSERT_NE(loaded.timeline->connections(), nullptr);
  ASSERT_EQ(loaded.timeline->connections()->size(), 1u);
  ASSERT_EQ(loaded.other->connections()->size(), 3u);
  EXPECT_EQ((*loaded.timeline->connections())[0].get(), (*loaded.other->connections())[0].get());
  auto* sum = dynamic_cast<cConnectionAction*>((*loaded.other->connections())[1].get());
  ASSERT_NE(sum, nullptr);
  ASSERT_EQ(sum->values().size(), 3u);
  EXPECT_EQ(sum->values()[0]->object(), loaded.other.get());
  // The timeline's size was given twice as an argument, and a bound value is shared while held, so
  // both places hold one object.
  EXPECT_EQ(sum->values()[2].get(), sum->values()[1].get());
  EXPECT_NE(dynamic_cast<cTestSumAction*>(sum->action().get()), nullptr);
  auto* ref = dynamic_cast<cConnectionReference*>((*loaded.other->connections())[2].get());
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->owner().get(), loaded.world.get());
  ASSERT_EQ(ref->components().size(), 2u);
  EXPECT_EQ(ref->components()[0].get(), loaded.timeline.get());
  // "other" holds the connection in its list, and the connection "other":
  // the loop comes back as it was.
  EXPECT_EQ(ref->components()[1].get(), loaded.other.get());
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(ref->toString(), "ConnectionReference(worldTimeline.label)");

  // The loaded connections run and follow the loaded timeline.
  for (int v : {3, 6, 9}) {
    frame();
    loaded.timeline->scaleSet(float(v) / 2);
    loaded.timeline->sizeSet(v);
    loaded.timeline->labelSet("frame " + std::to_string(v));
    loaded.world->update();
    loaded.other->update();
    EXPECT_EQ(loaded.world->scale(), float(v) / 2);
    EXPECT_EQ(loaded.other->size(), 2 * v);
    EXPECT_EQ(loaded.other->label(), "frame " + std::to_string(v));
    // This comes to v / 3, that is 1, 2 and 3: world and other both pull on the timeline in each
    // frame, yet it is updated only once.
    EXPECT_EQ(loaded.timeline->updates, 1 + v / 3 - 1);
  }
  // Let go of, the loop goes with what it holds.
  serializeLoopsRelease(std::move(loaded.world), std::move(loaded.timeline), std::move(loaded.other));
}

TEST_F(Connections, ComponentWithoutListsLoadsWithout) {
  tScene scene{new cTestLeaf("World"), new cTestMiddle("t"), nullptr};
  const std::vector<uint8_t> bytes = save(scene);
  tScene loaded{nullptr, nullptr, new cTestMiddle("replaced")};
  load(bytes, loaded);
  ASSERT_NE(loaded.world, nullptr);
  EXPECT_EQ(loaded.world->connections(), nullptr);
  EXPECT_EQ(loaded.world->connectionGarbage(), nullptr);
  EXPECT_EQ(loaded.other, nullptr);
}

TEST_F(Connections, DetachedBoundValueLoadsAsNull) {
  cRefPtr<cValue> orphan;
  {
    cRefPtr<cTestMiddle> gone(new cTestMiddle("gone"));
    orphan = gone->attributeValue("size");
  }
  // The destination has lost its component, so on loading there is nothing to resolve it by and it
  // becomes null. Its place is kept, so the source, a plain value stored with its content, is
  // still endpoint 1.
  cRefPtr<cConnectionCopy> copy(new cConnectionCopy(orphan, cValueOf<kValueInt>::create(4)));
  Tarnwick::Test::cTestFileVector file;
  {
    std::unique_ptr<cStream> stream(cStream::create(cStream::eSave, &file));
    serializeRef(*stream, copy);
  }
  file.position_ = 0;
  cRefPtr<cConnectionCopy> loaded;
  {
    std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, &file));
    serializeRef(*stream, loaded);
  }
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->values().size(), 2u);
  EXPECT_EQ(loaded->values()[0], nullptr);
  int32_t i = 0;
  EXPECT_TRUE(loaded->values()[1]->get(i));
  EXPECT_EQ(i, 4);
}

// Every cut of a saved scene fails cleanly with the file's exception.
TEST_F(Connections, TruncatedSceneRaisesWithoutDamage) {
  tScene scene{new cTestLeaf("World"), new cTestMiddle("worldTimeline"), new cTestMiddle("other")};
  new cConnectionCopy(scene.world->attributeValue("scale"), scene.timeline->attributeValue("size"));
  cRefPtr<cConnectionAction> action(new cConnectionAction);
  action->values() = {scene.world->attributeValue(2), scene.other->attributeValue("size")};
  action->actionSet(new cTestSumAction);
  action->attach(true);
  const std::vector<uint8_t> bytes = save(scene);
  // From no bytes at all up to one short of the whole; the full length is left out because it
  // would load.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Tarnwick::Test::cTestFileVector file(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
    std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, &file));
    // Fresh for each cut, and declared after the stream, so that whatever was partly loaded is
    // released before the stream and the file go.
    tScene loaded;
    EXPECT_THROW(loaded.serialize(*stream), cFileException) << cut;
  }
}

}  // namespace
