/*
 * Puts a clip's outline on screen as a scene node. render() queues one item for the guide's
 * material, and draw() sets the node's transform and lets the clip do the drawing itself. Without
 * a clip both do nothing.
 */
#include "scene/clip/clip_guide.h"

#include "scene/clip/clip.h"
#include "scene/material/material.h"
#include "scene/render/render_context.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;

tAttributeTable cNodeClipPlaneGuide::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("material", &cNodeClipPlaneGuide::material),
      attributeDescriptionCreate("clip", &cNodeClipPlaneGuide::clip, &cNodeClipPlaneGuide::clipSet),
  };
  return table.entries();
}

cComponentDescription cNodeClipPlaneGuide::description_("ClipPlaneGuide", &cNode::description_,
                                                        &createInstance<cNodeClipPlaneGuide>,
                                                        &cNodeClipPlaneGuide::attributeTable);

cNodeClipPlaneGuide::cNodeClipPlaneGuide(const char* name)
    : cNode(name), material_(new cMaterial("ClipPlaneGuide", "ClipGuide")) {}

cNodeClipPlaneGuide::~cNodeClipPlaneGuide() = default;

cRefPtr<cMaterial> cNodeClipPlaneGuide::material() const { return material_; }
void cNodeClipPlaneGuide::namedVisit(const std::function<void(Util::cComponent*)>& visit) const {
  if (clip_) visit(clip_);
}

cRefPtr<cClip> cNodeClipPlaneGuide::clip() const { return cRefPtr<cClip>(clip_); }

// Only the raw pointer is kept, so the link must be cleared before the clip goes.
void cNodeClipPlaneGuide::clipSet(const cRefPtr<cClip>& clip) {
  clip_ = clip.get();
  notify(&description_, eAttrClip);
}

cStream& cNodeClipPlaneGuide::serialize(cStream& stream) {
  cNode::serialize(stream);
  serializeRef(stream, material_);
  return serializePointer(stream, clip_);
}

void cNodeClipPlaneGuide::render(cRenderContext* context, bool) {
  if (!clip_ || !material_) return;
  // Tried again on each call while the material has no effect; until it has one, nothing is
  // queued.
  if (!material_->effect()) material_->validate(context->renderer());
  if (!material_->effect()) return;
  context->itemAdd(material_.get(), worldPosition(), this, 0);
}

void cNodeClipPlaneGuide::draw(cRenderContext* context, tRenderItem*, unsigned, int) {
  Renderer::cRenderer* renderer = context->renderer();
  // The clip is tested again because it may have let go of the guide since the item was queued.
  if (!clip_ || !renderer) return;
  renderer->worldSet(worldTransform_, 0);
  clip_->guideDraw(context->view(), renderer, context->target());
}

}  // namespace Tarnwick::Scene
