// The GLX backend: X11 windows and pixel buffers on their display.
//
// An X11 window keeps the visual it was made with, so giving a window a
// pixel format makes a child window of that format's visual which covers
// it, follows its size and selects no input (events go to the window
// itself). The backend talks to the X server on a connection of its own, so
// that it can watch the window's size without touching what the window
// layer selected.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gl/gl_backend.h"

namespace Tarnwick::Platform {

namespace {

bool hasToken(const char* list, const char* token) {
  const size_t length = std::strlen(token);
  for (const char* at = list; at && *at;) {
    while (*at == ' ') ++at;
    const char* end = at;
    while (*end && *end != ' ') ++end;
    if (static_cast<size_t>(end - at) == length && std::strncmp(at, token, length) == 0) return true;
    at = end;
  }
  return false;
}

class cBackendGLX final : public cGLBackend {
 public:
  explicit cBackendGLX(Display* connection) : x_(connection), screen_(DefaultScreen(connection)) {}

  ~cBackendGLX() override { XCloseDisplay(x_); }

  std::vector<tGLFormat> formatsRead() override {
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(x_, screen_, &count);
    std::vector<tGLFormat> formats;
    for (int i = 0; i < count; ++i) {
      auto get = [&](int attribute) {
        int value = 0;
        glXGetFBConfigAttrib(x_, configs[i], attribute, &value);
        return value;
      };
      tGLFormat f;
      f.red = get(GLX_RED_SIZE);
      f.green = get(GLX_GREEN_SIZE);
      f.blue = get(GLX_BLUE_SIZE);
      f.alpha = get(GLX_ALPHA_SIZE);
      if (get(GLX_RENDER_TYPE) != GLX_RGBA_BIT || f.red != 8 || f.green != 8 || f.blue != 8 ||
          (f.alpha != 0 && f.alpha != 8))
        continue;
      const int drawables = get(GLX_DRAWABLE_TYPE);
      int visualDepth = 0;
      if (XVisualInfo* visual = glXGetVisualFromFBConfig(x_, configs[i])) {
        visualDepth = visual->depth;
        f.visual = visual->visualid;
        XFree(visual);
      }
      // Children must have the depth of the windows they cover, or what
      // they show cannot be read back through the window.
      f.window = (drawables & GLX_WINDOW_BIT) && visualDepth == DefaultDepth(x_, screen_);
      // The server keeps a pixel buffer at the depth of all its colour and
      // alpha bits, and a driver that draws in its own memory (Mesa's
      // software one) sends it each frame at the depth of the format's
      // visual: a visual shallower than that has every frame refused
      // (BadMatch on MIT-SHM's PutImage).
      f.pbuffer = (drawables & GLX_PBUFFER_BIT) && (!visualDepth || visualDepth == f.red + f.green + f.blue + f.alpha);
      if (!f.window && !f.pbuffer) continue;
      f.depth = get(GLX_DEPTH_SIZE);
      f.stencil = get(GLX_STENCIL_SIZE);
      f.samples = get(GLX_SAMPLE_BUFFERS) ? get(GLX_SAMPLES) : 0;
      f.doubleBuffer = get(GLX_DOUBLEBUFFER);
      f.singleBuffer = !f.doubleBuffer;
      f.stereo = get(GLX_STEREO);
      f.config = configs[i];
      formats.push_back(f);
    }
    // The configurations stay valid for the connection; only the list goes.
    if (configs) XFree(configs);
    return formats;
  }

