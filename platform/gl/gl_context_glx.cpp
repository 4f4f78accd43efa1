// The GLX backend: X11 windows and pixel buffers on their display.
//
// An X11 window keeps the visual it was made with, so giving a window a
// pixel format makes a child window of that format's visual which covers
// it, follows its size and selects no input (events go to the window
// itself). GLX runs on the window's own connection: the driver keeps what
// it learns of a connection until that connection closes, so a backend of
// its own, opened and closed with each loading of this layer, would leave
// that behind every time. The backend hears of the connection's end through
// Xlib's close hook and lets go of what it made there first.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/gl/gl_backend.h"
#include "platform/window/x11_close_hook.h"
#include "platform/window/x11_quiet.h"

// Last: Xlibint.h, for the close hook, defines min and max.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>
#include <X11/Xlibint.h>
#undef min
#undef max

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
  cBackendGLX(Display* connection, int closeHook)
      : x_(connection), screen_(DefaultScreen(connection)), closeHook_(closeHook) {}

  int closeHook() const { return closeHook_; }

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
      f.doubleBuffer = get(GLX_DOUBLEBUFFER);
      f.singleBuffer = !f.doubleBuffer;
      // The server keeps a pixel buffer at the depth of all its colour and
      // alpha bits, and a driver that draws in its own memory (Mesa's
      // software one) sends it each frame at the depth of the format's
      // visual: a visual shallower than that has every frame refused
      // (BadMatch on MIT-SHM's PutImage). A server with no visual as deep
      // as colour and alpha (no 32-bit visual without a compositor) has no
      // such format with alpha, so there a pixel buffer stands on a pixmap
      // of its visual's depth instead: the driver keeps the alpha in its
      // own memory, and each frame goes to a drawable of the depth it is
      // sent at.
      const bool plain = !visualDepth || visualDepth == f.red + f.green + f.blue + f.alpha;
      f.pbufferFallback = !plain && (drawables & GLX_PIXMAP_BIT) && f.singleBuffer;
      f.pbuffer = ((drawables & GLX_PBUFFER_BIT) && plain) || f.pbufferFallback;
      if (!f.window && !f.pbuffer) continue;
      f.depth = get(GLX_DEPTH_SIZE);
      f.stencil = get(GLX_STENCIL_SIZE);
      f.samples = get(GLX_SAMPLE_BUFFERS) ? get(GLX_SAMPLES) : 0;
      f.stereo = get(GLX_STEREO);
      f.config = configs[i];
      formats.push_back(f);
    }
    // The configurations stay valid for the connection; only the list goes.
    if (configs) XFree(configs);
    return formats;
  }

  bool windowFormatSet(cGLDevice& device, const tGLFormat& format) override {
    const Window parent = device.drawable->window;
    XVisualInfo* visual = glXGetVisualFromFBConfig(x_, static_cast<GLXFBConfig>(format.config));
    int width = 0, height = 0;
    if (!visual || !windowSize(parent, width, height)) {
      if (visual) XFree(visual);
      return false;
    }
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(x_, RootWindow(x_, screen_), visual->visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = 0;
    const Window child = XCreateWindow(x_, parent, 0, 0, width, height, 0, visual->depth, InputOutput, visual->visual,
                                       CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    XFree(visual);
    XMapWindow(x_, child);
    device.child = child;
    device.colormap = attributes.colormap;
    device.width = width;
    device.height = height;
    // Drawn through a GLX window rather than the X window itself: the GL
    // library keeps what it knows of a drawable until glXDestroyWindow.
    const GLXWindow surface = glXCreateWindow(x_, static_cast<GLXFBConfig>(format.config), child, nullptr);
    device.surface = reinterpret_cast<void*>(surface);
    XFlush(x_);
    return surface != 0;
  }

  // Resizes the child to its window's size, asked of the server: the
  // window's owner may have resized it without a word to anyone, or a host
  // may have destroyed a window above it before its window layer heard.
  bool windowFollow(cGLDevice& device) override {
    if (!device.surface) return true;
    int width = 0, height = 0;
    {
      cX11Quiet quiet(x_, true);
      if (!windowSize(device.drawable->window, width, height)) return false;
    }
    if (width == device.width && height == device.height) return true;
    device.width = width;
    device.height = height;
    XResizeWindow(x_, device.child, static_cast<unsigned>(width), static_cast<unsigned>(height));
    return true;
  }

  // Called while the window still stands, as far as its window layer
  // knows: the child goes before it. A host may have destroyed a window
  // above it, and with it the child and its surface.
  void windowRelease(cGLDevice& device) override {
    {
      cX11Quiet quiet(x_);
      if (device.surface) glXDestroyWindow(x_, surface(device));
      if (device.child) XDestroyWindow(x_, device.child);
    }
    device.surface = nullptr;
    device.child = 0;
    if (device.colormap) XFreeColormap(x_, device.colormap);
    device.colormap = 0;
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

  // An unmapped top-level window on the connection.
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
    const bool made = glXMakeContextCurrent(x_, drawable, drawable, static_cast<GLXContext>(context->native));
    x11CloseHookFirst(x_, closeHook_);
    return made;
  }

  bool swap(cGLDevice& device) override {
    if (!device.surface) return false;
    glXSwapBuffers(x_, surface(device));
    x11CloseHookFirst(x_, closeHook_);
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
    const auto config = static_cast<GLXFBConfig>(format.config);
    if (format.pbufferFallback) return pixmapMake(pbuffer, config, largest);
    const int attributes[] = {GLX_PBUFFER_WIDTH,   pbuffer.width, GLX_PBUFFER_HEIGHT,      pbuffer.height,
                              GLX_LARGEST_PBUFFER, largest,       GLX_PRESERVED_CONTENTS, True,
                              None};
    const GLXPbuffer surface = glXCreatePbuffer(x_, config, attributes);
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
    cGLDevice& device = pbuffer.device;
    if (device.pixmap) {
      glXDestroyPixmap(x_, reinterpret_cast<GLXPixmap>(device.surface));
      XFreePixmap(x_, device.pixmap);
      device.pixmap = 0;
    } else {
      glXDestroyPbuffer(x_, reinterpret_cast<GLXPbuffer>(device.surface));
    }
    device.surface = nullptr;
  }

  void* procAddress(const char* name) override {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  }

 private:
  static GLXWindow surface(const cGLDevice& device) { return reinterpret_cast<GLXWindow>(device.surface); }

  // A pixel buffer on a pixmap of the format's visual's depth, no larger
  // than the format's pixel buffers may be (the largest there is when
  // asked for, else none).
  bool pixmapMake(cGLPbuffer& pbuffer, GLXFBConfig config, bool largest) {
    int widthMax = 0, heightMax = 0;
    glXGetFBConfigAttrib(x_, config, GLX_MAX_PBUFFER_WIDTH, &widthMax);
    glXGetFBConfigAttrib(x_, config, GLX_MAX_PBUFFER_HEIGHT, &heightMax);
    if (!largest && (pbuffer.width > widthMax || pbuffer.height > heightMax)) return false;
    const int width = std::min(pbuffer.width, widthMax), height = std::min(pbuffer.height, heightMax);
    XVisualInfo* visual = glXGetVisualFromFBConfig(x_, config);
    if (!visual || width <= 0 || height <= 0) {
      if (visual) XFree(visual);
      return false;
    }
    const Pixmap pixmap = XCreatePixmap(x_, RootWindow(x_, screen_), static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), static_cast<unsigned>(visual->depth));
    XFree(visual);
    const GLXPixmap surface = glXCreatePixmap(x_, config, pixmap, nullptr);
    if (!surface) {
      XFreePixmap(x_, pixmap);
      return false;
    }
    pbuffer.device.pixmap = pixmap;
    pbuffer.device.surface = reinterpret_cast<void*>(surface);
    pbuffer.device.width = width;
    pbuffer.device.height = height;
    return true;
  }

  bool windowSize(Window window, int& width, int& height) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(x_, window, &root, &x, &y, &w, &h, &border, &depth)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
  }

  Display* x_;
  int screen_;
  int closeHook_;
};

