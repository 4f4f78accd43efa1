#include "scene/node/panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "scene/core/application_services.h"
#include "scene/core/event_roots.h"
#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "scene/node/node_parameters.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/object/attribute_create.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cBounds2;

namespace {

// The first raster of an image when its rows are usable, else null.
cImageRaster* rasterOf(const cRefPtr<cImage>& image) {
  if (!image || image->levelCount(0) < 1) return nullptr;
  cImageRaster& raster = image->raster(0, 0);
  return raster.rowsValid() ? &raster : nullptr;
}

cBounds2<int> rectOf(const cImageRaster& raster) {
  cBounds2<int> rect;
  raster.rect(rect);
  return rect;
}

// Half-open intersection; empty (min >= max) when they do not meet.
cBounds2<int> intersect(const cBounds2<int>& a, const cBounds2<int>& b) {
  return cBounds2<int>({std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
                       {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)});
}

bool hasArea(const cBounds2<int>& r) { return r.min.x < r.max.x && r.min.y < r.max.y; }

// A mask raster of one byte per pixel, else null.
cImageRaster* maskRaster(const cRefPtr<cImage>& mask) {
  cImageRaster* raster = rasterOf(mask);
  return raster && cPixelFormat::bits(raster->pixelFormat()) == 8 ? raster : nullptr;
}

// The panel pixels a mask may touch: the bounds, clipped to the mask's own
// size and to the target picture. Stored bounds and masks come from files
// and need not agree with each other or with the panel.
cBounds2<int> maskArea(const cBounds2<int>& bounds, const cImageRaster& mask, const cImageRaster& target) {
  // Widened, so that bounds near the int limits cannot overflow.
  const int64_t maskMaxX = int64_t(bounds.min.x) + mask.width();
  const int64_t maskMaxY = int64_t(bounds.min.y) + mask.height();
  cBounds2<int> area = intersect(bounds, rectOf(target));
  area.max.x = int(std::min<int64_t>(area.max.x, maskMaxX));
  area.max.y = int(std::min<int64_t>(area.max.y, maskMaxY));
  return area;
}

}  // namespace

// ---------------------------------------------------------------------------
// cButton

tAttributeTable cButton::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("isPushed", &cButton::isPushed),
      attributeDescriptionCreate("isSelected", &cButton::isSelected),
      attributeDescriptionCreate("isGreyed", &cButton::isGreyed),
      attributeDescriptionCreate("bounds", &cButton::bounds),
      attributeDescriptionCreate("event", &cButton::event),
      attributeDescriptionCreate("eventPressed", &cButton::eventPressed),
      attributeDescriptionCreate("eventPressedOn", &cButton::eventPressedOn),
      attributeDescriptionCreate("eventPressedOff", &cButton::eventPressedOff),
      attributeDescriptionCreate("eventSelected", &cButton::eventSelected),
      attributeDescriptionCreate("eventSelectedOn", &cButton::eventSelectedOn),
      attributeDescriptionCreate("eventSelectedOff", &cButton::eventSelectedOff),
      attributeDescriptionCreate("mask", &cButton::mask, &cButton::maskSet),
  };
  return table.entries();
}

cComponentDescription cButton::description_("Button", &cSceneComponent::description_, &createInstance<cButton>,
                                            &cButton::attributeTable);

// Each sub-event keeps a pointer to its parent, so that firing reaches the
// button's own event and "Button" whatever names a file gives them.
cButton::cButton(const char* name)
    : cSceneComponent(name),
      event_(buttonRootEvent(), nullptr),
      eventPressed_(&event_, nullptr),
      eventPressedOn_(&eventPressed_, nullptr),
      eventPressedOff_(&eventPressed_, nullptr),
      eventSelected_(&event_, nullptr),
      eventSelectedOn_(&eventSelected_, nullptr),
      eventSelectedOff_(&eventSelected_, nullptr) {
  enabledSet(true);
  if (!name || !*name) return;
  const std::string button = std::string("Button.") + name;
  const std::string pressed = button + ".Pressed", selected = button + ".Selected";
  event_.namesSet("Button", name);
  eventPressed_.namesSet(button.c_str(), "Pressed");
  eventPressedOn_.namesSet(pressed.c_str(), "On");
  eventPressedOff_.namesSet(pressed.c_str(), "Off");
  eventSelected_.namesSet(button.c_str(), "Selected");
  eventSelectedOn_.namesSet(selected.c_str(), "On");
  eventSelectedOff_.namesSet(selected.c_str(), "Off");
}

