/*
 * Applies a plane cut or cylindrical fog to a view's render pass and wraps material colours to
 * match. Setters store a value and notify; rendererApply later hands the current values to the
 * renderer, while shadeTreeWrap changes the shade tree. For planes, normal() feeds both plane()
 * and guideSquare(), so the cut and the drawn guide lie in the same plane. Fog and plane clips
 * also look after companion nodes, which come from the ordinary constructor or from the stream,
 * and which the destructors detach. The cylinder only stores, streams and announces its values
 * here.
 */
#include "scene/clip/clip.h"

#include <cmath>

#include "scene/clip/clip_guide.h"
#include "scene/core/node.h"
#include "scene/core/notifying_setter.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "scene/material/material_features.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cMatrix4;
using Base::cVector3;
using Base::cVector4;

void cClip::clipFillSet(cView* view) {
  // The bit is added to the current mask, so the view's other layers stay on. A null view is
  // skipped.
  if (view) view->layerMaskSet(view->layerMask() | kLayerClipFill);
}

// ---- cylinder ----

tAttributeTable cClipCylinder::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("centre", &cClipCylinder::centre, &cClipCylinder::centreSet),
      attributeDescriptionCreate<1>("radius", &cClipCylinder::radius, &cClipCylinder::radiusSet),
  };
  return table.entries();
}

cComponentDescription cClipCylinder::description_("Cylinder", &cClip::description_, &createInstance<cClipCylinder>,
                                                  &cClipCylinder::attributeTable);

cClipCylinder::cClipCylinder(const char* name) : cClip(name) {}
cClipCylinder::~cClipCylinder() = default;

void cClipCylinder::centreSet(const cVector3<float>& centre) {
  // The value is stored before the notification, so an observer that reads it back gets the new
  // centre. Setting an equal value notifies too.
  centre_ = centre;
  notify(&description_, eAttrCentre);
}

void cClipCylinder::radiusSet(float radius) {
  radius_ = radius;
  notify(&description_, eAttrRadius);
}

cStream& cClipCylinder::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  stream.serialize(centre_);
  return stream.serialize(radius_);
}

// ---- fog ----

tAttributeTable cClipFog::attributeTable() {
  // The entries follow the enum's order, whose constants the setters pass to notify. pickCentre
  // has a getter and no setter, so the node cannot be replaced through its attribute.
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("centre", &cClipFog::centre, &cClipFog::centreSet),
      attributeDescriptionCreate<1>("hither", &cClipFog::hither, &cClipFog::hitherSet),
      attributeDescriptionCreate<1>("yon", &cClipFog::yon, &cClipFog::yonSet),
      attributeDescriptionCreate<1>("hitherDensity", &cClipFog::hitherDensity, &cClipFog::hitherDensitySet),
      attributeDescriptionCreate<1>("yonDensity", &cClipFog::yonDensity, &cClipFog::yonDensitySet),
      attributeDescriptionCreate<1>("colour", &cClipFog::colour, &cClipFog::colourSet),
      attributeDescriptionCreate("pickCentre", &cClipFog::pickCentre),
  };
  return table.entries();
}

cComponentDescription cClipFog::description_("Fog", &cClip::description_, &createInstance<cClipFog>,
                                             &cClipFog::attributeTable, 0, &createStreamMade<cClipFog>);

cClipFog::cClipFog(const char* name) : cClip(name) {
  // The pick point's target is a value bound to this clip.
  cComponentHold hold(this);
  pickCentre_ = pickPointCreate("Centre", attributeValue("centre"));
  // The pick point starts hidden until guidesShow(true). It is null when no pick-point type is
  // registered, hence the test here and in guidesShow.
  if (pickCentre_) pickCentre_->enabledSet(false);
}

// Makes no pick point: pickCentre_ stays null until serialize reads the stored one, so no extra
// node is placed in the world first.
cClipFog::cClipFog(tStreamMade) {}

cClipFog::~cClipFog() { companionDetach(pickCentre_); }

TW_NOTIFYING_SETTER(cClipFog, centreSet, const cVector3<float>&, centre_, eAttrCentre)
TW_NOTIFYING_SETTER(cClipFog, hitherSet, float, hither_, eAttrHither)
TW_NOTIFYING_SETTER(cClipFog, yonSet, float, yon_, eAttrYon)
TW_NOTIFYING_SETTER(cClipFog, hitherDensitySet, float, hitherDensity_, eAttrHitherDensity)
TW_NOTIFYING_SETTER(cClipFog, yonDensitySet, float, yonDensity_, eAttrYonDensity)
TW_NOTIFYING_SETTER(cClipFog, colourSet, Base::cColour, colour_, eAttrColour)

cRefPtr<cNode> cClipFog::pickCentre() const { return pickCentre_; }

void cClipFog::guidesShow(bool show) {
  if (pickCentre_) pickCentre_->enabledSet(show);
}

void cClipFog::rendererApply(cView*, Renderer::cRenderer* renderer, Renderer::cTarget*) {
  if (!renderer) return;
  // The renderer takes a start and a span, not two ends, for both distance and density. With the
  // defaults, hither 1 and yon 10 go over as 1 and 9, and densities 0 and 1 as 0 and 1.
  renderer->cylinderFogSet(centre_, hither_, yon_ - hither_, hitherDensity_, yonDensity_ - hitherDensity_, colour_);
}

