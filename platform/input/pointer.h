// The system's setting that swaps the primary and secondary mouse buttons,
// as a left-handed user sets it.
#pragma once

namespace Tarnwick::Platform {

// Whether the buttons are swapped at this moment. On X11 the pointer mapping
// of the display named `displayName` (null: $DISPLAY) sends physical button
// 1 to logical button 3. Without a display to ask (headless) they are not.
bool mouseButtonsSwapped(const char* displayName = nullptr);

}  // namespace Tarnwick::Platform