cButton::~cButton() {
  mask_.reset();
  maskGiven_.reset();
}

void cButton::eventsRegister() {
  const auto below = [](cEventNamed& event, cEventNamed& parent) {
    const std::string leaf = event.name();
    event.namesSet(parent.fullName().c_str(), leaf.c_str());
  };
  const std::string parent = event_.parentName(), leaf = event_.name();
  event_.namesSet(parent.c_str(), leaf.c_str());
  below(eventPressed_, event_);
  below(eventPressedOn_, eventPressed_);
  below(eventPressedOff_, eventPressed_);
  below(eventSelected_, event_);
  below(eventSelectedOn_, eventSelected_);
  below(eventSelectedOff_, eventSelected_);
}

cStream& cButton::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  stream.serialize(isPushed_).serialize(isSelected_).serialize(isGreyed_);
  stream.serialize(bounds_);
  for (cEventNamed* event : {&event_, &eventPressed_, &eventPressedOn_, &eventPressedOff_, &eventSelected_,
                             &eventSelectedOn_, &eventSelectedOff_})
    event->serialize(stream);
  serializeRef(stream, mask_);
  // A mask read is no longer the one made from the image given last.
  if (stream.isLoading()) {
    maskGiven_.reset();
    maskCharge_.release();
  }
  // Loading leaves the events out of the index; listeners added by name
  // later must find them.
  if (stream.isLoading() && *event_.name()) eventsRegister();
  return stream;
}

void cButton::stateSet(bool pressed, bool selected) {
  if (pressed != isPushed_) {
    cEvent* event = isPushed_ ? eventPressedOff() : eventPressedOn();
    if (event->hasListeners(true)) event->fireEmpty();
    isPushed_ = pressed;
  }
  if (selected != isSelected_) {
    cEvent* event = isSelected_ ? eventSelectedOff() : eventSelectedOn();
    if (event->hasListeners(true)) event->fireEmpty();
    isSelected_ = selected;
  }
}

void cButton::drawInto(cRefPtr<cImage>& composed, cRefPtr<cNodePanel>& panel) {
  cImageRaster* mask = maskRaster(mask_);
  if (!mask || !panel) return;
  isGreyed_ = !eventPressedOff_.hasListeners(true) && !eventPressedOn_.hasListeners(true) &&
              !eventSelectedOff_.hasListeners(true) && !eventSelectedOn_.hasListeners(true);
  cRefPtr<cImage> source = panel->baseImage();
  if (isGreyed_ && panel->greyedImage())
    source = panel->greyedImage();
  else if (isPushed_ && panel->pressedImage())
    source = panel->pressedImage();
  else if (isSelected_ && panel->selectedImage())
    source = panel->selectedImage();
  cImageRaster* target = rasterOf(composed);
  cImageRaster* from = rasterOf(source);
  if (!target || !from || target->pixelFormat() != ePixelFormatB8G8R8A8 ||
      !cPixelFormat::convertible(from->pixelFormat()))
    return;
  const cBounds2<int> area = intersect(maskArea(bounds_, *mask, *target), rectOf(*from));
  if (!hasArea(area)) return;
  // The source row in the composed picture's layout: a state image in
  // another format is converted, one in that layout copied as it stands.
  std::vector<uint32_t> row(size_t(area.max.x - area.min.x));
  for (int y = area.min.y; y < area.max.y; ++y) {
    from->rowsRead(ePixelFormatB8G8R8A8, reinterpret_cast<uint8_t*>(row.data()),
                   cBounds2<int>({area.min.x, y}, {area.max.x, y + 1}), 0);
    const uint8_t* m = mask->pixelAddress(unsigned(area.min.x - bounds_.min.x), y - bounds_.min.y);
    uint8_t* out = target->pixelAddress(unsigned(area.min.x), y);
    for (size_t c = 0; c < row.size(); ++c)
      if (m[c]) std::memcpy(out + 4 * c, &row[c], 4);
  }
}

void cButton::maskStamp(cRefPtr<cImage>& hitImage, unsigned char number) {
  cImageRaster* mask = maskRaster(mask_);
  cImageRaster* hit = rasterOf(hitImage);
  if (!mask || !hit || hit->pixelFormat() != ePixelFormatL8) return;
  const cBounds2<int> area = maskArea(bounds_, *mask, *hit);
  if (!hasArea(area)) return;
  for (int y = area.min.y; y < area.max.y; ++y) {
    const uint8_t* m = mask->pixelAddress(unsigned(area.min.x - bounds_.min.x), y - bounds_.min.y);
    uint8_t* out = hit->pixelAddress(unsigned(area.min.x), y);
    for (int c = 0, n = area.max.x - area.min.x; c < n; ++c)
      if (m[c]) out[c] = number;
  }
}

