// Choosing the renderer: the plug-in of a name or the null renderer, its
// initialisation flags and its target.
#include "scene/application/application.h"
#include "platform/window/window.h"
#include "util/renderer/loader.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {
// Every renderer asks for a 24-bit depth buffer, an 8-bit stencil buffer
// and no wait for the vertical blank; antialiasing adds 2 or 4 samples a
// pixel.
constexpr int kFlagsCommon = Renderer::kRendererDepth24 | Renderer::kRendererStencil8 | Renderer::kRendererNoVSync;
constexpr int kOffscreenSize = 8;
}  // namespace

int cApplication::rendererFlags(eAntialiasing antialiasing) {
  switch (antialiasing) {
    case eAntialiasing::Low: return kFlagsCommon | Renderer::kRendererMultisample2;
    case eAntialiasing::High: return kFlagsCommon | Renderer::kRendererMultisample4;
    default: return kFlagsCommon;
  }
}

Renderer::tDeviceContext cApplication::offscreenDrawable() {
  if (offscreenPixels_.empty()) {
    offscreenPixels_.assign(kOffscreenSize * kOffscreenSize * 4, 0);
    offscreenDrawable_.kind = Platform::eDrawableKind::Headless;
    offscreenDrawable_.width = kOffscreenSize;
    offscreenDrawable_.height = kOffscreenSize;
    offscreenDrawable_.pixels = offscreenPixels_.data();
    offscreenDrawable_.size = offscreenPixels_.size();
    offscreenDrawable_.pitch = kOffscreenSize * 4;
  }
  return &offscreenDrawable_;
}

void cApplication::rendererLoad(const std::string& name, bool offscreen) {
  // The old renderer goes first: its objects let their device resources go,
  // and the last reference to a plug-in renderer unloads the plug-in.
  if (renderer_) {
    renderer_->invalidate();
    if (view_) view_->rendererSet(nullptr);
    target_ = nullptr;
    renderer_ = nullptr;
  }

  // The loader keeps its own copy of the layer names for the plug-in,
  // which holds on to the pointers.
  bool plugin = !(name.empty() || name == "none");
  Renderer::loadRenderer(renderer_, name, Renderer::kRenderLayerCount, Renderer::kRenderLayerNames, 0, 0);
  if (!renderer_) {
    logError("Could not load renderer \"%s\"\n", name.c_str());
    Renderer::loadRenderer(renderer_, "none", Renderer::kRenderLayerCount, Renderer::kRenderLayerNames, 0, 0);
    plugin = false;
  }

  const int flags = rendererFlags(antialiasing_);
  if (offscreen || !window_) {
    // The null renderer needs nothing to draw on; a plug-in gets a small
    // headless drawable, since no drawable at all would tell it to let its
    // device go.
    deviceContext_ = nullptr;
    Renderer::tDeviceContext drawable = plugin ? offscreenDrawable() : nullptr;
    renderer_->init(drawable, flags);
    renderer_->targetCreate(target_, drawable, tRect(tPoint(0, 0), tPoint(kOffscreenSize, kOffscreenSize)), false);
  } else {
    deviceContext_ = const_cast<Platform::tWindowDrawable*>(window_->drawable());
    renderer_->init(deviceContext_, flags);
    renderer_->targetCreate(target_, deviceContext_, targetRegion_, false);
  }

  if (view_) view_->rendererSet(renderer_);
}

}  // namespace Tarnwick::Scene
