// The backend-neutral half of the GL layer: device contexts, choosing pixel
// formats, contexts and their sharing, the current context of each thread,
// pixel buffers and the extension string.
#include "platform/gl/gl_context.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/gl/gl_backend.h"
#include "platform/system/debug_output.h"

namespace Tarnwick::Platform {

namespace {

// What is current on a thread.
struct tCurrent {
  tGLDeviceContext handle = nullptr;
  cGLDevice* device = nullptr;
  cGLContext* context = nullptr;
};

struct tRegistry {
  std::recursive_mutex lock;
  // Told whenever a thread stops having a context current.
  std::condition_variable_any released;
  // Devices by handle: windows by their drawable record (owned here),
  // pixel buffers by their own device (owned by the pixel buffer). A
  // record whose backend's connection ended is kept, lost (no backend),
  // until its owner lets go of it: a handle to it is never taken for
  // another's, nor written through.
  std::unordered_map<const void*, cGLDevice*> devices;
  std::unordered_set<cGLContext*> contexts;
  std::unordered_set<cGLPbuffer*> pbuffers;
  // Hidden windows' records, with the backend that made them (null: lost).
  std::unordered_map<tWindowDrawable*, cGLBackend*> hidden;
  // By thread, only while something is current there. Not thread_local
  // storage: a module's thread-local blocks outlive its unloading in some
  // tools' eyes, and this module must unload.
  std::unordered_map<std::thread::id, tCurrent> currents;

