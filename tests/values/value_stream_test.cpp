// The stream form of values: bytes written by a save stream and read back by
// a load stream over a small file in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "util/base/debug.h"
#include "util/file/file.h"
#include "util/stream/stream.h"
#include "util/value/value.h"

using namespace Tarnwick::Util;
using namespace Tarnwick::Base;

namespace {

class cBytes : public cFile {
 public:
  using cFile::read;
  using cFile::write;

  cRefPtr<cFile> clone() override { return nullptr; }
  unsigned read(void* dst, unsigned n) override {
    const unsigned k = std::min<unsigned>(n, unsigned(bytes.size()) - pos);
    std::memcpy(dst, bytes.data() + pos, k);
    pos += k;
    return k;
  }
  bool write(const void* src, unsigned n) override {
    const auto* p = static_cast<const uint8_t*>(src);
    bytes.insert(bytes.begin() + pos, p, p + n);
    pos += n;
    return true;
  }
  bool seek(int offset, int whence) override {
    const long base = whence == 0 ? 0 : whence == 1 ? long(pos) : long(bytes.size());
    if (base + offset < 0 || base + offset > long(bytes.size())) return false;
    pos = unsigned(base + offset);
    return true;
  }
  unsigned tell() override { return pos; }
  unsigned size() override { return unsigned(bytes.size()); }
  bool eof() override { return pos >= bytes.size(); }

  std::vector<uint8_t> bytes;
  unsigned pos = 0;
};

using tBytes = std::vector<uint8_t>;

class cProbeless : public cRefCount {};

tBytes save(cValue& value) {
  cRefPtr<cBytes> file(new cBytes);
  cStream* stream = cStream::create(cStream::eSave, file.get());
  value.serialize(*stream);
  delete stream;
  return file->bytes;
}

void load(cValue& value, const tBytes& bytes) {
  cRefPtr<cBytes> file(new cBytes);
  file->bytes = bytes;
  cStream* stream = cStream::create(cStream::eLoad, file.get());
  value.serialize(*stream);
  delete stream;
}

TEST(ValueStream, NamedValueStreamsItsNameFirst) {
  cRefPtr<cValue> named = cValueOf<kValueInt, cValueNamed>::create("x", 0x01020304);
  // The name as the stream's first text (identifier 1), then the Int.
  const tBytes expected = {0x01, 0x00, 0x00, 0x80, 'x', 0x00, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(save(*named), expected);

  cRefPtr<cValue> back = cValueOf<kValueInt, cValueNamed>::create();
  load(*back, expected);
  EXPECT_STREQ(back->name(), "x");
  EXPECT_TRUE(back->equals(named));

  cRefPtr<cValue> plain = cValueOf<kValueInt>::create(0x01020304);
  EXPECT_EQ(save(*plain), (tBytes{0x04, 0x03, 0x02, 0x01}));
}

TEST(ValueStream, PayloadsRoundTrip) {
  cRefPtr<cValue> values[] = {
      cValueOf<kValueString, cValueNamed>::create("command", "help"),
      cValueOf<kValueTime>::create(tTime(0xFFFFFFFEu)),
      cValueOf<kValueDouble>::create(-0.1),
      cValueOf<kValueMatrix4f>::create(cMatrix4<float>(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)),
      cValueOf<kValueColour>::create(cColour(1, 2, 3, 4)),
      cValueOf<kValueBounds3i>::create(),
      cValueVoid<cValueNamed>::create("nothing"),
  };
  for (const cRefPtr<cValue>& v : values) {
    cRefPtr<cSerializable> fresh = v->serializableDescription()->createFunction()();
    auto* back = static_cast<cValue*>(fresh.get());
    load(*back, save(*v));
    EXPECT_EQ(back->describe(), v->describe());
  }
  EXPECT_EQ(save(*cValueVoid<cValue>::create()), tBytes{});
  EXPECT_EQ(save(*cValueOf<kValueColour>::create(cColour(1, 2, 3, 4))), (tBytes{1, 2, 3, 4}));
}

// Values are objects of the stream like any other: stored under their full
// type name and made again by it.
TEST(ValueStream, ValuesAsObjectReferences) {
  cRefPtr<cBytes> file(new cBytes);
  cStream* out = cStream::create(cStream::eSave, file.get());
  cRefPtr<cValue> inner = cValueOf<kValueVector3f, cValueNamed>::create("p", cVector3<float>(1, 2, 3));
  cRefPtr<cValue> ref = cValueOf<kValueRef, cValueNamed>::create("target", cRefPtr<cSerializable>(inner));
  serializeObjectWrite(*out, cRefPtr<cSerializable>(ref));
  delete out;

  file->pos = 0;
  cStream* in = cStream::create(cStream::eLoad, file.get());
  cRefPtr<cSerializable> object;
  serializeObjectRead(*in, object);
  delete in;
  auto* loaded = dynamic_cast<cValue*>(object.get());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->serializableDescription()->fullName(), "Serializable.Value.Named.Ref");
  EXPECT_STREQ(loaded->name(), "target");
  cRefPtr<cValue> target;
  ASSERT_TRUE(loaded->objectGet(target));
  EXPECT_NE(target.get(), inner.get());
  EXPECT_EQ(target->describe(), "p:Vector3f((1,2,3))");
}

// A value that may hold any object writes nothing, not even its name, and
// reports the attempt.
TEST(ValueStream, NonSerializableReferenceWritesNothing) {
  cRefPtr<cValue> ns = cValueNamedRefNonSerializable::create("renderer", cRefPtr<cRefCount>(new cProbeless));
  unsigned before = assertFailures();
  EXPECT_EQ(save(*ns), tBytes{});
  EXPECT_EQ(assertFailures(), before + 1);
}

}  // namespace

