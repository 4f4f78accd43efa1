#include "platform/window/window_headless.h"

#include <atomic>

namespace Tarnwick::Platform {

namespace {
// Handles are distinct small numbers, never addresses, so nothing mistakes
// one for a pointer.
std::atomic<uintptr_t> nextHandle{1};
}  // namespace

cWindowHeadless::cWindowHeadless(int32_t width, int32_t height) : handle_(nextHandle.fetch_add(1)) {
  sizeSet(width, height);
}

void cWindowHeadless::sizeSet(int32_t width, int32_t height) {
  width = width > 0 ? width : 0;
  height = height > 0 ? height : 0;
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  drawable_.kind = eDrawableKind::Headless;
  drawable_.window = handle_;
  drawable_.width = width;
  drawable_.height = height;
  drawable_.pixels = pixels_.data();
  drawable_.size = pixels_.size();
  drawable_.pitch = width * 4;
}

int cWindowHeadless::pump(int) {
  int count = 0;
  // Messages posted by a procedure wait for the next pump, so a procedure
  // that posts on every message cannot keep this loop going for ever.
  for (size_t n = queue_.size(); n > 0 && !queue_.empty(); --n) {
    cWindowMessage message = std::move(queue_.front());
    queue_.pop_front();
    dispatch(message);
    ++count;
  }
  return count;
}

}  // namespace Tarnwick::Platform
