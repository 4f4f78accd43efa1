// Camera nodes: what a view looks through. The world transform places the
// eye; the camera hands projection and view matrices to the renderer at the
// start of every render pass.
#pragma once

#include "scene/core/node.h"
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

  explicit cNodeCamera(const char* name = nullptr);
  ~cNodeCamera() override;

  uint32_t layerMask() const override { return kLayerMask; }

  // Hands the pass's projection and the view of the eye to the context's
  // renderer; eye 1 and 2 are the stereo eyes, 0 a single pass.
  bool renderSetup(cRenderContext* context, Renderer::cTarget* target, int eye);

  float hither() const { return hither_; }
  const Base::cMatrix4<float>& projection() const { return projection_; }
  const Base::cMatrix4<float>& worldToView() const { return worldToView_; }
  const Base::cMatrix4<float>& worldToViewEye() const { return worldToViewEye_; }

 protected:
  float hither_ = 1.0f;
  Base::cMatrix4<float> projection_;
  Base::cMatrix4<float> worldToView_;
  Base::cMatrix4<float> worldToViewEye_;
};

}  // namespace Tarnwick::Scene
