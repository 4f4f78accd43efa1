// Letting go of loops of counted references that nothing outside holds.
//
// The objects' own serialize methods name what each object holds: a
// tracing stream runs them as a save would and hears every reference,
// owning or linking, that they write, storing nothing. With those
// references the collector counts, for every object it reaches, how many of
// its references come from the objects reached; what holds more than that
// is held from outside, and so is everything it reaches. The rest holds
// only itself: each such object lets go of the references it holds to the
// others (links to them made null, so that none is followed while they go),
// and they go when the collector lets go of them.
#include <cstdarg>
#include <cstdint>
#include <vector>

#include "util/stream/stream.h"

namespace Tarnwick::Util {

namespace {

// Takes everything and keeps nothing: what a tracing stream writes to.
class cFileSink final : public cFile {
 public:
  using cFile::read;
  using cFile::write;
  void destroy() override {}
  cRefPtr<cFile> clone() override { return nullptr; }
  unsigned read(void*, unsigned) override { return 0; }
  bool write(const void*, unsigned) override { return true; }
  bool seek(int, int) override { return true; }
  unsigned tell() override { return 0; }
  unsigned size() override { return 0; }
  bool eof() override { return true; }
};

// A save stream that writes nothing and tells its tracer of each reference.
class cStreamTrace final : public cStream {
 public:
  cStreamTrace(cFile* sink, cStreamTracer* tracer) : cStream(sink), tracer_(tracer) {}
  bool isLoading() const override { return false; }
  cStreamTracer* tracer() override { return tracer_; }
#define TW_STREAM_TRACE(id, name, type) \
  cStream& serialize(type&) override { return *this; }
  TW_FILE_VALUE_TYPES(TW_STREAM_TRACE)
#undef TW_STREAM_TRACE
  int countRead() override { return 0; }
  bool countWrite(int) override { return true; }
  bool blockEnd() override { return true; }
  void identifier(std::string&) override {}
  void comment(const char*, ...) override {}
  void buffer(char*&, int&) override {}
  void identifierWrite(const char*) override {}
  const char* identifierRead() override { return nullptr; }

 private:
  cStreamTracer* tracer_;
};

// The number of each object met: open addressing over a power-of-two table
// of pointers, since the collector looks up every reference it hears, and a
// scene is mostly nodes that each name a few others.
class cObjectNumbers {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  void reserve(size_t n) {
    size_t capacity = 64;
    while (capacity < 2 * n) capacity *= 2;
    if (capacity > slots_.size()) rehash(capacity);
  }
  // The number of `object`, given `next` when it is new; whether it was.
  std::pair<uint32_t, bool> enter(const cSerializable* object, uint32_t next) {
    if (2 * (size_ + 1) > slots_.size()) rehash(slots_.empty() ? 64 : 2 * slots_.size());
    tSlot* slot = place(object);
    if (slot->object) return {slot->number, false};
    *slot = {object, next};
    ++size_;
    return {next, true};
  }
  uint32_t find(const cSerializable* object) const {
    if (slots_.empty()) return kNone;
    const tSlot* slot = const_cast<cObjectNumbers*>(this)->place(object);
    return slot->object ? slot->number : kNone;
  }

