/*
 * Exercises attribute descriptions, the objects that let a component's getters, setters, data
 * members, methods and events be reached by name and type. A sample component supplies one member
 * of each shape and records what reaches it, and a fixture builds a table of descriptions over its
 * member pointers, addressed by an enum in the same order. The tests read, write, bind and invoke
 * through that table, then look at the component itself to see whether the call got there. A last
 * test builds tables directly and checks how a component description counts and indexes them.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/objects/test_components.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;
using Test::cTestRoot;

namespace {

// A component with one accessor of every shape; counts what was called.
class cSubject : public cComponent {
 public:
  float ratio() const { return ratio_; }
  void ratioSet(float v) {
    // Every setter counts itself on entry, so a test can tell a refused write, which leaves the
    // counter alone, from one that reached the component with an unchanged value.
    ++calls;
    ratio_ = v;
  }
  // It has no setter, so its description can only be read-only.
  bool locked() const { return true; }
  Base::cColour tint() const { return tint_; }
  void tintSet(Base::cColour v) {
    ++calls;
    tint_ = v;
  }
  std::string text() const { return text_; }
  void textSet(const std::string& v) {
    ++calls;
    // Keeps the address the setter was handed, for comparison only; the argument may be gone once
    // the call returns.
    textArgument = &v;
    text_ = v;
  }
  eEdgeStyle edges() const { return edges_; }
  void edgesSet(eEdgeStyle v) {
    ++calls;
    edges_ = v;
  }
  cRefPtr<cTestRoot> node() const { return node_; }
  void nodeSet(cRefPtr<cTestRoot> v) {
    ++calls;
    // Records that the setter ran even when it was given null, which node() alone can't show.
    nodeGiven = true;
    node_ = v;
  }
  // Returns a fixed 77 rather than stamp_, so a read and a write are checked apart: the write is
  // seen only in the public field.
  Base::tTime stamp() const { return Base::tTime(77); }
  void stampSet(Base::tTime v) {
    ++calls;
    stamp_ = v;
  }
  void poke() { ++pokes; }
  // Hands out the address of a member, so the event lives exactly as long as the component.
  cEventNamed* fired() { return &fired_; }

  // The two data members counter and held are described by member pointer, without accessors; the
  // fields after them are bookkeeping for the tests.
  int32_t counter = 5;
  cRefPtr<cTestRoot> held;
  int calls = 0;
  int pokes = 0;
  bool nodeGiven = false;
  const std::string* textArgument = nullptr;
  Base::tTime stamp_;

 private:
  float ratio_ = 0.5f;
  Base::cColour tint_;
  std::string text_ = "start";
  // The enumeration tests rely on this start value: it reads as 2 and as "Silhouette".
  eEdgeStyle edges_ = eEdgeStyle::Silhouette;
  cRefPtr<cTestRoot> node_;
  cEventNamed fired_;
};

// Gives every test a fresh subject with zeroed counters and a table describing it. Descriptions
// are built from member pointers and hold no component, so each call passes one in.
class AttributeDescriptions : public ::testing::Test {
 protected:
  // Index of each description in the table below.
  enum { kRatio, kLocked, kTint, kText, kEdges, kNode, kStamp, kCounter, kHeld, kPoke, kFired, kCount };

  // The entries must stand in the order of the enum above, since at() uses the enum value as a
  // plain index. The template argument 1 asks for the attribute to be kept in snapshots: ratio,
  // made with it, reports inSnapshot, while tint, made without it, does not.
  AttributeDescriptions()
      : table_{attributeDescriptionCreate<1>("ratio", &cSubject::ratio, &cSubject::ratioSet),
               attributeDescriptionCreate<1>("locked", &cSubject::locked),
               attributeDescriptionCreate("tint", &cSubject::tint, &cSubject::tintSet),
               attributeDescriptionCreate<1>("text", &cSubject::text, &cSubject::textSet),
               attributeDescriptionCreate("edges", &cSubject::edges, &cSubject::edgesSet),
               attributeDescriptionCreate("node", &cSubject::node, &cSubject::nodeSet),
               attributeDescriptionCreate("stamp", &cSubject::stamp, &cSubject::stampSet),
               attributeDescriptionCreate<1>("counter", &cSubject::counter),
               attributeDescriptionCreate("held", &cSubject::held),
               attributeDescriptionCreate("poke", &cSubject::poke),
               attributeDescriptionCreate("fired", &cSubject::fired)},
        subject_(new cSubject) {}

  const cAttributeDescription* at(int i) const { return table_.entries()[i]; }
  // Gives null for an attribute that isn't a value, such as poke, so it suits only the value
  // entries.
  const cAttributeDescriptionValueBase* value(int i) const { return attributeValueDescription(at(i)); }

  cAttributeTable table_;
  cRefPtr<cSubject> subject_;
  // The same object seen through its base class, as the descriptions take it. It is initialised
  // from subject_ and so must be declared after it.
  cRefPtr<cComponent> component_{subject_.get()};
};

// Walks the whole table and compares what each description says of itself with the binding it
// creates for the component.
TEST_F(AttributeDescriptions, ReportKindFlagsAndBindings) {
  struct tCase {
    int index;
    const char* name;
    int kind;
    bool readOnly;
    bool inSnapshot;
    int elementCount;
    int boundType;  // type id of the bound value; 0: none; -1: a bound action
  };
  const tCase cases[] = {
      {kRatio, "ratio", kAttributeValue, false, true, 1, kValueFloat},
      // Read-only is never recorded by snapshots, whatever flag it was made with.
      {kLocked, "locked", kAttributeValue, true, false, 1, kValueBool},
      {kTint, "tint", kAttributeValue, false, false, 1, kValueColour},
      {kText, "text", kAttributeValue, false, true, 1, kValueString},
      // An enumeration is an Int; every reference is the one Ref class.
      {kEdges, "edges", kAttributeValue, false, false, 1, kValueInt},
      {kNode, "node", kAttributeValue, false, false, 1, kValueRef},
      {kStamp, "stamp", kAttributeValue, false, false, 1, kValueTime},
      // A data member reports itself writable although it refuses writes.
      {kCounter, "counter", kAttributeValue, false, true, 1, kValueInt},
      {kHeld, "held", kAttributeValue, false, false, 1, kValueRef},
      {kPoke, "poke", kAttributeAction, true, false, 0, -1},
      {kFired, "fired", kAttributeEvent, true, false, 0, 0},
  };
  // Stops the test if an attribute is added to the enum without a case here.
  ASSERT_EQ(std::size(cases), size_t(kCount));
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    const cAttributeDescription* d = at(c.index);
    EXPECT_STREQ(d->name(), c.name);
    EXPECT_EQ(d->kind(), c.kind);
    EXPECT_EQ(d->isReadOnly(), c.readOnly);
    EXPECT_EQ(d->inSnapshot(), c.inSnapshot);
    EXPECT_EQ(d->elementCount(component_), c.elementCount);
    // Only an event attribute answers with an event; values and actions give null.
    EXPECT_EQ(d->event(component_) != nullptr, c.kind == kAttributeEvent);

    cRefPtr<cSerializable> bound = d->bindingCreate(component_, 0);
    // The expected type id picks the check: above 0 a value binding, which must point back to its
    // component and description; below 0 an action binding; 0 no binding at all.
    if (c.boundType > 0) {
      auto* v = dynamic_cast<cAttributeValueBase*>(bound.get());
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->typeId(), c.boundType);
      EXPECT_EQ(v->object(), subject_.get());
      EXPECT_EQ(v->attributeDescription(), d);
      EXPECT_STREQ(v->name(), c.name);
      EXPECT_EQ(value(c.index)->valueTypeId(), c.boundType);
      EXPECT_EQ(std::string(v->serializableDescription()->fullName()),
                std::string("Serializable.Value.Attribute.") + cValue::typeName(c.boundType));
      // Values have exactly one element.
      EXPECT_EQ(d->bindingCreate(component_, 1), nullptr);
    } else if (c.boundType < 0) {
      EXPECT_NE(dynamic_cast<cAttributeAction*>(bound.get()), nullptr);
      // An action has no elements, so the index is ignored: 3 still gives a binding, where a value
      // refuses index 1.
      EXPECT_NE(dynamic_cast<cAttributeAction*>(d->bindingCreate(component_, 3).get()), nullptr);
      EXPECT_EQ(bound->serializableDescription()->fullName(), "Serializable.Action.Attribute");
    } else {
      EXPECT_EQ(bound, nullptr);
    }
  }
}

// Each family answers in its own type only (an enumeration: get as Int and
// String, set as Int); every other typed operation refuses and calls nothing.
TEST_F(AttributeDescriptions, TypedOperationsAnswerOnlyInTheirOwnTypes) {
  struct tCase {
    int index;
    std::set<int> gets;
    std::set<int> sets;
  };
  const tCase cases[] = {
      {kRatio, {kValueFloat}, {kValueFloat}},
      {kLocked, {kValueBool}, {}},
      {kTint, {kValueColour}, {kValueColour}},
      {kText, {kValueString}, {kValueString}},
      {kEdges, {kValueInt, kValueString}, {kValueInt}},
      {kNode, {kValueRef}, {kValueRef}},
      {kStamp, {kValueTime}, {kValueTime}},
      {kCounter, {kValueInt}, {}},
      {kHeld, {kValueRef}, {}},
  };
  for (const tCase& c : cases) {
    const cAttributeDescriptionValueBase* d = value(c.index);
    ASSERT_NE(d, nullptr);
    // Ids start at 1 because 0 stands for no type, and kValueTypeCount is one past the last.
    for (int id = 1; id < kValueTypeCount; ++id) {
      SCOPED_TRACE(std::string(d->name()) + " as " + cValue::typeName(id));
      // Turns the run-time id into a compile-time one, so that payload gets the matching C++ type
      // and the right overloads of get and set are called.
      valueDispatch(id, [&]<int Id>() {
        tValuePayload<Id> payload{};
        if constexpr (Id == kValueInt) payload = 1;  // a value the enumeration has
        EXPECT_EQ(d->get(component_, payload), c.gets.count(Id) == 1);
        // A successful get has replaced payload by now, so set writes back what was read: edges as
        // Int reads 2 and writes 2. The counter is sampled each time because all cases share one
        // subject.
        const int before = subject_->calls;
        EXPECT_EQ(d->set(component_, payload), c.sets.count(Id) == 1);
        // The set holds an id once or not at all, so the counter must rise by 1 for an accepted
        // write and by 0 for a refused one.
        EXPECT_EQ(subject_->calls, before + int(c.sets.count(Id)));
        // Without a component nothing answers.
        EXPECT_FALSE(d->get(nullptr, payload));
        EXPECT_FALSE(d->set(nullptr, payload));
      });
    }
  }
}

// A float isn't converted on reading, not even to double. The variables start at values the
// attribute doesn't hold, so any write to them would show.
TEST_F(AttributeDescriptions, RefusedReadLeavesTheVariableAlone) {
  const cAttributeDescriptionValueBase* d = value(kRatio);
  float f = 0;
  EXPECT_TRUE(d->get(component_, f));
  EXPECT_EQ(f, 0.5f);
  double dbl = -3.0;
  int32_t i = -3;
  std::string s = "untouched";
  EXPECT_FALSE(d->get(component_, dbl));
  EXPECT_FALSE(d->get(component_, i));
  EXPECT_FALSE(d->get(component_, s));
  EXPECT_EQ(dbl, -3.0);
  EXPECT_EQ(i, -3);
  EXPECT_EQ(s, "untouched");
  // The assignment yields f itself, so get receives the variable holding 9 and must leave it so.
  EXPECT_FALSE(d->get(nullptr, f = 9.0f));
  EXPECT_EQ(f, 9.0f);
}

// The integer goes through the table of the enumeration in both directions: 2 reads as
// "Silhouette", and writing 3 gives Sketch.
TEST_F(AttributeDescriptions, EnumerationReadsAsIntAndNameAndWritesKnownValuesOnly) {
  const cAttributeDescriptionValueBase* d = value(kEdges);
  int32_t i = -1;
  std::string name;
  EXPECT_TRUE(d->get(component_, i));
  EXPECT_TRUE(d->get(component_, name));
  EXPECT_EQ(i, 2);
  EXPECT_EQ(name, "Silhouette");

  EXPECT_TRUE(d->set(component_, int32_t(3)));
  EXPECT_EQ(subject_->edges(), eEdgeStyle::Sketch);
  // Written only as an Int, and only with a value of the table.
  EXPECT_FALSE(d->set(component_, std::string("None")));
  EXPECT_FALSE(d->set(component_, int32_t(4)));
  EXPECT_FALSE(d->set(component_, int32_t(-1)));
  EXPECT_EQ(subject_->edges(), eEdgeStyle::Sketch);
  // Of the four writes above only the first reached the setter; the others were refused before the
  // call.
  EXPECT_EQ(subject_->calls, 1);

  // Traits given explicitly are copied into the description.
  std::unique_ptr<cAttributeDescription> withTraits(
      attributeDescriptionCreate("edges", &cSubject::edges, &cSubject::edgesSet, cEnumTraits<eEdgeStyle>()));
  // The traits passed above were a temporary that is gone by now, so the name must come from the
  // description's own copy. It is "Sketch" because 3 was written earlier.
  EXPECT_TRUE(attributeValueDescription(withTraits.get())->get(component_, name));
  EXPECT_EQ(name, "Sketch");
}

TEST_F(AttributeDescriptions, ReferenceWritesCastToTheAttributesClass) {
  const cAttributeDescriptionValueBase* d = value(kNode);
  cRefPtr<cTestRoot> node(new Tarnwick::Test::cTestMiddle("node"));
  // The reference is passed as the base cRefCount, so the description has to cast it back to
  // cTestRoot before calling the setter; a derived cTestMiddle passes.
  EXPECT_TRUE(d->set(component_, cRefPtr<cRefCount>(node.get())));
  EXPECT_EQ(subject_->node(), node);

  // An object of another class, or none, is passed as null and succeeds.
  cRefPtr<cRefCount> unrelated(new cActionPrint("x"));
  // Cleared because the write above set it; the next check must prove a new call.
  subject_->nodeGiven = false;
  EXPECT_TRUE(d->set(component_, unrelated));
  EXPECT_TRUE(subject_->nodeGiven);
  EXPECT_EQ(subject_->node(), nullptr);
  EXPECT_TRUE(d->set(component_, nullptr));
  EXPECT_EQ(subject_->node(), nullptr);

  // Reading gives the caller a reference of its own.
  EXPECT_TRUE(d->set(component_, cRefPtr<cRefCount>(node.get())));
  // Taken after the write, so the subject's own reference is already included.
  const int32_t before = node->count();
  {
    // The inner scope ends this reference, so the count must go up by one inside it and return to
    // its old value after it.
    cRefPtr<cRefCount> out;
    EXPECT_TRUE(d->get(component_, out));
    EXPECT_EQ(out.get(), node.get());
    EXPECT_EQ(node->count(), before + 1);
  }
  EXPECT_EQ(node->count(), before);
}

TEST_F(AttributeDescriptions, ByValueAndByReferenceAccessorsReachTheComponent) {
  const Base::cColour red(255, 0, 0, 255);
  EXPECT_TRUE(value(kTint)->set(component_, red));
  Base::cColour out;
  EXPECT_TRUE(value(kTint)->get(component_, out));
  EXPECT_EQ(out, red);

  // The by-reference setter is handed a copy, never the caller's variable.
  const std::string text = "hello";
  EXPECT_TRUE(value(kText)->set(component_, text));
  EXPECT_EQ(subject_->text(), "hello");
  // The caller's string is still alive here, so a differing address proves that the setter saw
  // another object.
  EXPECT_NE(subject_->textArgument, &text);
  EXPECT_TRUE(value(kText)->set(component_, "literal"));
  EXPECT_EQ(subject_->text(), "literal");

  Base::tTime t;
  EXPECT_TRUE(value(kStamp)->get(component_, t));
  EXPECT_EQ(t.v, 77u);
  EXPECT_TRUE(value(kStamp)->set(component_, Base::tTime(9)));
  // Checked in the field, since stamp() would still return 77.
  EXPECT_EQ(subject_->stamp_.v, 9u);
}

TEST_F(AttributeDescriptions, DataMemberIsReadButNeverWritten) {
  int32_t i = 0;
  EXPECT_TRUE(value(kCounter)->get(component_, i));
  EXPECT_EQ(i, 5);
  // The write is refused although the member is public and not const; a description made from a
  // data member offers reading only.
  EXPECT_FALSE(value(kCounter)->set(component_, int32_t(8)));
  EXPECT_EQ(subject_->counter, 5);

  subject_->held = new cTestRoot("held");
  cRefPtr<cRefCount> out;
  EXPECT_TRUE(value(kHeld)->get(component_, out));
  EXPECT_EQ(out.get(), subject_->held.get());
}

TEST_F(AttributeDescriptions, ActionInvokesItsMethodOnceAndEventAnswersTheComponentsOwn) {
  auto* action = attributeActionDescription(at(kPoke));
  ASSERT_NE(action, nullptr);
  // The context carries a value into the call; poke takes no arguments and returns nothing, so the
  // result stays null.
  cRefPtr<cContext> context(new cContext(cValueOf<kValueInt>::create(1)));
  action->invoke(component_, context, nullptr);
  EXPECT_EQ(subject_->pokes, 1);
  EXPECT_EQ(context->result(), nullptr);
  // Without a component the call does nothing, and the count stays at 1.
  action->invoke(nullptr, context, nullptr);
  EXPECT_EQ(subject_->pokes, 1);

  // The description returns the component's own event, not a copy, so the addresses are equal.
  EXPECT_EQ(at(kFired)->event(component_), subject_->fired());
  EXPECT_EQ(attributeActionDescription(at(kFired)), nullptr);
  EXPECT_EQ(attributeValueDescription(at(kPoke)), nullptr);
}

// Tables: own attributes then a null entry; an empty one is just the null.
TEST(AttributeTable, EndsWithNullAndMayBeEmpty) {
  const cAttributeTable empty{};
  EXPECT_EQ(empty.count(), 0);
  // Even an empty table has an entry to read, so a loop that runs until null needs no special
  // case.
  EXPECT_EQ(empty.entries()[0], nullptr);

  const cAttributeTable two{attributeDescriptionCreate("a", &cSubject::ratio, &cSubject::ratioSet),
                            attributeDescriptionCreate("b", &cSubject::poke)};
  EXPECT_EQ(two.count(), 2);
  EXPECT_STREQ(two.entries()[1]->name(), "b");
  EXPECT_EQ(two.entries()[2], nullptr);

  // A description with no table, or an empty one, has no own attributes.
  cComponentDescription none("NoTable", &cComponent::description_, nullptr, nullptr);
  // The description is given only the entries pointer, so the table is declared first and outlives
  // it.
  cComponentDescription emptyTable("EmptyTable", &cComponent::description_, nullptr, empty.entries());
  EXPECT_EQ(none.attributeDescriptionCount(), 0);
  EXPECT_EQ(emptyTable.attributeDescriptionCount(), 0);
  EXPECT_EQ(none.attributeDescriptionAt(0), nullptr);
  EXPECT_EQ(none.attributeDescriptionFind("a"), nullptr);
  cComponentDescription direct("Direct", &cTestRoot::description_, nullptr, two.entries());
  // Two entries come from the parent cTestRoot and two from the table. The parent's come first, so
  // index 3 is the table's entry 3 - 2 = 1, the very same object.
  EXPECT_EQ(direct.attributeDescriptionCount(), 4);
  EXPECT_EQ(direct.attributeDescriptionAt(3), two.entries()[1]);
}

}  // namespace
