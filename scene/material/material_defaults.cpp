#include "scene/material/material_defaults.h"

#include <cstdint>
#include <memory>

#include "scene/material/texture.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/renderer/renderer.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/base/text.h"

namespace Tarnwick::Scene {

using namespace Util;

// No create function: scene files never make one, each scene makes its own.
cComponentDescription cMaterialDefaults::description_("MaterialDefaults", &cSceneComponent::description_, nullptr,
                                                      nullptr);

cMaterialDefaults::cMaterialDefaults() : cSceneComponent(nullptr) {
  normalTexture_ = new cTexture;
  whiteTexture_ = new cTexture;
  // One pixel each, which restore fills.
  for (cTexture* texture : {normalTexture_.get(), whiteTexture_.get()})
    texture->formatSet(cTexture::eKind2D, ePixelFormatR8G8B8A8, 1, 1, 0);
  const auto refTo = [](const cRefPtr<cTexture>& texture) {
    return cValueOf<kValueRef>::create(cRefPtr<cSerializable>(texture.get()));
  };
  defaults_.emplace("NormalMap", refTo(normalTexture_));
  for (const char* name : {"DiffuseMap", "GlossMap", "SelfIlluminationMap", "SpecularMap"})
    defaults_.emplace(name, refTo(whiteTexture_));
  fallback_ = cValueOf<kValueVoid>::create();
}

cMaterialDefaults::~cMaterialDefaults() {
  fallback_.reset();
  defaults_.clear();
  normalTexture_.reset();
  whiteTexture_.reset();
}

cRefPtr<cValue> cMaterialDefaults::standIn(const char* semantic) const {
  if (!semantic) return nullptr;
  for (const auto& [name, value] : defaults_)
    if (asciiEqualNoCase(name, semantic)) return value;
  return nullptr;
}

void cMaterialDefaults::restore(Renderer::cRenderer* renderer) {
  // A flat normal (0.5, 0.5, 1) and white, both with alpha 0.
  uint8_t normal[4] = {128, 128, 255, 0};
  uint8_t white[4] = {255, 255, 255, 0};
  const std::pair<cTexture*, uint8_t*> fills[] = {{normalTexture_.get(), normal}, {whiteTexture_.get(), white}};
  for (const auto& [texture, pixel] : fills) {
    cRefPtr<cImage> image;
    cImageMemory::createWrapping(image, ePixelFormatR8G8B8A8, Base::cBounds2<int>({0, 0}, {1, 1}), pixel);
    texture->invalidate(renderer);
    texture->validate(renderer);
    if (texture->buffer() && image) texture->buffer()->fill(image);
  }
}

// ---- commands ----

namespace {

// Argument 0 as text; false when it is missing or does not convert.
bool fileArgument(const cContext& context, std::string& file) {
  const cRefPtr<cValue> value = context.argument(0);
  return value && value->typeId() != kValueVoid && value->get(file);
}

void effectsDumpCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  std::string file;
  if (!fileArgument(*context, file)) {
    context->errorSet("Expected <file>");
    return;
  }
  // Effects have no saved form: opening the file to write it would only
  // empty it, so it is left as it is.
  logError("Warning: effectsdump: nothing was written to \"%s\": effects have no saved form\n", file.c_str());
}

void effectsRestoreCommand(cRefPtr<cContext>& context, cEvent*) {
  if (!context) return;
  std::string file;
  if (!fileArgument(*context, file)) {
    context->errorSet("Expected <file>");
    return;
  }
  cRefPtr<cFile> opened = cFileManager::instance()->open(file.c_str(), cStore::eOpenRead, 0);
  if (!opened) return;
  // Nothing is read from it: a loading stream comes and goes.
  std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, opened.get()));
}

}  // namespace

cActionBuiltin* commandEffectsDump() {
  static cActionBuiltin command("effectsdump", "Save current effects to file", &effectsDumpCommand);
  return &command;
}

cActionBuiltin* commandEffectsRestore() {
  static cActionBuiltin command("effectsrestore", "Load cached effects", &effectsRestoreCommand);
  return &command;
}

void registerEffectCommands() {
  commandEffectsDump();
  commandEffectsRestore();
}

}  // namespace Tarnwick::Scene
