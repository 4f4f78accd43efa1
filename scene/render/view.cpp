/*
 * Holds the settings of one view of a scene and turns them into frames. Setters change a field and
 * notify, while render announces the frame, takes its own references to renderer and camera, runs
 * one pass or two stereo passes through the view's render context, draws the statistics overlay
 * and presents the target. During a pass the context reads back fog, clip and layer mask from the
 * view, and the visibility index, which the view joins to its scene, supplies the items.
 * featuresWrap puts the view's fog and clip into a material's shader tree. The overlay's text and
 * time stamp are shared by all views of the process, and the layer counts left in the context
 * serve the viewstats command.
 */
#include "scene/render/view.h"

#include <cstdarg>

#include "scene/clip/clip.h"
#include "scene/core/application_services.h"
#include "scene/core/notifying_setter.h"
#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"
#include "scene/material/material.h"
#include "scene/material/material_features.h"
#include "scene/node/node_environment.h"
#include "scene/node/node_popup.h"
#include "scene/render/camera.h"
#include "util/base/debug.h"
#include "util/base/format.h"
#include "util/event/event.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/system/stopwatch.h"
#include "util/value/value_text.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cColour;
using Base::cVector2;

// --- events -----------------------------------------------------------------------

cEvent* viewEvent() {
  // Made on the first call, so the event is there for callers that run during static
  // initialisation, whatever the order of the modules.
  static cEventNamed event("View");
  return &event;
}
// Calling viewEvent first makes the group's event exist before the named one. Local statics are
// destroyed in reverse order of construction, so it also outlives it.
#define TW_VIEW_EVENT(function, name)      \
  cEvent* function() {                     \
    viewEvent();                           \
    static cEventNamed event("View", name); \
    return &event;                         \
  }
TW_VIEW_EVENT(viewRenderBeginEvent, "RenderBegin")
TW_VIEW_EVENT(viewRenderEndEvent, "RenderEnd")
TW_VIEW_EVENT(viewStateChangeEvent, "StateChange")
#undef TW_VIEW_EVENT

namespace {

// The view's events exist from the moment the module is loaded; its
// commands register with the application's, in that order.
[[maybe_unused]] const bool eventsMade = (viewRenderBeginEvent(), viewRenderEndEvent(), viewStateChangeEvent(), true);

}  // namespace

// --- description --------------------------------------------------------------------

tAttributeTable cView::attributeTable() {
  // Built once, on the first call. An entry pairs the getter with the setter; occlusionCulls has a
  // getter alone, so through this table it can be read but not set.
  static const cAttributeTable table{
      attributeDescriptionCreate("fogEnabled", &cView::fogEnabled, &cView::fogEnabledSet),
      attributeDescriptionCreate("fogNear", &cView::fogNear, &cView::fogNearSet),
      attributeDescriptionCreate("fogFar", &cView::fogFar, &cView::fogFarSet),
      attributeDescriptionCreate("fogHasColour", &cView::fogHasColour, &cView::fogHasColourSet),
      attributeDescriptionCreate("fogColour", &cView::fogColour, &cView::fogColourSet),
      attributeDescriptionCreate("soundEnabled", &cView::soundEnabled, &cView::soundEnabledSet),
      attributeDescriptionCreate("soundVolume", &cView::soundVolume, &cView::soundVolumeSet),
      attributeDescriptionCreate("silhouetteColour", &cView::silhouetteColour, &cView::silhouetteColourSet),
      attributeDescriptionCreate("silhouetteWidth", &cView::silhouetteWidth, &cView::silhouetteWidthSet),
      attributeDescriptionCreate("sketchColour", &cView::sketchColour, &cView::sketchColourSet),
      attributeDescriptionCreate("sketchDeviation", &cView::sketchDeviation, &cView::sketchDeviationSet),
      attributeDescriptionCreate("sketchOverdraw", &cView::sketchOverdraw, &cView::sketchOverdrawSet),
      attributeDescriptionCreate("sketchClipNear", &cView::sketchClipNear, &cView::sketchClipNearSet),
      attributeDescriptionCreate("sketchClipFar", &cView::sketchClipFar, &cView::sketchClipFarSet),
      attributeDescriptionCreate("pencilTexture", &cView::pencilTexture, &cView::pencilTextureSet),
      attributeDescriptionCreate("pencilScale", &cView::pencilScale, &cView::pencilScaleSet),
      attributeDescriptionCreate("overlay", &cView::overlay, &cView::overlaySet),
      attributeDescriptionCreate("environment", &cView::environment, &cView::environmentSet),
      attributeDescriptionCreate("camera", &cView::camera, &cView::cameraSet),
      attributeDescriptionCreate("overrideMaterial", &cView::overrideMaterial, &cView::overrideMaterialSet),
      attributeDescriptionCreate("clip", &cView::clip, &cView::clipSet),
      attributeDescriptionCreate("overrideStyle", &cView::overrideStyle, &cView::overrideStyleSet),
      attributeDescriptionCreate("layerMask", &cView::layerMask, &cView::layerMaskSet),
      attributeDescriptionCreate("showFrameStats", &cView::showFrameStats, &cView::showFrameStatsSet),
      attributeDescriptionCreate("showPanel", &cView::showPanel, &cView::showPanelSet),
      attributeDescriptionCreate("useRoughSortFB", &cView::useRoughSortFB, &cView::useRoughSortFBSet),
      attributeDescriptionCreate("useRoughSortBF", &cView::useRoughSortBF, &cView::useRoughSortBFSet),
      attributeDescriptionCreate("occlusionLatency", &cView::occlusionLatency, &cView::occlusionLatencySet),
      attributeDescriptionCreate("occlusionCulls", &cView::occlusionCulls),
  };
  return table.entries();
}

