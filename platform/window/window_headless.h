// A window without a windowing system: tests and headless runs script its
// messages.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/window/window.h"

namespace Tarnwick::Platform {

class cWindowHeadless final : public cWindow {
 public:
  explicit cWindowHeadless(int32_t width = 0, int32_t height = 0);

  // Resizes the window and its pixel store (cleared to black).
  void sizeSet(int32_t width, int32_t height);
  // Where the client area's top-left corner is on the virtual screen.
  void positionSet(int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
  }
  // The last frame swapped to the window: B8G8R8A8, top row first.
  const std::vector<uint8_t>& pixels() const noexcept { return pixels_; }

  // Queues a message for the next pump().
  void post(const cWindowMessage& message) { queue_.push_back(message); }
  // Dispatches a message at once and returns the procedure's result.
  intptr_t send(const cWindowMessage& message) { return dispatch(message); }

  int pump(int timeoutMs) override;
  uintptr_t nativeHandle() const override { return handle_; }
  const tWindowDrawable* drawable() const override { return &drawable_; }
  void clientFromScreen(int32_t& x, int32_t& y) const override {
    x -= x_;
    y -= y_;
  }

 private:
  int32_t x_ = 0;
  int32_t y_ = 0;
  std::deque<cWindowMessage> queue_;
  uintptr_t handle_;
  std::vector<uint8_t> pixels_;
  tWindowDrawable drawable_;
};

}  // namespace Tarnwick::Platform
