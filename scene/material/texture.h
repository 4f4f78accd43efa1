// Textures: scene components that describe one texture of the renderer (its
// kind, pixel format, size and sampler settings) and own the renderer's
// texture buffer made from that description while the renderer is valid.
//
// restore makes the buffer, invalidate drops it; the scene drives both
// around renderer changes, and a material validates the textures it binds
// each time it applies them. A texture whose pixel format, width or height
// is 0 restores without a buffer, and then fills and refreshes do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/core/scene_component.h"
#include "util/image/image.h"
#include "util/math/colour.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Scene {

// The smallest power of two not below value (0 and 1 give 1); 1 when that
// does not fit 32 bits.
unsigned powerOfTwoCeiling(unsigned value);

// A plain texture, whose contents someone else fills through its buffer.
class cTexture : public cSceneComponent {
  TW_COMPONENT(cTexture)

 public:
  // Kinds.
  enum : int { eKind2D = 0, eKindCube = 2 };

  explicit cTexture(const char* name = nullptr);
  ~cTexture() override;

  // The scene-component part, kind, pixel format, width, height, flags,
  // filter, the wrap modes (a counted array), border colour, anisotropy.
  Util::cStream& serialize(Util::cStream& stream) override;

  // Makes the buffer from the description and applies the sampler settings
  // (the wrap modes of the first two axes only); nothing while the pixel
  // format, width or height is 0, or for a kind other than 2D and cube.
  void restore(Renderer::cRenderer* renderer) override;
  // Releases the buffer when the texture is valid.
  void invalidate(Renderer::cRenderer* renderer) override;

  virtual bool hasAlpha();

  // Stores a new description and invalidates the texture when any of the
  // five values differs from the stored one; nothing otherwise. While a
  // read is budgeted, the new description is charged (describedCharge).
  void formatSet(int kind, int pixelFormat, unsigned width, unsigned height, unsigned flags);

  // The bytes a renderer keeps for a texture of this description, made at
  // restore: every face (6 for a cube) at every level (down to 1 x 1 when
  // the flags ask for mipmaps, made or built by the device), in the pixel
  // format's bytes or blocks, and for a texture rendered into, the target
  // that draws into it (colour and depth-stencil, 8 bytes a texel). 0 for
  // a description that makes nothing.
  static uint64_t bytesOf(int kind, int pixelFormat, unsigned width, unsigned height, unsigned flags);

  int kind() const { return kind_; }
  int pixelFormat() const { return pixelFormat_; }
  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  unsigned flags() const { return flags_; }
  // Sampler settings, applied at the next restore.
  int filter() const { return filter_; }
  void filterSet(int filter) { filter_ = filter; }
  // The wrap mode of an axis (0 to 2); 0 for an axis not described.
  int wrap(int axis) const;
  void wrapSet(int axis, int mode);
  Base::cColour borderColour() const { return borderColour_; }
  void borderColourSet(const Base::cColour& colour) { borderColour_ = colour; }
  unsigned anisotropy() const { return anisotropy_; }
  void anisotropySet(unsigned anisotropy) { anisotropy_ = anisotropy; }

  // The renderer's buffer while the texture is restored, else null.
  const cRefPtr<Renderer::cTextureBuffer>& buffer() const { return buffer_; }

 protected:
  // The stored part that serialize reads and writes, charging nothing.
  void descriptionSerialize(Util::cStream& stream);
  // What a kind of texture keeps beside its buffer, of its description.
  virtual uint64_t bytesBeside() const { return 0; }
  // Charges what the description just read or set makes (bytesOf, and
  // bytesBeside), in place of what the one before it made; refused, the
  // texture keeps no size, so that its restore makes nothing.
  void describedCharge();

  int kind_ = eKind2D;
  int pixelFormat_ = 0;
  unsigned width_ = 0;
  unsigned height_ = 0;
  unsigned flags_ = 0;
  int filter_ = Renderer::kFilterLinear;
  std::vector<int> wrap_ = std::vector<int>(3, 0);
  Base::cColour borderColour_;
  unsigned anisotropy_ = 0;
  cRefPtr<Renderer::cTextureBuffer> buffer_;
  // What the description was charged.
  Util::cCharge charge_;
};

// A texture whose contents come from an image.
class cTextureBitmap : public cTexture {
  TW_COMPONENT(cTextureBitmap)

 public:
  explicit cTextureBitmap(const char* name = nullptr);

  // The texture part, then the image as an object reference.
  Util::cStream& serialize(Util::cStream& stream) override;
  // The base restore, then the buffer is filled with the image.
  void restore(Renderer::cRenderer* renderer) override;
  // True when the image's pixel format has an alpha channel.
  bool hasAlpha() override;

  const cRefPtr<Util::cImage>& bitmap() const { return bitmap_; }
  // Another image fills the buffer at once, when there is one; the image
  // already held changes nothing.
  void bitmapSet(const cRefPtr<Util::cImage>& bitmap);

  static Util::tAttributeTable attributeTable();

 private:
  cRefPtr<Util::cImage> bitmap_;
};

// The base of movie textures. It plays nothing itself: its movie operations
// do nothing and its source is empty. Video textures are also listed in the
// scene's video-texture registry.
class cTextureVideo : public cTexture {
  TW_COMPONENT(cTextureVideo)

 public:
  explicit cTextureVideo(const char* name = nullptr);
  ~cTextureVideo() override;

  virtual void play();
  virtual void stop();
  virtual void rewind();
  virtual void restartIfDone();
  virtual void setMovie(const std::string& path);
  virtual std::string source() const;
};

}  // namespace Tarnwick::Scene
