// Objects of a scene file's object stream read from a fuzz input, as
// scene and node files hold them: a read that fails part way keeps what
// was read before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "tests/support/vector_file.h"
#include "util/base/serializable.h"
#include "util/stream/stream.h"

namespace Tarnwick::Fuzz {

// Up to `most` objects read one after the other while bytes remain, each
// handed to `use` as soon as it is read (null where the stream held none).
template <class Use>
void objectsRead(const uint8_t* data, size_t size, int most, Use&& use) {
  Test::cTestFileVector file(std::vector<uint8_t>(data, data + size));
  std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eLoad, &file));
  try {
    for (int i = 0; i < most && !file.eof(); ++i) {
      Util::cRefPtr<Util::cSerializable> object;
      Util::serializeObjectRead(*stream, object);
      use(object);
    }
  } catch (const Util::cFileException&) {
  }
}

// An object read, held as a scene holds what it loaded: when the hold goes,
// so do the loops of counted references that only it kept (an action that
// wraps itself, a reference value that names itself). Whoever takes a
// reference of its own keeps the object as it is.
class cObjectHeld {
 public:
  explicit cObjectHeld(Util::cRefPtr<Util::cSerializable> object) : object_(std::move(object)) {}
  cObjectHeld(const cObjectHeld&) = delete;
  cObjectHeld& operator=(const cObjectHeld&) = delete;
  ~cObjectHeld() { Util::serializeLoopsRelease(std::move(object_)); }
  Util::cSerializable* get() const { return object_.get(); }

 private:
  Util::cRefPtr<Util::cSerializable> object_;
};

// The first object of the stream; null when there is none.
inline cObjectHeld objectRead(const uint8_t* data, size_t size) {
  Util::cRefPtr<Util::cSerializable> first;
  objectsRead(data, size, 1, [&](const Util::cRefPtr<Util::cSerializable>& object) { first = object; });
  return cObjectHeld(std::move(first));
}

// `object`'s own record loaded from the bytes.
inline void recordRead(Util::cSerializable& object, const uint8_t* data, size_t size) {
  Test::cTestFileVector file(std::vector<uint8_t>(data, data + size));
  std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eLoad, &file));
  try {
    object.serialize(*stream);
  } catch (const Util::cFileException&) {
  }
}

}  // namespace Tarnwick::Fuzz