  ~tRegistry();
};

tRegistry& registry() {
  static tRegistry instance;
  return instance;
}

// What is current on the calling thread (the registry is locked).
tCurrent current() {
  const auto found = registry().currents.find(std::this_thread::get_id());
  return found == registry().currents.end() ? tCurrent{} : found->second;
}

void releaseCurrent() {
  const tCurrent now = current();
  if (now.context) {
    if (now.context->backend) now.context->backend->makeCurrent(nullptr, nullptr);
    now.context->thread = {};
  }
  registry().currents.erase(std::this_thread::get_id());
  registry().released.notify_all();
}

void windowGone(const tWindowDrawable& drawable);

// Lets go of the surface (and child window) made for a window's device,
// whose record stays, lost (no backend).
void windowLose(tRegistry& r, cGLDevice* device) {
  if (current().device == device) releaseCurrent();
  // A context current on another thread stays bound to it, drawing nowhere.
  for (auto& [thread, now] : r.currents)
    if (now.device == device) now = {nullptr, nullptr, now.context};
  if (device->backend) device->backend->windowRelease(*device);
  device->backend = nullptr;
}

// Forgets a window's device, and what was made for it.
void windowDrop(tRegistry& r, cGLDevice* device) {
  windowLose(r, device);
  if (device->drawable->gone == &windowGone) device->drawable->gone = nullptr;
  r.devices.erase(device->drawable);
  delete device;
}

// A window whose device we made is going: its surface goes first.
void windowGone(const tWindowDrawable& drawable) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  if (auto found = r.devices.find(&drawable); found != r.devices.end()) windowDrop(r, found->second);
}

// A context of `backend` current on a thread other than the calling one.
bool currentElsewhere(tRegistry& r, const cGLBackend* backend) {
  const std::thread::id self = std::this_thread::get_id();
  return std::any_of(r.currents.begin(), r.currents.end(), [&](const auto& entry) {
    return entry.first != self && entry.second.context->backend == backend;
  });
}

// Lets go of everything made on every backend, at the layer's end: pixel
// buffers, contexts, then the windows' surfaces and the hidden windows.
void letGoAll(tRegistry& r) {
  releaseCurrent();
  r.currents.clear();
  for (cGLPbuffer* pbuffer : r.pbuffers) {
    r.devices.erase(&pbuffer->device);
    if (pbuffer->device.backend) pbuffer->device.backend->pbufferRelease(*pbuffer);
    delete pbuffer;
  }
  r.pbuffers.clear();
  for (cGLContext* context : r.contexts) {
    if (context->native) context->backend->contextDestroy(context->native);
    delete context;
  }
  r.contexts.clear();
  std::vector<cGLDevice*> windows;
  for (auto& [handle, device] : r.devices) windows.push_back(device);
  for (cGLDevice* device : windows) windowDrop(r, device);
  for (auto& [drawable, backend] : r.hidden) {
    if (backend) backend->hiddenWindowRelease(*drawable);
    delete drawable;
  }
  r.hidden.clear();
}

// Lets go of what was made on `backend`, whose connection is ending (the
// lock is held once): a context current on another thread is waited for,
// a while, and refuses to be made current meanwhile. Every surface,
// context and window goes from the driver and the server; the records stay,
// lost, for their owners to let go of.
void letGoBackend(tRegistry& r, std::unique_lock<std::recursive_mutex>& lock, cGLBackend* backend) {
  backend->closing = true;
  if (!r.released.wait_for(lock, std::chrono::seconds(2), [&] { return !currentElsewhere(r, backend); }))
    debugOutput("GL: a context stays current on another thread as its X connection closes\n");
  if (const tCurrent now = current(); now.context && now.context->backend == backend) releaseCurrent();
  for (auto& [thread, now] : r.currents)
    if (now.context->backend == backend) now.device = nullptr;
  for (cGLPbuffer* pbuffer : r.pbuffers)
    if (pbuffer->device.backend == backend) {
      backend->pbufferRelease(*pbuffer);
      pbuffer->device.backend = nullptr;
    }
  for (cGLContext* context : r.contexts)
    if (context->backend == backend) {
      // One still current elsewhere is left to the driver: destroying it
      // would only mark it for later, when the connection is gone.
      if (context->native && context->thread == std::thread::id()) backend->contextDestroy(context->native);
      context->native = nullptr;
      context->backend = nullptr;
    }
  for (auto& [handle, device] : r.devices)
    if (device->backend == backend && !device->pbuffer) {
      backend->windowRelease(*device);
      device->backend = nullptr;
    }
  for (auto& [drawable, maker] : r.hidden)
    if (maker == backend) {
      backend->hiddenWindowRelease(*drawable);
      maker = nullptr;
    }
}

tRegistry::~tRegistry() {
  std::lock_guard guard(lock);
  letGoAll(*this);
  backendEGLEnd();
  backendGLXEnd();
}

// The device behind a handle; a window seen for the first time gets one,
// which goes when the window does.
cGLDevice* device(tRegistry& r, tGLDeviceContext dc) {
  if (!dc) return nullptr;
  if (auto found = r.devices.find(dc); found != r.devices.end())
    return found->second->backend ? found->second : nullptr;
  // A hidden window of a connection that ended.
  if (auto hidden = r.hidden.find(static_cast<tWindowDrawable*>(dc)); hidden != r.hidden.end() && !hidden->second)
    return nullptr;
  const auto* drawable = static_cast<const tWindowDrawable*>(dc);
  cGLBackend* backend = nullptr;
  if (drawable->kind == eDrawableKind::X11 && drawable->display && drawable->window)
    backend = backendGLX(drawable->display);
  else if (drawable->kind == eDrawableKind::Headless)
    backend = backendEGL();
  if (!backend || backend->closing) return nullptr;
  auto* d = new cGLDevice;
  d->backend = backend;
  d->drawable = drawable;
  r.devices[dc] = d;
  // Hidden windows are ours and end through hiddenWindowDestroy.
  if (!r.hidden.count(const_cast<tWindowDrawable*>(drawable)) && !drawable->gone) drawable->gone = &windowGone;
  return d;
}

// Makes the driver's context, and first the one it shares with.
bool realise(cGLContext* context) {
  if (context->native) return true;
  void* share = nullptr;
  if (context->shareWith) {
    if (!realise(context->shareWith)) return false;
    share = context->shareWith->native;
  }
  const tGLFormat* format = context->backend->format(context->format);
  if (!format) return false;
  context->native = context->backend->contextMake(*format, share);
  return context->native != nullptr;
}

// Shortfall of `have` against `want`, and what it has beyond.
int shortOf(int want, int have) { return want > have ? want - have : 0; }
int beyond(int want, int have) { return have > want ? have - want : 0; }

}  // namespace

