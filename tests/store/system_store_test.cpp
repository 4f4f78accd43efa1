// The operating-system store on real files in a temporary folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "platform/files/resources.h"
#include "tests/store/store_test_support.h"
#include "util/store/file_mapped.h"
#include "util/store/file_resource.h"
#include "util/store/file_stdio.h"
#include "util/store/store_system.h"

namespace Tarnwick::Util {
namespace {

using namespace Test;

// Gives each test a fresh folder on the real file system and two stores that differ only in the
// second argument of create, the read-only flag. Tests lay out files with writeBytes, act through
// a store on full paths made by at, and then check the result with content and present, which look
// at the disk directly and not through the store. The folder is declared first, so it is destroyed
// last, after both stores.
class StoreSystem : public ::testing::Test {
 protected:
  cTempDir dir;
  cRefPtr<cStoreSystem> store = cStoreSystem::create("", false);
  cRefPtr<cStoreSystem> readOnly = cStoreSystem::create("", true);

  std::string at(const std::string& name) { return dir / name; }
  std::string content(const std::string& name) { return readBytes(at(name)); }
  // Looks at the entry itself and does not follow a link, so a dangling link counts as present.
  // The tests on temporary names and on removal depend on this.
  bool present(const std::string& name) { return fs::exists(fs::symlink_status(at(name))); }
};

// Runs a piece of code with another current folder.
class cCurrentFolder {
 public:
  // The old folder is taken in the initializer, before the body changes it. The current folder
  // belongs to the whole process, so the destructor must put it back even when an assertion leaves
  // the scope early.
  explicit cCurrentFolder(const fs::path& to) : old_(fs::current_path()) { fs::current_path(to); }
  ~cCurrentFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST_F(StoreSystem, OpenModes) {
  std::string hundred;
  // Each byte equals its own offset, so a view that starts in the wrong place shows at once: byte
  // 10 must have the value 10.
  for (int i = 0; i < 100; ++i) hundred += char(i);
  writeBytes(at("data.bin"), hundred);

  cRefPtr<cFile> plain = store->open(at("data.bin").c_str(), cStore::eOpenRead, 50);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->tell(), 0u) << "the offset is for mapped files only";
  EXPECT_EQ(plain->size(), 100u);
  // Pieces of 7 do not divide 100: fourteen full reads give 98 bytes and the last one only 2, so a
  // short read is covered too.
  EXPECT_EQ(readAll(*plain, 7), hundred);
  EXPECT_TRUE(plain->eof());
  EXPECT_FALSE(plain->write("x", 1));
  EXPECT_EQ(plain->data(), nullptr);

  cRefPtr<cFile> mapped = store->open(at("data.bin").c_str(), cStore::eOpenMapped, 10);
  ASSERT_TRUE(mapped);
  // Here the offset counts: the view starts at byte 10 of the file and its size is what remains,
  // 100 - 10 = 90.
  EXPECT_EQ(mapped->size(), 90u);
  ASSERT_NE(mapped->data(), nullptr);
  EXPECT_EQ(static_cast<const char*>(mapped->data())[0], char(10));
  EXPECT_EQ(readAll(*mapped), hundred.substr(10));

  EXPECT_FALSE(store->open(at("data.bin").c_str(), 3, 0));
  // A missing file is reported in two ways: mapping returns null, while plain reading throws.
  // Callers have to be ready for the one that fits their mode.
  EXPECT_FALSE(store->open(at("missing").c_str(), cStore::eOpenMapped, 0));
  EXPECT_THROW(store->open(at("missing").c_str(), cStore::eOpenRead, 0), cFileException);
  EXPECT_THROW(store->open(dir.path().c_str(), cStore::eOpenRead, 0), cFileException) << "a folder is no file";

