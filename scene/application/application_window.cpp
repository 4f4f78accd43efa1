// The engine window's side of the application: its client rectangle and
// the keys it forwards.
#include <algorithm>
#include <climits>

#include "scene/application/application.h"
#include "scene/core/key_bindings.h"
#include "scene/navigation/control_reader.h"

namespace Tarnwick::Scene {

namespace {
// The smallest target the engine draws into.
constexpr int kTargetMin = 8;

// `low` + kTargetMin at least, without passing INT_MAX.
int32_t grown(int32_t low, int32_t high) {
  return int32_t(std::max<int64_t>(high, std::min<int64_t>(int64_t(low) + kTargetMin, INT32_MAX)));
}
}  // namespace

void cApplication::windowRectSet(const tRect* rect) {
  if (!rect) return;
  targetRegion_ = tRect(rect->min, tPoint(grown(rect->min.x, rect->max.x), grown(rect->min.y, rect->max.y)));
  if (!target_) return;
  target_->rectSet(targetRegion_, false);
  if (view_) {
    if (const cRefPtr<cNodeCamera> camera = view_->camera()) camera->aspectSet(target_->aspect());
  }
}

void cApplication::keyInput(uint32_t virtualKey, bool down) {
  if (!controlReader_) return;
  for (const tKeyBinding& binding : defaultKeyBindings) {
    if (uint32_t(binding.virtualKey) == virtualKey) {
      controlReader_->keySet(binding.slot, down);
      return;
    }
  }
}

}  // namespace Tarnwick::Scene
