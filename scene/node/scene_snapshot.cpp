#include "scene/node/scene_snapshot.h"

#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace Tarnwick::Scene {

using namespace Util;

cSceneSnapshot::~cSceneSnapshot() = default;

void cSceneSnapshot::capture(cScene* scene, Base::tTime time) {
  time_ = time;
  scene_ = scene;
  entries_.clear();
  if (!scene) return;
  for (const cRefPtr<cSceneComponent>& component : scene->components()) {
    tSnapshotEntry entry;
    const int count = component->attributeCount();
    for (int number = 0; number < count; ++number) {
      if (!component->attributeInSnapshot(number)) continue;
      const cRefPtr<cValue> value = component->attributeValue(number, 0);
      if (cRefPtr<cValue> copy = value ? value->clone() : nullptr) entry.values.emplace_back(number, std::move(copy));
    }
    if (entry.values.empty()) continue;
    entry.component = component;
    entries_.push_back(std::move(entry));
  }
}

void cSceneSnapshot::apply() {
  for (const tSnapshotEntry& entry : entries_)
    for (const auto& [number, recorded] : entry.values)
      if (cRefPtr<cValue> value = entry.component->attributeValue(number, 0)) value->assign(recorded);
  if (!scene_) return;
  if (cRefPtr<cNode> world = scene_->world()) {
    world->flags_ |= cNode::eFlagReached;
    world->updateSubtree(time_);
  }
}

}  // namespace Tarnwick::Scene
