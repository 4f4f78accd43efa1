/*
 * Derives the binding table and the two mouse-button keys from a single reading of the system's
 * button setting, so that they agree with each other.
 */
#include "scene/core/key_bindings.h"

#include "platform/input/pointer.h"

namespace Tarnwick::Scene {

namespace {

// The table as it is without swapped buttons, in its fixed order.
constexpr tKeyBindingTable kUnswapped{{
    {VK_LBUTTON, 0},   {VK_MBUTTON, 1},   {VK_RBUTTON, 2},   {VK_LEFT, 3},      {VK_RIGHT, 4},
    {VK_UP, 5},        {VK_DOWN, 6},      {VK_DELETE, 9},    {VK_END, 10},      {VK_PRIOR, 7},
    {VK_NEXT, 8},      {VK_SHIFT, 11},    {VK_CONTROL, 12},  {VK_NUMPAD8, 14},  {VK_NUMPAD9, 16},
    {VK_NUMPAD6, 17},  {VK_NUMPAD3, 20},  {VK_NUMPAD2, 18},  {VK_NUMPAD1, 19},  {VK_NUMPAD4, 21},
    {VK_NUMPAD7, 15},  {VK_MULTIPLY, 22}, {VK_DIVIDE, 23},   {VK_NUMPAD5, 24},  {VK_H, 13},
}};

// Every slot is bound exactly once.
constexpr bool slotsComplete(const tKeyBindingTable& table) {
  // Bit n of `seen` marks slot n. With 25 entries, all within 0 to 24 and none repeated, no slot
  // can be left out, so `seen` needs no final test.
  uint32_t seen = 0;
  for (const tKeyBinding& b : table) {
    if (b.slot < 0 || b.slot >= kKeyBindingCount || (seen & (1u << b.slot))) return false;
    seen |= 1u << b.slot;
  }
  return true;
}
static_assert(slotsComplete(kUnswapped));

// Must stay above the constants that read it: a file's variables are initialised in order of
// definition, and read earlier it would still be false.
const bool swappedAtLoad = Platform::mouseButtonsSwapped();

}  // namespace

tKeyBindingTable keyBindingsDefault(bool swapped) {
  tKeyBindingTable table = kUnswapped;
  if (swapped) {
    // Exchanging slots 0 and 2 keeps every slot bound exactly once.
    for (tKeyBinding& b : table) {
      if (b.virtualKey == VK_LBUTTON) b.slot = 2;
      if (b.virtualKey == VK_RBUTTON) b.slot = 0;
    }
  }
  return table;
}

int32_t primaryMouseButtonFor(bool swapped) { return swapped ? VK_RBUTTON : VK_LBUTTON; }
int32_t secondaryMouseButtonFor(bool swapped) { return swapped ? VK_LBUTTON : VK_RBUTTON; }

const tKeyBindingTable defaultKeyBindings = keyBindingsDefault(swappedAtLoad);
const int32_t primaryMouseButton = primaryMouseButtonFor(swappedAtLoad);
const int32_t secondaryMouseButton = secondaryMouseButtonFor(swappedAtLoad);

}  // namespace Tarnwick::Scene
