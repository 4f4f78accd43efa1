/*
 * Puts a distance measure on screen as a scene node with its own line material. While a view
 * collects its items, render queues one for the material; when that item is drawn, draw sets the
 * world transform and the line colour, then has the measure issue the line and the label. A tape
 * without a measure queues nothing.
 */
#include "scene/clip/node_measure_guide.h"

#include "scene/clip/measure.h"
#include "scene/material/material.h"
#include "scene/render/render_context.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using namespace Util;

const Base::cColour cNodeMeasureGuide::kLineDim = colourToBytes(Base::cVector4<float>(0.5f, 0.0f, 0.0f, 1.0f));
const Base::cColour cNodeMeasureGuide::kLineActive = colourToBytes(Base::cVector4<float>(1.0f, 0.0f, 0.0f, 1.0f));

tAttributeTable cNodeMeasureGuide::attributeTable() {
  // Same order as the eAttr enum, whose values notify is given.
  static const cAttributeTable table{
      attributeDescriptionCreate("material", &cNodeMeasureGuide::material),
      attributeDescriptionCreate("measure", &cNodeMeasureGuide::measure, &cNodeMeasureGuide::measureSet),
      attributeDescriptionCreate<1>("lineCol", &cNodeMeasureGuide::lineCol, &cNodeMeasureGuide::lineColSet),
  };
  return table.entries();
}

cComponentDescription cNodeMeasureGuide::description_("MeasureGuide", &cNode::description_,
                                                      &createInstance<cNodeMeasureGuide>,
                                                      &cNodeMeasureGuide::attributeTable);

cNodeMeasureGuide::cNodeMeasureGuide(const char* name) : cNode(name), lineCol_(kLineDim) {
  material_ = new cMaterial("LineMeasureGuide", "LineGuide");
  clipColour_ = material_->attributeCreate("clipColour", kValueColour);
}

cStream& cNodeMeasureGuide::serialize(cStream& stream) {
  cNode::serialize(stream);
  serializeRef(stream, material_);
  // Written as a plain pointer because the measure already counts its tape; counting both ways
  // would keep the pair alive for good.
  serializePointer(stream, measure_);
  return stream.serialize(lineCol_);
}

uint32_t cNodeMeasureGuide::layerMask() const { return 64; }

void cNodeMeasureGuide::render(cRenderContext* context, bool) {
  if (!measure_ || !material_) return;
  // The effect is tested again after validate, which may leave the material without one; nothing
  // is queued then, and the next render tries again.
  if (!material_->effect()) material_->validate(context->renderer());
  if (material_->effect()) context->itemAdd(material_.get(), worldPosition(), this, 0);
}

void cNodeMeasureGuide::draw(cRenderContext* context, tRenderItem*, unsigned, int) {
  Renderer::cRenderer* renderer = context->renderer();
  renderer->worldSet(worldTransform_, 0);
  // lineColSet changes only the member, so the colour reaches the material here and must be set
  // before the measure draws.
  if (clipColour_) clipColour_->set(lineCol_);
  if (measure_) measure_->guideDraw(context->view(), renderer, 0);
}

cRefPtr<cMaterial> cNodeMeasureGuide::material() const { return material_; }

void cNodeMeasureGuide::namedVisit(const std::function<void(Util::cComponent*)>& visit) const {
  if (measure_) visit(measure_);
}

// The object carries its own count, so a counted reference can be made from the bare pointer.
cRefPtr<cMeasureDistance> cNodeMeasureGuide::measure() const { return cRefPtr<cMeasureDistance>(measure_); }

void cNodeMeasureGuide::measureSet(const cRefPtr<cMeasureDistance>& measure) {
  measure_ = measure.get();
  notify(&description_, eAttrMeasure);
}

void cNodeMeasureGuide::lineColSet(Base::cColour colour) {
  lineCol_ = colour;
  notify(&description_, eAttrLineCol);
}

}  // namespace Tarnwick::Scene
