// cImageMemory: the engine's concrete image, a pixel format, parts of mip
// levels and one pixel buffer that every raster views.
#pragma once

#include <cstdint>
#include <vector>

#include "util/image/image.h"

namespace Tarnwick::Util {

class cImageMemory : public cImage {
  TW_SERIALIZABLE(cImageMemory)

 public:
  using tLevels = std::vector<cImageRasterMemory>;
  using tParts = std::vector<tLevels>;

  // An empty image: format 0, no parts, no buffer.
  cImageMemory() = default;
  // Takes a copy of parts and points every raster at this image. A raster
  // that does not lie inside the buffer is a programming error and is left
  // without an image.
  cImageMemory(int format, const tParts& parts, uint8_t* buffer, uint32_t bufferSize, bool owns);
  ~cImageMemory() override;

  cImageMemory(const cImageMemory&) = delete;
  cImageMemory& operator=(const cImageMemory&) = delete;

  cImageRaster& raster(unsigned level, unsigned part) override;
  int pixelFormat() override { return format_; }
  int levelCount(unsigned part) override;
  cStream& serialize(cStream& stream) override;

  uint8_t* buffer() const { return buffer_; }
  uint32_t bufferSize() const { return bufferSize_; }
  bool owns() const { return owns_; }
  const tParts& parts() const { return parts_; }

  // One part of one level over a new, owned buffer (contents undefined);
  // null when the size is not representable or cannot be allocated.
  static void create(cRefPtr<cImage>& out, int format, const Base::cBounds2<int>& rect);
  // The same raster over the caller's pixels, neither copied nor freed.
  static void createWrapping(cRefPtr<cImage>& out, int format, const Base::cBounds2<int>& rect, void* pixels);

  // True when raster lies inside a buffer of bufferSize bytes.
  static bool rasterFits(const cImageRasterMemory& raster, uint32_t bufferSize);

  // Limits on what a stream may describe.
  static constexpr int kPartsMax = 64;
  static constexpr int kLevelsMax = 32;

 private:
  void bufferRelease();

  int32_t format_ = 0;
  tParts parts_;
  uint8_t* buffer_ = nullptr;
  uint32_t bufferSize_ = 0;
  bool owns_ = false;
};

}  // namespace Tarnwick::Util
