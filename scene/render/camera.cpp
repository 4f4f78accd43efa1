#include "scene/render/camera.h"

#include "scene/core/scene.h"
#include "scene/render/render_context.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Scene {

using namespace Util;

cComponentDescription cNodeCamera::description_("Camera", &cNode::description_, &createInstance<cNodeCamera>,
                                                nullptr);

cNodeCamera::cNodeCamera(const char* name) : cNode(name) {
  if (cScene* joined = scene()) joined->cameraAdd(this);
}

cNodeCamera::~cNodeCamera() {
  // Leaves the scene it joined, whichever is current now.
  if (cScene* joined = scene()) joined->cameraRemove(this);
}

bool cNodeCamera::renderSetup(cRenderContext* context, Renderer::cTarget*, int) {
  Renderer::cRenderer* renderer = context ? context->renderer() : nullptr;
  if (!renderer) return true;
  renderer->projectionSet(projection_);
  worldToViewEye_ = worldToView_;
  renderer->viewSet(worldToViewEye_);
  return true;
}

}  // namespace Tarnwick::Scene
