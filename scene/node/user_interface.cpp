#include "scene/node/user_interface.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "scene/render/render_context.h"
#include "util/file/file.h"
#include "util/image/image_memory.h"
#include "util/image/load_image.h"
#include "util/image/pixel_format.h"
#include "util/renderer/renderer.h"
#include "util/store/file_manager.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using namespace Util;

cComponentDescription cNodeUserInterface::description_("UserInterface", &cNode::description_,
                                                       &createInstance<cNodeUserInterface>, nullptr);

// ---- regions ----

tUserInterfaceRegion::tUserInterfaceRegion() : material(new cMaterial("UI", "UserInterface")) {}

int tUserInterfaceRegion::kindToStream(int kind) {
  if (kind < 4) return kind;
  return kind == 4 ? 25 : kind - 1;
}

int tUserInterfaceRegion::kindFromStream(int stored) {
  if (stored < 0 || stored > kKindMax) return kKindDefault;
  if (stored < 4) return stored;
  return stored == kKindMax ? 4 : stored + 1;
}

cStream& tUserInterfaceRegion::serialize(cStream& stream) {
  int32_t stored = kindToStream(kind);
  stream.serialize(stored);
  if (stream.isLoading()) kind = kindFromStream(stored);
  serializeRef(stream, material);
  stream.serialize(textA);
  stream.serialize(textB);
  return stream.serialize(rect);
}

cStream& serializeRegions(cStream& stream, std::vector<tUserInterfaceRegion>& regions) {
  if (stream.isLoading()) {
    const int count = stream.countRead();
    regions.clear();
    for (int i = 0; i < count; ++i) {
      tUserInterfaceRegion region;
      region.serialize(stream);
      regions.push_back(std::move(region));
    }
  } else {
    stream.countWrite(int(regions.size()));
    for (tUserInterfaceRegion& region : regions) region.serialize(stream);
  }
  stream.blockEnd();
  return stream;
}

// ---- the run-length coded grid ----

namespace {
constexpr uint8_t kRunEnd = 0;
constexpr uint8_t kRunLong = 255;

void runWrite(cStream& stream, int64_t length, int32_t value) {
  uint8_t code = length < kRunLong ? uint8_t(length) : kRunLong;
  stream.serialize(code);
  if (code == kRunLong) {
    int32_t wide = int32_t(length);
    stream.serialize(wide);
  }
  stream.serialize(value);
}
}  // namespace

cStream& serializeRunLengthGrid(int32_t* grid, cStream& stream, int width, int height, int valueMax) {
  const int64_t cells = grid && width > 0 && height > 0 ? int64_t(width) * height : 0;
  if (!stream.isLoading()) {
    int64_t start = 0;
    for (int64_t i = 1; i <= cells; ++i) {
      // A run ends at a new value or at the end; runs longer than an int
      // cannot happen (the grid is capped far below).
      if (i == cells || grid[i] != grid[start]) {
        runWrite(stream, i - start, grid[start]);
        start = i;
      }
    }
    uint8_t end = kRunEnd;
    return stream.serialize(end);
  }
  int64_t filled = 0;
  for (;;) {
    uint8_t code = kRunEnd;
    stream.serialize(code);
    if (code == kRunEnd) break;
    int32_t length = code;
    if (code == kRunLong) stream.serialize(length);
    int32_t value = 0;
    stream.serialize(value);
    if (filled >= cells) continue;
    if (value < 0 || value > valueMax) value = 0;
    // A broken run ends the grid, an overlong one fills it to the end; the
    // runs after either are dropped.
    if (length < 0) {
      filled = cells;
      continue;
    }
    const int64_t end = std::min(cells, filled + length);
    std::fill(grid + filled, grid + end, value);
    filled = end;
  }
  return stream;
}

// ---- the node ----

