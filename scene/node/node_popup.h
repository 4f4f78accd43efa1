// Popups and watermarks: nodes that keep a screen-overlay material ready for
// the renderer and draw nothing themselves. A view shows one popup, a
// picture over everything else, through its "overlay" attribute.
#pragma once

#include <string>

#include "scene/core/node.h"

namespace Tarnwick::Scene {

class cMaterial;

class cNodePopup : public cNode {
  TW_COMPONENT(cNodePopup)

 public:
  // The Front layer.
  static constexpr uint32_t kLayerMask = 256;

  // As made by type name: no name, no material.
  cNodePopup();
  // Named after the picture file, with a "SolidTexture" material showing
  // the picture as its "tBAS" texture. The picture is the file of that name
  // when the file manager has one, else the file of its bare name and
  // extension. Enabled, and never culled.
  cNodePopup(const std::string& imageFile, bool flag);
  ~cNodePopup() override;

  // Validates the material, when there is one.
  void restore(Renderer::cRenderer* renderer) override;
  uint32_t layerMask() const override;

  const cRefPtr<cMaterial>& material() const { return material_; }
  // The picture file the popup shows.
  const std::string& picture() const { return picture_; }
  bool flag() const { return flag_; }

 private:
  cRefPtr<cMaterial> material_;
  bool flag_ = false;
  std::string picture_;
  // What the decoded picture its texture shows was charged.
  Util::cCharge pictureCharge_;
};

class cNodeWatermark : public cNode {
  TW_COMPONENT(cNodeWatermark)

 public:
  static constexpr uint32_t kLayerMask = 256;

  // Enabled, with the material "Overlay" of the "UserInterface" effect.
  explicit cNodeWatermark(const char* name = nullptr);
  ~cNodeWatermark() override;

  void restore(Renderer::cRenderer* renderer) override;
  uint32_t layerMask() const override;

  const cRefPtr<cMaterial>& material() const { return material_; }

 private:
  cRefPtr<cMaterial> material_;
};

}  // namespace Tarnwick::Scene
