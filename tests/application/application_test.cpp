// The application's attribute table row by row (name, type, access,
// default, notification), its enumerations and events, the singleton's
// lifetime, the temporary kind made for merges and the transport actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/animation/timeline.h"
#include "scene/application/application.h"
#include "scene/core/node_dummy.h"
#include "tests/application/application_access.h"
#include "util/event/action.h"
#include "util/event/event.h"
#include "util/system/gate.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Util::cAttributeDescription;
using Util::cComponent;
using Util::cRefCount;
using Util::cRefPtr;

// No value type has this id; it marks rows for actions, which carry no value, so the checks for
// type, access, default and notification do not apply to them.
constexpr int kAction = -1;
// These must equal the ids that valueTypeId() returns. They also select the case in text() and
// setOther(), so a row with a new type needs a constant here and a case in both.
constexpr int kBool = 1, kInt = 4, kFloat = 12, kString = 16, kBounds2i = 43, kRef = 56;

// The position of a row is the attribute's own number, counted after the inherited attributes, so
// rows must stay in the order in which the application declares them.
struct tRow {
  const char* name;
  int type;  // value type id, or kAction
  bool readOnly;
  const char* initial;  // the value read as text
  bool notifies;
};

// clang-format off
const tRow kRows[] = {
    {"animationStart", kAction, false, nullptr, false},
    {"animationPlay", kAction, false, nullptr, false},
    {"animationStop", kAction, false, nullptr, false},
    {"animationRewind", kAction, false, nullptr, false},
    {"animationReverse", kAction, false, nullptr, false},
    {"animationFrameForward", kAction, false, nullptr, false},
    {"animationFrameBackwards", kAction, false, nullptr, false},
    {"applicationName", kString, true, "", false},
    {"temporary", kBool, true, "false", false},
    {"scene", kRef, true, "null", false},
    {"contentRoot", kRef, true, "null", false},
    {"vantiroWidgets", kRef, true, "null", false},
    {"retained", kRef, true, "null", false},
    {"grid", kRef, true, "null", false},
    {"background", kRef, true, "null", false},
    {"environment", kRef, true, "null", false},
    {"panel", kRef, true, "null", false},
    {"body", kRef, true, "null", false},
    {"camera", kRef, true, "null", false},
    {"label", kRef, true, "null", false},
    {"startPoint", kRef, true, "null", false},
    {"view", kRef, true, "null", false},
    {"controller", kRef, true, "null", false},
    {"gizmoTranslate", kRef, true, "null", false},
    {"gizmoRotate", kRef, true, "null", false},
    {"selected", kRef, false, "null", false},
    {"lastSelected", kRef, false, "null", true},
    {"targetRegion", kBounds2i, true, "0 0 0 0", false},
    {"renderer", kRef, true, "null", false},
    {"target", kRef, true, "null", false},
    {"active", kBool, true, "false", false},
    {"viewOpen", kBool, true, "false", false},
    {"minimized", kBool, true, "false", false},
    {"fullscreen", kBool, false, "false", false},
    {"show", kBool, false, "false", true},
    {"publishFileType", kInt, false, "EXE", true},
    {"publishFilename", kString, false, "< no filename >", true},
    {"publishFileCompressed", kBool, false, "true", true},
    {"publishWindowFullscreen", kBool, false, "false", true},
    {"publishWindowCameraPaused", kBool, false, "false", true},
    {"publishWindowSizeable", kBool, false, "true", true},
    {"publishWindowWidth", kInt, false, "800", true},
    {"publishWindowHeight", kInt, false, "600", true},
    {"publishWindowKeepAspectRatio", kBool, false, "true", true},
    {"publishWindowTitle", kString, false, "Vantiro View", true},
    {"publishPassword", kString, false, "", true},
    {"publishConfirmPassword", kString, false, "", true},
    {"publishAuthor", kString, false, "", true},
    {"publishAddress1", kString, false, "", true},
    {"publishAddress2", kString, false, "", true},
    {"publishAddress3", kString, false, "", true},
    {"publishAddress4", kString, false, "", true},
    {"publishAddress5", kString, false, "", true},
    {"publishPhone", kString, false, "", true},
    {"publishFax", kString, false, "", true},
    {"publishEmail", kString, false, "", true},
    {"publishCopyright", kString, false, "", true},
    {"publishLayerEnable", kBool, false, "true", true},
    {"publishClippingEnable", kBool, false, "true", true},
    {"publishImportEnable", kBool, false, "true", true},
    {"publishTransformEnable", kBool, false, "true", true},
    {"publishMeasuringEnable", kBool, false, "true", true},
    {"publishViewsEnable", kBool, false, "true", true},
    {"publishLabelsEnable", kBool, false, "true", true},
    {"antialiasing", kInt, false, "Low", true},
    {"viewsType", kInt, false, "Cameras", true},
    {"cameraSelected", kString, false, "Default-Camera", true},
    {"startpointSelected", kString, false, "Default-StartPoint", true},
    {"captureFileType", kInt, false, "Image", true},
    {"captureFilename", kString, false, "<no filename>", true},
    {"captureImageKeepAspectRatio", kBool, false, "true", true},
    {"captureImageWidth", kInt, false, "800", true},
    {"captureImageHeight", kInt, false, "600", true},
    {"captureMovieKeepAspectRatio", kBool, false, "true", true},
    {"captureMovieWidth", kInt, false, "320", true},
    {"captureMovieHeight", kInt, false, "200", true},
    {"captureMovieFPS", kFloat, false, "30", true},
    {"captureMovieType", kInt, false, "Walkthrough", true},
    {"captureMovieBegin", kInt, false, "0", true},
    {"captureMovieEnd", kInt, false, "0", true},
    {"captureMovieView", kInt, false, "Current", true},
    {"captureMovieRecordSound", kBool, false, "false", true},
    {"captureMovieCamera", kRef, false, "null", true},
    {"editMode", kInt, false, "None", false},
    {"mReady", kBool, false, "false", true},
    {"linkAction", kRef, false, "null", true},
    {"loadedFile", kString, true, "", false},
    {"currentLayer", kRef, false, "null", true},
    {"defaultLayer", kRef, false, "null", true},
};
// clang-format on
static_assert(std::size(kRows) == 89);

