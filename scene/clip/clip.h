// Clip components: what a view applies to cut the scene. Each kind sets its
// planes on the renderer for a pass and wraps the colour of every material's
// shade tree with its own cut or fog.
#pragma once

#include "scene/core/scene_component.h"

namespace Tarnwick::Renderer {
class cRenderer;
class cTarget;
}  // namespace Tarnwick::Renderer

namespace Tarnwick::Scene {

class cMaterial;
class cShader;
class cView;

class cClip : public cSceneComponent {
 public:
  using cSceneComponent::cSceneComponent;

  // Sets the clip's planes for the pass; may set the ClipFill bit of the
  // view's layer mask when the cut faces are to be filled.
  virtual void rendererApply(cView* view, Renderer::cRenderer* renderer, Renderer::cTarget* target) = 0;
  // The material's colour with the clip's effect applied.
  virtual cRefPtr<cShader> shadeTreeWrap(cMaterial* owner, const cRefPtr<cShader>& colour) = 0;
};

}  // namespace Tarnwick::Scene
