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
//
// Two kinds of holder hand objects over: those that let go of a whole
// graph (a load stream, a scene), which follow every object, and releases
// (see cRefCount), which hand over the objects they left held whose type
// may close loops, and follow only such objects.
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
  // Which objects are followed, and how.
  enum class eFollow {
    // Every object, as a save would write it: for the holders that let go
    // of a whole graph at once (a load stream, a scene).
    All,
    // Only the objects whose type may close loops (cRefCount::loopsMayClose),
    // through their own serialize: what a release leaves held. The rest
    // counts as held from outside, and so does all that only it reaches:
    // loops through components are their scene's to let go of. Reading
    // nothing but the live objects followed, this is safe at any moment of
    // the process, before main and during exit too.
    Marked,
  };

  // Every object given, once, with the caller's reference (handed over) as
  // its hold.
  cLoopCollector(const std::vector<cSerializable*>& objects, eFollow mode) : stream_(&sink_, this), mode_(mode) {
    held_.reserve(objects.size());
    index_.reserve(objects.size());
    for (cSerializable* object : objects) {
      if (!object) continue;
      if (object->count() > 0 && followed(object) && index_.enter(object, uint32_t(held_.size())).second)
        held_.push_back(object);
      else
        letGo(object);  // given twice, or not followed: only the first hold counts
    }
  }

  ~cLoopCollector() {
    // Only when collect() did not finish.
    for (cSerializable* object : held_) object->release();
  }
  cLoopCollector(const cLoopCollector&) = delete;
  cLoopCollector& operator=(const cLoopCollector&) = delete;

  void collect() {
    // What each object holds, the objects it reaches entered as they are
    // met (the list grows under the loop).
    for (size_t i = 0; i < held_.size(); ++i) {
      first_.push_back(uint32_t(targets_.size()));
      follow(held_[i]);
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
      // The doomed let go of one another; each keeps the collector's hold.
      const cLoopsQuiet quiet;
      releasing_ = true;
      for (size_t i = 0; i < n; ++i)
        if (doomed_[i]) follow(held_[i]);
    }
    // What stays keeps its holders: the collector's hold goes without a
    // second look. Then the doomed go with theirs, and what they let go of
    // and leave held is a root to trace in turn.
    for (size_t i = 0; i < n; ++i)
      if (!doomed_[i]) letGo(held_[i]);
    for (size_t i = 0; i < n; ++i)
      if (doomed_[i]) letGo(held_[i]);
    held_.clear();
  }

  bool reference(cSerializable* object, bool owner) override {
    // What is not followed counts as held from outside, and so does all
    // that only it reaches.
    if (!object || !followed(object)) return false;
    if (releasing_) {
      const uint32_t found = index_.find(object);
      return found != cObjectNumbers::kNone && doomed_[found];
    }
    if (!owner) return false;
    const auto [number, added] = index_.enter(object, uint32_t(held_.size()));
    if (added) {
      object->addRef();
      held_.push_back(object);
    }
    targets_.push_back(number);
    return false;
  }

 private:
  bool followed(const cSerializable* object) const { return mode_ == eFollow::All || object->loopsFollowed(); }

  void follow(cSerializable* object) {
    try {
      if (mode_ == eFollow::All) object->serializableDescription()->serializeContents(stream_, object);
      else object->serialize(stream_);
    } catch (const cFileException&) {
      // What it wrote before is what it is known to hold; anything else it
      // holds counts as held from outside.
    }
  }

  // Drops the collector's reference: an object still held elsewhere is not
  // entered as a root again (it was just traced), one held by nothing
  // else goes, even when its last other holder lets go of it on another
  // thread meanwhile.
  static void letGo(cSerializable* object) { object->releaseTraced(); }

  cFileSink sink_;
  cStreamTrace stream_;  // one for every object followed
  const eFollow mode_;
  std::vector<cSerializable*> held_;  // each with a reference of the collector's
  cObjectNumbers index_;
  std::vector<uint32_t> first_;    // per object, its first entry in targets_
  std::vector<uint32_t> targets_;  // what each object owns, object by object
  std::vector<uint8_t> doomed_;
  bool releasing_ = false;
};

// The roots that releases entered (see cRefCount): each reference handed
// over is the collector's.
void rootsTrace(std::vector<cRefCount*>& roots) {
  std::vector<cSerializable*> objects;
  objects.reserve(roots.size());
  // Only serializable types mark themselves.
  for (cRefCount* root : roots) objects.push_back(static_cast<cSerializable*>(root));
  roots.clear();
  cLoopCollector collector(objects, cLoopCollector::eFollow::Marked);
  collector.collect();
}

// Set before any static object of the program is made (the priority puts
// it ahead of them all), so that a release in a static initialiser is
// traced like any other. Nothing else needs to exist for it.
__attribute__((constructor(101))) void rootsTracerSet() { cRefCount::loopsCollectorSet(&rootsTrace); }

}  // namespace

void serializeLoopsRelease(std::vector<cRefPtr<cSerializable>> objects) {
  if (objects.empty()) return;
  // What letting go enters as roots is traced once this collection is done.
  const cLoopsHold hold;
  std::vector<cSerializable*> owned;
  owned.reserve(objects.size());
  for (cRefPtr<cSerializable>& object : objects) owned.push_back(object.detach());
  objects.clear();
  cLoopCollector collector(owned, cLoopCollector::eFollow::All);
  collector.collect();
}

}  // namespace Tarnwick::Util
