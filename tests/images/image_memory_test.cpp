/*
 * Checks images kept in one memory buffer: how they are laid out, who owns the pixels, and how
 * they pass through a stream. save() and load() put a single object reference through a vector
 * file. For stored data that breaks the rules, scripted() writes sRecord values through
 * cScriptedImage, and load() then shows whether a raster is kept, dropped or answered with an
 * exception.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "tests/images/image_test_support.h"
#include "util/base/debug.h"
#include "util/image/image_memory.h"
#include "util/stream/stream.h"

namespace Tarnwick::Util {
namespace {

using Base::cBounds2;
using Test::cVectorFile;
using Test::tBytes;

cBounds2<int> box(int l, int t, int r, int b) { return cBounds2<int>({l, t}, {r, b}); }

TEST(ImageMemory, CreateSizesTheRaster) {
  struct sCase {
    int format;
    cBounds2<int> rect;
    int width, height, pitch;
    unsigned size;
  };
  // The pitch is the bytes of one pixel row even for DXT1: 8 * 4 / 8 = 4, and 8 rows make 32
  // bytes. An empty rectangle still gives an image, of 0 bytes.
  const sCase cases[] = {
      {ePixelFormatR8G8B8, box(0, 0, 3, 2), 3, 2, 9, 18},  // no row padding
      {ePixelFormatDXT1, box(0, 0, 8, 8), 8, 8, 4, 32},
      {ePixelFormatL16, box(10, 20, 15, 21), 5, 1, 10, 10},
      {ePixelFormatB8G8R8A8, box(0, 0, 0, 0), 0, 0, 0, 0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(cPixelFormat::name(c.format));
    cRefPtr<cImage> image;
    cImageMemory::create(image, c.format, c.rect);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelFormat(), c.format);
    EXPECT_EQ(image->levelCount(0), 1);
    EXPECT_EQ(image->levelCount(1), 0);
    EXPECT_EQ(image->levelCount(5), 0);
    cImageRaster& r = image->raster(0, 0);
    EXPECT_EQ(r.width(), c.width);
    EXPECT_EQ(r.height(), c.height);
    EXPECT_EQ(r.pitch(), c.pitch);
    EXPECT_EQ(r.byteSize(), c.size);
    EXPECT_EQ(r.pixelFormat(), c.format);
    auto* memory = static_cast<cImageMemory*>(image.get());
    EXPECT_TRUE(memory->owns());
    EXPECT_EQ(memory->bufferSize(), c.size);
    EXPECT_EQ(r.data(), memory->buffer());
  }
}

TEST(ImageMemory, CreateRefusesImpossibleSizes) {
  // The negative width and the format number 21 each count as one failed assertion, and the image
  // stays null.
  const unsigned before = assertFailures();
  cRefPtr<cImage> image;
  cImageMemory::create(image, ePixelFormatB8G8R8A8, box(0, 0, -1, 4));
  EXPECT_FALSE(image);
  cImageMemory::create(image, 21, box(0, 0, 1, 1));
  EXPECT_FALSE(image);
  EXPECT_EQ(assertFailures(), before + 2);
  // More than a 32-bit size can say.
  cImageMemory::create(image, ePixelFormatR16G16B16A16, box(0, 0, 100000, 100000));
  // 10,000,000,000 pixels of 8 bytes would need 80,000,000,000 bytes, and the limit is
  // 4,294,967,295.
  EXPECT_FALSE(image);
}

TEST(ImageMemory, RasterOutOfRangeIsAProgrammingError) {
  cRefPtr<cImage> image;
  cImageMemory::create(image, ePixelFormatL8, box(0, 0, 2, 2));
  const unsigned before = assertFailures();
  // The arguments are level, then part, and part 1 does not exist. The call still returns a
  // raster, an empty one, so a caller can go on.
  cImageRaster& none = image->raster(0, 1);
  EXPECT_GT(assertFailures(), before);
  EXPECT_EQ(none.width(), 0);
  EXPECT_EQ(none.byteSize(), 0u);
  image->raster(1, 0).flipX();  // a raster without pixels: no effect, no crash
  EXPECT_EQ(image->raster(0, 0).width(), 2);
}

TEST(ImageMemory, WrappingLeavesThePixelsToTheCaller) {
  std::vector<uint8_t> pixels(4 * 3 * 2, 0x42);
  {
    // The inner scope ends the image first, so the check after it shows that the caller's pixels
    // outlive it.
    cRefPtr<cImage> image;
    cImageMemory::createWrapping(image, ePixelFormatB8G8R8A8, box(0, 0, 3, 2), pixels.data());
    ASSERT_TRUE(image);
    auto* memory = static_cast<cImageMemory*>(image.get());
    EXPECT_FALSE(memory->owns());
    EXPECT_EQ(memory->bufferSize(), 24u);
    EXPECT_EQ(image->raster(0, 0).data(), pixels.data());
    image->raster(0, 0).clear();
  }
  // Still ours, and written through the image.
  EXPECT_EQ(pixels, std::vector<uint8_t>(24, 0));
}

// Saves one object reference to a new byte vector.
tBytes save(const cRefPtr<cSerializable>& object) {
  cRefPtr<cVectorFile> file(new cVectorFile);
  std::unique_ptr<cStream> stream(cStream::create(cStream::eSave, file.get()));
  serializeObjectWrite(*stream, object);
  // Closing the stream first lets whatever it writes at its end reach the bytes.
  stream.reset();
  return file->bytes();
}

// Loads one object reference; the object outlives the stream.
cRefPtr<cSerializable> load(const tBytes& bytes) {
  cRefPtr<cVectorFile> file = Test::fileOf(bytes);
  std::unique_ptr<cStream> stream(cStream::create(cStream::eLoad, file.get()));
  cRefPtr<cSerializable> object;
  serializeObjectRead(*stream, object);
  return object;
}

TEST(ImageMemory, StreamRoundTripOfPartsAndLevels) {
  // Two parts of two mip levels, 4 x 4 and 2 x 2, in one buffer.
  const uint32_t size = 2 * (64 + 16);
  auto* buffer = reinterpret_cast<uint8_t*>(new char[size]);
  for (uint32_t i = 0; i < size; ++i) buffer[i] = uint8_t(i * 7 + 1);
  cImageMemory::tParts parts(2);
  for (uint32_t p = 0; p < 2; ++p) {
    // Part 0 has its levels at offsets 0 and 64, part 1 at 80 and 144, so they fill the 160 bytes
    // without a gap.
    parts[p].emplace_back(nullptr, ePixelFormatB8G8R8A8, 4, 4, p * 80, 16, 64);
    parts[p].emplace_back(nullptr, ePixelFormatB8G8R8A8, 2, 2, p * 80 + 64, 8, 16);
  }
  // With true the image takes over the buffer, so the test does not free it.
  cRefPtr<cImageMemory> image(new cImageMemory(ePixelFormatB8G8R8A8, parts, buffer, size, true));

  cRefPtr<cSerializable> loaded = load(save(image));
  auto* copy = dynamic_cast<cImageMemory*>(loaded.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, image.get());
  EXPECT_EQ(copy->pixelFormat(), ePixelFormatB8G8R8A8);
  EXPECT_EQ(copy->levelCount(0), 2);
  EXPECT_EQ(copy->levelCount(1), 2);
  EXPECT_TRUE(copy->owns());
  ASSERT_EQ(copy->bufferSize(), size);
  EXPECT_EQ(std::memcmp(copy->buffer(), buffer, size), 0);
  for (unsigned p = 0; p < 2; ++p)
    for (unsigned l = 0; l < 2; ++l) {
      // The test's records have a null image, so the expected one is pointed at the loaded copy
      // before comparing.
      cImageRasterMemory expected = parts[p][l];
      expected.image_ = copy;
      EXPECT_TRUE(copy->parts()[p][l] == expected) << p << "," << l;
      EXPECT_EQ(copy->raster(l, p).data(), copy->buffer() + expected.offset_);
    }
}

TEST(ImageMemory, StreamFormOfAWrappingImage) {
  uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
  cRefPtr<cImage> image;
  cImageMemory::createWrapping(image, ePixelFormatR8G8B8, box(0, 0, 2, 1), pixels);
  const tBytes bytes = save(image);

  // Reference header and type name, then the contents.
  tBytes expected = {0x01, 0, 0, 0x80, 0x01, 0, 0, 0x80};
  const char name[] = "Serializable.Image.Memory";
  // sizeof counts the closing zero, which the stream stores too: 26 bytes for 25 characters.
  expected.insert(expected.end(), name, name + sizeof name);
  const tBytes contents = {
      1, 0, 0, 0,  // format
      1, 0, 0, 0,  // one part
      1, 0, 0, 0,  // one level
      1, 0, 0, 0,  // its image: a reference back to the image being written
      1, 0, 0, 0,  // format
      2, 0, 0, 0, 1, 0, 0, 0,  // width, height
      0, 0, 0, 0, 6, 0, 0, 0, 6, 0, 0, 0,  // offset, pitch, byte size
      6, 0, 0, 0, 1, 2, 3, 4, 5, 6,  // the pixel block
  };
  for (uint8_t b : contents) expected.push_back(b);
  EXPECT_EQ(bytes, expected);

  // It comes back owning a copy.
  cRefPtr<cSerializable> loaded = load(bytes);
  auto* copy = dynamic_cast<cImageMemory*>(loaded.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->owns());
  EXPECT_NE(copy->buffer(), pixels);
  EXPECT_EQ(std::memcmp(copy->buffer(), pixels, 6), 0);
  EXPECT_EQ(copy->raster(0, 0).data(), copy->buffer());
}

// Writes the stored form of an image as a test spells it out.
class cScriptedImage : public cImageMemory {
 public:
  explicit cScriptedImage(std::function<void(cStream&, cSerializable*)> script) : script_(std::move(script)) {}
  // Replaces just the stored contents. Passing itself lets the script write the reference each
  // raster makes back to its image.
  cStream& serialize(cStream& stream) override {
    script_(stream, this);
    return stream;
  }

 private:
  std::function<void(cStream&, cSerializable*)> script_;
};

// The defaults fit exactly: 2 pixels of 4 bytes are a pitch of 8, and two such rows are 16 bytes.
struct sRecord {
  bool self = true;  // refer back to the image, else a null reference
  int32_t format = ePixelFormatB8G8R8A8;
  uint32_t width = 2, height = 2, offset = 0, pitch = 8, size = 16;
};

// Writes partCount as given but the records of a single part, so the count can be a lie the reader
// must catch.
tBytes scripted(int32_t format, std::vector<sRecord> records, int bufferSize, int partCount = 1) {
  cRefPtr<cSerializable> image(new cScriptedImage([=](cStream& s, cSerializable* self) mutable {
    s.serialize(format);
    s.countWrite(partCount);
    s.countWrite(int(records.size()));
    for (sRecord& r : records) {
      serializeObjectWrite(s, r.self ? cRefPtr<cSerializable>(self) : nullptr);
      s.serialize(r.format);
      s.serialize(r.width);
      s.serialize(r.height);
      s.serialize(r.offset);
      s.serialize(r.pitch);
      s.serialize(r.size);
    }
    // One blockEnd() goes with each countWrite() above, for the levels and for the parts.
    s.blockEnd();
    s.blockEnd();
    std::vector<char> pixels(size_t(bufferSize), 0x5);
    char* data = pixels.empty() ? nullptr : pixels.data();
    s.buffer(data, bufferSize);
  }));
  return save(image);
}

TEST(ImageMemory, StoredRastersOutsideTheirBufferAreDropped) {
  struct sCase {
    const char* what;
    sRecord record;
  };
  // The offset 0xFFFFFFF0 plus 16 is 0 again in 32 bits, so that sum would seem to fit. Three
  // pixels need 12 bytes against a pitch of 8, and three rows need 24 bytes of 16. The width
  // 0x80000000 is past a signed int, with height and size 0 so that nothing else is wrong.
  const sCase cases[] = {
      {"fits", {}},
      {"byte size past the buffer", {true, ePixelFormatB8G8R8A8, 2, 2, 0, 8, 17}},
      {"offset past the buffer", {true, ePixelFormatB8G8R8A8, 2, 2, 0xFFFFFFF0u, 8, 16}},
      {"rows longer than the pitch", {true, ePixelFormatB8G8R8A8, 3, 2, 0, 8, 16}},
      {"rows past the byte size", {true, ePixelFormatB8G8R8A8, 2, 3, 0, 8, 16}},
      {"another pixel format", {true, ePixelFormatR8G8B8, 2, 2, 0, 8, 16}},
      {"a null image reference", {false, ePixelFormatB8G8R8A8, 2, 2, 0, 8, 16}},
      {"a width no raster has", {true, ePixelFormatB8G8R8A8, 0x80000000u, 0, 0, 8, 0}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    cRefPtr<cSerializable> loaded = load(scripted(ePixelFormatB8G8R8A8, {c.record}, 16));
    auto* image = dynamic_cast<cImageMemory*>(loaded.get());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->levelCount(0), 1);
    const bool fits = std::string(c.what) == "fits";
    // A dropped raster keeps its place among the levels and only loses its image.
    EXPECT_EQ(image->parts()[0][0].image_, fits ? image : nullptr);
    if (fits) {
      EXPECT_EQ(image->raster(0, 0).data(), image->buffer());
    }
  }
}

TEST(ImageMemory, UnknownStoredFormatLeavesNoUsableRaster) {
  sRecord r;
  // Image and raster agree on 99, so it is the unknown format and no mismatch that counts.
  r.format = 99;
  cRefPtr<cSerializable> loaded = load(scripted(99, {r}, 16));
  auto* image = dynamic_cast<cImageMemory*>(loaded.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixelFormat(), ePixelFormatNone);
  EXPECT_EQ(image->parts()[0][0].image_, nullptr);
}

TEST(ImageMemory, ImpossibleStoredCountsStopTheStream) {
  // No raster records follow, so the part count alone has to raise.
  for (int parts : {-1, cImageMemory::kPartsMax + 1, 1 << 30}) {
    SCOPED_TRACE(parts);
    const tBytes bytes = scripted(ePixelFormatB8G8R8A8, {}, 0, parts);
    EXPECT_THROW(load(bytes), cFileException);
  }
  // Too many levels in a part.
  const tBytes bytes = scripted(ePixelFormatB8G8R8A8, std::vector<sRecord>(cImageMemory::kLevelsMax + 1), 16);
  EXPECT_THROW(load(bytes), cFileException);
}

TEST(ImageMemory, TruncatedStreamRaises) {
  cRefPtr<cImage> image;
  cImageMemory::create(image, ePixelFormatL8, box(0, 0, 4, 4));
  std::memset(image->raster(0, 0).data(), 9, 16);
  tBytes bytes = save(image);
  // The last 16 bytes are pixels behind a 4-byte length. The cuts fall at the final pixel, inside
  // that length, and at byte 40, which lies in the part count: 8 bytes of header, 26 of name and 4
  // of format come before it.
  for (size_t cut : {bytes.size() - 1, bytes.size() - 17, size_t(40)}) {
    tBytes part(bytes.begin(), bytes.begin() + long(cut));
    EXPECT_THROW(load(part), cFileException) << cut;
  }
}

}  // namespace
}  // namespace Tarnwick::Util