cRefPtr<cShader> cClipFog::shadeTreeWrap(cMaterial* owner, const cRefPtr<cShader>& colour) {
  return applyCylinderFog(cRefPtr<cComponent>(owner), colour);
}

cStream& cClipFog::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  stream.serialize(centre_).serialize(hither_).serialize(yon_).serialize(hitherDensity_).serialize(yonDensity_);
  stream.serialize(colour_);
  // This second reference is taken before serializeRef can replace the member; without it the clip
  // would have no way left to reach the constructed node and detach it.
  const cRefPtr<cNode> made = pickCentre_;
  serializeRef(stream, pickCentre_);
  // A clip read into takes the stored pick point; the one its construction
  // placed in the world goes.
  if (stream.isLoading() && made != pickCentre_) companionDetach(made);
  return stream;
}

// ---- plane ----

tAttributeTable cClipPlane::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("point1", &cClipPlane::point1, &cClipPlane::point1Set),
      attributeDescriptionCreate<1>("point2", &cClipPlane::point2, &cClipPlane::point2Set),
      attributeDescriptionCreate<1>("point3", &cClipPlane::point3, &cClipPlane::point3Set),
      attributeDescriptionCreate<1>("showReverse", &cClipPlane::showReverse, &cClipPlane::showReverseSet),
      attributeDescriptionCreate<1>("showGuide", &cClipPlane::showGuide, &cClipPlane::showGuideSet),
      attributeDescriptionCreate("pickPoint1", &cClipPlane::pickPoint1),
      attributeDescriptionCreate("pickPoint2", &cClipPlane::pickPoint2),
      attributeDescriptionCreate("guide", &cClipPlane::guide),
  };
  return table.entries();
}

cComponentDescription cClipPlane::description_("Plane", &cClip::description_, &createInstance<cClipPlane>,
                                               &cClipPlane::attributeTable, 0, &createStreamMade<cClipPlane>);

cClipPlane::cClipPlane(const char* name) : cClip(name) {
  // The hold spans the whole constructor because counted references to this clip are made below,
  // before any caller owns one.
  cComponentHold hold(this);
  pickPoint1_ = pickPointCreate("Point 1", attributeValue("point1"));
  pickPoint2_ = pickPointCreate("Point 2", attributeValue("point2"));
  guide_ = new cNodeClipPlaneGuide("CP_Guide");
  guide_->clipSet(cRefPtr<cClip>(this));
  if (const cRefPtr<cNode> world = worldRoot()) guide_->parentSet(world);
  // Hides both pick points and the guide, although showGuide_ starts true. That setting is kept,
  // so a later guidesShow(true) brings the guide up as well.
  guidesShow(false);
}

cClipPlane::cClipPlane(tStreamMade) {}

cClipPlane::~cClipPlane() {
  companionDetach(pickPoint1_);
  companionDetach(pickPoint2_);
  if (guide_) {
    // The guide may have been given another clip since, so its link is cleared only while it still
    // points here. This comes before the detach because the guide can outlive this clip if
    // something else holds it.
    if (guide_->clipPointer() == this) guide_->clipSet(nullptr);
    companionDetach(guide_);
  }
}

TW_NOTIFYING_SETTER(cClipPlane, point1Set, const cVector3<float>&, point1_, eAttrPoint1)
TW_NOTIFYING_SETTER(cClipPlane, point2Set, const cVector3<float>&, point2_, eAttrPoint2)
TW_NOTIFYING_SETTER(cClipPlane, point3Set, const cVector3<float>&, point3_, eAttrPoint3)

void cClipPlane::showReverseSet(bool reverse) {
  showReverse_ = reverse;
  notify(&description_, eAttrShowReverse);
  guideEnabledSet(showGuide_);
}

void cClipPlane::showGuideSet(bool show) {
  // showGuide_ is the lasting setting, while the node's enabled state is what shows now. This
  // setter switches the guide at once; guidesShow needs both its argument and this setting to be
  // true.
  showGuide_ = show;
  notify(&description_, eAttrShowGuide);
  guideEnabledSet(show);
}

void cClipPlane::guideEnabledSet(bool enabled) {
  if (guide_) guide_->enabledSet(enabled);
}

cRefPtr<cNode> cClipPlane::pickPoint1() const { return pickPoint1_; }
cRefPtr<cNode> cClipPlane::pickPoint2() const { return pickPoint2_; }
cRefPtr<cNodeClipPlaneGuide> cClipPlane::guide() const { return guide_; }

void cClipPlane::guidesShow(bool show) {
  if (pickPoint1_) pickPoint1_->enabledSet(show);
  if (pickPoint2_) pickPoint2_->enabledSet(show);
  guideEnabledSet(show && showGuide_);
}