cComponentDescription cView::description_("View", &cSceneComponent::description_, &createInstance<cView>,
                                          &cView::attributeTable);

// --- life -------------------------------------------------------------------------------

cView::cView(const char* name) : cSceneComponent(name) {
  depthOnlyMaterial_ = new cMaterial("depthOnly", "VEXA_DepthOnly");
  visibilityIndex_ = new cIndexVisibilitySimple;
  audioIndex_ = new cIndexAudioSimple;
  // Both indices must exist before this line, since the scene is handed them at once. A view made
  // without a scene skips the step and its indices stay unlisted.
  if (cScene* joined = scene()) indexJoin(*joined, {visibilityIndex_.get(), audioIndex_.get()});
}

cView::~cView() {
  depthOnlyMaterial_.reset();
  overrideMaterial_.reset();
  overlay_.reset();
  environment_.reset();
  camera_.reset();
  // The scene would go on feeding indices that nothing draws or asks.
  if (cScene* joined = scene()) {
    // Leaving comes before the resets below because indexLeave needs the reference to tell the
    // scene which index to drop.
    indexLeave(*joined, visibilityIndex_);
    indexLeave(*joined, audioIndex_);
  }
  visibilityIndex_.reset();
  audioIndex_.reset();
}

void cView::visibilityIndexSet(const cRefPtr<cIndex>& index) {
  // The argument may be a reference to visibilityIndex_ itself, or to an index that only the scene
  // and this view keep alive. The local copy keeps the new index alive, and its value unchanged,
  // while the old one leaves and the member is overwritten.
  cRefPtr<cIndex> keep = index;
  cScene* joined = scene();
  // The old index must leave while visibilityIndex_ still names it; after the assignment below
  // there would be nothing left to identify it by.
  if (joined) indexLeave(*joined, visibilityIndex_);
  visibilityIndex_ = keep;
  // A null index is kept, never listed: the scene calls every index it lists.
  if (joined) indexJoin(*joined, {keep.get()});
}

// --- attributes -------------------------------------------------------------------------

void cView::fogEnabledSet(bool enabled) {
  // An unchanged value ends here, so that neither the listeners nor the materials are disturbed
  // for nothing.
  if (enabled == fogEnabled_) return;
  fogEnabled_ = enabled;
  notify(&description_, eAttrFogEnabled);
  // featuresWrap adds the fog to a material's tree only while fogEnabled_ is set, so trees made
  // before the switch no longer match it. The field is therefore assigned before the materials are
  // invalidated. The renderer passed on is that of the application's current view, or null when
  // there is none.
  if (cScene* current = cScene::current()) {
    cView* shown = cApplicationServices::instance().currentView();
    current->materialsInvalidate(shown ? shown->renderer() : nullptr);
  }
}

