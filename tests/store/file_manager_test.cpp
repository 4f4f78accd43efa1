// The file manager: search paths, stores and extension lists.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/store/store_test_support.h"
#include "tests/support/read_only_store.h"
#include "util/store/file_manager.h"
#include "util/store/file_memory.h"
#include "util/store/store_system.h"
#include "util/store/store_zip.h"
#include "util/system/process_pointers.h"

namespace Tarnwick::Util {
namespace {

using namespace Test;

// A read-only store that holds a fixed set of names and records every name
// it is asked about, so that the order of candidates shows.
class cStoreRecording : public Tarnwick::Test::cReadOnlyStore {
 public:
  // Left empty, as in CandidatesInOrder, this makes the store answer no to every question, so a
  // lookup runs through its whole list of candidates.
  std::set<std::string> names;
  std::vector<std::string> asked;

  // The file's content is its own name, read in place from the caller's string, so it can be read
  // only while that string lives.
  cRefPtr<cFile> open(const char* name, int mode, int) override {
    if (mode != eOpenRead || !names.count(name)) return nullptr;
    return cRefPtr<cFile>(new cFileMemory(name, unsigned(std::strlen(name))));
  }
  bool exists(const char* name) override {
    // Recorded before the answer is known, so misses show up as well as the final hit.
    asked.emplace_back(name);
    return names.count(name) != 0;
  }
  bool isDirectory(const char* name) override { return std::string(name).back() == '/'; }
};

// Flattens the list so that a failed comparison prints both sequences whole; {"a", "b"} becomes "a
// | b | ".
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += x + " | ";
  return s;
}

// Each row fixes the exact questions a lookup asks. The name as given comes first, then for each
// search path the sorted extensions and the bare name. A path with a filter in brackets gets only
// the extensions found in both lists and no bare name: "(tga, PNG jpg)tex/" with "png,bmp,tga"
// leaves png and tga, so tex/logo.png and tex/logo.tga are asked.
TEST(FileManager, CandidatesInOrder) {
  struct tCase {
    const char* title;
    std::vector<const char*> paths;
    const char* name;
    const char* extensions;
    std::vector<std::string> expected;  // the names asked, in order
  } cases[] = {
      {"extension list, sorted, then the bare name",
       {"a/"}, "logo", "jpg,tga,bmp,dds,png,avi,mpg",
       {"logo", "a/logo.avi", "a/logo.bmp", "a/logo.dds", "a/logo.jpg", "a/logo.mpg", "a/logo.png", "a/logo.tga",
        "a/logo"}},
      {"words are lower-cased", {""}, "logo", " PNG ", {"logo", "logo.png", "logo"}},
      {"the name's own extension, then its stem",
       {"m/", "i/"}, "scene.vexa", nullptr,
       {"scene.vexa", "m/scene.vexa", "m/scene", "i/scene.vexa", "i/scene"}},
      {"a listed extension keeps the name whole", {"m/"}, "a.b", "c", {"a.b", "m/a.b.c", "m/a.b"}},
      {"a dot in a folder is no extension", {"m/"}, "dir.d/name", nullptr, {"dir.d/name", "m/dir.d/name"}},
      {"absolute names get only their extensions", {"m/"}, "/abs/logo", "png,jpg",
       {"/abs/logo", "/abs/logo.jpg", "/abs/logo.png"}},
      {"an absolute name without extensions only as it is", {"m/"}, "/abs/logo", nullptr, {"/abs/logo"}},
      {"a drive letter makes a name absolute", {"m/"}, "C:scene.vexa", nullptr, {"C:scene.vexa", "C:scene.vexa"}},
      {"a filtered path only for its extensions",
       {"(dll)plugins/", "m/"}, "mobuRenderergl", "dll",
       {"mobuRenderergl", "plugins/mobuRenderergl.dll", "m/mobuRenderergl.dll", "m/mobuRenderergl"}},
      {"a filtered path is skipped for other extensions",
       {"(dll)plugins/", "m/"}, "logo", "png", {"logo", "m/logo.png", "m/logo"}},
      {"the filter and the list meet in sorted order",
       {"(tga, PNG jpg)tex/"}, "logo", "png,bmp,tga", {"logo", "tex/logo.png", "tex/logo.tga"}},
      {"absolute search paths take no root", {"/abs/", "rel/"}, "x", "y",
       {"x", "/abs/x.y", "/abs/x", "root\\rel/x.y", "root\\rel/x"}},
  };
  for (const tCase& c : cases) {
    // A new manager and store for each row keep search paths, the root and recorded names from
    // leaking into the next one.
    cFileManager manager;
    cRefPtr<cStoreRecording> store(new cStoreRecording);
    manager.storeAdd(store.get());
    // The row is picked by its title, so rewording that title means changing this line too. The
    // root gains a backslash when set, hence "root\\rel/x.y" in the expected names, while "/abs/"
    // stays as it is.
    if (std::string(c.title) == "absolute search paths take no root") manager.rootSet("root");
    for (const char* p : c.paths) manager.pathAdd(p);
    // Only the system store is asked too; the recording store answers first.
    std::string found;
    cStore* where = nullptr;
    EXPECT_FALSE(manager.find(c.name, c.extensions, found, where)) << c.title;
    EXPECT_EQ(joined(store->asked), joined(c.expected)) << c.title;
  }
}

TEST(FileManager, FirstPresentCandidateWinsAndNewestStoreAnswers) {
  cFileManager manager;
  cRefPtr<cStoreRecording> older(new cStoreRecording), newer(new cStoreRecording);
  // Both stores hold the png but only the older one holds the bmp, which sets the order of
  // candidates against the order of stores.
  older->names = {"m/logo.png", "m/logo.bmp"};
  newer->names = {"m/logo.png"};
  manager.storeAdd(older.get());
  manager.storeAdd(newer.get());
  manager.pathAdd("m/");
  std::string found = "untouched";
  cStore* where = nullptr;
  // Every store is asked about one candidate before the next candidate is tried. So m/logo.bmp in
  // the older store beats m/logo.png in the newer one, and the newest store wins only when both
  // hold the same name, as in the next lookup.
  ASSERT_TRUE(manager.find("logo", "png,bmp", found, where));
  EXPECT_EQ(found, "m/logo.bmp") << "bmp sorts before png";
  EXPECT_EQ(where, older.get());
  ASSERT_TRUE(manager.find("logo", "png", found, where));
  EXPECT_EQ(where, newer.get());
  found = "untouched";
  // A failed lookup must leave the caller's string alone, so a default put there beforehand
  // survives.
  EXPECT_FALSE(manager.find("logo", "tga", found, where));
  EXPECT_EQ(found, "untouched");

  // A store added twice goes entirely.
  manager.storeAdd(newer.get());
  // One call has to drop both entries. If one stayed, the newer store would still answer for
  // m/logo.png below.
  manager.storeRemove(newer.get());
  ASSERT_TRUE(manager.find("logo", "png", found, where));
  EXPECT_EQ(where, older.get());
  // The one reference left is the local pointer; a forgotten list entry would make it two.
  EXPECT_EQ(newer->count(), 1) << "the list released its references";
}

// Paths are stored with a closing separator: a backslash is added unless the text is empty or
// already ends in a slash or backslash. Duplicates are judged on that stored form, so "C:/data"
// and "C:/data\\" make one entry, and removal accepts the form without the separator.
TEST(FileManager, SearchPathList) {
  cFileManager manager;
  manager.pathAdd("C:/data");
  EXPECT_EQ(manager.pathCount(), 1);
  EXPECT_STREQ(manager.path(0), "C:/data\\");
  manager.pathAdd("C:/data");
  manager.pathAdd("C:/data\\");
  EXPECT_EQ(manager.pathCount(), 1);
  manager.pathAdd("/models/");
  manager.pathAdd("");
  EXPECT_STREQ(manager.path(1), "/models/");
  EXPECT_STREQ(manager.path(2), "");
  EXPECT_EQ(manager.path(3), nullptr);
  EXPECT_EQ(manager.path(-1), nullptr);
  manager.pathRemove("C:/data");
  EXPECT_EQ(manager.pathCount(), 2);
  EXPECT_STREQ(manager.path(0), "/models/");
  EXPECT_TRUE(manager.rootSet("base"));
  EXPECT_EQ(manager.root(), "base\\");
  manager.rootSet(nullptr);
  EXPECT_EQ(manager.root(), "");
  // A bare drive letter gets no separator, since "C:\\" would mean the top of the drive rather
  // than its current folder.
  manager.rootSet("C:");
  EXPECT_EQ(manager.root(), "C:");

  cTempDir dir;
  // The missing folder is skipped without an error, so the count goes from two to three, not four.
  manager.pathAddIfDirectory((dir / "missing").c_str());
  manager.pathAddIfDirectory(dir.path().c_str());
  EXPECT_EQ(manager.pathCount(), 3);
  EXPECT_EQ(manager.path(2), dir.path().string() + "\\");
}

std::string zipOf(const cTempDir& dir, const std::map<std::string, std::string>& entries) {
  for (const auto& [name, bytes] : entries) writeBytes(dir / ("zipsrc/" + name), bytes);
  EXPECT_TRUE(run("cd " + (dir / "zipsrc") + " && zip -q -r " + (dir / "support.zip") + " ."));
  return readBytes(dir / "support.zip");
}

// The start-up arrangement: the module folder, the install folder, then the
// support archive with the empty path.
TEST(FileManager, ModuleFolderFirstThenTheArchive) {
  cTempDir dir;
  const std::string archive = zipOf(dir, {{"Grid.layers", "from archive"},
                                          {"shaderheader.fx", "header"},
                                          {"textures/logo.png", "archive png"}});
  // Both strings end in a slash because file names are appended to them directly below. The
  // folders must exist before pathAddIfDirectory is called, or they would not be added.
  const std::string module = dir / "module/", install = dir / "install/";
  fs::create_directories(module);
  fs::create_directories(install);

  cFileManager manager;
  manager.pathAddIfDirectory(module.c_str());
  manager.pathAddIfDirectory(install.c_str());
  cRefPtr<cStoreZip> support =
      cStoreZip::create("", cRefPtr<cFile>(new cFileMemory(archive.data(), unsigned(archive.size()))));
  std::string text;
  EXPECT_FALSE(manager.textRead("Grid", "layers", text)) << "not mounted yet";
  manager.storeAdd(support.get());
  // With an extension given, the names asked are "Grid" and then Grid.layers or Grid under the two
  // folders. The archive's entry is plain "Grid.layers", which is formed only once the empty path
  // is in the list.
  EXPECT_FALSE(manager.textRead("Grid", "layers", text)) << "mounted, but no path reaches the archive's root";
  manager.pathAdd("");

  struct tCase {
    std::vector<std::pair<std::string, std::string>> onDisk;  // files placed before the lookup
    const char* name;
    const char* extensions;
    // A null also means that textRead must return false and leave the output string unchanged. The
    // row with "textures\\logo" expects this because the archive's entry is named with a forward
    // slash.
    const char* expected;  // text read, or null when nothing is found
  } cases[] = {
      {{}, "Grid", "layers", "from archive"},
      {{{install + "Grid.layers", "install"}}, "Grid", "layers", "install"},
      {{{install + "Grid.layers", "install"}, {module + "Grid.layers", "module"}}, "Grid", "layers", "module"},
      {{}, "shaderheader.fx", nullptr, "header"},
      // A name present as given (here at the archive's root) wins before any
      // search path is tried.
      {{{module + "shaderheader.fx", "module header"}}, "shaderheader.fx", nullptr, "header"},
      {{}, "textures/logo", "jpg,tga,bmp,dds,png,avi,mpg", "archive png"},
      {{{module + "textures/logo.bmp", "module bmp"}}, "textures/logo", "jpg,tga,bmp,dds,png,avi,mpg", "module bmp"},
      {{}, "textures\\logo", "png", nullptr},
      {{}, "Grid", "txt", nullptr},
  };
  // The folders are emptied and made again for each row, while the manager keeps its paths and the
  // mounted archive. The lookups therefore depend on what is on disk at that moment, not on what
  // was there when the paths were added.
  for (const tCase& c : cases) {
    fs::remove_all(module);
    fs::remove_all(install);
    fs::create_directories(module);
    fs::create_directories(install);
    for (const auto& [path, bytes] : c.onDisk) writeBytes(path, bytes);
    std::string got = "unchanged";
    const bool ok = manager.textRead(c.name, c.extensions, got);
    EXPECT_EQ(ok, c.expected != nullptr) << c.name;
    EXPECT_EQ(got, c.expected ? c.expected : "unchanged") << c.name;
  }

  // openInStore reports where it found the file, cut to the buffer.
  writeBytes(module + "Grid.layers", "module");
  // Eight bytes hold seven characters and the closing zero, so the reported path is cut to its
  // first seven characters. A failed open empties the buffer instead of leaving the earlier path
  // in it.
  char where[8];
  cRefPtr<cFile> file = manager.openInStore("Grid", "layers", where, sizeof where, cStore::eOpenRead);
  ASSERT_TRUE(file);
  EXPECT_STREQ(where, std::string(module + "Grid.layers").substr(0, 7).c_str());
  EXPECT_FALSE(manager.openInStore("nothing", nullptr, where, sizeof where, cStore::eOpenRead));
  EXPECT_STREQ(where, "");

  // The last row placed nothing on disk, so the install folder is empty. With the archive and the
  // module folder gone too, no source of Grid.layers remains.
  manager.storeRemove(support.get());
  fs::remove_all(module);
  EXPECT_FALSE(manager.textRead("Grid", "layers", text));
}

TEST(FileManager, OpeningWritingAndChanges) {
  cTempDir dir;
  cFileManager manager;
  // The folder does not exist yet: pathAdd takes the text without looking at the disk, unlike
  // pathAddIfDirectory.
  manager.pathAdd((dir / "search").c_str());
  // The current folder belongs to the whole process, so it is saved here and put back before the
  // results are checked.
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  // Writing is not searched: a relative name lands in the current folder.
  EXPECT_TRUE(manager.textWrite("written.txt", std::string("a\0b", 3)));
  cRefPtr<cFile> file = manager.open("scene", "vexa", cStore::eOpenWrite, 0);
  ASSERT_TRUE(file);
  file->write("s", 1);
  // Dropping the only reference lets go of the file before its bytes are read back from disk.
  file = nullptr;
  fs::current_path(old);
  EXPECT_EQ(readBytes(dir / "written.txt"), std::string("a\0b", 3));
  EXPECT_EQ(readBytes(dir / "scene.vexa"), "s");

  std::string text;
  EXPECT_TRUE(manager.textRead((dir / "written.txt").c_str(), text));
  EXPECT_EQ(text, std::string("a\0b", 3));
  writeBytes(dir / "search/found.txt", "found");
  EXPECT_TRUE(manager.textRead("found.txt", text));
  EXPECT_EQ(text, "found");
  EXPECT_TRUE(manager.exists((dir / "search/found.txt").c_str()));
  EXPECT_FALSE(manager.exists("found.txt")) << "the plain test takes no search path";
  EXPECT_TRUE(manager.isDirectory((dir / "search").c_str()));

  EXPECT_TRUE(manager.openOrThrow("found", "txt", cStore::eOpenRead));
  EXPECT_THROW(manager.openOrThrow("absent", cStore::eOpenRead), cFileException);
  EXPECT_FALSE(manager.open(nullptr, cStore::eOpenRead, 0));
  EXPECT_FALSE(manager.open((dir / "search").c_str(), cStore::eOpenRead, 0)) << "a folder cannot be opened";

  EXPECT_TRUE(manager.copy((dir / "search/found.txt").c_str(), (dir / "copy.txt").c_str()));
  EXPECT_TRUE(manager.move((dir / "copy.txt").c_str(), (dir / "moved.txt").c_str()));
  EXPECT_TRUE(manager.directoryCreate((dir / "made").c_str()));
  EXPECT_TRUE(manager.remove((dir / "made").c_str()));
  EXPECT_EQ(manager.tempNameFor((dir / "x.vexa").c_str()), dir / "_mobu000.tmp");
  EXPECT_FALSE(manager.tempPath().empty());

}

TEST(FileManager, WithoutAWritableStore) {
  cTempDir dir;
  writeBytes(dir / "f.txt", "f");
  cFileManager manager;
  // Put a read-only system store in the place of the writable one.
  std::string found;
  cStore* system = nullptr;
  // An absolute name is looked up as it stands, and the system store is the only one present, so
  // this lookup yields the pointer that storeRemove needs.
  ASSERT_TRUE(manager.find((dir / "f.txt").c_str(), nullptr, found, system));
  cRefPtr<cStoreSystem> readOnly = cStoreSystem::create("", true);
  manager.storeRemove(system);
  manager.storeAdd(readOnly.get());

  std::string text;
  EXPECT_TRUE(manager.textRead((dir / "f.txt").c_str(), text)) << "reading goes on";
  // Without a store that can write, each operation reports failure through its result, be it
  // false, a null file or an empty name, and does not throw.
  EXPECT_FALSE(manager.textWrite((dir / "g.txt").c_str(), "g"));
  EXPECT_FALSE(manager.open((dir / "g.txt").c_str(), cStore::eOpenWrite, 0));
  EXPECT_FALSE(manager.copy((dir / "f.txt").c_str(), (dir / "g.txt").c_str()));
  EXPECT_FALSE(manager.remove((dir / "f.txt").c_str()));
  EXPECT_FALSE(manager.readOnlySet((dir / "f.txt").c_str(), true));
  EXPECT_EQ(manager.tempNameFor((dir / "f.txt").c_str()), "");
  EXPECT_EQ(manager.tempFileName(), "");
  EXPECT_EQ(manager.tempPath(), "");
  EXPECT_FALSE(fs::exists(dir / "g.txt"));
  EXPECT_TRUE(fs::exists(dir / "f.txt"));
}

TEST(FileManager, SharedThroughTheProcessTable) {
  cFileManager* manager = cFileManager::instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager, cFileManager::instance());
  // The table hands back an untyped pointer, so the manager must be registered under exactly this
  // key and as this type.
  EXPECT_EQ(cProcessPointers::instance()->get("FileManager"), static_cast<void*>(manager));
}

// Words come back lower-cased and in the order of the text; sorting is not done here. Anything but
// a closing bracket separates words in these rows, and a run of separators yields no empty word.
TEST(FileManager, ExtensionListParse) {
  struct {
    const char* text;
    std::vector<std::string> words;
    size_t stop;
  } cases[] = {
      {"jpg,tga,bmp", {"jpg", "tga", "bmp"}, 11},
      {"  PNG ;; Dds\t", {"png", "dds"}, 13},
      {"dll)plugins/", {"dll"}, 3},
      {"", {}, 0},
      {"a-b_c", {"a", "b", "c"}, 5},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words;
    // The result points at the character that ended the list: offset 3, the bracket, in
    // "dll)plugins/", otherwise the closing zero. A caller can go on from there to the folder
    // after a filter.
    const char* stop = cFileManager::extensionListParse(c.text, words);
    EXPECT_EQ(words, c.words) << c.text;
    EXPECT_EQ(size_t(stop - c.text), c.stop) << c.text;
  }
}

}  // namespace
}  // namespace Tarnwick::Util
