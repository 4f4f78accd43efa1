#include "scene/material/texture_text.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/font/font.h"
#include "util/image/image_dib.h"
#include "util/image/pixel_format.h"
#include "util/stream/stream.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using namespace Util;
using Platform::tFontColour;
using Platform::tFontRect;

namespace {

// The label's look: a fixed font, whatever face and size say.
constexpr const char* kFontFamily = "Arial";
constexpr int kFontHeight = 20;
constexpr int kFontWeight = 400;
constexpr tFontColour kInk{50, 10, 20};
constexpr tFontColour kPen{120, 0, 40};
constexpr tFontColour kBrush{220, 220, 220};
// Space between the text and the box's outline.
constexpr int kMargin = 8;
// Label sizes beyond this are taken as this: no label is wider.
constexpr unsigned kLabelMax = 1u << 20;
// The drawing surfaces' limits: a side as long as a bitmap's, and no more
// pixels than a 4096 x 4096 label (64 MiB); larger text textures are left
// undrawn. The surfaces kept between drawings hold at most 128 MiB
// together: a scene of labels of many sizes would otherwise hold a
// gigabyte of them.
constexpr unsigned kSurfaceSideMax = 32768;
constexpr uint64_t kSurfacePixelsMax = uint64_t(1) << 24;
constexpr uint64_t kSurfacesBytesMax = uint64_t(128) << 20;

// The drawing surface of one texture size: a bottom-up 32-bit bitmap that
// every text texture of that size draws into, made on first use and kept
// until the surfaces of other sizes need its room. Surfaces whose image is
// still held elsewhere stay. Text textures live on the user-interface
// thread.
cImageDIB* drawingSurface(unsigned width, unsigned height) {
  static std::map<std::pair<unsigned, unsigned>, std::unique_ptr<cImageDIB>> surfaces;
  static uint64_t kept = 0;  // bytes of the surfaces in the map
  const auto bytesOf = [](const cImageDIB& dib) {
    return dib.image() ? uint64_t(dib.width()) * uint64_t(dib.height()) * 4 : 0;
  };
  // Entries of other sizes go, but never this one, which is still empty.
  std::unique_ptr<cImageDIB>& surface = surfaces[{width, height}];
  if (!surface) {
    const uint64_t bytes = uint64_t(width) * height * 4;
    for (auto it = surfaces.begin(); it != surfaces.end() && kept + bytes > kSurfacesBytesMax;) {
      const cImageDIB* other = it->second.get();
      if (other && (!other->image() || other->image()->count() == 1)) {
        kept -= bytesOf(*other);
        it = surfaces.erase(it);
      } else {
        ++it;
      }
    }
    surface = std::make_unique<cImageDIB>(int(width), int(height), false);
    kept += bytesOf(*surface);
  }
  return surface->image() ? surface.get() : nullptr;
}

}  // namespace

tAttributeTable cTextureText::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("labelWidth", &cTextureText::labelWidth, &cTextureText::labelWidthSet),
      attributeDescriptionCreate<1>("labelHeight", &cTextureText::labelHeight, &cTextureText::labelHeightSet),
      attributeDescriptionCreate<1>("text", &cTextureText::text, &cTextureText::textSet),
      attributeDescriptionCreate<1>("face", &cTextureText::face, &cTextureText::faceSet),
      attributeDescriptionCreate<1>("size", &cTextureText::size, &cTextureText::sizeSet),
  };
  return table.entries();
}

cComponentDescription cTextureText::description_("Text", &cTexture::description_, &createInstance<cTextureText>,
                                                 &cTextureText::attributeTable);

cTextureText::cTextureText(const char* name) : cTexture(name) {}

cTextureText::cTextureText(const char* name, unsigned labelWidth, unsigned labelHeight, const char* face,
                           unsigned size)
    : cTexture(name), labelWidth_(labelWidth), labelHeight_(labelHeight), face_(face ? face : ""), size_(size) {
  formatSet(eKind2D, ePixelFormatB8G8R8A8, powerOfTwoCeiling(labelWidth), powerOfTwoCeiling(labelHeight),
            Renderer::kTextureMipmaps | Renderer::kTextureMipmapsAuto);
}

