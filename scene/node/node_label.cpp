/*
 * Shows a text at the first of a set of highlighted target nodes. Choosing targets copies the
 * first one's placing and bounds into the label, so a target that moves later is not followed
 * until the targets are set again. The text is drawn into a texture that the label's material
 * samples. While there are targets, render adds one item, and draw puts a rectangle at an anchor
 * worked out from the copied bounds.
 */
#include "scene/node/node_label.h"

#include "scene/material/material.h"
#include "scene/material/texture_text.h"
#include "scene/render/render_context.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cBounds2;
using Base::cMatrix4;
using Base::cVector2;
using Base::cVector3;

tAttributeTable cNodeLabel::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("labelMaterial", &cNodeLabel::labelMaterial, &cNodeLabel::labelMaterialSet),
      attributeDescriptionCreate("labelTexture", &cNodeLabel::labelTexture, &cNodeLabel::labelTextureSet),
      attributeDescriptionCreate<1>("label", &cNodeLabel::label, &cNodeLabel::labelSet),
  };
  return table.entries();
}

cComponentDescription cNodeLabel::description_("Label", &cNode::description_, &createInstance<cNodeLabel>,
                                               &cNodeLabel::attributeTable, 1);

cNodeLabel::cNodeLabel(const char* name)
    : cNode(name),
      labelMaterial_(new cMaterial("CursorLabel", "Label")),
      labelTexture_(new cTextureText("CursorText", 500, 512, "Arial", 20)) {
  // The material shares the text texture, so redrawing the text needs no change to the material.
  if (cRefPtr<cValue> map = labelMaterial_->attributeCreate("ColourMap", kValueRef))
    map->set(cRefPtr<cRefCount>(labelTexture_));
}

cNodeLabel::~cNodeLabel() = default;

cRefPtr<cMaterial> cNodeLabel::labelMaterial() const { return labelMaterial_; }

void cNodeLabel::labelMaterialSet(const cRefPtr<cMaterial>& material) {
  labelMaterial_ = material;
  notify(&description_, eAttrLabelMaterial);
}

cRefPtr<cTextureText> cNodeLabel::labelTexture() const { return labelTexture_; }

void cNodeLabel::labelTextureSet(const cRefPtr<cTextureText>& texture) {
  labelTexture_ = texture;
  notify(&description_, eAttrLabelTexture);
}

void cNodeLabel::labelSet(const std::string& label) {
  // The text is kept even without a texture, and observers hear of it before the texture is
  // redrawn.
  label_ = label;
  notify(&description_, eAttrLabel);
  if (!labelTexture_) return;
  // Redraws the texture.
  labelTexture_->textSet(label);
}

void cNodeLabel::targetsSet(const std::vector<cRefPtr<cNode>>& targets) {
  // The old highlights go off before the new ones come on, so a node in both lists ends
  // highlighted. The argument must not be targets_ itself, which is emptied before it is read.
  for (const cRefPtr<cNode>& target : targets_)
    if (target) target->highlightSet(false);
  // The label holds its targets: the label itself, or a node it lies below,
  // would hold the label in turn, and neither would ever go. Such a target
  // is left out.
  targets_.clear();
  for (const cRefPtr<cNode>& target : targets) {
    bool holdsLabel = false;
    // Walks from the label up to the root. For a label below A, itself below B, the targets A, B
    // and the label are dropped, and a sibling C stays. Null entries match nothing and stay in the
    // list, hence the null tests around them.
    for (const cNode* node = this; node && !holdsLabel; node = node->parentPointer()) holdsLabel = node == target.get();
    if (!holdsLabel) targets_.push_back(target);
  }
  if (!targets_.empty() && targets_[0]) {
    // The first remaining target's world transform becomes the label's own transform, which puts
    // the label over the target when its parent adds no transform.
    transformSet(targets_[0]->worldTransform());
    bounds_ = targets_[0]->bounds();
    flags_ |= eFlagBoundsChanged;
  }
  for (const cRefPtr<cNode>& target : targets_)
    if (target) target->highlightSet(true);
}

cStream& cNodeLabel::serialize(cStream& stream) {
  cNode::serialize(stream);
  // Only the text is added to what the base node stores; targets, material and texture are not.
  return stream.serialize(label_);
}

void cNodeLabel::render(cRenderContext* context, bool) {
  if (targets_.empty() || !labelMaterial_) return;
  Renderer::cRenderer* renderer = context->renderer();
  if (labelTexture_ && !labelTexture_->buffer()) labelTexture_->validate(renderer);
  if (!labelMaterial_->effect()) labelMaterial_->validate(renderer);
  if (labelMaterial_->effect()) context->itemAdd(labelMaterial_.get(), worldPosition(), this, 0);
}

cVector3<float> cNodeLabel::anchor() const {
  // The middle of the bounds in x and z, three tenths of the way up in y: bounds from (-1, 0, -1)
  // to (3, 2, 1) give (1, 0.6, 0).
  return cVector3<float>((bounds_.min.x + bounds_.max.x) / 2.0f, bounds_.min.y + (bounds_.max.y - bounds_.min.y) * 0.3f,
                         (bounds_.min.z + bounds_.max.z) / 2.0f);
}

void cNodeLabel::draw(cRenderContext* context, tRenderItem*, unsigned, int pass) {
  Renderer::cRenderer* renderer = context->renderer();
  const cVector3<float> at = anchor();
  // The anchor is in the label's own frame, so its translation stands on the left and acts before
  // the world transform.
  renderer->worldSet(cMatrix4<float>::translation(at.x, at.y, at.z) * worldTransform_, 0);
  // The effect hangs the rectangle below the anchor in screen space.
  renderer->rectDraw(cBounds2<float>(cVector2<float>(-0.5f, 0.0f), cVector2<float>(0.5f, -1.0f)), 0.0f, pass);
}

}  // namespace Tarnwick::Scene
