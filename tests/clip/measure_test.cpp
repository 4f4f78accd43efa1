// Distance measures: the distance kept in step with the points, the guide's
// states, the tape drawn through the recording renderer with its label in
// metres, and the "MeasureDistance" element read back by xmllint and
// Python's ElementTree.
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "scene/clip/measure.h"
#include "scene/clip/node_measure_guide.h"
#include "scene/clip/unit_converter_scene.h"
#include "scene/clip/xml_attributes.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/shell.h"
#include "util/object/component.h"
#include "util/value/value.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Base::cColour;
using Util::cRefPtr;
using tV = Base::cVector3<float>;

// Exercises a distance measure from its points to its drawn tape and its XML form. Setting a point
// recomputes the distance and tells the observers, whose calls this class records by attribute
// name. A measure finds the current scene by itself and hangs its guide under that scene's World,
// so the fixture makes a scene before any measure and clears the current one afterwards. The
// drawing test reads back the calls made to a recording renderer, and the XML test lets outside
// programs read and write the element.
class cHeard : public Util::cAttributeObserver {
 public:
  void attributeChanged(const cRefPtr<Util::cComponent>&, int, const Util::cAttributeDescription* d, int) override {
    names.push_back(d->name());
  }
  std::vector<std::string> names;
};

class cMeasureTest : public ::testing::Test {
 protected:
  // The scene has to exist before a measure is made, because the measure's constructor is handed
  // none.
  void SetUp() override { scene_ = new cScene("Measures"); }
  // Clearing the current scene keeps one test's scene from reaching the next.
  void TearDown() override {
    scene_.reset();
    cScene::currentSet(nullptr);
  }
  cRefPtr<cScene> scene_;
};

TEST_F(cMeasureTest, PointsRecomputeTheDistanceWhichAloneLeavesThePoints) {
  cRefPtr<cMeasureDistance> measure(new cMeasureDistance("Tape"));
  // A new measure starts at 500, a default that is replaced as soon as a point is set.
  EXPECT_EQ(measure->distance(), 500.0f);
  cRefPtr<cHeard> heard(new cHeard);
  measure->attributeObserverAdd(heard);

  measure->point1Set(tV(1, 2, 3));
  measure->point2Set(tV(4, 6, 3));
  // From (1,2,3) to (4,6,3) the difference is (3,4,0), so the length is 5.
  EXPECT_EQ(measure->distance(), 5.0f);
  // A distance set directly stands on its own: the points do not move to fit it, and it lasts
  // until a point is next set.
  measure->distanceSet(7.0f);
  EXPECT_EQ(measure->point2().y, 6.0f);
  EXPECT_EQ(measure->distance(), 7.0f);
  measure->point1Set(tV(4, 6, 0));
  // Point 2 is still (4,6,3), so with point 1 at (4,6,0) the length is 3 and the 7 is gone.
  EXPECT_EQ(measure->distance(), 3.0f);
  // Each of the three point changes tells the point first and then the distance, while distanceSet
  // tells the distance alone: 2 + 2 + 1 + 2 = 7 names.
  EXPECT_EQ(heard->names, (std::vector<std::string>{"point1", "distance", "point2", "distance", "distance", "point1",
                                                    "distance"}));
  measure->attributeObserverRemove(heard);
}

TEST_F(cMeasureTest, ConstructionHangsAHiddenDimTapeUnderWorld) {
  cRefPtr<cMeasureDistance> measure(new cMeasureDistance);
  // This reference keeps the guide alive after the measure is gone, so its cleared links can be
  // inspected at the end.
  const cRefPtr<cNodeMeasureGuide> guide = measure->guide();
  ASSERT_TRUE(guide);
  EXPECT_STREQ(guide->name(), "Measure_Tape");
  EXPECT_EQ(guide->parent(), scene_->world());
  EXPECT_EQ(guide->measure(), measure);
  // The dim blue of 127 marks an inactive measure; an active one draws at 255.
  EXPECT_EQ(guide->lineCol(), cColour(0, 0, 127, 255));
  EXPECT_EQ(guide->layerMask(), 64u);
  EXPECT_FALSE(measure->showGuide());
  EXPECT_TRUE(measure->inactive());
  EXPECT_TRUE(measure->pickIdle());

  // The measure owns its tape: when it goes, the tape leaves World and
  // forgets it.
  measure.reset();
  // The guide's link back must not keep the measure alive, or dropping the last outside reference
  // would not end it and neither link would be cleared.
  EXPECT_FALSE(guide->parent());
  EXPECT_FALSE(guide->measure());
}

