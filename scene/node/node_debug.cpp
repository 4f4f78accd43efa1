/*
 * Implements two helper nodes for the interactive tools. The debug primitives take their points
 * from whoever fills the list, queue one item in render, and in draw turn each point into a screen
 * cross or a pair of world-space boxes. The handles load a model file while they are constructed
 * and hang a pick node under it for each geometry child. Because that file may itself contain
 * handles, the loading is guarded by a flag that all handles share.
 */
#include "scene/node/node_debug.h"

#include <string>

#include "scene/core/notifying_setter.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/render/render_context.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cBounds3;
using Base::cColour;
using Base::cVector2;
using Base::cVector3;
using Base::cVector4;

// ---- debug primitives ----

tAttributeTable cNodeDebugPrims::attributeTable() {
  // The entries follow the order of the eAttr numbers, which the setters below pass on as they
  // notify; keep the two in step.
  static const cAttributeTable table{
      attributeDescriptionCreate("material", &cNodeDebugPrims::material),
      attributeDescriptionCreate("target", &cNodeDebugPrims::target, &cNodeDebugPrims::targetSet),
      attributeDescriptionCreate("targetNode", &cNodeDebugPrims::targetNode, &cNodeDebugPrims::targetNodeSet),
      attributeDescriptionCreate<1>("picking", &cNodeDebugPrims::picking, &cNodeDebugPrims::pickingSet),
      attributeDescriptionCreate("pickedNode", &cNodeDebugPrims::pickedNode, &cNodeDebugPrims::pickedNodeSet),
      attributeDescriptionCreate("highlight", &cNodeDebugPrims::highlightIndex, &cNodeDebugPrims::highlightIndexSet),
      attributeDescriptionCreate("mBox", &cNodeDebugPrims::mBox, &cNodeDebugPrims::mBoxSet),
  };
  return table.entries();
}

cComponentDescription cNodeDebugPrims::description_("DebugPrims", &cNode::description_,
                                                    &createInstance<cNodeDebugPrims>,
                                                    &cNodeDebugPrims::attributeTable, 1);

cNodeDebugPrims::cNodeDebugPrims(const char* name) : cNode(name), material_(new cMaterial("DebugPrims", "Label")) {
  enabledSet(true);
}

cNodeDebugPrims::~cNodeDebugPrims() = default;

cRefPtr<cMaterial> cNodeDebugPrims::material() const { return material_; }
cRefPtr<cValue> cNodeDebugPrims::target() const { return target_; }
cRefPtr<cValue> cNodeDebugPrims::targetNode() const { return targetNode_; }
cRefPtr<cNode> cNodeDebugPrims::pickedNode() const { return pickedNode_; }

// The arguments are the class, the setter, its parameter type, the field and the attribute number.
// The number has to be the field's own, or listeners are told of the wrong attribute.
TW_NOTIFYING_SETTER(cNodeDebugPrims, targetSet, const cRefPtr<cValue>&, target_, eAttrTarget)
TW_NOTIFYING_SETTER(cNodeDebugPrims, targetNodeSet, const cRefPtr<cValue>&, targetNode_, eAttrTargetNode)
TW_NOTIFYING_SETTER(cNodeDebugPrims, pickingSet, bool, picking_, eAttrPicking)
TW_NOTIFYING_SETTER(cNodeDebugPrims, pickedNodeSet, const cRefPtr<cNode>&, pickedNode_, eAttrPickedNode)
TW_NOTIFYING_SETTER(cNodeDebugPrims, highlightIndexSet, int, highlight_, eAttrHighlightIndex)
TW_NOTIFYING_SETTER(cNodeDebugPrims, mBoxSet, int, mBox_, eAttrMBox)

cStream& cNodeDebugPrims::serialize(cStream& stream) {
  cNode::serialize(stream);
  serializeRef(stream, material_);
  serializeRef(stream, target_);
  serializeRef(stream, targetNode_);
  stream.serialize(picking_);
  serializeRef(stream, pickedNode_);
  return stream.serialize(highlight_).serialize(mBox_);
}

void cNodeDebugPrims::render(cRenderContext* context, bool) {
  if (points_.empty() || !enabled_ || !material_) return;
  // The effect is readied on first need, because a renderer is at hand only here and not in the
  // constructor. If that yields none, nothing is queued and the next render tries again.
  if (!material_->effect()) material_->validate(context->renderer());
  if (material_->effect()) context->itemAdd(material_.get(), worldPosition(), this, 0);
}

