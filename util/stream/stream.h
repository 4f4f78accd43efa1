// Object streams: the one interface through which serializable objects save
// themselves to a file and load themselves back.
//
// A class writes a single `serialize(cStream&)` that calls the same sequence
// of stream operations in both directions: a cStreamSave writes each item
// through the file's typed writes, a cStreamLoad reads it back. On top of
// the values the stream pools texts as numbered identifiers, carries counts
// and raw byte blocks, and writes object references with their type names so
// that shared objects and cycles are stored once.
//
// Stream items:
//   value          the file's typed encoding, nothing added
//   text           an identifier: Long 0 (none), Long n|0x80000000 and the
//                  text with its zero byte (first use), or Long n (again)
//   count          Long                     block end   nothing
//   byte block     Long size, the bytes     comment     nothing
//   object ref     UInt 0 (null), UInt n|0x80000000, type name identifier and
//                  contents (first use), or UInt n (again)
//
// Loading never trusts the file: counts, block sizes and texts are checked
// against what remains and against fixed caps, and reference nesting is
// bounded. Damage that cannot be read past (a cut, a number never defined)
// raises cFileException, which the stream lets travel to whoever drives it.
//
// Nesting is as deep as the graph written: each new object's contents are
// written where it is first referenced. Saving and loading go on, past what
// the calling thread's stack holds, on stacks of their own.
//
// Objects may hold each other in loops of counted references (a pick node
// below the geometry it wraps, a skin whose bones include its parent). A
// loop that nothing else holds any more is let go of by
// serializeLoopsRelease, which follows the references the objects' own
// serialize methods write; a load stream does so when it ends, for what it
// read, and a scene when it goes. Loops among actions, values and
// connections need no such call: a release that leaves one of them held
// has it traced (cRefCount).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "util/base/refcount.h"
#include "util/base/serializable.h"
#include "util/file/file.h"

namespace Tarnwick::Util {

class cStream;

// What a tracing stream (see serializeLoopsRelease) is told of each object
// reference a serialize method writes.
class cStreamTracer {
 public:
  virtual ~cStreamTracer() = default;
  // True when the member is to let go of `object` (made null).
  virtual bool reference(cSerializable* object, bool owner) = 0;
};

// An extension object that one stream owns at one index.
class cStreamHelper {
 public:
  virtual ~cStreamHelper();
  virtual void attached(cStream* stream);
  virtual void detached(cStream* stream);
};

class cStream {
 public:
  enum : int { eSave = 0, eLoad = 1 };

  // Limits on what a stream accepts.
  static constexpr int kCountMax = 1 << 26;   // elements of one array
  static constexpr int kBufferMax = 1 << 30;  // bytes of one block
  // Object references nested in one another. Each level takes some stack
  // (given it as needed) and an object of the graph: the bound keeps what a
  // forged file can make the reader take to some hundreds of megabytes.
  static constexpr unsigned kReferenceDepthMax = 1u << 18;

  // Kind eSave writes to file, eLoad reads from it; the caller owns the
  // stream and keeps the file alive and open for the stream's whole life.
  static cStream* create(int kind, cFile* file);

  cStream(const cStream&) = delete;
  cStream& operator=(const cStream&) = delete;
  // Clears the helpers (releasing the object tables) and the identifiers;
  // the file stays open, positioned after the last item.
  virtual ~cStream();

  virtual bool isLoading() const = 0;

  // One operation per value type; writes on a save stream, reads (and
  // overwrites) on a load stream. Returns the stream so that calls chain.
#define TW_STREAM_DECLARE(id, name, type) virtual cStream& serialize(type& value) = 0;
  TW_FILE_VALUE_TYPES(TW_STREAM_DECLARE)
#undef TW_STREAM_DECLARE
  cStream& serialize(char& value) { return serialize(reinterpret_cast<int8_t&>(value)); }

  // Number of elements of the array that follows; the array ends with
  // blockEnd(). countRead on a save stream and countWrite on a load stream
  // are programming errors.
  virtual int countRead() = 0;
  virtual bool countWrite(int count) = 0;
  virtual bool blockEnd() = 0;

  // `count` values of a fixed-width integer or floating-point type, as
  // many calls of serialize would move them: on a little-endian host their
  // memory is their stored form, and they go through the file as one block.
  template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  cStream& serializeArray(T* values, size_t count);

