// cImageDIB: a 32-bit pixel buffer that text is drawn into, wrapped as an
// image of format B8G8R8A8 so that the engine can use its pixels.
//
// It stands in for a device-independent bitmap section: an owned block of
// width x height 32-bit pixels. A bottom-up buffer keeps the bottom row of
// the picture first in memory, as such sections do; the wrapping image views
// memory rows in order either way.
#pragma once

#include <cstdint>
#include <memory>

#include "util/image/image.h"

namespace Tarnwick::Util {

class cImageDIB {
 public:
  cImageDIB(int width, int height, bool topDown);
  ~cImageDIB();
  cImageDIB(const cImageDIB&) = delete;
  cImageDIB& operator=(const cImageDIB&) = delete;

  // Stores value in every pixel of the rectangle.
  void rectFill(unsigned left, int top, unsigned right, int bottom, unsigned value);
  // Every pixel p of the rectangle becomes orValue | (andMask & p).
  void rectMaskOr(unsigned left, int top, unsigned right, int bottom, unsigned orValue, unsigned andMask);

  // Rows above address memory row (height - y - 1): row y from the top of a
  // bottom-up buffer. Rectangles are clipped to the buffer.
  uint32_t* pixels() const { return pixels_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }
  bool topDown() const { return topDown_; }
  // The wrapping image; null when the buffer could not be made.
  const cRefPtr<cImage>& image() const { return image_; }

 private:
  template <class F>
  void rectApply(unsigned left, int top, unsigned right, int bottom, F&& f);

  std::unique_ptr<uint32_t[]> pixels_;
  int width_ = 0;
  int height_ = 0;
  bool topDown_ = false;
  cRefPtr<cImage> image_;
};

}  // namespace Tarnwick::Util