  // Writing goes through even a read-only store.
  cRefPtr<cFile> written = readOnly->open(at("new.bin").c_str(), cStore::eOpenWrite, 0);
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->write("abc", 3));
  // Dropping the only reference closes the file, so its bytes are on disk before content reads
  // them.
  written = nullptr;
  EXPECT_EQ(content("new.bin"), "abc");
}

// Only regular files are read: a pipe would block the reader (for good when
// nothing writes to it) and a device may act on being opened. Links are
// followed to what they name.
TEST_F(StoreSystem, ReadingTakesRegularFilesOnly) {
  writeBytes(at("file"), "bytes");
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  fs::create_symlink(at("file"), at("to-file"));
  fs::create_symlink(at("pipe"), at("to-pipe"));
  for (int mode : {cStore::eOpenRead, cStore::eOpenMapped}) {
    SCOPED_TRACE(mode);
    // A refusal may come as null or as an exception; both are folded into false so that one set of
    // checks serves both modes.
    auto opens = [&](const std::string& name) {
      try {
        return bool(store->open(name.c_str(), mode, 0));
      } catch (const cFileException&) {
        return false;
      }
    };
    EXPECT_TRUE(opens(at("file")));
    EXPECT_TRUE(opens(at("to-file")));
    {
      // With a writer the pipe could be opened at once; it is still no file.
      const int writer = ::open(at("pipe").c_str(), O_RDWR | O_NONBLOCK);
      ASSERT_GE(writer, 0);
      // The result is kept so that the writer is closed before the assertion, which leaves the
      // test on failure.
      const bool opened = opens(at("pipe"));
      ::close(writer);
      // This must stop the test: the next check opens the pipe with no writer, and a store that
      // does open pipes would wait there for good.
      ASSERT_FALSE(opened);
    }
    EXPECT_FALSE(opens(at("pipe"))) << "no writer: refused, not waited on";
    EXPECT_FALSE(opens(at("to-pipe")));
    EXPECT_FALSE(opens("/dev/null"));
  }
  EXPECT_TRUE(Platform::entryIsFile(at("to-file").c_str()));
  // The empty name stands for the temporary folder itself, so this list also covers a folder.
  for (const char* other : {"pipe", "to-pipe", "missing", ""}) EXPECT_FALSE(Platform::entryIsFile(at(other).c_str())) << other;
  EXPECT_FALSE(Platform::entryIsFile("/dev/null"));
}

TEST_F(StoreSystem, MappedViewsAcrossPagesAndPastTheEnd) {
  const std::string bytes = sampleBytes(3 * 4096, 11);
  writeBytes(at("pages.bin"), bytes);
  writeBytes(at("empty.bin"), "");
  // A mapping can start only on a page boundary, so with pages of 4096 bytes offset 5000 needs a
  // mapping from 4096 and a skip of 904 bytes. An offset equal to the size, 12288, gives a valid
  // empty view; one byte more is refused.
  struct {
    int offset;
    bool ok;
  } cases[] = {{0, true}, {4095, true}, {4096, true}, {5000, true}, {3 * 4096 - 1, true},
               {3 * 4096, true}, {3 * 4096 + 1, false}, {-1, false}};
  for (const auto& c : cases) {
    cRefPtr<cFileMapped> file = cFileMapped::create(at("pages.bin").c_str(), false, c.offset);
    ASSERT_EQ(bool(file), c.ok) << c.offset;
    if (!file) continue;
    EXPECT_EQ(readAll(*file), bytes.substr(size_t(c.offset))) << c.offset;
  }
  EXPECT_FALSE(cFileMapped::create(at("pages.bin").c_str(), true, 0)) << "no writable mappings";
  // An empty file cannot be mapped even at offset 0, although an empty view at the end of a file
  // with content can be had.
  EXPECT_FALSE(cFileMapped::create(at("empty.bin").c_str(), false, 0));
  EXPECT_FALSE(cFileMapped::create(dir.path().c_str(), false, 0));

  // A clone keeps the mapping alive after the mapped file is gone.
  cRefPtr<cFile> mapped = cFileMapped::create(at("pages.bin").c_str(), false, 100);
  // Position 10 in a view that starts at 100 is byte 110 of the file. The clone takes over that
  // position, hence the substr(110) below.
  mapped->seek(10, 0);
  cRefPtr<cFile> copy = mapped->clone();
  mapped = nullptr;
  EXPECT_EQ(readAll(*copy), bytes.substr(110));
}

TEST_F(StoreSystem, NamesWithBackslashesAndOtherLetterCase) {
  writeBytes(at("Models/Props/Chair.VEXA"), "chair");
  // The same file by its exact name, in small letters, in capitals with backslashes, and with both
  // separators mixed. Only the part below the temporary folder varies.
  const std::string cases[] = {"Models/Props/Chair.VEXA", "models/props/chair.vexa", "MODELS\\props\\CHAIR.vexa",
                               "models\\Props/chair.Vexa"};
  for (const std::string& name : cases) {
    const std::string full = dir.path().string() + "/" + name;
    EXPECT_TRUE(store->exists(full.c_str())) << name;
    cRefPtr<cFile> file = store->open(full.c_str(), cStore::eOpenRead, 0);
    EXPECT_EQ(readAll(*file), "chair") << name;
  }
  EXPECT_TRUE(store->isDirectory((at("MODELS\\PROPS")).c_str()));
  // Letter case is ignored but the rest of the name is not: one missing letter at the end makes it
  // another name.
  EXPECT_FALSE(store->exists(at("models/props/chair.vex").c_str()));

  // A new file in a folder written in other case lands in the existing folder.
  cRefPtr<cFile> file = store->open(at("MODELS\\props\\Table.vexa").c_str(), cStore::eOpenWrite, 0);
  ASSERT_TRUE(file);
  file->write("table", 5);
  file = nullptr;
  // Read from the disk under the exact spelling, so this fails if the store made a second folder
  // in the other letter case.
  EXPECT_EQ(content("Models/Props/Table.vexa"), "table");
}

TEST_F(StoreSystem, TempNamesForAPath) {
  const std::string scene = at("scene.vexa");
  // The name is put in the folder of the given path, with the lowest three-digit hexadecimal
  // number that no entry there holds.
  EXPECT_EQ(store->tempNameFor(scene.c_str()), at("_mobu000.tmp"));
  EXPECT_FALSE(present("_mobu000.tmp")) << "a name is found, nothing is created";
  EXPECT_EQ(readOnly->tempNameFor(scene.c_str()), at("_mobu000.tmp")) << "the read-only flag does not matter";
  writeBytes(at("_mobu001.tmp"), "");
  // With only 001 taken the answer is still 000: the search begins at the lowest number, not after
  // the highest one in use.
  EXPECT_EQ(store->tempNameFor(scene.c_str()), at("_mobu000.tmp"));
  writeBytes(at("_mobu000.tmp"), "");
  EXPECT_EQ(store->tempNameFor(scene.c_str()), at("_mobu002.tmp"));
  // A dangling link holds its name too, and a temporary is taken only while
  // it is free: opening it never follows a link put in its place.
  fs::create_symlink(at("elsewhere"), at("_mobu002.tmp"));
  EXPECT_THROW(store->open(at("_mobu002.tmp").c_str(), cStore::eOpenWrite, 0), cFileException);
  // Had the open followed the link, it would have created the file the link names.
  EXPECT_FALSE(present("elsewhere"));
  const std::string next = store->tempNameFor(scene.c_str());
  EXPECT_EQ(next, at("_mobu003.tmp"));
  // The file is closed at the end of this statement but stays on disk. It holds 003 from now on,
  // which is why the next free name is 004.
  EXPECT_TRUE(store->open(next.c_str(), cStore::eOpenWrite, 0));
  EXPECT_EQ(fs::status(next).permissions() & fs::perms::all, fs::perms(0600)) << "for its owner alone";
  {
    // A path without a folder part is looked up in the current folder, and the answer has no
    // folder part either.
    cCurrentFolder here(dir.path());
    EXPECT_EQ(store->tempNameFor("scene.vexa"), "_mobu004.tmp");
  }
  // A folder that does not exist holds no names.
  EXPECT_EQ(store->tempNameFor(at("no/such/folder/x").c_str()), at("no/such/folder/_mobu000.tmp"));
  // Takes up all 1024 numbers from 000 to 3ff; 10 becomes _mobu00a.tmp, for example. With none
  // left the store answers with an empty string.
  for (int i = 0; i < 0x400; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "_mobu%03x.tmp", i);
    writeBytes(at(std::string("full/") + name), "");
  }
  EXPECT_EQ(store->tempNameFor(at("full/x").c_str()), "");
}

