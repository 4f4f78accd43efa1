/*
 * Prepares two overlay nodes. The popup does its work in its constructor: it finds the picture
 * file, decodes it to a 32-bit image, hands that to a texture and the texture to the material, and
 * gives the memory charge back if no texture comes of it. Later, restore validates the material
 * for a renderer. The watermark follows the same pattern without a picture.
 */
#include "scene/node/node_popup.h"

#include <strings.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "util/image/image_memory.h"
#include "util/image/load_image.h"
#include "util/image/pixel_format.h"
#include "util/store/file_manager.h"
#include "util/system/log.h"
#include "util/system/path.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

// The picture file as a 32-bit image, chosen by its extension, which
// `charge` is asked to hold (its bytes) before it is made; null (logged by
// the loader or the charge) when it cannot be read or is refused.
cRefPtr<cImage> pictureRead(const std::string& name, const std::function<bool(uint64_t)>& charge) {
  // The extension alone picks the decoder; a PNG file named .jpg goes to LoadJPEG.
  const std::string extension = pathExtension(name.c_str());
  const auto is = [&](const char* e) { return strcasecmp(extension.c_str(), e) == 0; };
  // The loader is handed a bare pointer to the file, so this reference is declared first and thus
  // outlives it.
  cRefPtr<cFile> file = cFileManager::instance()->open(name.c_str(), cStore::eOpenRead, 0);
  if (!file) return nullptr;
  std::unique_ptr<cLoadImage> loader;
  if (is("bmp")) loader.reset(new LoadBMP(file.get()));
  else if (is("tga")) loader.reset(new LoadTGA(file.get()));
  else if (is("jpg") || is("jpeg")) loader.reset(new LoadJPEG(file.get()));
  else if (is("png")) loader.reset(new LoadPNG(file.get()));
  else return nullptr;
  if (!loader->pixels()) return nullptr;
  const Base::cBounds2<int> rect({0, 0}, {loader->width(), loader->height()});
  // Negative sizes count as 0, since casting -1 to unsigned would ask for over four billion pixels
  // a side. The charge is for the 32-bit image even when the source has 24 bits.
  if (!charge(cPixelFormat::levelBytes(ePixelFormatB8G8R8A8, unsigned(std::max(loader->width(), 0)),
                                       unsigned(std::max(loader->height(), 0)))))
    return nullptr;
  cRefPtr<cImage> image;
  cImageMemory::create(image, ePixelFormatB8G8R8A8, rect);
  if (!image) return nullptr;
  // A 24-bit source is converted here into the 32-bit image, so the caller gets one format
  // whatever the file held.
  image->raster(0, 0).rowsWrite(loader->is32() ? ePixelFormatB8G8R8A8 : ePixelFormatB8G8R8, loader->pixels(), rect,
                                int(loader->rowStride()), cPixelFormat::eChannelR | cPixelFormat::eChannelG | cPixelFormat::eChannelB | cPixelFormat::eChannelA);
  return image;
}

}  // namespace

// ---------------------------------------------------------------------------
// cNodePopup

cComponentDescription cNodePopup::description_("Popup", &cNode::description_, &createInstance<cNodePopup>, nullptr);

cNodePopup::cNodePopup() = default;

cNodePopup::cNodePopup(const std::string& imageFile, bool flag) : cNode(imageFile.c_str()), flag_(flag) {
  material_ = new cMaterial("", "SolidTexture");
  cFileManager* files = cFileManager::instance();
  // For "art/logo.png" the fallback is "logo.png". Whether that one exists is not checked here; a
  // miss shows when pictureRead cannot open it.
  picture_ = files->exists(imageFile.c_str())
                 ? imageFile
                 : Util::pathName(imageFile.c_str()) + "." + Util::pathExtension(imageFile.c_str());
  // The picture reaches the effect as the material's "tBAS" texture. The
  // decoded picture is charged while the popup holds it; a texture refused
  // (charged too) lets it go, and nothing is shown.
  const auto charge = [this](uint64_t bytes) { return madeCharge(pictureCharge_, bytes, "Popup picture"); };
  cRefPtr<cImage> image = pictureRead(picture_, charge);
  cRefPtr<cTextureBitmap> texture(image ? new cTextureBitmap(picture_.c_str()) : nullptr);
  if (texture) {
    cImageRaster& raster = image->raster(0, 0);
    texture->formatSet(cTexture::eKind2D, image->pixelFormat(), unsigned(raster.width()), unsigned(raster.height()), 0);
    // A width still 0 after formatSet means the texture was refused; dropping it here sends
    // control to the failure branch below.
    if (!texture->width()) texture.reset();
  }
  if (texture) {
    texture->bitmapSet(image);
    if (cRefPtr<cValue> value = material_->attributeCreate("tBAS", kValueRef))
      value->set(cRefPtr<cRefCount>(texture.get()));
  } else {
    // The image goes before its charge, so the bytes are freed before they stop being counted.
    image.reset();
    pictureCharge_.release();
    logError("Popup: cannot show the picture \"%s\"\n", picture_.c_str());
  }
  enabledSet(true);
  flags_ |= eFlagBoundsChanged;
  // Unbounded: no visibility test culls it.
  constexpr float kMax = 3.4028235e38f;
  bounds_ = Base::cBounds3<float>(Base::cVector3<float>(-kMax, -kMax, -kMax), Base::cVector3<float>(kMax, kMax, kMax));
}

cNodePopup::~cNodePopup() = default;

void cNodePopup::restore(Renderer::cRenderer* renderer) {
  // A popup made by type name has no material, hence the test.
  if (material_) material_->validate(renderer);
}

uint32_t cNodePopup::layerMask() const { return kLayerMask; }

// ---------------------------------------------------------------------------
// cNodeWatermark

cComponentDescription cNodeWatermark::description_("Watermark", &cNode::description_,
                                                   &createInstance<cNodeWatermark>, nullptr);

cNodeWatermark::cNodeWatermark(const char* name) : cNode(name) {
  material_ = new cMaterial("Overlay", "UserInterface");
  enabledSet(true);
  flags_ |= eFlagBoundsChanged;
}

cNodeWatermark::~cNodeWatermark() = default;

void cNodeWatermark::restore(Renderer::cRenderer* renderer) {
  if (material_) material_->validate(renderer);
}

uint32_t cNodeWatermark::layerMask() const { return kLayerMask; }

}  // namespace Tarnwick::Scene
