#include "util/stream/stream.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <typeinfo>
#include <unordered_map>

#include "platform/system/stack.h"
#include "util/base/debug.h"
#include "util/file/read_budget.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

namespace {

constexpr uint32_t kDefinitionBit = 0x80000000u;

// Numbers that a file assigns from 1 upwards, kept in a vector while they
// stay dense; a damaged file's far-off number goes to a map instead of
// growing the vector to it. The vector never grows much past the entries
// really held, so a few bytes of file cannot cost a large block of memory.
template <class T>
class cNumberIndex {
 public:
  T* find(uint32_t n) {
    if (n < dense_.size() && dense_[n].second) return &dense_[n].first;
    if (sparse_.empty()) return nullptr;
    auto i = sparse_.find(n);
    return i == sparse_.end() ? nullptr : &i->second;
  }
  // Enters value under n unless n is taken; returns what n holds.
  T& enter(uint32_t n, T value) {
    if (!sparse_.empty()) {
      auto i = sparse_.find(n);
      if (i != sparse_.end()) return i->second;
    }
    if (n < dense_.size() || n <= 2 * size_t(used_) + 64) {
      // Grown by half at a time rather than by each number: a stream
      // defines its numbers one after another.
      if (n >= dense_.size()) dense_.resize(std::max(size_t(n) + 1, dense_.size() + dense_.size() / 2));
      auto& slot = dense_[n];
      if (!slot.second) {
        slot = {std::move(value), true};
        ++used_;
      }
      return slot.first;
    }
    return sparse_.try_emplace(n, std::move(value)).first->second;
  }
  void clear() {
    dense_.clear();
    sparse_.clear();
    used_ = 0;
  }

 private:
  std::vector<std::pair<T, bool>> dense_;
  uint32_t used_ = 0;  // set places of dense_
  std::map<uint32_t, T> sparse_;
};

[[noreturn]] void raise(int32_t operation, int32_t size) { throw cFileException{operation, size}; }

}  // namespace

// ---- helpers ----

cStreamHelper::~cStreamHelper() = default;
void cStreamHelper::attached(cStream*) {}
void cStreamHelper::detached(cStream*) {}

// The objects written on a save stream and their ids; keeps them alive
// until the stream goes, so an address is never reused for another object.
class cSerializableSaveStreamHelper final : public cStreamHelper {
 public:
  std::unordered_map<const cSerializable*, uint32_t> ids_;
  std::vector<cRefPtr<cSerializable>> held_;
  uint32_t nextId_ = 1;
};

// The objects read on a load stream by id, the type found for each
// type-name text (texts are pooled, so their address identifies them), and
// what each object read owns among the others.
//
// Ownership is followed to tell whether what was read holds a loop of
// counted references; if it may, the loops that nothing outside holds are
// let go of when the stream ends (serializeLoopsRelease), and otherwise
// nothing need be followed then. An object is open while its contents are
// read, and the open objects form a stack; a reference read to be owned is
// taken by the innermost open object, the top.
//
// Owning links are only ever added by the top, so each object that is not
// open reaches, through what it owns, only objects entered before it closed,
// and an object open at place i reaches no open object above i except along
// the run of places each of which was read as owned by the one below it.
// The top comes to own itself exactly when what it takes reaches an open
// object at or above the bottom of the top's own run. Each object keeps the
// highest place of an open object it reached when it closed, with the object
// then at that place; while that one is open the answer is known at once,
// and once it has closed the object's reach is worked out again from what it
// owns, and kept. As long as no loop has been found what was read owns
// without loops, and the reaches only ever fall, so each is worked out
// again rarely; should a damaged file make that work outgrow what was read,
// the stream takes it for a loop (a wrong guess costs only the following of
// references at the end). So a reference costs the same however deep the
// objects nest, and however they were first reached.
class cSerializableLoadStreamHelper final : public cStreamHelper {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  struct tEntry {
    cRefPtr<cSerializable> object;
    cSerializableDescription* type = nullptr;  // the object's, taken while it is at hand
    uint32_t firstOwned = kNone;  // into owned_
    uint32_t openAt = kNone;      // its place on open_ while open
    // The highest place of an open object it reached when it closed, and
    // the object then at that place; kNone when it reached none.
    uint32_t reach = kNone;
    uint32_t reachEntry = kNone;
  };
  struct tOwned {
    uint32_t entry;
    uint32_t next;
  };

