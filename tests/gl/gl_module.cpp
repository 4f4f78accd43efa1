// A module that draws with the GL layer and is unloaded while its context
// is still current, as a renderer plug-in is.
#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "platform/gl/gl_context.h"
#include "platform/window/drawable.h"
#include "util/base/export.h"

using namespace Tarnwick::Platform;

namespace {
std::vector<uint8_t> pixels(16 * 16 * 4);
tWindowDrawable window{eDrawableKind::Headless, nullptr, 0, 16, 16, pixels.data(), pixels.size(), 64};
}  // namespace

// Clears a headless window to grey and swaps it; returns the red byte of
// its first pixel, or -1 when GL could not be set up.
TW_EXPORT int tw_gl_module_draw() {
  tPixelFormatDescriptor pfd;
  pfd.flags = kPfdDrawToWindow | kPfdSupportOpenGL | kPfdDoubleBuffer;
  pfd.colourBits = 32;
  const int format = pixelFormatChoose(&window, &pfd);
  if (!format || !pixelFormatSet(&window, format, &pfd)) return -1;
  tGLContext context = contextCreate(&window);
  if (!context || !contextMakeCurrent(&window, context)) return -1;
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!buffersSwap(&window)) return -1;
  return pixels[2];
}

// Chooses a pixel format for a window made outside the module, and nothing
// more: no context. Returns the format, 0 when there is none.
TW_EXPORT int tw_gl_module_choose(const tWindowDrawable* drawable) {
  tPixelFormatDescriptor pfd;
  pfd.flags = kPfdDrawToWindow | kPfdSupportOpenGL | kPfdDoubleBuffer;
  pfd.colourBits = 32;
  return pixelFormatChoose(const_cast<tWindowDrawable*>(drawable), &pfd);
}
