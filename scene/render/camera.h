// Camera nodes: what a view looks through. The world transform places the
// eye; the camera's own attributes give the perspective, a shrink factor,
// the stereo eyes and the two angles the navigation keeps.
//
// The derived matrices (row vectors, as every matrix here):
//   projection          the perspective of fieldOfView, aspect, hither, yon
//   projectionInverse   its inverse
//   worldToView         the inverse of the world transform
//   worldToViewEye      the view of the eye the last pass used
//   worldToClip         worldToView * projection
//   clipToWorld         projectionInverse * world transform
// The projection follows every change of its four inputs; the others are
// made again at each world-transform update of the scene.
#pragma once

#include "scene/core/node.h"
#include "util/math/geometry.h"
#include "util/math/matrix.h"

namespace Tarnwick::Renderer {
class cTarget;
}

namespace Tarnwick::Scene {

class cRenderContext;

class cNodeCamera : public cNode {
  TW_COMPONENT(cNodeCamera)

 public:
  // The Camera render layer: no view draws a camera.
  static constexpr uint32_t kLayerMask = 0x2000;

  // Attribute numbers within the "Camera" description.
  enum : int {
    eAttrFieldOfView, eAttrHither, eAttrYon, eAttrAspect, eAttrStereoEnabled, eAttrStereoSeperation,
    eAttrStereoConvergence, eAttrCurrentRotationX, eAttrCurrentRotationY, eAttrShrink, eAttrProjection,
    eAttrProjectionInverse, eAttrWorldToView, eAttrWorldToViewEye, eAttrWorldToClip, eAttrClipToWorld,
    eAttrShowInMenu,
  };

  // Enabled (with notification), in the scene's camera registry, with the
  // projection of the default settings; the near distance is then 1.
  explicit cNodeCamera(const char* name = nullptr);
  ~cNodeCamera() override;

  // The node part, then the settings. Saving first takes showInMenu from
  // the application's camera list; loading rebuilds the projection.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override { return kLayerMask; }
  // The node's update, then the projection and the matrices that follow
  // the world transform.
  void worldTransformUpdate(Base::tTime previous) override;

  // Rebuilds projection and its inverse; a near distance below 1 is raised
  // to 1 first, silently.
  void projectionUpdate();
  // Hands the pass's projection and the view of the eye to the context's
  // renderer; eye 1 and 2 are the stereo eyes, 0 a single pass. A shrink
  // below 1 first draws the shrunk frame in white. Always true.
  bool renderSetup(cRenderContext* context, Renderer::cTarget* target, int eye);
  // The world ray through a point of normalised device coordinates (x and
  // y in -1..1, y growing downwards), from the near to the far plane; the
  // direction is not normalised.
  Base::cRay<float> rayFromScreen(const Base::cVector2<float>& point) const;
  // The two navigation angles from a rotation matrix.
  void currentRotationSet(const Base::cMatrix4<float>& rotation);

  float fieldOfView() const { return fieldOfView_; }
  void fieldOfViewSet(float radians);
  float hither() const { return hither_; }
  void hitherSet(float hither);
  float yon() const { return yon_; }
  void yonSet(float yon);
  float aspect() const { return aspect_; }
  void aspectSet(float aspect);
  bool stereoEnabled() const { return stereoEnabled_; }
  void stereoEnabledSet(bool enabled);
  float stereoSeperation() const { return stereoSeperation_; }
  void stereoSeperationSet(float seperation);
  float stereoConvergence() const { return stereoConvergence_; }
  void stereoConvergenceSet(float convergence);
  float currentRotationX() const { return currentRotationX_; }
  void currentRotationXSet(float angle);
  float currentRotationY() const { return currentRotationY_; }
  void currentRotationYSet(float angle);
  float shrink() const { return shrink_; }
  void shrinkSet(float shrink);
  bool showInMenu() const { return showInMenu_; }
  void showInMenuSet(bool show);

  const Base::cMatrix4<float>& projection() const { return projection_; }
  const Base::cMatrix4<float>& projectionInverse() const { return projectionInverse_; }
  const Base::cMatrix4<float>& worldToView() const { return worldToView_; }
  const Base::cMatrix4<float>& worldToViewEye() const { return worldToViewEye_; }
  const Base::cMatrix4<float>& worldToClip() const { return worldToClip_; }
  const Base::cMatrix4<float>& clipToWorld() const { return clipToWorld_; }

  static Util::tAttributeTable attributeTable();

 protected:
  // A setter of one of the projection's inputs.
  void projectionInputSet(float& member, float value, int attribute);

  float fieldOfView_ = 0.7853981f;
  float hither_ = 0.5f;
  float yon_ = 10000.0f;
  float aspect_ = 1.0f;
  bool stereoEnabled_ = false;
  float stereoSeperation_ = 0.05f;
  float stereoConvergence_ = 10000000.0f;
  float currentRotationX_ = 0.0f;
  float currentRotationY_ = 0.0f;
  float shrink_ = 1.0f;
  Base::cMatrix4<float> projection_;
  Base::cMatrix4<float> projectionInverse_;
  Base::cMatrix4<float> worldToView_;
  Base::cMatrix4<float> worldToViewEye_;
  Base::cMatrix4<float> worldToClip_;
  Base::cMatrix4<float> clipToWorld_;
  bool showInMenu_ = true;

 private:
  // Set while the settings give no invertible projection, or the world
  // transform cannot be inverted: the matrices keep their last good values
  // and the fault is logged once until it clears.
  bool projectionFault_ = false;
  bool transformFault_ = false;
};

}  // namespace Tarnwick::Scene
