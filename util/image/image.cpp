/*
 * Validates, converts and rearranges rectangles of pixels through the accessors a raster subclass
 * supplies. rowsWrite, rowsRead and copy check formats, rows and regions first, then take one row
 * at a time through a converter's channel arrays. The flips and transpose swap bytes in place
 * instead, and rotate is built from them. Rows are located by pixelAddress, which starts from
 * data(); for the engine's raster that is the image's current buffer plus an offset.
 */
#include "util/image/image.h"

#include <algorithm>
#include <cstring>

#include "util/base/debug.h"
#include "util/image/image_memory.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

// The null stands where a concrete class such as cImageMemory passes its creation function; this
// class is abstract and has no instances to create.
cSerializableDescription cImage::description_("Image", &cSerializable::description_, nullptr);

cImage::~cImage() = default;

cImageRaster::~cImageRaster() = default;

void cImageRaster::rect(Base::cBounds2<int>& out) const {
  out = Base::cBounds2<int>({0, 0}, {width(), height()});
}

bool cImageRaster::rowsValid() const {
  const int w = width(), h = height(), p = pitch();
  if (!data() || w < 0 || h < 0 || p < 0) return false;
  // Must come before h - 1 is widened to unsigned, where zero rows would wrap to a huge count.
  if (h == 0) return true;
  const uint64_t row = cPixelFormat::rowBytes(pixelFormat(), uint64_t(w));
  // The last row needs its pixels but not its padding: two rows of 12 bytes at pitch 16 need 16 +
  // 12 = 28 bytes, not 32.
  return row <= uint64_t(p) && uint64_t(p) * uint64_t(h - 1) + row <= byteSize();
}

bool cImageRaster::regionValid(const Base::cBounds2<int>& r) const {
  // Empty regions pass. Since min is not above max, checking max against the size bounds min as
  // well.
  return r.min.x >= 0 && r.min.y >= 0 && r.min.x <= r.max.x && r.min.y <= r.max.y && r.max.x <= width() &&
         r.max.y <= height();
}

uint8_t* cImageRaster::pixelAddress(unsigned x, int y) const {
  uint8_t* base = data();
  if (!base) return nullptr;
  // No bounds check here: callers validate the raster or region first. Widening y and x before
  // multiplying keeps large rasters from overflowing int. At 24 bits, x = 3 gives (72 + 7) / 8 = 9
  // bytes.
  return base + ptrdiff_t(y) * pitch() + (uint64_t(x) * cPixelFormat::bits(pixelFormat()) + 7) / 8;
}

void cImageRaster::clear() {
  // Clears the whole byte size, row padding included.
  if (uint8_t* base = data()) std::memset(base, 0, byteSize());
}

namespace {

// The conversions need two convertible formats, a raster whose rows fit and
// a region inside it; anything else is the caller's error.
bool conversionAllowed(const cImageRaster& raster, int format, const Base::cBounds2<int>& region) {
  return TW_ASSERT(cPixelFormat::convertible(format)) && TW_ASSERT(cPixelFormat::convertible(raster.pixelFormat())) &&
         TW_ASSERT(raster.rowsValid()) && TW_ASSERT(raster.regionValid(region));
}

// Rearranging pixels in place needs whole bytes per pixel.
bool rearrangeAllowed(const cImageRaster& raster, const char* what) {
  if (!raster.rowsValid()) return false;
  if (!cPixelFormat::convertible(raster.pixelFormat())) {
    logError("Image: cannot %s a raster of format %s\n", what, cPixelFormat::name(raster.pixelFormat()));
    return false;
  }
  return true;
}

}  // namespace

void cImageRaster::rowsWrite(int format, const uint8_t* source, const Base::cBounds2<int>& region, int sourcePitch,
                             int channelMask) {
  if (!conversionAllowed(*this, format, region) || !TW_ASSERT(source)) return;
  const unsigned w = unsigned(region.max.x - region.min.x);
  // Must be settled before the loop, which advances source by this amount per row.
  if (sourcePitch == 0) sourcePitch = int(cPixelFormat::rowBytes(format, w));
  const unsigned mask = unsigned(channelMask);
  const unsigned src = cPixelFormat::channels(format), dst = cPixelFormat::channels(pixelFormat());
  cPixelFormat converter;
  // Arrays are needed for what the source carries and for what will be written, derived channels
  // included.
  if (!converter.allocate(src | (mask & dst), w)) return;
  // Channels to derive: in the destination, missing from the source and allowed by the mask.
  // Writing RGB into RGBA derives alpha under a full mask; with alpha masked out nothing is
  // derived and the stored alpha stays.
  const unsigned fill = dst & ~src & mask;
  for (int y = region.min.y; y < region.max.y; ++y, source += sourcePitch) {
    converter.unpack(format, source, w, cPixelFormat::eChannelsAll);
    converter.complete(fill, w);
    converter.pack(pixelFormat(), pixelAddress(unsigned(region.min.x), y), w, mask);
  }
}

