// The zip store over archives made by the zip program and Python's zipfile.
#include <gtest/gtest.h>

#include <map>

#include "tests/store/store_test_support.h"
#include "tests/support/debug_capture.h"
#include "util/store/file_memory.h"
#include "util/store/file_stdio.h"
#include "util/store/store_zip.h"

namespace Tarnwick::Util {
namespace {

using namespace Test;

// Checks the zip store against archives made by other programs, by comparing what it delivers with
// the files that were packed. The bytes of archives and files are loaded once for the whole suite
// and shared by the tests, which must leave them unchanged. Most tests call storeOver to put a
// store over an archive held in memory; others supply their own source to try foreign data, files
// on disk or failing reads.
class ZipStore : public ::testing::Test {
 protected:
  // name -> bytes of the files packed into every archive
  static inline std::map<std::string, std::string> files;
  // archive name -> its bytes
  static inline std::map<std::string, std::string> archives;
  static inline std::string longName;

  // The archives and the files packed into them are made by the build
  // (make_archives.py): zip_deflated.zip and zip_stored.zip by the zip
  // program, the py_*.zip by Python's zipfile, crc.zip with an entry that
  // fails its CRC check.
  static void SetUpTestSuite() {
    const std::string fixtures = TW_ZIP_FIXTURES;
    for (const char* name : {"shaderheader.fx", "big.bin", "sub/dir/file.txt", "sub/Grid.layers", "empty.txt"})
      files[name] = readBytes(fixtures + "/src/" + name);
    // readBytes gives an empty string for a file that is not there, so the size shows whether the
    // fixtures were built. On failure the archives stay unloaded and storeOver throws.
    ASSERT_EQ(files["big.bin"].size(), 300000u) << "the fixtures are missing: " << fixtures;
    longName = std::string(300, 'n') + ".txt";
    for (const char* name :
         {"py_stored.zip", "py_deflated.zip", "py_odd.zip", "zip_deflated.zip", "zip_stored.zip", "crc.zip"})
      archives[name] = readBytes(fixtures + "/" + name);
  }

