/*
 * Shared half of the image loaders: it bounds sizes, owns the pixel block, tidies its rows and
 * pulls a file into memory. A loader reads its bytes, calls allocate() and then writes rows at
 * rowStride() spacing. Width, height and depth flag describe the block, so the row helpers mean
 * something only after allocate() has succeeded.
 */
#include "util/image/load_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "util/file/file.h"
#include "util/file/read_budget.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

cLoadImage::~cLoadImage() = default;

const uint8_t* cLoadImage::pixels() { return pixels_.get(); }

void cLoadImage::empty() {
  width_ = height_ = 0;
  pixels_.reset();
  is32_ = false;
}

// The sides come as 64-bit values so that an unsigned 32-bit header field arrives unwrapped. They
// are bounded first, which makes the narrowing to int below lossless.
bool cLoadImage::sizeAllowed(const char* kind, int64_t width, int64_t height, bool is32) {
  if (width <= 0 || height <= 0 || width > kSideMax || height > kSideMax) {
    logError("%s: image size %lld x %lld is not supported\n", kind, (long long)width, (long long)height);
    return false;
  }
  // The limit itself passes: 32768 x 2048 at 4 bytes is exactly 2^28, while one more row is
  // refused.
  const uint64_t bytes = uint64_t(rowStride(int(width), is32)) * uint64_t(height);
  if (bytes > kBytesMax) {
    logError("%s: image of %lld x %lld pixels is too large\n", kind, (long long)width, (long long)height);
    return false;
  }
  return true;
}

bool cLoadImage::allocate(const char* kind, int64_t width, int64_t height, bool is32, bool zero) {
  empty();
  if (!sizeAllowed(kind, width, height, is32)) return false;
  const uint64_t bytes = uint64_t(rowStride(int(width), is32)) * uint64_t(height);
  // A read held to a bound counts the decoded pixels of each image.
  if (!cReadBudget::take(bytes)) {
    logError("%s: image of %lld x %lld pixels passes what this read may take in\n", kind, (long long)width,
             (long long)height);
    return false;
  }
  // Without zero the bytes are indeterminate, so the caller must fill every row, padding included.
  pixels_.reset(zero ? new (std::nothrow) uint8_t[bytes]() : new (std::nothrow) uint8_t[bytes]);
  if (!pixels_) {
    logError("%s: cannot allocate %llu bytes\n", kind, (unsigned long long)bytes);
    return false;
  }
  width_ = int(width);
  height_ = int(height);
  is32_ = is32;
  return true;
}

void cLoadImage::padClear() {
  // A 24-bit row 5 pixels wide uses 15 bytes of a 16-byte stride, so one byte is cleared.
  const size_t used = size_t(width_) * (is32_ ? 4 : 3), stride = rowStride();
  if (!pixels_ || used == stride) return;
  for (int y = 0; y < height_; ++y) std::memset(pixels_.get() + size_t(y) * stride + used, 0, stride - used);
}

void cLoadImage::rowsReverse() {
  const size_t stride = rowStride();
  uint8_t* p = pixels_.get();
  if (!p) return;
  for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(p + size_t(top) * stride, p + size_t(top + 1) * stride, p + size_t(bottom) * stride);
}

void cLoadImage::alphaAdd(const uint8_t* alpha, uint8_t constant) {
  // Goes through the virtual call so that a loader which defers decoding finishes before its
  // pixels are copied.
  const uint8_t* in = pixels();
  if (is32_ || !in) return;
  const size_t fromStride = rowStride(width_, false), toStride = rowStride(width_, true);
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[toStride * size_t(height_)]);
  if (!out) {
    logError("Image: cannot allocate %zu bytes\n", toStride * size_t(height_));
    return;
  }
  for (int y = 0; y < height_; ++y) {
    const uint8_t* s = in + size_t(y) * fromStride;
    uint8_t* d = out.get() + size_t(y) * toStride;
    for (int x = 0; x < width_; ++x, s += 3, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = alpha ? *alpha++ : constant;
    }
  }
  // Frees the old block, so pointers taken from it earlier dangle. A failed allocation above
  // leaves the 24-bit image as it was.
  pixels_ = std::move(out);
  is32_ = true;
}

bool cLoadImage::readAll(cFile* file, std::vector<uint8_t>& bytes) {
  bytes.clear();
  unsigned left = 0;
  // A known length only allows early refusal and one reservation; the loop enforces the cap
  // regardless.
  if (file->remaining(left)) {
    if (left > kFileMax) {
      logError("Image: file of %u bytes is too large\n", left);
      return false;
    }
    bytes.reserve(left);
  }
  std::vector<uint8_t> chunk(65536);
  try {
    for (;;) {
      const unsigned n = file->read(chunk.data(), unsigned(chunk.size()));
      if (n == 0) return true;
      // Tested before the append, so bytes never grows past the cap.
      if (bytes.size() + n > kFileMax) {
        logError("Image: file is too large\n");
        return false;
      }
      bytes.insert(bytes.end(), chunk.data(), chunk.data() + n);
    }
  } catch (const cFileException&) {
    logError("Image: the file cannot be read\n");
    return false;
  }
}

}  // namespace Tarnwick::Util
