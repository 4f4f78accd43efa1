// Saving through the system store as the engine saves a scene: a
// temporary beside the file, written and then put in its place. What the
// replaced file was (its permission bits, owner and group, a link to it,
// write protection) must survive the save or stop it. The checks look at
// the bits and links directly, and where the suite runs as root a child
// process that has become another user tries what that user may not do.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/store/store_test_support.h"
#include "util/store/file_stdio.h"
#include "util/store/store_system.h"
#include "util/system/log.h"

namespace Tarnwick::Util {
namespace {

using namespace Test;

// The unprivileged user and group most systems have.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The error lines logged while it lives.
class cErrorLines : public cLogManager::cHandler {
 public:
  cErrorLines() : cHandler(-1, -1) { cLogManager::instance()->handlerAdd(this); }
  ~cErrorLines() override { cLogManager::instance()->handlerRemove(this); }
  void write(int, int level, const char* text) override {
    if (level == 2) lines.push_back(text);
  }
  std::vector<std::string> lines;
};

// Runs with this process's umask set to `mask`.
class cUmask {
 public:
  explicit cUmask(mode_t mask) : old_(::umask(mask)) {}
  ~cUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

class Save : public ::testing::Test {
 protected:
  cTempDir dir;
  cRefPtr<cStoreSystem> store = cStoreSystem::create("", false);