// The own attribute numbers an application reports, in order.
class cNotes : public Util::cAttributeObserver {
 public:
  // The number passed in counts inherited attributes too. Taking off the base count leaves the
  // application's own number, which compares directly with a row index or with an eAttr constant.
  void attributeChanged(const cRefPtr<cComponent>&, int number, const cAttributeDescription*, int) override {
    numbers.push_back(number - cApplication::description_.baseAttributeCount());
  }
  // Grows with each notification until a test clears it, so an exact comparison also catches
  // duplicate and unexpected ones.
  std::vector<int> numbers;
};

// A value as the table gives it: references as
// "null" or "set", rectangles as "left top right bottom".
std::string text(const cRefPtr<Util::cValue>& value, int type) {
  // Each case falls back to "?" when the value refuses to be read as that type. No row has that
  // text as its default, so a type mismatch shows up as a failed comparison.
  std::string s;
  switch (type) {
    case kBool: {
      bool b = false;
      return value->get(b) ? (b ? "true" : "false") : "?";
    }
    case kInt: {
      int32_t i = 0;
      return value->get(i) ? std::to_string(i) : "?";
    }
    case kFloat: {
      float f = 0;
      // Whole numbers print without decimals and a trailing "+" marks a lost fraction: 30 gives
      // "30", while 12.5 gives "12+", so it cannot pass for 12.
      return value->get(f) ? std::to_string(int(f)) + (f == float(int(f)) ? "" : "+") : "?";
    }
    case kString: return value->get(s) ? s : "?";
    case kRef: {
      cRefPtr<cRefCount> object;
      return value->get(object) ? (object ? "set" : "null") : "?";
    }
    case kBounds2i: {
      Base::cBounds2<int> r;
      if (!value->get(r)) return "?";
      return std::to_string(r.min.x) + " " + std::to_string(r.min.y) + " " + std::to_string(r.max.x) + " " +
             std::to_string(r.max.y);
    }
  }
  // Reached for a type without a case above, kAction among them.
  return "?";
}

// Sets an attribute to a value other than its default.
void setOther(const cRefPtr<Util::cValue>& value, int type, const cRefPtr<cRefCount>& object) {
  // The switch relies on set() taking the same C++ type as the attribute's value, hence the
  // explicit int32_t and std::string below.
  bool b = false;
  switch (type) {
    // The comma runs get() before set(), so the current value is read first and then inverted,
    // whichever default the row has.
    case kBool: value->get(b), value->set(!b); break;
    // For antialiasing 1 is Low, the value it already has, and its row still expects a
    // notification: setting notifies even when nothing changes.
    case kInt: value->set(int32_t(1)); break;  // valid in every enumeration
    case kFloat: value->set(12.5f); break;
    case kString: value->set(std::string("changed")); break;
    case kRef: value->set(object); break;
    // FAIL() records a fatal failure and returns from the function, which compiles only because
    // setOther() returns void.
    default: FAIL() << "type " << type;
  }
}

