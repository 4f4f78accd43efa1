// The EGL backend: headless windows and pixel buffers on a surfaceless
// display. A headless window is a pixel buffer of its size; swapping it
// copies the frame into the window's pixel store.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gl/gl_backend.h"

namespace Tarnwick::Platform {

namespace {

// GL names that swap() uses to save, clear and restore the read framebuffer and pack buffer
// bindings, and to read pixels in blue, green, red, alpha byte order.
constexpr GLenum kReadFramebufferBinding = 0x8CAA;
constexpr GLenum kReadFramebuffer = 0x8CA8;
constexpr GLenum kPixelPackBufferBinding = 0x88ED;
constexpr GLenum kPixelPackBuffer = 0x88EB;
constexpr GLenum kBgra = 0x80E1;

// Windows and pixel buffers alike keep their EGL pbuffer in the device's surface field. For a
// window, windowFormatSet makes it, windowFollow replaces it when the size changes and
// windowRelease destroys it. makeCurrent binds that surface, and swap then reads the frame back
// through the current context.
class cBackendEGL final : public cGLBackend {
 public:
  explicit cBackendEGL(EGLDisplay display) : display_(display) {}

  // Asks EGL for the number of configurations first, then for the list, and trims the list to what
  // the second call delivered. The handles kept in the formats are what surfaceMake and
  // contextMake later pass back to EGL.
  std::vector<tGLFormat> formatsRead() override {
    EGLint count = 0;
    eglGetConfigs(display_, nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglGetConfigs(display_, configs.data(), count, &count);
    configs.resize(static_cast<size_t>(std::max(count, 0)));
    std::vector<tGLFormat> formats;
    for (EGLConfig config : configs) {
      auto get = [&](EGLint attribute) {
        EGLint value = 0;
        eglGetConfigAttrib(display_, config, attribute, &value);
        return value;
      };
      tGLFormat f;
      f.red = get(EGL_RED_SIZE);
      f.green = get(EGL_GREEN_SIZE);
      f.blue = get(EGL_BLUE_SIZE);
      f.alpha = get(EGL_ALPHA_SIZE);
      // Keeps only desktop GL configurations that can back a pbuffer and have 8 bits for each of
      // red, green and blue, with 8 or no alpha bits. One with 10-10-10-2 bits is dropped, for
      // example.
      if (!(get(EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT) || !(get(EGL_SURFACE_TYPE) & EGL_PBUFFER_BIT) ||
          get(EGL_COLOR_BUFFER_TYPE) != EGL_RGB_BUFFER || f.red != 8 || f.green != 8 || f.blue != 8 ||
          (f.alpha != 0 && f.alpha != 8))
        continue;
      f.depth = get(EGL_DEPTH_SIZE);
      f.stencil = get(EGL_STENCIL_SIZE);
      f.samples = get(EGL_SAMPLE_BUFFERS) ? get(EGL_SAMPLES) : 0;
      // Every surface here is a pixel buffer, windows included; it has one
      // buffer, which serves as front and back alike.
      f.window = f.pbuffer = f.doubleBuffer = f.singleBuffer = true;
      f.config = config;
      formats.push_back(f);
    }
    return formats;
  }

  bool windowFormatSet(cGLDevice& device, const tGLFormat& format) override {
    const tWindowDrawable& window = *device.drawable;
    device.surface = surfaceMake(format.config, window.width, window.height, false);
    // Records the same clamped size that surfaceMake uses, so a 0 by 0 window counts as 1 by 1 and
    // windowFollow does not remake its surface on every call.
    device.width = std::max(window.width, 1);
    device.height = std::max(window.height, 1);
    return device.surface != EGL_NO_SURFACE;
  }

  bool windowFollow(cGLDevice& device) override {
    const int width = std::max(device.drawable->width, 1), height = std::max(device.drawable->height, 1);
    if (!device.surface || (width == device.width && height == device.height)) return true;
    const tGLFormat* format = this->format(device.format);
    EGLSurface resized = surfaceMake(format->config, width, height, false);
    // The old surface and recorded size stay in place when the new one cannot be made, so drawing
    // goes on at the old size and the next call tries again.
    if (resized == EGL_NO_SURFACE) return true;
    // The replacement is bound before the old surface is destroyed, so the calling thread's
    // context goes on drawing to a live one. The old contents are not carried over.
    if (eglGetCurrentSurface(EGL_DRAW) == device.surface)
      eglMakeCurrent(display_, resized, resized, eglGetCurrentContext());
    eglDestroySurface(display_, device.surface);
    device.surface = resized;
    device.width = width;
    device.height = height;
    return true;
  }

  void windowRelease(cGLDevice& device) override {
    if (device.surface) eglDestroySurface(display_, device.surface);
    device.surface = nullptr;
  }

  int colourBits(const cGLDevice&) override { return 32; }

  // The record alone is enough: no system window is made, and windowFormatSet later creates the 1
  // by 1 surface. That is why hiddenWindowRelease has nothing to do.
  bool hiddenWindowMake(tWindowDrawable& drawable) override {
    drawable.kind = eDrawableKind::Headless;
    drawable.width = drawable.height = 1;
    return true;
  }

  void hiddenWindowRelease(const tWindowDrawable&) override {}

  void* contextMake(const tGLFormat& format, void* share) override {
    // EGL keeps the chosen API per thread and starts with OpenGL ES, so desktop GL must be
    // selected before the context is created. makeCurrent repeats this because it may run on
    // another thread.
    eglBindAPI(EGL_OPENGL_API);
    EGLContext context = eglCreateContext(display_, format.config, share ? share : EGL_NO_CONTEXT, nullptr);
    return context == EGL_NO_CONTEXT ? nullptr : context;
  }

  void contextDestroy(void* native) override { eglDestroyContext(display_, native); }

  bool makeCurrent(cGLDevice* device, cGLContext* context) override {
    eglBindAPI(EGL_OPENGL_API);
    if (!context) return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return eglMakeCurrent(display_, device->surface, device->surface, context->native);
  }

  // Copies the frame into the window's pixel store, top row first, keeping
  // every binding and pixel-store setting the renderer had.
  bool swap(cGLDevice& device) override {
    const tWindowDrawable& target = *device.drawable;
    // A window without a pixel store counts as swapped. The pitch test also rules out a zero
    // divisor below and keeps rows a whole number of 4-byte pixels.
    if (!target.pixels || target.pitch < 4 || target.pitch % 4) return true;
    const int width = std::min({device.width, target.width, target.pitch / 4});
    // Limits the copy to rows that fit the store whole: with a pitch of 4096 and a size of 2867200
    // bytes, at most 700 rows are written even if the window is 720 high.
    const int height = std::min<int>({device.height, target.height, static_cast<int>(target.size / target.pitch)});
    if (width <= 0 || height <= 0) return true;
    using tBind = void (*)(GLenum, GLuint);
    static auto bindFramebuffer = reinterpret_cast<tBind>(eglGetProcAddress("glBindFramebuffer"));
    static auto bindBuffer = reinterpret_cast<tBind>(eglGetProcAddress("glBindBuffer"));
    GLint readFramebuffer = 0, packBuffer = 0, readBuffer = 0;
    glGetIntegerv(kReadFramebufferBinding, &readFramebuffer);
    glGetIntegerv(kPixelPackBufferBinding, &packBuffer);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    if (readFramebuffer) bindFramebuffer(kReadFramebuffer, 0);
    // With a pack buffer bound, glReadPixels would take target.pixels as an offset into that
    // buffer instead of a memory address.
    if (packBuffer) bindBuffer(kPixelPackBuffer, 0);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Row length is counted in pixels, not bytes: a pitch of 4096 gives 1024, so a 1000-pixel row
    // is followed by 24 untouched pixels.
    glPixelStorei(GL_PACK_ROW_LENGTH, target.pitch / 4);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, kBgra, GL_UNSIGNED_BYTE, target.pixels);
    glPopClientAttrib();
    glReadBuffer(static_cast<GLenum>(readBuffer));
    if (readFramebuffer) bindFramebuffer(kReadFramebuffer, static_cast<GLuint>(readFramebuffer));
    if (packBuffer) bindBuffer(kPixelPackBuffer, static_cast<GLuint>(packBuffer));
    // GL gives the bottom row first.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    // Swaps rows from both ends towards the middle. With 5 rows, 0 trades with 4 and 1 with 3,
    // while row 2 stays. Only the copied width moves, not the padding.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      uint8_t* a = target.pixels + static_cast<size_t>(top) * target.pitch;
      uint8_t* b = target.pixels + static_cast<size_t>(bottom) * target.pitch;
      std::memcpy(row.data(), a, row.size());
      std::memcpy(a, b, row.size());
      std::memcpy(b, row.data(), row.size());
    }
    return true;
  }

