#include "util/image/image_memory.h"

#include <climits>
#include <new>

#include "util/base/debug.h"
#include "util/stream/stream.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

cSerializableDescription cImageMemory::description_("Memory", &cImage::description_, &createInstance<cImageMemory>);

cImageMemory::cImageMemory(int format, const tParts& parts, uint8_t* buffer, uint32_t bufferSize, bool owns)
    : format_(format), parts_(parts), buffer_(buffer), bufferSize_(bufferSize), owns_(owns) {
  for (tLevels& levels : parts_)
    for (cImageRasterMemory& r : levels) r.image_ = TW_ASSERT(rasterFits(r, bufferSize_)) ? this : nullptr;
}

cImageMemory::~cImageMemory() { bufferRelease(); }

void cImageMemory::bufferRelease() {
  // Buffers come from new char[]: ours and the stream's alike.
  if (owns_) delete[] reinterpret_cast<char*>(buffer_);
  buffer_ = nullptr;
  bufferSize_ = 0;
  owns_ = false;
}

bool cImageMemory::rasterFits(const cImageRasterMemory& r, uint32_t bufferSize) {
  if (r.format_ < 0 || r.format_ >= ePixelFormatCount) return false;
  if (r.width_ > INT_MAX || r.height_ > INT_MAX || r.pitch_ > INT_MAX) return false;
  if (uint64_t(r.offset_) + r.byteSize_ > bufferSize) return false;
  if (r.height_ == 0) return true;
  const uint64_t row = cPixelFormat::rowBytes(r.format_, r.width_);
  return row <= r.pitch_ && uint64_t(r.pitch_) * (r.height_ - 1) + row <= r.byteSize_;
}

cImageRaster& cImageMemory::raster(unsigned level, unsigned part) {
  if (TW_ASSERT((size_t)part < parts_.size()) && TW_ASSERT((size_t)level < parts_[part].size()))
    return parts_[part][level];
  // A raster without pixels, so that the caller's failure path stays safe.
  thread_local cImageRasterMemory none;
  none = cImageRasterMemory();
  return none;
}

int cImageMemory::levelCount(unsigned part) { return part < parts_.size() ? int(parts_[part].size()) : 0; }

namespace {

bool singleRaster(int format, const Base::cBounds2<int>& rect, cImageRasterMemory& r) {
  const int64_t w = int64_t(rect.max.x) - rect.min.x, h = int64_t(rect.max.y) - rect.min.y;
  if (!TW_ASSERT(format >= 0 && format < ePixelFormatCount) || !TW_ASSERT(w >= 0 && h >= 0)) return false;
  const uint64_t pitch = cPixelFormat::rowBytes(format, uint64_t(w));
  const uint64_t size = pitch * uint64_t(h);
  // Sizes travel as 32-bit numbers and stream blocks as signed ones.
  if (pitch > INT_MAX || size > INT_MAX) {
    logError("Image: %lld x %lld pixels of format %s are too large\n", (long long)w, (long long)h,
             cPixelFormat::name(format));
    return false;
  }
  r = cImageRasterMemory(nullptr, format, uint32_t(w), uint32_t(h), 0, uint32_t(pitch), uint32_t(size));
  return true;
}

}  // namespace

void cImageMemory::create(cRefPtr<cImage>& out, int format, const Base::cBounds2<int>& rect) {
  out = nullptr;
  cImageRasterMemory r;
  if (!singleRaster(format, rect, r)) return;
  char* buffer = new (std::nothrow) char[r.byteSize_];
  if (!buffer) {
    logError("Image: cannot allocate %u bytes\n", r.byteSize_);
    return;
  }
  out = new cImageMemory(format, tParts{tLevels{r}}, reinterpret_cast<uint8_t*>(buffer), r.byteSize_, true);
}

void cImageMemory::createWrapping(cRefPtr<cImage>& out, int format, const Base::cBounds2<int>& rect, void* pixels) {
  out = nullptr;
  cImageRasterMemory r;
  if (!singleRaster(format, rect, r)) return;
  out = new cImageMemory(format, tParts{tLevels{r}}, static_cast<uint8_t*>(pixels), r.byteSize_, false);
}

namespace {

// A count read from a stream that no image can have leaves the rest of the
// stream unreadable: give up on it as on a truncated file.
int countChecked(cStream& stream, int count, int max, const char* what) {
  if (stream.isLoading()) {
    count = stream.countRead();
    if (count < 0 || count > max) {
      logError("Image: %d %s in a stored image\n", count, what);
      throw cFileException{cFileException::eRead, 4};
    }
  } else {
    stream.countWrite(count);
  }
  return count;
}

}  // namespace

cStream& cImageMemory::serialize(cStream& stream) {
  cImage::serialize(stream);
  const bool loading = stream.isLoading();
  // Loading fills copies and takes them over only when the whole image was
  // read, so a stream that breaks off leaves this image as it was.
  int32_t format = format_;
  stream.serialize(format);
  tParts parts = loading ? tParts() : parts_;
  const int partCount = countChecked(stream, int(parts.size()), kPartsMax, "parts");
  parts.resize(size_t(partCount));
  for (tLevels& levels : parts) {
    const int levelCount = countChecked(stream, int(levels.size()), kLevelsMax, "levels");
    levels.resize(size_t(levelCount));
    for (cImageRasterMemory& r : levels) {
      cRefPtr<cSerializable> owner(loading ? nullptr : static_cast<cSerializable*>(r.image_));
      if (loading) serializeObjectRead(stream, owner);
      else serializeObjectWrite(stream, owner);
      // A raster views its own image's buffer and nothing else: a
      // reference to any other object would leave a pointer that outlives
      // what it points to.
      if (loading && owner && owner.get() != this) logError("Image: a stored raster names another object\n");
      r.image_ = owner.get() == this ? this : nullptr;
      stream.serialize(r.format_);
      stream.serialize(r.width_);
      stream.serialize(r.height_);
      stream.serialize(r.offset_);
      stream.serialize(r.pitch_);
      stream.serialize(r.byteSize_);
    }
    stream.blockEnd();
  }
  stream.blockEnd();

  char* data = reinterpret_cast<char*>(buffer_);
  int size = int(bufferSize_);
  stream.buffer(data, size);
  if (!loading) return stream;

  bufferRelease();
  buffer_ = reinterpret_cast<uint8_t*>(data);
  bufferSize_ = data && size > 0 ? uint32_t(size) : 0;
  owns_ = true;
  if (format < 0 || format >= ePixelFormatCount) {
    logError("Image: stored pixel format %d is unknown\n", format);
    format = ePixelFormatNone;
  }
  format_ = format;
  for (size_t p = 0; p < parts.size(); ++p)
    for (size_t l = 0; l < parts[p].size(); ++l) {
      cImageRasterMemory& r = parts[p][l];
      if (r.image_ && (r.format_ != format_ || !rasterFits(r, bufferSize_))) {
        logError("Image: stored raster %zu of part %zu does not fit its image\n", l, p);
        r.image_ = nullptr;
      }
    }
  parts_ = std::move(parts);
  return stream;
}

}  // namespace Tarnwick::Util