void cButton::maskSet(const cRefPtr<cImage>& image) {
  // A copy connection may give the same picture at every update: the mask
  // made from it stands.
  if (image && image == maskGiven_) return;
  maskGiven_ = image;
  bounds_ = cBounds2<int>({0, 0}, {0, 0});
  mask_.reset();
  maskCharge_.release();
  cImageRaster* raster = rasterOf(image);
  if (!raster || !cPixelFormat::convertible(raster->pixelFormat())) return;
  const int width = raster->width(), height = raster->height();
  if (width <= 0 || height <= 0) return;
  try {
    // One row at a time, one byte per pixel whatever the image holds
    // (other formats are read as their luminance, a row at a time): the
    // rectangle of the non-zero pixels. Each row is looked at from both
    // ends, so that a picture set all over is found at once.
    const bool direct = raster->pixelFormat() == ePixelFormatL8;
    cCharge rowCharge;
    if (!direct && !madeCharge(rowCharge, uint64_t(width), "Mask")) return;
    std::vector<uint8_t> row(direct ? 0 : static_cast<size_t>(width));
    cBounds2<int> found({width, height}, {0, 0});
    for (int y = 0; y < height; ++y) {
      const uint8_t* pixels = row.data();
      if (direct)
        pixels = raster->pixelAddress(0, y);
      else
        raster->rowsRead(ePixelFormatL8, row.data(), cBounds2<int>({0, y}, {width, y + 1}), 0);
      const uint8_t* const end = pixels + width;
      const uint8_t* first = std::find_if(pixels, end, [](uint8_t v) { return v != 0; });
      if (first == end) continue;
      const uint8_t* last = end;
      while (!last[-1]) --last;
      found.min.x = std::min(found.min.x, int(first - pixels));
      found.max.x = std::max(found.max.x, int(last - pixels));
      found.min.y = std::min(found.min.y, y);
      found.max.y = y + 1;
    }
    if (!hasArea(found)) return;
    const int w = found.max.x - found.min.x, h = found.max.y - found.min.y;
    if (!madeCharge(maskCharge_, uint64_t(w) * uint64_t(h), "Mask")) return;
    cImageMemory::create(mask_, ePixelFormatL8, cBounds2<int>({0, 0}, {w, h}));
    cImageRaster* out = rasterOf(mask_);
    if (!out) throw std::bad_alloc();
    raster->rowsRead(ePixelFormatL8, out->pixelAddress(0, 0), found, out->pitch());
    bounds_ = found;
  } catch (const std::bad_alloc&) {
    mask_.reset();
    maskCharge_.release();
    logError("Mask of \"%s\" is not made: memory ran out\n", name());
  }
}

// ---------------------------------------------------------------------------
// cNodePanel

tAttributeTable cNodePanel::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("baseImage", &cNodePanel::baseImage, &cNodePanel::baseImageSet),
      attributeDescriptionCreate("pressedImage", &cNodePanel::pressedImage, &cNodePanel::pressedImageSet),
      attributeDescriptionCreate("selectedImage", &cNodePanel::selectedImage, &cNodePanel::selectedImageSet),
      attributeDescriptionCreate("greyedImage", &cNodePanel::greyedImage, &cNodePanel::greyedImageSet),
      attributeDescriptionCreate("composedDirty", &cNodePanel::composedDirty, &cNodePanel::composedDirtySet),
      attributeDescriptionCreate("interfacePanelvisible", &cNodePanel::interfacePanelvisible,
                                 &cNodePanel::interfacePanelvisibleSet),
      attributeDescriptionCreate("opacity", &cNodePanel::opacity, &cNodePanel::opacitySet),
      attributeDescriptionCreate("tint", &cNodePanel::tint, &cNodePanel::tintSet),
      attributeDescriptionCreate("enableMouse", &cNodePanel::enableMouse, &cNodePanel::enableMouseSet),
      attributeDescriptionCreate("material", &cNodePanel::material),
      attributeDescriptionCreate("numOutputButtons", &cNodePanel::numOutputButtons, &cNodePanel::numOutputButtonsSet),
  };
  return table.entries();
}

