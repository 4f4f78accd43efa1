/*
 * Each call asks the X server afresh over its own short-lived connection.
 */
#include "platform/input/pointer.h"

#include <X11/Xlib.h>

namespace Tarnwick::Platform {

bool mouseButtonsSwapped(const char* displayName) {
  Display* display = XOpenDisplay(displayName);
  if (!display) return false;
  unsigned char map[256];
  const int count = XGetPointerMapping(display, map, sizeof map);
  XCloseDisplay(display);
  // With a count of 0, map[0] was never written.
  return count >= 1 && map[0] == 3;
}

}  // namespace Tarnwick::Platform