// Applications made here are made with no scene current.
class cApplicationTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a scene left current by an earlier
  // test is reported before it can influence this one.
  void SetUp() override { ASSERT_EQ(cScene::current(), nullptr); }
  // Runs after the body's locals are destroyed. A test that makes a scene current must therefore
  // have released or cleared it by the end of its body.
  void TearDown() override { EXPECT_EQ(cScene::current(), nullptr); }
};

// Walks the table and the registered descriptions in step. Each row is looked up by position for
// its description and by name for its value, so both ways of access are covered.
TEST_F(cApplicationTest, AttributeTableRowByRow) {
  cRefPtr<cApplication> app(new cApplication);
  cRefPtr<cNotes> notes(new cNotes);
  app->attributeObserverAdd(notes);
  // A plain dummy is enough for the reference rows, because only the notification is checked after
  // setting. Rows such as currentLayer expect one even though an object of this kind reads back as
  // none.
  cRefPtr<cNode> node(new cNodeDummy("Node"));
  cRefPtr<Util::cAction> action(new Util::cActionPrint("link"));

  const int base = cApplication::description_.baseAttributeCount();
  // Stops the test when an attribute was added or removed without its row, which also keeps the
  // indexes in the loop below within the descriptions.
  ASSERT_EQ(cApplication::description_.attributeDescriptionCount(), base + 89);
  EXPECT_EQ(cApplication::description_.fullName(), "Serializable.Component.SceneComponent.Application");
  for (int i = 0; i < 89; ++i) {
    const tRow& row = kRows[i];
    SCOPED_TRACE(row.name);
    const cAttributeDescription* d = app->attributeDescriptionAt(base + i);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name(), row.name);
    // Must come before the value checks: an action has no value description, and its row has a
    // null default that cannot be compared as text.
    if (row.type == kAction) {
      EXPECT_EQ(d->kind(), Util::kAttributeAction);
      continue;
    }
    ASSERT_EQ(d->kind(), Util::kAttributeValue);
    EXPECT_EQ(Util::attributeValueDescription(d)->valueTypeId(), row.type);
    EXPECT_EQ(d->isReadOnly(), row.readOnly);
    EXPECT_FALSE(d->inSnapshot()) << "no application attribute is in snapshots";
    cRefPtr<Util::cValue> value = app->attributeValue(row.name);
    ASSERT_TRUE(value);
    std::string name;  // an enumeration's, read through its description
    // Where this yields a name, the row holds that name: antialiasing is stored as 1 but listed as
    // "Low". Otherwise text() reads the value itself, as for publishWindowWidth with "800".
    const bool named = Util::attributeValueDescription(d)->get(cRefPtr<cComponent>(app), name);
    EXPECT_EQ(named ? name : text(value, row.type), row.initial);
    if (row.readOnly) continue;
    // Drops what earlier rows reported, so that the comparison below sees the effect of this one
    // set.
    notes->numbers.clear();
    // linkAction gets an action object, the other reference rows get the node.
    setOther(value, row.type, std::string(row.name) == "linkAction" ? cRefPtr<cRefCount>(action) : cRefPtr<cRefCount>(node));
    // Compares the whole list, so a set must report its own number exactly once and no other. Row
    // 26, lastSelected, expects {26}; row 25, selected, expects an empty list.
    EXPECT_EQ(notes->numbers, row.notifies ? std::vector<int>{i} : std::vector<int>{});
  }
  app->attributeObserverRemove(notes);
}

