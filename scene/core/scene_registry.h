// An ordered list of non-owning pointers with constant-time removal.
//
// The scene keeps one per kind of object. Objects are appended when they
// are made and removed (every occurrence) when they go; a scene of a
// hundred thousand nodes adds and removes that many, so neither may walk
// the list. Removal leaves an empty slot behind; the object itself holds
// the number of one of its slots, so that removal finds it without a search
// (a hash of the pointers costs a cache miss per object). The slots are
// closed up once they outnumber the live entries, which keeps the order of
// addition.
//
// Slots are numbered from the registry's first (first_), so that closing up
// may move either end: the entries before the first empty slot keep their
// numbers when the rest moves down, and those after the last one keep
// theirs when the rest moves up and first_ with it. The registry moves the
// fewer: a scene whose content a file replaced loses the former content in
// one go, between the few entries older than it and all that the file
// brought, and renumbering those would touch every object of the file.
//
// The registries come in levels: every scene component, then its kind
// (node, mesh, material, ...), then a node's or texture's kind. An object
// keeps one slot number per level, so it may be listed by at most one
// registry of each level at a time; it may be listed there more than once.
//
// `walk` visits the live entries in order, by slot, while the visited code
// adds (reached by the same walk) or removes entries; nothing is closed up
// during a walk. `list` hands out a counted copy.
//
// A mark divides the entries listed when it was set from those added since
// (which, appended, all lie past it), without a flag in each object: a
// scene tells what was there before a file's content from that content,
// however many objects either holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "util/base/refcount.h"

namespace Tarnwick::Scene {

// An object's slot number in the registry of each level that lists it.
struct tSceneRegistrySlots {
  static constexpr int kLevels = 3;
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t at[kLevels] = {kNone, kNone, kNone};
};

// T has a member `registrySlots_` of type tSceneRegistrySlots that the
// registry may reach.
template <class T, int Level>
class cSceneRegistry {
  static_assert(Level >= 0 && Level < tSceneRegistrySlots::kLevels);

 public:
  void add(T* object) {
    if (!object) return;
    uint32_t& slot = slotOf(object);
    if (listedAt(object, slot)) ++repeats_;  // the object keeps its newest slot
    slot = uint32_t(first_ + slots_.size());
    slots_.push_back(object);
    ++live_;
  }

  void remove(T* object) {
    if (!object) return;
    uint32_t& slot = slotOf(object);
    if (!listedAt(object, slot)) return;
    if (repeats_ == 0) {
      slots_[slot - first_] = nullptr;
      --live_;
    } else {
      // Something is listed more than once: clear every occurrence.
      size_t found = 0;
      for (T*& listed : slots_)
        if (listed == object) listed = nullptr, ++found;
      live_ -= found;
      repeats_ -= found - 1;
    }
    slot = tSceneRegistrySlots::kNone;
    if (walking_ == 0) closeUpIfSparse();
  }

  size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

  // The live entries in order of addition, each with a reference: the
  // caller's own copy, which code that adds or removes entries, or destroys
  // objects, cannot change under it.
  // (A template, so that T need be complete only where a list is made.)
  template <class U = T>
  std::vector<Util::cRefPtr<U>> list() const {
    std::vector<Util::cRefPtr<U>> copy;
    copy.reserve(live_);
    for (T* object : slots_)
      if (object) copy.emplace_back(object);
    return copy;
  }

  // Calls `visit` (const T*) on each live entry in order, changing nothing.
  template <class F>
  void each(F&& visit) const {
    for (const T* object : slots_)
      if (object) visit(object);
  }

  // Calls `visit` (T*) on each live entry in order; see the file comment.
  template <class F>
  void walk(F&& visit) {
    walkTo(SIZE_MAX, visit);
  }

  // Sets the mark after the entries listed now.
  void mark() { marked_ = slots_.size(); }
  // Calls `visit` (T*) on each live entry listed before the mark, in order,
  // and drops the mark. Like walk, the visited code may add and remove
  // entries.
  template <class F>
  void markedTake(F&& visit) {
    walkTo(std::exchange(marked_, 0), visit);
  }

