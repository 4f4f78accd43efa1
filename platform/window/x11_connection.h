// Hearing that a host closed its X11 connection under what still uses it.
#pragma once

typedef struct _XDisplay Display;

namespace Tarnwick::Platform {

// Something that uses a connection another owns (a host's), which the
// owner may close while it lives: it hears of the close at its start and
// asks nothing more of the connection after. This module's window layer
// keeps the listeners of each connection and hooks its close for them.
class cX11ConnectionListener {
 public:
  virtual void displayLost() = 0;

 protected:
  ~cX11ConnectionListener() = default;
};

// From the use's start to its end, on the thread that runs the windows.
void x11ConnectionListen(Display* display, cX11ConnectionListener* listener);
void x11ConnectionUnlisten(Display* display, cX11ConnectionListener* listener);

}  // namespace Tarnwick::Platform
