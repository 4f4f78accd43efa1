// Pixel formats, rendering contexts, pixel buffers and buffer swaps: what a
// GL renderer needs of the windowing system, one call for each of the
// classic window-system GL calls it makes.
//
// A device context stands for a surface: a window's drawable record (from
// cWindow::drawable()) or the device of a pixel buffer. X11 windows draw
// through GLX; headless windows and pixel buffers of a headless device
// through EGL on a surfaceless display, the window being a pixel buffer of
// its size whose swap copies the frame into the window's pixel store.
// Contexts and pixel buffers belong to the backend of the device they were
// made on; mixing backends fails.
//
// A context is a compatibility-profile context. Creating one records the
// pixel format of its device; the driver's context is made when it first
// becomes current, so a context may still be told to share objects with
// another (contextShare) until then.
#pragma once

#include <cstdint>

namespace Tarnwick::Platform {

struct tWindowDrawable;
struct cGLContext;
struct cGLPbuffer;

// A device context: a `const tWindowDrawable*` or what pbufferDeviceContext
// returned.
using tGLDeviceContext = void*;
using tGLContext = cGLContext*;
using tGLPbuffer = cGLPbuffer*;

// The classic pixel format descriptor, 40 bytes in this order.
struct tPixelFormatDescriptor {
  uint16_t size = 40;
  uint16_t version = 1;
  uint32_t flags = 0;
  uint8_t pixelType = 0;
  uint8_t colourBits = 0;  // red + green + blue, alpha not counted
  uint8_t redBits = 0, redShift = 0;
  uint8_t greenBits = 0, greenShift = 0;
  uint8_t blueBits = 0, blueShift = 0;
  uint8_t alphaBits = 0, alphaShift = 0;
  uint8_t accumBits = 0, accumRedBits = 0, accumGreenBits = 0, accumBlueBits = 0, accumAlphaBits = 0;
  uint8_t depthBits = 0;
  uint8_t stencilBits = 0;
  uint8_t auxBuffers = 0;
  uint8_t layerType = 0;  // 0: the main plane
  uint8_t reserved = 0;
  uint32_t layerMask = 0;
  uint32_t visibleMask = 0;
  uint32_t damageMask = 0;
};
static_assert(sizeof(tPixelFormatDescriptor) == 40);

// tPixelFormatDescriptor::flags
inline constexpr uint32_t kPfdDoubleBuffer = 0x1;
inline constexpr uint32_t kPfdStereo = 0x2;
inline constexpr uint32_t kPfdDrawToWindow = 0x4;
inline constexpr uint32_t kPfdSupportOpenGL = 0x20;
inline constexpr uint32_t kPfdDepthDontCare = 0x20000000;
inline constexpr uint32_t kPfdDoubleBufferDontCare = 0x40000000;
inline constexpr uint32_t kPfdStereoDontCare = 0x80000000;
// tPixelFormatDescriptor::pixelType
inline constexpr uint8_t kPfdTypeRgba = 0;
inline constexpr uint8_t kPfdTypeColourIndex = 1;

// Attributes of pixelFormatChooseStrict and pbufferCreate, given as a list of
// (attribute, value) pairs ended by 0. Booleans and the pixel type must
// match; bit counts and samples are minimums.
enum eGLAttribute : int {
  kGLEnd = 0,
  kGLDrawToWindow,
  kGLDrawToPbuffer,
  kGLSupportOpenGL,
  kGLAcceleration,  // any value: software rendering qualifies
  kGLDoubleBuffer,
  kGLStereo,
  kGLPixelType,  // kGLTypeRgba or kGLTypeColourIndex
  kGLColourBits,
  kGLRedBits,
  kGLGreenBits,
  kGLBlueBits,
  kGLAlphaBits,
  kGLDepthBits,
  kGLStencilBits,
  kGLSampleBuffers,
  kGLSamples,
  // pixel buffers
  kGLPbufferLargest,  // at creation: take the largest buffer there is when the size cannot be had
  kGLPbufferWidth,    // queries
  kGLPbufferHeight,
};
enum : int { kGLFullAcceleration = 1, kGLTypeRgba = 0, kGLTypeColourIndex = 1 };

// Pixel formats of a device, numbered from 1.
// The format that best matches the descriptor (missing depth, stencil,
// stereo or samples never fail it); 0 when the device has none.
int pixelFormatChoose(tGLDeviceContext dc, const tPixelFormatDescriptor* descriptor);
// Gives a window its pixel format, once: the same format again succeeds,
// another fails. The descriptor is not used.
bool pixelFormatSet(tGLDeviceContext dc, int format, const tPixelFormatDescriptor* descriptor);
// The device's pixel format; 0 when none is set.
int pixelFormatGet(tGLDeviceContext dc);
// Fills `descriptor` (when it is not null and `bytes` holds one) with format
// `format`; returns the number of formats of the device, 0 for a format that
// does not exist.
int pixelFormatDescribe(tGLDeviceContext dc, int format, unsigned bytes, tPixelFormatDescriptor* descriptor);
// The formats that meet every attribute of `attributes` (pairs ended by 0),
// best first: up to `maxFormats` of them go to `formats` and their number to
// `count`. Float attributes are not supported (must be null or empty).
bool pixelFormatChooseStrict(tGLDeviceContext dc, const int* attributes, const float* floatAttributes,
                             unsigned maxFormats, int* formats, unsigned* count);
// Bits a pixel of the device's surface takes (32 for what the layer offers).
int deviceColourBits(tGLDeviceContext dc);

// A hidden window on the same backend and display as `like`, for a
// throwaway pixel format and context (a window takes one pixel format for
// good); null when `like` is not a device context.
tGLDeviceContext hiddenWindowCreate(tGLDeviceContext like);
bool hiddenWindowDestroy(tGLDeviceContext hidden);

// Contexts.
tGLContext contextCreate(tGLDeviceContext dc);
// A context current on the calling thread stops being current first.
bool contextDelete(tGLContext context);
// Makes `context` draw to `dc` on the calling thread; (null, null) makes no
// context current.
bool contextMakeCurrent(tGLDeviceContext dc, tGLContext context);
tGLDeviceContext currentDeviceContext();
tGLContext currentContext();
// Lets `context` share the textures, buffers and programs of `with`: only
// before `context` first became current, and on the same backend.
bool contextShare(tGLContext with, tGLContext context);
// Whether two contexts see the same textures, buffers and programs: the
// same context, or contexts linked through contextShare.
bool contextsShareObjects(tGLContext a, tGLContext b);

// Shows what was drawn to a window; pixel buffers succeed doing nothing.
bool buffersSwap(tGLDeviceContext dc);
// Frames to wait between swaps for the current context's surface; false
// when the backend cannot set it.
bool swapIntervalSet(int interval);
// The address of a GL entry point: never null, whether or not the driver
// has it (it answers for any name).
void* procAddress(const char* name);
// The window-system extensions the device's backend has, in the classic
// form ("WGL_ARB_pixel_format WGL_ARB_pbuffer ...").
const char* extensionsString(tGLDeviceContext dc);

// Pixel buffers, single-buffered: drawing lands in the front buffer.
tGLPbuffer pbufferCreate(tGLDeviceContext dc, int format, int width, int height, const int* attributes);
tGLDeviceContext pbufferDeviceContext(tGLPbuffer pbuffer);
bool pbufferQuery(tGLPbuffer pbuffer, int attribute, int* value);
bool pbufferDestroy(tGLPbuffer pbuffer);

}  // namespace Tarnwick::Platform
