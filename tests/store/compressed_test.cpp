// The deflate and inflate files against Python's zlib.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/store/store_test_support.h"
#include "util/store/file_deflate.h"
#include "util/store/file_inflate.h"
#include "util/store/file_memory.h"
#include "util/store/file_stdio.h"

namespace Tarnwick::Util {
namespace {

using namespace Test;

std::string deflated(const std::string& data, unsigned piece) {
  cRefPtr<cFileSink> sink(new cFileSink);
  {
    cRefPtr<cFile> deflate = cFileDeflate::create(sink);
    for (size_t at = 0; at < data.size(); at += piece) {
      const unsigned n = unsigned(std::min<size_t>(piece, data.size() - at));
      EXPECT_TRUE(deflate->write(data.data() + at, n));
    }
    EXPECT_EQ(deflate->tell(), data.size());
  }  // the last reference goes: the final partial flush
  return sink->bytes;
}

std::string inflated(const std::string& compressed, unsigned sourcePiece, unsigned readPiece, bool* eof = nullptr) {
  cRefPtr<cFile> memory(new cFileMemory(compressed.data(), unsigned(compressed.size())));
  cRefPtr<cFile> source = sourcePiece ? cRefPtr<cFile>(new cFileTrickle(memory, sourcePiece)) : memory;
  cRefPtr<cFile> inflate = cFileInflate::create(source);
  std::string out = readAll(*inflate, readPiece);
  EXPECT_EQ(inflate->tell(), out.size());
  EXPECT_EQ(inflate->size(), 0u);
  if (eof) *eof = inflate->eof();
  return out;
}

TEST(FileDeflate, PythonInflatesAllOfItAndSeesAnUnfinishedStream) {
  cTempDir dir;
  const std::string data = sampleBytes(100 * 1024, 1);
  writeBytes(dir / "plain", data);
  writeBytes(dir / "packed", deflated(data, 1000));
  const std::string script =
      "import sys, zlib\n"
      "packed = open(sys.argv[1], 'rb').read()\n"
      "plain = open(sys.argv[2], 'rb').read()\n"
      "d = zlib.decompressobj()\n"
      "out = d.decompress(packed) + d.flush()\n"
      "sys.exit(0 if out == plain and not d.eof else 1)\n";
  writeBytes(dir / "check.py", script);
  EXPECT_TRUE(run("python3 " + (dir / "check.py") + " " + (dir / "packed") + " " + (dir / "plain")));
}

TEST(FileDeflate, RoundTripsWhateverTheReadAndSourcePieces) {
  const std::string data = sampleBytes(100000, 2);
  const std::string packed = deflated(data, 7);
  EXPECT_LT(packed.size(), data.size());
  struct {
    unsigned sourcePiece, readPiece;
  } cases[] = {{0, 4096}, {0, 1}, {0, 100000}, {1, 333}, {5, 65536}, {16383, 16384}};
  for (const auto& c : cases) {
    bool eof = false;
    EXPECT_EQ(inflated(packed, c.sourcePiece, c.readPiece, &eof), data)
        << "source pieces " << c.sourcePiece << ", reads " << c.readPiece;
    EXPECT_TRUE(eof);
  }
}

TEST(FileDeflate, TellCountsUncompressedBytesAndAFlushIsReadable) {
  cRefPtr<cFileSink> sink(new cFileSink);
  cRefPtr<cFile> deflate = cFileDeflate::create(sink);
  EXPECT_TRUE(deflate->write("hello", 5));
  EXPECT_TRUE(deflate->write(" world!", 7));
  EXPECT_EQ(deflate->tell(), 12u);
  EXPECT_EQ(deflate->size(), 12u);
  EXPECT_TRUE(deflate->flush());
  // Everything written before a flush is already decompressible.
  EXPECT_EQ(inflated(sink->bytes, 0, 64), "hello world!");
  EXPECT_FALSE(deflate->clone());
}

TEST(FileDeflate, ARefusingTargetFailsTheWrite) {
  cRefPtr<cFileSink> sink(new cFileSink);
  cRefPtr<cFile> deflate = cFileDeflate::create(sink);
  sink->refuse = true;
  const std::string data = sampleBytes(200000, 3);
  EXPECT_FALSE(deflate->write(data.data(), unsigned(data.size())));
  EXPECT_EQ(deflate->tell(), 0u);
  EXPECT_FALSE(deflate->flush());
  // Typed writes: small ones are absorbed by the compressor until it has
  // output to hand on, and that one raises.
  try {
    for (int32_t i = 0; i < 1000000; ++i) deflate->write(i * 2654435761u);
    FAIL() << "no exception";
  } catch (const cFileException& e) {
    EXPECT_EQ(e.operation_, 2);
    EXPECT_EQ(e.size_, 4);
  }
}

TEST(FileDeflate, ReadingAndSeekingAreProgrammingErrors) {
  cRefPtr<cFile> deflate = cFileDeflate::create(cRefPtr<cFile>(new cFileSink));
  cRefPtr<cFile> inflate = cFileInflate::create(cRefPtr<cFile>(new cFileMemory("", 0)));
  const unsigned before = assertFailures();
  char c;
  EXPECT_EQ(deflate->read(&c, 1), 0u);
  EXPECT_FALSE(deflate->seek(0, 0));
  EXPECT_FALSE(inflate->seek(0, 0));
  EXPECT_EQ(assertFailures(), before + 3);
  EXPECT_FALSE(inflate->write("x", 1));
  EXPECT_TRUE(inflate->flush());
  EXPECT_FALSE(inflate->clone());
}

TEST(FileDeflate, WithoutAStreamToWorkOnEverythingFails) {
  cRefPtr<cFile> deflate = cFileDeflate::create(nullptr);
  EXPECT_FALSE(deflate->write("x", 1));
  EXPECT_FALSE(deflate->flush());
  cRefPtr<cFile> inflate = cFileInflate::create(nullptr);
  char c;
  EXPECT_EQ(inflate->read(&c, 1), 0u);
  EXPECT_TRUE(inflate->eof());
}

TEST(FileInflate, ReadsStreamsThatPythonWrote) {
  cTempDir dir;
  const std::string data = sampleBytes(150000, 5);
  writeBytes(dir / "plain", data);
  // A finished stream, and one that stops after a sync flush with no final
  // block, as an interrupted writer leaves it.
  const std::string script =
      "import sys, zlib\n"
      "plain = open(sys.argv[1], 'rb').read()\n"
      "open(sys.argv[2], 'wb').write(zlib.compress(plain))\n"
      "c = zlib.compressobj(9)\n"
      "open(sys.argv[3], 'wb').write(c.compress(plain) + c.flush(zlib.Z_SYNC_FLUSH))\n";
  writeBytes(dir / "make.py", script);
  ASSERT_TRUE(run("python3 " + (dir / "make.py") + " " + (dir / "plain") + " " + (dir / "finished") + " " +
                  (dir / "synced")));
  for (const char* name : {"finished", "synced"}) {
    cRefPtr<cFile> source = cFileStdio::create((dir / name).c_str());
    cRefPtr<cFile> inflate = cFileInflate::create(source);
    EXPECT_EQ(readAll(*inflate, 1000), data) << name;
    EXPECT_TRUE(inflate->eof()) << name;
    EXPECT_EQ(inflate->tell(), data.size()) << name;
  }
}

// Typed reads come from the decompressed buffer while they fit in it and
// from the next one when a value straddles its end: every value, the
// position and the failing short read at the end against Python's bytes.
TEST(FileInflate, TypedReadsAcrossBufferEndsAndAShortLastValue) {
  cTempDir dir;
  const int kValues = 9000;  // 36,000 bytes: two buffer ends, inside values
  const std::string script =
      "import struct, sys, zlib\n"
      "data = b'abc' + struct.pack('<9000i', *[i * 7919 - 5 for i in range(9000)])\n"
      "data += b'hello\\0' + struct.pack('<d', 2.5) + b'\\1\\2'\n"
      "open(sys.argv[1], 'wb').write(zlib.compress(data))\n";
  writeBytes(dir / "make.py", script);
  ASSERT_TRUE(run("python3 " + (dir / "make.py") + " " + (dir / "packed")));
  cRefPtr<cFile> inflate = cFileInflate::create(cFileStdio::create((dir / "packed").c_str()));
  char prefix[3];
  ASSERT_EQ(inflate->read(prefix, 3), 3u);
  for (int i = 0; i < kValues; ++i) {
    int32_t value = 0;
    inflate->read(value);
    ASSERT_EQ(value, i * 7919 - 5) << "value " << i;
  }
  EXPECT_EQ(inflate->tell(), 3u + 4u * kValues);
  std::string text;
  inflate->read(text);
  EXPECT_EQ(text, "hello");
  double d = 0;
  inflate->read(d);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(inflate->tell(), 3u + 4u * kValues + 6 + 8);
  EXPECT_FALSE(inflate->eof());
  int32_t last = 42;
  try {
    inflate->read(last);
    ADD_FAILURE() << "two bytes read as a 32-bit value";
  } catch (const cFileException& e) {
    EXPECT_EQ(e.operation_, cFileException::eRead);
    EXPECT_EQ(e.size_, 4);
  }
  EXPECT_EQ(last, 42) << "a failed read leaves the value";
  EXPECT_TRUE(inflate->eof());
}

// Texts and math values that the decompressed buffer holds whole are taken
// from it at once, the others piece by piece: read in step with the same
// bytes through a memory file, which has no buffer, they must come out the
// same wherever they fall, and so must a text too long to keep (consumed up
// to the byte past the limit, then refused), the empty text after it and a
// matrix cut short at the end (refused, the variable left as it was).
TEST(FileInflate, TextsAndMathValuesReadAsFromMemoryWhereverTheBufferEnds) {
  cTempDir dir;
  const std::string script =
      "import random, struct, sys, zlib\n"
      "random.seed(5)\n"
      "data = bytearray()\n"
      "for i in range(1500):\n"
      "    data += struct.pack('<16f', *[random.uniform(-9, 9) for _ in range(16)])\n"
      "    data += bytes(random.choice(b'abcdefgh') for _ in range(random.randrange(40)))\n"
      "    data += b'\\0' if i % 3 else b'\\xff'\n"
      "    data += struct.pack('<6f', *[random.uniform(-9, 9) for _ in range(6)])\n"
      "data += b'x' * 8192 + b'\\0' + struct.pack('<i', 77) + bytes(10)\n"
      "open(sys.argv[1], 'wb').write(data)\n"
      "open(sys.argv[2], 'wb').write(zlib.compress(bytes(data)))\n";
  writeBytes(dir / "make.py", script);
  ASSERT_TRUE(run("python3 " + (dir / "make.py") + " " + (dir / "plain") + " " + (dir / "packed")));
  const std::string plain = readBytes(dir / "plain");
  ASSERT_GT(plain.size(), 3u * cFileInflate::kBufferSize);
  cRefPtr<cFile> memory(new cFileMemory(plain.data(), unsigned(plain.size())));
  cRefPtr<cFile> inflate = cFileInflate::create(cFileStdio::create((dir / "packed").c_str()));
  for (int i = 0; i < 1500; ++i) {
    SCOPED_TRACE(i);
    Base::cMatrix4<float> m1, m2;
    std::string t1, t2;
    Base::cBounds3<float> b1, b2;
    memory->read(m1);
    inflate->read(m2);
    memory->read(t1);
    inflate->read(t2);
    memory->read(b1);
    inflate->read(b2);
    ASSERT_EQ(std::memcmp(&m1, &m2, sizeof m1), 0);
    ASSERT_EQ(t1, t2);
    ASSERT_LT(t1.size(), 40u);
    ASSERT_EQ(std::memcmp(&b1, &b2, sizeof b1), 0);
    ASSERT_EQ(memory->tell(), inflate->tell());
  }
  for (cFile* file : {memory.get(), inflate.get()}) {
    std::string text = "kept";
    try {
      file->read(text);
      ADD_FAILURE() << "a text of 8192 bytes read";
    } catch (const cFileException& e) {
      EXPECT_EQ(e.operation_, cFileException::eRead);
      EXPECT_EQ(e.size_, int32_t(cFile::kStringMax + 1));
    }
    EXPECT_EQ(text, "kept");
    file->read(text);
    EXPECT_EQ(text, "");
    int32_t value = 0;
    file->read(value);
    EXPECT_EQ(value, 77);
    Base::cMatrix4<float> m;
    m.m[0] = 42;
    EXPECT_THROW(file->read(m), cFileException);
    EXPECT_EQ(m.m[0], 42.0f);
  }
}

TEST(FileInflate, EofOnlyAfterAShortRead) {
  const std::string data = sampleBytes(1000, 6);
  const std::string packed = deflated(data, 1000);
  cRefPtr<cFile> inflate = cFileInflate::create(cRefPtr<cFile>(new cFileMemory(packed.data(), unsigned(packed.size()))));
  std::string out(1000, '\0');
  EXPECT_EQ(inflate->read(out.data(), 1000), 1000u);
  EXPECT_EQ(out, data);
  EXPECT_FALSE(inflate->eof()) << "does not look ahead";
  char c;
  EXPECT_EQ(inflate->read(&c, 1), 0u);
  EXPECT_TRUE(inflate->eof());
}

TEST(FileInflate, EmptyOrForeignDataEndsQuietly) {
  const std::string cases[] = {"", "this is not zlib data at all", std::string(5000, '\xff')};
  for (const std::string& bytes : cases) {
    cRefPtr<cFile> inflate = cFileInflate::create(cRefPtr<cFile>(new cFileMemory(bytes.data(), unsigned(bytes.size()))));
    char buffer[64];
    EXPECT_EQ(inflate->read(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(inflate->eof());
    int32_t value;
    EXPECT_THROW(inflate->read(value), cFileException);
  }
}

TEST(FileInflate, CorruptDataEndsAfterTheGoodPart) {
  const std::string data = sampleBytes(60000, 7);
  std::string packed = deflated(data, 60000);
  for (size_t i = packed.size() / 2; i < packed.size(); ++i) packed[i] = char(packed[i] ^ 0x5a);
  bool eof = false;
  const std::string out = inflated(packed, 0, 512, &eof);
  // What lies before the damage comes out right; after it, inflate may
  // decode some garbage before it meets an invalid code.
  EXPECT_TRUE(eof);
  ASSERT_GE(out.size(), 1000u);
  EXPECT_TRUE(out.compare(0, 1000, data, 0, 1000) == 0);
  EXPECT_TRUE(out != data);
}

}  // namespace
}  // namespace Tarnwick::Util