std::recursive_mutex& layerLock() { return registry().lock; }

void backendLetGo(cGLBackend* backend) {
  tRegistry& r = registry();
  std::unique_lock lock(r.lock);
  letGoBackend(r, lock, backend);
}

int pixelFormatChoose(tGLDeviceContext dc, const tPixelFormatDescriptor* pfd) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  cGLDevice* d = device(r, dc);
  if (!d || !pfd) return 0;
  const std::vector<tGLFormat>& formats = d->backend->formats();
  const bool depthAny = pfd->flags & kPfdDepthDontCare;
  const int colour = pfd->colourBits;
  // Ordered penalties: the first difference decides.
  using tScore = std::array<int, 11>;
  int best = 0;
  tScore bestScore{};
  for (size_t i = 0; i < formats.size(); ++i) {
    const tGLFormat& f = formats[i];
    if ((pfd->flags & kPfdDrawToWindow) && !f.window) continue;
    const bool wantDouble = pfd->flags & kPfdDoubleBuffer;
    const bool wantStereo = pfd->flags & kPfdStereo;
    const int depth = depthAny ? 0 : pfd->depthBits;
    const int rgb = f.red + f.green + f.blue;
    const tScore score = {
        (pfd->flags & kPfdDoubleBufferDontCare) ? 0 : !(wantDouble ? f.doubleBuffer : f.singleBuffer),
        (pfd->flags & kPfdStereoDontCare) ? 0 : f.stereo != wantStereo,
        shortOf(depth, f.depth),
        shortOf(pfd->stencilBits, f.stencil),
        shortOf(pfd->alphaBits, f.alpha),
        shortOf(colour, rgb),
        f.samples,
        depthAny ? 0 : beyond(depth, f.depth),
        beyond(pfd->stencilBits, f.stencil),
        beyond(pfd->alphaBits, f.alpha),
        beyond(colour, rgb),
    };
    if (!best || score < bestScore) {
      best = static_cast<int>(i) + 1;
      bestScore = score;
    }
  }
  return best;
}

bool pixelFormatSet(tGLDeviceContext dc, int format, const tPixelFormatDescriptor*) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  cGLDevice* d = device(r, dc);
  if (!d) return false;
  if (d->format) return d->format == format;
  const tGLFormat* f = d->backend->format(format);
  if (!f || !d->drawable || !f->window) return false;
  if (!d->backend->windowFormatSet(*d, *f)) return false;
  d->format = format;
  return true;
}

int pixelFormatGet(tGLDeviceContext dc) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  cGLDevice* d = device(r, dc);
  return d ? d->format : 0;
}

int pixelFormatDescribe(tGLDeviceContext dc, int format, unsigned bytes, tPixelFormatDescriptor* pfd) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  cGLDevice* d = device(r, dc);
  if (!d) return 0;
  const int count = static_cast<int>(d->backend->formats().size());
  if (!pfd) return count;
  const tGLFormat* f = d->backend->format(format);
  if (!f || bytes < sizeof(tPixelFormatDescriptor)) return 0;
  tPixelFormatDescriptor out;
  out.flags = kPfdSupportOpenGL | (f->window ? kPfdDrawToWindow : 0) | (f->doubleBuffer ? kPfdDoubleBuffer : 0) |
              (f->stereo ? kPfdStereo : 0);
  out.pixelType = kPfdTypeRgba;
  out.colourBits = static_cast<uint8_t>(f->red + f->green + f->blue);
  // Pixels are laid out blue, green, red, alpha from the lowest bit.
  out.blueBits = static_cast<uint8_t>(f->blue);
  out.greenBits = static_cast<uint8_t>(f->green);
  out.greenShift = static_cast<uint8_t>(f->blue);
  out.redBits = static_cast<uint8_t>(f->red);
  out.redShift = static_cast<uint8_t>(f->blue + f->green);
  out.alphaBits = static_cast<uint8_t>(f->alpha);
  out.alphaShift = static_cast<uint8_t>(f->alpha ? f->blue + f->green + f->red : 0);
  out.depthBits = static_cast<uint8_t>(f->depth);
  out.stencilBits = static_cast<uint8_t>(f->stencil);
  *pfd = out;
  return count;
}

