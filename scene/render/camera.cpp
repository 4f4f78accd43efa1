/*
 * Turns a camera node's settings and world transform into the matrices a view is drawn with, and
 * turns screen points back into world rays. A change of a projection input rebuilds the projection
 * and its inverse at once, while the view and the combined clip matrices wait for the next
 * worldTransformUpdate. renderSetup then passes projection and view to the renderer, and
 * rayFromScreen reads clipToWorld_, so both depend on that update having run. A matrix that cannot
 * be inverted does not replace the last good one, and a fault flag keeps the log to one line per
 * failure.
 */
#include "scene/render/camera.h"

#include <cmath>

#include "scene/core/application_services.h"
#include "scene/core/node_retained.h"
#include "scene/core/notifying_setter.h"
#include "scene/core/scene.h"
#include "scene/render/render_context.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cMatrix4;
using Base::cVector3;
using Base::cVector4;

namespace {

bool finite(const cMatrix4<float>& m) {
  for (float e : m.m)
    if (!std::isfinite(e)) return false;
  return true;
}

// The inverse as adjoint over determinant; false, leaving `out` alone, when
// the matrix has none or it is not finite.
bool inverted(const cMatrix4<float>& m, cMatrix4<float>& out) {
  // A tiny determinant passes the zero test but can still overflow: with 1e-40, 1 / det exceeds
  // the float range and becomes infinite, so the finished inverse is tested too. Working in a
  // local lets callers pass a live member as `out` and keep its old value on failure.
  const float det = m.determinant();
  if (det == 0.0f || !std::isfinite(det)) return false;
  const cMatrix4<float> inverse = m.adjoint() * (1.0f / det);
  if (!finite(inverse)) return false;
  out = inverse;
  return true;
}

}  // namespace

// The entries stand in the order of the eAttr enum, because setters notify by those numbers; a new
// attribute needs the same position in both. The matrices have a getter only, as they are derived.
// The table is built on the first call and shared by all cameras.
tAttributeTable cNodeCamera::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("fieldOfView", &cNodeCamera::fieldOfView, &cNodeCamera::fieldOfViewSet),
      attributeDescriptionCreate<1>("hither", &cNodeCamera::hither, &cNodeCamera::hitherSet),
      attributeDescriptionCreate<1>("yon", &cNodeCamera::yon, &cNodeCamera::yonSet),
      attributeDescriptionCreate<1>("aspect", &cNodeCamera::aspect, &cNodeCamera::aspectSet),
      attributeDescriptionCreate<1>("stereoEnabled", &cNodeCamera::stereoEnabled, &cNodeCamera::stereoEnabledSet),
      attributeDescriptionCreate<1>("stereoSeperation", &cNodeCamera::stereoSeperation,
                                    &cNodeCamera::stereoSeperationSet),
      attributeDescriptionCreate<1>("stereoConvergence", &cNodeCamera::stereoConvergence,
                                    &cNodeCamera::stereoConvergenceSet),
      attributeDescriptionCreate("currentRotationX", &cNodeCamera::currentRotationX,
                                 &cNodeCamera::currentRotationXSet),
      attributeDescriptionCreate("currentRotationY", &cNodeCamera::currentRotationY,
                                 &cNodeCamera::currentRotationYSet),
      attributeDescriptionCreate<1>("shrink", &cNodeCamera::shrink, &cNodeCamera::shrinkSet),
      attributeDescriptionCreate("projection", &cNodeCamera::projection),
      attributeDescriptionCreate("projectionInverse", &cNodeCamera::projectionInverse),
      attributeDescriptionCreate("worldToView", &cNodeCamera::worldToView),
      attributeDescriptionCreate("worldToViewEye", &cNodeCamera::worldToViewEye),
      attributeDescriptionCreate("worldToClip", &cNodeCamera::worldToClip),
      attributeDescriptionCreate("clipToWorld", &cNodeCamera::clipToWorld),
      attributeDescriptionCreate<1>("showInMenu", &cNodeCamera::showInMenu, &cNodeCamera::showInMenuSet),
  };
  return table.entries();
}

cComponentDescription cNodeCamera::description_("Camera", &cNode::description_, &createInstance<cNodeCamera>,
                                                &cNodeCamera::attributeTable);

// Without a scene the camera enters no registry, but it still gets a projection.
cNodeCamera::cNodeCamera(const char* name) : cNode(name) {
  if (cScene* joined = scene()) joined->cameraAdd(this);
  projectionUpdate();
  enabledSet(true);
}

cNodeCamera::~cNodeCamera() {
  // Leaves the scene it joined, whichever is current now.
  if (cScene* joined = scene()) joined->cameraRemove(this);
}

// --- settings --------------------------------------------------------------------

