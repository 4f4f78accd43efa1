#include "scene/render/view.h"

#include "scene/clip/clip.h"
#include "scene/material/material.h"
#include "scene/render/camera.h"

namespace Tarnwick::Scene {

using namespace Util;

cComponentDescription cView::description_("View", &cSceneComponent::description_, &createInstance<cView>, nullptr);

cView::cView(const char* name) : cSceneComponent(name) {}

cView::~cView() = default;

cRefPtr<cNodeCamera> cView::camera() const { return camera_; }

void cView::cameraSet(const cRefPtr<cNodeCamera>& camera) {
  camera_ = camera;
  notify(&description_, eAttrCamera);
}

cRefPtr<cMaterial> cView::overrideMaterial() const { return overrideMaterial_; }

void cView::overrideMaterialSet(const cRefPtr<cMaterial>& material) {
  overrideMaterial_ = material;
  notify(&description_, eAttrOverrideMaterial);
}

cRefPtr<cClip> cView::clip() const { return clip_; }

void cView::clipSet(const cRefPtr<cClip>& clip) {
  clip_ = clip;
  notify(&description_, eAttrClip);
}

void cView::layerMaskSet(uint32_t mask) {
  layerMask_ = mask;
  notify(&description_, eAttrLayerMask);
}

}  // namespace Tarnwick::Scene
