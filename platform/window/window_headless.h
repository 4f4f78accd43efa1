// A window without a windowing system: tests and headless runs script its
// messages, and its timers run on the platform clock (a virtual one in
// tests).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/window.h"

namespace Tarnwick::Platform {

class cWindowHeadless final : public cWindow {
 public:
  explicit cWindowHeadless(int32_t width = 0, int32_t height = 0);
  ~cWindowHeadless() override;

  // Resizes the window and its pixel store (cleared to black), without
  // messages: the window is made that size.
  void sizeSet(int32_t width, int32_t height);
  // Where a top-level window's client area is on the virtual screen.
  void positionSet(int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
  }
  // The last frame swapped to the window: B8G8R8A8, top row first.
  const std::vector<uint8_t>& pixels() const noexcept { return pixels_; }

  int pump(int timeoutMs) override;
  uintptr_t nativeHandle() const override { return handle_; }
  const tWindowDrawable* drawable() const override { return &drawable_; }
  void clientFromScreen(int32_t& x, int32_t& y) const override;
  bool pixelsRead(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) const override;

 protected:
  void nativeMove() override;
  cWindow* childMake(const tWindowCreate& create) override;

 private:
  void storeSize(int32_t width, int32_t height);

  int32_t x_ = 0;
  int32_t y_ = 0;
  uintptr_t handle_;
  std::vector<uint8_t> pixels_;
  tWindowDrawable drawable_;
};

}  // namespace Tarnwick::Platform
