// Views: the scene component that turns the scene into a frame. A view
// names the camera that looks, the clip that cuts, the fog and the render
// layers to draw; it owns the visibility index that holds the nodes to
// consider, the render-pass context that draws them, and the renderer it
// draws with.
//
// Once per frame the application calls render with its target: the view
// fires "View.RenderBegin", runs one pass (one per eye when the renderer
// offers stereo), draws its statistics overlay when asked to, presents the
// target and fires "View.RenderEnd".
#pragma once

#include <string>

#include "scene/core/index.h"
#include "scene/core/scene_component.h"
#include "scene/render/render_context.h"
#include "util/event/builtin.h"
#include "util/math/colour.h"
#include "util/object/enumerations.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Scene {

class cClip;
class cMaterial;
class cNode;
class cNodeCamera;
class cNodeEnvironment;
class cNodePopup;
class cShader;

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

  // Makes its depth-only material and its visibility and audio indices,
  // which join the scene's index list with the nodes the scene already
  // indexes.
  explicit cView(const char* name = nullptr);
  // The indices leave the list of the scene the view joined.
  ~cView() override;

  // The scene-component fields and the stored attributes; not the clip, the
  // indices or the renderer.
  Util::cStream& serialize(Util::cStream& stream) override;

  // Draws one frame into the target. False, doing nothing else, without a
  // visibility index.
  bool render(const cRefPtr<Renderer::cTarget>& target);
  // One pass with another camera into another target, in a context of its
  // own: no events, no overlay, nothing presented. Always true.
  bool renderWithCamera(const cRefPtr<cNodeCamera>& camera, const cRefPtr<Renderer::cTarget>& target,
                        int passFlags, cElementFilter* collector);

  // The material's tree with the view's fog and clip added to its colour,
  // their parameters made on the material. A fog wrap already at the top of
  // the colour is taken off first, so fog never applies twice. The tree
  // itself when nothing changes; a tree without a "shade" root is logged
  // and returned as it is.
  cRefPtr<cShader> featuresWrap(cMaterial* material, const cRefPtr<cShader>& tree);

  // The cycle-counter milliseconds of the frame clock when the last render
  // began.
  double renderStartMs() const { return renderStartMs_; }

  // Setting the fog on or off (only a change counts) invalidates every
  // material of the scene, whose effects depend on it.
  bool fogEnabled() const { return fogEnabled_; }
  void fogEnabledSet(bool enabled);
  float fogNear() const { return fogNear_; }
  void fogNearSet(float distance);
  float fogFar() const { return fogFar_; }
  void fogFarSet(float distance);
  bool fogHasColour() const { return fogHasColour_; }
  void fogHasColourSet(bool has);
  Base::cColour fogColour() const { return fogColour_; }
  void fogColourSet(Base::cColour colour);
  bool soundEnabled() const { return soundEnabled_; }
  void soundEnabledSet(bool enabled);
  float soundVolume() const { return soundVolume_; }
  void soundVolumeSet(float volume);
  Base::cColour silhouetteColour() const { return silhouetteColour_; }
  void silhouetteColourSet(Base::cColour colour);
  float silhouetteWidth() const { return silhouetteWidth_; }
  void silhouetteWidthSet(float width);
  Base::cColour sketchColour() const { return sketchColour_; }
  void sketchColourSet(Base::cColour colour);
  float sketchDeviation() const { return sketchDeviation_; }
  void sketchDeviationSet(float deviation);
  int sketchOverdraw() const { return sketchOverdraw_; }
  void sketchOverdrawSet(int overdraw);
  float sketchClipNear() const { return sketchClipNear_; }
  void sketchClipNearSet(float distance);
  float sketchClipFar() const { return sketchClipFar_; }
  void sketchClipFarSet(float distance);
  std::string pencilTexture() const { return pencilTexture_; }
  void pencilTextureSet(const std::string& fileName);
  float pencilScale() const { return pencilScale_; }
  void pencilScaleSet(float scale);
  // The popup shown over the view, and the environment node (kept only).
  // A node of another kind, from a file or an attribute, is kept as none.
  cRefPtr<cNodePopup> overlay() const;
  void overlaySet(const cRefPtr<cNodePopup>& popup);
  cRefPtr<cNodeEnvironment> environment() const;
  void environmentSet(const cRefPtr<cNodeEnvironment>& environment);
  cRefPtr<cNodeCamera> camera() const;
  void cameraSet(const cRefPtr<cNodeCamera>& camera);
  cRefPtr<cMaterial> overrideMaterial() const;
  void overrideMaterialSet(const cRefPtr<cMaterial>& material);
  cRefPtr<cClip> clip() const;
  void clipSet(const cRefPtr<cClip>& clip);
  Util::eEdgeStyle overrideStyle() const { return overrideStyle_; }
  void overrideStyleSet(Util::eEdgeStyle style);
  // The render layers the view draws (bit i is layer i).
  uint32_t layerMask() const { return layerMask_; }
  void layerMaskSet(uint32_t mask);
  // Stores the mask without telling observers: each pass clears ClipFill
  // before the clip may set it again.
  void layerMaskStore(uint32_t mask) { layerMask_ = mask; }
  bool showFrameStats() const { return showFrameStats_; }
  void showFrameStatsSet(bool show);
  bool showPanel() const { return showPanel_; }
  void showPanelSet(bool show);
  bool useRoughSortFB() const { return useRoughSortFB_; }
  void useRoughSortFBSet(bool use);
  bool useRoughSortBF() const { return useRoughSortBF_; }
  void useRoughSortBFSet(bool use);
  unsigned int occlusionLatency() const { return occlusionLatency_; }
  void occlusionLatencySet(unsigned int frames);
  unsigned int occlusionCulls() const { return occlusionCulls_; }

  // The index whose collect hands the pass its nodes. Setting one takes the
  // old index out of the scene's list, emptied, and enters the new one with
  // the nodes the scene indexes now.
  cRefPtr<cIndex> visibilityIndex() const { return visibilityIndex_; }
  void visibilityIndexSet(const cRefPtr<cIndex>& index);
  cRefPtr<cIndex> audioIndex() const { return audioIndex_; }
  Renderer::cRenderer* renderer() const { return renderer_.get(); }
  void rendererSet(const cRefPtr<Renderer::cRenderer>& renderer) { renderer_ = renderer; }

  cRenderContext& context() { return context_; }
  const cRenderContext& context() const { return context_; }

  static Util::tAttributeTable attributeTable();

 protected:
  // The statistics overlay: the renderer's averages, refreshed every two
  // seconds of the frame clock, and the camera's transforms. `shown` when
  // the view drew it in its last frame too; otherwise its figures start
  // again from this frame.
  void overlayDraw(bool shown);

  bool fogEnabled_ = false;
  float fogNear_ = 20.0f;
  float fogFar_ = 1000.0f;
  bool fogHasColour_ = false;
  Base::cColour fogColour_{128, 128, 128, 255};
  bool soundEnabled_ = false;
  float soundVolume_ = 100.0f;
  Base::cColour silhouetteColour_{0, 0, 0, 255};
  float silhouetteWidth_ = 0.5f;
  Base::cColour sketchColour_{0, 0, 0, 255};
  float sketchDeviation_ = 2.0f;
  int sketchOverdraw_ = 4;
  float sketchClipNear_ = 0.0f;
  float sketchClipFar_ = 0.0f;
  std::string pencilTexture_ = "pencil.dds";
  float pencilScale_ = 4.0f;
  cRefPtr<cNodePopup> overlay_;
  cRefPtr<cNodeEnvironment> environment_;
  cRefPtr<cNodeCamera> camera_;
  cRefPtr<cMaterial> overrideMaterial_;
  cRefPtr<cClip> clip_;
  Util::eEdgeStyle overrideStyle_ = Util::eEdgeStyle::None;
  uint32_t layerMask_ = kLayerMaskInitial;
  bool showFrameStats_ = false;
  bool showPanel_ = true;
  bool useRoughSortFB_ = true;
  bool useRoughSortBF_ = true;
  unsigned int occlusionLatency_ = 10;
  unsigned int occlusionCulls_ = 0;

  cRefPtr<cIndex> visibilityIndex_;
  cRefPtr<cIndex> audioIndex_;
  cRefPtr<Renderer::cRenderer> renderer_;
  cRenderContext context_;
  // Made with the view for the depth-only effect; nothing draws with it.
  cRefPtr<cMaterial> depthOnlyMaterial_;
  // Handed to every pass of render; no collector is ever set.
  cElementFilter* collector_ = nullptr;
  double renderStartMs_ = 0;

 private:
  bool noCameraLogged_ = false;
  // The view drew the statistics overlay in its last frame.
  bool overlayShown_ = false;
};

// The view's named events: "View" and its children "RenderBegin",
// "RenderEnd" and "StateChange" (which nothing fires).
Util::cEvent* viewEvent();
Util::cEvent* viewRenderBeginEvent();
Util::cEvent* viewRenderEndEvent();
Util::cEvent* viewStateChangeEvent();

// The text of the statistics overlay that every view shows: empty from
// when a view shows it until the first refresh.
const std::string& viewOverlayText();

// The "viewstats" listing of a view's last pass: the item count and the
// counters of each render layer.
std::string viewStatistics(const cView& view);

// The view commands, made on first call (the application registers them
// with its other commands):
//   showboxes <bool>   show the bounding boxes of nodes
//   viewstats          the current view's layer counts to the debug trace
Util::cActionBuiltin* commandShowBoxes();
Util::cActionBuiltin* commandViewStats();
void registerViewCommands();

}  // namespace Tarnwick::Scene
