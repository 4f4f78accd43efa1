/*
 * Keeps texture descriptions and turns them into renderer buffers on demand. A description arrives
 * by formatSet or from a stream, and its memory cost is then charged; a refused charge zeroes the
 * size, which makes restore stop early. restore builds the buffer and sets its sampler, and the
 * bitmap kind then fills it from its image. Textures enter the scene's registry when constructed
 * and leave it when destroyed, provided they have a scene.
 */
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
    // Above 2^31 the shift runs out of bits and gives 0, which would loop forever. A value of 5
    // steps through 1, 2, 4 and stops at 8.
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
  descriptionSerialize(stream);
  if (stream.isLoading()) describedCharge();
  return stream;
}

// Reading and writing share this one field order, so a change on either side breaks saved files.
void cTexture::descriptionSerialize(cStream& stream) {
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
  stream.serialize(borderColour_).serialize(anisotropy_);
}

namespace {

// Whether a description makes a texture: a pixel format of the table, a
// size within the renderer's int range, a 2D or cube kind (anything else
// comes from a damaged file and describes no texture at all).
bool describesTexture(int kind, int pixelFormat, unsigned width, unsigned height) {
  return pixelFormat > ePixelFormatNone && pixelFormat < ePixelFormatCount && width > 0 && height > 0 &&
         width <= unsigned(INT32_MAX) && height <= unsigned(INT32_MAX) &&
         (kind == cTexture::eKind2D || kind == cTexture::eKindCube);
}

// Comparing against UINT64_MAX - b tests for overflow without overflowing, so a huge size sticks
// at the maximum and can't wrap to a small charge.
uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

uint64_t cTexture::bytesOf(int kind, int pixelFormat, unsigned width, unsigned height, unsigned flags) {
  if (!describesTexture(kind, pixelFormat, width, height)) return 0;
  const bool levels = flags & (Renderer::kTextureMipmaps | Renderer::kTextureMipmapsAuto);
  uint64_t face = 0;
  // Each side halves but stays at least 1: 8 x 2 is summed as 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
  // Without mipmap flags only the first level counts.
  for (uint64_t w = width, h = height;; w = std::max<uint64_t>(w / 2, 1), h = std::max<uint64_t>(h / 2, 1)) {
    face = saturatingAdd(face, cPixelFormat::levelBytes(pixelFormat, w, h));
    if (!levels || (w == 1 && h == 1)) break;
  }
  uint64_t bytes = kind == eKindCube ? (face > UINT64_MAX / 6 ? UINT64_MAX : face * 6) : face;
  // Added once at full size, after the cube's factor of 6: a 256 x 256 target adds 524288 bytes.
  if (flags & Renderer::kTextureRenderTarget) bytes = saturatingAdd(bytes, uint64_t(width) * height * 8);
  return bytes;
}

void cTexture::describedCharge() {
  const uint64_t bytes = saturatingAdd(bytesOf(kind_, pixelFormat_, width_, height_, flags_), bytesBeside());
  // On refusal the zero size fails describesTexture, while kind, format and flags stay as they
  // were.
  if (madeCharge(charge_, bytes, "Texture")) return;
  width_ = 0;
  height_ = 0;
}

void cTexture::restore(Renderer::cRenderer* renderer) {
  if (!renderer || !describesTexture(kind_, pixelFormat_, width_, height_)) return;
  if (kind_ == eKind2D)
    renderer->textureCreate(buffer_, pixelFormat_, int(width_), int(height_), int(flags_));
  else
    renderer->textureCreateCube(buffer_, pixelFormat_, int(width_), int(height_), int(flags_));
  // Creation can leave no buffer, and the sampler calls below need one.
  if (!buffer_) return;
  // The third wrap mode is kept and saved but never applied.
  buffer_->wrapSet(0, wrap(0));
  buffer_->wrapSet(1, wrap(1));
  buffer_->filterSet(filter_);
  // Capped first, since a larger unsigned value would not fit the int parameter.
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
  // Invalidating before the fields change keeps a valid texture from holding a buffer that no
  // longer matches its description. After a refused charge the stored size is 0, so repeating the
  // same call is not taken as unchanged and tries again.
  invalidate(nullptr);
  kind_ = kind;
  pixelFormat_ = pixelFormat;
  width_ = width;
  height_ = height;
  flags_ = flags;
  describedCharge();
}

int cTexture::wrap(int axis) const { return axis >= 0 && size_t(axis) < wrap_.size() ? wrap_[size_t(axis)] : 0; }

void cTexture::wrapSet(int axis, int mode) {
  if (axis < 0 || axis > 2) return;
  // A loaded list may be shorter than three entries. Setting axis 2 on an empty list grows it to
  // three, with 0 for axes 0 and 1.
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
  // When loading, the base charges the description before the image is read.
  cTexture::serialize(stream);
  return serializeRef(stream, bitmap_);
}

void cTextureBitmap::restore(Renderer::cRenderer* renderer) {
  cTexture::restore(renderer);
  // The base restore may have made no buffer, and a texture may have no image yet.
  if (buffer_ && bitmap_) buffer_->fill(bitmap_);
}

bool cTextureBitmap::hasAlpha() {
  // Judged by the image's own format, not the texture's pixelFormat_; without an image the answer
  // is false.
  return bitmap_ && (cPixelFormat::channels(bitmap_->pixelFormat()) & cPixelFormat::eChannelA) != 0;
}

void cTextureBitmap::bitmapSet(const cRefPtr<cImage>& bitmap) {
  // Compares pointers, so pixels edited inside the held image are not uploaded by setting it
  // again. A null image is stored but leaves the buffer's contents alone, and an image set before
  // restore is filled in there.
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
  // Runs before the base destructor, so the texture leaves the video registry first and the
  // general one second.
  if (cScene* s = scene()) s->videoTextureRemove(this);
}

// Empty defaults let callers drive any video texture without checking its concrete class.
void cTextureVideo::play() {}
void cTextureVideo::stop() {}
void cTextureVideo::rewind() {}
void cTextureVideo::restartIfDone() {}
void cTextureVideo::setMovie(const std::string&) {}
std::string cTextureVideo::source() const { return {}; }

}  // namespace Tarnwick::Scene
