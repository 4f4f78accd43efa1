// The clip base, which views and their passes know: its description, the
// rotation of the box frames and the companion helpers.
#include "scene/clip/clip.h"

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/shader/shader.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cMatrix4;
using Base::cVector3;

namespace {
// The type the pick points of the clips are made as.
constexpr const char* kPickPointType = "Serializable.Component.SceneComponent.Node.PickPoint";
constexpr float kDegreesToRadians = 0.017453292f;
}  // namespace

cMatrix4<float> clipRotation(float degrees) {
  return Base::matrixFromAxisAngle(degrees * kDegreesToRadians, cVector3<float>(0, 1, 0));
}

// ---- the base ----

// No create function and no attributes: a clip is always one of the kinds.
cComponentDescription cClip::description_("Clip", &cSceneComponent::description_, nullptr);

cRefPtr<cShader> cClip::shadeTreeWrap(cMaterial*, const cRefPtr<cShader>& colour) { return colour; }

cRefPtr<cNode> cClip::worldRoot() const {
  cScene* joined = scene();
  return joined ? joined->world() : cRefPtr<cNode>();
}

cRefPtr<cNode> cClip::pickPointCreate(const char* name, const cRefPtr<cValue>& target) {
  cRefPtr<cNode> point(dynamic_cast<cNode*>(cSerializable::create(kPickPointType).get()));
  if (!point) return point;
  point->nameSet(name);
  if (cRefPtr<cValue> slot = point->attributeValue("target"))
    slot->set(cRefPtr<cRefCount>(target.get()));
  if (const cRefPtr<cNode> world = worldRoot()) point->parentSet(world);
  return point;
}

void cClip::companionDetach(const cRefPtr<cNode>& node) {
  if (node) node->parentSet(nullptr);
}

}  // namespace Tarnwick::Scene