cNodeUserInterface::cNodeUserInterface(const char* name)
    : cNode(name), material_(new cMaterial("Skin", "UserInterface")) {
  cScene* scene = cScene::current();
  uiChangeAction_.reset(new cActionMemberVoid<cNodeUserInterface>(
      "Scene.UIChange", scene ? scene->dispatcher() : nullptr, this, &cNodeUserInterface::uiChange));
  enabledSet(true);
  overlayBoundsSet();
}

void cNodeUserInterface::overlayBoundsSet() {
  // The skin covers the whole target wherever the node lies: no visibility
  // test may cull it.
  bounds_ = Base::cBounds3<float>({-kExtent, -kExtent, -kExtent}, {kExtent, kExtent, kExtent});
  flags_ |= eFlagBoundsChanged;
}

cNodeUserInterface::~cNodeUserInterface() {
  skinFree();
  texture_.reset();
  material_.reset();
  uiChangeAction_.reset();
  regions_.clear();
}

template <class T>
cNodeUserInterface::tCells<T> cNodeUserInterface::cellsAllocate() const {
  const uint64_t cells = uint64_t(width_) * height_;
  tCells<T> out(static_cast<T*>(std::calloc(size_t(cells), sizeof(T))));
  if (!out) logError("UserInterface: cannot allocate a skin of %u x %u pixels\n", width_, height_);
  return out;
}

bool cNodeUserInterface::skinAllocate() {
  // The grid and the shown picture now, the texture at the first restore.
  const uint64_t cells = uint64_t(width_) * height_;
  const uint64_t texture = cTexture::bytesOf(cTexture::eKind2D, ePixelFormatB8G8R8A8, powerOfTwoCeiling(width_),
                                             powerOfTwoCeiling(height_), kTextureFlags);
  if (!madeCharge(skinCharge_, cells * (sizeof(int32_t) + sizeof(uint32_t)) + texture, "Skin")) {
    skinFree();
    return false;
  }
  hitGrid_ = cellsAllocate<int32_t>();
  composed_ = cellsAllocate<uint32_t>();
  if (!hitGrid_ || !composed_) {
    hitGrid_.reset();
    composed_.reset();
    skinCharge_.release();
  }
  composedImage_.reset();
  if (composed_)
    cImageMemory::createWrapping(composedImage_, ePixelFormatB8G8R8A8,
                                 Base::cBounds2<int>({0, 0}, {int(width_), int(height_)}), composed_.get());
  return composed_ != nullptr;
}

void cNodeUserInterface::skinFree() {
  composedImage_.reset();
  hitGrid_.reset();
  composed_.reset();
  for (tCells<uint32_t>& picture : pictures_) picture.reset();
  for (std::string& source : pictureSources_) source.clear();
  picturesLoaded_ = 0;
  skinCharge_.release();
  for (cCharge& charge : pictureCharges_) charge.release();
}

cStream& cNodeUserInterface::serialize(cStream& stream) {
  cNode::serialize(stream);
  stream.serialize(skinActive_);
  serializeRegions(stream, regions_);
  stream.serialize(storedRect_);
  stream.serialize(width_);
  stream.serialize(height_);
  for (std::string& name : pictureNames_) stream.serialize(name);
  if (stream.isLoading()) {
    // Whatever bounds the node part held.
    overlayBoundsSet();
    skinFree();
    textureDrop();
    if (skinActive_ && (width_ > kSideMax || height_ > kSideMax || uint64_t(width_) * height_ > kCellsMax)) {
      logError("UserInterface: a skin of %u x %u pixels is too large; the node has no skin\n", width_, height_);
      skinActive_ = false;
    }
    if (skinActive_) {
      if (width_ && height_ && !skinAllocate()) skinActive_ = false;
    }
    if (skinActive_) {
      for (int slot = 0; slot < kPictureSlots; ++slot) {
        std::string& name = pictureNames_[slot];
        if (name.empty()) continue;
        // Stored names may carry the folders of the machine that wrote them.
        const size_t cut = name.find_last_of("\\/");
        if (cut != std::string::npos) name.erase(0, cut + 1);
        pictureLoad(slot, name);
      }
      compose();
    }
  }
  return serializeRunLengthGrid(hitGrid_.get(), stream, int(width_), int(height_), int(regions_.size()));
}