  // The stream ends: the table lets go of what it read, and of the loops
  // among it that nothing else holds.
  void detached(cStream*) override {
    owned_.clear();
    // Moved out first: what goes as it is let go of finds the table empty.
    std::vector<tEntry> entries = std::move(entries_);
    entries_.clear();
    if (!loops_) return;
    std::vector<cRefPtr<cSerializable>> read;
    read.reserve(entries.size());
    for (tEntry& e : entries)
      if (e.object) read.push_back(std::move(e.object));
    entries.clear();
    serializeLoopsRelease(std::move(read));
  }

  // `type` is the object's.
  uint32_t entryAdd(cRefPtr<cSerializable> object, cSerializableDescription* type) {
    entries_.push_back(tEntry{std::move(object), type});
    return uint32_t(entries_.size() - 1);
  }

  // The innermost open object owns `entry` from now on; notes whether that
  // may close a loop.
  void owned(uint32_t entry) {
    if (open_.empty()) return;
    if (!loops_ && closesLoop(entry)) loops_ = true;
    tEntry& holder = entries_[open_.back()];
    owned_.push_back(tOwned{entry, holder.firstOwned});
    holder.firstOwned = uint32_t(owned_.size() - 1);
  }

  // `entry`, new, is read now; `owned` when the innermost open object took
  // it as its own.
  void open(uint32_t entry, bool owned) {
    const uint32_t at = uint32_t(open_.size());
    entries_[entry].openAt = at;
    open_.push_back(entry);
    runBottom_.push_back(owned && at > 0 ? runBottom_.back() : at);
  }
  void close() {
    const uint32_t entry = open_.back();
    uint32_t reach = kNone;
    // Once a loop is known, nothing more is asked.
    if (!loops_) {
      const uint32_t at = uint32_t(open_.size() - 1);
      for (uint32_t o = entries_[entry].firstOwned; o != kNone && !loops_; o = owned_[o].next) {
        const uint32_t r = reached(owned_[o].entry);
        // Only a loop leads back to itself.
        if (r != kNone && r < at && (reach == kNone || r > reach)) reach = r;
      }
    }
    tEntry& e = entries_[entry];
    e.reach = loops_ ? kNone : reach;
    e.reachEntry = e.reach == kNone ? kNone : open_[e.reach];
    e.openAt = kNone;
    open_.pop_back();
    runBottom_.pop_back();
  }

  // Whether `object` may be read in place: at most once per stream, and
  // never while its own contents are being read.
  bool inPlaceTake(const cSerializable* object) {
    for (uint32_t entry : open_)
      if (entries_[entry].object.get() == object) return false;
    if (std::find(inPlace_.begin(), inPlace_.end(), object) != inPlace_.end()) return false;
    inPlace_.push_back(object);
    return true;
  }

  cNumberIndex<uint32_t> index_;  // id -> entry
  std::vector<tEntry> entries_;   // every object entered, in that order
  std::unordered_map<const char*, cSerializableDescription*> types_;
  // The last type found: a scene's objects come in runs of one type.
  const char* lastName_ = nullptr;
  cSerializableDescription* lastType_ = nullptr;

 private:
  // Whether a closed object's kept reach still names an open object.
  bool reachCurrent(const tEntry& e) const {
    return e.reach == kNone || (e.reach < open_.size() && open_[e.reach] == e.reachEntry);
  }