  std::string at(const std::string& name) { return dir / name; }
  fs::perms mode(const std::string& name) { return fs::status(at(name)).permissions() & fs::perms::mask; }
  bool isLink(const std::string& name) { return fs::is_symlink(at(name)); }
  // Every entry of the folder, links and temporaries included.
  std::vector<std::string> entries(const std::string& folder = "") {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path() / folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // What the engine does to save a scene: true when the bytes are in
  // place; nothing else is left in the folder either way. `why` tells why
  // a save was not made.
  Platform::eReplace why = Platform::eReplace::done;
  bool save(const std::string& name, const std::string& bytes,
            Platform::eSaveRule rule = Platform::eSaveRule::replace) {
    Platform::cFileSave made(name.c_str(), rule);
    why = made.state();
    if (why != Platform::eReplace::done) return false;
    cRefPtr<cFile> file = cFileStdioWriteable::create(made.path().c_str());
    const bool written = file->write(bytes.data(), unsigned(bytes.size())) && file->flush();
    file = nullptr;
    why = written ? made.finish() : Platform::eReplace::failed;
    return why == Platform::eReplace::done;
  }
};

TEST_F(Save, AReplacedFileKeepsItsPermissionBits) {
  const cUmask mask(022);
  for (const mode_t bits : {0600, 0640, 0604, 0755, 0664, 0700}) {
    SCOPED_TRACE(bits);
    writeBytes(at("scene.vexa"), "old");
    ASSERT_EQ(::chmod(at("scene.vexa").c_str(), bits), 0);
    ASSERT_TRUE(save(at("scene.vexa"), "new"));
    EXPECT_EQ(readBytes(at("scene.vexa")), "new");
    EXPECT_EQ(mode("scene.vexa"), fs::perms(bits));
  }
  // A new file gets what any new file gets under the umask.
  const cUmask narrow(027);
  ASSERT_TRUE(save(at("fresh.vexa"), "fresh"));
  EXPECT_EQ(mode("fresh.vexa"), fs::perms(0640));
  EXPECT_EQ(entries(), (std::vector<std::string>{"fresh.vexa", "scene.vexa"})) << "no temporary is left";
}

// Write protection stops a save whoever saves, root included: the file
// keeps its bytes and its bits, and the reason is logged.
TEST_F(Save, AWriteProtectedFileIsRefusedAndLeftAsItWas) {
  writeBytes(at("kept.vexa"), "precious");
  ASSERT_EQ(::chmod(at("kept.vexa").c_str(), 0444), 0);
  EXPECT_FALSE(save(at("kept.vexa"), "new"));
  EXPECT_EQ(why, Platform::eReplace::readOnly);
  EXPECT_EQ(readBytes(at("kept.vexa")), "precious");
  EXPECT_EQ(mode("kept.vexa"), fs::perms(0444));
  EXPECT_EQ(entries(), std::vector<std::string>{"kept.vexa"});
  // The store's own replace refuses it too, and says why.
  writeBytes(at("new.tmp"), "new");
  cErrorLines log;
  EXPECT_FALSE(store->replace(at("new.tmp").c_str(), at("kept.vexa").c_str()));
  EXPECT_EQ(log.lines, std::vector<std::string>{"Cannot save \"" + at("kept.vexa") +
                                                "\": the file is read-only; it is left as it was\n"});
  fs::remove(at("new.tmp"));

  // Written in place, as a plain write opens it, the same file is refused
  // too, and not emptied.
  EXPECT_THROW(store->open(at("kept.vexa").c_str(), cStore::eOpenWrite, 0), cFileException);
  EXPECT_EQ(readBytes(at("kept.vexa")), "precious");
  // A folder, or a loop of links, is no file to save over.
  fs::create_directory(at("folder"));
  EXPECT_FALSE(save(at("folder"), "x"));
  EXPECT_EQ(why, Platform::eReplace::notAFile);
  EXPECT_TRUE(fs::is_directory(at("folder")));
  fs::create_symlink(at("loop-b"), at("loop-a"));
  fs::create_symlink(at("loop-a"), at("loop-b"));
  EXPECT_FALSE(save(at("loop-a"), "x"));
  EXPECT_EQ(why, Platform::eReplace::loop);
  EXPECT_TRUE(isLink("loop-a") && isLink("loop-b"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "kept.vexa", "loop-a", "loop-b"}));
}

// A save through a link writes the file the link names, through chains of
// absolute and relative links.
TEST_F(Save, ALinkStaysALinkAndItsFileGetsTheBytes) {
  writeBytes(at("real/scene.vexa"), "old");
  ASSERT_EQ(::chmod(at("real/scene.vexa").c_str(), 0640), 0);
  fs::create_directory(at("links"));
  fs::create_symlink("../real/scene.vexa", at("links/relative"));
  fs::create_symlink(at("links/relative"), at("links/chain"));

  ASSERT_TRUE(save(at("links/chain"), "new"));
  EXPECT_TRUE(isLink("links/chain") && isLink("links/relative"));
  EXPECT_EQ(readBytes(at("real/scene.vexa")), "new");
  EXPECT_EQ(mode("real/scene.vexa"), fs::perms(0640));
  EXPECT_EQ(entries("real"), std::vector<std::string>{"scene.vexa"});
  EXPECT_EQ(entries("links"), (std::vector<std::string>{"chain", "relative"}));

  // A link to a file not made yet makes it.
  fs::create_symlink("../real/later.vexa", at("links/later"));
  ASSERT_TRUE(save(at("links/later"), "later"));
  EXPECT_TRUE(isLink("links/later"));
  EXPECT_EQ(readBytes(at("real/later.vexa")), "later");

  // A link to a write-protected file protects it.
  ASSERT_EQ(::chmod(at("real/scene.vexa").c_str(), 0444), 0);
  EXPECT_FALSE(save(at("links/chain"), "newer"));
  EXPECT_EQ(readBytes(at("real/scene.vexa")), "new");
}

// Root keeps the owner and group of the file it saves over, and with them
// the set-id bits; any user keeps a group it belongs to.
TEST_F(Save, OwnerAndGroupAreKeptWhereTheProcessMaySetThem) {
  writeBytes(at("shared.vexa"), "old");
  if (::geteuid() != 0) {
    // The last supplementary group this user is in, else its own group.
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    const int n = ::getgroups(int(groups.size()), groups.data());
    const gid_t group = n > 0 ? groups[size_t(n - 1)] : ::getegid();
    ASSERT_EQ(::chown(at("shared.vexa").c_str(), uid_t(-1), group), 0);
    ASSERT_EQ(::chmod(at("shared.vexa").c_str(), 0660), 0);
    ASSERT_TRUE(save(at("shared.vexa"), "new"));
    struct stat st;
    ASSERT_EQ(::stat(at("shared.vexa").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    return;
  }
  ASSERT_EQ(::chown(at("shared.vexa").c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(::chmod(at("shared.vexa").c_str(), 06750), 0);
  ASSERT_TRUE(save(at("shared.vexa"), "new"));
  struct stat st;
  ASSERT_EQ(::stat(at("shared.vexa").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNogroup);
  EXPECT_EQ(st.st_mode & 07777, 06750u);
  EXPECT_EQ(readBytes(at("shared.vexa")), "new");
}

// Another user may write into the folder, but not the file: a rename would
// let that user replace it, so the save is refused. Run as that user in a
// child process; the parent made the files as root.
TEST_F(Save, AnotherUsersFileIsNotReplacedThroughAFolderBothMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make files of another user to try this on";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  writeBytes(at("roots.vexa"), "root's");
  ASSERT_EQ(::chmod(at("roots.vexa").c_str(), 0644), 0);
  writeBytes(at("theirs.vexa"), "theirs");
  ASSERT_EQ(::chown(at("theirs.vexa").c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(::chmod(at("theirs.vexa").c_str(), 0600), 0);
  fs::create_symlink(at("roots.vexa"), at("to-roots"));

  const pid_t parent = ::getpid();
  const pid_t child = Tarnwick::Test::forkTied();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failures = 0;
    const auto check = [&](bool ok, const char* what) {
      if (!ok) {
        std::fprintf(stderr, "as another user: %s\n", what);
        ++failures;
      }
    };
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    // The change of user let go of the tie to this test's process.
    if (!Tarnwick::Test::tieToParent(parent)) ::_exit(2);
    check(!save(at("roots.vexa"), "mine"), "saving over root's file succeeded");
    check(!save(at("to-roots"), "mine"), "saving through a link to root's file succeeded");
    bool threw = false;
    try {
      store->open(at("roots.vexa").c_str(), cStore::eOpenWrite, 0);
    } catch (const cFileException&) {
      threw = true;
    }
    check(threw, "root's file opened for writing");
    check(save(at("theirs.vexa"), "mine"), "saving over the user's own file failed");
    ::_exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the child could not become another user";
  EXPECT_EQ(readBytes(at("roots.vexa")), "root's");
  EXPECT_TRUE(isLink("to-roots"));
  EXPECT_EQ(readBytes(at("theirs.vexa")), "mine");
  struct stat st;
  ASSERT_EQ(::stat(at("roots.vexa").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  ASSERT_EQ(::stat(at("theirs.vexa").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(entries(), (std::vector<std::string>{"roots.vexa", "theirs.vexa", "to-roots"}));
}

// A file made at a name another user could also give a file of theirs
// (the movie, in the temporary folder) takes the name only where nothing
// or this user's own file holds it. A link there is neither followed nor
// replaced, and the file is kept beside it under a free name.
TEST_F(Save, TheOwnRuleNeverFollowsALinkAndKeepsTheFileBesideIt) {
  constexpr Platform::eSaveRule kOwn = Platform::eSaveRule::own;
  writeBytes(at("victim"), "victim");
  EXPECT_TRUE(save(at("test.wmv"), "movie", kOwn));
  EXPECT_EQ(readBytes(at("test.wmv")), "movie");
  EXPECT_TRUE(save(at("test.wmv"), "second", kOwn));
  EXPECT_EQ(readBytes(at("test.wmv")), "second");
  EXPECT_EQ(entries(), (std::vector<std::string>{"test.wmv", "victim"}));

  fs::remove(at("test.wmv"));
  fs::create_symlink(at("victim"), at("test.wmv"));
  writeBytes(at("test-000.wmv"), "someone's");
  EXPECT_FALSE(save(at("test.wmv"), "dropped", kOwn));
  EXPECT_EQ(why, Platform::eReplace::taken);
  {
    Platform::cFileSave made(at("test.wmv").c_str(), kOwn);
    writeBytes(made.path(), "kept");
    EXPECT_EQ(made.finish(), Platform::eReplace::taken);
    EXPECT_EQ(made.keepBeside(), at("test-001.wmv"));
  }
  EXPECT_EQ(readBytes(at("victim")), "victim");
  EXPECT_TRUE(isLink("test.wmv"));
  EXPECT_EQ(readBytes(at("test-000.wmv")), "someone's");
  EXPECT_EQ(readBytes(at("test-001.wmv")), "kept");
  EXPECT_EQ(entries(), (std::vector<std::string>{"test-000.wmv", "test-001.wmv", "test.wmv", "victim"}));
}

}  // namespace
}  // namespace Tarnwick::Util
