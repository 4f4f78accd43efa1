// Views: the scene component that turns the scene into a frame. A view
// names the camera that looks, the clip that cuts, the fog and the render
// layers to draw; it owns the visibility index that holds the nodes to
// consider, the render-pass context that draws them, and the renderer it
// draws with.
#pragma once

#include "scene/core/index.h"
#include "scene/core/scene_component.h"
#include "scene/render/render_context.h"
#include "util/math/colour.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Scene {

class cClip;
class cMaterial;
class cNodeCamera;

class cView : public cSceneComponent {
  TW_COMPONENT(cView)

 public:
  // Attribute numbers within the "View" description.
  enum : int {
    eAttrFogEnabled, eAttrFogNear, eAttrFogFar, eAttrFogHasColour, eAttrFogColour, eAttrSoundEnabled,
    eAttrSoundVolume, eAttrSilhouetteColour, eAttrSilhouetteWidth, eAttrSketchColour, eAttrSketchDeviation,
    eAttrSketchOverdraw, eAttrSketchClipNear, eAttrSketchClipFar, eAttrPencilTexture, eAttrPencilScale,
    eAttrOverlay, eAttrEnvironment, eAttrCamera, eAttrOverrideMaterial, eAttrClip, eAttrOverrideStyle,
    eAttrLayerMask, eAttrShowFrameStats, eAttrShowPanel, eAttrUseRoughSortFB, eAttrUseRoughSortBF,
    eAttrOcclusionLatency, eAttrOcclusionCulls,
  };
  // Back, Environment, Grid, FrontToBack, BackToFront, Front and Highlight.
  static constexpr uint32_t kLayerMaskInitial = 871;

  explicit cView(const char* name = nullptr);
  ~cView() override;

  bool fogEnabled() const { return fogEnabled_; }
  float fogNear() const { return fogNear_; }
  float fogFar() const { return fogFar_; }
  Base::cColour fogColour() const { return fogColour_; }

  cRefPtr<cNodeCamera> camera() const;
  void cameraSet(const cRefPtr<cNodeCamera>& camera);
  cRefPtr<cMaterial> overrideMaterial() const;
  void overrideMaterialSet(const cRefPtr<cMaterial>& material);
  cRefPtr<cClip> clip() const;
  void clipSet(const cRefPtr<cClip>& clip);

  // The render layers the view draws (bit i is layer i).
  uint32_t layerMask() const { return layerMask_; }
  void layerMaskSet(uint32_t mask);
  // Stores the mask without telling observers: each pass clears ClipFill
  // before the clip may set it again.
  void layerMaskStore(uint32_t mask) { layerMask_ = mask; }

  cRefPtr<cIndex> visibilityIndex() const { return visibilityIndex_; }
  void visibilityIndexSet(const cRefPtr<cIndex>& index) { visibilityIndex_ = index; }
  Renderer::cRenderer* renderer() const { return renderer_.get(); }
  void rendererSet(const cRefPtr<Renderer::cRenderer>& renderer) { renderer_ = renderer; }

  cRenderContext& context() { return context_; }

 protected:
  bool fogEnabled_ = false;
  float fogNear_ = 20.0f;
  float fogFar_ = 1000.0f;
  Base::cColour fogColour_{128, 128, 128, 255};
  cRefPtr<cNodeCamera> camera_;
  cRefPtr<cMaterial> overrideMaterial_;
  cRefPtr<cClip> clip_;
  uint32_t layerMask_ = kLayerMaskInitial;
  cRefPtr<cIndex> visibilityIndex_;
  cRefPtr<Renderer::cRenderer> renderer_;
  cRenderContext context_;
};

}  // namespace Tarnwick::Scene
