// A host program that embeds the viewer control in a window of its own and
// builds an orange triangle in front of the camera through the control's
// automation objects.
//
//   triangle             until the window is closed
//   triangle N [FILE]    draws N frames, then ends; with FILE, saves the
//                        window as a binary PPM picture first
#include <cstdio>
#include <cstdlib>

#include "triangle.h"

using namespace Tarnwick::Platform;
using namespace TriangleHost;

namespace {

bool closed = false;

intptr_t frameProcedure(cWindow& window, const cWindowMessage& message) {
  if (message.kind == eWindowMessageKind::Destroy) closed = true;
  return cWindow::procedureDefault(window, message);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 0;
  const char* picture = argc > 2 ? argv[2] : nullptr;

  cWindow* window = hostWindowOpen("Triangle-Host", "triangle", &frameProcedure);
  if (!window) return 1;

  int status = 0;
  {
    Tarnwick::Host::cContainer container(window);
    const HRESULT hr = triangleControl(container);
    if (failed(hr)) {
      std::fprintf(stderr, "triangle: the control failed (0x%08X)\n", unsigned(hr));
      status = 1;
    } else if (frames > 0) {
      if (container.framesRun(frames, 60000) != Tarnwick::Host::cContainer::eFramesEnd::Drawn) status = 1;
      else if (picture && !pictureSave(*window, picture)) status = 1;
    } else {
      while (!closed) windowsPump(100);
    }
    container.show(false);
    container.release(5000);
  }
  if (!closed) window->destroy();
  windowsPump(0);
  windowDisplayClose();
  return status;
}
