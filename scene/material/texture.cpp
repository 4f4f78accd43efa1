#include "scene/material/texture.h"

#include <algorithm>
#include <cstdint>

#include "scene/core/scene.h"
#include "util/image/pixel_format.h"
#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;

unsigned powerOfTwoCeiling(unsigned value) {
  unsigned result = 1;
  while (result < value) {
    result <<= 1;
    if (result == 0) return 1;
  }
  return result;
}

// ---------------------------------------------------------------------------
// cTexture

cComponentDescription cTexture::description_("Texture", &cSceneComponent::description_,
                                             &createInstance<cTexture>, nullptr);

cTexture::cTexture(const char* name) : cSceneComponent(name) {
  if (cScene* s = scene()) s->textureAdd(this);
}

cTexture::~cTexture() {
  if (cScene* s = scene()) s->textureRemove(this);
}

cStream& cTexture::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  stream.serialize(kind_).serialize(pixelFormat_).serialize(width_).serialize(height_).serialize(flags_);
  stream.serialize(filter_);
  if (stream.isLoading()) {
    const int count = stream.countRead();
    wrap_.clear();
    // The count comes from the file: the entries grow as they really arrive.
    for (int i = 0; i < count; ++i) {
      int32_t mode = 0;
      stream.serialize(mode);
      wrap_.push_back(mode);
    }
  } else {
    stream.countWrite(int(wrap_.size()));
    for (int& mode : wrap_) stream.serialize(mode);
  }
  stream.blockEnd();
  return stream.serialize(borderColour_).serialize(anisotropy_);
}

void cTexture::restore(Renderer::cRenderer* renderer) {
  if (!renderer || pixelFormat_ == 0 || width_ == 0 || height_ == 0) return;
  // Sizes beyond the renderer's int range describe no texture it can make.
  if (width_ > unsigned(INT32_MAX) || height_ > unsigned(INT32_MAX)) return;
  if (kind_ == eKind2D)
    renderer->textureCreate(buffer_, pixelFormat_, int(width_), int(height_), int(flags_));
  else if (kind_ == eKindCube)
    renderer->textureCreateCube(buffer_, pixelFormat_, int(width_), int(height_), int(flags_));
  // Any other kind (from a damaged file) describes no texture at all.
  if (!buffer_) return;
  // The third wrap mode is kept and saved but never applied.
  buffer_->wrapSet(0, wrap(0));
  buffer_->wrapSet(1, wrap(1));
  buffer_->filterSet(filter_);
  buffer_->anisotropySet(int(std::min(anisotropy_, unsigned(INT32_MAX))));
  buffer_->borderColourSet(borderColour_);
}

void cTexture::invalidate(Renderer::cRenderer* renderer) {
  if (valid_) buffer_ = nullptr;
  cSceneComponent::invalidate(renderer);
}

bool cTexture::hasAlpha() { return false; }

void cTexture::formatSet(int kind, int pixelFormat, unsigned width, unsigned height, unsigned flags) {
  if (kind == kind_ && pixelFormat == pixelFormat_ && width == width_ && height == height_ && flags == flags_) return;
  invalidate(nullptr);
  kind_ = kind;
  pixelFormat_ = pixelFormat;
  width_ = width;
  height_ = height;
  flags_ = flags;
}

int cTexture::wrap(int axis) const { return axis >= 0 && size_t(axis) < wrap_.size() ? wrap_[size_t(axis)] : 0; }

void cTexture::wrapSet(int axis, int mode) {
  if (axis < 0 || axis > 2) return;
  if (wrap_.size() <= size_t(axis)) wrap_.resize(size_t(axis) + 1, 0);
  wrap_[size_t(axis)] = mode;
}

// ---------------------------------------------------------------------------
// cTextureBitmap

tAttributeTable cTextureBitmap::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("bitmap", &cTextureBitmap::bitmap, &cTextureBitmap::bitmapSet),
  };
  return table.entries();
}

cComponentDescription cTextureBitmap::description_("Bitmap", &cTexture::description_,
                                                   &createInstance<cTextureBitmap>, &cTextureBitmap::attributeTable);

cTextureBitmap::cTextureBitmap(const char* name) : cTexture(name) {}

cStream& cTextureBitmap::serialize(cStream& stream) {
  cTexture::serialize(stream);
  return serializeRef(stream, bitmap_);
}

void cTextureBitmap::restore(Renderer::cRenderer* renderer) {
  cTexture::restore(renderer);
  if (buffer_ && bitmap_) buffer_->fill(bitmap_);
}

bool cTextureBitmap::hasAlpha() {
  return bitmap_ && (cPixelFormat::channels(bitmap_->pixelFormat()) & cPixelFormat::eChannelA) != 0;
}

void cTextureBitmap::bitmapSet(const cRefPtr<cImage>& bitmap) {
  if (bitmap == bitmap_) return;
  if (buffer_ && bitmap) buffer_->fill(bitmap);
  bitmap_ = bitmap;
}

// ---------------------------------------------------------------------------
// cTextureVideo

// No create function: only a concrete movie texture is made by name.
cComponentDescription cTextureVideo::description_("Video", &cTexture::description_, nullptr, nullptr);

cTextureVideo::cTextureVideo(const char* name) : cTexture(name) {
  if (cScene* s = scene()) s->videoTextureAdd(this);
}

cTextureVideo::~cTextureVideo() {
  if (cScene* s = scene()) s->videoTextureRemove(this);
}

void cTextureVideo::play() {}
void cTextureVideo::stop() {}
void cTextureVideo::rewind() {}
void cTextureVideo::restartIfDone() {}
void cTextureVideo::setMovie(const std::string&) {}
std::string cTextureVideo::source() const { return {}; }

}  // namespace Tarnwick::Scene