bool pixelFormatChooseStrict(tGLDeviceContext dc, const int* attributes, const float* floatAttributes,
                             unsigned maxFormats, int* formats, unsigned* count) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  cGLDevice* d = device(r, dc);
  if (!d || !count || (maxFormats && !formats)) return false;
  if (floatAttributes && floatAttributes[0] != 0) return false;
  // -1: not asked.
  int window = -1, pbuffer = -1, doubleBuffer = -1, stereo = -1, pixelType = kGLTypeRgba;
  int colour = 0, red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, sampleBuffers = 0, samples = 0;
  for (const int* a = attributes; a && a[0] != kGLEnd; a += 2) {
    const int v = a[1];
    switch (a[0]) {
      case kGLDrawToWindow: window = v; break;
      case kGLDrawToPbuffer: pbuffer = v; break;
      case kGLSupportOpenGL:
      case kGLAcceleration: break;
      case kGLDoubleBuffer: doubleBuffer = v; break;
      case kGLStereo: stereo = v; break;
      case kGLPixelType: pixelType = v; break;
      case kGLColourBits: colour = v; break;
      case kGLRedBits: red = v; break;
      case kGLGreenBits: green = v; break;
      case kGLBlueBits: blue = v; break;
      case kGLAlphaBits: alpha = v; break;
      case kGLDepthBits: depth = v; break;
      case kGLStencilBits: stencil = v; break;
      case kGLSampleBuffers: sampleBuffers = v; break;
      case kGLSamples: samples = v; break;
      default: return false;
    }
  }
  const std::vector<tGLFormat>& all = d->backend->formats();
  std::vector<int> found;
  for (size_t i = 0; i < all.size(); ++i) {
    const tGLFormat& f = all[i];
    const bool match = pixelType == kGLTypeRgba && (window <= 0 || f.window) && (pbuffer <= 0 || f.pbuffer) &&
                       (doubleBuffer < 0 || (doubleBuffer ? f.doubleBuffer : f.singleBuffer)) &&
                       (stereo < 0 || f.stereo == (stereo != 0)) && f.red + f.green + f.blue >= colour &&
                       f.red >= red && f.green >= green && f.blue >= blue && f.alpha >= alpha && f.depth >= depth &&
                       f.stencil >= stencil && (f.samples > 0 ? 1 : 0) >= sampleBuffers && f.samples >= samples;
    if (match) found.push_back(static_cast<int>(i) + 1);
  }
  // For a pixel buffer, the formats that back one plainly first. Then
  // fewest samples; where double buffering was not asked, formats that draw
  // to the front buffer; then the least beyond what was asked.
  auto key = [&](int index) {
    const tGLFormat& f = all[index - 1];
    return std::array<int, 7>{pbuffer > 0 && f.pbufferFallback,
                              f.samples,
                              doubleBuffer < 0 && !f.singleBuffer,
                              f.depth - depth,
                              f.stencil - stencil,
                              f.alpha - alpha,
                              f.red + f.green + f.blue - colour};
  };
  std::stable_sort(found.begin(), found.end(), [&](int a, int b) { return key(a) < key(b); });
  const unsigned n = std::min<unsigned>(maxFormats, static_cast<unsigned>(found.size()));
  std::copy_n(found.begin(), n, formats);
  *count = n;
  return true;
}

int deviceColourBits(tGLDeviceContext dc) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  cGLDevice* d = device(r, dc);
  return d ? d->backend->colourBits(*d) : 0;
}

tGLDeviceContext hiddenWindowCreate(tGLDeviceContext like) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  cGLDevice* d = device(r, like);
  if (!d) return nullptr;
  auto* drawable = new tWindowDrawable;
  if (!d->backend->hiddenWindowMake(*drawable)) {
    delete drawable;
    return nullptr;
  }
  r.hidden[drawable] = d->backend;
  return drawable;
}

