// Scene snapshots: the values of every snapshot-flagged attribute of every
// component of a scene at one world time, to be written back later. The
// application captures one per frame while it records and applies them when
// it renders a movie from them.
#pragma once

#include <utility>
#include <vector>

#include "util/base/refcount.h"
#include "util/base/types.h"
#include "util/object/component.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using Util::cRefPtr;

class cScene;

// The recorded values of one component: clones of the attribute values,
// each with its attribute number.
struct tSnapshotEntry {
  cRefPtr<Util::cComponent> component;
  std::vector<std::pair<int, cRefPtr<Util::cValue>>> values;
};

class cSceneSnapshot : public Util::cRefCount {
 public:
  cSceneSnapshot() = default;
  ~cSceneSnapshot() override;

  // Records `scene` at world time `time`: one entry per registered
  // component that has at least one attribute flagged for snapshots.
  void capture(cScene* scene, Base::tTime time);
  // Assigns the recorded values through the attributes' setters, in the
  // order recorded, then refreshes the scene's world tree at the recorded
  // time. A scene without World only gets its values.
  void apply();

  Base::tTime time() const { return time_; }
  const cRefPtr<cScene>& scene() const { return scene_; }
  const std::vector<tSnapshotEntry>& entries() const { return entries_; }

 private:
  Base::tTime time_{};
  cRefPtr<cScene> scene_;
  std::vector<tSnapshotEntry> entries_;
};

}  // namespace Tarnwick::Scene