TEST_F(StoreSystem, TemporaryFolderAndFiles) {
  const char* old = std::getenv("TMPDIR");
  // Copied because setenv may invalidate what getenv returned; after that the pointer is only
  // tested for null.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  EXPECT_EQ(store->tempPath(), dir.path().string() + "/");
  ::setenv("TMPDIR", (dir.path().string() + "/").c_str(), 1);
  // With or without a slash at the end of TMPDIR, the result ends in exactly one.
  EXPECT_EQ(store->tempPath(), dir.path().string() + "/");
  const std::string a = store->tempFileName(), b = store->tempFileName();
  EXPECT_NE(a, b);
  EXPECT_EQ(fs::path(a).parent_path(), dir.path());
  EXPECT_EQ(fs::path(a).filename().string().rfind("_qo", 0), 0u);
  // Unlike tempNameFor, this call creates the file, empty, and so keeps the name taken.
  EXPECT_TRUE(fs::is_regular_file(a) && fs::file_size(a) == 0);
  EXPECT_EQ(readOnly->tempPath(), "");
  EXPECT_EQ(readOnly->tempFileName(), "");
  // Later tests in this process see the same environment, so a variable that was not set is
  // removed again and not left empty.
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

TEST_F(StoreSystem, RemoveATreeButNeverThroughALink) {
  writeBytes(at("tree/a.txt"), "a");
  writeBytes(at("tree/sub/b.txt"), "b");
  writeBytes(at("tree/sub/deeper/c.txt"), "c");
  writeBytes(at("outside/keep.txt"), "keep");
  // Both links lie inside the tree but lead out of it. Removal must delete the links themselves
  // and not descend through them.
  fs::create_directory_symlink(at("outside"), at("tree/sub/link"));
  fs::create_symlink(at("outside/keep.txt"), at("tree/file-link"));

  EXPECT_FALSE(readOnly->remove(at("tree").c_str()));
  EXPECT_TRUE(present("tree/a.txt"));
  EXPECT_TRUE(store->remove(at("tree").c_str()));
  EXPECT_FALSE(present("tree"));
  EXPECT_EQ(content("outside/keep.txt"), "keep");

  // A link to a folder, removed by its own name, goes alone.
  fs::create_directory_symlink(at("outside"), at("link"));
  EXPECT_TRUE(store->remove(at("link").c_str()));
  EXPECT_TRUE(present("outside/keep.txt"));

  EXPECT_FALSE(store->remove(at("missing").c_str()));
  EXPECT_TRUE(store->remove(at("outside/keep.txt").c_str()));
}

TEST_F(StoreSystem, MoveNeverLosesTheTarget) {
  writeBytes(at("new"), "new");
  writeBytes(at("old"), "old");
  // Replacing the target would remove it, so the read-only store refuses. The move of d1 further
  // down has no target and goes through.
  EXPECT_FALSE(readOnly->move(at("new").c_str(), at("old").c_str()));
  EXPECT_EQ(content("old"), "old");
  EXPECT_FALSE(store->move(at("missing").c_str(), at("old").c_str()));
  EXPECT_EQ(content("old"), "old") << "a failed move keeps the target";
  EXPECT_TRUE(store->move(at("new").c_str(), at("old").c_str()));
  EXPECT_EQ(content("old"), "new");
  EXPECT_FALSE(present("new"));
  // Names match in any letter case, so OLD means the existing file old. Either answer of move is
  // accepted, but on failure the file must still be there, and its content is checked in both
  // cases.
  EXPECT_TRUE(store->move(at("old").c_str(), at("OLD").c_str()) || present("old")) << "moving onto itself";
  EXPECT_EQ(content("old"), "new");
  // A folder in the way is replaced.
  writeBytes(at("folder/inner"), "x");
  writeBytes(at("file"), "file");
  EXPECT_TRUE(store->move(at("file").c_str(), at("folder").c_str()));
  EXPECT_EQ(content("folder"), "file");
  // Folders move too, onto a missing name (readOnly only guards removals).
  writeBytes(at("d1/x"), "x");
  EXPECT_TRUE(readOnly->move(at("d1").c_str(), at("d2").c_str()));
  EXPECT_EQ(content("d2/x"), "x");
}

TEST_F(StoreSystem, CopyReplaceAndSwap) {
  writeBytes(at("a"), "first");
  writeBytes(at("b"), "second");
  ::chmod(at("a").c_str(), 0640);
  EXPECT_TRUE(readOnly->copy(at("a").c_str(), at("c").c_str()));
  EXPECT_EQ(content("c"), "first");
  // The copy takes over the permissions of its source, here 0640 as set above.
  EXPECT_EQ(fs::status(at("c")).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_TRUE(store->copy(at("b").c_str(), at("c").c_str()));
  EXPECT_EQ(content("c"), "second");
  EXPECT_FALSE(store->copy(at("missing").c_str(), at("c").c_str()));
  EXPECT_EQ(content("c"), "second") << "a failed copy keeps the target";
  EXPECT_FALSE(store->copy(at("a").c_str(), dir.path().c_str()));
  // Only a, b and c may be there. A fourth entry would be a partial copy left by one of the failed
  // calls.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3) << "no copy left behind";

  EXPECT_TRUE(store->swap(at("a").c_str(), at("b").c_str()));
  EXPECT_EQ(content("a"), "second");
  EXPECT_EQ(content("b"), "first");
  EXPECT_FALSE(store->swap(at("a").c_str(), at("missing").c_str()));
  EXPECT_EQ(content("a"), "second");
  // The go-between is named after the first path. A swap that fails for want of the second file
  // must leave the first under its own name.
  EXPECT_FALSE(present("a_swap"));
  // A file already named like the swap's go-between is never overwritten.
  writeBytes(at("a_swap"), "keep");
  EXPECT_FALSE(store->swap(at("a").c_str(), at("b").c_str()));
  EXPECT_EQ(content("a_swap"), "keep");
  EXPECT_EQ(content("a"), "second");
  EXPECT_EQ(content("b"), "first");
  fs::remove(at("a_swap"));

  EXPECT_TRUE(store->replace(at("c").c_str(), at("a").c_str()));
  EXPECT_EQ(content("a"), "second");
  // Both files held the same text before the call, so it is the missing c that shows the
  // replacement took place.
  EXPECT_FALSE(present("c"));
  EXPECT_TRUE(store->replace(at("b").c_str(), at("fresh").c_str()));
  EXPECT_EQ(content("fresh"), "first");
}

TEST_F(StoreSystem, Attributes) {
  EXPECT_FALSE(store->hiddenSet(at("missing").c_str(), true));
  EXPECT_FALSE(store->readOnlySet(at("missing").c_str(), true));
  // Setting an attribute on a missing file must fail without creating it.
  EXPECT_FALSE(present("missing"));

  writeBytes(at("f"), "f");
  ::chmod(at("f").c_str(), 0664);
  EXPECT_TRUE(readOnly->readOnlySet(at("f").c_str(), true));
  // Setting the flag drops every write bit, 0664 to 0444. Clearing it gives back the owner's bit
  // alone, so the result below is 0644 and not the 0664 from the start.
  EXPECT_EQ(fs::status(at("f")).permissions() & fs::perms::all, fs::perms(0444));
  EXPECT_TRUE(store->readOnlySet(at("f").c_str(), false));
  EXPECT_EQ(fs::status(at("f")).permissions() & fs::perms::all, fs::perms(0644));

  EXPECT_FALSE(readOnly->hiddenSet(at("f").c_str(), true));
  // The value is read back only if setting it succeeded, since support depends on the file system.
  if (store->hiddenSet(at("f").c_str(), true)) {
    EXPECT_TRUE(Platform::hiddenGet(at("f").c_str()));
    EXPECT_TRUE(store->hiddenSet(at("f").c_str(), false));
    EXPECT_FALSE(Platform::hiddenGet(at("f").c_str()));
  }  // else the file system keeps no user attributes: reported, not faked

  EXPECT_FALSE(readOnly->directoryCreate(at("d").c_str()));
  EXPECT_TRUE(store->directoryCreate(at("d").c_str()));
  EXPECT_TRUE(store->isDirectory(at("d").c_str()));
  EXPECT_FALSE(store->directoryCreate(at("x/y").c_str())) << "parents are not created";
}

TEST_F(StoreSystem, WriteableFileTurnsBetweenWritingAndReading) {
  cRefPtr<cFile> file = cFileStdioWriteable::create(at("rw").c_str());
  EXPECT_TRUE(file->write("abcdef", 6));
  EXPECT_TRUE(file->seek(2, 0));
  char two[2];
  EXPECT_EQ(file->read(two, 2), 2u);
  EXPECT_EQ(std::string(two, 2), "cd");
  // Follows a read with no seek between, which a C stream does not allow, so the file has to make
  // the turn itself. The position is 4 after reading "cd", so "XY" replaces "ef" and the size
  // stays 6.
  EXPECT_TRUE(file->write("XY", 2));
  EXPECT_EQ(file->size(), 6u);
  EXPECT_FALSE(file->clone()) << "a second writer would empty the file";
  file = nullptr;
  EXPECT_EQ(content("rw"), "abcdXY");
  EXPECT_THROW(cFileStdioWriteable::create(at("no/such/folder/f").c_str()), cFileException);

  cRefPtr<cFile> reader = cFileStdio::create(at("rw").c_str());
  reader->seek(3, 0);
  cRefPtr<cFile> copy = reader->clone();
  // This clone starts at 0, unlike that of a mapped file, which keeps the position. Reading it
  // leaves the original at 3, where "dXY" follows.
  EXPECT_EQ(copy->tell(), 0u);
  EXPECT_EQ(readAll(*copy), "abcdXY");
  EXPECT_EQ(readAll(*reader), "dXY");
}

const char kResourceBytes[] = "resource bytes";
// Registered while the program starts, before any test runs. The 14 bytes leave out the
// terminating zero of the array.
Platform::cResourceRegistration registration("BINARY", "TESTDATA", kResourceBytes, 14);

TEST(FileResource, FoundInThisModuleOnly) {
  // The lookup takes the name first and then the type, the reverse of the registration, and
  // ignores letter case in both.
  cRefPtr<cFile> file = cFileResource::create(nullptr, "TestData", "binary");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->data(), static_cast<const void*>(kResourceBytes)) << "read in place";
  // Offset 9 is the start of "bytes". The clone begins there too, and from then on each of the two
  // moves its own position.
  file->seek(9, 0);
  cRefPtr<cFile> copy = file->clone();
  EXPECT_EQ(readAll(*copy), "bytes");
  EXPECT_EQ(readAll(*file), "bytes");
  EXPECT_TRUE(cFileResource::create(Platform::moduleOf(kResourceBytes), "TESTDATA", "BINARY"));
  EXPECT_FALSE(cFileResource::create(nullptr, "SUPPORT", "BINARY"));
  EXPECT_FALSE(cFileResource::create(nullptr, "TESTDATA", "TEXT"));
  int elsewhere = 0;  // the stack belongs to no module
  EXPECT_FALSE(cFileResource::create(&elsewhere, "TESTDATA", "BINARY"));
}

}  // namespace
}  // namespace Tarnwick::Util
