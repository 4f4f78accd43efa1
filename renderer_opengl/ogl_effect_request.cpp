// The renderer's effects: requests answered from the cache of compiled
// effects or compiled once, up to a bound, effect files read through the
// file manager, the cache let go of what the scene taken does not use, and
// the cached effects saved to a stream and restored from one.
#include <algorithm>
#include <cinttypes>
#include <cstdint>

#include "renderer_opengl/effect_preprocess.h"
#include "renderer_opengl/ogl_effect_cgfx.h"
#include "renderer_opengl/ogl_effect_standard.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

namespace {

// Generated effect text starts with this mark; anything else names a file.
constexpr char kGeneratedMark[] = "//CGFX";

// What a material draws with when its own effect is refused.
constexpr char kFallbackEffect[] = "Standard";

// The effect file `name`.fx compiled with `defines`; null when it cannot be
// read or does not compile. Names come from scene data: one that could
// leave the search paths is refused before any file is touched.
cRefPtr<cEffect> effectLoad(cOGL* renderer, const std::string& name, const std::vector<std::string>& defines) {
  if (!effectNameAllowed(name)) {
    Util::logError("Effect '%s' refused: names stay inside the search paths\n", name.c_str());
    return nullptr;
  }
  std::string text;
  if (!Util::cFileManager::instance()->textRead(name.c_str(), "fx", text)) return nullptr;
  return effectCompile(renderer, text, name, defines);
}

}  // namespace

std::string cOGL::effectKey(const std::string& nameOrSource, const std::vector<std::string>& defines) {
  // Generated text carries its defines in the text itself.
  if (nameOrSource.compare(0, sizeof kGeneratedMark - 1, kGeneratedMark) == 0) return nameOrSource;
  std::string key = nameOrSource == "VEXA_StandardSpec" ? "Standard" : nameOrSource;
  for (const std::string& define : defines) key += ":" + define;
  return key;
}

void cOGL::effect(cRefPtr<cEffect>& out, const std::string& nameOrSource, const std::vector<std::string>& defines) {
  out = nullptr;
  const bool generated = nameOrSource.compare(0, sizeof kGeneratedMark - 1, kGeneratedMark) == 0;
  const std::string key = effectKey(nameOrSource, defines);
  if (const auto hit = effects_.find(key); hit != effects_.end()) {
    out = hit->second;
    return;
  }
  // Past the bound, what nothing uses goes first; what is asked for then
  // is refused, and "Standard", which the refused draw with, is always
  // made.
  if (key != kFallbackEffect && effects_.size() - effectsPersistent_ >= effectsMax_) {
    effectsUnusedDrop();
    if (effects_.size() - effectsPersistent_ >= effectsMax_) {
      effectRefused(out, generated ? "generated" : key);
      return;
    }
  }
  // A failure is not cached: the same request tries again.
  out = generated ? effectCompile(this, nameOrSource, "cgfx", {})
                  : effectLoad(this, nameOrSource == "VEXA_StandardSpec" ? "Standard" : nameOrSource, defines);
  if (out) effects_.emplace(key, out);
}

void cOGL::effectRefused(cRefPtr<cEffect>& out, const std::string& name) {
  ++effectsRefused_;
  if ((effectsRefused_ & (effectsRefused_ - 1)) == 0)
    Util::logError("Effect '%s' not compiled: the scene has %zu effects compiled, the most it may have; its "
                   "material draws with %s (%" PRIu64 " effects refused since the scene was taken)\n",
                   name.c_str(), effects_.size() - effectsPersistent_, kFallbackEffect, effectsRefused_);
  effect(out, kFallbackEffect, {});
}

void cOGL::effectsUnusedDrop() {
  // The cache's reference is the last one on an effect no material holds.
  // Restored effects stay whoever holds them: they are what effectsSave
  // writes.
  std::vector<int> gone;
  effectsGoing_ = &gone;
  std::erase_if(effects_, [](const auto& entry) {
    auto* effect = static_cast<cOGLEffect*>(entry.second.get());
    return effect->count() == 1 && !effect->isPersistent() && !effect->sceneNamed();
  });
  effectsGoing_ = nullptr;
  // A scene of many meshes may be open: one walk over its vertex buffers
  // for all the effects that went, not one each.
  if (gone.empty()) return;
  std::sort(gone.begin(), gone.end());
  vertexBuffers_.forEach([&gone](cOGLResource* buffer) { buffer->effectsGone(gone); });
}

void cOGL::effectsUnusedRelease(const std::vector<Renderer::tEffectRequest>& kept) {
  // Only what the scene taken asks for is kept while nothing uses it.
  for (const auto& [key, effect] : effects_) static_cast<cOGLEffect*>(effect.get())->sceneNamedSet(false);
  for (const Renderer::tEffectRequest& request : kept)
    if (const auto hit = effects_.find(effectKey(request.nameOrSource, request.defines)); hit != effects_.end())
      static_cast<cOGLEffect*>(hit->second.get())->sceneNamedSet(true);
  effectsRefused_ = 0;
  effectsUnusedDrop();
}

void cOGL::effectsSave(Util::cStream& stream) {
  uint32_t count = 0;
  for (const auto& [key, effect] : effects_) count += static_cast<cOGLEffect*>(effect.get())->isPersistent();
  stream.serialize(count);
  for (const auto& [key, effect] : effects_)
    if (auto* own = static_cast<cOGLEffect*>(effect.get()); own->isPersistent()) own->serialize(stream);
}

void cOGL::effectsRestore(Util::cStream& stream) {
  uint32_t count = 0;
  uint32_t read = 0;
  // The stream is outside input: damage ends the restore, and the effects
  // read in full before it stay.
  try {
    stream.serialize(count);
    for (; read < count; ++read) {
      cRefPtr<cOGLEffectStandard> effect(new cOGLEffectStandard(this, ""));
      effect->serialize(stream);
      cRefPtr<cEffect>& slot = effects_[effect->name()];
      const bool wasPersistent = slot && static_cast<cOGLEffect*>(slot.get())->isPersistent();
      slot = effect;
      effectsPersistent_ += size_t(effect->isPersistent()) - size_t(wasPersistent);
    }
  } catch (const Util::cFileException&) {
    Util::logError("Effects restore: damaged stream after %u of %u effects\n", read, count);
  }
}

}  // namespace Tarnwick::Renderer_OpenGL
