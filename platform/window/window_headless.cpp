#include "platform/window/window_headless.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "platform/system/clock.h"

namespace Tarnwick::Platform {

namespace {
// Handles are distinct small numbers, never addresses, so nothing mistakes
// one for a pointer.
std::atomic<uintptr_t> nextHandle{1};
}  // namespace

cWindowHeadless::cWindowHeadless(int32_t width, int32_t height) : handle_(nextHandle.fetch_add(1)) {
  sizeSet(width, height);
}

cWindowHeadless::~cWindowHeadless() {
  release();
  drawableGone(drawable_);
}

void cWindowHeadless::sizeSet(int32_t width, int32_t height) {
  storeSize(width, height);
  // The neutral place follows without messages, as if made this size.
  const tWindowRect place = placement();
  placementStore({place.left, place.top, place.left + drawable_.width, place.top + drawable_.height});
}

void cWindowHeadless::storeSize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (!pixels_.empty() && drawable_.width == width && drawable_.height == height) return;
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  drawable_.kind = eDrawableKind::Headless;
  drawable_.window = handle_;
  drawable_.width = width;
  drawable_.height = height;
  drawable_.pixels = pixels_.data();
  drawable_.size = pixels_.size();
  drawable_.pitch = width * 4;
}

void cWindowHeadless::nativeMove() {
  const tWindowRect place = placement();
  if (!parent()) positionSet(place.left, place.top);
  storeSize(place.width(), place.height());
}

cWindow* cWindowHeadless::childMake(const tWindowCreate& create) {
  return new cWindowHeadless(create.width, create.height);
}

void cWindowHeadless::clientFromScreen(int32_t& x, int32_t& y) const {
  // A child's client area lies at its place in its parent's.
  int32_t left = x_, top = y_;
  const cWindow* window = this;
  if (window->parent()) {
    left = top = 0;
    for (; window->parent(); window = window->parent()) {
      left += window->placement().left;
      top += window->placement().top;
    }
    int32_t rootX = 0, rootY = 0;
    window->clientFromScreen(rootX, rootY);
    left -= rootX;
    top -= rootY;
  }
  x -= left;
  y -= top;
}

bool cWindowHeadless::pixelsRead(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) const {
  pixels = pixels_;
  width = drawable_.width;
  height = drawable_.height;
  return true;
}

int cWindowHeadless::pump(int timeoutMs) {
  int count = pumpOwn();
  if (count > 0 || timeoutMs <= 0) return count;
  // Only a timer can bring a message now: the clock runs on to it (at
  // once on a virtual clock), within the time allowed.
  const uint64_t wait = timerWait();
  const uint64_t allowed = uint64_t(timeoutMs) * 1000000ull;
  if (wait > allowed) {
    sleepMs(timeoutMs);
    return pumpOwn();
  }
  sleepMs(int((wait + 999999) / 1000000));
  return pumpOwn();
}

}  // namespace Tarnwick::Platform
