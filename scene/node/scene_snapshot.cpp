#include "scene/node/scene_snapshot.h"

#include <string>
#include <unordered_map>

#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

// The bytes a recorded value holds: the object of the plain class a clone
// of its type is, and a string's text where it does not fit in the string.
size_t valueBytes(const cValue& value) {
  const int id = value.typeId();
  size_t bytes = sizeof(cValueVoid<cValue>);
  valueDispatch(id, [&]<int Id>() { bytes = sizeof(cValueOf<Id>); });
  if (std::string text; id == kValueString && value.get(text) && text.size() > std::string().capacity())
    bytes += text.size() + 1;
  return bytes;
}

// Finds what an earlier snapshot recorded of each component, asked in
// registry order: the components keep their order from one frame to the
// next, so each is found where the last one was left, and only a
// component made or let go of meanwhile needs the index.
class cEarlierEntries {
 public:
  explicit cEarlierEntries(const cSceneSnapshot* earlier) {
    if (earlier) entries_ = &earlier->entries();
  }

  const tSnapshotEntry* find(const cComponent* component) {
    if (!entries_) return nullptr;
    const std::vector<tSnapshotEntry>& entries = *entries_;
    if (next_ < entries.size() && entries[next_].component.get() == component) return &entries[next_++];
    if (index_.empty())
      for (size_t i = 0; i < entries.size(); ++i) index_.emplace(entries[i].component.get(), i);
    const auto found = index_.find(component);
    if (found == index_.end()) return nullptr;
    next_ = found->second + 1;
    return &entries[found->second];
  }

 private:
  const std::vector<tSnapshotEntry>* entries_ = nullptr;
  size_t next_ = 0;
  std::unordered_map<const cComponent*, size_t> index_;
};

}  // namespace

cSceneSnapshot::~cSceneSnapshot() = default;

void cSceneSnapshot::capture(cScene* scene, Base::tTime time, const cSceneSnapshot* previous) {
  time_ = time;
  scene_ = scene;
  entries_.clear();
  bytes_ = sizeof(cSceneSnapshot);
  if (!scene) return;
  cEarlierEntries earlier(previous);
  // The values of one component: each a clone made now, or the one
  // recorded before, which is not taken hold of until it is kept (letting
  // go of a reference costs more than taking it).
  struct tRecorded {
    int number;
    cRefPtr<cValue> made;
    cValue* before;
  };
  std::vector<tRecorded> recorded;
  const std::vector<cRefPtr<cSceneComponent>> components = scene->components();
  entries_.reserve(components.size());
  for (const cRefPtr<cSceneComponent>& component : components) {
    const tSnapshotEntry* entry = earlier.find(component.get());
    const tSnapshotValues* before = entry ? entry->values.get() : nullptr;
    const size_t beforeCount = before ? before->list.size() : 0;
    recorded.clear();
    size_t shared = 0, at = 0, made = 0;  // made: the bytes of the values cloned
    const int count = component->attributeCount();
    for (int number = 0; number < count; ++number) {
      if (!component->attributeInSnapshot(number)) continue;
      const cRefPtr<cValue> value = component->attributeValue(number, 0);
      if (!value) continue;
      // Both lists go up by attribute number.
      while (at < beforeCount && before->list[at].first < number) ++at;
      if (at < beforeCount && before->list[at].first == number && value->equals(before->list[at].second)) {
        recorded.push_back({number, nullptr, before->list[at].second.get()});
        ++shared;
      } else if (cRefPtr<cValue> copy = value->clone()) {
        made += valueBytes(*copy);
        recorded.push_back({number, std::move(copy), nullptr});
      }
    }
    if (recorded.empty()) continue;
    if (shared == beforeCount && shared == recorded.size()) {
      entries_.push_back({component, before});
      continue;
    }
    cRefPtr<tSnapshotValues> values(new tSnapshotValues);
    values->list.reserve(recorded.size());
    for (tRecorded& r : recorded) values->list.emplace_back(r.number, r.made ? std::move(r.made) : r.before);
    bytes_ += sizeof(tSnapshotValues) + values->list.capacity() * sizeof(values->list[0]) + made;
    entries_.push_back({component, std::move(values)});
  }
  bytes_ += entries_.capacity() * sizeof(tSnapshotEntry);
}

void cSceneSnapshot::apply() {
  for (const tSnapshotEntry& entry : entries_)
    for (const auto& [number, recorded] : entry.values->list)
      if (cRefPtr<cValue> value = entry.component->attributeValue(number, 0)) value->assign(recorded);
  if (!scene_) return;
  if (cRefPtr<cNode> world = scene_->world()) {
    world->flags_ |= cNode::eFlagReached;
    world->updateSubtree(time_);
  }
}

}  // namespace Tarnwick::Scene