  // Appends the live entries of `other` in their order and empties it: the
  // objects are listed here from now on.
  void takeFrom(cSceneRegistry& other) {
    for (T* object : other.slots_)
      if (object) add(object);
    other.clear();
  }

  // Whether `object`, a T or of a class T derives from, is listed here.
  template <class U>
  bool lists(const U* object) const {
    return object && listedAt(object, object->registrySlots_.at[Level]);
  }

  // Lists nothing from now on, telling none of the objects listed.
  void clear() {
    slots_.clear();
    first_ = 0;
    live_ = 0;
    repeats_ = 0;
    marked_ = 0;
  }

  // The first live entry for which `match` (T*) is true, or null.
  template <class F>
  T* find(F&& match) const {
    for (T* object : slots_)
      if (object && match(object)) return object;
    return nullptr;
  }

 private:
  static uint32_t& slotOf(T* object) { return object->registrySlots_.at[Level]; }

  // Calls `visit` on each live entry among the first `end` slots, in order;
  // the list is closed up, if sparse, only once the outermost walk is over.
  template <class F>
  void walkTo(size_t end, F& visit) {
    struct tGuard {
      cSceneRegistry& registry;
      ~tGuard() {
        if (--registry.walking_ == 0) registry.closeUpIfSparse();
      }
    } guard{*this};
    ++walking_;
    for (size_t i = 0; i < end && i < slots_.size(); ++i)
      if (T* object = slots_[i]) visit(object);
  }

  // Whether `slot`, the object's slot number for this level, is its place
  // here; a number left from another registry of the level (or from one
  // gone) points elsewhere.
  template <class U>
  bool listedAt(const U* object, uint32_t slot) const {
    return slot >= first_ && slot - first_ < slots_.size() && static_cast<const U*>(slots_[slot - first_]) == object;
  }

  void closeUpIfSparse() {
    const size_t size = slots_.size(), holes = size - live_;
    if (holes < 64 || holes <= live_) return;
    size_t head = 0, tail = 0;
    while (head < size && slots_[head]) ++head;
    while (tail < size && slots_[size - 1 - tail]) ++tail;
    // The live entries before the mark; those of a run that stays in place
    // are counted at once.
    size_t marked = 0;
    if (tail > head && first_ + holes <= kFirstMax) {
      // Up, toward the end: the slots freed at the start go, and first_
      // moves past them.
      size_t to = size - tail;
      marked = marked_ > to ? marked_ - to : 0;
      for (size_t i = to; i-- > 0;) {
        T* object = slots_[i];
        if (!object) continue;
        if (--to != i) {
          slots_[to] = object;
          slotOf(object) = uint32_t(first_ + to);
        }
        marked += i < marked_;
      }
      slots_.erase(slots_.begin(), slots_.begin() + std::ptrdiff_t(to));
      first_ += uint32_t(to);
    } else {
      // Down, toward the start; numbered from 0 again when first_ has come
      // far (or nothing is left).
      const bool renumber = first_ + size > kFirstMax || live_ == 0;
      if (renumber) first_ = 0;
      size_t to = renumber ? 0 : head;
      marked = std::min(to, marked_);
      for (size_t i = to; i < size; ++i) {
        T* object = slots_[i];
        if (!object) continue;
        if (to != i || renumber) {
          slots_[to] = object;
          slotOf(object) = uint32_t(first_ + to);
        }
        ++to;
        marked += i < marked_;
      }
      slots_.resize(to);
    }
    marked_ = marked;
  }

  // first_ stays below this, so that slot numbers never reach kNone.
  static constexpr size_t kFirstMax = size_t(1) << 31;

  std::vector<T*> slots_;       // in order of addition, null where removed
  size_t first_ = 0;            // the number of slots_[0]
  size_t live_ = 0;             // non-null slots
  size_t repeats_ = 0;          // additions of an object already listed
  size_t marked_ = 0;           // the slots before the mark
  int walking_ = 0;
};

}  // namespace Tarnwick::Scene
