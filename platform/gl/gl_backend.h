// Inside the GL layer: the records behind device contexts, contexts and
// pixel buffers, and what each backend (EGL, GLX) implements.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl/gl_context.h"
#include "platform/window/drawable.h"

namespace Tarnwick::Platform {

class cGLBackend;

// One pixel format a backend offers.
struct tGLFormat {
  int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, samples = 0;
  bool window = false;        // can be set on a window
  bool pbuffer = false;       // can back a pixel buffer
  // backs one only as a stand-in, where no format of the kind backs one
  // plainly: chosen after every format that does
  bool pbufferFallback = false;
  bool doubleBuffer = false;  // has a back buffer
  bool singleBuffer = false;  // draws to the front buffer (a format can be both)
  bool stereo = false;
  void* config = nullptr;  // the backend's own configuration
  unsigned long visual = 0;

  bool same(const tGLFormat& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha && depth == o.depth &&
           stencil == o.stencil && samples == o.samples && window == o.window && pbuffer == o.pbuffer &&
           pbufferFallback == o.pbufferFallback && doubleBuffer == o.doubleBuffer && singleBuffer == o.singleBuffer &&
           stereo == o.stereo;
  }
};

// A device context: a window, or the surface of a pixel buffer.
struct cGLDevice {
  cGLBackend* backend = nullptr;
  const tWindowDrawable* drawable = nullptr;  // windows only; the device goes with the window
  cGLPbuffer* pbuffer = nullptr;              // pixel buffers only
  int format = 0;
  void* surface = nullptr;      // the backend's surface: a window's, a pbuffer
  unsigned long child = 0, colormap = 0;  // a window of the backend's own under the window, and its colormap
  unsigned long pixmap = 0;               // a pixmap of the backend's own under a pixel buffer
  int width = 0, height = 0;    // of the surface
  cGLContext* lastContext = nullptr;  // made current here last; serves swaps from other threads
};

struct cGLContext {
  cGLBackend* backend = nullptr;
  int format = 0;
  cGLContext* shareWith = nullptr;
  void* native = nullptr;  // made at the first make-current
  std::thread::id thread;  // the thread it is current on
};

struct cGLPbuffer {
  cGLDevice device;
  int width = 0, height = 0;
};

class cGLBackend {
 public:
  virtual ~cGLBackend() = default;
  // The formats, in the backend's order; read once.
  virtual std::vector<tGLFormat> formatsRead() = 0;
  // Makes the surface of a window for its format.
  virtual bool windowFormatSet(cGLDevice& device, const tGLFormat& format) = 0;
  // Keeps a window's surface the size of its window; false when the
  // window went from under it (its owner destroyed a window above it).
  virtual bool windowFollow(cGLDevice& device) = 0;
  virtual void windowRelease(cGLDevice& device) = 0;
  virtual int colourBits(const cGLDevice& device) = 0;
  // A window nobody sees, and its end.
  virtual bool hiddenWindowMake(tWindowDrawable& drawable) = 0;
  virtual void hiddenWindowRelease(const tWindowDrawable& drawable) = 0;
  // Makes the driver's context, sharing with `share` (already made) when
  // not null.
  virtual void* contextMake(const tGLFormat& format, void* share) = 0;
  virtual void contextDestroy(void* native) = 0;
  // Makes the context current on the device's surface; null, null releases.
  virtual bool makeCurrent(cGLDevice* device, cGLContext* context) = 0;
  virtual bool swap(cGLDevice& device) = 0;
  // Whether a swap reads the frame through a context current on the device.
  virtual bool swapNeedsContext() = 0;
  virtual bool swapInterval(cGLDevice& device, int interval) = 0;
  // Whether swapInterval can work.
  virtual bool swapControl() = 0;
  virtual bool pbufferMake(cGLPbuffer& pbuffer, const tGLFormat& format, bool largest) = 0;
  virtual void pbufferRelease(cGLPbuffer& pbuffer) = 0;
  virtual void* procAddress(const char* name) = 0;

  // Every format, numbered from 1 by position.
  const std::vector<tGLFormat>& formats() {
    if (!formatsRead_) {
      for (const tGLFormat& format : formatsRead()) {
        bool known = false;
        for (const tGLFormat& f : formats_) known = known || f.same(format);
        if (!known) formats_.push_back(format);
      }
      formatsRead_ = true;
    }
    return formats_;
  }
  const tGLFormat* format(int index) {
    const std::vector<tGLFormat>& all = formats();
    return index >= 1 && index <= static_cast<int>(all.size()) ? &all[index - 1] : nullptr;
  }
  std::string extensions;  // the window-system extension string, made once
  bool closing = false;    // its connection is ending: nothing is made current on it

 private:
  std::vector<tGLFormat> formats_;
  bool formatsRead_ = false;
};

// Entry points of the driver by name, through either window-system library
// (both hand out dispatch stubs for any name).
void* procAddressEGL(const char* name);

// The backends: EGL on a surfaceless display (null when there is none), and
// GLX on the connection of an X11 drawable (null when it has no GLX).
cGLBackend* backendEGL();
cGLBackend* backendGLX(Display* display);
// Forget the backends (at unload, once their contexts and surfaces are
// gone); the X connections stay their owners'.
void backendEGLEnd();
void backendGLXEnd();

// The layer's lock, and what a backend whose display is closing calls, not
// holding it: every context, surface and window made on it is let go,
// once those current on other threads are released or a while has passed.
std::recursive_mutex& layerLock();
void backendLetGo(cGLBackend* backend);

// Keeps the GL driver libraries mapped for the life of the process: the
// driver's threads, and what it keeps for a display, outlive a module that
// used it. Called as soon as a display is set up, since the driver is
// loaded then and closing the display would unload it.
void driverPin();

}  // namespace Tarnwick::Platform