  // The highest place of an open object that `entry` reaches through what
  // it owns (its own place, when open), or kNone; sets loops_ instead when
  // finding out would cost more than a damaged file deserves.
  uint32_t reached(uint32_t entry) {
    const tEntry& e = entries_[entry];
    if (e.openAt != kNone) return e.openAt;
    if (reachCurrent(e)) return e.reach;
    reachRefresh(entry);
    return loops_ ? kNone : entries_[entry].reach;
  }

  // Works out again the reach of `entry`, closed, and of every closed
  // object it owns whose kept reach names an object closed since (what was
  // read so far owns without loops: each is done once).
  void reachRefresh(uint32_t entry) {
    struct tStep {
      uint32_t entry;
      uint32_t next;  // into owned_
      uint32_t reach;
    };
    std::vector<tStep> steps{{entry, entries_[entry].firstOwned, kNone}};
    const size_t budget = 4 * (owned_.size() + entries_.size()) + (size_t(1) << 16);
    while (!steps.empty()) {
      tStep& step = steps.back();
      if (step.next == kNone) {
        tEntry& e = entries_[step.entry];
        e.reach = step.reach;
        e.reachEntry = step.reach == kNone ? kNone : open_[step.reach];
        const uint32_t r = step.reach;
        steps.pop_back();
        if (!steps.empty() && r != kNone && (steps.back().reach == kNone || r > steps.back().reach))
          steps.back().reach = r;
        continue;
      }
      if (++refreshed_ > budget) {
        loops_ = true;
        return;
      }
      const uint32_t to = owned_[step.next].entry;
      step.next = owned_[step.next].next;
      const tEntry& t = entries_[to];
      if (t.openAt == kNone && !reachCurrent(t)) {
        steps.push_back({to, t.firstOwned, kNone});
        continue;
      }
      const uint32_t r = t.openAt != kNone ? t.openAt : t.reach;
      if (r != kNone && (step.reach == kNone || r > step.reach)) step.reach = r;
    }
  }

  // Whether the innermost open object, owning `entry`, may come to own
  // itself.
  bool closesLoop(uint32_t entry) {
    if (entry == open_.back()) return true;
    const uint32_t r = reached(entry);
    return loops_ || (r != kNone && r >= runBottom_.back());
  }

  std::vector<tOwned> owned_;
  std::vector<uint32_t> open_;  // outermost first
  // For each place of open_, the lowest place from which each object up to
  // it was read as owned by the one below.
  std::vector<uint32_t> runBottom_;
  std::vector<const cSerializable*> inPlace_;
  size_t refreshed_ = 0;  // owned links followed to work reaches out again
  bool loops_ = false;
};

// Bounds the nesting of object references, and gives each level the stack
// it needs: when the calling thread's stack runs low, the level goes on, to
// its end, on a stack of its own while the caller waits.
class cStreamReferenceDepth {
 public:
  // What one level may take of the stack beside its nested levels (a
  // geometry node builds its triangle tree while it loads), and the stack
  // each further stretch of levels gets.
  static constexpr size_t kStackReserve = size_t(1) << 20;
  static constexpr size_t kStackStretch = size_t(64) << 20;

  template <class F>
  static void nest(cStream& stream, F&& level) {
    if (stream.referenceDepth_ >= cStream::kReferenceDepthMax) {
      logError("Serialize: object references nested deeper than %u\n", cStream::kReferenceDepthMax);
      raise(stream.isLoading() ? cFileException::eRead : cFileException::eWrite, 4);
    }
    ++stream.referenceDepth_;
    struct tLeave {
      cStream& stream;
      ~tLeave() { --stream.referenceDepth_; }
    } leave{stream};
    if (Platform::stackRemaining() >= kStackReserve) {
      level();
    } else if (!Platform::stackRun(kStackStretch, [&level, budget = cReadBudget::inForce()] {
                 // What the levels read there counts where the read began.
                 const cReadBudget::cCarried carried(budget);
                 level();
               })) {
      logError("Serialize: no stack for references nested %u deep\n", stream.referenceDepth_);
      raise(stream.isLoading() ? cFileException::eRead : cFileException::eWrite, 4);
    }
  }
};

// ---- cStream ----