// The fog distances are handed to the renderer by each passRun through fogSet, so a new value
// reaches it with the next pass.
TW_NOTIFYING_SETTER(cView, fogNearSet, float, fogNear_, eAttrFogNear)
TW_NOTIFYING_SETTER(cView, fogFarSet, float, fogFar_, eAttrFogFar)
TW_NOTIFYING_SETTER(cView, fogHasColourSet, bool, fogHasColour_, eAttrFogHasColour)
TW_NOTIFYING_SETTER(cView, fogColourSet, cColour, fogColour_, eAttrFogColour)
TW_NOTIFYING_SETTER(cView, soundEnabledSet, bool, soundEnabled_, eAttrSoundEnabled)
TW_NOTIFYING_SETTER(cView, soundVolumeSet, float, soundVolume_, eAttrSoundVolume)
TW_NOTIFYING_SETTER(cView, silhouetteColourSet, cColour, silhouetteColour_, eAttrSilhouetteColour)
TW_NOTIFYING_SETTER(cView, silhouetteWidthSet, float, silhouetteWidth_, eAttrSilhouetteWidth)
TW_NOTIFYING_SETTER(cView, sketchColourSet, cColour, sketchColour_, eAttrSketchColour)
TW_NOTIFYING_SETTER(cView, sketchDeviationSet, float, sketchDeviation_, eAttrSketchDeviation)
TW_NOTIFYING_SETTER(cView, sketchOverdrawSet, int, sketchOverdraw_, eAttrSketchOverdraw)
TW_NOTIFYING_SETTER(cView, sketchClipNearSet, float, sketchClipNear_, eAttrSketchClipNear)
TW_NOTIFYING_SETTER(cView, sketchClipFarSet, float, sketchClipFar_, eAttrSketchClipFar)
TW_NOTIFYING_SETTER(cView, pencilTextureSet, const std::string&, pencilTexture_, eAttrPencilTexture)
TW_NOTIFYING_SETTER(cView, pencilScaleSet, float, pencilScale_, eAttrPencilScale)
TW_NOTIFYING_SETTER(cView, overlaySet, const cRefPtr<cNodePopup>&, overlay_, eAttrOverlay)
TW_NOTIFYING_SETTER(cView, environmentSet, const cRefPtr<cNodeEnvironment>&, environment_, eAttrEnvironment)
TW_NOTIFYING_SETTER(cView, cameraSet, const cRefPtr<cNodeCamera>&, camera_, eAttrCamera)
TW_NOTIFYING_SETTER(cView, overrideMaterialSet, const cRefPtr<cMaterial>&, overrideMaterial_, eAttrOverrideMaterial)
TW_NOTIFYING_SETTER(cView, clipSet, const cRefPtr<cClip>&, clip_, eAttrClip)
TW_NOTIFYING_SETTER(cView, overrideStyleSet, eEdgeStyle, overrideStyle_, eAttrOverrideStyle)
TW_NOTIFYING_SETTER(cView, layerMaskSet, uint32_t, layerMask_, eAttrLayerMask)
TW_NOTIFYING_SETTER(cView, showFrameStatsSet, bool, showFrameStats_, eAttrShowFrameStats)
TW_NOTIFYING_SETTER(cView, showPanelSet, bool, showPanel_, eAttrShowPanel)
TW_NOTIFYING_SETTER(cView, useRoughSortFBSet, bool, useRoughSortFB_, eAttrUseRoughSortFB)
TW_NOTIFYING_SETTER(cView, useRoughSortBFSet, bool, useRoughSortBF_, eAttrUseRoughSortBF)
TW_NOTIFYING_SETTER(cView, occlusionLatencySet, unsigned int, occlusionLatency_, eAttrOcclusionLatency)

cRefPtr<cNodePopup> cView::overlay() const { return overlay_; }
cRefPtr<cNodeEnvironment> cView::environment() const { return environment_; }
cRefPtr<cNodeCamera> cView::camera() const { return camera_; }
// The reference is returned by value. cRenderContext::overrideMaterial keeps just the raw pointer
// out of it, which stays valid only as long as something else, such as this view's own member,
// holds the material.
cRefPtr<cMaterial> cView::overrideMaterial() const { return overrideMaterial_; }
cRefPtr<cClip> cView::clip() const { return clip_; }

// --- features -----------------------------------------------------------------------------