bool cNodeUserInterface::pictureLoad(int slot, std::string& name) {
  if (slot < 0 || slot >= kPictureSlots) return false;
  // Given what it holds, the slot stays as it is: nothing is read, copied
  // or charged again.
  if ((picturesLoaded_ & (1 << slot)) && pictures_[slot] && pictureSources_[slot] == name) return true;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = name.substr(dot + 1);
  const auto is = [&](const char* e) { return strcasecmp(extension.c_str(), e) == 0; };
  cRefPtr<cFile> file = cFileManager::instance()->open(name.c_str(), kPictureExtensions, cStore::eOpenRead, 0);
  if (!file) return false;
  std::unique_ptr<cLoadImage> image;
  if (is("bmp"))
    image.reset(new LoadBMP(file.get()));
  else if (is("tga"))
    image.reset(new LoadTGA(file.get()));
  else if (is("jpg"))
    image.reset(new LoadJPEG(file.get()));
  else if (is("png"))
    image.reset(new LoadPNG(file.get()));
  else if (is("dds"))
    image.reset(new LoadDDS(file.get()));
  else
    return false;
  file.reset();

  const int width = image->width(), height = image->height();
  if (uint64_t(width) * uint64_t(height) > kCellsMax) return false;
  if (width_ == 0 || height_ == 0 || (picturesLoaded_ == (1 << slot) && regions_.empty())) resize(width, height);
  const uint8_t* pixels = image->pixels();
  // A skin that could not be had takes no picture either.
  if (uint32_t(width) != width_ || uint32_t(height) != height_ || !pixels || !composed_) return false;
  tCells<uint32_t>& picture = pictures_[slot];
  if (!picture && madeCharge(pictureCharges_[slot], uint64_t(width_) * height_ * 4, "Skin picture"))
    picture = cellsAllocate<uint32_t>();
  if (!picture) {
    pictureCharges_[slot].release();
    return false;
  }
  picturesLoaded_ |= 1 << slot;
  pictureSources_[slot] = name;
  uint8_t* out = reinterpret_cast<uint8_t*>(picture.get());
  if (image->is32()) {
    std::memcpy(out, pixels, size_t(width) * size_t(height) * 4);
    return true;
  }
  // A picture without alpha is widened here, row by row as the reader keeps
  // it: black is see-through, every other colour opaque.
  const size_t stride = cLoadImage::rowStride(width, false);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = pixels + size_t(y) * stride;
    for (int x = 0; x < width; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = (in[0] | in[1] | in[2]) ? 255 : 0;
    }
  }
  return true;
}

void cNodeUserInterface::resize(int width, int height) {
  if (uint32_t(width) == width_ && uint32_t(height) == height_) return;
  width_ = uint32_t(std::max(width, 0));
  height_ = uint32_t(std::max(height, 0));
  skinFree();
  storedRect_ = Base::cBounds2<int>();
  regions_.clear();
  textureDrop();
  if (width_ && height_) skinAllocate();
}

void cNodeUserInterface::compose() {
  if (!composed_) return;
  if (const uint32_t* base = pictures_[kBaseSlot].get())
    std::memcpy(composed_.get(), base, size_t(width_) * height_ * 4);
  for (size_t n = 0; n < regions_.size(); ++n)
    if (regions_[n].pictureIndex != kBaseSlot) regionFill(int(n + 1), regions_[n].pictureIndex, regions_[n].rect);
  dirty_ = Base::cBounds2<int>({0, 0}, {int(width_) - 1, int(height_) - 1});
}