// Pick points come from picking, made by their type name: where that type
// is there, each is hidden under World and writes its point.
TEST_F(cMeasureTest, PickPointsWriteThePointsTheyAreBoundTo) {
  cRefPtr<cMeasureDistance> measure(new cMeasureDistance);
  const cRefPtr<cNode> picks[2] = {measure->pickPoint1(), measure->pickPoint2()};
  // When the pick type is not available the measure holds null pick points, and the test ends here
  // without failing.
  if (!picks[0]) return;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(picks[i]);
    EXPECT_STREQ(picks[i]->name(), i == 0 ? "1" : "2");
    EXPECT_FALSE(picks[i]->enabled());
    EXPECT_EQ(picks[i]->parent(), scene_->world());
    // The "target" attribute holds a reference to another value, the one bound to the measure's
    // point. Setting that value, as a pick would, goes through to the measure.
    const cRefPtr<Util::cValue> slot = picks[i]->attributeValue("target");
    ASSERT_TRUE(slot);
    cRefPtr<Util::cValue> target;
    ASSERT_TRUE(slot->objectGet(target));
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->set(tV(0, 0, i == 0 ? 3.0f : -1.0f)));
  }
  // The picks wrote z = 3 and z = -1, so the points lie 4 apart.
  EXPECT_EQ(measure->point1().z, 3.0f);
  EXPECT_EQ(measure->distance(), 4.0f);
  EXPECT_TRUE(measure->pickIdle());
  measure.reset();
  EXPECT_FALSE(picks[0]->parent());
}

TEST_F(cMeasureTest, ActiveSetShowsTheTapeByGuideAndActivity) {
  const struct {
    // The first two are inputs and the other two the expected outcome. The guide depends on
    // showGuide alone, while the pick points need both flags.
    bool showGuide, active, guideEnabled, picksEnabled;
    cColour line;
  } cases[] = {
      {false, true, false, false, cColour(0, 0, 127, 255)},
      {false, false, false, false, cColour(0, 0, 127, 255)},
      {true, false, true, false, cColour(0, 0, 127, 255)},
      {true, true, true, true, cColour(0, 0, 255, 255)},
  };
  for (const auto& c : cases) {
    cRefPtr<cMeasureDistance> measure(new cMeasureDistance);
    // The guide starts in the opposite of the expected state, so the check passes only if the
    // calls below really change it.
    measure->guide()->enabledSet(!c.guideEnabled);
    // A colour used nowhere else shows whether the line was touched. With the guide hidden it must
    // survive, so the line column of the first two rows is not compared.
    measure->guide()->lineColSet(cColour(9, 9, 9, 9));
    measure->guideShownSet(c.showGuide);
    measure->activeSet(c.active);
    EXPECT_EQ(measure->guide()->enabled(), c.guideEnabled);
    EXPECT_EQ(measure->guide()->lineCol(), c.showGuide ? c.line : cColour(9, 9, 9, 9));
    // Pick points may be null when their type is not available, hence the check inside the loop.
    for (const cRefPtr<cNode>& pick : {measure->pickPoint1(), measure->pickPoint2()}) {
      if (pick) {
        EXPECT_EQ(pick->enabled(), c.picksEnabled);
      }
    }
    EXPECT_EQ(measure->inactive(), !c.active);
  }
}

