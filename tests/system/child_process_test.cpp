// What a test's program starts through cChild ends with the test's process
// when ctest ends that process at its timeout. ctest runs a CTest file made
// here whose one test, the hanging one below, starts a shell that leaves a
// command in the background and ends, then hangs until its short timeout.
// Every process of that run carries a mark of its own in its environment,
// so that what outlives the run is found in /proc, and nothing else is.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;

// Run by ctest below, never by the suite itself: a shell that leaves a
// command running in the background and ends, as a server's start script
// does. Once the shell has ended (left unreaped, as a test that hangs
// leaves it), the file TW_TIE_READY says so, and the test hangs.
TEST(TestTie, DISABLED_HangsWithACommandInTheBackground) {
  const char* ready = std::getenv("TW_TIE_READY");
  ASSERT_TRUE(ready);
  cChild shell;
  ASSERT_TRUE(shell.start({"sh", "-c", "sleep 293 & exit 0"}));
  siginfo_t info{};
  while (waitid(P_PID, id_t(shell.pid()), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::ofstream(ready) << shell.pid() << "\n";
  for (;;) pause();
}

// The processes whose environment holds `entry`; a process of another user
// cannot be read, and a zombie has no environment left.
std::vector<pid_t> processesWith(const std::string& entry) {
  std::vector<pid_t> found;
  for (const auto& process : fs::directory_iterator("/proc")) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(process.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(in, variable, '\0');) {
      if (variable == entry) {
        found.push_back(pid_t(std::stoi(pid)));
        break;
      }
    }
  }
  return found;
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(TestTie, HoldsWhenCTestEndsATestAtItsTimeout) {
  char pattern[] = "/tmp/tw_tie_XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const fs::path dir(pattern);
  std::string uuid;
  std::getline(std::ifstream("/proc/sys/kernel/random/uuid"), uuid);
  ASSERT_FALSE(uuid.empty());
  const std::string mark = "TW_TIE_MARK=" + uuid;
  const fs::path ready = dir / "ready";
  std::ofstream(dir / "CTestTestfile.cmake")
      << "add_test(hang \"" << fs::read_symlink("/proc/self/exe").string()
      << "\" \"--gtest_filter=TestTie.DISABLED_HangsWithACommandInTheBackground\" "
         "\"--gtest_also_run_disabled_tests\")\n"
      << "set_tests_properties(hang PROPERTIES TIMEOUT \"5\")\n";

  cChild ctest;
  ctest.toFile(1, (dir / "ctest.log").string()).toFile(2, "/dev/null");
  std::string error;
  ASSERT_TRUE(
      ctest.start({"env", mark, "TW_TIE_READY=" + ready.string(), TW_CTEST, "--test-dir", dir.string()}, &error))
      << error;
  // ctest's end, seen without reaping it: reaping through cChild would end
  // what is left of its process group, which is for the tie to see to.
  siginfo_t info{};
  while (waitid(P_PID, id_t(ctest.pid()), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  const std::string log = readAll(dir / "ctest.log");
  EXPECT_NE(log.find("Timeout"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(ready)) << "the test had not left its command in the background by its timeout\n" << log;

  // The watcher ends what is left as soon as the test's process is gone;
  // half a minute is far more than it needs.
  std::vector<pid_t> left = processesWith(mark);
  for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !left.empty() && std::chrono::steady_clock::now() < limit; left = processesWith(mark))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const pid_t pid : left) {
    std::string command = readAll("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    ADD_FAILURE() << "left running after ctest ended its test: " << pid << " " << command;
    kill(pid, SIGKILL);
  }
  ctest.wait();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace Tarnwick::Test