TEST_F(cApplicationTest, EnumerationsAndTheirNames) {
  using Util::cEnumTraits;
  // Joins each number with its name, as in "1 Low", so the lists below fix the order, the names
  // and the numeric values together. Renumbering an entry fails here even if its name stays.
  const auto names = [](const Util::cEnumeration& e) {
    std::vector<std::string> out;
    for (int i = 0; i < e.count(); ++i) out.push_back(std::to_string(e.value(i)) + " " + e.name(i));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names(cEnumTraits<Util::ePublishFileType>()), (V{"0 EXE", "1 VEXA", "2 "}));
  EXPECT_EQ(names(cEnumTraits<Util::eAntialiasing>()), (V{"0 None", "1 Low", "2 High"}));
  EXPECT_EQ(names(cEnumTraits<Util::eViewsType>()), (V{"0 Cameras", "1 StartPoints"}));
  EXPECT_EQ(names(cEnumTraits<Util::eCaptureFileType>()), (V{"0 Image", "1 Movie"}));
  EXPECT_EQ(names(cEnumTraits<Util::eCaptureMovieType>()), (V{"0 Walkthrough", "1 All", "2 Range"}));
  EXPECT_EQ(names(cEnumTraits<Util::eCaptureMovieView>()), (V{"0 Current", "1 Camera"}));
  EXPECT_EQ(names(cEnumTraits<Util::eEditMode>()), (V{"0 None", "1 Move", "2 Rotate"}));

  // Enumerated settings show their names and take only their values.
  cRefPtr<cApplication> app(new cApplication);
  const auto* d = Util::attributeValueDescription(app->attributeDescriptionFind("antialiasing"));
  std::string name;
  ASSERT_TRUE(d->get(cRefPtr<cComponent>(app), name));
  EXPECT_EQ(name, "Low");
  EXPECT_TRUE(app->attributeValue("antialiasing")->set(int32_t(2)));
  EXPECT_EQ(app->antialiasing(), Util::eAntialiasing::High);
  // 3 lies one past High, the last value, so set() refuses it. The value was moved off the default
  // Low first, so the check that follows shows that a refused set keeps the old value and does not
  // fall back to the default.
  EXPECT_FALSE(app->attributeValue("antialiasing")->set(int32_t(3)));
  EXPECT_EQ(app->antialiasing(), Util::eAntialiasing::High);
}

// Looks events up by their full dotted name, with the root event in the list as well as its
// children.
TEST_F(cApplicationTest, EventsAreRegisteredUnderApplication) {
  for (const char* name : {"Application", "Application.SelectionChanged", "Application.EditableAdd",
                           "Application.EditableRemove"}) {
    Util::cEvent* event = Util::cEvent::find(name);
    // Ends the test before the null pointer would be used in the next line.
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->fullName(), name);
  }
  // Compares pointers: the parent has to be the very object that applicationEvent() returns, not
  // just one with the same name.
  EXPECT_EQ(Util::cEvent::find("Application.EditableAdd")->parent(), applicationEvent());
}

TEST_F(cApplicationTest, SelectionKeepsThePreviousAndTellsNobody) {
  cRefPtr<cApplication> app(new cApplication);
  // Both are editable nodes because the selection attributes keep no other kind.
  cRefPtr<cNode> a(new cNodeEditable("A")), b(new cNodeEditable("B"));
  cRefPtr<cNotes> notes(new cNotes);
  app->attributeObserverAdd(notes);
  app->selectedSet(a);
  // The second selection goes through the attribute and the first through the setter, so both
  // paths are covered. Selecting B moves A into lastSelected, and neither change is reported.
  app->attributeValue("selected")->set(cRefPtr<cRefCount>(b));
  EXPECT_EQ(app->selected(), b);
  EXPECT_EQ(app->lastSelected(), a);
  EXPECT_TRUE(notes->numbers.empty());
  // Fullscreen and edit mode are settable but silent too, as their table rows say.
  app->fullscreenSet(true);
  app->editModeSet(Util::eEditMode::Move);
  EXPECT_TRUE(notes->numbers.empty());
  // Set directly, lastSelected does notify. The list was empty until now, so its single entry
  // comes from this call and not from the selection changes above.
  app->lastSelectedSet(b);
  EXPECT_EQ(notes->numbers, std::vector<int>{cApplication::eAttrLastSelected});
  app->attributeObserverRemove(notes);
}