cComponentDescription cNodePanel::description_("Panel", &cNode::description_, &createInstance<cNodePanel>,
                                               &cNodePanel::attributeTable, 1);

cNodePanel::cNodePanel(const char* name)
    : cNode(name), material_(new cMaterial("Panel", "Panel")), texture_(new cTextureBitmap("PanelTexture")) {
  enabledSet(true);
  flags_ |= eFlagTransformChanged | eFlagBoundsChanged;
  transform_ = Base::cMatrix4<float>();
  bounds_ = Base::cBounds3<float>({-1e10f, -1e10f, -1e10f}, {1e10f, 1e10f, 1e10f});
  texture_->invalidate(nullptr);
  texture_->formatSet(cTexture::eKind2D, ePixelFormatR8G8B8A8, kTextureWidth, kTextureHeight, kTextureFlags);
  texture_->bitmapSet(nullptr);
  if (cRefPtr<cValue> map = material_->attributeCreate("PanelMap", kValueRef))
    map->set(cRefPtr<cRefCount>(texture_.get()));
  opacityParameter_ = parameterOf(material_.get(), "Opacity", kValueFloat);
  if (opacityParameter_) opacityParameter_->set(1.0f);
  tintParameter_ = parameterOf(material_.get(), "Tint", kValueColour);
  if (tintParameter_) tintParameter_->set(Base::cColour(255, 255, 255, 0));
}

cNodePanel::~cNodePanel() {
  hitImage_.reset();
  texture_.reset();
  composed_.reset();
  tintParameter_.reset();
  opacityParameter_.reset();
  buttons_.clear();
  material_.reset();
  greyedImage_.reset();
  selectedImage_.reset();
  pressedImage_.reset();
  baseImage_.reset();
}

cStream& cNodePanel::serialize(cStream& stream) {
  const bool loading = stream.isLoading();
  if (stream.isSaving())
    numOutputButtons_ = int32_t(std::count_if(buttons_.begin(), buttons_.end(), [](auto& b) { return b != nullptr; }));
  cNode::serialize(stream);
  serializeRef(stream, baseImage_);
  // At the first render the base image makes the composed picture, the hit
  // image and the texture of its size, which an image of few bytes (or one
  // that many panels share) can make large: charged as it is read.
  if (const cImageRaster* base = loading ? rasterOf(baseImage_) : nullptr; base && !picturesCharge(*base))
    baseImage_.reset();
  serializeRef(stream, pressedImage_);
  serializeRef(stream, selectedImage_);
  serializeRef(stream, greyedImage_);
  stream.serialize(composedDirty_).serialize(interfacePanelvisible_);
  stream.serialize(opacity_).serialize(tint_).serialize(enableMouse_);
  stream.serialize(numOutputButtons_);
  if (!loading) {
    for (const cRefPtr<cButton>& button : buttons_)
      if (button) button->serialize(stream);
    return stream;
  }
  // Every stored record is read, one at a time: a count that the stream
  // cannot hold ends in a short read, never in a huge allocation. A
  // negative count loads none.
  for (int32_t i = 0; i < numOutputButtons_; ++i) {
    cRefPtr<cButton> button(new cButton);
    button->serialize(stream);
    buttons_.push_back(button);
  }
  return stream;
}

uint32_t cNodePanel::layerMask() const { return kLayerMask; }

cRefPtr<cButton> cNodePanel::buttonAt(unsigned index) const {
  return index < buttons_.size() ? buttons_[index] : nullptr;
}

void cNodePanel::buttonAdd(const cRefPtr<cButton>& button) { buttons_.push_back(button); }

cRefPtr<cMaterial> cNodePanel::material() const { return material_; }

#define TW_PANEL_SETTER(function, T, member, index) \
  void cNodePanel::function(T value) {              \
    member = value;                                 \
    notify(&description_, index);                   \
  }
// An image makes the composed picture anew: given the one it holds (a copy
// connection does so at every update), it changes nothing.
#define TW_PANEL_IMAGE_SETTER(function, member, index) \
  void cNodePanel::function(const cRefPtr<cImage>& value) { \
    if (value == member) return;                            \
    member = value;                                         \
    composedDirty_ = true;                                  \
    notify(&description_, index);                           \
  }