void cImageRaster::rowsRead(int format, uint8_t* destination, const Base::cBounds2<int>& region,
                            int destinationPitch) const {
  if (!conversionAllowed(*this, format, region) || !TW_ASSERT(destination)) return;
  const unsigned w = unsigned(region.max.x - region.min.x);
  if (destinationPitch == 0) destinationPitch = int(cPixelFormat::rowBytes(format, w));
  const unsigned src = cPixelFormat::channels(pixelFormat()), dst = cPixelFormat::channels(format);
  cPixelFormat converter;
  if (!converter.allocate(src | dst, w)) return;
  // There is no mask when reading, so each channel the raster lacks is derived and the caller's
  // rows come out complete.
  const unsigned fill = dst & ~src;
  for (int y = region.min.y; y < region.max.y; ++y, destination += destinationPitch) {
    converter.unpack(pixelFormat(), pixelAddress(unsigned(region.min.x), y), w, cPixelFormat::eChannelsAll);
    converter.complete(fill, w);
    converter.pack(format, destination, w, cPixelFormat::eChannelsAll);
  }
}

void cImageRaster::copy(const Base::cBounds2<int>& region, const cImageRaster& source,
                        const Base::cBounds2<int>& sourceRegion) {
  // Each raster is checked with its own region and the other's format, so a failure on either side
  // returns before a pixel changes.
  if (!conversionAllowed(*this, source.pixelFormat(), region) ||
      !conversionAllowed(source, pixelFormat(), sourceRegion))
    return;
  const int w = region.max.x - region.min.x, h = region.max.y - region.min.y;
  if (!TW_ASSERT(w == sourceRegion.max.x - sourceRegion.min.x && h == sourceRegion.max.y - sourceRegion.min.y))
    return;
  // Only the shared channels get arrays, so nothing else is derived or
  // written and the destination's other channels stay.
  cPixelFormat converter;
  if (!converter.allocate(cPixelFormat::channels(source.pixelFormat()) & cPixelFormat::channels(pixelFormat()),
                          unsigned(w)))
    return;
  for (int y = 0; y < h; ++y) {
    converter.unpack(source.pixelFormat(), source.pixelAddress(unsigned(sourceRegion.min.x), sourceRegion.min.y + y),
                     unsigned(w), cPixelFormat::eChannelsAll);
    converter.pack(pixelFormat(), pixelAddress(unsigned(region.min.x), region.min.y + y), unsigned(w),
                   cPixelFormat::eChannelsAll);
  }
}

void cImageRaster::flipX() {
  if (!rearrangeAllowed(*this, "mirror")) return;
  const int w = width();
  const unsigned bpp = (cPixelFormat::bits(pixelFormat()) + 7) / 8;
  for (int y = 0; y < height(); ++y) {
    uint8_t* row = pixelAddress(0, y);
    // Stops at the middle, since going on would swap the pairs back. With w = 5, columns 0 and 4,
    // then 1 and 3 trade places and column 2 stays.
    for (int i = 0; i < w / 2; ++i)
      std::swap_ranges(row + size_t(i) * bpp, row + size_t(i + 1) * bpp, row + size_t(w - 1 - i) * bpp);
  }
}

void cImageRaster::flipY() {
  if (!rearrangeAllowed(*this, "mirror")) return;
  const int h = height();
  // Only the pixel bytes of a row are swapped; padding up to the pitch stays where it is.
  const size_t row = cPixelFormat::rowBytes(pixelFormat(), uint64_t(width()));
  for (int i = 0; i < h / 2; ++i) {
    uint8_t* a = pixelAddress(0, i);
    std::swap_ranges(a, a + row, pixelAddress(0, h - 1 - i));
  }
}

void cImageRaster::transpose() {
  if (width() != height() || !rearrangeAllowed(*this, "transpose")) return;
  const int n = width();
  const unsigned bpp = (cPixelFormat::bits(pixelFormat()) + 7) / 8;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < y; ++x) {
      uint8_t* a = pixelAddress(unsigned(x), y);
      std::swap_ranges(a, a + bpp, pixelAddress(unsigned(y), x));
    }
}

void cImageRaster::rotate(int degrees) {
  switch (degrees) {
    case 0:
      return;
    case 90:
    case 270:
      // Turning a non-square raster would change its size, which a view of
      // a fixed stretch of memory cannot do; refuse it whole rather than
      // leave it half done.
      if (width() != height()) {
        logError("Image: cannot rotate a %d x %d raster by %d degrees\n", width(), height(), degrees);
        return;
      }
      transpose();
      // With row 0 at the top, 90 turns counter-clockwise: rows ab, cd transpose to ac, bd, and
      // flipY gives bd, ac. For 270, flipX gives ca, db, the clockwise turn.
      if (degrees == 90) flipY();
      else flipX();
      return;
    case 180:
      flipY();
      flipX();
      return;
    // Other angles, -90 and 360 among them, leave the raster unchanged without a message.
    default:
      return;
  }
}

uint8_t* cImageRasterMemory::data() const {
  if (!TW_ASSERT(image_)) return nullptr;
  // Asked for on each call rather than cached, so the raster follows its image when loading
  // replaces the buffer.
  uint8_t* buffer = image_->buffer();
  return buffer ? buffer + offset_ : nullptr;
}

bool operator==(const cImageRasterMemory& a, const cImageRasterMemory& b) {
  // Compares the views, not the pixels: equal contents in two different images are unequal.
  return a.image_ == b.image_ && a.format_ == b.format_ && a.width_ == b.width_ && a.height_ == b.height_ &&
         a.offset_ == b.offset_ && a.pitch_ == b.pitch_ && a.byteSize_ == b.byteSize_;
}

}  // namespace Tarnwick::Util