namespace {

// A colour that the distance fog already wraps: select(FogEnabled, fogged, colour).
bool isFogWrap(const cRefPtr<cShader>& colour) {
  // A null colour, or one that is not a select call, is plainly not wrapped; the test also has to
  // pass before child(0) can be taken as the condition.
  if (!colour || !colour->isFunction("select")) return false;
  const cRefPtr<cShader> condition = colour->child(0);
  // The isParam test must come first: it is what permits the static_cast to cShaderParam.
  return condition && condition->isParam() &&
         static_cast<const cShaderParam*>(condition.get())->paramName() == kFogEnabledName;
}

}  // namespace

// Splits the tree into position and colour, changes the colour alone and joins the two again. A
// tree that does not split is returned as it came. With fog on and a tree that is already fogged,
// the old wrap is taken off and a new one put on, so repeated calls do not stack fog on fog; with
// fog off the same tree comes back without it.
cRefPtr<cShader> cView::featuresWrap(cMaterial* material, const cRefPtr<cShader>& tree) {
  cRefPtr<cShader> position, colour;
  if (!shadeRootSplit(tree, position, colour)) return tree;
  const cRefPtr<cShader> original = colour;
  // Child 0 of the select is the condition, child 1 the fogged colour and child 2 the plain
  // colour, which is the one to go on with.
  if (isFogWrap(colour)) colour = colour->child(2);
  const cRefPtr<cComponent> owner(material);
  if (fogEnabled_) colour = applyFog(owner, colour);
  // The clip comes after the fog and so receives the colour with the fog already in it.
  if (clip_) colour = clip_->shadeTreeWrap(material, colour);
  // When no step replaced the colour, the caller gets its own tree back and no new root is made.
  return colour == original ? tree : shadeRootMake(position, colour);
}

// --- frame ------------------------------------------------------------------------------

bool cView::render(const cRefPtr<Renderer::cTarget>& target) {
  // Taken before the check below, so the start time moves on even for a call that draws nothing.
  renderStartMs_ = frameClock().cycleMs();
  // Without an index the call fails before either event is fired. A missing renderer or camera is
  // treated differently: both events fire and the result is true.
  if (!visibilityIndex_) return false;
  // Listeners may change the view's settings: what the frame uses is held.
  cComponentHold hold(this);
  viewRenderBeginEvent()->fireEmpty();
  // Read after the begin event, so a listener's change of renderer or camera takes effect in this
  // very frame. From here on the local references keep both objects alive, even if a listener of a
  // later event replaces them.
  const cRefPtr<Renderer::cRenderer> renderer = renderer_;
  const cRefPtr<cNodeCamera> camera = camera_;
  if (renderer && camera) {
    // Rearms the message below, so each unbroken run of frames that cannot be drawn is logged once
    // instead of once per frame.
    noCameraLogged_ = false;
    if (renderer->flags() & Renderer::kRendererStereo) {
      // Both eyes use the same context, and passRun empties its items and queues at the start.
      // After a stereo frame the item list and the item count are therefore those of the second
      // eye.
      context_.passRun(this, camera.get(), target.get(), 7, collector_, 1);
      context_.passRun(this, camera.get(), target.get(), 8, collector_, 2);
    } else {
      context_.passRun(this, camera.get(), target.get(), 0, collector_, 0);
    }
  } else if (!noCameraLogged_) {
    noCameraLogged_ = true;
    // If both are missing, the message names the renderer.
    logError("View %s has no %s; nothing is drawn\n", name(), renderer ? "camera" : "renderer");
  }
  // Must follow the passes, so that the text lies over the scene, and precede the present. The
  // argument tells whether the overlay was up in the previous frame; false makes overlayDraw start
  // its counting afresh.
  if (showFrameStats_) overlayDraw(overlayShown_);
  // Stays false while there is no renderer, so the figures start anew once one is set.
  overlayShown_ = showFrameStats_ && renderer;
  // The target is presented even when the camera is missing and no pass has run.
  if (renderer) renderer->targetPresent(target);
  viewRenderEndEvent()->fireEmpty();
  return true;
}

