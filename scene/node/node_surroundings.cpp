/*
 * Draws the scene's backdrop box and its flat grid. Each constructor makes a material and binds
 * parameter values in it; render sees to the effect and queues an item at a fixed distance; draw
 * feeds the values through parameterFeed, so they reach the effect in the same frame, and then
 * sends the geometry. A binding belongs to the material it was taken from. The background stores
 * its material and so must bind again after loading, while the grid stores just its scale and
 * keeps the material it made.
 */
#include "scene/node/node_surroundings.h"

#include "scene/core/notifying_setter.h"
#include "scene/material/material.h"
#include "scene/material/parameter_value.h"
#include "scene/node/node_parameters.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cBounds3;
using Base::cColour;
using Base::cVector3;
using Base::cVector4;

// ---- background ----

tAttributeTable cNodeBackground::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("sky", &cNodeBackground::sky, &cNodeBackground::skySet),
      attributeDescriptionCreate<1>("skyHorizon", &cNodeBackground::skyHorizon, &cNodeBackground::skyHorizonSet),
      attributeDescriptionCreate<1>("ground", &cNodeBackground::ground, &cNodeBackground::groundSet),
      attributeDescriptionCreate<1>("groundHorizon", &cNodeBackground::groundHorizon,
                                    &cNodeBackground::groundHorizonSet),
      attributeDescriptionCreate<1>("hasGradient", &cNodeBackground::hasGradient, &cNodeBackground::hasGradientSet),
      attributeDescriptionCreate<1>("hasGround", &cNodeBackground::hasGround, &cNodeBackground::hasGroundSet),
      attributeDescriptionCreate("material", &cNodeBackground::material),
  };
  return table.entries();
}

cComponentDescription cNodeBackground::description_("Background", &cNode::description_,
                                                    &createInstance<cNodeBackground>,
                                                    &cNodeBackground::attributeTable, 1);

cNodeBackground::cNodeBackground(const char* name)
    : cNode(name),
      sky_(cVector3<float>(0.2f, 0.3f, 0.7f)),
      skyHorizon_(cVector3<float>(0.7f, 0.7f, 0.7f)),
      ground_(cVector3<float>(0.5f, 0.5f, 0.5f)),
      groundHorizon_(cVector3<float>(0.3f, 0.3f, 0.3f)),
      material_(new cMaterial("Background", "Background")) {
  parametersBind();
  enabledSet(true);
  flags_ |= eFlagBoundsChanged;
  // The same box that draw sends, so visibility is judged on what is really drawn.
  bounds_ = cBounds3<float>({-kExtent, -kExtent, -kExtent}, {kExtent, kExtent, kExtent});
}

cNodeBackground::~cNodeBackground() = default;

// parameterOf creates a missing value, so a loaded material lacking one of these names gains it
// here. With a null material all four become null, and parameterFeed then skips them.
void cNodeBackground::parametersBind() {
  skyParameter_ = parameterOf(material_.get(), "sky", kValueColour);
  skyHorizonParameter_ = parameterOf(material_.get(), "skyHorizon", kValueColour);
  groundParameter_ = parameterOf(material_.get(), "ground", kValueColour);
  groundHorizonParameter_ = parameterOf(material_.get(), "groundHorizon", kValueColour);
}

TW_NOTIFYING_SETTER(cNodeBackground, skySet, cColour, sky_, eAttrSky)
TW_NOTIFYING_SETTER(cNodeBackground, skyHorizonSet, cColour, skyHorizon_, eAttrSkyHorizon)
TW_NOTIFYING_SETTER(cNodeBackground, groundSet, cColour, ground_, eAttrGround)
TW_NOTIFYING_SETTER(cNodeBackground, groundHorizonSet, cColour, groundHorizon_, eAttrGroundHorizon)
TW_NOTIFYING_SETTER(cNodeBackground, hasGradientSet, bool, hasGradient_, eAttrHasGradient)
TW_NOTIFYING_SETTER(cNodeBackground, hasGroundSet, bool, hasGround_, eAttrHasGround)

cRefPtr<cMaterial> cNodeBackground::material() const { return material_; }

cStream& cNodeBackground::serialize(cStream& stream) {
  cNode::serialize(stream);
  stream.serialize(sky_).serialize(skyHorizon_).serialize(ground_).serialize(groundHorizon_);
  stream.serialize(hasGradient_).serialize(hasGround_);
  serializeRef(stream, material_);
  // The loaded material brings its own parameter values.
  if (stream.isLoading()) parametersBind();
  return stream;
}