// A reference value that holds itself, directly or through another, loads
// as it was saved, and the loop goes once its reader lets go of it.
TEST(ValueStream, AReferenceToItselfLoadsWholeAndGoes) {
  using tRef = cValueOf<kValueRef>;
  for (int depth : {1, 2, 3}) {
    SCOPED_TRACE(depth);
    // The loop as a program can make it (and must break it).
    std::vector<cRefPtr<cValue>> loop;
    for (int i = 0; i < depth; ++i) loop.push_back(tRef::create(cRefPtr<cSerializable>()));
    for (int i = 0; i < depth; ++i) ASSERT_TRUE(loop[size_t(i)]->set(cRefPtr<cRefCount>(loop[size_t((i + 1) % depth)])));
    cRefPtr<cBytes> file(new cBytes);
    {
      std::unique_ptr<cStream> out(cStream::create(cStream::eSave, file.get()));
      serializeObjectWrite(*out, cRefPtr<cSerializable>(loop[0]));
    }
    for (const cRefPtr<cValue>& v : loop) v->set(cRefPtr<cRefCount>());

    file->pos = 0;
    cRefPtr<cSerializable> object;
    {
      std::unique_ptr<cStream> in(cStream::create(cStream::eLoad, file.get()));
      serializeObjectRead(*in, object);
    }
    ASSERT_NE(object, nullptr);
    // Round the loop and back to the value read.
    cRefPtr<cValue> at(dynamic_cast<cValue*>(object.get()));
    for (int i = 0; i < depth; ++i) {
      cRefPtr<cRefCount> next;
      ASSERT_TRUE(at->get(next));
      at = dynamic_cast<cValue*>(next.get());
      ASSERT_NE(at, nullptr);
    }
    EXPECT_EQ(at.get(), object.get());
    at = nullptr;
    // Held by the reader and the loop (the sanitizer run sees it go).
    EXPECT_EQ(object->count(), 2);
    serializeLoopsRelease(std::move(object));
  }
}