// Only the x and z differences count, so points at different heights still give an upright plane.
// The cross product d x (0, 1, 0) is (-d.z, 0, d.x), and its negative is scaled to unit length.
// The default points give d = (500, 0, 0), length 500 and normal (0, 0, -1), so the side with
// negative z stays visible. On failure `out` is left untouched.
bool cClipPlane::normal(cVector3<float>& out) const {
  const cVector3<float> d = point2_ - point1_;
  const float length = std::sqrt(d.z * d.z + d.x * d.x);
  // point2 straight above or below point1 (or on it) gives no direction.
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  out = cVector3<float>(d.z / length, 0.0f, -d.x / length);
  return true;
}

bool cClipPlane::plane(cVector4<float>& out) const {
  cVector3<float> n;
  if (!normal(n)) return false;
  // The normal is flipped before the last term is computed, so all four numbers change sign
  // together and point1 still lies on the plane. With normal (0, 0, -1) and point1 at z = 5 the
  // plane is (0, 0, -1, 5); reversed it is (0, 0, 1, -5). The origin gives 5 in the first case and
  // is kept, and -5 in the second and is cut.
  if (showReverse_) n = cVector3<float>(-n.x, -n.y, -n.z);
  out = cVector4<float>(n.x, n.y, n.z, -Base::dot(n, point1_));
  return true;
}

void cClipPlane::rendererApply(cView* view, Renderer::cRenderer* renderer, Renderer::cTarget*) {
  cVector4<float> p;
  // A plane without direction leaves here before either call, so neither the clip plane nor
  // ClipFill is set and the two stay in step.
  if (!renderer || !plane(p)) return;
  renderer->clipPlanesSet(&p, 1);
  clipFillSet(view);
}

cRefPtr<cShader> cClipPlane::shadeTreeWrap(cMaterial* owner, const cRefPtr<cShader>& colour) {
  // Only the material and its colour are passed on; the plane's numbers reach the renderer
  // separately, through rendererApply.
  return applyClipPlane(cRefPtr<cComponent>(owner), colour);
}

bool cClipPlane::guideSquare(float b, std::array<cVector3<float>, 4>& corners) const {
  cVector3<float> n;
  if (!normal(n)) return false;
  // showReverse_ is ignored because both signs describe the same plane. The coordinate with the
  // largest normal component is the one solved for, which keeps the divisor away from zero; when x
  // and z tie, z is solved. For normal (0, 0, -1) and point1 at z = 5, d is 5 and each corner gets
  // z = -(0 + 0 + 5) / -1 = 5.
  const float d = -Base::dot(n, point1_);
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  // The pairs run round the square, each differing from the next in one sign, so neighbouring
  // corners share an edge. They are measured from the world origin, not from point1.
  const float others[4][2] = {{b, b}, {b, -b}, {-b, -b}, {-b, b}};
  for (int i = 0; i < 4; ++i) {
    const float u = others[i][0], v = others[i][1];
    // The dominant coordinate is solved from n.p + d = 0.
    if (ax > ay && ax > az)
      corners[size_t(i)] = cVector3<float>(-(n.y * u + n.z * v + d) / n.x, u, v);
    else if (ay >= ax && ay > az)
      corners[size_t(i)] = cVector3<float>(u, -(n.x * u + n.z * v + d) / n.y, v);
    else
      corners[size_t(i)] = cVector3<float>(u, v, -(n.x * u + n.y * v + d) / n.z);
  }
  return true;
}

void cClipPlane::guideDraw(cView* view, Renderer::cRenderer* renderer, Renderer::cTarget*) {
  const cRefPtr<cNodeCamera> camera = view ? view->camera() : nullptr;
  std::array<cVector3<float>, 4> c;
  // The camera is needed for its yon, which sets the size: a yon of 1000 gives free coordinates of
  // plus and minus 4000.
  if (!renderer || !camera || !guideSquare(4.0f * camera->yon(), c)) return;
  // Four triangles of three vertices each join point1 to one edge of the square; the last returns
  // from c[3] to c[0] to close it.
  const cVector3<float> fan[12] = {point1_, c[0], c[1], point1_, c[1], c[2], point1_, c[2], c[3], point1_, c[3], c[0]};
  renderer->trianglesDraw(fan, 12, 0);
}

cStream& cClipPlane::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  stream.serialize(point1_).serialize(point2_).serialize(point3_).serialize(showReverse_).serialize(showGuide_);
  // As with the fog's pick point, the constructed nodes are remembered before the reads, so those
  // that get replaced can still be detached.
  const cRefPtr<cNode> made1 = pickPoint1_, made2 = pickPoint2_;
  const cRefPtr<cNodeClipPlaneGuide> madeGuide = guide_;
  serializeRef(stream, pickPoint1_);
  serializeRef(stream, pickPoint2_);
  serializeRef(stream, guide_);
  if (stream.isLoading()) {
    if (made1 != pickPoint1_) companionDetach(made1);
    if (made2 != pickPoint2_) companionDetach(made2);
    if (madeGuide && madeGuide != guide_) {
      // The replaced guide still refers to this clip, so that link is cut before it leaves the
      // world.
      madeGuide->clipSet(nullptr);
      companionDetach(madeGuide);
    }
  }
  return stream;
}

}  // namespace Tarnwick::Scene