void cNodeBackground::render(cRenderContext* context, bool) {
  if (!material_) return;
  if (!material_->effect()) material_->validate(context->renderer());
  // The fixed kDistance stands in for a position, so the value queued does not depend on where the
  // node or the camera is.
  if (material_->effect()) context->itemAddDistance(material_.get(), kDistance, this, 0);
}

void cNodeBackground::draw(cRenderContext* context, tRenderItem*, unsigned, int pass) {
  Renderer::cRenderer* renderer = context->renderer();
  renderer->worldSet(worldTransform_, 0);

  // Working copies: the choices below change what is drawn and leave the stored colours, and thus
  // the attributes, as they were set.
  cColour sky = sky_, skyHorizon = skyHorizon_, ground = ground_, groundHorizon = groundHorizon_;
  if (context->view() && context->view()->fogEnabled()) {
    // The chain gives all four the ground colour, so under fog the box has one flat colour,
    // whatever hasGround_ says.
    sky = skyHorizon = groundHorizon = ground;
  } else {
    if (!hasGradient_) skyHorizon = sky_;
    if (!hasGround_) ground = sky_;
    // The lower horizon falls back to a colour still in use. With the constructor's colours,
    // ground without gradient gives the ground's 0.5 grey; gradient without ground gives the sky
    // horizon's 0.7 grey, so the lower half repeats the upper; neither gives the sky's blue all
    // over.
    if (hasGround_ && hasGradient_)
      groundHorizon = groundHorizon_;
    else if (hasGround_)
      groundHorizon = ground_;
    else if (hasGradient_)
      groundHorizon = skyHorizon_;
    else
      groundHorizon = sky_;
  }
  // With no effect the values are still stored in the material; parameterFeed just skips handing
  // them over.
  Renderer::cEffect* effect = material_ ? material_->effect() : nullptr;
  parameterFeed(skyParameter_, sky, renderer, effect);
  parameterFeed(skyHorizonParameter_, skyHorizon, renderer, effect);
  parameterFeed(groundParameter_, ground, renderer, effect);
  parameterFeed(groundHorizonParameter_, groundHorizon, renderer, effect);

  renderer->boxDraw(cBounds3<float>({-kExtent, -kExtent, -kExtent}, {kExtent, kExtent, kExtent}), pass);
}

// ---- grid ----

tAttributeTable cNodeGrid::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("scale", &cNodeGrid::scale, &cNodeGrid::scaleSet),
  };
  return table.entries();
}

cComponentDescription cNodeGrid::description_("Grid", &cNode::description_, &createInstance<cNodeGrid>,
                                              &cNodeGrid::attributeTable, 1);

cNodeGrid::cNodeGrid(const char* name) : cNode(name), material_(new cMaterial("Grid", "Grid")) {
  gridSizeParameter_ = parameterOf(material_.get(), "GridSize", kValueVector4f);
  enabledSet(true);
  flags_ |= eFlagBoundsChanged;
  // Zero height: the grid lies in the plane y = 0 of its own frame.
  bounds_ = cBounds3<float>({-kExtent, 0.0f, -kExtent}, {kExtent, 0.0f, kExtent});
}

cNodeGrid::~cNodeGrid() = default;

void cNodeGrid::scaleSet(float scale) {
  scale_ = scale;
  notify(&description_, eAttrScale);
}

cRefPtr<cMaterial> cNodeGrid::material() const { return material_; }

cStream& cNodeGrid::serialize(cStream& stream) {
  cNode::serialize(stream);
  return stream.serialize(scale_);
}

void cNodeGrid::render(cRenderContext* context, bool) {
  if (!material_) return;
  // Set here and fed to the effect in draw, which passes on whatever the last render left.
  gridSize_ = cVector4<float>(100.0f, 4.0f, 2.5f, 0.0f);
  // Unlike the background, the grid validates at each render, even when the effect is already
  // there.
  material_->validate(context->renderer());
  if (material_->effect()) context->itemAddDistance(material_.get(), kDistance, this, 0);
}

void cNodeGrid::draw(cRenderContext* context, tRenderItem*, unsigned, int pass) {
  if (!material_) return;
  Renderer::cRenderer* renderer = context->renderer();
  parameterFeed(gridSizeParameter_, gridSize_, renderer, material_->effect());
  renderer->worldSet(worldTransform_, 0);
  // Neighbouring entries share an edge, so the corners run round the square; swapping two
  // neighbours would make its sides cross. The world transform set above places it in the scene.
  const cVector3<float> quad[4] = {{-1.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, -1.0f}};
  renderer->quadsDraw(quad, 4, pass);
}

}  // namespace Tarnwick::Scene