void cNodeCamera::projectionInputSet(float& member, float value, int attribute) {
  // An equal value ends here, so repeating a setting neither notifies nor rebuilds.
  if (member == value) return;
  member = value;
  // Comes before the rebuild, so a listener that runs inside notify sees the new input beside the
  // old projection, and a near distance not yet raised to 1.
  notify(&description_, attribute);
  projectionUpdate();
}

void cNodeCamera::fieldOfViewSet(float radians) { projectionInputSet(fieldOfView_, radians, eAttrFieldOfView); }
void cNodeCamera::hitherSet(float hither) { projectionInputSet(hither_, hither, eAttrHither); }
void cNodeCamera::yonSet(float yon) { projectionInputSet(yon_, yon, eAttrYon); }
void cNodeCamera::aspectSet(float aspect) { projectionInputSet(aspect_, aspect, eAttrAspect); }

// None of these values enters projectionUpdate, so no rebuild follows; renderSetup reads shrink
// and the stereo distances afresh on each pass.
TW_NOTIFYING_SETTER(cNodeCamera, stereoEnabledSet, bool, stereoEnabled_, eAttrStereoEnabled)
TW_NOTIFYING_SETTER(cNodeCamera, stereoSeperationSet, float, stereoSeperation_, eAttrStereoSeperation)
TW_NOTIFYING_SETTER(cNodeCamera, stereoConvergenceSet, float, stereoConvergence_, eAttrStereoConvergence)
TW_NOTIFYING_SETTER(cNodeCamera, currentRotationXSet, float, currentRotationX_, eAttrCurrentRotationX)
TW_NOTIFYING_SETTER(cNodeCamera, currentRotationYSet, float, currentRotationY_, eAttrCurrentRotationY)
TW_NOTIFYING_SETTER(cNodeCamera, shrinkSet, float, shrink_, eAttrShrink)
TW_NOTIFYING_SETTER(cNodeCamera, showInMenuSet, bool, showInMenu_, eAttrShowInMenu)

void cNodeCamera::currentRotationSet(const cMatrix4<float>& rotation) {
  const float* m = rotation.m;
  float a1, a2;
  // With m[1] at 1 or -1 the other cells of its row and column are zero in a rotation matrix, so
  // both atan2 calls would get only zeros. The other branch then puts the whole turn into the
  // first angle and sets the second to 0.
  if (m[1] != 1.0f && m[1] != -1.0f) {
    a1 = std::atan2(-m[9], m[5]);
    a2 = std::atan2(-m[2], m[0]);
  } else {
    a1 = std::atan2(m[6], m[10]);
    a2 = 0.0f;
  }
  // The first angle is stored negated: m[9] = -1 with m[5] = 0 gives a1 = atan2(1, 0), a quarter
  // turn, and X becomes minus pi/2.
  currentRotationXSet(-a1);
  currentRotationYSet(a2);
}

// --- matrices ---------------------------------------------------------------------

void cNodeCamera::projectionUpdate() {
  if (hither_ < 1.0f) hither_ = 1.0f;
  const cMatrix4<float> projection = cMatrix4<float>::perspective(fieldOfView_, aspect_, hither_, yon_);
  cMatrix4<float> inverse;
  // Both matrices are replaced together or not at all, so projectionInverse_ keeps matching
  // projection_.
  if (finite(projection) && inverted(projection, inverse)) {
    projection_ = projection;
    projectionInverse_ = inverse;
    projectionFault_ = false;
  } else if (!projectionFault_) {
    // The flag is raised before logging and cleared only by a success, so repeated updates with
    // the same bad settings stay quiet.
    projectionFault_ = true;
    logError("Camera %s: no projection for field of view %g, aspect %g, near %g, far %g; the last one is kept\n",
             name(), double(fieldOfView_), double(aspect_), double(hither_), double(yon_));
  }
  flags_ |= eFlagContentsChanged;
}

void cNodeCamera::worldTransformUpdate(Base::tTime previous) {
  // The base class goes first because the code below inverts the worldTransform_ it leaves.
  cNode::worldTransformUpdate(previous);
  projectionUpdate();
  if (inverted(worldTransform_, worldToView_)) {
    transformFault_ = false;
  } else if (!transformFault_) {
    transformFault_ = true;
    logError("Camera %s: the world transform cannot be inverted; the last view is kept\n", name());
  }
  // With row vectors the left factor applies first: world to view, then view to clip.
  worldToClip_ = worldToView_ * projection_;
  // From the last good view, so that the two stay each other's inverse.
  if (!transformFault_) clipToWorld_ = projectionInverse_ * worldTransform_;
}