cStream::~cStream() {
  helpersClear();
  helpers_.clear();
}

cStreamHelper* cStream::helper(unsigned index) { return index < helpers_.size() ? helpers_[index] : nullptr; }

void cStream::helperSet(unsigned index, cStreamHelper* helper) {
  if (index >= helpers_.size()) helpers_.resize(size_t(index) + 1, nullptr);
  if (cStreamHelper* old = helpers_[index]) {
    old->detached(this);
    helpers_[index] = nullptr;
    delete old;
  }
  helpers_[index] = helper;
  if (helper) helper->attached(this);
}

void cStream::helpersClear() {
  for (unsigned i = 0; i < helpers_.size(); ++i) helperSet(i, nullptr);
}

cFile* cStream::file() { return file_; }

// ---- save stream ----

namespace {

class cStreamSave final : public cStream {
 public:
  explicit cStreamSave(cFile* file) : cStream(file) {}
  ~cStreamSave() override {
    helpersClear();
    identifiers_.clear();
  }

  bool isLoading() const override { return false; }

#define TW_STREAM_SAVE(id, name, type) \
  cStream& serialize(type& value) override { put(value); return *this; }
  TW_FILE_VALUE_TYPES(TW_STREAM_SAVE)
#undef TW_STREAM_SAVE

  int countRead() override {
    TW_ASSERT(0);
    return 0;
  }
  bool countWrite(int count) override {
    file_->textDelimiter("[");
    file_->write(Base::tLong(count));
    return true;
  }
  bool blockEnd() override {
    file_->textDelimiter("]");
    return true;
  }
  void identifier(std::string& text) override { textWrite(text); }
  void comment(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    file_->textComment(format, args);
    va_end(args);
  }
  void buffer(char*& data, int& size) override {
    if (!data || !TW_ASSERT(size >= 0)) {
      file_->write(Base::tLong(0));
      return;
    }
    file_->write(Base::tLong(size));
    if (size) file_->writeExact(data, static_cast<unsigned>(size));
  }
  void identifierWrite(const char* text) override {
    if (!text) {
      file_->write(Base::tLong(0));
      return;
    }
    textWrite(std::string_view(text));
  }
  const char* identifierRead() override {
    TW_ASSERT(0);
    return nullptr;
  }

 private:
  // Values go out in the file's encoding; texts go into the pool.
  template <class T>
  void put(const T& value) { file_->write(value); }
  void put(const std::string& text) { textWrite(text); }

  void textWrite(std::string_view text) {
    // The pool holds what the file can carry: a text ends at a zero byte or
    // 0xFF (the file's text form cuts it there too).
    const size_t end = cFile::textEnd(text);
    if (end != std::string_view::npos) text = text.substr(0, end);
    auto [i, added] = identifiers_.try_emplace(std::string(text), nextIdentifier_);
    if (!added) {
      file_->write(Base::tLong(static_cast<int32_t>(i->second)));
      return;
    }
    if (nextIdentifier_ >= kDefinitionBit) {
      identifiers_.erase(i);
      logError("Serialize: too many identifiers\n");
      raise(cFileException::eWrite, 4);
    }
    file_->write(Base::tLong(static_cast<int32_t>(nextIdentifier_ | kDefinitionBit)));
    file_->write(i->first);
    ++nextIdentifier_;
  }

  std::unordered_map<std::string, uint32_t> identifiers_;
  uint32_t nextIdentifier_ = 1;
};

// ---- load stream ----

class cStreamLoad final : public cStream {
 public:
  explicit cStreamLoad(cFile* file) : cStream(file) {}
  ~cStreamLoad() override {
    helpersClear();
    identifiers_.clear();
    texts_.clear();
    textsInLast_ = kTextBlock;
  }

  bool isLoading() const override { return true; }

#define TW_STREAM_LOAD(id, name, type) \
  cStream& serialize(type& value) override { get(value); return *this; }
  TW_FILE_VALUE_TYPES(TW_STREAM_LOAD)
#undef TW_STREAM_LOAD

