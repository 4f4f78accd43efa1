// The private X server that glDisplay starts for the nocomposite entries,
// and a command that a shell leaves running in the background, go with the
// process that started them, however that process ends: a small program
// (gl_display_holder.cpp) starts both and says so, and is then killed,
// aborted or let exit.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/xvfb.h"

namespace Tarnwick::Test {
namespace {

// A process as /proc/PID/stat shows it.
struct tProcess {
  pid_t pid = 0, parent = 0;
  std::string name;
  char state = 0;
  unsigned long long start = 0;  // since boot, in clock ticks: tells a reused pid apart
};

bool processRead(pid_t pid, tProcess& out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  const size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  out.pid = pid;
  out.name = text.substr(open + 1, close - open - 1);
  std::istringstream fields(text.substr(close + 2));
  fields >> out.state >> out.parent;
  std::string skipped;
  for (int field = 5; field < 22; ++field) fields >> skipped;  // fields 5 to 21
  fields >> out.start;
  return bool(fields);
}

// The processes named `name` whose parent is `parent`.
std::vector<tProcess> childrenNamed(pid_t parent, const std::string& name) {
  std::vector<tProcess> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    tProcess p;
    if (processRead(pid_t(std::stoi(pid)), p) && p.parent == parent && p.name == name) found.push_back(p);
  }
  return found;
}

// Whether the process has ended (gone, or a zombie that nobody reaps).
bool ended(const tProcess& p) {
  tProcess now;
  return !processRead(p.pid, now) || now.start != p.start || now.state == 'Z' || now.state == 'X';
}

// Waits for the process to end; false when it is still running after half
// a minute, far more than a server needs to end.
bool endsSoon(const tProcess& p) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ended(p)) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A line from the descriptor, without its newline; what came before the
// end when there is no newline.
std::string lineRead(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

TEST(GLDisplayServer, EndsWithTheProcessThatStartedIt) {
  if (cXvfb::binary().empty()) GTEST_SKIP() << "Xvfb is not installed";
  const struct {
    const char* how;
    int signal;  // 0: the program exits by itself
  } cases[] = {{"killed", SIGKILL}, {"aborted", SIGABRT}, {"exited", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    cChild holder;
    holder.toUs(1).pass(0, input[0]);
    std::string error;
    const bool started =
        holder.start({"env", "TW_GL_XVFB_ARGS=-extension Composite", TW_GL_DISPLAY_HOLDER}, &error);
    close(input[0]);
    if (!started) close(input[1]);
    ASSERT_TRUE(started) << error;
    const std::string display = lineRead(holder.output());
    ASSERT_EQ(display.rfind(':', 0), 0u) << "the holder told no display: '" << display << "'";
    const std::vector<tProcess> servers = childrenNamed(holder.pid(), "Xvfb");
    ASSERT_EQ(servers.size(), 1u);
    tProcess background;
    const std::string backgroundPid = lineRead(holder.output());
    // The shell's child bears the shell's name until it has started the
    // command.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (processRead(pid_t(std::atoi(backgroundPid.c_str())), background) && background.name != "sleep" &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(background.name, "sleep") << backgroundPid;

    if (c.signal) kill(holder.pid(), c.signal);
    close(input[1]);
    // The holder's end, seen without reaping it: reaping through cChild
    // would end what is left of the holder's process group, which is for
    // the holder to see to here.
    siginfo_t info{};
    while (waitid(P_PID, id_t(holder.pid()), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    for (const tProcess& p : {servers[0], background}) {
      const bool gone = endsSoon(p);
      EXPECT_TRUE(gone) << p.name << " " << p.pid << " outlived its test process (display " << display << ")";
      if (!gone) kill(p.pid, SIGKILL);
    }
    const int status = holder.wait();
    if (c.signal)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace
}  // namespace Tarnwick::Test