bool cNodeCamera::renderSetup(cRenderContext* context, Renderer::cTarget* target, int eye) {
  Renderer::cRenderer* renderer = context ? context->renderer() : nullptr;
  // Without a renderer nothing is set, and worldToViewEye_ keeps the previous pass's view.
  if (!renderer) return true;

  // A shrink of 1 or more takes the plain projection, so the picture is not enlarged.
  if (shrink_ < 1.0f) {
    if (target) {
      const Base::cBounds2<int>& rect = target->rect();
      // Only the target's size counts, not its position. For 800 x 600 and a shrink of 0.5 the
      // halves are 400 and 300, and the frame runs from (200, 150) to (600, 450).
      const float halfW = float(rect.max.x - rect.min.x) * 0.5f;
      const float halfH = float(rect.max.y - rect.min.y) * 0.5f;
      renderer->rectDrawScreen(Base::cBounds2<float>({halfW - halfW * shrink_, halfH - halfH * shrink_},
                                                     {halfW + halfW * shrink_, halfH + halfH * shrink_}),
                               Base::cColour(255, 255, 255, 255));
    }
    cMatrix4<float> scale;
    scale.m[0] = scale.m[5] = scale.m[10] = shrink_;
    // The scale stands on the right, so it acts on clip coordinates after the projection.
    // projection_ itself stays unscaled, and worldToClip_ and rayFromScreen therefore take no
    // account of the shrink.
    renderer->projectionSet(projection_ * scale);
  } else {
    renderer->projectionSet(projection_);
  }

  // Stays the camera's own view for eye 0 or any number other than 1 and 2. The argument alone
  // decides; stereoEnabled_ is not consulted here.
  cMatrix4<float> view = worldToView_;
  if (eye == 1 || eye == 2) {
    const float sign = eye == 1 ? -1.0f : 1.0f;
    const float* w = worldTransform_.m;
    const cVector3<float> up(w[4], w[5], w[6]);
    const cVector3<float> right(w[0], w[1], w[2]);
    // The angle falls as the convergence distance grows: the defaults give atan(0.025 / 10000000),
    // about 2.5e-9 radians, so the eyes look practically parallel.
    const float theta = std::atan(stereoSeperation_ * 0.5f / stereoConvergence_);
    const cVector3<float> shift = right * (sign * stereoSeperation_);
    const cMatrix4<float> eyeWorld = worldTransform_ * Base::matrixFromAxisAngle(sign * theta, up) *
                                     cMatrix4<float>::translation(shift.x, shift.y, shift.z);
    // An eye that cannot be inverted looks through the camera's own view.
    inverted(eyeWorld, view);
  }
  worldToViewEye_ = view;
  renderer->viewSet(worldToViewEye_);
  return true;
}

Base::cRay<float> cNodeCamera::rayFromScreen(const Base::cVector2<float>& point) const {
  // The same screen point is taken at clip depth -1 (near) and 1 (far), with y negated because
  // screen y grows downwards and clip y upwards.
  const cVector4<float> n = cVector4<float>(point.x, -point.y, -1.0f, 1.0f) * clipToWorld_;
  const cVector4<float> f = cVector4<float>(point.x, -point.y, 1.0f, 1.0f) * clipToWorld_;
  // The inverse projection leaves w different from 1, so each point needs its own division before
  // the two can be subtracted. With near 1 and far 10000 the ray through the centre is 9999 long
  // in an unscaled world.
  const cVector3<float> origin(n.x / n.w, n.y / n.w, n.z / n.w);
  const cVector3<float> farPoint(f.x / f.w, f.y / f.w, f.z / f.w);
  return Base::cRay<float>(origin, farPoint - origin);
}

// --- stream -----------------------------------------------------------------------

cStream& cNodeCamera::serialize(cStream& stream) {
  if (stream.isSaving()) {
    // Without a camera list the member's own value is saved.
    if (cNodeRetained* lists = cApplicationServices::instance().retainedLists())
      showInMenu_ = lists->listsCamera(name());
  }
  // The order of these calls is the stored layout, shared by saving and loading.
  cNode::serialize(stream);
  stream.serialize(fieldOfView_);
  stream.serialize(hither_);
  stream.serialize(yon_);
  stream.serialize(aspect_);
  stream.serialize(stereoEnabled_);
  stream.serialize(stereoSeperation_);
  stream.serialize(stereoConvergence_);
  stream.serialize(currentRotationX_);
  stream.serialize(currentRotationY_);
  stream.serialize(shrink_);
  stream.serialize(showInMenu_);
  // Loading fills the members directly, past the setters, so one rebuild here covers all four
  // inputs and raises a stored near distance below 1.
  if (stream.isLoading()) projectionUpdate();
  return stream;
}

}  // namespace Tarnwick::Scene