bool hiddenWindowDestroy(tGLDeviceContext hidden) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  auto* drawable = static_cast<tWindowDrawable*>(hidden);
  auto found = r.hidden.find(drawable);
  if (found == r.hidden.end()) return false;
  if (auto known = r.devices.find(hidden); known != r.devices.end()) windowDrop(r, known->second);
  if (found->second) found->second->hiddenWindowRelease(*drawable);
  r.hidden.erase(found);
  delete drawable;
  return true;
}

tGLContext contextCreate(tGLDeviceContext dc) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  cGLDevice* d = device(r, dc);
  if (!d || !d->format) return nullptr;
  auto* context = new cGLContext;
  context->backend = d->backend;
  context->format = d->format;
  r.contexts.insert(context);
  return context;
}

bool contextDelete(tGLContext context) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  if (!r.contexts.count(context)) return false;
  if (context == current().context) releaseCurrent();
  if (context->thread != std::thread::id()) return false;  // current on another thread
  for (cGLContext* other : r.contexts)
    if (other->shareWith == context) other->shareWith = nullptr;
  for (auto& [handle, device] : r.devices)
    if (device->lastContext == context) device->lastContext = nullptr;
  if (context->native && context->backend) context->backend->contextDestroy(context->native);
  r.contexts.erase(context);
  delete context;
  return true;
}

bool contextMakeCurrent(tGLDeviceContext dc, tGLContext context) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  if (!context) {
    releaseCurrent();
    return true;
  }
  if (!r.contexts.count(context) || !context->backend || context->backend->closing) return false;
  cGLDevice* d = device(r, dc);
  if (!d || d->backend != context->backend || !d->format) return false;
  const std::thread::id self = std::this_thread::get_id();
  if (context->thread != std::thread::id() && context->thread != self) return false;
  if (!realise(context)) return false;
  // A context of another backend leaves first: one thread has one current
  // context across all window-system libraries.
  tCurrent now = current();
  if (now.context && now.context->backend != context->backend) releaseCurrent();
  if (d->drawable && !d->backend->windowFollow(*d)) {
    // The window went under it before its window layer heard: nothing is
    // drawn there again.
    windowLose(r, d);
    return false;
  }
  if (!d->backend->makeCurrent(d, context)) return false;
  if (now.context && now.context != context) now.context->thread = {};
  context->thread = self;
  r.currents[self] = {dc, d, context};
  d->lastContext = context;
  r.released.notify_all();
  return true;
}

tGLDeviceContext currentDeviceContext() {
  std::lock_guard guard(registry().lock);
  return current().handle;
}

tGLContext currentContext() {
  std::lock_guard guard(registry().lock);
  return current().context;
}

bool contextShare(tGLContext with, tGLContext context) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  if (!r.contexts.count(with) || !r.contexts.count(context) || with == context) return false;
  if (!context->backend || with->backend != context->backend || context->native) return false;
  context->shareWith = with;
  return true;
}

bool contextsShareObjects(tGLContext a, tGLContext b) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  if (!r.contexts.count(a) || !r.contexts.count(b)) return false;
  // contextShare links a context to one that links to none, or to one
  // linked the same way: the root of each chain owns the objects.
  auto root = [](cGLContext* c) {
    while (c->shareWith) c = c->shareWith;
    return c;
  };
  return root(a) == root(b);
}

bool buffersSwap(tGLDeviceContext dc) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  cGLDevice* d = device(r, dc);
  if (!d) return false;
  if (d->pbuffer) return true;
  if (!d->format) return false;
  if (current().device == d || !d->backend->swapNeedsContext()) return d->backend->swap(*d);
  // Reading the frame needs a context on the window: borrow the one that
  // drew there last, then put back what this thread had.
  cGLContext* drew = d->lastContext;
  if (!drew || drew->thread != std::thread::id()) return false;
  const tCurrent saved = current();
  if (!contextMakeCurrent(dc, drew)) return false;
  const bool swapped = d->backend->swap(*d);
  if (!saved.context || !contextMakeCurrent(saved.handle, saved.context)) releaseCurrent();
  return swapped;
}

