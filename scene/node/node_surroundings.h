// The surroundings of the viewer's default scene: a sky-and-ground dome
// behind everything and an endless ground grid.
//
// Each node owns a material of its own support effect ("Background",
// "Grid"), feeds the effect parameters it owns from its attributes when it
// draws, and draws one primitive: the background a box that its effect
// treats as directions, the grid one quad that its effect stretches over
// the ground. Both start enabled, with unbounded local bounds.
#pragma once

#include "scene/core/node.h"
#include "util/math/colour.h"
#include "util/math/vector.h"

namespace Tarnwick::Scene {

class cMaterial;
class cParameterValueBase;

class cNodeBackground : public cNode {
  TW_COMPONENT(cNodeBackground)

 public:
  // The Back render layer.
  static constexpr uint32_t kLayerMask = 0x1;
  // Bounds of the node and of the drawn box.
  static constexpr float kExtent = 1e10f;
  // Sort distance of its item.
  static constexpr float kDistance = 1000.0f;

  enum : int { eAttrSky, eAttrSkyHorizon, eAttrGround, eAttrGroundHorizon, eAttrHasGradient, eAttrHasGround };

  explicit cNodeBackground(const char* name = nullptr);
  ~cNodeBackground() override;

  // The node part, the four colours, the two switches, the material.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override { return kLayerMask; }
  void render(cRenderContext* context, bool fullyInside) override;
  // Feeds the four colour parameters (all the ground colour under the
  // view's fog) and draws the box.
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;

  Base::cColour sky() const { return sky_; }
  void skySet(Base::cColour colour);
  Base::cColour skyHorizon() const { return skyHorizon_; }
  void skyHorizonSet(Base::cColour colour);
  Base::cColour ground() const { return ground_; }
  void groundSet(Base::cColour colour);
  Base::cColour groundHorizon() const { return groundHorizon_; }
  void groundHorizonSet(Base::cColour colour);
  // Without a gradient the horizon colours are not used; without ground
  // the lower half repeats the sky.
  bool hasGradient() const { return hasGradient_; }
  void hasGradientSet(bool has);
  bool hasGround() const { return hasGround_; }
  void hasGroundSet(bool has);
  cRefPtr<cMaterial> material() const;

  static Util::tAttributeTable attributeTable();

 private:
  // The material's four colour parameters, made when missing.
  void parametersBind();

  Base::cColour sky_;
  Base::cColour skyHorizon_;
  Base::cColour ground_;
  Base::cColour groundHorizon_;
  bool hasGradient_ = true;
  bool hasGround_ = true;
  cRefPtr<cMaterial> material_;
  cRefPtr<cParameterValueBase> skyParameter_;
  cRefPtr<cParameterValueBase> skyHorizonParameter_;
  cRefPtr<cParameterValueBase> groundParameter_;
  cRefPtr<cParameterValueBase> groundHorizonParameter_;
};

class cNodeGrid : public cNode {
  TW_COMPONENT(cNodeGrid)

 public:
  // The Grid render layer.
  static constexpr uint32_t kLayerMask = 0x4;
  static constexpr float kExtent = 1e10f;
  static constexpr float kDistance = 10.0f;

  enum : int { eAttrScale };

  explicit cNodeGrid(const char* name = nullptr);
  ~cNodeGrid() override;

  // The node part, then scale.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override { return kLayerMask; }
  // Sets the grid size: lines every 100 scene units, those through the
  // origin 4 pixels wide on screen, the others 2.5.
  void render(cRenderContext* context, bool fullyInside) override;
  // Feeds "GridSize" and draws the unit quad in the node's ground plane.
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;

  // Stored and settable; the drawing does not use it.
  float scale() const { return scale_; }
  void scaleSet(float scale);
  const Base::cVector4<float>& gridSize() const { return gridSize_; }
  cRefPtr<cMaterial> material() const;

  static Util::tAttributeTable attributeTable();

 private:
  cRefPtr<cMaterial> material_;
  cRefPtr<cParameterValueBase> gridSizeParameter_;
  Base::cVector4<float> gridSize_{0.0f, 0.0f, 0.0f, 0.0f};
  float scale_ = 1.0f;
};

}  // namespace Tarnwick::Scene
