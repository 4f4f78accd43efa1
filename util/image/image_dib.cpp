/*
 * Owns a zeroed block of 32-bit pixels, exposes it as an image without copying, and edits
 * rectangles of it. Both rectangle operations pass a per-pixel function to rectApply, which does
 * the clipping and row addressing.
 */
#include "util/image/image_dib.h"

#include <algorithm>
#include <new>

#include "util/image/image_memory.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

cImageDIB::cImageDIB(int width, int height, bool topDown) : topDown_(topDown) {
  // The cap of 2^28 pixels is 1 GiB at four bytes each, which keeps the byte size within the
  // signed 32-bit limit of the wrapping image.
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > (uint64_t(1) << 28)) {
    logError("Image: cannot make a %d x %d bitmap\n", width, height);
    return;
  }
  pixels_.reset(new (std::nothrow) uint32_t[size_t(width) * size_t(height)]());
  if (!pixels_) {
    logError("Image: cannot allocate a %d x %d bitmap\n", width, height);
    return;
  }
  // Set only once the pixels exist, so a failed buffer reports 0 x 0.
  width_ = width;
  height_ = height;
  cImageMemory::createWrapping(image_, ePixelFormatB8G8R8A8, Base::cBounds2<int>({0, 0}, {width, height}),
                               pixels_.get());
}

// The image only views the pixels: it goes before them.
cImageDIB::~cImageDIB() { image_ = nullptr; }

template <class F>
void cImageDIB::rectApply(unsigned left, int top, unsigned right, int bottom, F&& f) {
  if (!pixels_ || left >= right) return;
  right = std::min(right, unsigned(width_));
  top = std::max(top, 0);
  bottom = std::min(bottom, height_);
  for (int y = top; y < bottom; ++y) {
    // Counts rows from the end of memory: with height 4, y = 0 is memory row 3.
    uint32_t* row = pixels_.get() + size_t(height_ - y - 1) * size_t(width_);
    for (unsigned x = left; x < right; ++x) row[x] = f(row[x]);
  }
}

void cImageDIB::rectFill(unsigned left, int top, unsigned right, int bottom, unsigned value) {
  rectApply(left, top, right, bottom, [value](uint32_t) { return value; });
}

void cImageDIB::rectMaskOr(unsigned left, int top, unsigned right, int bottom, unsigned orValue, unsigned andMask) {
  rectApply(left, top, right, bottom, [=](uint32_t p) { return orValue | (andMask & p); });
}

}  // namespace Tarnwick::Util
