#include "util/stream/stream.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <typeinfo>
#include <unordered_map>

#include "util/base/debug.h"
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

// The objects read on a load stream by id, and the type found for each
// type-name text (texts are pooled, so their address identifies them).
class cSerializableLoadStreamHelper final : public cStreamHelper {
 public:
  cNumberIndex<cRefPtr<cSerializable>> index_;
  std::unordered_map<const char*, cSerializableDescription*> types_;
  // The last type found: a scene's objects come in runs of one type.
  const char* lastName_ = nullptr;
  cSerializableDescription* lastType_ = nullptr;
  std::vector<cRefPtr<cSerializable>> extra_;
};

// Bounds the nesting of object references, so that a file cannot drive the
// reader (or a graph the writer) into unbounded recursion.
struct cStreamReferenceDepth {
  explicit cStreamReferenceDepth(cStream& stream) : stream_(stream) {
    if (stream_.referenceDepth_ >= cStream::kReferenceDepthMax) {
      logError("Serialize: object references nested deeper than %u\n", cStream::kReferenceDepthMax);
      raise(stream_.isLoading() ? cFileException::eRead : cFileException::eWrite, 4);
    }
    ++stream_.referenceDepth_;
  }
  ~cStreamReferenceDepth() { --stream_.referenceDepth_; }
  cStream& stream_;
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
    const size_t end = text.find_first_of(std::string_view("\0\xFF", 2));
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
    logError("Serialize: undefined identifier %u\n", v);
    return nullptr;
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

cStream& serializeObjectWrite(cStream& stream, const cRefPtr<cSerializable>& object) {
  if (!TW_ASSERT(!stream.isLoading())) return stream;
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
  cStreamReferenceDepth depth(stream);
  description->serializeContents(stream, object.get());
  return stream;
}

cStream& serializeObjectRead(cStream& stream, cRefPtr<cSerializable>& target) {
  if (!TW_ASSERT(stream.isLoading())) return stream;
  Base::tULong stored;
  stream.serialize(stored);
  const uint32_t v = stored;
  if (v == 0) {
    target = nullptr;
    return stream;
  }
  auto& table = objectTable<cSerializableLoadStreamHelper>(stream, kStreamHelperObjectsLoad);
  if (!(v & kDefinitionBit)) {
    cRefPtr<cSerializable>* known = table.index_.find(v);
    if (!known) logError("Serialize: undefined object id %u\n", v);
    target = known ? *known : nullptr;
    return stream;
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
    target = nullptr;
    return stream;
  }
  cRefPtr<cSerializable> object = target ? target : description->create(stream);
  if (!object) {
    logError("Serialize: Could not create '%s'\n", name);
    target = nullptr;
    return stream;
  }
  // A damaged file may define an id twice: the first object keeps the id,
  // and the table holds the second too, since plain-pointer members rely
  // on the table to keep what they point to alive.
  if (table.index_.enter(id, object) != object) table.extra_.push_back(object);
  {
    cStreamReferenceDepth depth(stream);
    object->serialize(stream);
  }
  target = std::move(object);
  return stream;
}

void serializeObjectRegister(cStream& stream, uint32_t id, cSerializable* object) {
  if (stream.isLoading()) {
    auto& table = objectTable<cSerializableLoadStreamHelper>(stream, kStreamHelperObjectsLoad);
    table.index_.enter(id, cRefPtr<cSerializable>(object));
    return;
  }
  if (!object) return;
  auto& table = objectTable<cSerializableSaveStreamHelper>(stream, kStreamHelperObjectsSave);
  if (table.ids_.emplace(object, id).second) table.held_.emplace_back(object);
}

}  // namespace Tarnwick::Util
