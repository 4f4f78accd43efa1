// Requests on X11 windows that may already be gone: a window destroyed by
// its owner takes its descendants with it, and the server refuses what is
// then asked of them. Errors of the requests made while a cX11Quiet lives
// are taken out of the way before the connection's error handler hears of
// them (Xlib's own way for requests whose errors are expected); its end
// waits for the server's answer to them all, unless each of them waited
// for its answer already (`answered`: requests with a reply). Header only:
// both the window layer and the GL layer use it, and neither links the
// other.
#pragma once

#include <X11/Xlib.h>

// Last: it defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace Tarnwick::Platform {

class cX11Quiet {
 public:
  explicit cX11Quiet(Display* display, bool answered = false) : display_(display), answered_(answered) {
    LockDisplay(display_);
    state_.min_sequence_number = X_DPY_GET_REQUEST(display_) + 1;
    handler_.next = display_->async_handlers;
    handler_.handler = &_XAsyncErrorHandler;
    handler_.data = reinterpret_cast<XPointer>(&state_);
    display_->async_handlers = &handler_;
    UnlockDisplay(display_);
  }
  ~cX11Quiet() {
    if (!answered_) XSync(display_, False);
    LockDisplay(display_);
    DeqAsyncHandler(display_, &handler_);
    UnlockDisplay(display_);
  }
  cX11Quiet(const cX11Quiet&) = delete;
  cX11Quiet& operator=(const cX11Quiet&) = delete;

  // Errors refused so far (known after the end's round trip, or an
  // earlier one).
  int errors() const { return state_.error_count; }

 private:
  Display* display_;
  bool answered_;
  _XAsyncErrorState state_{};
  _XAsyncHandler handler_{};
};

}  // namespace Tarnwick::Platform