  int countRead() override {
    Base::tLong count;
    file_->read(count);
    // Every element takes at least one byte of the file.
    unsigned left;
    if (count < 0 || count > kCountMax || (file_->remaining(left) && unsigned(count.v) > left)) {
      logError("Serialize: bad element count %d\n", count.v);
      raise(cFileException::eRead, 4);
    }
    return count;
  }
  bool countWrite(int) override {
    TW_ASSERT(0);
    return false;
  }
  bool blockEnd() override { return true; }
  void identifier(std::string& text) override {
    if (const std::string* read = identifierKept()) text = *read;
    else text.clear();
  }
  void comment(const char*, ...) override {}
  void buffer(char*& data, int& size) override {
    data = nullptr;
    size = 0;
    Base::tLong stored;
    file_->read(stored);
    const int n = stored;
    if (n == 0) return;
    unsigned left;
    const bool known = file_->remaining(left);
    if (n < 0 || n > kBufferMax || (known && unsigned(n) > left)) {
      logError("Serialize: bad block size %d\n", n);
      raise(cFileException::eRead, n < 0 ? 4 : n);
    }
    std::unique_ptr<char[]> block;
    if (known) {
      block.reset(new char[unsigned(n)]);
      file_->readExact(block.get(), unsigned(n));
    } else {
      // The size cannot be checked in advance: grow with what arrives, so a
      // damaged size costs no more memory than the data really holds.
      std::vector<char> bytes;
      constexpr unsigned kChunk = 1u << 20;
      while (bytes.size() < unsigned(n)) {
        const size_t at = bytes.size();
        const unsigned want = std::min<unsigned>(kChunk, unsigned(n) - unsigned(at));
        bytes.resize(at + want);
        const unsigned got = file_->read(bytes.data() + at, want);
        if (got == 0 || got > want) raise(cFileException::eRead, n);
        bytes.resize(at + got);
      }
      block.reset(new char[unsigned(n)]);
      std::memcpy(block.get(), bytes.data(), unsigned(n));
    }
    data = block.release();
    size = n;
  }
  void identifierWrite(const char*) override { TW_ASSERT(0); }
  const char* identifierRead() override {
    const std::string* read = identifierKept();
    return read ? read->c_str() : nullptr;
  }

 private:
  template <class T>
  void get(T& value) { file_->read(value); }
  void get(std::string& text) { identifier(text); }

  // The text of the identifier read, as the stream keeps it; null for none.
  const std::string* identifierKept() {
    Base::tLong stored;
    file_->read(stored);
    const uint32_t v = static_cast<uint32_t>(stored.v);
    if (v == 0) return nullptr;
    if (v & kDefinitionBit) {
      std::string text = definitionRead();
      const uint32_t n = v & ~kDefinitionBit;
      // A number defined twice keeps its first text.
      if (const std::string** known = identifiers_.find(n)) return *known;
      return identifiers_.enter(n, textKeep(std::move(text)));
    }
    if (const std::string** known = identifiers_.find(v)) return *known;
    // Every text is defined where it is first used: a number never defined
    // means the stream is out of step with what wrote it.
    logError("Serialize: undefined identifier %u\n", v);
    raise(cFileException::eRead, 4);
  }

  // The text of an identifier definition: the file's text form, except that
  // the end of the data before the terminator is a truncated stream, not
  // the end of a text.
  std::string definitionRead() {
    std::string text;
    switch (file_->textScan(text, cFile::kStringMax)) {
      case cFile::eTextEnd::Terminator: return text;
      case cFile::eTextEnd::DataEnd:
        logError("Serialize: stream ends inside a text\n");
        raise(cFileException::eRead, 1);
      case cFile::eTextEnd::TooLong: break;
    }
    logError("Serialize: stored text longer than %u bytes\n", cFile::kStringMax);
    raise(cFileException::eRead, static_cast<int32_t>(cFile::kStringMax + 1));
  }

