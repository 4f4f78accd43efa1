// A host built against an installed control that treats it carelessly, as
// hosts do. On an X connection of its own it makes its window, embeds the
// control there, builds the orange triangle through automation and draws
// frames; then, while the control lives and is shown:
//
//   misuse_host window-first          destroys its top-level window on the
//                                     server, which takes the control's
//                                     windows with it, and at once, with no
//                                     message handed out between, hides
//                                     and releases the control
//   misuse_host window-first-drawing  destroys it, lets the control go on
//                                     drawing a few frames, then hides and
//                                     releases it
//   misuse_host display-closed        closes its connection, the one the
//                                     control's windows and drawing are on,
//                                     asks for a few more frames, then
//                                     hides and releases the control
//
// Frames after the misuse may come or not. The control's libraries must
// unload in the end. Tells each fault on standard error and ends with 1;
// what the engine logs (TARNWICK_DEBUG_OUTPUT) is for its runner to read.
#include <X11/Xlib.h>

#include <string>

#include "triangle.h"

using namespace Tarnwick::Platform;
using namespace TriangleHost;
using Tarnwick::Host::cContainer;

namespace {

int faults = 0;

void fault(const std::string& text) {
  std::fprintf(stderr, "misuse_host: %s\n", text.c_str());
  ++faults;
}

enum class eMisuse { WindowFirst, WindowFirstDrawing, DisplayClosed };

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 2 ? argv[1] : "";
  eMisuse misuse;
  if (mode == "window-first") {
    misuse = eMisuse::WindowFirst;
  } else if (mode == "window-first-drawing") {
    misuse = eMisuse::WindowFirstDrawing;
  } else if (mode == "display-closed") {
    misuse = eMisuse::DisplayClosed;
  } else {
    std::fprintf(stderr, "usage: misuse_host window-first|window-first-drawing|display-closed\n");
    return 2;
  }
  // The host's own connection, as a program with Xlib of its own has it.
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "misuse_host: cannot open the X display\n");
    return 1;
  }
  windowDisplaySet(display);
  cWindow* window = hostWindowOpen("Misuse-Host", "misuse_host", &cWindow::procedureDefault);
  if (!window) return 1;

  {
    cContainer container(window);
    if (const HRESULT hr = triangleControl(container); failed(hr)) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
      fault(std::string("the control failed with ") + code);
    } else if (container.framesRun(10, 60000) != cContainer::eFramesEnd::Drawn) {
      fault("no frames after " + std::to_string(container.frames()));
    }
    if (misuse == eMisuse::DisplayClosed) {
      XCloseDisplay(display);
      display = nullptr;
      windowDisplaySet(nullptr);
    } else {
      XDestroyWindow(display, Window(window->nativeHandle()));
      XSync(display, False);
    }
    if (misuse != eMisuse::WindowFirst) container.framesRun(5, 2000);
    container.show(false);
    if (!container.release(5000)) fault("a server library would not unload");
  }
  window->destroy();
  windowsPump(0);
  if (display) XCloseDisplay(display);
  return faults ? 1 : 0;
}
