#include "scene/material/texture_text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "platform/font/font.h"
#include "util/image/image_memory.h"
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

// The drawing surface of one texture size: a 32-bit picture whose memory
// rows run from the bottom of the drawing to its top, shared by every text
// texture of that size and freed when the last of them lets go (an image
// handed out keeps its pixels while it is held). Text textures live on the
// user-interface thread.
struct tSurface {
  cRefPtr<cImage> image;
  unsigned users = 0;
};
using tSurfaceKey = std::pair<unsigned, unsigned>;

using tSurfaces = std::map<tSurfaceKey, tSurface>;

// Made by the first surface asked for and freed with the last one let go:
// not a static object, since a text texture may outlive the statics of this
// file, yet nothing is left behind when the module unloads.
tSurfaces* surfaceTable = nullptr;

tSurfaces& surfaces() {
  if (!surfaceTable) surfaceTable = new tSurfaces;
  return *surfaceTable;
}

void surfaceForget(tSurfaces::iterator entry) {
  surfaceTable->erase(entry);
  if (surfaceTable->empty()) {
    delete surfaceTable;
    surfaceTable = nullptr;
  }
}

// Every pixel p of the rows top to bottom (from the top of the drawing) and
// columns left to right becomes orValue | (andMask & p); clipped.
void rectMaskOr(cImageMemory& surface, int width, int height, int left, int top, int right, int bottom,
                uint32_t orValue, uint32_t andMask) {
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, width), bottom = std::min(bottom, height);
  for (int y = top; y < bottom; ++y) {
    uint8_t* row = surface.buffer() + size_t(height - y - 1) * size_t(width) * 4;
    for (int x = left; x < right; ++x) {
      uint32_t p;
      std::memcpy(&p, row + size_t(x) * 4, 4);
      p = orValue | (andMask & p);
      std::memcpy(row + size_t(x) * 4, &p, 4);
    }
  }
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

unsigned cTextureText::sideOf(unsigned labelSide) { return std::min(powerOfTwoCeiling(labelSide), kSideMax); }

cComponentDescription cTextureText::description_("Text", &cTexture::description_, &createInstance<cTextureText>,
                                                 &cTextureText::attributeTable);

cTextureText::cTextureText(const char* name) : cTexture(name) {}

cTextureText::cTextureText(const char* name, unsigned labelWidth, unsigned labelHeight, const char* face,
                           unsigned size)
    : cTexture(name), labelWidth_(labelWidth), labelHeight_(labelHeight), face_(face ? face : ""), size_(size) {
  formatSet(eKind2D, ePixelFormatB8G8R8A8, sideOf(labelWidth), sideOf(labelHeight),
            Renderer::kTextureMipmaps | Renderer::kTextureMipmapsAuto);
}

cTextureText::~cTextureText() { surfaceRelease(); }

cStream& cTextureText::serialize(cStream& stream) {
  // The size of the texture part is not the one the texture takes: only
  // that one is charged.
  descriptionSerialize(stream);
  stream.serialize(text_).serialize(face_).serialize(size_).serialize(width_).serialize(height_);
  if (stream.isLoading()) {
    const unsigned width = sideOf(width_), height = sideOf(height_);
    // Cleared, so that formatSet charges the size even where it is the one
    // the texture part held.
    width_ = height_ = 0;
    formatSet(eKind2D, ePixelFormatB8G8R8A8, width, height, Renderer::kTextureMipmaps | Renderer::kTextureMipmapsAuto);
    // A surface of the size it had is no longer this texture's.
    if (surface_ && surfaceKey_ != std::make_pair(width_, height_)) surfaceRelease();
  }
  return stream;
}

uint64_t cTextureText::bytesBeside() const {
  // Counted for each text texture, though those of one size share it;
  // draw makes none past kSideMax.
  return width_ <= kSideMax && height_ <= kSideMax ? cPixelFormat::levelBytes(ePixelFormatB8G8R8A8, width_, height_)
                                                  : 0;
}

void cTextureText::restore(Renderer::cRenderer* renderer) {
  cTexture::restore(renderer);
  // The text set to itself, drawn into the new buffer.
  if (!buffer_) return;
  notify(&description_, eAttrText);
  refresh();
}

void cTextureText::refresh() {
  cRefPtr<cImage> image = draw();
  if (buffer_ && image) buffer_->fill(image);
}

void cTextureText::surfaceRelease() {
  if (!surface_) return;
  auto& table = surfaces();
  if (const auto entry = table.find(surfaceKey_); entry != table.end() && --entry->second.users == 0)
    surfaceForget(entry);
  surface_ = nullptr;
}

cImageMemory* cTextureText::surfaceAcquire() {
  const tSurfaceKey key(width_, height_);
  if (surface_ && surfaceKey_ == key) return surface_;
  surfaceRelease();
  const auto found = surfaces().try_emplace(key).first;
  tSurface& entry = found->second;
  if (!entry.image) {
    cImageMemory::create(entry.image, ePixelFormatB8G8R8A8, Base::cBounds2<int>({0, 0}, {int(width_), int(height_)}));
    if (!entry.image) {
      logError("Text texture: no %u x %u drawing surface\n", width_, height_);
      surfaceForget(found);
      return nullptr;
    }
  }
  ++entry.users;
  surfaceKey_ = key;
  surface_ = static_cast<cImageMemory*>(entry.image.get());
  return surface_;
}

size_t cTextureText::drawingSurfaceCount() { return surfaceTable ? surfaceTable->size() : 0; }

cRefPtr<cImage> cTextureText::draw() {
  if (width_ == 0 || height_ == 0 || width_ > kSideMax || height_ > kSideMax) return nullptr;
  cImageMemory* picture = surfaceAcquire();
  if (!picture) return nullptr;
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

  const int width = int(width_), height = int(height_);
  std::memset(picture->buffer(), 0, size_t(width) * size_t(height) * 4);
  const Platform::tFontSurface surface{picture->buffer(), width, height, size_t(width) * 4, true};
  Platform::fontRectangleDraw(surface, box, kPen, kBrush);
  if (font_) font_->draw(surface, text, text_.c_str(), kInk);

  // Only the box is opaque; its colours stay as drawn.
  rectMaskOr(*picture, width, height, box.left, box.top, box.right, box.bottom, 0xFF000000u, 0x00FFFFFFu);
  return cRefPtr<cImage>(picture);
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
  // A copy connection may give the same text at every update: drawn
  // already.
  if (text == text_) return;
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
