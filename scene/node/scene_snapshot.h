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
// each with its attribute number. Never changed once recorded, so the
// snapshots that follow share it, or single values of it, for as long as
// the component keeps them.
struct tSnapshotValues : Util::cRefCount {
  std::vector<std::pair<int, cRefPtr<Util::cValue>>> list;
};

struct tSnapshotEntry {
  cRefPtr<Util::cComponent> component;
  cRefPtr<const tSnapshotValues> values;
};

class cSceneSnapshot : public Util::cRefCount {
 public:
  cSceneSnapshot() = default;
  ~cSceneSnapshot() override;

  // Records `scene` at world time `time`: one entry per registered
  // component that has at least one attribute flagged for snapshots. What
  // is equal to what `previous` (the snapshot recorded just before, or
  // null) holds of the same component is shared with it, not copied.
  void capture(cScene* scene, Base::tTime time, const cSceneSnapshot* previous = nullptr);
  // Assigns the recorded values through the attributes' setters, in the
  // order recorded, then refreshes the scene's world tree at the recorded
  // time. A scene without World only gets its values.
  void apply();

  // The bytes of what this snapshot holds and does not share with the one
  // it was captured after: itself, its list of entries, the value lists
  // and the values it recorded anew, and the text of a string value that
  // does not fit in the string. Summed over a recording, every byte its
  // copies hold, the allocator's own bookkeeping aside.
  size_t bytes() const { return bytes_; }

  Base::tTime time() const { return time_; }
  const cRefPtr<cScene>& scene() const { return scene_; }
  const std::vector<tSnapshotEntry>& entries() const { return entries_; }

 private:
  Base::tTime time_{};
  cRefPtr<cScene> scene_;
  std::vector<tSnapshotEntry> entries_;
  size_t bytes_ = sizeof(cSceneSnapshot);
};

}  // namespace Tarnwick::Scene