bool cView::renderWithCamera(const cRefPtr<cNodeCamera>& camera, const cRefPtr<Renderer::cTarget>& target,
                             int passFlags, cElementFilter* collector) {
  // A context of its own leaves the queues and layer counts of the view's context as the last
  // render left them. No view events are fired and nothing is presented here; passRun does begin
  // and end the target.
  cRenderContext context;
  context.passRun(this, camera.get(), target.get(), passFlags, collector, 0);
  return true;
}

// --- statistics overlay -------------------------------------------------------------

namespace {

// One text and one time stamp for every view of the process.
struct tOverlay {
  std::string text;
  // The moment from which the renderer's counts are taken to run; it has to move together with
  // each statisticsReset, or the averages would cover the wrong span.
  Base::tTime stamp{0};
};
tOverlay& overlayState() {
  static tOverlay state;
  return state;
}

// printf into a string of whatever length the text needs.
[[gnu::format(printf, 1, 2)]] std::string formatWhole(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  // The first formatC uses up args, so a second attempt needs its own copy of the list, ended
  // separately on every path.
  va_copy(again, args);
  char small[256];
  const int n = formatC(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  // The result is the length without the terminator, so 255 characters still fit the buffer and
  // 256 do not. Zero or a negative result leaves the text empty.
  if (n > 0 && size_t(n) < sizeof small) {
    text.assign(small, size_t(n));
  } else if (n > 0) {
    text.resize(size_t(n));
    // A text of 300 characters is resized to 300 and written with room for 301: the terminator
    // falls on the one the string itself keeps after its last character.
    formatC(text.data(), size_t(n) + 1, format, again);
  }
  va_end(again);
  return text;
}

// The renderer's averages over the frames since the last refresh.
std::string statisticsText(const Renderer::tRenderStatistics& s, int32_t elapsed) {
  // Keeps the divisions below from dividing by zero. The elapsed time needs no such test, as
  // overlayDraw calls this only with more than 2000 ms.
  if (s.frames == 0) return "No frames";
  const uint32_t frames = uint32_t(s.frames);
  // The count is divided as unsigned, so a total that has run past the signed range still averages
  // correctly. 3,000,000,000 bytes held as -1,294,967,296 turn back into 3,000,000,000, and over
  // 150 frames give 20,000,000. Remainders are dropped.
  auto perFrame = [frames](int32_t count) { return int(uint32_t(count) / frames); };
  // With 120 frames in 2400 ms the first line reads 50 fps and 20.00 ms.
  return formatString(
      "fps:%d (%3.2fms)\ntriangles:%d\nmaterials:%-4d\ndrawcalls:%-4d\nvertexbuffers:%d bytes\nindexbuffers:%d "
      "bytes\n",
      int(double(s.frames) * 1000.0 / double(elapsed)), double(elapsed) / double(s.frames), perFrame(s.primitives),
      perFrame(s.materials), perFrame(s.drawCalls), perFrame(s.vertexBytes), perFrame(s.indexBytes));
}

// Four lines of a node's local transform with the camera's name, field of
// view, near and far distances, from y = `top` down in steps of 16.
void transformLinesDraw(Renderer::cRenderer* renderer, const cNodeCamera& camera, const cNode& node,
                        const char* const (&formats)[4], float top) {
  static constexpr cColour kGreen(0, 255, 128, 255);
  const float* m = node.transform().m;
  // Row r starts at element 4 * r, so row(1, 3) is m[7]. The widening to double matches what the
  // %f conversions take.
  auto row = [m](int r, int c) { return double(m[4 * r + c]); };
  // The formats are chosen at run time, so they must fit these arguments by hand: four
  // floating-point values each, then a string in the first line and one more floating-point value
  // in the other three.
  const std::string lines[4] = {
      formatWhole(formats[0], row(0, 0), row(0, 1), row(0, 2), row(0, 3), camera.name()),
      formatWhole(formats[1], row(1, 0), row(1, 1), row(1, 2), row(1, 3), double(camera.fieldOfView())),
      formatWhole(formats[2], row(2, 0), row(2, 1), row(2, 2), row(2, 3), double(camera.hither())),
      formatWhole(formats[3], row(3, 0), row(3, 1), row(3, 2), row(3, 3), double(camera.yon())),
  };
  // From a top of 256 the lines stand at 256, 240, 224 and 208, which leaves 192 free for the next
  // block.
  for (int i = 0; i < 4; ++i) renderer->textDrawScreen(cVector2<float>(2.0f, top - 16.0f * float(i)), 1.0f, kGreen,
                                                       lines[i].c_str());
}

}  // namespace

// Refers to the shared text itself, which changes with the next refresh; a caller that wants to
// keep the figures must copy them.
const std::string& viewOverlayText() { return overlayState().text; }

void cView::overlayDraw(bool shown) {
  Renderer::cRenderer* renderer = renderer_.get();
  if (!renderer) return;
  tOverlay& state = overlayState();
  const Base::tTime now = frameClock().time();
  if (!shown) {
    // The renderer counts from its start or from the last refresh, which
    // may be long ago: the first figures cover the frames since now.
    state.text.clear();
    // Makes the elapsed time below 0, so the frame that brings the overlay up shows no figures.
    // They appear once more than 2000 ms have passed.
    state.stamp = now;
    renderer->statisticsReset();
  }
  const int32_t elapsed = Base::timeDelta(state.stamp, now).v;
  // Between refreshes the old text is drawn again, which keeps the figures steady enough to read.
  // Exactly 2000 ms is not yet enough.
  if (elapsed > 2000) {
    Renderer::tRenderStatistics statistics;
    renderer->statisticsGet(statistics);
    // The counts are read first, then reset, and the stamp is moved below, so that frames and
    // elapsed time cover the same span.
    renderer->statisticsReset();
    state.text = statisticsText(statistics, elapsed);
    state.stamp = now;
  }

  // The %02f of the first two lines prints the second element with six
  // decimals, as the overlay always has.
  static const char* const kCameraLines[4] = {
      "camera:   %.2f %02f %.2f %.2f (name=%s)\n", "camera:\t%.2f %02f %.2f %.2f (fov=%.2f)\n",
      "camera:   %.2f %.2f %.2f %.2f (n=%.2f)\n", "camera:   %.2f %.2f %.2f %.2f (f=%.2f)\n"};
  static const char* const kChildLines[4] = {
      "sub:   %.2f %.2f %.2f %.2f (name=%s)\n", "sub:\t %.2f %.2f %.2f %.2f (fov=%.2f)\n",
      "sub:   %.2f %.2f %.2f %.2f (n=%.2f)\n", "sub:   %.2f %.2f %.2f %.2f (f=%.2f)\n"};
  static const char* const kParentLines[4] = {
      "sub:   %.2f %02f %.2f %.2f (name=%s)\n", "sub:\t %.2f %02f %.2f %.2f (fov=%.2f)\n",
      "sub:   %.2f %.2f %.2f %.2f (n=%.2f)\n", "sub:   %.2f %.2f %.2f %.2f (f=%.2f)\n"};
  if (const cRefPtr<cNodeCamera> camera = camera_) {
    // The camera is passed twice: as the source of name, field of view and distances, and as the
    // node whose transform is shown. The child and parent blocks swap only the node, so their last
    // column still describes the camera.
    transformLinesDraw(renderer, *camera, *camera, kCameraLines, 256.0f);
    // Guards front, which must not be called on an empty list; the child itself is checked for
    // null as well.
    if (camera->hasChildren())
      if (const cRefPtr<cNode> child = camera->children().front())
        transformLinesDraw(renderer, *camera, *child, kChildLines, 192.0f);
    if (const cNode* parent = camera->parentPointer())
      transformLinesDraw(renderer, *camera, *parent, kParentLines, 192.0f);
  }
  renderer->textDrawScreen(cVector2<float>(2.0f, 100.0f), 1.0f, cColour(0, 255, 255, 255), state.text.c_str());
}

// --- stream -------------------------------------------------------------------------------

cStream& cView::serialize(cStream& stream) {
  // The stream has no field names here, so the order of the calls is the format. Moving, adding or
  // removing one shifts everything after it in stored views. The fields are passed directly and
  // not through the setters, so reading a view neither notifies nor invalidates materials.
  cSceneComponent::serialize(stream);
  stream.serialize(fogEnabled_);
  stream.serialize(fogNear_);
  stream.serialize(fogFar_);
  stream.serialize(fogHasColour_);
  stream.serialize(fogColour_);
  stream.serialize(soundEnabled_);
  stream.serialize(soundVolume_);
  stream.serialize(silhouetteColour_);
  stream.serialize(silhouetteWidth_);
  stream.serialize(sketchColour_);
  stream.serialize(sketchDeviation_);
  stream.serialize(sketchOverdraw_);
  stream.serialize(sketchClipNear_);
  stream.serialize(sketchClipFar_);
  stream.serialize(pencilTexture_);
  stream.serialize(pencilScale_);
  serializeRef(stream, overlay_);
  serializeRef(stream, environment_);
  serializeRef(stream, camera_);
  serializeRef(stream, overrideMaterial_);
  // The enum travels as a 32-bit integer, which fixes its stored size. The assignment back takes
  // over the value when reading and changes nothing when writing. The number is not checked
  // against the known styles.
  int32_t style = int32_t(overrideStyle_);
  stream.serialize(style);
  overrideStyle_ = eEdgeStyle(style);
  stream.serialize(layerMask_);
  stream.serialize(showFrameStats_);
  stream.serialize(showPanel_);
  stream.serialize(useRoughSortFB_);
  stream.serialize(useRoughSortBF_);
  stream.serialize(occlusionLatency_);
  stream.serialize(occlusionCulls_);
  // The clip is held, not stored; its pick points may name the view.
  return serializeHeld(stream, clip_);
}

// --- commands -------------------------------------------------------------------------

std::string viewStatistics(const cView& view) {
  const cRenderContext& context = view.context();
  std::string text = "View layer Statistics\n";
  // Counts each stored item once, while the layer lines count queue entries. An item whose
  // material has both the Front and the DepthOnly layer can stand in two queues, so the Elements
  // column may add up to more than this total.
  text += formatString("Total elements: %d\n", context.itemCount());
  text += "               Layer Elements   Effects Materials   Renders\n";
  for (int i = 0; i < Renderer::kRenderLayerCount; ++i) {
    // Indexed by render layer, not by queue. A layer that the latest pass left out still shows the
    // counts of the last pass that drew it, so the lines need not all come from one frame.
    const tLayerStatistics& s = context.layerStatistics(i);
    text += formatString("%2d: %16s %8d  %8d  %8d  %8d\n", i, Renderer::kRenderLayerNames[i], s.elements,
                         s.effects, s.materials, s.renders);
  }
  return text;
}

namespace {

// The first argument as a bool: a typed value converted, a text read in
// its text form ("false", "f" or "0" in any case are false); false when
// there is none to read.
bool argumentBool(const cContext& context, bool& on) {
  const cRefPtr<cValue> value = context.argument(0);
  // The result tells whether an argument was found, the value itself goes to `on`. For \"false\"
  // the function returns true with `on` false; without an argument it returns false and leaves
  // `on` alone.
  if (!value || value->typeId() == kValueVoid) return false;
  std::string text;
  if (value->typeId() == kValueString && value->get(text)) {
    // An empty text counts as no argument and not as false.
    if (text.empty()) return false;
    on = fromString<bool>(text.c_str());
    return true;
  }
  return value->get(on);
}

void showBoxesCommand(cRefPtr<cContext>& context, cEvent*) {
  bool on = false;
  // A call without a usable argument leaves the setting as it is, it does not toggle it. The
  // setter is called on the class, so no particular view or index is addressed.
  if (context && argumentBool(*context, on)) cIndexVisibilitySimple::showBoxesSet(on);
}

void viewStatsCommand(cRefPtr<cContext>& context, cEvent*) {
  const cView* view = cApplicationServices::instance().currentView();
  if (!view) {
    if (context) context->errorSet("No current view");
    return;
  }
  // The text goes in as an argument and not as the format, so a percent sign in it would be
  // printed as it stands.
  debugTrace("%s", viewStatistics(*view).c_str());
}

}  // namespace

// The command object is made on the first call and every later call returns the same one.
cActionBuiltin* commandShowBoxes() {
  static cActionBuiltin command("showboxes", "Show bounding boxes of nodes", &showBoxesCommand);
  return &command;
}

cActionBuiltin* commandViewStats() {
  static cActionBuiltin command("viewstats", "Show the last frames layer counts", &viewStatsCommand);
  return &command;
}

// Called for the effect of making the two commands, in this order; the returned pointers are not
// needed. Calling it again makes nothing new.
void registerViewCommands() {
  commandShowBoxes();
  commandViewStats();
}

}  // namespace Tarnwick::Scene
