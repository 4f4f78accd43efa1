#include "scene/geometry/instance_block.h"

namespace Tarnwick::Scene {

using namespace Util;

// Not made by name: blocks come with the nodes that own them.
cComponentDescription cInstanceBlock::description_("InstanceBlock", &cSceneComponent::description_, nullptr,
                                                   nullptr);

cInstanceBlock::cInstanceBlock(const char* name) : cSceneComponent(name) {}

cInstanceBlock::~cInstanceBlock() = default;

std::mt19937& instancePlacementRandom() {
  static std::mt19937 generator;
  return generator;
}

namespace {

// Per axis: r in 0 .. 65534, then r steps of (max - min) / 65535 from min,
// the step in single precision.
Base::cVector3<float> randomBetween(const Base::cVector3<float>& min, const Base::cVector3<float>& max) {
  std::mt19937& generator = instancePlacementRandom();
  Base::cVector3<float> v;
  for (int i = 0; i < 3; ++i) {
    const auto r = float(generator() % 65535u);
    const float step = (max[i] - min[i]) / 65535.0f;
    v[i] = r * step + min[i];
  }
  return v;
}

}  // namespace

Base::cVector3<float> cInstanceBlock::randomTranslate() const { return randomBetween(mTranslateMin_, mTranslateMax_); }
Base::cVector3<float> cInstanceBlock::randomRotate() const { return randomBetween(mRotateMin_, mRotateMax_); }
Base::cVector3<float> cInstanceBlock::randomScale() const { return randomBetween(mScaleMin_, mScaleMax_); }

}  // namespace Tarnwick::Scene
