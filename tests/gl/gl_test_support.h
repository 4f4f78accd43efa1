// Shared by the GL suites: the X display the GLX cases draw on ($DISPLAY,
// which scripts/test provides, else a private Xvfb), and GL made current on
// a headless window in one call.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gl/gl_context.h"
#include "platform/window/window_headless.h"
#include "platform/window/window_x11.h"
#include "tests/support/xvfb.h"

namespace Tarnwick::Test {

// The display name for X11 windows; empty (with `error`) when there is none.
// TW_GL_XVFB_ARGS asks for a private Xvfb with those further arguments
// (say, "-extension Composite" for a server with no 32-bit visual) in place
// of $DISPLAY. That server is stopped when the process exits, after
// whatever was made after it, and ends with the process however it ends.
inline std::string glDisplay(std::string& error) {
  const char* args = std::getenv("TW_GL_XVFB_ARGS");
  if (const char* display = std::getenv("DISPLAY"); !args && display && *display) return display;
  static std::unique_ptr<cXvfb> server;
  static std::string failure;
  if (!server && failure.empty()) {
    server = std::make_unique<cXvfb>();
    if (!server->start(failure, "320x240x24", args ? args : "")) server.reset();
  }
  error = failure;
  return server ? server->display() : std::string();
}

// Whether a test without a display skips rather than fails: a private
// server was asked for and there is no Xvfb to start.
inline bool glDisplayMissing() { return std::getenv("TW_GL_XVFB_ARGS") && cXvfb::binary().empty(); }

// The descriptor a renderer asks for: a double-buffered RGBA window with
// 8 alpha, 24 depth and 8 stencil bits.
inline Platform::tPixelFormatDescriptor windowDescriptor(int colourBits) {
  Platform::tPixelFormatDescriptor pfd;
  pfd.flags = Platform::kPfdDrawToWindow | Platform::kPfdSupportOpenGL | Platform::kPfdDoubleBuffer;
  pfd.pixelType = Platform::kPfdTypeRgba;
  pfd.colourBits = static_cast<uint8_t>(colourBits);
  pfd.alphaBits = 8;
  pfd.depthBits = 24;
  pfd.stencilBits = 8;
  return pfd;
}

// Gives a window the renderer's pixel format and a current context.
inline Platform::tGLContext windowContext(const Platform::tWindowDrawable* drawable) {
  void* dc = const_cast<Platform::tWindowDrawable*>(drawable);
  const Platform::tPixelFormatDescriptor pfd = windowDescriptor(Platform::deviceColourBits(dc));
  const int format = Platform::pixelFormatChoose(dc, &pfd);
  if (!format || !Platform::pixelFormatSet(dc, format, &pfd)) return nullptr;
  Platform::tGLContext context = Platform::contextCreate(dc);
  if (!context || !Platform::contextMakeCurrent(dc, context)) return nullptr;
  return context;
}

}  // namespace Tarnwick::Test