TW_PANEL_IMAGE_SETTER(baseImageSet, baseImage_, eAttrBaseImage)
TW_PANEL_IMAGE_SETTER(pressedImageSet, pressedImage_, eAttrPressedImage)
TW_PANEL_IMAGE_SETTER(selectedImageSet, selectedImage_, eAttrSelectedImage)
TW_PANEL_IMAGE_SETTER(greyedImageSet, greyedImage_, eAttrGreyedImage)
TW_PANEL_SETTER(composedDirtySet, bool, composedDirty_, eAttrComposedDirty)
TW_PANEL_SETTER(interfacePanelvisibleSet, bool, interfacePanelvisible_, eAttrInterfacePanelvisible)
TW_PANEL_SETTER(opacitySet, float, opacity_, eAttrOpacity)
TW_PANEL_SETTER(tintSet, Base::cColour, tint_, eAttrTint)
TW_PANEL_SETTER(enableMouseSet, bool, enableMouse_, eAttrEnableMouse)
TW_PANEL_SETTER(numOutputButtonsSet, int, numOutputButtons_, eAttrNumOutputButtons)
#undef TW_PANEL_IMAGE_SETTER
#undef TW_PANEL_SETTER

bool cNodePanel::pick(float x, float y, bool primary, bool, bool control) {
  if (buttons_.empty() || !composed_) return false;
  hitImageBuild();
  cImageRaster* hit = rasterOf(hitImage_);
  if (!hit) return false;
  const double width = hit->width(), height = hit->height();
  // Truncated toward zero, so that a point just left of or above the
  // target still reads column or row 0.
  const double px = std::trunc(width * (double(x) + 1.0) * 0.5);
  const double py = std::trunc(height * (1.0 - double(y)) * 0.5);
  if (!(px >= 0.0 && py >= 0.0 && px < width && py < height)) return false;
  const int n = *hit->pixelAddress(unsigned(px), int(py));
  if (n == hoverButton_ && primary == hoverPressed_ && control == hoverControl_) return hoverButton_ != 0;
  if (cRefPtr<cButton> old = buttonAt(unsigned(hoverButton_ - 1)); hoverButton_ && old)
    old->stateSet(hoverPressed_, false);
  hoverButton_ = n;
  hoverPressed_ = primary;
  hoverControl_ = control;
  if (cRefPtr<cButton> button = buttonAt(unsigned(n - 1)); n && button) button->stateSet(primary, true);
  composedDirty_ = true;
  return n != 0;
}

bool cNodePanel::picturesCharge(const cImageRaster& base) {
  const unsigned width = unsigned(std::max(base.width(), 0)), height = unsigned(std::max(base.height(), 0));
  if (picturesCharge_.bytes() && picturesCharged_ == std::make_pair(width, height)) return true;
  picturesCharged_ = {width, height};
  const uint64_t pictures = cPixelFormat::levelBytes(ePixelFormatB8G8R8A8, width, height) +
                            cPixelFormat::levelBytes(ePixelFormatL8, width, height);
  // The texture charges its own size; refused, it keeps none.
  if (madeCharge(picturesCharge_, pictures, "Panel")) {
    texture_->formatSet(cTexture::eKind2D, ePixelFormatB8G8R8A8, width, height, kTextureFlags);
    if (texture_->width()) return true;
  }
  picturesRelease();
  return false;
}

void cNodePanel::picturesRelease() {
  composed_.reset();
  hitImage_.reset();
  picturesCharge_.release();
}

void cNodePanel::hitImageBuild() {
  if (!hitImageDirty_ && hitImage_) return;
  cImageRaster* base = rasterOf(baseImage_);
  if (!base || !picturesCharge(*base)) {
    hitImage_.reset();
    return;
  }
  const cBounds2<int> rect = rectOf(*base);
  if (cImageRaster* hit = rasterOf(hitImage_); !hit || rectOf(*hit) != rect) hitImage_.reset();
  if (!hitImage_) cImageMemory::create(hitImage_, ePixelFormatL8, rect);
  cImageRaster* hit = rasterOf(hitImage_);
  if (!hit) {
    hitImage_.reset();
    return;
  }
  hit->clear();
  // The number is one byte: buttons past the 255th cannot be hit.
  const size_t count = std::min<size_t>(buttons_.size(), 255);
  for (size_t i = 0; i < count; ++i)
    if (buttons_[i] && buttons_[i]->mask()) buttons_[i]->maskStamp(hitImage_, static_cast<unsigned char>(i + 1));
  hitImageDirty_ = false;
}