  static cRefPtr<cStoreZip> storeOver(const std::string& archive, const char* prefix = "") {
    // at throws for an archive that was not loaded, where the index operator would quietly add an
    // empty one.
    const std::string& bytes = archives.at(archive);
    return cStoreZip::create(prefix, cRefPtr<cFile>(new cFileMemory(bytes.data(), unsigned(bytes.size()))));
  }
};

TEST_F(ZipStore, EveryEntryReadsBackByteExact) {
  for (const char* archive : {"zip_deflated.zip", "zip_stored.zip", "py_stored.zip", "py_deflated.zip"}) {
    SCOPED_TRACE(archive);
    cRefPtr<cStoreZip> store = storeOver(archive);
    EXPECT_TRUE(store->isReadOnly());
    for (const auto& [name, bytes] : files) {
      ASSERT_TRUE(store->exists(name.c_str())) << name;
      cRefPtr<cFile> file = store->open(name.c_str(), cStore::eOpenRead, 0);
      ASSERT_TRUE(file) << name;
      EXPECT_EQ(file->size(), bytes.size());
      // The empty file is among these too: its first read delivers 0 bytes, and it must still
      // report its end.
      EXPECT_EQ(readAll(*file, 5000), bytes) << name;
      EXPECT_TRUE(file->eof());
      EXPECT_EQ(file->tell(), bytes.size());
    }
    // Folder entries are keys like any other.
    EXPECT_TRUE(store->exists("sub/"));
    EXPECT_TRUE(store->exists("sub/dir/"));
    // An entry for a folder is found by its full key, slash included, but the store does not treat
    // it as a directory.
    EXPECT_FALSE(store->isDirectory("sub/"));
  }
}

TEST_F(ZipStore, TwoReadersAtOnce) {
  for (const char* archive : {"zip_deflated.zip", "py_stored.zip"}) {
    SCOPED_TRACE(archive);
    cRefPtr<cStoreZip> store = storeOver(archive);
    cRefPtr<cFile> a = store->open("big.bin", cStore::eOpenRead, 0);
    cRefPtr<cFile> b = store->open("sub/dir/file.txt", cStore::eOpenRead, 0);
    cRefPtr<cFile> c = a->clone();  // the same entry, its own position
    std::string gotA, gotB, gotC;
    // 997 does not divide 300000: after 300 full reads 900 bytes remain, so block borders shift
    // and the last read is short.
    char buffer[997];
    for (bool more = true; more;) {
      more = false;
      // One read from each file in turn. They share one source, so each must find its own place
      // again after the others have moved it. The loop ends after a round in which none delivers
      // anything, so files that are finished are read again and must keep returning 0.
      for (auto [file, got] : {std::pair{a.get(), &gotA}, {b.get(), &gotB}, {c.get(), &gotC}}) {
        const unsigned n = file->read(buffer, sizeof buffer);
        got->append(buffer, n);
        more = more || n > 0;
      }
    }
    EXPECT_EQ(gotA, files["big.bin"]);
    EXPECT_EQ(gotB, files["sub/dir/file.txt"]);
    EXPECT_EQ(gotC, files["big.bin"]);
  }
}

TEST_F(ZipStore, NamesMatchExactly) {
  cRefPtr<cStoreZip> plain = storeOver("zip_deflated.zip");
  cRefPtr<cStoreZip> prefixed = storeOver("zip_deflated.zip", "support/");
  // The prefix is put before each entry name as it stands, and the result is compared letter by
  // letter. Backslashes, other letter case and "./" therefore miss, and with a prefix the bare
  // name misses too. "sub" fails because the folder's key is "sub/".
  struct {
    const char* name;
    bool plain, prefixed;
  } cases[] = {
      {"shaderheader.fx", true, false},          {"support/shaderheader.fx", false, true},
      {"ShaderHeader.fx", false, false},         {"./shaderheader.fx", false, false},
      {"\\shaderheader.fx", false, false},       {"sub/dir/file.txt", true, false},
      {"sub\\dir\\file.txt", false, false},      {"support/sub/dir/file.txt", false, true},
      {"", false, false},                        {"sub", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plain->exists(c.name), c.plain) << c.name;
    EXPECT_EQ(bool(plain->open(c.name, cStore::eOpenRead, 0)), c.plain) << c.name;
    EXPECT_EQ(prefixed->exists(c.name), c.prefixed) << c.name;
  }
  EXPECT_FALSE(plain->exists(nullptr));
}

TEST_F(ZipStore, OpenOffsetsAndSeeks) {
  cRefPtr<cStoreZip> store = storeOver("zip_deflated.zip");
  const std::string& big = files["big.bin"];
  EXPECT_FALSE(store->open("big.bin", cStore::eOpenWrite, 0));
  EXPECT_FALSE(store->open("big.bin", cStore::eOpenMapped, 0));

  // In this store the offset counts for plain reading: the file starts at position 100.
  cRefPtr<cFile> file = store->open("big.bin", cStore::eOpenRead, 100);
  char buffer[50];
  ASSERT_EQ(file->read(buffer, 50), 50u);
  EXPECT_EQ(std::string(buffer, 50), big.substr(100, 50));
  // Forwards over more than one scratch buffer, then backwards.
  struct {
    // Whence 0 counts from the start, 1 from the current position and 2 from the end. The 50 bytes
    // read after each seek count for the next: 200000 + 50 - 150000 = 50050. From 299990 only 10
    // bytes are left to read, and 10 past the end stops at 300000.
    int offset, whence;
    unsigned expected;
  } seeks[] = {{200000, 0, 200000}, {-150000, 1, 50050}, {-10, 2, 299990}, {7, 0, 7},
               {10, 2, 300000}, {-5, 1, 299995}, {0, 0, 0}};
  for (const auto& s : seeks) {
    EXPECT_TRUE(file->seek(s.offset, s.whence));
    ASSERT_EQ(file->tell(), s.expected);
    const unsigned n = file->read(buffer, 50);
    EXPECT_EQ(std::string(buffer, n), big.substr(s.expected, 50)) << s.offset << "," << s.whence;
  }
  file->seek(big.size() + 10, 0);
  EXPECT_EQ(file->tell(), big.size());
  EXPECT_TRUE(file->eof());
  file->seek(2, 0);
  // 2 - 5 lies before the start. The position then goes to the end, not to 0, so the next read
  // delivers nothing.
  file->seek(-5, 1);
  EXPECT_EQ(file->tell(), big.size()) << "before the start is the end";
  EXPECT_EQ(file->read(buffer, 50), 0u);
  EXPECT_FALSE(file->write("x", 1));
  EXPECT_TRUE(file->flush());
  EXPECT_EQ(file->data(), nullptr);
  // A negative offset for open follows the same rule and leaves the file at its end.
  EXPECT_EQ(store->open("big.bin", cStore::eOpenRead, -1)->tell(), big.size());
}

TEST_F(ZipStore, DuplicateAndLongNames) {
  cRefPtr<cStoreZip> store = storeOver("py_odd.zip");
  cRefPtr<cFile> dup = store->open("dup.txt", cStore::eOpenRead, 0);
  ASSERT_TRUE(dup);
  // Of two entries with the same name the first one is found.
  EXPECT_EQ(readAll(*dup), "first");
  // The store keeps only the first kNameMax characters of an entry name but does not cut the name
  // asked for, so the full name is not found. The content is not affected by the cut.
  const std::string cut = longName.substr(0, cStoreZip::kNameMax);
  EXPECT_TRUE(store->exists(cut.c_str()));
  EXPECT_FALSE(store->exists(longName.c_str()));
  EXPECT_EQ(readAll(*store->open(cut.c_str(), cStore::eOpenRead, 0)), "long");
}

TEST_F(ZipStore, EverythingElseIsRefused) {
  cRefPtr<cStoreZip> store = storeOver("zip_stored.zip");
  EXPECT_FALSE(store->directoryCreate("x"));
  EXPECT_FALSE(store->remove("big.bin"));
  EXPECT_FALSE(store->copy("big.bin", "x"));
  EXPECT_FALSE(store->move("big.bin", "x"));
  EXPECT_FALSE(store->replace("big.bin", "x"));
  EXPECT_FALSE(store->swap("big.bin", "empty.txt"));
  EXPECT_FALSE(store->hiddenSet("big.bin", true));
  EXPECT_FALSE(store->readOnlySet("big.bin", true));
  EXPECT_EQ(store->tempFileName(), "");
  EXPECT_EQ(store->tempPath(), "");
  EXPECT_EQ(store->tempNameFor("big.bin"), "");
  // After all the refused calls the entry must still be there.
  EXPECT_TRUE(store->exists("big.bin"));
}

TEST_F(ZipStore, ForeignAndMissingSources) {
  const std::string notZip = sampleBytes(5000, 23);
  // Noise, an empty file and no file at all. Each still gives a store that can be asked, only with
  // no entries in it.
  for (cRefPtr<cFile> source : {cRefPtr<cFile>(new cFileMemory(notZip.data(), unsigned(notZip.size()))),
                                cRefPtr<cFile>(new cFileMemory("", 0)), cRefPtr<cFile>()}) {
    cRefPtr<cStoreZip> store = cStoreZip::create("", source);
    EXPECT_FALSE(store->exists("big.bin"));
    EXPECT_FALSE(store->open("big.bin", cStore::eOpenRead, 0));
  }
}

TEST_F(ZipStore, TheStoreKeepsItsSourceAndFilesKeepTheStore) {
  // Declared before the file, so the file is released before its folder is removed.
  cTempDir dir;
  writeBytes(dir / "a.zip", archives["zip_deflated.zip"]);
  cRefPtr<cFile> file;
  {
    cRefPtr<cStoreZip> store = cStoreZip::create("", cFileStdio::create((dir / "a.zip").c_str()));
    file = store->open("sub/dir/file.txt", cStore::eOpenRead, 0);
  }  // the store and the source file are held only through `file`
  // Works only if the file holds the store and the store holds its source; without either link
  // this would read from something already destroyed.
  EXPECT_EQ(readAll(*file), files["sub/dir/file.txt"]);
}

// A memory file whose bytes in one range cannot be read, as on a damaged
// medium: a read that touches the range delivers nothing.
class cFileDamaged : public cFileMemory {
 public:
  cFileDamaged(const std::string& bytes, unsigned badFrom, unsigned badTo)
      : cFileMemory(bytes.data(), unsigned(bytes.size())), badFrom_(badFrom), badTo_(badTo) {}
  unsigned read(void* dst, unsigned n) override {
    // True when the read overlaps the bad range. With a range of 100 to 101, 50 bytes from 60
    // reach 110 and fail, while 40 bytes end at 100 and pass. The sum is taken in 64 bits so that
    // it cannot wrap.
    if (position_ < badTo_ && uint64_t(position_) + n > badFrom_) return 0;
    return cFileMemory::read(dst, n);
  }

