// What the engine tells the program that hosts its window.
//
// The host (the viewer control) implements every operation; the engine
// calls them from its window procedure and its capture. The engine window
// comes first wherever an operation concerns it.
#pragma once

#include <cstdint>

namespace Tarnwick::Platform {
class cWindow;
}

namespace Tarnwick::Scene {

class cApplicationViewWatcher {
 public:
  using tWindow = Platform::cWindow*;

  virtual void windowCreated(tWindow window) = 0;
  virtual void windowDestroyed(tWindow window) = 0;
  // A close request or a left-button press: any popup of the host goes.
  virtual void popupDismiss(tWindow window) = 0;
  // A menu command chosen in the engine window.
  virtual void command(tWindow window, uint16_t id) = 0;
  // A button was pressed while the engine window had no focus.
  virtual void activate(tWindow window) = 0;
  virtual void focusGained(tWindow window) = 0;
  virtual void focusLost(tWindow window) = 0;
  // A right-button press at client position (x, y); true when the host
  // showed its menu and so consumed the press.
  virtual bool contextMenu(tWindow window, int32_t x, int32_t y) = 0;
  // Free for the host's own use; the engine never calls them.
  virtual int32_t hostQuery(int32_t a, int32_t b) = 0;
  virtual void hostNotify(int32_t a, int32_t b) = 0;
  // Shows a status text over the view, or hides it when `text` is null.
  virtual void statusShow(tWindow window, const char* text) = 0;
  // Whether a popup menu of the host is open (the window then skips
  // erasing its background).
  virtual bool menuActive() = 0;

 protected:
  ~cApplicationViewWatcher() = default;
};

}  // namespace Tarnwick::Scene
