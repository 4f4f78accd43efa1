// Effect parameters that a drawing node feeds itself at each draw.
//
// The render pass hands the material's values to the effect before it calls
// the node back, so a value the node stores while it draws must also go to
// the effect at once, or the effect sees it only at the next frame.
#pragma once

#include "scene/material/material.h"
#include "scene/material/parameter_value.h"

namespace Tarnwick::Scene {

// The material's parameter value of that name and type, made when missing;
// null without a material or for a type a material cannot hold.
inline cRefPtr<cParameterValueBase> parameterOf(cMaterial* material, const char* name, int typeId) {
  if (!material) return nullptr;
  material->attributeCreate(name, typeId);
  return material->parameterFind(name);
}

// Stores the value and hands it to the effect, when there is one.
template <class T>
void parameterFeed(const cRefPtr<cParameterValueBase>& parameter, const T& value, Renderer::cRenderer* renderer,
                   Renderer::cEffect* effect) {
  if (!parameter) return;
  parameter->set(value);
  if (effect) parameter->apply(renderer, effect);
}

}  // namespace Tarnwick::Scene