void cNodeUserInterface::regionFill(int regionNumber, int slot, const Base::cBounds2<int>& rect) {
  if (!composed_ || !hitGrid_) return;
  const uint32_t* source = slot >= 0 && slot < kPictureSlots ? pictures_[slot].get() : nullptr;
  if (!source) source = pictures_[kBaseSlot].get();
  // Rectangles come from files: only the part inside the skin is walked.
  const int minX = std::max(rect.min.x, 0), minY = std::max(rect.min.y, 0);
  const int maxX = std::min<int64_t>(rect.max.x, int64_t(width_) - 1);
  const int maxY = std::min<int64_t>(rect.max.y, int64_t(height_) - 1);
  for (int y = minY; y <= maxY; ++y) {
    const size_t row = size_t(y) * width_;
    for (int x = minX; x <= maxX; ++x)
      if (hitGrid_[row + x] == regionNumber) composed_[row + x] = source ? source[row + x] : 0;
  }
}

void cNodeUserInterface::textureDrop() { texture_.reset(); }

void cNodeUserInterface::uiChange() {
  if (!skinActive_) return;
  // No kind of region answers a change of the playing state.
}

void cNodeUserInterface::restore(Renderer::cRenderer* renderer) {
  if (!renderer) return;
  for (tUserInterfaceRegion& region : regions_) {
    if (region.kind != tUserInterfaceRegion::kKindValidated || region.materialRestored) continue;
    if (region.material) region.material->validate(renderer);
    region.materialRestored = 1;
  }
  if (!composed_) return;
  textureWidth_ = int(powerOfTwoCeiling(width_));
  textureHeight_ = int(powerOfTwoCeiling(height_));
  renderer->textureCreate(texture_, ePixelFormatB8G8R8A8, textureWidth_, textureHeight_, kTextureFlags);
  if (!texture_) return;
  // The picture goes into the corner of the texture that the quad samples;
  // all of it is there now.
  texture_->fillRect(composedImage_, Base::cBounds2<int>({0, 0}, {int(width_), int(height_)}));
  dirty_ = Base::cBounds2<int>();
  material_->validate(renderer);
}

void cNodeUserInterface::invalidate(Renderer::cRenderer* renderer) {
  cNode::invalidate(renderer);
  // The texture belongs to the renderer that goes; the next render makes
  // one with the new renderer.
  textureDrop();
}

uint32_t cNodeUserInterface::layerMask() const { return cRenderContext::eLayerFront; }

void cNodeUserInterface::render(cRenderContext* context, bool) {
  if (!skinActive_ || !hitGrid_) return;
  Renderer::cRenderer* renderer = context->renderer();
  if (!texture_) restore(renderer);
  if (!dirty_.isEmpty() && texture_) {
    // Only the part that changed travels; the dirty rectangle holds its
    // last pixels, the upload takes the pixel after them.
    texture_->fillRect(composedImage_, Base::cBounds2<int>(dirty_.min, {dirty_.max.x + 1, dirty_.max.y + 1}));
    dirty_ = Base::cBounds2<int>();
  }
  if (!picturesLoaded_) return;
  material_->validate(renderer);
  if (material_->effect()) context->itemAddDistance(material_.get(), 0.0f, this, 0);
}

void cNodeUserInterface::draw(cRenderContext* context, tRenderItem*, unsigned, int pass) {
  // The texture is the node's own, not a value of the material: it is
  // handed to the effect at each draw, over what the material bound there.
  if (Renderer::cEffect* effect = material_->effect()) {
    const int map = effect->parameterFindBySemantic("DiffuseMap");
    if (map >= 0) effect->parameterSet(map, texture_);
    // A rectangle texture is addressed in texels: the quad's coordinates
    // run over the picture, the corner of the texture it fills.
    const int size = effect->parameterFindBySemantic("PictureSize");
    if (size >= 0) effect->parameterSet(size, Base::cVector4<float>(float(width_), float(height_), 0.0f, 0.0f));
  }
  context->renderer()->rectDraw(Base::cBounds2<float>({-1.0f, -1.0f}, {1.0f, 1.0f}), 0.0f, pass);
}

}  // namespace Tarnwick::Scene
