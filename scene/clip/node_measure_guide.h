// The tape of a distance measure: a node under World that queues itself in
// the layer of its line material and, when drawn, has its measure draw the
// line and the length in the node's line colour.
#pragma once

#include "scene/core/node.h"
#include "util/math/colour.h"

namespace Tarnwick::Util {
class cValue;
}

namespace Tarnwick::Scene {

class cMaterial;
class cMeasureDistance;

class cNodeMeasureGuide : public cNode {
  TW_COMPONENT(cNodeMeasureGuide)

 public:
  enum : int { eAttrMaterial, eAttrMeasure, eAttrLineCol };

  // Dark red: (0.5, 0, 0, 1) in bytes.
  static const Base::cColour kLineDim;
  // Red: (1, 0, 0, 1).
  static const Base::cColour kLineActive;

  // Makes the material "LineMeasureGuide" (effect "LineGuide") with its
  // colour parameter "clipColour".
  explicit cNodeMeasureGuide(const char* name = nullptr);

  // The node part, the material, the measure, the line colour.
  Util::cStream& serialize(Util::cStream& stream) override;
  void namedVisit(const std::function<void(Util::cComponent*)>& visit) const override;
  // BackToFront.
  uint32_t layerMask() const override;
  // One item at the node's world position, once the material has an
  // effect; nothing without a measure.
  void render(cRenderContext* context, bool fullyInside) override;
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;

  cRefPtr<cMaterial> material() const;
  // The measure is not counted: it owns its tape, and clears this link
  // when it goes.
  cRefPtr<cMeasureDistance> measure() const;
  void measureSet(const cRefPtr<cMeasureDistance>& measure);
  cMeasureDistance* measurePointer() const { return measure_; }
  Base::cColour lineCol() const { return lineCol_; }
  void lineColSet(Base::cColour colour);

  static Util::tAttributeTable attributeTable();

 private:
  friend class cMeasureDistance;

  cRefPtr<cMaterial> material_;
  cMeasureDistance* measure_ = nullptr;
  Base::cColour lineCol_;
  cRefPtr<Util::cValue> clipColour_;
};

}  // namespace Tarnwick::Scene
