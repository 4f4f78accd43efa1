// The material defaults: the scene component, one per scene, that holds the
// textures which stand in for the texture parameters effects commonly
// declare (a flat normal map and a white map) where a material has none of
// its own, and the effect-cache console
// commands:
//   effectsdump <file>      effects are not saved: logs that nothing was written
//   effectsrestore <file>   opens the file as a loading stream; loads nothing
#pragma once

#include <map>
#include <string>

#include "scene/core/scene_component.h"
#include "util/event/builtin.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

class cTexture;

class cMaterialDefaults : public cSceneComponent {
  TW_COMPONENT(cMaterialDefaults)

 public:
  // The two textures (which join the current scene's texture registry),
  // the map and the Void fallback.
  cMaterialDefaults();
  ~cMaterialDefaults() override;

  // Restores both textures afresh and fills each buffer with its one
  // pixel.
  void restore(Renderer::cRenderer* renderer) override;

  const cRefPtr<cTexture>& normalTexture() const { return normalTexture_; }
  const cRefPtr<cTexture>& whiteTexture() const { return whiteTexture_; }
  // "NormalMap" to the normal texture; "DiffuseMap", "GlossMap",
  // "SelfIlluminationMap" and "SpecularMap" to the white one, each as a Ref
  // value.
  const std::map<std::string, cRefPtr<Util::cValue>>& defaults() const { return defaults_; }
  // The default for an effect parameter's semantic, its name compared in
  // any case; null where there is none. A material binds it to each
  // parameter it has no value of its own for.
  cRefPtr<Util::cValue> standIn(const char* semantic) const;
  const cRefPtr<Util::cValue>& fallback() const { return fallback_; }

 private:
  cRefPtr<cTexture> normalTexture_;
  cRefPtr<cTexture> whiteTexture_;
  std::map<std::string, cRefPtr<Util::cValue>> defaults_;
  cRefPtr<Util::cValue> fallback_;
};

// The commands, made on first call (the application registers them with
// its other commands).
Util::cActionBuiltin* commandEffectsDump();
Util::cActionBuiltin* commandEffectsRestore();
void registerEffectCommands();

}  // namespace Tarnwick::Scene