  bool windowFormatSet(cGLDevice& device, const tGLFormat& format) override {
    // The window was made on the window layer's connection: make sure the
    // server has it before naming it here.
    XSync(device.seen.display, False);
    const Window parent = device.seen.window;
    XWindowAttributes parentAttributes;
    XVisualInfo* visual = glXGetVisualFromFBConfig(x_, static_cast<GLXFBConfig>(format.config));
    if (!visual || !XGetWindowAttributes(x_, parent, &parentAttributes)) {
      if (visual) XFree(visual);
      return false;
    }
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(x_, RootWindow(x_, screen_), visual->visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = 0;
    const Window child = XCreateWindow(x_, parent, 0, 0, std::max(parentAttributes.width, 1),
                                       std::max(parentAttributes.height, 1), 0, visual->depth, InputOutput,
                                       visual->visual, CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask,
                                       &attributes);
    XFree(visual);
    XSelectInput(x_, parent, StructureNotifyMask);
    XMapWindow(x_, child);
    XSync(x_, False);
    device.surface = reinterpret_cast<void*>(child);
    device.colormap = attributes.colormap;
    device.width = parentAttributes.width;
    device.height = parentAttributes.height;
    windows_.push_back(&device);
    return child != 0;
  }

  // Resizes children whose windows were resized, and forgets those whose
  // windows are gone (the server took the children with them).
  void windowFollow(cGLDevice&) override {
    XSync(x_, False);  // every notice the server has sent so far
    while (XPending(x_)) {
      XEvent event;
      XNextEvent(x_, &event);
      for (cGLDevice* device : windows_) {
        if (!device->surface) continue;
        if (event.type == ConfigureNotify && event.xconfigure.window == device->seen.window &&
            (event.xconfigure.width != device->width || event.xconfigure.height != device->height)) {
          device->width = event.xconfigure.width;
          device->height = event.xconfigure.height;
          XResizeWindow(x_, child(*device), static_cast<unsigned>(device->width),
                        static_cast<unsigned>(device->height));
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == device->seen.window) {
          device->surface = nullptr;
        }
      }
    }
  }

  void windowRelease(cGLDevice& device) override {
    windowFollow(device);
    if (device.surface) {
      XDestroyWindow(x_, child(device));
      device.surface = nullptr;
    }
    if (device.colormap) XFreeColormap(x_, device.colormap);
    device.colormap = 0;
    std::erase(windows_, &device);
    XFlush(x_);
  }

  int colourBits(const cGLDevice&) override {
    const int depth = DefaultDepth(x_, screen_);
    int count = 0, bits = depth;
    if (XPixmapFormatValues* formats = XListPixmapFormats(x_, &count)) {
      for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
      XFree(formats);
    }
    return bits;
  }

  // An unmapped top-level window on this backend's own connection.
  bool hiddenWindowMake(tWindowDrawable& drawable) override {
    const Window window = XCreateSimpleWindow(x_, RootWindow(x_, screen_), 0, 0, 1, 1, 0, 0, 0);
    if (!window) return false;
    drawable.kind = eDrawableKind::X11;
    drawable.display = x_;
    drawable.window = window;
    return true;
  }

  void hiddenWindowRelease(const tWindowDrawable& drawable) override {
    XDestroyWindow(x_, drawable.window);
    XFlush(x_);
  }

  void* contextMake(const tGLFormat& format, void* share) override {
    return glXCreateNewContext(x_, static_cast<GLXFBConfig>(format.config), GLX_RGBA_TYPE,
                               static_cast<GLXContext>(share), True);
  }

  void contextDestroy(void* native) override { glXDestroyContext(x_, static_cast<GLXContext>(native)); }

  bool makeCurrent(cGLDevice* device, cGLContext* context) override {
    if (!context) return glXMakeContextCurrent(x_, None, None, nullptr);
    const GLXDrawable drawable = reinterpret_cast<GLXDrawable>(device->surface);
    if (!drawable) return false;
    return glXMakeContextCurrent(x_, drawable, drawable, static_cast<GLXContext>(context->native));
  }

  bool swap(cGLDevice& device) override {
    if (!device.surface) return false;
    glXSwapBuffers(x_, child(device));
    return true;
  }

  bool swapNeedsContext() override { return false; }

  bool swapInterval(cGLDevice& device, int interval) override {
    using tSwapInterval = void (*)(Display*, GLXDrawable, int);
    static auto set =
        reinterpret_cast<tSwapInterval>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
    if (!device.surface) return false;
    set(x_, reinterpret_cast<GLXDrawable>(device.surface), interval);
    return true;
  }

  bool swapControl() override { return hasToken(glXQueryExtensionsString(x_, screen_), "GLX_EXT_swap_control"); }

  bool pbufferMake(cGLPbuffer& pbuffer, const tGLFormat& format, bool largest) override {
    const int attributes[] = {GLX_PBUFFER_WIDTH,   pbuffer.width, GLX_PBUFFER_HEIGHT,      pbuffer.height,
                              GLX_LARGEST_PBUFFER, largest,       GLX_PRESERVED_CONTENTS, True,
                              None};
    const GLXPbuffer surface = glXCreatePbuffer(x_, static_cast<GLXFBConfig>(format.config), attributes);
    if (!surface) return false;
    unsigned width = 0, height = 0;
    glXQueryDrawable(x_, surface, GLX_WIDTH, &width);
    glXQueryDrawable(x_, surface, GLX_HEIGHT, &height);
    pbuffer.device.surface = reinterpret_cast<void*>(surface);
    pbuffer.device.width = static_cast<int>(width);
    pbuffer.device.height = static_cast<int>(height);
    return true;
  }

  void pbufferRelease(cGLPbuffer& pbuffer) override {
    glXDestroyPbuffer(x_, reinterpret_cast<GLXPbuffer>(pbuffer.device.surface));
  }

  void* procAddress(const char* name) override {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  }

 private:
  static Window child(const cGLDevice& device) { return reinterpret_cast<Window>(device.surface); }

  Display* x_;
  int screen_;
  std::vector<cGLDevice*> windows_;
};

// One backend per display, by the display's name.
std::map<std::string, cBackendGLX*>* backends = nullptr;

}  // namespace

cGLBackend* backendGLX(Display* display) {
  if (!backends) backends = new std::map<std::string, cBackendGLX*>;
  const std::string name = DisplayString(display);
  auto found = backends->find(name);
  if (found != backends->end()) return found->second;
  cBackendGLX* backend = nullptr;
  if (Display* connection = XOpenDisplay(name.c_str())) {
    int error = 0, event = 0;
    if (glXQueryExtension(connection, &error, &event)) {
      // Asking for a screen's extensions sets GLX up on the connection,
      // which loads the driver; closing the connection would unload it.
      glXQueryExtensionsString(connection, DefaultScreen(connection));
      driverPin();
      backend = new cBackendGLX(connection);
    } else {
      XCloseDisplay(connection);
    }
  }
  (*backends)[name] = backend;
  return backend;
}

void backendGLXEnd() {
  if (!backends) return;
  for (auto& [name, backend] : *backends) delete backend;
  delete backends;
  backends = nullptr;
}

}  // namespace Tarnwick::Platform
