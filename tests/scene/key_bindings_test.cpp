// The default key bindings with and without swapped mouse buttons, row by
// row as the bindings are documented, and the tables the module filled.
#include <gtest/gtest.h>

#include "platform/input/pointer.h"
#include "scene/core/key_bindings.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;

// One expected binding; a row's position matters as well as its values, because the test compares
// it with the table entry at the same index.
struct tRow {
  int32_t virtualKey;
  int32_t slot;
  // Differs from slot just for codes 0x01 and 0x02, which trade slots 0 and 2; 0x04 keeps slot 1
  // either way.
  int32_t slotSwapped;
};
// Windows virtual-key codes, written as numbers.
constexpr tRow kRows[kKeyBindingCount] = {
    {0x01, 0, 2},   {0x04, 1, 1},   {0x02, 2, 0},   {0x25, 3, 3},   {0x27, 4, 4},
    {0x26, 5, 5},   {0x28, 6, 6},   {0x2E, 9, 9},   {0x23, 10, 10}, {0x21, 7, 7},
    {0x22, 8, 8},   {0x10, 11, 11}, {0x11, 12, 12}, {0x68, 14, 14}, {0x69, 16, 16},
    {0x66, 17, 17}, {0x63, 20, 20}, {0x62, 18, 18}, {0x61, 19, 19}, {0x64, 21, 21},
    {0x67, 15, 15}, {0x6A, 22, 22}, {0x6F, 23, 23}, {0x65, 24, 24}, {0x48, 13, 13},
};

TEST(KeyBindings, TablesMatchTheRowsWithAndWithoutSwappedButtons) {
  for (bool swapped : {false, true}) {
    // The setting is passed in, so both layouts are checked whatever the machine running the test
    // uses.
    const tKeyBindingTable table = keyBindingsDefault(swapped);
    for (int i = 0; i < kKeyBindingCount; ++i) {
      EXPECT_EQ(table[i].virtualKey, kRows[i].virtualKey) << "row " << i << " swapped " << swapped;
      EXPECT_EQ(table[i].slot, swapped ? kRows[i].slotSwapped : kRows[i].slot) << "row " << i << " swapped " << swapped;
    }
  }
  // Swapping exchanges the two numbers: primary 1 and secondary 2 become primary 2 and secondary
  // 1.
  EXPECT_EQ(primaryMouseButtonFor(false), 1);
  EXPECT_EQ(secondaryMouseButtonFor(false), 2);
  EXPECT_EQ(primaryMouseButtonFor(true), 2);
  EXPECT_EQ(secondaryMouseButtonFor(true), 1);
}

TEST(KeyBindings, ModuleTablesFollowTheButtonSettingAtLoad) {
  // The expected values depend on the machine's own setting, so this passes under either one,
  // provided the setting is still what it was when the module filled its tables.
  const bool swapped = Platform::mouseButtonsSwapped();
  const tKeyBindingTable expected = keyBindingsDefault(swapped);
  for (int i = 0; i < kKeyBindingCount; ++i) {
    EXPECT_EQ(defaultKeyBindings[i].virtualKey, expected[i].virtualKey);
    EXPECT_EQ(defaultKeyBindings[i].slot, expected[i].slot);
  }
  EXPECT_EQ(primaryMouseButton, primaryMouseButtonFor(swapped));
  EXPECT_EQ(secondaryMouseButton, secondaryMouseButtonFor(swapped));
}

}  // namespace
}  // namespace Tarnwick::Test
