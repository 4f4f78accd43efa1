/*
 * Checks how components expose their attributes, using a chain of three test classes that each add
 * their own. A number or a name leads to an attribute's static description, and through it a
 * component hands out bound values and actions that read, write or run the live object, and events
 * to listen to. Bound objects are shared while held, do not keep their component alive and stay
 * behind detached once it is gone. The later tests cover the registry of type names and the stream
 * form, where a bound value loads as the loaded component's own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/system/debug_output.h"
#include "tests/support/vector_file.h"
#include "tests/objects/test_components.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;
using Test::cTestLeaf;
using Test::cTestMiddle;
using Test::cTestRoot;

namespace {

// Each class's full name extends that of its base, and create() takes such a name. cComponent is
// the top of the component part: it has no component base and no attributes, and it is found in
// the registry but cannot be created from it.
TEST(ComponentDescription, ChainIsRegisteredUnderComponent) {
  EXPECT_EQ(cTestLeaf::description_.fullName(), "Serializable.Component.TestRoot.TestMiddle.TestLeaf");
  EXPECT_EQ(cSerializableRegistry::instance().find("Serializable.Component"), &cComponent::description_);
  EXPECT_EQ(cComponent::description_.attributeDescriptionCount(), 0);
  EXPECT_EQ(cTestLeaf::description_.componentBase(), &cTestMiddle::description_);
  EXPECT_EQ(cComponent::description_.componentBase(), nullptr);
  cRefPtr<cSerializable> made = cSerializable::create("Serializable.Component.TestRoot.TestMiddle.TestLeaf");
  EXPECT_NE(dynamic_cast<cTestLeaf*>(made.get()), nullptr);
  EXPECT_EQ(cSerializable::create("Serializable.Component"), nullptr);
}

// The hierarchy TestRoot (2) < TestMiddle (5) < TestLeaf (3): numbers run
// base first, names are looked up derived first.
TEST(ComponentAttributes, NumbersRunBaseFirstAndNamesResolveDerivedFirst) {
  cRefPtr<cTestLeaf> leaf(new cTestLeaf("leaf"));
  cRefPtr<cTestMiddle> middle(new cTestMiddle("middle"));
  EXPECT_EQ(leaf->attributeCount(), 10);
  EXPECT_EQ(middle->attributeCount(), 7);
  // The base count is also the number of a class's first own attribute, since number = base count
  // + own index. For the leaf 2 + 5 = 7, so its three own attributes are 7, 8 and 9; the middle's
  // run from 2 to 6.
  EXPECT_EQ(cTestLeaf::description_.baseAttributeCount(), 7);
  EXPECT_EQ(cTestLeaf::description_.attributeCountOwn(), 3);
  EXPECT_EQ(cTestMiddle::description_.baseAttributeCount(), 2);

  struct tCase {
    const char* what;
    std::function<const cAttributeDescription*()> find;
    const cAttributeDescription* expected;
  };
  // Each table holds only what its own class declares, indexed from 0. Comparing with an entry
  // shows in which class a lookup ended, which a name could not tell, because both size attributes
  // share theirs.
  const tAttributeTable root = cTestRoot::attributeTable();
  const tAttributeTable mid = cTestMiddle::attributeTable();
  const tAttributeTable own = cTestLeaf::attributeTable();
  const tCase cases[] = {
      {"number 0 is the root's first", [&] { return leaf->attributeDescriptionAt(0); }, root[0]},
      {"number 2 is the middle's first", [&] { return leaf->attributeDescriptionAt(2); }, mid[0]},
      {"number 9 is the leaf's last", [&] { return leaf->attributeDescriptionAt(9); }, own[2]},
      {"number 10 is past the end", [&] { return leaf->attributeDescriptionAt(10); }, nullptr},
      {"a negative number", [&] { return leaf->attributeDescriptionAt(-1); }, nullptr},
      {"the middle's own stops at 7", [&] { return middle->attributeDescriptionAt(7); }, nullptr},
      // "size" of the leaf hides the middle's, which stays reachable by number.
      {"size by name on the leaf", [&] { return leaf->attributeDescriptionFind("size"); }, own[0]},
      {"size by name on the middle", [&] { return middle->attributeDescriptionFind("size"); }, mid[0]},
      {"hidden size by number", [&] { return leaf->attributeDescriptionAt(2); }, mid[0]},
      {"root attribute by name", [&] { return leaf->attributeDescriptionFind("label"); }, root[1]},
      {"names are case-sensitive", [&] { return leaf->attributeDescriptionFind("Show"); }, nullptr},
      {"unknown name", [&] { return leaf->attributeDescriptionFind("sizes"); }, nullptr},
      {"null name", [&] { return leaf->attributeDescriptionFind(nullptr); }, nullptr},
  };
  for (const tCase& c : cases) EXPECT_EQ(c.find(), c.expected) << c.what;

  // Through the component's attribute operations.
  EXPECT_TRUE(leaf->attributeIsReadOnly("size"));
  // The name leads to the leaf's read-only size, while number 2 is the middle's hidden one, which
  // can be written. The two forms of the call can therefore answer differently for what looks like
  // one attribute.
  EXPECT_FALSE(leaf->attributeIsReadOnly(2));
  EXPECT_TRUE(leaf->attributeInSnapshot("show"));
  EXPECT_TRUE(leaf->attributeInSnapshot(3));
  EXPECT_FALSE(leaf->attributeInSnapshot("nothing"));
  EXPECT_EQ(leaf->attributeElementCount("scale"), 1);
  EXPECT_EQ(leaf->attributeElementCount("reset"), 0);
  EXPECT_EQ(leaf->attributeElementCount(99), 0);
}

// Values read and written through the live bound values of the hierarchy.
TEST(ComponentAttributes, BoundValuesReadAndWriteTheComponent) {
  cRefPtr<cTestLeaf> leaf(new cTestLeaf("leaf"));
  struct tCase {
    const char* what;
    std::function<bool()> run;
  };
  // The rows share one leaf and must stay in this order, because each starts from what the earlier
  // ones left. size becomes 40, then 12 as 12.9 loses its fraction, then 100 as 1e9 is clamped,
  // and the read-only size later reads 2 * 100 = 200.
  const tCase cases[] = {
      {"an Int written as Int",
       [&] { return leaf->attributeValue(2)->set(int32_t(40)) && leaf->size() == 40; }},
      {"a Float assigned through the Int setter truncates",
       [&] { return leaf->attributeValue(2)->assign(cValueOf<kValueFloat>::create(12.9f)) && leaf->size() == 12; }},
      {"the setter's clamp applies to assigned values",
       [&] { return leaf->attributeValue(2)->assign(cValueOf<kValueDouble>::create(1e9)) && leaf->size() == 100; }},
      {"a bound Int refuses a Float set", [&] { return !leaf->attributeValue(2)->set(3.0f) && leaf->size() == 100; }},
      {"a bound Float refuses an Int get",
       [&] {
         // -7 is a marker: finding it again shows that a refused get leaves its output alone.
         int32_t i = -7;
         return !leaf->attributeValue("scale")->get(i) && i == -7;
       }},
      {"the hiding read-only size reads twice the middle's",
       [&] {
         uint32_t u = 0;
         return leaf->attributeValue("size")->get(u) && u == 200;
       }},
      {"a read-only attribute refuses writes",
       [&] { return !leaf->attributeValue("size")->set(uint32_t(4)) && leaf->size() == 100; }},
      {"an enumeration reads as its number, and its description names it",
       [&] {
         // The number and the name of a mode come by different ways. The bound value gives the
         // number, 2 for Orbit, and refuses a string; the name comes from the attribute's
         // description, which has to be given the component to read.
         leaf->modeSet(eNavigationMode::Orbit);
         int32_t i = 0;
         std::string name;
         const bool named = attributeValueDescription(leaf->attributeDescriptionFind("mode"))
                                ->get(cRefPtr<cComponent>(leaf.get()), name);
         return leaf->attributeValue("mode")->get(i) && i == 2 && named && name == "Orbit" &&
                !leaf->attributeValue("mode")->get(name);
       }},
      {"an enumeration takes a known Int",
       [&] { return leaf->attributeValue("mode")->set(int32_t(4)) && leaf->mode() == eNavigationMode::None; }},
      {"an enumeration refuses an unknown Int",
       [&] { return !leaf->attributeValue("mode")->set(int32_t(5)) && leaf->mode() == eNavigationMode::None; }},
      {"text through the generic assignment",
       [&] {
         return leaf->attributeValue("label")->assign(cValueOf<kValueString>::create(std::string("tag"))) &&
                leaf->label() == "tag";
       }},
      {"a reference attribute takes a component",
       [&] {
         cRefPtr<cTestRoot> other(new cTestRoot("other"));
         return leaf->attributeValue("target")->set(cRefPtr<cRefCount>(other.get())) && leaf->target() == other;
       }},
      {"a bound value equals a plain value of the same content",
       [&] { return leaf->attributeValue("show")->equals(cValueOf<kValueBool>::create(false)); }},
      {"clone gives a free copy",
       [&] {
         cRefPtr<cValue> copy = leaf->attributeValue("scale")->clone();
         return copy && copy->object() == nullptr && copy->typeId() == kValueFloat;
       }},
  };
  for (const tCase& c : cases) EXPECT_TRUE(c.run()) << c.what;
}

TEST(ComponentAttributes, BoundValueIsSharedWhileHeld) {
  cRefPtr<cTestLeaf> leaf(new cTestLeaf("leaf"));
  cRefPtr<cValue> a = leaf->attributeValue("scale");
  cRefPtr<cValue> b = leaf->attributeValue(3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_TRUE(a->set(2.5f));
  float f = 0;
  EXPECT_TRUE(b->get(f));
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(leaf->scale(), 2.5f);
  EXPECT_STREQ(a->name(), "scale");
  EXPECT_EQ(a->object(), leaf.get());
  // A bound value of this single-element attribute reports -1 as its index, although observers are
  // told element 0 for it.
  EXPECT_EQ(a->index(), -1);

  // Other elements, actions and events have no bound value.
  EXPECT_EQ(leaf->attributeValue("scale", 1), nullptr);
  EXPECT_EQ(leaf->attributeValue("reset"), nullptr);
  EXPECT_EQ(leaf->attributeValue("changed"), nullptr);
  EXPECT_EQ(leaf->attributeValue("missing"), nullptr);

  // Once released, the next request makes a new one.
  const cValue* first = a.get();
  // Both holders have to let go: while b still held the value, a further request would have
  // returned that same object.
  a = nullptr;
  b = nullptr;
  cRefPtr<cValue> c = leaf->attributeValue("scale");
  cRefPtr<cValue> d = leaf->attributeValue("scale");
  // The old address is not compared with the new one, because an allocator may hand the same
  // address out again and the check would then fail by chance. What can be checked is that the new
  // value is shared in turn.
  EXPECT_EQ(c.get(), d.get());
  (void)first;
}

// The hidden attribute and the one hiding it are different attributes and
// get different bound values, although they share the name.
TEST(ComponentAttributes, HiddenAttributeKeepsItsOwnBoundValue) {
  cRefPtr<cTestLeaf> leaf(new cTestLeaf("leaf"));
  leaf->sizeSet(21);
  cRefPtr<cValue> own = leaf->attributeValue("size");
  cRefPtr<cValue> hidden = leaf->attributeValue(2);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(hidden, nullptr);
  EXPECT_NE(own.get(), hidden.get());
  // The types tell the two apart: the leaf's is unsigned, the middle's signed. Reading 21 from the
  // hidden one shows that it gives the middle's plain size and not the doubled 42.
  EXPECT_EQ(own->typeId(), kValueUInt);
  EXPECT_EQ(hidden->typeId(), kValueInt);
  int32_t i = 0;
  EXPECT_TRUE(hidden->get(i));
  EXPECT_EQ(i, 21);
}

TEST(ComponentAttributes, ActionsAndEvents) {
  cRefPtr<cTestLeaf> leaf(new cTestLeaf("leaf"));
  cRefPtr<cAction> reset = leaf->attributeAction("reset");
  ASSERT_NE(reset, nullptr);
  // Number 8 is the leaf's second own attribute, 7 + 1, and the event at number 9 is its third.
  // Both lookups give one object because actions, too, are shared while held.
  EXPECT_EQ(leaf->attributeAction(8).get(), reset.get());
  cRefPtr<cContext> context(new cContext);
  reset->execute(context, nullptr);
  EXPECT_EQ(leaf->resets, 1);
  EXPECT_EQ(leaf->attributeAction("size"), nullptr);

  EXPECT_EQ(leaf->attributeEvent("changed"), leaf->changed());
  EXPECT_EQ(leaf->attributeEvent(9), leaf->changed());
  // Not an event: the dummy, never null, which takes no listeners.
  cEvent* dummy = leaf->attributeEvent("size");
  // Thanks to the dummy a caller can add a listener without testing for null first; the listener
  // is simply dropped. A wrong kind of attribute and an unknown name give the same dummy.
  ASSERT_NE(dummy, nullptr);
  EXPECT_NE(dummy, leaf->changed());
  EXPECT_EQ(leaf->attributeEvent("missing"), dummy);
  cRefPtr<cAction> print(new cActionPrint("x"));
  dummy->add(print, nullptr);
  EXPECT_FALSE(dummy->hasListeners(false));
}

// Commands read typed object arguments with objectGet: a value holding a
// leaf is a middle; one holding a root is not, and leaves null behind.
TEST(ComponentAttributes, ObjectGetReadsTypedObjectArguments) {
  cRefPtr<cTestLeaf> leaf(new cTestLeaf("leaf"));
  cRefPtr<cTestRoot> root(new cTestRoot("root"));
  cRefPtr<cValue> holdsLeaf = cValueOf<kValueRef>::create(), holdsRoot = cValueOf<kValueRef>::create();
  ASSERT_TRUE(holdsLeaf->set(cRefPtr<cRefCount>(leaf)));
  ASSERT_TRUE(holdsRoot->set(cRefPtr<cRefCount>(root)));
  // Filled beforehand to show that objectGet replaces what the pointer held. After the first call
  // it holds the leaf, so the null after the second proves that a failing call clears it.
  cRefPtr<cTestMiddle> middle(new cTestMiddle("stale"));
  EXPECT_TRUE(objectGet(*holdsLeaf, middle));
  EXPECT_EQ(middle.get(), leaf.get());
  EXPECT_FALSE(objectGet(*holdsRoot, middle));
  EXPECT_EQ(middle, nullptr);
  cRefPtr<cComponent> any;
  EXPECT_TRUE(objectGet(*holdsRoot, any));
  EXPECT_FALSE(objectGet(*cValueOf<kValueInt>::create(), any)) << "not a reference";
  EXPECT_EQ(any, nullptr);
  // Components take no attributes beyond their description.
  EXPECT_EQ(leaf->attributeCreate("extra", kValueFloat), nullptr);
}

// Bound values and actions may be held longer than their component. Once it is destroyed, object()
// is null, get and set fail, a failed get leaves its output as it was and an action runs without
// effect. The name can still be read.
TEST(ComponentAttributes, BoundObjectsOutliveTheirComponentDetached) {
  cRefPtr<cTestMiddle> middle(new cTestMiddle("middle"));
  cRefPtr<cValue> size = middle->attributeValue("size");
  cRefPtr<cTestLeaf> leaf(new cTestLeaf("leaf"));
  cRefPtr<cAction> reset = leaf->attributeAction("reset");
  middle = nullptr;
  leaf = nullptr;

  EXPECT_EQ(size->object(), nullptr);
  int32_t i = -1;
  EXPECT_FALSE(size->get(i));
  EXPECT_EQ(i, -1);
  EXPECT_FALSE(size->set(int32_t(3)));
  EXPECT_STREQ(size->name(), "size");
  cRefPtr<cContext> context(new cContext);
  reset->execute(context, nullptr);  // nothing to call
  EXPECT_EQ(static_cast<cAttributeAction*>(reset.get())->object(), nullptr);
}

// A component that nobody holds yet (count 0) survives being reached
// through its attributes: the references lent meanwhile do not destroy it.
TEST(ComponentAttributes, UnownedComponentIsNotDestroyedByLentReferences) {
  // A raw pointer on purpose: no cRefPtr has taken the object, so its count is 0. A reference
  // taken and dropped during the calls below would bring the count from 1 back to 0, which
  // normally destroys the object.
  cTestMiddle* middle = new cTestMiddle("unowned");
  {
    cRefPtr<cValue> size = middle->attributeValue("size");
    EXPECT_TRUE(size->set(int32_t(5)));
    int32_t i = 0;
    EXPECT_TRUE(size->get(i));
    EXPECT_EQ(i, 5);
  }
  EXPECT_EQ(middle->count(), 0);
  cRefPtr<cTestMiddle> owner(middle);  // now owned, and freed with owner
  EXPECT_EQ(owner->size(), 5);
}

// Records each notification, so a test can check both how many came and what they said. The
// component is kept as a plain pointer: a record does not keep it alive, and the pointer is only
// compared, never followed.
class cRecordingObserver : public cAttributeObserver {
 public:
  void attributeChanged(const cRefPtr<cComponent>& component, int number, const cAttributeDescription* description,
                        int element) override {
    seen.push_back({component.get(), number, description, element});
  }
  struct tSeen {
    cComponent* component;
    int number;
    const cAttributeDescription* description;
    int element;
  };
  std::vector<tSeen> seen;
};

// Writing through a bound value runs the setter, which notifies the observers. The number they get
// counts over the whole hierarchy: scale is the middle's own index 1 after the root's two
// attributes, hence 3.
TEST(ComponentAttributes, ObserversHearSettersWithTheAttributeNumber) {
  cRefPtr<cTestLeaf> leaf(new cTestLeaf("leaf"));
  leaf->scaleSet(2.0f);  // no observers: nothing is called
  cRefPtr<cRecordingObserver> observer(new cRecordingObserver);
  leaf->attributeObserverAdd(observer);
  EXPECT_TRUE(leaf->attributeValue("scale")->set(3.0f));
  ASSERT_EQ(observer->seen.size(), 1u);
  EXPECT_EQ(observer->seen[0].component, leaf.get());
  EXPECT_EQ(observer->seen[0].number, 3);
  EXPECT_EQ(observer->seen[0].description, leaf->attributeDescriptionFind("scale"));
  EXPECT_EQ(observer->seen[0].element, 0);

  leaf->attributeObserverRemove(observer);
  leaf->scaleSet(4.0f);
  EXPECT_EQ(observer->seen.size(), 1u);

  // Without an observer list, or with an own index out of range, the call is
  // a programming error.
  cRefPtr<cTestMiddle> plain(new cTestMiddle);
  // A failed assertion is counted and reported here and the test runs on. Earlier tests may have
  // raised the counter already, so the difference is checked and not a fixed number.
  const unsigned before = assertFailures();
  std::string reported;
  auto previous = Platform::debugOutputHookSet(
      [](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &reported);
  plain->attributeNotify(&cTestMiddle::description_, 0, 0);
  // This call gets past the check for a list, because leaf still has one after its observer was
  // removed, and fails on the index instead: 7 is beyond the middle's five own attributes and
  // beyond its seven in all.
  leaf->attributeNotify(&cTestMiddle::description_, 7, 0);
  // Put back before the checks, because the hook writes to a local string that is gone once the
  // test returns.
  Platform::debugOutputHookSet(previous);
  EXPECT_EQ(assertFailures(), before + 2);
  EXPECT_NE(reported.find("Assertion failed: !!attributeObservers_,"), std::string::npos) << reported;
  EXPECT_NE(reported.find("Assertion failed: n < cd->attributeDescriptionCount(),"), std::string::npos) << reported;
}

TEST(ComponentAttributes, BindingMapKeepsTheFirstEntry) {
  cRefPtr<cTestMiddle> middle(new cTestMiddle("m"));
  const cAttributeDescription* scale = middle->attributeDescriptionFind("scale");
  cRefPtr<cValue> first = middle->attributeValue(scale);
  // A second bound value made directly for the same attribute is not entered.
  cRefPtr<cSerializable> second = scale->bindingCreate(cRefPtr<cComponent>(middle.get()), 0);
  EXPECT_EQ(middle->bindingFind(scale, 0)->owner, first.get());
  // Its release does not take the first one's entry with it.
  second = nullptr;
  // Had the release removed whatever entry the attribute has, this request would have made a new
  // value and the pointers would differ.
  EXPECT_EQ(middle->attributeValue(scale).get(), first.get());
}

}  // namespace

namespace {

TEST(ObjectRegistrations, TypeTreeOfTheObjectModel) {
  cSerializableRegistry& registry = cSerializableRegistry::instance();
  // A description for bound values of every value type, none creatable by name.
  for (int id = 1; id < kValueTypeCount; ++id) {
    // The name is put together from the type's own name, so a value type added later is checked
    // here as well and fails until a description is registered for it.
    const std::string name = std::string("Serializable.Value.Attribute.") + cValue::typeName(id);
    cSerializableDescription* d = registry.find(name);
    ASSERT_NE(d, nullptr) << name;
    EXPECT_EQ(d, attributeValueDescription(id));
    EXPECT_NE(dynamic_cast<cSerializableDescriptionValueAttribute*>(d), nullptr) << name;
    EXPECT_EQ(cSerializable::create(name), nullptr) << name;
  }
  EXPECT_NE(registry.find("Serializable.Value.Attribute"), nullptr);
  EXPECT_NE(dynamic_cast<cSerializableDescriptionActionAttribute*>(registry.find("Serializable.Action.Attribute")),
            nullptr);
  EXPECT_NE(registry.find("Serializable.Connection"), nullptr);
  EXPECT_EQ(cSerializable::create("Serializable.Connection"), nullptr);
  struct tCase {
    const char* name;
    std::function<bool(cSerializable*)> isA;
  };
  const tCase creatable[] = {
      {"Serializable.Connection.Copy", [](cSerializable* s) { return dynamic_cast<cConnectionCopy*>(s); }},
      {"Serializable.Connection.CopyNewer", [](cSerializable* s) { return dynamic_cast<cConnectionCopyNewer*>(s); }},
      {"Serializable.Connection.Action", [](cSerializable* s) { return dynamic_cast<cConnectionAction*>(s); }},
      {"Serializable.Connection.Reference", [](cSerializable* s) { return dynamic_cast<cConnectionReference*>(s); }},
  };
  for (const tCase& c : creatable) {
    cRefPtr<cSerializable> made = cSerializable::create(c.name);
    ASSERT_NE(made, nullptr) << c.name;
    EXPECT_TRUE(c.isA(made.get())) << c.name;
    EXPECT_TRUE(static_cast<cConnection*>(made.get())->values().empty());
  }
}

// Bound values and actions are stored as their component and attribute
// name: they load as the loaded component's own.
TEST(ObjectStreams, BoundValueAndActionLoadAsTheLoadedComponentsOwn) {
  cRefPtr<cTestLeaf> leaf(new cTestLeaf("leaf"));
  leaf->scaleSet(6.5f);
  cRefPtr<cValue> scale = leaf->attributeValue("scale");
  cRefPtr<cAction> reset = leaf->attributeAction("reset");
  Tarnwick::Test::cTestFileVector file;
  {
    std::unique_ptr<cStream> stream(cStream::create(cStream::eSave, &file));
    // The values first: the component is written inside the first one.
    serializeRef(*stream, scale);
    serializeRef(*stream, reset);
    serializeRef(*stream, leaf);
  }
  file.position_ = 0;
  cRefPtr<cValue> loadedScale;
  cRefPtr<cAction> loadedReset;
  cRefPtr<cTestLeaf> loadedLeaf;
  {
    std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, &file));
    // Loading has to ask for the objects in the order in which they were saved.
    serializeRef(*stream, loadedScale);
    serializeRef(*stream, loadedReset);
    serializeRef(*stream, loadedLeaf);
  }
  EXPECT_TRUE(file.eof());
  ASSERT_NE(loadedLeaf, nullptr);
  ASSERT_NE(loadedScale, nullptr);
  EXPECT_NE(loadedLeaf.get(), leaf.get());
  EXPECT_EQ(loadedScale->object(), loadedLeaf.get());
  // The same object, not just an equal one: the loaded value is entered as the loaded leaf's bound
  // value, so a later request for the attribute finds it.
  EXPECT_EQ(loadedScale.get(), loadedLeaf->attributeValue("scale").get());
  // The stored leaf's member was not saved by this test class: the value
  // read is the loaded component's, not a copy of the saved one.
  EXPECT_TRUE(loadedScale->set(2.0f));
  EXPECT_EQ(loadedLeaf->scale(), 2.0f);
  EXPECT_EQ(leaf->scale(), 6.5f);

  ASSERT_NE(loadedReset, nullptr);
  EXPECT_EQ(loadedReset.get(), loadedLeaf->attributeAction("reset").get());
  cRefPtr<cContext> context(new cContext);
  loadedReset->execute(context, nullptr);
  EXPECT_EQ(loadedLeaf->resets, 1);
  EXPECT_EQ(leaf->resets, 0);
}

}  // namespace