// What an automation call or a console command stores in a reference is
// kept only when it is of the kind the reference names; any other object
// reads back as none.
TEST_F(cApplicationTest, ReferencesKeepOnlyTheirOwnKind) {
  cRefPtr<cApplication> app(new cApplication);
  // Held as plain cRefCount references, so the compiler cannot reject a wrong kind and the check
  // has to happen when the value is stored or read.
  const cRefPtr<cRefCount> editable(new cNodeEditable("Editable")), layer(new cLayer("Layer"));
  const cRefPtr<cRefCount> camera(new cNodeCamera("Camera")), dummy(new cNodeDummy("Dummy"));
  struct tCase {
    const char* name;
    cRefPtr<cRefCount> right;
  };
  for (const tCase& c : {tCase{"selected", editable}, tCase{"lastSelected", editable}, tCase{"currentLayer", layer},
                         tCase{"defaultLayer", layer}, tCase{"captureMovieCamera", camera}}) {
    SCOPED_TRACE(c.name);
    const cRefPtr<Util::cValue> value = app->attributeValue(c.name);
    ASSERT_TRUE(value);
    cRefPtr<cRefCount> read;
    EXPECT_TRUE(value->set(c.right));
    ASSERT_TRUE(value->get(read));
    EXPECT_EQ(read, c.right);
    // Each attribute is tried with two wrong kinds. The camera is one of them, except for
    // captureMovieCamera, where it is the right kind and the layer takes its place.
    for (const cRefPtr<cRefCount>& wrong : {dummy, c.right == camera ? layer : camera}) {
      // Stores a valid object first, so that reading null afterwards proves the wrong object
      // replaced it. Without this line the second round would start from null and prove nothing.
      value->set(c.right);
      value->set(wrong);
      // Reading still succeeds; it is the reference it yields that is null.
      ASSERT_TRUE(value->get(read));
      EXPECT_FALSE(read) << "another kind is kept as none";
    }
  }
}

TEST_F(cApplicationTest, EditModeNeedsBothGizmosOfTheSingleton) {
  // The gizmos are set on the singleton while the edit mode is set on a separate application,
  // which shows that the setter looks at the singleton's gizmos and not at its own.
  cApplication& singleton = cApplication::instance();
  cRefPtr<cApplication> app(new cApplication);
  cRefPtr<cNodeGizmoMove> move(new cNodeGizmoMove("Move")), turn(new cNodeGizmoMove("Turn"));
  struct tCase {
    cRefPtr<cNodeGizmoMove> translate, rotate;
    Util::eEditMode expected;
  };
  // All four combinations of present and absent gizmos. One application goes through them in turn,
  // and only the last, with both present, lets Rotate through; the others leave None.
  for (const tCase& c : {tCase{nullptr, nullptr, Util::eEditMode::None}, tCase{move, nullptr, Util::eEditMode::None},
                         tCase{nullptr, turn, Util::eEditMode::None}, tCase{move, turn, Util::eEditMode::Rotate}}) {
    cApplicationAccess::gizmosSet(singleton, c.translate, c.rotate);
    app->attributeValue("editMode")->set(int32_t(Util::eEditMode::Rotate));
    EXPECT_EQ(app->editMode(), c.expected);
  }
  // The singleton lives on after this test, so gizmos left in it would change how the edit mode
  // behaves in later tests.
  cApplicationAccess::gizmosSet(singleton, nullptr, nullptr);
}

TEST_F(cApplicationTest, SingletonOutlivesEveryOutsideReference) {
  cApplication& first = cApplication::instance();
  EXPECT_EQ(&cApplication::instance(), &first);
  // The cast converts to the base class before comparing, since a base subobject need not share
  // the address of the whole object.
  EXPECT_EQ(&cApplicationServices::instance(), static_cast<cApplicationServices*>(&first));
  EXPECT_FALSE(first.temporary());
  EXPECT_NE(first.rendererGate(), nullptr);
  // Taken before the references below, as the baseline that the count must return to once they are
  // gone.
  const int32_t count = first.count();
  {
    // Two references made from the raw address and dropped at the end of the block. Were no
    // reference held elsewhere, dropping the last of them would delete the singleton.
    cRefPtr<cApplication> a(&first), b(&first);
  }
  EXPECT_EQ(first.count(), count);
  EXPECT_GE(count, 1);
  EXPECT_EQ(first.publishWindowTitle(), "Vantiro View") << "still alive";
}

