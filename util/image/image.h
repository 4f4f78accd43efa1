// Images and rasters.
//
// An image is a set of rasters, one per part (the faces of a cube map, or a
// single part) and per mip level, all in the image's pixel format. A raster
// is a rectangle of pixels with the operations that read, write, convert and
// rearrange them; conversions go row by row through cPixelFormat.
#pragma once

#include <cstdint>

#include "util/base/serializable.h"
#include "util/image/pixel_format.h"
#include "util/math/bounds.h"

namespace Tarnwick::Util {

class cImageRaster;
class cImageMemory;

// The abstract image that textures, buttons, panels and captures hold.
class cImage : public cSerializable {
  TW_SERIALIZABLE(cImage)

 public:
  ~cImage() override;

  virtual cImageRaster& raster(unsigned level, unsigned part) = 0;
  virtual int pixelFormat() = 0;
  virtual int levelCount(unsigned part) = 0;
};

// One rectangle of pixels. Regions are (left, top, right, bottom) with right
// and bottom exclusive, and must lie inside the raster they name; a region
// outside, or a raster whose rows do not fit its byte size, is a programming
// error that changes nothing.
class cImageRaster {
 public:
  virtual ~cImageRaster();

  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void rect(Base::cBounds2<int>& out) const;
  // Address of the first byte of row 0; null when the raster has no pixels.
  virtual uint8_t* data() const = 0;
  virtual int pitch() const = 0;
  virtual unsigned byteSize() const = 0;

  // Converts source pixels of format into region; only the channels of
  // channelMask are written, and those the source lacks are derived.
  // sourcePitch 0: packed rows.
  virtual void rowsWrite(int format, const uint8_t* source, const Base::cBounds2<int>& region, int sourcePitch,
                         int channelMask);
  // Converts region into destination in format; every channel of format is
  // written. destinationPitch 0: packed rows.
  virtual void rowsRead(int format, uint8_t* destination, const Base::cBounds2<int>& region,
                        int destinationPitch) const;
  // Converts source's sourceRegion into region (same size); only the
  // channels both formats carry are written.
  virtual void copy(const Base::cBounds2<int>& region, const cImageRaster& source,
                    const Base::cBounds2<int>& sourceRegion);

  virtual void flipX();
  virtual void flipY();
  // Square rasters only.
  virtual void transpose();
  // 0, 90, 180 or 270 degrees; 90 and 270 need a square raster.
  virtual void rotate(int degrees);

  // data() + y x pitch + (x x bits + 7) / 8.
  virtual uint8_t* pixelAddress(unsigned x, int y) const;
  virtual void clear();
  virtual int pixelFormat() const = 0;

  // True when the raster has pixels and its rows lie inside its byte size.
  bool rowsValid() const;
  // True when region lies inside the raster.
  bool regionValid(const Base::cBounds2<int>& region) const;
};

// The engine's raster: a value record viewing a stretch of an image's pixel
// buffer. It does not count as a reference to its image and must not outlive
// it.
class cImageRasterMemory : public cImageRaster {
 public:
  cImageRasterMemory() = default;
  cImageRasterMemory(cImageMemory* image, int format, uint32_t width, uint32_t height, uint32_t offset,
                     uint32_t pitch, uint32_t byteSize)
      : image_(image), format_(format), width_(width), height_(height), offset_(offset), pitch_(pitch),
        byteSize_(byteSize) {}

  int width() const override { return int(width_); }
  int height() const override { return int(height_); }
  uint8_t* data() const override;
  int pitch() const override { return int(pitch_); }
  unsigned byteSize() const override { return byteSize_; }
  int pixelFormat() const override { return format_; }

  cImageMemory* image_ = nullptr;
  int32_t format_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t offset_ = 0;
  uint32_t pitch_ = 0;
  uint32_t byteSize_ = 0;
};

bool operator==(const cImageRasterMemory& a, const cImageRasterMemory& b);

}  // namespace Tarnwick::Util
