/*
 * Checks the lookup tables that map enumerators to names, values, descriptions and flags. The
 * tests go through the common cEnumeration interface, so one loop can run over tables of different
 * enumerations. Lookups by name or value answer a miss with -1 or the empty text, while asking for
 * a row outside the table also raises an assertion. The expected rows are written out by hand, so
 * a change to a table has to be repeated here.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "util/base/debug.h"
#include "util/object/enumerations.h"

using namespace Tarnwick::Util;

namespace {

TEST(Enumeration, NameLookupIgnoresCaseAndTakesTheFirstMatch) {
  struct tCase {
    const cEnumeration& traits;
    const char* name;
    int value;
  };
  const cEnumTraits<eNavigationMode> navigation;
  const cEnumTraits<eEdgeStyle> edges;
  const cEnumTraits<ePublishFileType> publish;
  const cEnumTraits<eMaterialStyle> material;
  // A match needs the whole name: "Orb" and "Orbits" both miss "Orbit" and give -1. The empty name
  // is looked up like the others, so it finds row 2 of the publish types, which has an empty name,
  // and misses in the material styles.
  const tCase cases[] = {
      {navigation, "orbit", 2},   {navigation, "ORBIT", 2},        {navigation, "Orb", -1},
      {navigation, "Orbits", -1}, {navigation, "None", 4},         {edges, "None", 0},
      {publish, "", 2},           {publish, "vexa", 1},            {material, "transparentcoloured", 3},
      {material, "", -1},         {navigation, "\xc3\x96rbit", -1},
  };
  for (const tCase& c : cases) EXPECT_EQ(c.traits.valueFromName(c.name), c.value) << c.name;
  EXPECT_EQ(navigation.valueFromName(nullptr), -1);
}

TEST(Enumeration, ValueLookupGivesTheEmptyTextWhenNoRowHasIt) {
  const cEnumTraits<ePublishFileType> publish;
  const cEnumTraits<eMaterialStyle> material;
  EXPECT_EQ(publish.nameFromValue(0), "EXE");
  EXPECT_EQ(publish.nameFromValue(2), "");  // the unnamed row
  EXPECT_EQ(material.nameFromValue(8), "NoTexture");
  EXPECT_EQ(material.nameFromValue(9), "");
  EXPECT_EQ(material.nameFromValue(-1), "");
  // The empty text alone cannot tell the unnamed row 2 from a missing value such as 9, but
  // contains() can.
  EXPECT_TRUE(publish.contains(2));
  EXPECT_FALSE(material.contains(9));
}

// Every table against its rows as listed for the scene classes.
TEST(Enumeration, TablesHoldTheirRowsInOrder) {
  struct tTable {
    std::shared_ptr<const cEnumeration> traits;
    std::vector<const char*> names;
  };
  // Order matters here: the flag check below picks out the navigation modes as tables[8], counted
  // from 0.
  const tTable tables[] = {
      {std::make_shared<cEnumTraits<eInterpolation>>(), {"None", "Linear", "Hermite"}},
      {std::make_shared<cEnumTraits<eCaptureFileType>>(), {"Image", "Movie"}},
      {std::make_shared<cEnumTraits<eViewsType>>(), {"Cameras", "StartPoints"}},
      {std::make_shared<cEnumTraits<eCaptureMovieType>>(), {"Walkthrough", "All", "Range"}},
      {std::make_shared<cEnumTraits<eCaptureMovieView>>(), {"Current", "Camera"}},
      {std::make_shared<cEnumTraits<ePublishFileType>>(), {"EXE", "VEXA", ""}},
      {std::make_shared<cEnumTraits<eAntialiasing>>(), {"None", "Low", "High"}},
      {std::make_shared<cEnumTraits<eEditMode>>(), {"None", "Move", "Rotate"}},
      {std::make_shared<cEnumTraits<eNavigationMode>>(), {"Walk", "Fly", "Orbit", "LookAround", "None"}},
      {std::make_shared<cEnumTraits<eEdgeStyle>>(), {"None", "Wireframe", "Silhouette", "Sketch"}},
      {std::make_shared<cEnumTraits<eMaterialStyle>>(),
       {"None", "Transparent", "Coloured", "TransparentColoured", "Wireframe", "Silhouette", "Sketch", "Pencil",
        "NoTexture"}},
  };
  for (const tTable& t : tables) {
    const cEnumeration& traits = *t.traits;
    // An assertion that ends the test, because the loop indexes names by the table's own row
    // count.
    ASSERT_EQ(traits.count(), static_cast<int>(t.names.size()));
    for (int row = 0; row < traits.count(); ++row) {
      EXPECT_EQ(traits.name(row), t.names[size_t(row)]);
      EXPECT_EQ(traits.value(row), row);
      EXPECT_EQ(traits.description(row), "");
      // Only LookAround and None of the navigation modes are flagged.
      const bool flagged = &t == &tables[8] && row >= 3;
      EXPECT_EQ(traits.flag(row), flagged) << t.names[size_t(row)];
    }
    EXPECT_EQ(traits.descriptionFromValue(1), "");
  }
}

TEST(Enumeration, RowOutsideTheTableIsAProgrammingError) {
  const cEnumTraits<eEdgeStyle> edges;
  // The failure count is process-wide state that may not start at 0, so the test compares the
  // difference. Rows run from 0 to 3, and the two bad ones, 4 and -1, add one failure each.
  const unsigned before = assertFailures();
  EXPECT_EQ(edges.name(4), "");
  EXPECT_FALSE(edges.flag(-1));
  EXPECT_EQ(assertFailures(), before + 2);
}

TEST(Enumeration, EnumeratorsCarryTheirTableValues) {
  static_assert(static_cast<int>(eNavigationMode::Orbit) == 2);
  static_assert(static_cast<int>(eMaterialStyle::NoTexture) == 8);
  static_assert(cEnumTraits<eMaterialStyle>::rows().size() == 9);
  EXPECT_EQ(cEnumTraits<eInterpolation>().nameFromValue(static_cast<int>(eInterpolation::Hermite)), "Hermite");
}

}  // namespace