  // swap() reads the frame with glReadPixels, which works on the context current on the calling
  // thread.
  bool swapNeedsContext() override { return true; }

  bool swapInterval(cGLDevice&, int interval) override { return eglSwapInterval(display_, interval); }

  bool swapControl() override { return true; }

  bool pbufferMake(cGLPbuffer& pbuffer, const tGLFormat& format, bool largest) override {
    EGLSurface surface = surfaceMake(format.config, pbuffer.width, pbuffer.height, largest);
    if (surface == EGL_NO_SURFACE) return false;
    // With `largest` set, EGL may grant a smaller buffer than requested, so the device records the
    // size actually obtained.
    EGLint width = 0, height = 0;
    eglQuerySurface(display_, surface, EGL_WIDTH, &width);
    eglQuerySurface(display_, surface, EGL_HEIGHT, &height);
    pbuffer.device.surface = surface;
    pbuffer.device.width = width;
    pbuffer.device.height = height;
    return true;
  }

  void pbufferRelease(cGLPbuffer& pbuffer) override { eglDestroySurface(display_, pbuffer.device.surface); }

  void* procAddress(const char* name) override { return procAddressEGL(name); }

 private:
  // Sizes below 1 are raised to 1. Without `largest`, a size EGL cannot provide yields
  // EGL_NO_SURFACE, which callers must check.
  EGLSurface surfaceMake(EGLConfig config, int width, int height, bool largest) {
    const EGLint attributes[] = {EGL_WIDTH,           std::max(width, 1), EGL_HEIGHT, std::max(height, 1),
                                 EGL_LARGEST_PBUFFER, largest,            EGL_NONE};
    return eglCreatePbufferSurface(display_, config, attributes);
  }

  EGLDisplay display_;
};

// The display is kept for the life of the process and never terminated:
// the driver's threads belong to it.
cBackendEGL* backend = nullptr;
// Remembers failure as well as success: after a failed start, backendEGL returns null without
// trying again until backendEGLEnd clears this.
bool tried = false;

}  // namespace

void* procAddressEGL(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

cGLBackend* backendEGL() {
  if (tried) return backend;
  tried = true;
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return nullptr;
  driverPin();
  backend = new cBackendEGL(display);
  return backend;
}

// Deletes only the backend object. A later backendEGL call may initialise the same display again,
// which EGL permits.
void backendEGLEnd() {
  delete backend;
  backend = nullptr;
  tried = false;
}

}  // namespace Tarnwick::Platform
