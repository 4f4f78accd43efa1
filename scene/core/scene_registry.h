// An ordered list of non-owning pointers with constant-time removal.
//
// The scene keeps one per kind of object. Objects are appended when they
// are made and removed (every occurrence) when they go; a scene of a
// hundred thousand nodes adds and removes that many, so neither may walk
// the list. Removal leaves an empty slot behind and a hash of the pointers
// finds the slot; the slots are closed up once they outnumber the live
// entries, which keeps the order of addition.
//
// `walk` visits the live entries in order, by slot, while the visited code
// adds (reached by the same walk) or removes entries; nothing is closed up
// during a walk.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarnwick::Scene {

template <class T>
class cSceneRegistry {
 public:
  void add(T* object) {
    if (!object) return;
    const uint32_t slot = uint32_t(slots_.size());
    slots_.push_back(object);
    ++live_;
    if ((used_ + 1) * 4 > table_.size() * 3) rehash(std::max<size_t>(64, table_.size() * 2));
    tEntry& entry = table_[probe(object)];
    if (entry.object) {
      ++repeats_;  // already listed: the entry keeps the newest slot
    } else {
      entry.object = object;
      ++used_;
    }
    entry.slot = slot;
  }

  void remove(T* object) {
    if (!object || used_ == 0) return;
    const size_t at = probe(object);
    if (!table_[at].object) return;
    if (repeats_ == 0) {
      slots_[table_[at].slot] = nullptr;
      --live_;
    } else {
      // Listed more than once somewhere: clear every occurrence.
      size_t found = 0;
      for (T*& slot : slots_)
        if (slot == object) slot = nullptr, ++found;
      live_ -= found;
      repeats_ -= found - 1;
    }
    erase(at);
    if (walking_ == 0) closeUpIfSparse();
  }

  size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

  // The live entries in order of addition.
  const std::vector<T*>& list() const {
    if (live_ == slots_.size()) return slots_;
    view_.clear();
    view_.reserve(live_);
    for (T* object : slots_)
      if (object) view_.push_back(object);
    return view_;
  }

  // Calls `visit` (T*) on each live entry in order; see the file comment.
  template <class F>
  void walk(F&& visit) {
    struct tGuard {
      cSceneRegistry& registry;
      ~tGuard() {
        if (--registry.walking_ == 0) registry.closeUpIfSparse();
      }
    } guard{*this};
    ++walking_;
    for (size_t i = 0; i < slots_.size(); ++i)
      if (T* object = slots_[i]) visit(object);
  }

  // The first live entry for which `match` (T*) is true, or null.
  template <class F>
  T* find(F&& match) const {
    for (T* object : slots_)
      if (object && match(object)) return object;
    return nullptr;
  }

 private:
  struct tEntry {
    T* object = nullptr;
    uint32_t slot = 0;
  };

  size_t home(const T* object) const {
    const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(object)) * 0x9E3779B97F4A7C15ull;
    return size_t(bits >> shift_);
  }

  // The entry holding `object`, else the empty entry where it would go.
  size_t probe(const T* object) const {
    const size_t mask = table_.size() - 1;
    size_t at = home(object);
    while (table_[at].object && table_[at].object != object) at = (at + 1) & mask;
    return at;
  }

  // Linear probing without tombstones: later entries of the run move back.
  void erase(size_t at) {
    const size_t mask = table_.size() - 1;
    size_t next = (at + 1) & mask;
    while (table_[next].object) {
      const size_t want = home(table_[next].object);
      // The entry at `next` may fill the hole when its home does not lie
      // cyclically within (at, next].
      if (((next - want) & mask) >= ((next - at) & mask)) {
        table_[at] = table_[next];
        at = next;
      }
      next = (next + 1) & mask;
    }
    table_[at] = tEntry{};
    --used_;
  }

  void rehash(size_t capacity) {
    std::vector<tEntry> old = std::move(table_);
    table_.assign(capacity, tEntry{});
    shift_ = 64 - std::countr_zero(capacity);
    for (const tEntry& entry : old)
      if (entry.object) table_[probe(entry.object)] = entry;
  }

  void closeUpIfSparse() {
    const size_t holes = slots_.size() - live_;
    if (holes < 64 || holes <= live_) return;
    size_t to = 0;
    for (T* object : slots_) {
      if (!object) continue;
      slots_[to] = object;
      table_[probe(object)].slot = uint32_t(to);  // a repeated entry ends at its newest slot
      ++to;
    }
    slots_.resize(to);
    if (table_.size() > 256 && used_ * 8 < table_.size()) rehash(std::bit_ceil(std::max<size_t>(64, used_ * 2)));
  }

  std::vector<T*> slots_;       // in order of addition, null where removed
  std::vector<tEntry> table_;   // open addressing, a power of two long
  unsigned shift_ = 64;
  size_t used_ = 0;             // entries of the table
  size_t live_ = 0;             // non-null slots
  size_t repeats_ = 0;          // additions of an object already listed
  int walking_ = 0;
  mutable std::vector<T*> view_;
};

}  // namespace Tarnwick::Scene