  // A pooled text, both directions; a missing text loads as the empty one.
  virtual void identifier(std::string& text) = 0;
  // Annotates what a serialize method writes; binary files keep nothing.
  virtual void comment(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  // A raw byte block. Loading allocates it with new[] and hands it over;
  // a size of 0 gives a null block.
  virtual void buffer(char*& data, int& size) = 0;

  // The helper at index, or null.
  virtual cStreamHelper* helper(unsigned index);
  // Replaces (detaches and deletes) what is at index; null allowed.
  virtual void helperSet(unsigned index, cStreamHelper* helper);
  virtual cFile* file();
  // One-way forms of identifier(): a null text writes the Long 0; the text
  // read stays valid while the stream lives (null when there is none).
  virtual void identifierWrite(const char* text) = 0;
  virtual const char* identifierRead() = 0;
  virtual void helpersClear();
  // The tracer of a stream that follows references instead of storing them;
  // null for the streams of files. A tracing stream is a save stream that
  // writes nothing.
  virtual cStreamTracer* tracer() { return nullptr; }
  // A save that stores what it is given: neither a load nor a trace. What an
  // object sets on itself before it is stored (names looked up in lists,
  // cached values) happens on such a save only, so that following an
  // object's references changes nothing of it.
  bool isSaving() { return !isLoading() && !tracer(); }

  // dynamic_cast<T*> of an object this stream read. The answer for each
  // dynamic type is kept for the stream's life (the place of T within an
  // object of one type never changes), since walking the type hierarchy
  // is much of the cost of reading a reference, and a few types make up
  // most of a scene.
  template <class T>
  T* downcast(cSerializable* object);

 protected:
  explicit cStream(cFile* file) : file_(file) {}

  std::vector<cStreamHelper*> helpers_;
  cFile* file_;

 private:
  friend class cStreamReferenceDepth;
  unsigned referenceDepth_ = 0;

  // The downcasts answered: to `target` from objects of type `type`, T at
  // `offset` bytes into the whole object, or none.
  struct tDowncast {
    const std::type_info* target = nullptr;
    const std::type_info* type = nullptr;
    ptrdiff_t offset = 0;
    bool found = false;
  };
  static constexpr unsigned kDowncasts = 8;
  tDowncast downcasts_[kDowncasts];
  unsigned downcastNext_ = 0;
};

template <class T>
T* cStream::downcast(cSerializable* object) {
  if (!object) return nullptr;
  const std::type_info* target = &typeid(T);
  const std::type_info* type = &typeid(*object);
  auto* whole = static_cast<char*>(dynamic_cast<void*>(object));
  for (const tDowncast& d : downcasts_)
    if (d.type == type && d.target == target) return d.found ? reinterpret_cast<T*>(whole + d.offset) : nullptr;
  T* cast = dynamic_cast<T*>(object);
  downcasts_[downcastNext_++ % kDowncasts] = {target, type, cast ? reinterpret_cast<char*>(cast) - whole : 0,
                                              cast != nullptr};
  return cast;
}

template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
cStream& cStream::serializeArray(T* values, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    // In blocks a transfer's unsigned size can carry.
    constexpr size_t kBlock = size_t(1) << 30;
    auto* bytes = reinterpret_cast<uint8_t*>(values);
    for (size_t left = count * sizeof(T); left > 0;) {
      const auto n = static_cast<unsigned>(left < kBlock ? left : kBlock);
      if (isLoading()) file_->readExact(bytes, n);
      else file_->writeExact(bytes, n);
      bytes += n;
      left -= n;
    }
  } else {
    for (size_t i = 0; i < count; ++i) serialize(values[i]);
  }
  return *this;
}

// Indexes of helpers among a stream's: the object tables, on a load stream
// the helper told first when the stream goes, while the object table still
// holds everything read (see serializeObjectsLoaded), what the reader of
// node trees keeps while it reads, and the origin of the actions read.
enum : unsigned {
  kStreamHelperLoadEnd = 1, kStreamHelperObjectsSave = 2, kStreamHelperObjectsLoad = 3, kStreamHelperTree = 4,
  kStreamHelperOrigin = 5,
};

// How the reader holds the object a reference is read into: as a link (a
// plain pointer back to an owner, a bound value's component) or as an
// owner (a counted reference).
enum class eObjectHold { Link, Owner };

// Object references. A new object is entered under its id before its
// contents, so references back to it (cycles) are written as the id alone.
// `hold` tells a tracing stream how the writer holds the object.
cStream& serializeObjectWrite(cStream& stream, const cRefPtr<cSerializable>& object,
                              eObjectHold hold = eObjectHold::Link);
// Reads one reference into target. When the stream holds a new object of
// the very type of the one target holds, the contents are read into that
// object instead of a new one; never for types that store themselves in a
// form of their own (bound values and actions), which are always made from
// what the stream holds. An unknown type name or a failed creation gives
// null (logged) and reading goes on; an id or identifier the stream never
// defined means the stream is out of step: it is logged and raises
// cFileException.
//
// `hold` says how the reader keeps the object. Owning references may close
// loops (an object naming itself, or its owner through a chain of owners):
// the stream notes it, and when it ends lets go of the loops that nothing
// outside them then holds.
cStream& serializeObjectRead(cStream& stream, cRefPtr<cSerializable>& target,
                             eObjectHold hold = eObjectHold::Link);
// The same for a reader that keeps a plain pointer: `target` is the object
// to read into, if any, and the object read is returned, kept by the
// stream's table until the stream goes.
cSerializable* serializeObjectReadKept(cStream& stream, cSerializable* target, eObjectHold hold);
// Enters an object that both sides already know under a chosen id.
void serializeObjectRegister(cStream& stream, uint32_t id, cSerializable* object);
// Calls `visit` with every object a load stream has entered (made, read in
// place or registered), in the order entered. The stream's object table
// holds each of them until the stream goes.
void serializeObjectsLoaded(cStream& stream, const std::function<void(cSerializable*)>& visit);
// The same for the objects whose type is `type` or derives from it.
void serializeObjectsLoaded(cStream& stream, const cSerializableDescription& type,
                            const std::function<void(cSerializable*)>& visit);

// Lets go of `objects` (the caller's references to them), first breaking
// every loop of counted references that nothing outside the loops holds
// among them and what they reach: such objects let go of the references
// they hold to one another, and go. The references followed are those
// their serialize methods write (owners counted, links to what goes made
// null); a reference held but never written keeps what it holds, as a
// holder from outside would.
void serializeLoopsRelease(std::vector<cRefPtr<cSerializable>> objects);
// The same for a few objects, each reference handed over (a list in braces
// would hold references of its own while the loops are followed).
template <class... T>
void serializeLoopsRelease(cRefPtr<T>&&... objects) {
  std::vector<cRefPtr<cSerializable>> list;
  list.reserve(sizeof...(T));
  (list.emplace_back(std::move(objects)), ...);
  serializeLoopsRelease(std::move(list));
}

namespace Detail {
template <class T>
cStream& serializeMember(cStream& stream, T*& member, eObjectHold hold) {
  if (cStreamTracer* tracer = stream.tracer()) {
    if (tracer->reference(member, hold == eObjectHold::Owner)) member = nullptr;
    return stream;
  }
  if (!stream.isLoading()) return serializeObjectWrite(stream, cRefPtr<cSerializable>(member), hold);
  member = stream.downcast<T>(serializeObjectReadKept(stream, member, hold));
  return stream;
}
}  // namespace Detail

// A plain pointer member (a link back to an owner): holds no reference of
// its own. Loads as null when the object read is not a T.
template <class T>
cStream& serializePointer(cStream& stream, T*& member) {
  return Detail::serializeMember(stream, member, eObjectHold::Link);
}

// An owning or sharing member.
template <class T>
cStream& serializeRef(cStream& stream, cRefPtr<T>& member) {
  T* plain = member.get();
  Detail::serializeMember(stream, plain, eObjectHold::Owner);
  if (plain != member.get()) member = plain;
  return stream;
}

// A counted reference that no save stores (an object holds it for the run
// of the program only): a trace hears it like a stored one, so that a loop
// closed through it is let go of; saving and loading pass it by.
template <class T>
cStream& serializeHeld(cStream& stream, cRefPtr<T>& member) {
  if (stream.tracer()) serializeRef(stream, member);
  return stream;
}
// The same for a list; entries let go of leave it.
template <class T>
cStream& serializeHeld(cStream& stream, std::vector<cRefPtr<T>>& list) {
  if (!stream.tracer()) return stream;
  bool dropped = false;
  for (cRefPtr<T>& member : list) {
    const bool held = member != nullptr;
    serializeRef(stream, member);
    dropped |= held && !member;
  }
  if (dropped) std::erase(list, nullptr);
  return stream;
}

// An enumeration member as one Int; loading reads into a zeroed Int, so a
// short read leaves the member at its first value.
template <class E>
  requires std::is_enum_v<E>
cStream& serializeEnum(cStream& stream, E& member) {
  int32_t value = stream.isLoading() ? 0 : static_cast<int32_t>(member);
  stream.serialize(value);
  if (stream.isLoading()) member = static_cast<E>(value);
  return stream;
}

}  // namespace Tarnwick::Util