void cNodeDebugPrims::draw(cRenderContext* context, tRenderItem*, unsigned, int) {
  // The components run blue, green, red, alpha, hence 255 in third place for red.
  static constexpr cColour kWhite(255, 255, 255, 255);
  static constexpr cColour kRed(0, 0, 255, 255);
  static constexpr cColour kYellow(0, 255, 255, 255);
  Renderer::cRenderer* renderer = context->renderer();
  // Has to precede the loop: transformObject and projectObject take points in the node's own
  // coordinates and rely on the world matrix set here.
  renderer->worldSet(worldTransform_, 0);
  const cScene* scene = cScene::current();
  // Scales the box sizes to scene units, one unit to the metre without a current scene. With a
  // metre of 100 units the half-sizes are 25 and 5.
  const float metre = scene ? scene->metre() : 1.0f;
  for (size_t i = 0; i < points_.size(); ++i) {
    const cVector3<float>& point = points_[i];
    cVector4<float> clip;
    renderer->transformObject(clip, point);
    // Tested before projecting, since a point behind the eye would still project to some place on
    // the screen and show a false cross.
    if (clip.z < 0.0f) continue;
    // Boxes have fixed colours, so the highlight index has no effect in this mode.
    if (mBox_) {
      // The boxes are drawn in world space, around where the point lies.
      const cVector4<float> w = cVector4<float>(point, 1.0f) * worldTransform_;
      const cVector3<float> centre(w.x, w.y, w.z);
      const float outer = kBoxOuter * metre, inner = kBoxInner * metre;
      renderer->boxWireDrawWorld(cBounds3<float>(centre - cVector3<float>(outer, outer, outer),
                                                 centre + cVector3<float>(outer, outer, outer)),
                                 kRed, false);
      renderer->boxWireDrawWorld(cBounds3<float>(centre - cVector3<float>(inner, inner, inner),
                                                 centre + cVector3<float>(inner, inner, inner)),
                                 kYellow, true);
      continue;
    }
    // The index starts at 0, so the first point is red unless another is chosen; a negative index
    // or one past the end highlights none.
    const cColour colour = int(i) == highlight_ ? kRed : kWhite;
    cVector2<float> at;
    renderer->projectObject(at, point);
    // The arms are measured in pixels after projection, so the cross keeps its size at any
    // distance. A point at (100, 50) gets lines from (90, 50) to (110, 50) and from (100, 40) to
    // (100, 60).
    renderer->lineDrawScreen(cVector2<float>(at.x - kCrossHalf, at.y), cVector2<float>(at.x + kCrossHalf, at.y),
                             colour);
    renderer->lineDrawScreen(cVector2<float>(at.x, at.y - kCrossHalf), cVector2<float>(at.x, at.y + kCrossHalf),
                             colour);
  }
}

// ---- handles ----

tAttributeTable cNodeHandles::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("handleMaterial", &cNodeHandles::handleMaterial, &cNodeHandles::handleMaterialSet),
      attributeDescriptionCreate("handles", &cNodeHandles::handles, &cNodeHandles::handlesSet),
      attributeDescriptionCreate("scale", &cNodeHandles::scale, &cNodeHandles::scaleSet),
  };
  return table.entries();
}

cComponentDescription cNodeHandles::description_("Handles", &cNode::description_, &createInstance<cNodeHandles>,
                                                 &cNodeHandles::attributeTable, 1);

cNodeHandles::cNodeHandles(const char* name) : cNode(name), handleMaterial_(new cMaterial("Handles", "Handles")) {
  modelLoad();
  enabledSet(true);
}

cNodeHandles::~cNodeHandles() = default;

void cNodeHandles::modelLoad() {
  // The model file is read while this node is made, so a model that holds
  // handles of its own would load the file again and again.
  static bool loading = false;
  // Reached again when the load below creates handles from the file: their constructor calls this
  // method while the flag is set. They return with no model, which ends the recursion.
  if (loading) {
    logError("cNodeHandles: \"%s\" holds handles of its own; those get no model\n", kModelFile);
    return;
  }
  cRefPtr<cNode> model;
  {
    // The destructor clears the flag however the block is left, an exception included; otherwise
    // one failed load would keep later handles from getting a model.
    struct tLoading {
      tLoading() { loading = true; }
      ~tLoading() { loading = false; }
    } guard;
    model = cNode::load(kModelFile);
  }
  // Called for a null model too, so listeners are notified either way; only the pick nodes need a
  // model.
  handlesSet(model);
  if (!model) return;
  for (const cRefPtr<cNode>& child : model->children()) {
    // Only direct children of the model are considered, and those that are not geometry get no
    // pick node.
    if (!dynamic_cast<cNodeGeometry*>(child.get())) continue;
    // A geometry child named "AxisX" gets the pick node "PickAxisX", which refers to it and hangs
    // beside it under the model.
    const std::string pickName = "Pick" + child->nameString();
    cRefPtr<cNodePick> pick(new cNodePick(pickName.c_str()));
    pick->nodeSet(child);
    pick->enabledSet(true);
    pick->parentSet(model);
  }
}

cRefPtr<cMaterial> cNodeHandles::handleMaterial() const { return handleMaterial_; }
cRefPtr<cNode> cNodeHandles::handles() const { return handles_; }

void cNodeHandles::handleMaterialSet(const cRefPtr<cMaterial>& material) {
  handleMaterial_ = material;
  notify(&description_, eAttrHandleMaterial);
}

// Replaces only the reference. Pick nodes are made in modelLoad alone, so a model set from
// elsewhere has to bring its own.
void cNodeHandles::handlesSet(const cRefPtr<cNode>& model) {
  handles_ = model;
  notify(&description_, eAttrHandles);
}

void cNodeHandles::scaleSet(float scale) {
  scale_ = scale;
  notify(&description_, eAttrScale);
}

cStream& cNodeHandles::serialize(cStream& stream) {
  cNode::serialize(stream);
  // Material and model are not stored, as the constructor makes them afresh for each instance.
  return stream.serialize(scale_);
}

void cNodeHandles::render(cRenderContext* context, bool) {
  // Without handle nodes it returns before the material is touched, so no effect is readied for
  // nothing.
  if (handleNodes_.empty() || !handleMaterial_) return;
  if (!handleMaterial_->effect()) handleMaterial_->validate(context->renderer());
  if (handleMaterial_->effect()) context->itemAdd(handleMaterial_.get(), worldPosition(), this, 0);
}

}  // namespace Tarnwick::Scene
