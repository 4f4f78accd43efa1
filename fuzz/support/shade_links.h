// A file can make shade nodes their own descendants, and counted references
// cannot free such a ring: the links of every shade node of the scene are
// taken apart, so that every node goes with the scene.
#pragma once

#include "scene/core/scene.h"
#include "scene/shader/shader.h"
#include "scene/shader/shader_leaves.h"

namespace Tarnwick::Fuzz {

inline void shadeLinksCut(Scene::cScene& scene) {
  for (const auto& component : scene.components()) {
    if (auto* shader = dynamic_cast<Scene::cShader*>(component.get()))
      for (unsigned i = 0; i < shader->childCount(); ++i) shader->childSet(i, nullptr);
    if (auto* param = dynamic_cast<Scene::cShaderParam*>(component.get())) param->valueSet(nullptr);
  }
}

}  // namespace Tarnwick::Fuzz