cTextureText::~cTextureText() = default;

cStream& cTextureText::serialize(cStream& stream) {
  cTexture::serialize(stream);
  stream.serialize(text_).serialize(face_).serialize(size_).serialize(width_).serialize(height_);
  if (stream.isLoading())
    formatSet(eKind2D, ePixelFormatB8G8R8A8, powerOfTwoCeiling(width_), powerOfTwoCeiling(height_),
              Renderer::kTextureMipmaps | Renderer::kTextureMipmapsAuto);
  return stream;
}

void cTextureText::restore(Renderer::cRenderer* renderer) {
  cTexture::restore(renderer);
  if (buffer_) textSet(text_);
}

void cTextureText::refresh() {
  cRefPtr<cImage> image = draw();
  if (buffer_ && image) buffer_->fill(image);
}

cRefPtr<cImage> cTextureText::draw() {
  if (width_ == 0 || height_ == 0 || width_ > kSurfaceSideMax || height_ > kSurfaceSideMax ||
      uint64_t(width_) * height_ > kSurfacePixelsMax)
    return nullptr;
  cImageDIB* dib = drawingSurface(width_, height_);
  if (!dib) return nullptr;
  if (!fontTried_) {
    fontTried_ = true;
    std::string error;
    font_ = Platform::cFont::open(kFontFamily, kFontHeight, kFontWeight, &error);
    if (!font_) logError("Text texture: no font for labels: %s\n", error.c_str());
  }

  // The text wraps at the label width and is centred on it; the box keeps a
  // margin around the text and is itself moved in by that margin.
  const int labelWidth = int(std::min(labelWidth_, kLabelMax));
  const tFontRect measured = font_ ? font_->measure(text_.c_str(), labelWidth) : tFontRect{};
  const int half = measured.right / 2 + 1;
  const tFontRect text{labelWidth / 2 - half + kMargin, measured.top + kMargin, labelWidth / 2 + half + kMargin,
                       measured.bottom + kMargin};
  const tFontRect box{text.left - kMargin, text.top - kMargin, text.right + kMargin, text.bottom + kMargin};

  const int width = dib->width(), height = dib->height();
  dib->rectFill(0, 0, unsigned(width), height, 0);
  const Platform::tFontSurface surface{reinterpret_cast<uint8_t*>(dib->pixels()), width, height,
                                       size_t(width) * 4, !dib->topDown()};
  Platform::fontRectangleDraw(surface, box, kPen, kBrush);
  if (font_) font_->draw(surface, text, text_.c_str(), kInk);

  // Only the box is opaque; its colours stay as drawn.
  const int left = std::max(box.left, 0), right = std::min(box.right, width);
  const int top = std::max(box.top, 0), bottom = std::min(box.bottom, height);
  if (left < right && top < bottom)
    dib->rectMaskOr(unsigned(left), top, unsigned(right), bottom, 0xFF000000u, 0x00FFFFFFu);
  return dib->image();
}

void cTextureText::labelWidthSet(unsigned width) {
  labelWidth_ = width;
  notify(&description_, eAttrLabelWidth);
}

void cTextureText::labelHeightSet(unsigned height) {
  labelHeight_ = height;
  notify(&description_, eAttrLabelHeight);
}

void cTextureText::textSet(const std::string& text) {
  text_ = text;
  notify(&description_, eAttrText);
  refresh();
}

void cTextureText::faceSet(const std::string& face) {
  face_ = face;
  notify(&description_, eAttrFace);
  refresh();
}

void cTextureText::sizeSet(unsigned size) {
  size_ = size;
  notify(&description_, eAttrSize);
  refresh();
}

}  // namespace Tarnwick::Scene