  // A text that keeps its address for the stream's life: callers hold it.
  const std::string* textKeep(std::string&& text) {
    if (textsInLast_ == kTextBlock) {
      texts_.emplace_back(new std::string[kTextBlock]);
      textsInLast_ = 0;
    }
    std::string& kept = texts_.back()[textsInLast_++];
    kept = std::move(text);
    return &kept;
  }

  // The texts, in blocks that never move: a stream of many names costs a
  // few allocations, not one every few names.
  static constexpr size_t kTextBlock = 1024;
  std::vector<std::unique_ptr<std::string[]>> texts_;
  size_t textsInLast_ = kTextBlock;
  cNumberIndex<const std::string*> identifiers_;
};

}  // namespace

cStream* cStream::create(int kind, cFile* file) {
  if (!TW_ASSERT(file)) return nullptr;
  switch (kind) {
    case eSave: return new cStreamSave(file);
    case eLoad: return new cStreamLoad(file);
    default: TW_ASSERT(0); return nullptr;
  }
}

// ---- object references ----

namespace {

template <class Helper>
Helper& objectTable(cStream& stream, unsigned index) {
  // The tables are final classes of this file: only the table itself has
  // its exact type, which is cheaper to ask than a cast through the hierarchy.
  static_assert(std::is_final_v<Helper>);
  cStreamHelper* found = stream.helper(index);
  if (found && typeid(*found) == typeid(Helper)) return static_cast<Helper&>(*found);
  auto* helper = new Helper;
  stream.helperSet(index, helper);
  return *helper;
}

}  // namespace

cStream& serializeObjectWrite(cStream& stream, const cRefPtr<cSerializable>& object, eObjectHold hold) {
  if (!TW_ASSERT(!stream.isLoading())) return stream;
  if (cStreamTracer* tracer = stream.tracer()) {
    tracer->reference(object.get(), hold == eObjectHold::Owner);
    return stream;
  }
  uint32_t v = 0;
  if (!object) return stream.serialize(v);
  auto& table = objectTable<cSerializableSaveStreamHelper>(stream, kStreamHelperObjectsSave);
  auto known = table.ids_.find(object.get());
  if (known != table.ids_.end()) {
    v = known->second;
    return stream.serialize(v);
  }
  if (table.nextId_ >= kDefinitionBit) {
    logError("Serialize: too many objects\n");
    raise(cFileException::eWrite, 4);
  }
  const uint32_t id = table.nextId_++;
  v = id | kDefinitionBit;
  stream.serialize(v);
  // Entered before its contents, so references back to it are ids alone.
  table.ids_.emplace(object.get(), id);
  table.held_.push_back(object);
  cSerializableDescription* description = object->serializableDescription();
  stream.identifierWrite(description->fullName().c_str());
  cStreamReferenceDepth::nest(stream, [&] { description->serializeContents(stream, object.get()); });
  return stream;
}