// One backend per connection.
std::map<Display*, cBackendGLX*>* backends = nullptr;

// A connection's end: Xlib calls the close hook of an extension record at
// the start of XCloseDisplay, while requests still go through.
// Other threads may draw meanwhile: the layer's lock is let go while a
// context current on one of them is waited for.
int displayClosing(Display* display, XExtCodes*) {
  cBackendGLX* backend = nullptr;
  {
    std::lock_guard guard(layerLock());
    auto found = backends ? backends->find(display) : decltype(backends->end()){};
    if (!backends || found == backends->end()) return 0;
    backend = found->second;
  }
  backendLetGo(backend);
  std::lock_guard guard(layerLock());
  if (backends) backends->erase(display);
  delete backend;
  return 0;
}

// The mark under which a connection keeps the number of this layer's
// close hook record (see x11CloseHookSet).
constexpr int kHookMark = -0x54574c47;

}  // namespace

cGLBackend* backendGLX(Display* display) {
  if (!backends) backends = new std::map<Display*, cBackendGLX*>;
  auto found = backends->find(display);
  if (found != backends->end()) return found->second;
  int error = 0, event = 0;
  if (!glXQueryExtension(display, &error, &event)) return nullptr;
  // Asking for a screen's extensions sets GLX up on the connection, which
  // loads the driver.
  glXQueryExtensionsString(display, DefaultScreen(display));
  driverPin();
  const int hook = x11CloseHookSet(display, kHookMark, &displayClosing);
  if (!hook) return nullptr;
  auto* backend = new cBackendGLX(display, hook);
  (*backends)[display] = backend;
  return backend;
}

void backendGLXEnd() {
  if (!backends) return;
  // The connections live on without this layer's hook.
  for (auto& [display, backend] : *backends) {
    XESetCloseDisplay(display, backend->closeHook(), nullptr);
    delete backend;
  }
  delete backends;
  backends = nullptr;
}

}  // namespace Tarnwick::Platform