 private:
  struct tSlot {
    const cSerializable* object = nullptr;
    uint32_t number = kNone;
  };
  tSlot* place(const cSerializable* object) {
    const size_t mask = slots_.size() - 1;
    // Fibonacci hashing of the address; objects are at least 8 apart.
    size_t at = size_t((uint64_t(reinterpret_cast<uintptr_t>(object)) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (slots_[at].object && slots_[at].object != object) at = (at + 1) & mask;
    return &slots_[at];
  }
  void rehash(size_t capacity) {
    std::vector<tSlot> old = std::move(slots_);
    slots_.assign(capacity, tSlot{});
    for (const tSlot& slot : old)
      if (slot.object) *place(slot.object) = slot;
  }
  std::vector<tSlot> slots_;
  size_t size_ = 0;
};

class cLoopCollector final : public cStreamTracer {
 public:
  // Every object given, once, with the caller's reference as its hold.
  // Only what `within` accepts is followed (all when it is null).
  cLoopCollector(std::vector<cRefPtr<cSerializable>>&& objects, tLoopsWithin within)
      : stream_(&sink_, this), within_(within) {
    held_.reserve(objects.size());
    index_.reserve(objects.size());
    for (cRefPtr<cSerializable>& object : objects)
      if (object && object->count() > 0 && (!within_ || within_(object.get())) &&
          index_.enter(object.get(), uint32_t(held_.size())).second)
        held_.push_back(std::move(object));
    objects.clear();
  }

  void collect() {
    // What each object holds, the objects it reaches entered as they are
    // met (the list grows under the loop).
    for (size_t i = 0; i < held_.size(); ++i) {
      first_.push_back(uint32_t(targets_.size()));
      follow(held_[i].get());
    }
    first_.push_back(uint32_t(targets_.size()));

    const size_t n = held_.size();
    std::vector<int64_t> inner(n, 0);
    for (uint32_t t : targets_) ++inner[t];
    // Held from outside: more holders than the references among the
    // objects and the collector's own. A count below that (a reference
    // written but not held) is taken for a holder from outside too.
    std::vector<uint8_t> live(n, 0);
    std::vector<uint32_t> work;
    for (size_t i = 0; i < n; ++i)
      if (int64_t(held_[i]->count()) - 1 != inner[i]) {
        live[i] = 1;
        work.push_back(uint32_t(i));
      }
    while (!work.empty()) {
      const uint32_t at = work.back();
      work.pop_back();
      for (uint32_t e = first_[at]; e < first_[at + 1]; ++e)
        if (!live[targets_[e]]) {
          live[targets_[e]] = 1;
          work.push_back(targets_[e]);
        }
    }

    doomed_.assign(n, 0);
    bool any = false;
    for (size_t i = 0; i < n; ++i)
      if (!live[i]) doomed_[i] = any = 1;
    if (any) {
      releasing_ = true;
      for (size_t i = 0; i < n; ++i)
        if (doomed_[i]) follow(held_[i].get());
    }
    // The doomed hold nothing of one another now: each goes with its hold.
    held_.clear();
  }

  bool reference(cSerializable* object, bool owner) override {
    // What is not followed counts as held from outside, and so does all
    // that only it reaches.
    if (!object || (within_ && !within_(object))) return false;
    if (releasing_) {
      const uint32_t found = index_.find(object);
      return found != cObjectNumbers::kNone && doomed_[found];
    }
    if (!owner) return false;
    const auto [number, added] = index_.enter(object, uint32_t(held_.size()));
    if (added) held_.emplace_back(object);
    targets_.push_back(number);
    return false;
  }

 private:
  void follow(cSerializable* object) {
    try {
      object->serializableDescription()->serializeContents(stream_, object);
    } catch (const cFileException&) {
      // What it wrote before is what it is known to hold; anything else it
      // holds counts as held from outside.
    }
  }

  cFileSink sink_;
  cStreamTrace stream_;  // one for every object followed
  std::vector<cRefPtr<cSerializable>> held_;
  cObjectNumbers index_;
  std::vector<uint32_t> first_;    // per object, its first entry in targets_
  std::vector<uint32_t> targets_;  // what each object owns, object by object
  std::vector<uint8_t> doomed_;
  const tLoopsWithin within_;
  bool releasing_ = false;
};

// Hears what one object's serialize names as held, keeping a reference to
// each that `within` accepts.
class cHeldGatherer final : public cStreamTracer {
 public:
  cHeldGatherer(std::vector<cRefPtr<cSerializable>>& out, tLoopsWithin within) : out_(out), within_(within) {}
  bool reference(cSerializable* object, bool owner) override {
    if (object && owner && object->count() > 0 && within_(object)) out_.emplace_back(object);
    return false;
  }

 private:
  std::vector<cRefPtr<cSerializable>>& out_;
  const tLoopsWithin within_;
};

}  // namespace

void serializeLoopsRelease(std::vector<cRefPtr<cSerializable>> objects) {
  serializeLoopsRelease(std::move(objects), nullptr);
}

void serializeLoopsRelease(std::vector<cRefPtr<cSerializable>> objects, tLoopsWithin within) {
  if (objects.empty()) return;
  cLoopCollector collector(std::move(objects), within);
  collector.collect();
}

std::vector<cRefPtr<cSerializable>> serializeHeldWithin(cSerializable& holder, tLoopsWithin within) {
  std::vector<cRefPtr<cSerializable>> held;
  cFileSink sink;
  cHeldGatherer gatherer(held, within);
  cStreamTrace stream(&sink, &gatherer);
  try {
    holder.serializableDescription()->serializeContents(stream, &holder);
  } catch (const cFileException&) {
    // What it named before is what it is known to hold.
  }
  return held;
}

}  // namespace Tarnwick::Util
