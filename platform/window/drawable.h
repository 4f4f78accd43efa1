// What a window offers to draw into: a plain record that the GL layer reads,
// so that the window layer and its users never link GL.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct _XDisplay Display;

namespace Tarnwick::Platform {

enum class eDrawableKind : uint8_t {
  X11,       // an X11 window: `display` and `window`
  Headless,  // no windowing system: `width` x `height` pixels and a pixel store;
             // `window` is a number no other live window has
};

struct tWindowDrawable {
  eDrawableKind kind = eDrawableKind::Headless;
  Display* display = nullptr;
  // X11: 0 once the window went from the server under its owner's feet
  // (the owner of a window above it destroyed that one): nothing is drawn
  // there any more.
  unsigned long window = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Headless only: B8G8R8A8 pixels, top row first, `pitch` bytes a row,
  // `size` bytes in all. Each buffer swap on the window copies the frame
  // here, so the window's contents can be read back.
  uint8_t* pixels = nullptr;
  size_t size = 0;
  int32_t pitch = 0;

  // Set by whoever draws into the window (the GL layer, which makes a
  // surface and perhaps a window of its own for it): the window layer calls
  // it once, just before the window and this record go, while the native
  // window still stands, or as soon as it hears that the native window
  // went first. The drawer clears it when it lets go first.
  mutable void (*gone)(const tWindowDrawable& drawable) = nullptr;
};

// What a window calls at its end (see tWindowDrawable::gone).
inline void drawableGone(const tWindowDrawable& drawable) {
  if (void (*told)(const tWindowDrawable&) = drawable.gone) {
    drawable.gone = nullptr;
    told(drawable);
  }
}

}  // namespace Tarnwick::Platform
