// The default key and mouse bindings of the keyboard-and-mouse control
// reader: 25 control slots, each polled through one virtual key, and the two
// keys through which the engine window polls the primary and secondary
// mouse buttons.
//
// Key state is polled from the physical buttons, so when the system swaps
// the mouse buttons the table puts slot 0 on the right button (the primary
// one then) and slot 2 on the left. The tables are filled once, while the
// module loads, from the button setting of that moment; a later change of
// the setting takes effect at the next load.
#pragma once

#include <array>
#include <cstdint>

namespace Tarnwick::Scene {

// The virtual-key codes the bindings use (Windows numbering, as the input
// events carry them).
enum eVirtualKey : int32_t {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04,
  VK_SHIFT = 0x10, VK_CONTROL = 0x11,
  VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
  VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_DELETE = 0x2E,
  VK_H = 0x48,
  VK_NUMPAD1 = 0x61, VK_NUMPAD2 = 0x62, VK_NUMPAD3 = 0x63, VK_NUMPAD4 = 0x64, VK_NUMPAD5 = 0x65,
  VK_NUMPAD6 = 0x66, VK_NUMPAD7 = 0x67, VK_NUMPAD8 = 0x68, VK_NUMPAD9 = 0x69,
  VK_MULTIPLY = 0x6A, VK_DIVIDE = 0x6F,
};

struct tKeyBinding {
  int32_t virtualKey;
  int32_t slot;
};
static_assert(sizeof(tKeyBinding) == 8);

constexpr int kKeyBindingCount = 25;
using tKeyBindingTable = std::array<tKeyBinding, kKeyBindingCount>;

// The tables for a given button setting.
tKeyBindingTable keyBindingsDefault(bool swapped);
int32_t primaryMouseButtonFor(bool swapped);
int32_t secondaryMouseButtonFor(bool swapped);

// Filled while the module loads; read-only afterwards. Static initialisers
// of other files must not read them.
extern const tKeyBindingTable defaultKeyBindings;
extern const int32_t primaryMouseButton;
extern const int32_t secondaryMouseButton;

}  // namespace Tarnwick::Scene
