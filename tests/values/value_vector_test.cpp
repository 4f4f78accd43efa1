/*
 * Saves a list of value references to a stream held in memory, checks the first bytes, then loads
 * it back. The sample mixes plain, null and named values, and the first test repeats one to see
 * whether sharing survives the trip. The second test reuses the sample, cutting the saved bytes
 * short at each length and expecting an exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/vector_file.h"
#include "util/value/value_vector.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;
using Test::cTestFileVector;

namespace {

std::vector<cRefPtr<cValue>> sample() {
  return {
      cValueOf<kValueInt>::create(5),
      nullptr,
      cValueOf<kValueString, cValueNamed>::create("file", std::string("scene.vexa")),
      cValueOf<kValueVector3f>::create(Base::cVector3<float>(1.0f, -2.0f, 0.5f)),
  };
}

}  // namespace

TEST(StreamValueVector, SavesCountAndReferencesAndLoadsThemBack) {
  auto values = sample();
  values.push_back(values[0]);  // the same value twice
  cTestFileVector file;
  {
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    EXPECT_EQ(&serializeValueVector(*save, values), save.get());
  }
  // The count, then a new Int value: id 1, the type name pooled as text 1,
  // its payload.
  const std::string head(file.bytes_.begin(), file.bytes_.begin() + 12);
  // Read as little-endian words this is 5, then 0x80000001 twice: the number 1 with the top bit
  // set. The explicit length 12 keeps the embedded zeros, which would otherwise end the string
  // after one byte.
  EXPECT_EQ(head, std::string("\x05\0\0\0" "\x01\0\0\x80" "\x01\0\0\x80", 12));
  const std::string name = "Serializable.Value.Int";
  EXPECT_EQ(std::string(file.bytes_.begin() + 12, file.bytes_.begin() + 12 + long(name.size())), name);

  file.position_ = 0;
  // Starts with a 99 already in the list, so a size of 5 and a first value of 5 prove that loading
  // replaces old content instead of appending.
  std::vector<cRefPtr<cValue>> loaded = {cValueOf<kValueInt>::create(99)};
  {
    std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &file));
    serializeValueVector(load.get(), loaded);
  }
  EXPECT_TRUE(file.eof());
  ASSERT_EQ(loaded.size(), 5u);
  int32_t i = 0;
  ASSERT_NE(loaded[0], nullptr);
  EXPECT_TRUE(loaded[0]->get(i));
  EXPECT_EQ(i, 5);
  EXPECT_EQ(loaded[1], nullptr);
  ASSERT_NE(loaded[2], nullptr);
  EXPECT_STREQ(loaded[2]->name(), "file");
  std::string text;
  EXPECT_TRUE(loaded[2]->get(text));
  EXPECT_EQ(text, "scene.vexa");
  Base::cVector3<float> v(0, 0, 0);
  ASSERT_NE(loaded[3], nullptr);
  EXPECT_TRUE(loaded[3]->get(v));
  EXPECT_EQ(v.y, -2.0f);
  EXPECT_EQ(loaded[4].get(), loaded[0].get());
}

TEST(StreamValueVector, TruncatedListRaises) {
  auto values = sample();
  cTestFileVector file;
  {
    std::unique_ptr<cStream> save(cStream::create(cStream::eSave, &file));
    serializeValueVector(*save, values);
  }
  for (size_t cut = 0; cut < file.bytes_.size(); ++cut) {
    cTestFileVector part(std::vector<uint8_t>(file.bytes_.begin(), file.bytes_.begin() + long(cut)));
    std::unique_ptr<cStream> load(cStream::create(cStream::eLoad, &part));
    std::vector<cRefPtr<cValue>> loaded;
    EXPECT_THROW(serializeValueVector(*load, loaded), cFileException) << cut;
  }
}