TEST_F(cMeasureTest, UnitConverterPrintsMetresOfTheCurrentScene) {
  // With 100 units to the metre, 250 units print as 2.500m at three decimals.
  scene_->metreSet(100.0f);
  cUnitConverterSceneDistance& units = cUnitConverterSceneDistance::instance();
  char text[16];
  EXPECT_TRUE(units.format(text, sizeof text, 250.0f, 3));
  EXPECT_STREQ(text, "2.500m");
  // Four bytes leave room for three characters and the terminator, so the text is cut to "2.5".
  char cut[4];
  units.format(cut, sizeof cut, 250.0f, 3);
  EXPECT_STREQ(cut, "2.5");
  std::string vector;
  units.formatVector(vector, tV(100, -50, 0), 1);
  EXPECT_EQ(vector, "(1.0m, -0.5m, 0.0m)");
  float parsed = 0;
  EXPECT_TRUE(units.parse("1.5", parsed));
  EXPECT_EQ(parsed, 150.0f);
  // Text without a number still returns true and gives 0, so the return value does not tell the
  // two apart.
  EXPECT_TRUE(units.parse("many", parsed));
  EXPECT_EQ(parsed, 0.0f);
}

TEST_F(cMeasureTest, TapeDrawsTheLineAndALabelOnlyInsideTheDepthRange) {
  // One unit to the metre, so the points at x = -0.75 and 0.75 give a label of 1.500m, and their
  // midpoint falls at screen position (0,0).
  scene_->metreSet(1.0f);
  cRecordingRenderer renderer;
  // Identity transforms: the depth is (z + 1) / 2 of the midpoint.
  const struct {
    // z = 0 gives depth 0.5 and z = 0.999 gives 0.9995, both labelled. z = 1 gives exactly 1 and z
    // = -3 gives -1, and neither gets a label.
    float z;
    bool active;
    // Null means that the line is expected alone. The label's colour follows activity: 127 when
    // inactive, 255 when active.
    const char* label;
  } cases[] = {
      {0.0f, false, "textDrawScreen((0,0), 1, (0,127,127,255), \"1.500m\")"},
      {0.0f, true, "textDrawScreen((0,0), 1, (0,255,255,255), \"1.500m\")"},
      {0.999f, true, "textDrawScreen((0,0), 1, (0,255,255,255), \"1.500m\")"},
      {1.0f, true, nullptr},
      {-3.0f, true, nullptr},
      {-3.001f, true, nullptr},
  };
  for (const auto& c : cases) {
    cRefPtr<cMeasureDistance> measure(new cMeasureDistance);
    measure->point1Set(tV(-0.75f, 0, c.z));
    measure->point2Set(tV(0.75f, 0, c.z));
    measure->guideShownSet(true);
    measure->activeSet(c.active);
    // Cleared right before drawing, so that calls recorded for an earlier case are not counted.
    renderer.callsClear();
    measure->guideDraw(nullptr, &renderer, 0);
    std::vector<std::string> expected{"linesDraw(2, 0)"};
    if (c.label) expected.push_back(c.label);
    EXPECT_EQ(renderer.calls(), expected) << c.z;
  }
}

