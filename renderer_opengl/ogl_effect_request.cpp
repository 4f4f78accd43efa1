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
#include "platform/system/process.h"
#include "util/base/format.h"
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

void cOGL::effect(cRefPtr<cEffect>& out, const std::string& nameOrSource, const std::vector<std::string>& defines,
                  Renderer::tEffectPayment* payment) {
  out = nullptr;
  if (payment) payment->refused = false;
  const bool generated = nameOrSource.compare(0, sizeof kGeneratedMark - 1, kGeneratedMark) == 0;
  const std::string key = effectKey(nameOrSource, defines);
  if (const auto hit = effects_.find(key); hit != effects_.end()) {
    static_cast<cOGLEffect*>(hit->second.get())->handedOutSet(effectsClock_);
    out = hit->second;
    return;
  }
  // The viewer's own effects are never refused and count for no scene;
  // "Standard", which the refused draw with, is always made.
  if (!payment || key == kFallbackEffect) {
    out = effectMake(nameOrSource, defines, generated, false);
    if (out) {
      static_cast<cOGLEffect*>(out.get())->handedOutSet(effectsClock_);
      effects_.emplace(key, out);
    }
    return;
  }
  const std::string name = generated ? "generated" : key;
  // Past the bound, what nothing has used for a while goes first; what is
  // asked for then is refused.
  if (effectsScene_ >= effectsMax_ && (!effectsUnusedDrop(true) || effectsScene_ >= effectsMax_))
    return effectRefused(out, name, *payment,
                         Util::formatString("the scene has %zu effects compiled, the most it may have", effectsScene_));
  // What the effect will hold is charged before the driver is asked for
  // it: a driver short of memory may fail where it cannot say so. Where the
  // process's address space is limited, what the viewer maps besides its
  // content (the driver's threads and their heaps, its compiler) may take
  // most of it: a scene's effect is compiled only while its cost and a
  // reserve for drawing still fit.
  const uint64_t cost = effectCost();
  static const uint64_t addressLimit = Platform::memoryLimits().addressSpace;
  if (addressLimit != UINT64_MAX) {
    const uint64_t mapped = Platform::memoryInUse().addressSpace;
    const uint64_t reserve = std::max(addressLimit / 8, kEffectAddressReserve);
    if (mapped + cost + reserve > addressLimit)
      return effectRefused(out, name, *payment,
                           Util::formatString("the process has mapped %" PRIu64 " of the %" PRIu64
                                              " bytes of address space it may (%zu effects compiled)",
                                              mapped, addressLimit, effectsScene_));
  }
  cRefPtr<Util::cRefCount> charge;
  if (payment->charge) {
    charge = payment->charge(cost);
    if (!charge && effectsUnusedDrop(true)) charge = payment->charge(cost);
    if (!charge)
      return effectRefused(out, name, *payment,
                           Util::formatString("its %" PRIu64 " bytes pass what the scene may still hold (%zu effects "
                                              "compiled)",
                                              cost, effectsScene_));
  }
  // A failure is not cached: the same request tries again, and what it was
  // charged is given back.
  out = effectMake(nameOrSource, defines, generated, true);
  if (!out) return;
  auto* made = static_cast<cOGLEffect*>(out.get());
  made->chargeHold(std::move(charge));
  made->handedOutSet(effectsClock_);
  effects_.emplace(key, out);
  ++effectsScene_;
}

cRefPtr<cEffect> cOGL::effectMake(const std::string& nameOrSource, const std::vector<std::string>& defines,
                                  bool generated, bool forScene) {
  // The scene's first compiles, after the viewer's own have seen the
  // driver's compiler started.
  const bool sampling = forScene && effectCostSamples_ < kEffectCostSamples;
  const Platform::tMemoryInUse before = sampling ? Platform::memoryInUse() : Platform::tMemoryInUse{};
  cRefPtr<cEffect> made = generated ? effectCompile(this, nameOrSource, "cgfx", {})
                                    : effectLoad(this, nameOrSource == "VEXA_StandardSpec" ? "Standard" : nameOrSource,
                                                 defines);
  if (!made) return nullptr;
  ++effectsCompiled_;
  if (sampling) {
    const Platform::tMemoryInUse after = Platform::memoryInUse();
    effectCostAddress_ += after.addressSpace > before.addressSpace ? after.addressSpace - before.addressSpace : 0;
    effectCostResident_ += after.resident > before.resident ? after.resident - before.resident : 0;
    ++effectCostSamples_;
  }
  return made;
}

uint64_t cOGL::effectCost() const {
  if (effectCostSamples_ < kEffectCostSamples) return kEffectCostDefault;
  // Growth is counted, not what went meanwhile: the figure errs high.
  const uint64_t measured = std::max(effectCostAddress_, effectCostResident_) / effectCostSamples_;
  return std::clamp(measured, kEffectCostLeast, kEffectCostMost);
}

void cOGL::effectRefused(cRefPtr<cEffect>& out, const std::string& name, Renderer::tEffectPayment& payment,
                         const std::string& reason) {
  if (Util::logThinned(++effectsRefused_))
    Util::logError("Effect '%s' not compiled: %s; its material draws with %s (%" PRIu64
                   " effects refused since the scene was taken)\n",
                   name.c_str(), reason.c_str(), kFallbackEffect, effectsRefused_);
  effect(out, kFallbackEffect, {});
  payment.refused = true;
}

bool cOGL::effectsUnusedDrop(bool idleOnly) {
  if (idleOnly && effectsDropFruitless_ == effectsClock_) return false;
  // The cache's reference is the last one on an effect no material holds.
  // Restored effects stay whoever holds them: they are what effectsSave
  // writes.
  std::vector<int> gone;
  size_t sceneGone = 0;
  effectsGoing_ = &gone;
  std::erase_if(effects_, [&](const auto& entry) {
    auto* effect = static_cast<cOGLEffect*>(entry.second.get());
    if (effect->count() != 1 || effect->isPersistent() || effect->sceneNamed()) return false;
    if (idleOnly && effectsClock_ - effect->handedOut() < kEffectsIdleFrames) return false;
    sceneGone += effect->forScene();
    return true;
  });
  effectsGoing_ = nullptr;
  effectsScene_ -= sceneGone;
  // A scene of many meshes may be open: one walk over its vertex buffers
  // for all the effects that went, not one each.
  if (gone.empty()) {
    if (idleOnly) effectsDropFruitless_ = effectsClock_;
    return false;
  }
  std::sort(gone.begin(), gone.end());
  vertexBuffers_.forEach([&gone](cOGLResource* buffer) { buffer->effectsGone(gone); });
  return true;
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
      if (slot && static_cast<cOGLEffect*>(slot.get())->forScene()) --effectsScene_;
      slot = effect;
    }
  } catch (const Util::cFileException&) {
    Util::logError("Effects restore: damaged stream after %u of %u effects\n", read, count);
  }
}

}  // namespace Tarnwick::Renderer_OpenGL
