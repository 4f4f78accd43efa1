/*
 * Tests a registry kept as plain text, one file named "registry" in each hive's folder, and the
 * install path lookup built on it. The fixture redirects the user and machine hives to temporary
 * folders. Tests either write hive text directly and read it through the registry calls, or write
 * through those calls and inspect the file. Because files are replaced behind the registry's back
 * between lookups, a read must reflect what is on disk at that moment.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/system/registry.h"
#include "util/system/module.h"

using namespace Tarnwick;
using Platform::eRegistryHive;
namespace fs = std::filesystem;

namespace {

// Two fresh hive folders under a temporary directory.
class Registry : public testing::Test {
 protected:
  // Only the base folder is created here. The hive folders stay absent until a test or a registry
  // write makes them, so the absence of a hive can be tested too.
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tw-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    user_ = base_ / "user";
    machine_ = base_ / "machine";
    Platform::registryRootSet(eRegistryHive::user, user_.c_str());
    Platform::registryRootSet(eRegistryHive::machine, machine_.c_str());
  }
  // Null returns a hive to its default root. Without this, later tests in the same process would
  // keep using a deleted folder.
  void TearDown() override {
    Platform::registryRootSet(eRegistryHive::user, nullptr);
    Platform::registryRootSet(eRegistryHive::machine, nullptr);
    fs::remove_all(base_);
  }

  // The temporary stream closes at the end of the statement, so the file is complete before
  // anything reads it.
  static void writeHive(const fs::path& folder, const std::string& text) {
    fs::create_directories(folder);
    std::ofstream(folder / "registry", std::ios::binary) << text;
  }
  // A file that does not exist reads as an empty string.
  static std::string readHive(const fs::path& folder) {
    std::ifstream in(folder / "registry", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path base_, user_, machine_;
};

struct tInstallCase {
  const char* what;
  const char* userHive;     // null: no hive file
  const char* machineHive;  // null: no hive file
  // Empty when no install path should be found.
  const char* expected;
  // When not 0: the machine hive holds an install path of this many bytes,
  // expected back whole below 260.
  size_t generatedLength = 0;
};

// The user hive decides alone as soon as its product key opens, even if the key has no values or
// exists only through a subkey such as Plugins. The machine hive is asked only when that key does
// not open. In the case of skipped lines, the first value has no key above it, the first header
// lacks its bracket, and the next two values lack a closing quote or an equals sign, which leaves
// "/good/". The last two cases straddle the length limit.
const tInstallCase kInstallCases[] = {
    {"no hive at all", nullptr, nullptr, ""},
    {"machine only", nullptr, "[SOFTWARE\\Tarnwick\\Viewer]\n\"InstallPath\"=\"/opt/tw/\"\n", "/opt/tw/"},
    {"user before machine", "[SOFTWARE\\Tarnwick\\Viewer]\n\"InstallPath\"=\"/home/u/tw/\"\n",
     "[SOFTWARE\\Tarnwick\\Viewer]\n\"InstallPath\"=\"/opt/tw/\"\n", "/home/u/tw/"},
    {"user key without the value hides the machine's",
     "[SOFTWARE\\Tarnwick\\Viewer]\n\"Other\"=\"x\"\n",
     "[SOFTWARE\\Tarnwick\\Viewer]\n\"InstallPath\"=\"/opt/tw/\"\n", ""},
    {"an empty user key hides the machine's too", "[SOFTWARE\\Tarnwick\\Viewer]\n",
     "[SOFTWARE\\Tarnwick\\Viewer]\n\"InstallPath\"=\"/opt/tw/\"\n", ""},
    {"a user key below the product key opens it", "[SOFTWARE\\Tarnwick\\Viewer\\Plugins]\n",
     "[SOFTWARE\\Tarnwick\\Viewer]\n\"InstallPath\"=\"/opt/tw/\"\n", ""},
    {"user hive holding other keys only", "[SOFTWARE\\Tarnwick\\Other]\n\"InstallPath\"=\"/x/\"\n",
     "[SOFTWARE\\Tarnwick\\Viewer]\n\"InstallPath\"=\"/opt/tw/\"\n", "/opt/tw/"},
    {"key and value names ignore case", nullptr,
     "[software\\TARNWICK\\viewer]\r\n\"installpath\"=\"/opt/case/\"\r\n", "/opt/case/"},
    {"escapes and blanks", nullptr,
     "; comment\n\n  [SOFTWARE\\Tarnwick\\Viewer]  \n \"InstallPath\" = \"/opt/a \\\"q\\\" \\\\b/\"\n",
     "/opt/a \"q\" \\b/"},
    {"lines that do not parse are skipped", nullptr,
     "\"InstallPath\"=\"/orphan/\"\n[SOFTWARE\\Tarnwick\\Viewer\n[SOFTWARE\\Tarnwick\\Viewer]\n"
     "\"InstallPath\"=\"/unterminated\n\"InstallPath\" \"/no-equals/\"\n\"InstallPath\"=\"/good/\"\n",
     "/good/"},
    {"259 bytes are read", nullptr, nullptr, "", 259},
    {"260 bytes are too long", nullptr, nullptr, "", 260},
};

TEST_F(Registry, InstallPathFromUserHiveThenMachineHive) {
  for (const tInstallCase& c : kInstallCases) {
    SCOPED_TRACE(c.what);
    // Both hives are cleared for each case, or a null entry would still see the file of the case
    // before.
    fs::remove_all(user_);
    fs::remove_all(machine_);
    std::string expected = c.expected;
    std::string machine = c.machineHive ? c.machineHive : "";
    if (c.generatedLength) {
      // The slash counts as one byte, so the value is exactly generatedLength bytes long.
      std::string value = "/" + std::string(c.generatedLength - 1, 'p');
      machine = "[SOFTWARE\\Tarnwick\\Viewer]\n\"InstallPath\"=\"" + value + "\"\n";
      // At 260 the expected text stays empty: an overlong path is dropped, not cut.
      if (c.generatedLength < 260) expected = value;
    }
    if (c.userHive) writeHive(user_, c.userHive);
    if (!machine.empty()) writeHive(machine_, machine);
    EXPECT_EQ(Util::installPath("Viewer"), expected);
  }
  EXPECT_EQ(Util::installPath(nullptr), "");
}

TEST_F(Registry, ValuesWrittenAreReadBackAndTheFileIsPlainText) {
  const char* key = "SOFTWARE\\Tarnwick\\Viewer";
  ASSERT_TRUE(Platform::registryValueSet(eRegistryHive::user, key, "InstallPath", "/opt/tw/"));
  ASSERT_TRUE(Platform::registryValueSet(eRegistryHive::user, key, "Odd", "line1\nq\"uote\\"));
  // A null value name addresses the key's default value, written as @ in the file and read back
  // below with an empty name.
  ASSERT_TRUE(Platform::registryValueSet(eRegistryHive::user, "CLSID\\{1}\\InprocServer32", nullptr, "/lib/x.so"));
  // Names match without regard to case, so this replaces the first value and keeps its original
  // spelling and place.
  ASSERT_TRUE(Platform::registryValueSet(eRegistryHive::user, key, "installpath", "/opt/new/"));  // same name

  // Inside quoted text a line break, quote or backslash is written as an escape, so a value stays
  // on one line. Key headers keep their backslashes single. Keys appear in the order they were
  // first written.
  EXPECT_EQ(readHive(user_),
            "; Tarnwick registry hive\n"
            "\n[SOFTWARE\\Tarnwick\\Viewer]\n"
            "\"InstallPath\"=\"/opt/new/\"\n"
            "\"Odd\"=\"line1\\nq\\\"uote\\\\\"\n"
            "\n[CLSID\\{1}\\InprocServer32]\n"
            "@=\"/lib/x.so\"\n");

  std::string v;
  ASSERT_TRUE(Platform::registryValueGet(eRegistryHive::user, key, "Odd", v));
  EXPECT_EQ(v, "line1\nq\"uote\\");
  // Key lookup ignores case as well.
  ASSERT_TRUE(Platform::registryValueGet(eRegistryHive::user, "clsid\\{1}\\inprocserver32", "", v));
  EXPECT_EQ(v, "/lib/x.so");
  EXPECT_EQ(Util::installPath("Viewer"), "/opt/new/");
  EXPECT_EQ(Platform::registryValueNames(eRegistryHive::user, key),
            (std::vector<std::string>{"InstallPath", "Odd"}));

  // Writes go through a temporary file that is renamed: none is left over.
  int files = 0;
  for (auto& e : fs::directory_iterator(user_)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(fs::exists(machine_ / "registry"));
}

TEST_F(Registry, KeysExistThroughTheirChildrenAndDeleteWithThem) {
  auto user = eRegistryHive::user;
  // Nothing has been written yet, so even the top key is missing; creating Deep below makes all of
  // its parents exist.
  EXPECT_FALSE(Platform::registryKeyExists(user, "SOFTWARE"));
  ASSERT_TRUE(Platform::registryKeyCreate(user, "SOFTWARE\\Tarnwick\\Viewer\\Deep"));
  EXPECT_TRUE(Platform::registryKeyExists(user, "SOFTWARE"));
  // A trailing separator is tolerated in a lookup.
  EXPECT_TRUE(Platform::registryKeyExists(user, "software\\tarnwick\\"));
  EXPECT_FALSE(Platform::registryKeyExists(user, "SOFTWARE\\Tarn"));  // a prefix is not a parent

  ASSERT_TRUE(Platform::registryValueSet(user, "SOFTWARE\\Tarnwick\\Viewer", "InstallPath", "/x/"));
  ASSERT_TRUE(Platform::registryValueSet(user, "SOFTWARE\\Other", "v", "1"));
  EXPECT_TRUE(Platform::registryValueDelete(user, "SOFTWARE\\Tarnwick\\Viewer", "InstallPath"));
  // The second delete finds nothing and says so.
  EXPECT_FALSE(Platform::registryValueDelete(user, "SOFTWARE\\Tarnwick\\Viewer", "InstallPath"));
  // A key outlives its last value.
  EXPECT_TRUE(Platform::registryKeyExists(user, "SOFTWARE\\Tarnwick\\Viewer"));
  // Subkeys, implicit ones included, once each whatever their case.
  ASSERT_TRUE(Platform::registryKeyCreate(user, "software\\OTHER\\Below"));
  // Tarnwick is listed although it has no header of its own. OTHER adds no second entry beside
  // Other, whose first spelling is kept, and the order is that of first appearance, not
  // alphabetical.
  EXPECT_EQ(Platform::registryKeyNames(user, "SOFTWARE"), (std::vector<std::string>{"Tarnwick", "Other"}));
  EXPECT_EQ(Platform::registryKeyNames(user, "SOFTWARE\\Tarnwick\\Viewer\\Deep"), std::vector<std::string>{});

  // The key has no header of its own, yet deleting it succeeds and takes Viewer and Deep along.
  // Repeating the call fails because nothing is left below that name.
  EXPECT_TRUE(Platform::registryKeyDelete(user, "SOFTWARE\\Tarnwick"));
  EXPECT_FALSE(Platform::registryKeyExists(user, "SOFTWARE\\Tarnwick\\Viewer\\Deep"));
  EXPECT_FALSE(Platform::registryKeyExists(user, "SOFTWARE\\Tarnwick"));
  EXPECT_TRUE(Platform::registryKeyExists(user, "SOFTWARE\\Other"));
  EXPECT_FALSE(Platform::registryKeyDelete(user, "SOFTWARE\\Tarnwick"));
}

TEST_F(Registry, BadKeysAndUnwritableHivesFail) {
  auto user = eRegistryHive::user;
  // These keys are empty, contain an empty part, or hold a bracket or line break that would clash
  // with the header line of the text format. Reads refuse them just like writes.
  for (const char* bad : {"", "\\", "A\\\\B", "A]B", "A\nB", "[A"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Platform::registryValueSet(user, bad, "v", "1"));
    EXPECT_FALSE(Platform::registryKeyExists(user, bad));
  }
  EXPECT_FALSE(Platform::registryValueSet(user, nullptr, "v", "1"));
  // Null is refused as data, though as a value name it means the default value.
  EXPECT_FALSE(Platform::registryValueSet(user, "A", "v", nullptr));

  // The hive's folder is a file: nothing can be written, reads find nothing.
  std::ofstream(base_ / "blocker") << "x";
  Platform::registryRootSet(user, (base_ / "blocker").c_str());
  EXPECT_FALSE(Platform::registryValueSet(user, "A", "v", "1"));
  EXPECT_FALSE(Platform::registryKeyExists(user, "A"));

  // A hive that is a folder cannot be read: its key does not open, so the
  // machine's value is used.
  Platform::registryRootSet(user, user_.c_str());
  // A folder now sits where the hive file belongs.
  fs::create_directories(user_ / "registry");
  writeHive(machine_, "[SOFTWARE\\Tarnwick\\Viewer]\n\"InstallPath\"=\"/m/\"\n");
  EXPECT_EQ(Util::installPath("Viewer"), "/m/");
}

// A hive near the size limit, of many keys and one key of many values: each
// read takes the whole file, so it reads whole in one pass, keys and value
// names found through their lower-case text.
TEST_F(Registry, LargeHivesReadWhole) {
  const int keys = 100000, values = 60000;
  std::string text;
  char line[64];
  for (int i = 0; i < keys; ++i) {
    std::snprintf(line, sizeof line, "[Big\\K%06d]\n\"V\"=\"%06d\"\n", i, i);
    text += line;
  }
  text += "[Wide]\n";
  for (int i = 0; i < values; ++i) {
    std::snprintf(line, sizeof line, "\"N%05d\"=\"x\"\n", i);
    text += line;
  }
  // Repeats two existing keys and values in another case at the very end. The later text must win,
  // and must merge into the earlier entries instead of adding new ones.
  text += "[big\\k000007]\n\"v\"=\"seven\"\n[WIDE]\n\"n00000\"=\"last\"\n";
  ASSERT_LT(text.size(), size_t(4) << 20);
  writeHive(user_, text);

  const auto user = eRegistryHive::user;
  std::string v;
  ASSERT_TRUE(Platform::registryValueGet(user, "Big\\K099999", "V", v));
  EXPECT_EQ(v, "099999");
  ASSERT_TRUE(Platform::registryValueGet(user, "BIG\\K000007", "V", v));
  EXPECT_EQ(v, "seven");
  ASSERT_TRUE(Platform::registryValueGet(user, "Wide", "N00000", v));
  EXPECT_EQ(v, "last");
  const std::vector<std::string> names = Platform::registryKeyNames(user, "Big");
  // One more name here would mean that the repeated key in lower case was counted separately.
  ASSERT_EQ(names.size(), size_t(keys));
  EXPECT_EQ(names.back(), "K099999");
  const std::vector<std::string> wide = Platform::registryValueNames(user, "wide");
  ASSERT_EQ(wide.size(), size_t(values));
  // The first spelling stays although the value came from the later "n00000" line.
  EXPECT_EQ(wide.front(), "N00000");
}

// Such a name could never be asked for, nor written.
TEST_F(Registry, ValueNamesWithAZeroByteAreLeftOut) {
  // The zero byte is added as a std::string because a literal would end at it. The value after it
  // must still be found, so only the one entry is dropped.
  writeHive(user_, "[K]\n\"A" + std::string(1, '\0') + "B\"=\"1\"\n\"C\"=\"2\"\n");
  EXPECT_EQ(Platform::registryValueNames(eRegistryHive::user, "K"), std::vector<std::string>{"C"});
}

// Uses no fixture, since the fixture replaces the very default roots examined here.
TEST(RegistryRoots, UserHiveFollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because the pointer from getenv may not outlive the setenv that follows.
  std::string keep = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/tmp/tw-xdg", 1);
  EXPECT_EQ(Platform::registryRoot(eRegistryHive::user), "/tmp/tw-xdg/Tarnwick/");
  // A relative path is not accepted, so the root falls back to .config under the home folder.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  const char* home = std::getenv("HOME");
  // The fallback can be predicted only when HOME holds an absolute path.
  if (home && home[0] == '/') {
    EXPECT_EQ(Platform::registryRoot(eRegistryHive::user), std::string(home) + "/.config/Tarnwick/");
  }
  // A variable that was unset is removed again and not left empty.
  if (saved)
    setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(Platform::registryRoot(eRegistryHive::machine), "/etc/Tarnwick/");
  // A root given without a final slash gets one added.
  Platform::registryRootSet(eRegistryHive::machine, "/tmp/elsewhere");
  EXPECT_EQ(Platform::registryRoot(eRegistryHive::machine), "/tmp/elsewhere/");
  Platform::registryRootSet(eRegistryHive::machine, nullptr);
}

}  // namespace
