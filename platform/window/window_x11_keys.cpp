// X keysyms to the engine's virtual-key codes (Windows numbering).
//
// The punctuation keys follow the engine's key names rather than one
// keyboard's Windows codes: the key that types ' is Quote (192), # is Hash
// (222) and ` is Backquote (223), so that the event named after a key fires
// when that key is pressed. The extra key of 102-key keyboards (< >) is 226.
#include <X11/keysym.h>

#include <cstdint>

#include "platform/window/window_x11.h"

namespace Tarnwick::Platform {

namespace {

struct tKeyRow {
  unsigned long keysym;
  uint32_t virtualKey;
};

constexpr tKeyRow kKeys[] = {
    {XK_BackSpace, 8},     {XK_Tab, 9},           {XK_ISO_Left_Tab, 9},  {XK_Clear, 12},
    {XK_KP_Begin, 12},     {XK_Return, 13},       {XK_KP_Enter, 13},     {XK_Shift_L, 16},
    {XK_Shift_R, 16},      {XK_Control_L, 17},    {XK_Control_R, 17},    {XK_Alt_L, 18},
    {XK_Alt_R, 18},        {XK_Meta_L, 18},       {XK_Meta_R, 18},       {XK_ISO_Level3_Shift, 18},
    {XK_Pause, 19},        {XK_Break, 19},        {XK_Caps_Lock, 20},    {XK_Escape, 27},
    {XK_space, 32},        {XK_Prior, 33},        {XK_Next, 34},         {XK_End, 35},
    {XK_Home, 36},         {XK_Left, 37},         {XK_Up, 38},           {XK_Right, 39},
    {XK_Down, 40},         {XK_Select, 41},       {XK_Execute, 43},      {XK_Print, 44},
    {XK_Sys_Req, 44},      {XK_Insert, 45},       {XK_Delete, 46},       {XK_Help, 47},
    {XK_KP_Prior, 33},     {XK_KP_Next, 34},      {XK_KP_End, 35},       {XK_KP_Home, 36},
    {XK_KP_Left, 37},      {XK_KP_Up, 38},        {XK_KP_Right, 39},     {XK_KP_Down, 40},
    {XK_KP_Insert, 45},    {XK_KP_Delete, 46},    {XK_Super_L, 91},      {XK_Super_R, 92},
    {XK_Menu, 93},         {XK_KP_0, 96},         {XK_KP_1, 97},         {XK_KP_2, 98},
    {XK_KP_3, 99},         {XK_KP_4, 100},        {XK_KP_5, 101},        {XK_KP_6, 102},
    {XK_KP_7, 103},        {XK_KP_8, 104},        {XK_KP_9, 105},        {XK_KP_Multiply, 106},
    {XK_KP_Add, 107},      {XK_KP_Separator, 108}, {XK_KP_Subtract, 109}, {XK_KP_Decimal, 110},
    {XK_KP_Divide, 111},   {XK_Num_Lock, 144},    {XK_Scroll_Lock, 145}, {XK_semicolon, 186},
    {XK_equal, 187},       {XK_comma, 188},       {XK_minus, 189},       {XK_period, 190},
    {XK_slash, 191},       {XK_apostrophe, 192},  {XK_bracketleft, 219}, {XK_backslash, 220},
    {XK_bracketright, 221}, {XK_numbersign, 222}, {XK_grave, 223},       {XK_less, 226},
    {XK_KP_Equal, 187},
};

}  // namespace

uint32_t x11VirtualKey(unsigned long keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<uint32_t>(keysym - XK_a + 'A');
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<uint32_t>(keysym - XK_A + 'A');
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<uint32_t>(keysym - XK_0 + '0');
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<uint32_t>(keysym - XK_F1 + 112);
  for (const tKeyRow& row : kKeys)
    if (row.keysym == keysym) return row.virtualKey;
  return 0;
}

}  // namespace Tarnwick::Platform