 private:
  unsigned badFrom_, badTo_;
};

TEST_F(ZipStore, AFailedReadDeliversNothingAndKeepsThePosition) {
  const std::string& bytes = archives.at("zip_deflated.zip");
  // The local header of big.bin: its name lies 30 bytes in, its data after
  // the name and the extra field.
  const size_t name = bytes.find("big.bin");
  ASSERT_NE(name, std::string::npos);
  // Zip numbers are stored low byte first: 34 12 is 0x1234. The cast to uint8_t keeps bytes from
  // 0x80 up from turning negative.
  auto u16 = [&](size_t at) { return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8; };
  const size_t header = name - 30;
  // The packed size is a 32-bit number at offset 18 of the header, put together from two 16-bit
  // halves.
  const unsigned packed = u16(header + 18) | u16(header + 20) << 16;
  const size_t start = header + 30 + u16(header + 26) + u16(header + 28);
  ASSERT_GT(packed, 60000u);
  // One bad byte halfway through the packed data, so that reading succeeds for a while and then
  // fails inside the entry.
  const unsigned bad = unsigned(start + packed / 2);
  cRefPtr<cStoreZip> store = cStoreZip::create("", cRefPtr<cFile>(new cFileDamaged(bytes, bad, bad + 1)));
  cRefPtr<cFile> file = store->open("big.bin", cStore::eOpenRead, 0);
  ASSERT_TRUE(file);
  const std::string& big = files["big.bin"];
  std::string good;
  char buffer[4096];
  unsigned n;
  while ((n = file->read(buffer, sizeof buffer)) > 0) good.append(buffer, n);
  EXPECT_GT(good.size(), 0u);
  EXPECT_LT(good.size(), big.size());
  EXPECT_TRUE(good == big.substr(0, good.size()));
  EXPECT_EQ(file->tell(), good.size()) << "the position counts only bytes delivered";
  // A read of 0 bytes has two meanings, and eof tells them apart: it is true only at the real end
  // of the entry.
  EXPECT_FALSE(file->eof());
  EXPECT_EQ(file->read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(file->tell(), good.size());
  // Still usable for seeking and reading the good part again.
  EXPECT_TRUE(file->seek(10, 0));
  // Position 10 lies before the damage, so the entry has to be unpacked afresh from a part that
  // can be read.
  ASSERT_EQ(file->read(buffer, 10), 10u);
  EXPECT_EQ(std::string(buffer, 10), big.substr(10, 10));
  // Other entries are unharmed.
  EXPECT_EQ(readAll(*store->open("shaderheader.fx", cStore::eOpenRead, 0)), files["shaderheader.fx"]);
}

// An entry whose bytes do not match its CRC (unzip -t reports it) still
// reads through; the damage is logged once, when the entry is closed.
TEST_F(ZipStore, ACrcErrorIsLoggedOnceWhenTheEntryCloses) {
  ASSERT_FALSE(run("unzip -tqq " + std::string(TW_ZIP_FIXTURES) + "/crc.zip >/dev/null 2>&1"));
  cRefPtr<cStoreZip> store = storeOver("crc.zip");
  Tarnwick::Test::cDebugCapture log;
  cRefPtr<cFile> file = store->open("damaged.txt", cStore::eOpenRead, 0);
  ASSERT_TRUE(file);
  EXPECT_EQ(readAll(*file), "The bytes of a damaged entry") << "the bytes are delivered as stored";
  const std::string line = "Zip: \"damaged.txt\" does not match its CRC: the archive is damaged\n";
  EXPECT_FALSE(log.has("CRC")) << "nothing until the entry is closed";
  // Releases the last reference to the file, which closes the entry and writes the message.
  file = nullptr;
  EXPECT_TRUE(log.has(line)) << log.text();
  // Once per entry; the sound entry beside it is no trouble.
  log.clear();
  // The same store as before, which has already reported this entry. Opening, reading and closing
  // it twice more must add no line, and neither must closing the store.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(readAll(*store->open("damaged.txt", cStore::eOpenRead, 0)), "The bytes of a damaged entry");
    EXPECT_EQ(readAll(*store->open("sound.txt", cStore::eOpenRead, 0)), "a sound entry");
  }
  store = nullptr;
  EXPECT_FALSE(log.has("CRC")) << log.text();
}

}  // namespace
}  // namespace Tarnwick::Util