void cNodePanel::compose(cRenderContext* context) {
  cImageRaster* base = rasterOf(baseImage_);
  if (!base) {
    picturesRelease();
    return;
  }
  // Refused, the panel is not drawn until it is given another base image.
  if (!composedDirty_ && (composed_ || picturesRefused_)) return;
  picturesRefused_ = !picturesCharge(*base);
  if (picturesRefused_) {
    composedDirty_ = false;
    return;
  }
  try {
    composeCharged(context, *base);
  } catch (const std::bad_alloc&) {
    // Memory ran out while the picture was made: not drawn until it is
    // given another base image.
    picturesRelease();
    picturesRefused_ = true;
    composedDirty_ = false;
    logError("Panel of \"%s\" is not made: memory ran out\n", name());
  }
}

void cNodePanel::composeCharged(cRenderContext* context, cImageRaster& base) {
  const cBounds2<int> rect = rectOf(base);
  if (cImageRaster* picture = rasterOf(composed_); !picture || rectOf(*picture) != rect) composed_.reset();
  if (!composed_) cImageMemory::create(composed_, ePixelFormatB8G8R8A8, rect);
  cImageRaster* picture = rasterOf(composed_);
  if (!picture) throw std::bad_alloc();
  texture_->bitmapSet(composed_);
  // Behind the buttons: the greyed look of the whole panel, else its base,
  // converted so that every channel (alpha too) is written.
  cImageRaster* behind = rasterOf(greyedImage_);
  if (!behind) behind = &base;
  const cBounds2<int> area = intersect(rect, rectOf(*behind));
  if (area != rect || !cPixelFormat::convertible(behind->pixelFormat())) picture->clear();
  if (hasArea(area) && cPixelFormat::convertible(behind->pixelFormat()))
    behind->rowsRead(ePixelFormatB8G8R8A8, picture->pixelAddress(unsigned(area.min.x), area.min.y), area,
                     picture->pitch());

  Renderer::cRenderer* renderer = context ? context->renderer() : nullptr;
  // A picture of another size needs a texture of that size; one of the same
  // size keeps its buffer and is refilled.
  texture_->formatSet(cTexture::eKind2D, ePixelFormatB8G8R8A8, unsigned(picture->width()), unsigned(picture->height()),
                      kTextureFlags);
  cRefPtr<cNodePanel> self(this);
  for (const cRefPtr<cButton>& button : buttons_)
    if (button) button->drawInto(composed_, self);

  if (!texture_->buffer()) {
    texture_->invalidate(renderer);
    texture_->validate(renderer);
  } else {
    texture_->buffer()->fill(texture_->bitmap());
  }
  composedDirty_ = false;
}

void cNodePanel::render(cRenderContext* context, bool) {
  if (!texture_ || !material_ || !context) return;
  cApplicationServices& application = cApplicationServices::instance();
  bool visible = interfacePanelvisible_;
  if (application.loadedFromResource()) {
    cView* view = application.currentView();
    visible = view && view->showPanel();
  }
  if (!visible) return;
  compose(context);
  if (!composed_) return;
  Renderer::cRenderer* renderer = context->renderer();
  if (!texture_->buffer()) {
    texture_->invalidate(renderer);
    texture_->validate(renderer);
  } else if (material_->effect()) {
    context->itemAddDistance(material_.get(), kSortDistance, this, 0);
  } else {
    material_->validate(renderer);
  }
}

void cNodePanel::draw(cRenderContext* context, tRenderItem*, unsigned, int pass) {
  if (!texture_->buffer() || !material_->effect()) return;
  Renderer::cRenderer* renderer = context->renderer();
  renderer->worldSet(Base::cMatrix4<float>(), 0);
  parameterFeed(opacityParameter_, opacity_, renderer, material_->effect());
  parameterFeed(tintParameter_, tint_, renderer, material_->effect());
  // The rectangle texture is addressed in texels: the effect scales the
  // rectangle's coordinates by the picture's size.
  if (cImageRaster* picture = rasterOf(composed_))
    if (const int size = material_->effect()->parameterFindBySemantic("PanelSize"); size >= 0)
      material_->effect()->parameterSet(
          size, Base::cVector4<float>(float(picture->width()), float(picture->height()), 0.0f, 0.0f));
  // v = 1 at the top of the target.
  renderer->rectDraw(cBounds2<float>({-1.0f, 1.0f}, {1.0f, -1.0f}), 0.0f, pass);
}

}  // namespace Tarnwick::Scene