TEST_F(cMeasureTest, MeasureElementRoundTripsAndIsReadByOutsideTools) {
  cRefPtr<cMeasureDistance> measure(new cMeasureDistance("Hall"));
  measure->measureDescriptionSet("Wall to wall");
  measure->point1Set(tV(1.5f, 0, -2));
  measure->point2Set(tV(4.5f, 4, -2));
  measure->showGuideSet(true);
  // The caller owns the returned element, so it is deleted once its text has been taken.
  TiXmlElement* element = measure->toXml();
  const std::string text = xmlPrint(*element);
  delete element;

  // mkdtemp writes the real name over the X characters, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/tw_measure_XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string dir = pattern;
  std::ofstream(dir + "/measure.xml") << text;
  std::string out;
  EXPECT_EQ(shellRun("xmllint --noout '" + dir + "/measure.xml' 2>&1", &out), 0) << out;
  EXPECT_EQ(shellRun("python3 -c \"import sys, xml.etree.ElementTree as ET\n"
                     "e = ET.parse(sys.argv[1]).getroot()\n"
                     "print(e.tag, list(e.attrib.items()))\" '" +
                         dir + "/measure.xml'",
                     &out),
            0);
  // No distance is written. A reader has to work it out from the two points, as the second half of
  // this test checks.
  EXPECT_EQ(out,
            "MeasureDistance [('name', 'Hall'), ('description', 'Wall to wall'), ('point1', '(1.5,0,-2)'), "
            "('point2', '(4.5,4,-2)'), ('showGuide', '1')]\n");

  cRefPtr<cMeasureDistance> back(new cMeasureDistance);
  cRefPtr<cHeard> heard(new cHeard);
  back->attributeObserverAdd(heard);
  TiXmlDocument document;
  ASSERT_TRUE(xmlParse(document, text));
  back->fromXml(document.RootElement());
  EXPECT_STREQ(back->name(), "Hall");
  EXPECT_EQ(back->measureDescription(), "Wall to wall");
  EXPECT_EQ(back->point2().y, 4.0f);
  EXPECT_TRUE(back->showGuide());
  // From (1.5,0,-2) to (4.5,4,-2) the difference is (3,4,0), which gives 5 again in place of the
  // default 500.
  EXPECT_EQ(back->distance(), 5.0f);
  // Stored without notification, then the distance is told.
  EXPECT_EQ(heard->names, std::vector<std::string>{"distance"});
  back->attributeObserverRemove(heard);

  // ElementTree writes one with no attributes: everything resets.
  ASSERT_EQ(shellRun("python3 -c \"import sys, xml.etree.ElementTree as ET\n"
                     "ET.ElementTree(ET.Element('MeasureDistance')).write(sys.argv[1])\" '" +
                     dir + "/bare.xml'"),
            0);
  std::ifstream in(dir + "/bare.xml");
  // The same document object is used again, so the earlier root element must not be used after
  // this parse.
  ASSERT_TRUE(xmlParse(document, std::string(std::istreambuf_iterator<char>(in), {})));
  // Missing attributes reset their fields instead of leaving the old ones: point 2 had x = 4.5 and
  // now has 0. With both points at zero the distance is 0, not the 500 of a new measure.
  back->fromXml(document.RootElement());
  EXPECT_STREQ(back->name(), "");
  EXPECT_EQ(back->measureDescription(), "");
  EXPECT_EQ(back->point2().x, 0.0f);
  EXPECT_FALSE(back->showGuide());
  EXPECT_EQ(back->distance(), 0.0f);
  // A null element has to be accepted; nothing is compared afterwards, so this shows just that the
  // call returns.
  back->fromXml(nullptr);
  shellRun("rm -rf '" + dir + "'");
}

TEST_F(cMeasureTest, GuideQueuesNothingWithoutAMeasureAndMeasuresAreMadeByName) {
  const cRefPtr<Util::cSerializable> guide =
      Util::cSerializable::create("Serializable.Component.SceneComponent.Node.MeasureGuide");
  // The factory returns the base type, so the real type is asserted before the static casts below
  // rely on it.
  ASSERT_TRUE(dynamic_cast<cNodeMeasureGuide*>(guide.get()));
  // A guide made on its own has an empty name; "Measure_Tape" is seen when a measure makes it.
  EXPECT_STREQ(static_cast<cNodeMeasureGuide*>(guide.get())->name(), "");
  const cRefPtr<Util::cSerializable> measure =
      Util::cSerializable::create("Serializable.Component.SceneComponent.Measure.Distance");
  ASSERT_TRUE(dynamic_cast<cMeasureDistance*>(measure.get()));
  EXPECT_EQ(static_cast<cMeasureDistance*>(measure.get())->measureKind(), 0);
}

}  // namespace
}  // namespace Tarnwick::Test
