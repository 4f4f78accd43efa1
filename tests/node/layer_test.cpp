// Editing layers: the XML element against xmllint and Python's ElementTree,
// reading it back, the attribute table and its tinting, the stored record.
#include <tinyxml.h>

#include <cstdlib>
#include <functional>

#include "tests/node/layer_fixture.h"
#include "util/value/value_text.h"

namespace Tarnwick::Test {
namespace {

using Base::cColour;
using Base::cMatrix4;
using Util::eMaterialStyle;

// The text of an element, which it takes and frees.
std::string printed(TiXmlElement* element) {
  // toXml hands over a bare pointer that nobody else frees, so ownership is taken before anything
  // that could throw.
  std::unique_ptr<TiXmlElement> owned(element);
  TiXmlPrinter printer;
  owned->Accept(&printer);
  return printer.Str();
}

// The services are installed while the fixture is constructed, so they are in place before any
// SetUp runs. They are put back when it is destroyed, after TearDown.
class cLayerTest : public cSceneTest {
 protected:
  cLayerServices services;
};

// A root layer holding a folder, which holds a tinted, locked layer with an
// editable: every kind of element and every attribute form.
struct tLayerTree {
  // Layers are linked to one another through childAdd. The world is needed for the editable alone,
  // which has a parent in the scene as well as a layer.
  explicit tLayerTree(const cRefPtr<cNode>& world) {
    root = new cLayer("Site", false);
    root->enabledSet(true);
    root->expandedSet(true);
    root->activeSet(true);
    root->showLabelsSet(true);
    cRefPtr<cLayer> folder(new cLayer("Furniture", true));
    // The ampersand and the angle brackets have to be escaped in the XML. The listing and the copy
    // must show them plain again.
    folder->layerDescriptionSet("chairs & <tables>");
    folder->expandedSet(true);
    folder->lockedSet(true);  // not written for a folder
    root->childAdd(folder);
    chairs = new cLayer("Chairs", false);
    chairs->enabledSet(true);
    chairs->lockedSet(true);
    chairs->enableColourSet(true);
    chairs->colourSet(cColour(16, 32, 200, 255));
    // The XML holds a percentage, so 0.25 is written as 25. A quarter is exact in binary, which
    // lets the test compare the value read back with ==.
    chairs->transparencySet(0.25f);
    chairs->modifiedSet("2026-12-15");
    // This is written as the signed number -1, and the reader has to turn that back into
    // 0xFFFFFFFF.
    chairs->localTimeLowSet(0xFFFFFFFFu);
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold. A reader going through
    // float would return 16777216.
    chairs->localTimeHighSet(16777217u);
    folder->childAdd(chairs);
    // The expected listing gives this editable an empty box, so the path must not lead to a file
    // that would give it geometry.
    chair = new cNodeEditable("Chair", "Library/Objects/missing-chair.vexa");
    chair->gizmoScaleSet(1.5f);
    // The offset ends up in the fourth row of the matrix, so the listing shows (2,0,-3,1) last.
    chair->transformSet(cMatrix4<float>::translation(2, 0, -3));
    chair->parentSet(world);
    // The layer decides where the editable stands in the XML, below Chairs. Its scene parent is
    // the world and plays no part there.
    chair->layerSet(chairs);
  }
  cRefPtr<cLayer> root;
  cRefPtr<cLayer> chairs;
  cRefPtr<cNodeEditable> chair;
};

// The tree goes through a real file because xmllint and the Python script run as processes of
// their own. Both judge the text independently of the reader tested in the second half.
TEST_F(cLayerTest, TreeWritesXmlThatXmllintAcceptsAndElementTreeReadsAsWritten) {
  tLayerTree tree(world());
  cTempDir dir;
  const std::string path = dir / "layers.xml";
  {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    // LinkEndChild takes over the element, so unlike in printed() nothing is left to free here.
    document.LinkEndChild(tree.root->toXml());
    ASSERT_TRUE(document.SaveFile(path));
  }
  ASSERT_TRUE(Util::Test::run("xmllint --noout '" + path + "'"));
  // The script is found below TW_SOURCE_DIR, which must be set in the environment. If the script
  // fails, captureOutput returns an empty string and the comparison below reports it.
  const std::string listing =
      captureOutput("python3 '" + std::string(std::getenv("TW_SOURCE_DIR")) + "/tests/node/layer_xml.py' '" + path + "'");
  // The largest float, printed with six digits. An empty box has it as its minimum and its
  // negative as its maximum.
  const std::string empty = "3.40282e+38";
  // Two spaces of indent stand for one level. The folder's line ends after expanded: its locked
  // flag was set in tLayerTree but is not written. The root shows a new layer's own values, such
  // as the colour (0,0,0,255) and the modified text -default-.
  EXPECT_EQ(listing,
            "Layer folder=0 name=Site layerDescription= expanded=1 active=1 enabled=1 locked=0 showLabels=1 "
            "enableColour=0 colour=(0,0,0,255) transparency=0 modified=-default- localTimeLow=0 localTimeHigh=0\n"
            "  Layer folder=1 name=Furniture layerDescription=chairs & <tables> expanded=1\n"
            "    Layer folder=0 name=Chairs layerDescription= expanded=0 active=0 enabled=1 locked=1 showLabels=0 "
            "enableColour=1 colour=(16,32,200,255) transparency=25 modified=2026-12-15 localTimeLow=-1 "
            "localTimeHigh=16777217\n"
            "      Editable name=Chair file=Library/Objects/missing-chair.vexa gizmoScale=1.5 "
            "transform=((1,0,0,0),(0,1,0,0),(0,0,1,0),(2,0,-3,1)) bounds=((" +
                empty + "," + empty + "," + empty + "),(-" + empty + ",-" + empty + ",-" + empty + "))\n");

  // Read back into a fresh tree: the same tree, down to the printed text.
  TiXmlDocument document;
  ASSERT_TRUE(document.LoadFile(path));
  cRefPtr<cLayer> copy(new cLayer);
  copy->fromXml(document.RootElement());
  // Equal text cannot reveal what the writer leaves out or what the objects are linked to, so the
  // checks below look at the layers and the editable themselves.
  EXPECT_EQ(printed(copy->toXml()), printed(tree.root->toXml()));

  ASSERT_EQ(copy->children().size(), 1u);
  cLayer* folder = copy->children()[0].get();
  EXPECT_EQ(folder->parent(), copy.get());
  EXPECT_TRUE(folder->folder());
  EXPECT_EQ(folder->layerName(), "Furniture");
  ASSERT_EQ(folder->children().size(), 1u);
  cLayer* chairs = folder->children()[0].get();
  EXPECT_EQ(chairs->parent(), folder);
  EXPECT_EQ(chairs->transparency(), 0.25f);
  EXPECT_EQ(chairs->localTimeLow(), 0xFFFFFFFFu);
  EXPECT_EQ(chairs->localTimeHigh(), 16777217u) << "above 2^24, kept exactly";
  EXPECT_EQ(chairs->colour(), cColour(16, 32, 200, 255));
  EXPECT_TRUE(chairs->locked());
  EXPECT_TRUE(chairs->enabled());
  ASSERT_EQ(chairs->members().size(), 1u);
  cNodeEditable* chair = chairs->members()[0];
  // Reading makes a new editable even though one named Chair with the same file already exists.
  EXPECT_NE(chair, tree.chair.get());
  EXPECT_EQ(chair->parent(), world()) << "read editables hang under World";
  EXPECT_EQ(chair->layer().get(), chairs);
  EXPECT_EQ(chair->gizmoScale(), 1.5f);
  EXPECT_EQ(chair->transform(), cMatrix4<float>::translation(2, 0, -3));
  // The tree's own chair and the one just read are both alive, which makes two.
  EXPECT_EQ(scene->editablesRegistry().size(), 2u);
}

TEST_F(cLayerTest, FolderElementReadsEveryOtherAttributeAsFalseZeroOrEmpty) {
  cRefPtr<cLayer> folder(new cLayer("Folder", true));
  folder->layerDescriptionSet("kept");
  std::unique_ptr<TiXmlElement> element(folder->toXml());

  // The layer starts with values that differ from the expected ones, so anything fromXml left
  // untouched would show up below.
  cRefPtr<cLayer> layer(new cLayer("Busy", false));
  layer->enabledSet(true);
  layer->activeSet(true);
  layer->lockedSet(true);
  layer->showLabelsSet(true);
  layer->enableColourSet(true);
  layer->colourSet(cColour(1, 2, 3, 4));
  layer->transparencySet(0.5f);
  layer->localTimeLowSet(5);
  layer->localTimeHighSet(6);
  layer->fromXml(element.get());
  // The attribute table offers folder as read-only, yet reading an element can still turn a plain
  // layer into a folder.
  EXPECT_TRUE(layer->folder());
  EXPECT_STREQ(layer->name(), "Folder");
  EXPECT_EQ(layer->layerDescription(), "kept");
  EXPECT_FALSE(layer->enabled());
  EXPECT_FALSE(layer->active());
  // A missing attribute reads as false, while one that is present with no text reads as true; the
  // table in the next test has that second case.
  EXPECT_FALSE(layer->locked());
  EXPECT_FALSE(layer->showLabels());
  EXPECT_FALSE(layer->enableColour());
  EXPECT_FALSE(layer->expanded());
  EXPECT_EQ(layer->colour(), cColour(255, 255, 255, 255)) << "the colour parser's default for no text";
  EXPECT_EQ(layer->transparency(), 0.0f);
  EXPECT_EQ(layer->modified(), "") << "the empty text, not the constructor's default";
  EXPECT_EQ(layer->localTimeLow(), 0u);
  EXPECT_EQ(layer->localTimeHigh(), 0u);
}

TEST_F(cLayerTest, AttributeTextsReadAsTheWriterMeansThem) {
  struct tCase {
    const char* attribute;
    const char* text;
    std::function<bool(const cLayer&)> check;
  };
  // Whole numbers wrap at 2^32: 4294967297 is 2^32 + 1 and gives 1. Fractions are cut towards zero
  // before that, so -2.5 becomes -2 and then 0xFFFFFFFE. Numbers far out of range, nan and plain
  // words give 0. For a flag, F, FALSE and 0 mean false, while "no" and the empty text mean true.
  // A colour of three numbers gets alpha 255.
  const tCase cases[] = {
      {"localTimeLow", "-1", [](const cLayer& l) { return l.localTimeLow() == 0xFFFFFFFFu; }},
      {"localTimeLow", "16777217", [](const cLayer& l) { return l.localTimeLow() == 16777217u; }},
      {"localTimeLow", "4294967295", [](const cLayer& l) { return l.localTimeLow() == 0xFFFFFFFFu; }},
      {"localTimeLow", "4294967297", [](const cLayer& l) { return l.localTimeLow() == 1u; }},
      {"localTimeLow", " +42 ", [](const cLayer& l) { return l.localTimeLow() == 42u; }},
      {"localTimeLow", "1e3", [](const cLayer& l) { return l.localTimeLow() == 1000u; }},
      {"localTimeLow", "12.9", [](const cLayer& l) { return l.localTimeLow() == 12u; }},
      {"localTimeLow", "-2.5", [](const cLayer& l) { return l.localTimeLow() == 0xFFFFFFFEu; }},
      {"localTimeLow", "1e30", [](const cLayer& l) { return l.localTimeLow() == 0u; }},
      {"localTimeLow", "nan", [](const cLayer& l) { return l.localTimeLow() == 0u; }},
      {"localTimeHigh", "oops", [](const cLayer& l) { return l.localTimeHigh() == 0u; }},
      {"transparency", "25", [](const cLayer& l) { return l.transparency() == 0.25f; }},
      {"transparency", "100", [](const cLayer& l) { return l.transparency() == 1.0f; }},
      {"locked", "F", [](const cLayer& l) { return !l.locked(); }},
      {"locked", "FALSE", [](const cLayer& l) { return !l.locked(); }},
      {"locked", "0", [](const cLayer& l) { return !l.locked(); }},
      {"locked", "", [](const cLayer& l) { return l.locked(); }},
      {"locked", "no", [](const cLayer& l) { return l.locked(); }},
      {"colour", "(1,2,3)", [](const cLayer& l) { return l.colour() == cColour(1, 2, 3, 255); }},
  };
  for (const tCase& c : cases) {
    TiXmlElement element("Layer");
    element.SetAttribute(c.attribute, c.text);
    // A new layer for each case, so that no value is carried over from the case before.
    cRefPtr<cLayer> layer(new cLayer);
    layer->fromXml(&element);
    EXPECT_TRUE(c.check(*layer)) << c.attribute << "=\"" << c.text << "\"";
  }
}

TEST_F(cLayerTest, OnlyLayerAndEditableElementsAreRead) {
  TiXmlDocument document;
  // The comment and the loose text both have the value "Layer", and in TinyXML a node's value
  // alone does not tell them from an element. The reader must therefore check the kind of node
  // too, and the lower-case name must not match.
  document.Parse(
      "<Layer name='Top'><!--Layer--><Other name='x'/>Layer<Layer name='Inner'><Editable name='E'/></Layer>"
      "<layer name='lower case'/></Layer>");
  ASSERT_FALSE(document.Error());
  cRefPtr<cLayer> top(new cLayer);
  top->fromXml(document.RootElement());
  ASSERT_EQ(top->children().size(), 1u);
  EXPECT_EQ(top->children()[0]->layerName(), "Inner");
  // The editable belongs to Inner, the layer its element stands in, and is not also listed for
  // Top.
  EXPECT_TRUE(top->members().empty());
  ASSERT_EQ(top->children()[0]->members().size(), 1u);
  EXPECT_STREQ(top->children()[0]->members()[0]->name(), "E");
  // A null element is accepted and leaves the layer as it was.
  top->fromXml(nullptr);
  EXPECT_EQ(top->layerName(), "Top");
}

TEST_F(cLayerTest, DestroyingALayerClearsItsChildrensParent) {
  cRefPtr<cLayer> outer(new cLayer("Outer"));
  cRefPtr<cLayer> inner(new cLayer("Inner"));
  outer->childAdd(inner);
  EXPECT_EQ(inner->parent(), outer.get());
  outer.reset();
  // The child's link to its parent does not keep the parent alive, or the reset above would not
  // have destroyed it. The parent must therefore clear the link on its way out, or it would
  // dangle.
  EXPECT_EQ(inner->parent(), nullptr);
  // The destroyed parent also gave up its reference, leaving the one held by this test.
  EXPECT_EQ(inner->count(), 1);
}

// Tells which attributes changed, by name.
class cHeard : public Util::cAttributeObserver {
 public:
  void attributeChanged(const cRefPtr<Util::cComponent>&, int, const Util::cAttributeDescription* d, int) override {
    // Names are appended, so an attribute that notifies twice shows up as two entries.
    names.push_back(d->name());
  }
  std::vector<std::string> names;
};

TEST_F(cLayerTest, SettersNotifyTheirAttributeAndOnlyTheColourOnesRetintTheMembers) {
  cRefPtr<cLayer> layer(new cLayer("Layer"));
  const char* expected[] = {"folder",       "layerDescription", "locked",   "showLabels",
                            "enableColour", "colour",           "transparency", "modified",
                            "localTimeLow", "localTimeHigh",    "expanded", "active"};
  const Util::cComponentDescription* d = layer->componentDescription();
  ASSERT_EQ(d->attributeCountOwn(), 12);
  for (int i = 0; i < 12; ++i) {
    // A class's own attributes follow the inherited ones, so own attribute i stands at
    // baseAttributeCount() + i.
    const Util::cAttributeDescription* a = d->attributeDescriptionAt(d->baseAttributeCount() + i);
    EXPECT_STREQ(a->name(), expected[i]);
    EXPECT_FALSE(a->inSnapshot()) << expected[i];
    EXPECT_EQ(a->isReadOnly(), i == 0) << expected[i];
  }

  cRefPtr<cMaterial> paint(new cMaterial("Paint"));
  cRefPtr<cNodeEditable> editable(make<cNodeEditable>(world(), "Member"));
  geometryMake(editable, "Body", {paint});
  editable->collect(editable);
  // The member joins before the observer is added, so nothing that joining may cause is heard.
  editable->layerSet(layer);
  cRefPtr<cHeard> heard(new cHeard);
  layer->attributeObserverAdd(heard);

  struct tCase {
    const char* name;
    std::function<void()> set;
    bool tints;
  };
  // The layer keeps its values from case to case. Since enableColour comes before colour and
  // transparency, those two are set while colouring is already on.
  const tCase cases[] = {
      {"layerDescription", [&] { layer->layerDescriptionSet("d"); }, false},
      {"locked", [&] { layer->lockedSet(true); }, false},
      {"showLabels", [&] { layer->showLabelsSet(true); }, false},
      {"enableColour", [&] { layer->enableColourSet(true); }, true},
      {"colour", [&] { layer->colourSet(cColour(0, 0, 255, 255)); }, true},
      {"transparency", [&] { layer->transparencySet(0.5f); }, true},
      {"modified", [&] { layer->modifiedSet("m"); }, false},
      {"localTimeLow", [&] { layer->localTimeLowSet(1); }, false},
      {"localTimeHigh", [&] { layer->localTimeHighSet(2); }, false},
      {"expanded", [&] { layer->expandedSet(true); }, false},
      {"active", [&] { layer->activeSet(true); }, false},
  };
  for (const tCase& c : cases) {
    // Wireframe serves as a marker: a retint gives the material another style, so finding
    // Wireframe afterwards means the setter left the members alone.
    paint->styleSet(eMaterialStyle::Wireframe);
    heard->names.clear();
    c.set();
    EXPECT_EQ(heard->names, std::vector<std::string>{c.name});
    EXPECT_EQ(paint->style() != eMaterialStyle::Wireframe, c.tints) << c.name;
  }
  layer->attributeObserverRemove(heard);
}

TEST_F(cLayerTest, StoredRecordHoldsTheAttributesInTableOrder) {
  // Unlike the XML element, the stored record holds the full set of attributes for a folder too.
  cRefPtr<cLayer> layer(new cLayer("Stored", true));
  layer->enabledSet(true);
  layer->layerDescriptionSet("description");
  layer->showLabelsSet(true);
  layer->colourSet(cColour(1, 2, 3, 4));
  layer->transparencySet(0.75f);
  layer->modifiedSet("when");
  // The bytes of the two times all differ, so a swap of the halves or of the byte order would be
  // noticed.
  layer->localTimeLowSet(0x01020304);
  layer->localTimeHighSet(0xA0B0C0D0);
  layer->activeSet(true);
  layer->childAdd(cRefPtr<cLayer>(new cLayer("Child")));

  cTestFileVector file;
  {
    // The stream is destroyed at the end of the block, before the same file is rewound and opened
    // for loading.
    std::unique_ptr<Util::cStream> save(Util::cStream::create(Util::cStream::eSave, &file));
    layer->serialize(*save);
  }
  file.position_ = 0;
  std::unique_ptr<Util::cStream> load(Util::cStream::create(Util::cStream::eLoad, &file));
  cRefPtr<cLayer> probe(new cLayer);
  // The qualified call reads just the base class's part and leaves the stream at the first of the
  // layer's own attributes. A virtual call would consume the whole record.
  probe->Scene::cSceneComponent::serialize(*load);
  EXPECT_STREQ(probe->name(), "Stored");
  EXPECT_TRUE(probe->enabled());
  // Each flag starts as the opposite of what is expected, so a read that sets nothing fails the
  // checks.
  bool folder = false, locked = true, showLabels = false, enableColour = true, expanded = true, active = false;
  std::string description, modified;
  cColour colour;
  float transparency = 0;
  uint32_t low = 0, high = 0;
  load->serialize(folder).serialize(description).serialize(locked).serialize(showLabels).serialize(enableColour);
  load->serialize(colour).serialize(transparency).serialize(modified).serialize(low).serialize(high);
  load->serialize(expanded).serialize(active);
  EXPECT_TRUE(folder);
  EXPECT_EQ(description, "description");
  EXPECT_FALSE(locked);
  EXPECT_TRUE(showLabels);
  EXPECT_FALSE(enableColour);
  EXPECT_EQ(colour, cColour(1, 2, 3, 4));
  EXPECT_EQ(transparency, 0.75f);
  EXPECT_EQ(modified, "when");
  EXPECT_EQ(low, 0x01020304u);
  EXPECT_EQ(high, 0xA0B0C0D0u);
  EXPECT_FALSE(expanded);
  EXPECT_TRUE(active);
  EXPECT_TRUE(file.eof()) << "children are not stored";

  // This second trip writes the object with its type, so the load has to create the layer itself
  // instead of filling one made here.
  tStreamTrip trip(layer.get());
  auto* copy = dynamic_cast<cLayer*>(trip.object.get());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->folder());
  EXPECT_EQ(copy->localTimeHigh(), 0xA0B0C0D0u);
  EXPECT_TRUE(copy->children().empty());
}

}  // namespace
}  // namespace Tarnwick::Test