cSerializable* serializeObjectReadKept(cStream& stream, cSerializable* target, eObjectHold hold) {
  if (!TW_ASSERT(stream.isLoading())) return nullptr;
  Base::tULong stored;
  stream.serialize(stored);
  const uint32_t v = stored;
  if (v == 0) return nullptr;
  auto& table = objectTable<cSerializableLoadStreamHelper>(stream, kStreamHelperObjectsLoad);
  const bool owned = hold == eObjectHold::Owner;
  if (!(v & kDefinitionBit)) {
    const uint32_t* known = table.index_.find(v);
    if (!known) {
      // Objects are defined where they are first referenced: an id never
      // defined means the stream is out of step with what wrote it.
      logError("Serialize: undefined object id %u\n", v);
      raise(cFileException::eRead, 4);
    }
    if (owned) table.owned(*known);
    return table.entries_[*known].object.get();
  }
  const uint32_t id = v & ~kDefinitionBit;
  const char* name = stream.identifierRead();
  cSerializableDescription* description = nullptr;
  if (name && name == table.lastName_) {
    description = table.lastType_;
  } else if (name) {
    auto cached = table.types_.find(name);
    if (cached != table.types_.end()) {
      description = cached->second;
    } else {
      description = cSerializableRegistry::instance().find(name);
      table.types_.emplace(name, description);
    }
    table.lastName_ = name;
    table.lastType_ = description;
  }
  if (!description) {
    logError("Serialize: Could not find '%s'\n", name ? name : "");
    return nullptr;
  }
  // Read in place only into an object of the very type stored, whose
  // contents are what its serialize reads: the contents of another type
  // would not be read whole, and a type that stores itself in a form of
  // its own is made from that form.
  cRefPtr<cSerializable> made;
  cSerializable* object = target;
  if (object && (object->serializableDescription() != description || description->storesItself()))
    object = nullptr;
  if (object && !table.inPlaceTake(object)) {
    logError("Serialize: a second '%s' would be read into the same object; a new one is made\n", name);
    object = nullptr;
  }
  if (!object) object = (made = description->create(stream)).get();
  if (!object) {
    logError("Serialize: Could not create '%s'\n", name);
    return nullptr;
  }
  // A damaged file may define an id twice: the first object keeps the id,
  // and the table holds the second too, since plain-pointer members rely
  // on the table to keep what they point to alive.
  const uint32_t entry = table.entryAdd(made ? std::move(made) : cRefPtr<cSerializable>(object),
                                        object->serializableDescription());
  table.index_.enter(id, entry);
  if (owned) table.owned(entry);
  cStreamReferenceDepth::nest(stream, [&] {
    table.open(entry, owned);
    struct tClose {
      cSerializableLoadStreamHelper& table;
      ~tClose() { table.close(); }
    } close{table};
    object->serialize(stream);
  });
  return object;
}

cStream& serializeObjectRead(cStream& stream, cRefPtr<cSerializable>& target, eObjectHold hold) {
  target = serializeObjectReadKept(stream, target.get(), hold);
  return stream;
}

void serializeObjectRegister(cStream& stream, uint32_t id, cSerializable* object) {
  if (stream.isLoading()) {
    auto& table = objectTable<cSerializableLoadStreamHelper>(stream, kStreamHelperObjectsLoad);
    if (!table.index_.find(id))
      table.index_.enter(id, table.entryAdd(cRefPtr<cSerializable>(object),
                                            object ? object->serializableDescription() : nullptr));
    return;
  }
  if (!object) return;
  auto& table = objectTable<cSerializableSaveStreamHelper>(stream, kStreamHelperObjectsSave);
  if (table.ids_.emplace(object, id).second) table.held_.emplace_back(object);
}

void serializeObjectsLoaded(cStream& stream, const std::function<void(cSerializable*)>& visit) {
  if (!stream.isLoading()) return;
  auto* table = dynamic_cast<cSerializableLoadStreamHelper*>(stream.helper(kStreamHelperObjectsLoad));
  if (!table) return;
  for (size_t i = 0; i < table->entries_.size(); ++i)
    if (cSerializable* object = table->entries_[i].object.get()) visit(object);
}

void serializeObjectsLoaded(cStream& stream, const cSerializableDescription& type,
                            const std::function<void(cSerializable*)>& visit) {
  if (!stream.isLoading()) return;
  auto* table = dynamic_cast<cSerializableLoadStreamHelper*>(stream.helper(kStreamHelperObjectsLoad));
  if (!table) return;
  // By the types the table noted, without a look at the objects: a file's
  // objects come in runs of one type, each asked about once per run.
  const cSerializableDescription* last = nullptr;
  bool match = false;
  for (size_t i = 0; i < table->entries_.size(); ++i) {
    const cSerializableLoadStreamHelper::tEntry& entry = table->entries_[i];
    if (i + 8 < table->entries_.size()) __builtin_prefetch(table->entries_[i + 8].object.get());
    if (entry.type != last) last = entry.type, match = last && last->isA(&type);
    if (match && entry.object) visit(entry.object.get());
  }
}

}  // namespace Tarnwick::Util