bool swapIntervalSet(int interval) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  cGLDevice* d = current().device;
  if (!d || !d->backend->swapControl()) return false;
  return d->backend->swapInterval(*d, interval);
}

void* procAddress(const char* name) {
  if (!name) return nullptr;
  // Asked under the lock: a connection's end may take the backend.
  std::lock_guard guard(registry().lock);
  const tCurrent now = current();
  return now.context && now.context->backend ? now.context->backend->procAddress(name) : procAddressEGL(name);
}

const char* extensionsString(tGLDeviceContext dc) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  cGLDevice* d = device(r, dc);
  if (!d) return nullptr;
  cGLBackend& b = *d->backend;
  if (b.extensions.empty()) {
    b.extensions = "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_pbuffer";
    const std::vector<tGLFormat>& formats = b.formats();
    if (std::any_of(formats.begin(), formats.end(), [](const tGLFormat& f) { return f.samples > 0; }))
      b.extensions += " WGL_ARB_multisample";
    if (b.swapControl()) b.extensions += " WGL_EXT_swap_control";
  }
  return b.extensions.c_str();
}

tGLPbuffer pbufferCreate(tGLDeviceContext dc, int format, int width, int height, const int* attributes) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  cGLDevice* d = device(r, dc);
  if (!d || width <= 0 || height <= 0) return nullptr;
  const tGLFormat* f = d->backend->format(format);
  if (!f || !f->pbuffer) return nullptr;
  bool largest = false;
  for (const int* a = attributes; a && a[0] != kGLEnd; a += 2) {
    if (a[0] != kGLPbufferLargest) return nullptr;
    largest = a[1] != 0;
  }
  auto* pbuffer = new cGLPbuffer;
  pbuffer->device.backend = d->backend;
  pbuffer->device.pbuffer = pbuffer;
  pbuffer->device.format = format;
  pbuffer->width = width;
  pbuffer->height = height;
  if (!d->backend->pbufferMake(*pbuffer, *f, largest)) {
    delete pbuffer;
    return nullptr;
  }
  r.pbuffers.insert(pbuffer);
  r.devices[&pbuffer->device] = &pbuffer->device;
  return pbuffer;
}

tGLDeviceContext pbufferDeviceContext(tGLPbuffer pbuffer) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  return r.pbuffers.count(pbuffer) ? &pbuffer->device : nullptr;
}

bool pbufferQuery(tGLPbuffer pbuffer, int attribute, int* value) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  if (!r.pbuffers.count(pbuffer) || !value) return false;
  if (attribute == kGLPbufferWidth) {
    *value = pbuffer->device.width;
  } else if (attribute == kGLPbufferHeight) {
    *value = pbuffer->device.height;
  } else if (attribute == kGLPbufferLargest) {
    *value = 0;
  } else {
    return false;
  }
  return true;
}

bool pbufferDestroy(tGLPbuffer pbuffer) {
  tRegistry& r = registry();
  std::lock_guard guard(r.lock);
  if (!r.pbuffers.count(pbuffer)) return false;
  if (current().device == &pbuffer->device) releaseCurrent();
  r.devices.erase(&pbuffer->device);
  r.pbuffers.erase(pbuffer);
  if (pbuffer->device.backend) pbuffer->device.backend->pbufferRelease(*pbuffer);
  delete pbuffer;
  return true;
}

void driverPin() {
  static const char* const drivers[] = {"libEGL", "libGLX", "libGLdispatch", "libOpenGL", "libGL.so",
                                        "libglapi", "_dri.so", "libgallium", "libLLVM"};
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const char* name = info->dlpi_name;
        const char* base = name ? std::strrchr(name, '/') : nullptr;
        base = base ? base + 1 : name;
        if (base && *base)
          for (const char* driver : drivers)
            if (std::strstr(base, driver)) {
              static_cast<std::vector<std::string>*>(out)->push_back(name);
              break;
            }
        return 0;
      },
      &names);
  // Opened once more, never closed, and marked to stay.
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace Tarnwick::Platform