TEST_F(cApplicationTest, TypeRegistryMakesOrdinaryApplications) {
  cScene scene("Registry");  // on the stack: never released through a reference
  // Creates the object by its full type name, the same one that the attribute table test checks.
  cRefPtr<Util::cSerializable> made = Util::cSerializable::create("Serializable.Component.SceneComponent.Application");
  ASSERT_TRUE(made);
  // A raw pointer adds no reference, so the count of 1 checked below belongs to `made` alone.
  auto* app = dynamic_cast<cApplication*>(made.get());
  ASSERT_NE(app, nullptr);
  EXPECT_NE(app, &cApplication::instance());
  EXPECT_FALSE(app->temporary());
  EXPECT_NE(app->rendererGate(), nullptr);
  EXPECT_EQ(made->count(), 1) << "no reference on itself";
  // Searches by address and does not look into the application, because it is called once more
  // after the object has been deleted.
  const auto listed = [&] {
    const auto& list = scene.componentsRegistry();
    return std::find(list.begin(), list.end(), app) != list.end();
  };
  EXPECT_TRUE(listed());
  // Gives up the only reference. The scene's registry must not keep the application alive, and
  // must drop its entry when it goes.
  made = nullptr;
  EXPECT_FALSE(listed()) << "its last reference deleted it";
  // The scene on the stack is still current here, and TearDown() expects none.
  cScene::currentSet(nullptr);
}

TEST_F(cApplicationTest, TemporaryApplicationHasItsOwnSceneOnly) {
  // This constructor makes a scene of its own, unlike the default one, which leaves scene() null
  // when no scene is current.
  cRefPtr<cApplication> temp(new cApplication(cApplication::eModeTemporary));
  EXPECT_TRUE(temp->temporary());
  ASSERT_TRUE(temp->scene());
  EXPECT_STREQ(temp->scene()->name(), "Default-Scene");
  EXPECT_EQ(temp->rendererGate(), nullptr);
  EXPECT_FALSE(temp->view());
  EXPECT_FALSE(temp->camera());
  EXPECT_EQ(temp->attributeValue("temporary")->toString(), "true");
  temp = nullptr;
}

TEST_F(cApplicationTest, FrameStepsMoveTheTimelinesByOneFrame) {
  cRefPtr<cApplication> app(new cApplication(cApplication::eModeTemporary));
  // Made after the application, so that it joins the application's scene and the frame steps reach
  // it.
  cRefPtr<cTimeline> t(new cTimeline("T"));
  // Far beyond the inputs used below, which stay between 4825 and 5033.
  t->outSet(Base::tTime(100000u));
  t->inputSet(Base::tTime(5000u));
  struct tCase {
    unsigned fps;
    const char* action;
    uint32_t input;
  };
  // Each case starts from the input the one before left. A step is 1000 / fps in whole numbers: at
  // 30 fps it is 33, so 5000 goes to 5033, back to 5000 and on to 4967; at 7 fps it is 142, giving
  // 4825 and 4967 again. At 0 fps there is no step length and the input stays put.
  for (const tCase& c : {tCase{30, "animationFrameForward", 5033}, tCase{30, "animationFrameBackwards", 5000},
                         tCase{30, "animationFrameBackwards", 4967}, tCase{7, "animationFrameBackwards", 4825},
                         tCase{7, "animationFrameForward", 4967}, tCase{0, "animationFrameForward", 4967},
                         tCase{0, "animationFrameBackwards", 4967}}) {
    SCOPED_TRACE(c.action);
    app->scene()->fpsSet(c.fps);
    cRefPtr<Util::cContext> context(new Util::cContext);
    // Runs the action by its attribute name, so the link between each name and its method is
    // tested along with the arithmetic.
    app->attributeAction(c.action)->execute(context, nullptr);
    EXPECT_EQ(uint32_t(t->input()), c.input) << "at " << c.fps << " fps";
  }
  app->animationReverse();
  // Read from the scene's own timeline, not from `t`.
  EXPECT_EQ(int32_t(app->scene()->timeline()->speed()), -1000);
  // Releases the timeline before the application that holds the scene, and both before TearDown()
  // checks that no scene is current.
  t = nullptr;
  app = nullptr;
}

TEST_F(cApplicationTest, ActionsWithoutASceneDoNothing) {
  // The default constructor with no scene current leaves scene() null, so each transport call
  // below has to cope with that.
  cRefPtr<cApplication> app(new cApplication);
  app->animationStart();
  app->animationPlay();
  app->animationStop();
  app->animationRewind();
  app->animationReverse();
  app->animationFrameForward();
  app->animationFrameBackwards();
  // Shows that none of the calls created a scene on demand.
  EXPECT_FALSE(app->scene());
}

// Outside the fixture, as it makes no application. It reads global state, so it holds only while
// no earlier test in the same process leaves these changed.
TEST(ApplicationFlags, StartValues) {
  EXPECT_FALSE(windowProcActive.isSet());
  EXPECT_FALSE(renderActive.isSet());
  EXPECT_EQ(sceneStarted, 1);
}

}  // namespace
}  // namespace Tarnwick::Test
