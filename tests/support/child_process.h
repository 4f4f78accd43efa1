// The programs and forked children the tests start, each tied to the test's
// process: it ends when that process ends, however it ends (a return, a
// failed assertion, a crash, SIGKILL at a timeout).
//
// A program (cChild) runs in a process group of its own, so that what it
// starts in turn (the commands of a shell, the helpers of a server) ends
// with it:
// - the program itself gets SIGKILL when the thread that started it ends
//   (PR_SET_PDEATHSIG follows the starting thread, not its process: start
//   children from a thread that outlives them, as a test's own thread does);
// - a watcher process holds one end of a socket pair whose other end only
//   the test process holds; when that process goes, however it goes, the
//   socket ends and the watcher kills the program's whole group;
// - when the program ends by itself, wait() kills what it left in its group.
// Nothing here waits for a time: a program that does not end holds its
// caller until the test's timeout, which then ends it as above.
//
// At a test's timeout ctest stops and kills the test process and each
// process it finds below it by parent in /proc, depth first; it does not
// kill the test's process group. A command that a shell left in the
// background is below the test process no more once the shell has ended,
// so the walk misses it, while a watcher forked from the test process
// would be killed by the walk before the test process goes. So the watcher
// is forked twice, from a session of its own: no test process is above it
// and no group or session killed with one holds it, so it outlives the
// walk and ends the group once the test process is gone. Being no child of
// ours, it is not waited for: finish() shuts our end of the socket and
// reads it until the watcher's end closes, as the watcher ends.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace Tarnwick::Test {

// In a forked child: SIGKILL when the parent's forking thread ends; false
// when the parent has already gone. A change of user id clears the setting,
// so a child that changes it ties itself again. Async-signal-safe.
inline bool tieToParent(pid_t parent) {
  return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
}

// fork() for a child that runs the test's own code and leaves with _exit:
// the child (0 returned) is tied to this process.
inline pid_t forkTied() {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0 && !tieToParent(parent)) ::_exit(127);
  return pid;
}

// The program's path: `name` itself when it holds a '/', else the first
// executable of that name on PATH; empty when there is none.
inline std::string programFind(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  const std::string paths = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= paths.size();) {
    size_t end = paths.find(':', at);
    if (end == std::string::npos) end = paths.size();
    const std::string candidate = paths.substr(at, end - at) + "/" + name;
    if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

class cChild {
 public:
  cChild() = default;
  ~cChild() {
    if (pid_ > 0) stop(SIGKILL);
    if (output_ >= 0) ::close(output_);
  }
  cChild(const cChild&) = delete;
  cChild& operator=(const cChild&) = delete;

  // Before start: the child's descriptor `fd` opened on the file at `path`
  // for writing (created, emptied; "/dev/null" too).
  cChild& toFile(int fd, std::string path) {
    streams_.push_back({fd, -1, std::move(path)});
    return *this;
  }
  // Before start: the child's descriptor `fd` as a pipe to us; output()
  // gives its read end, readAll() what came through it.
  cChild& toUs(int fd) {
    streams_.push_back({fd, -1, {}, true});
    return *this;
  }
  // Before start: our descriptor `source` as the child's `fd`.
  cChild& pass(int fd, int source) {
    streams_.push_back({fd, source, {}});
    return *this;
  }

  // Starts argv[0] (found on PATH when it holds no '/') with the arguments
  // and this process's environment. False, with `error` set when given,
  // when it could not be started.
  bool start(const std::vector<std::string>& args, std::string* error = nullptr) {
    auto failed = [&](const std::string& why) {
      if (error) *error = why;
      return false;
    };
    if (pid_ > 0 || args.empty()) return failed("nothing to start");
    std::vector<sStream> streams = std::move(streams_);  // for this start only
    streams_.clear();
    const std::string path = programFind(args[0]);
    if (path.empty()) return failed(args[0] + " is not found on PATH");
    // Everything the child uses is made before the fork: after it the
    // child calls only async-signal-safe functions.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int toUs[2] = {-1, -1}, report[2], watch[2];
    for (sStream& s : streams)
      if (s.toUs && toUs[0] < 0 && ::pipe2(toUs, O_CLOEXEC) != 0) return failed("no pipe");
    if (::pipe2(report, O_CLOEXEC) != 0) return failed("no pipe");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, watch) != 0) {
      closeAll({report[0], report[1], toUs[0], toUs[1]});
      return failed("no socket pair");
    }

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
      closeAll({report[0], report[1], watch[0], watch[1], toUs[0], toUs[1]});
      return failed("fork failed");
    }
    if (pid == 0) {
      ::setpgid(0, 0);
      if (!tieToParent(parent)) ::_exit(127);
      // The report's end out of the way of the targets too.
      report[1] = ::fcntl(report[1], F_DUPFD_CLOEXEC, 64);
      // Every source first out of the way of every target.
      int sources[16];
      const size_t count = streams.size() < 16 ? streams.size() : 16;
      for (size_t i = 0; i < count; ++i) {
        const sStream& s = streams[i];
        sources[i] = s.toUs ? toUs[1]
                     : s.source >= 0 ? s.source
                                     : ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (sources[i] < 0) childFail(report[1]);
        sources[i] = ::fcntl(sources[i], F_DUPFD_CLOEXEC, 64);
        if (sources[i] < 0) childFail(report[1]);
      }
      for (size_t i = 0; i < count; ++i)
        if (::dup2(sources[i], streams[i].fd) < 0) childFail(report[1]);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGPIPE, SIG_DFL);
      ::execve(path.c_str(), argv.data(), environ);
      childFail(report[1]);
    }
    ::setpgid(pid, pid);  // as the child does, whichever runs first
    ::close(report[1]);
    if (toUs[1] >= 0) ::close(toUs[1]);
    output_ = toUs[0];
    int code = 0;
    ssize_t got;
    while ((got = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    pid_ = pid;
    if (got > 0) {
      stop(SIGKILL);
      return failed("cannot start " + path + ": " + std::strerror(code));
    }

    // The watcher, forked twice from a session of its own: its socket
    // ends when this process goes, or when finish() shuts our end.
    const pid_t starter = ::fork();
    if (starter == 0) {
      ::setsid();
      const pid_t watcher = ::fork();
      if (watcher != 0) ::_exit(watcher > 0 ? 0 : 1);
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2}) ::sigaction(s, &ignore, nullptr);
      if (::dup2(watch[1], 3) < 0) ::kill(-pid, SIGKILL), ::_exit(1);
      ::close_range(4, ~0U, 0);
      const int null = ::open("/dev/null", O_RDWR);
      for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
      if (null > 3) ::close(null);
      char c;
      while (::read(3, &c, 1) < 0 && errno == EINTR) {
      }
      ::kill(-pid, SIGKILL);
      ::_exit(0);
    }
    ::close(watch[1]);
    watch_ = watch[0];
    int started = 0;
    if (starter > 0)
      while (::waitpid(starter, &started, 0) < 0 && errno == EINTR) {
      }
    if (starter < 0 || !WIFEXITED(started) || WEXITSTATUS(started) != 0) {
      stop(SIGKILL);
      return failed("fork failed");
    }
    return true;
  }

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  // The read end of the pipe asked for with toUs; -1 when none.
  int output() const { return output_; }

  // Everything the child sends through the pipe asked for with toUs, to its
  // end.
  std::string readAll() {
    std::string text;
    if (output_ < 0) return text;
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      text.append(buffer, size_t(got));
    }
    ::close(output_);
    output_ = -1;
    return text;
  }

  // Whether the program has ended, without waiting; when it has, its wait
  // status goes to `status` and what it left in its group is ended.
  bool ended(int* status = nullptr) {
    if (pid_ <= 0) return true;
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return false;
    const int s = finish();
    if (status) *status = s;
    return true;
  }

  // Waits for the program to end; its wait status (-1 when none ran).
  int wait() {
    if (pid_ <= 0) return -1;
    siginfo_t info{};
    while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    return finish();
  }

  // Sends `signal` to the program (SIGKILL: to its whole group) and waits
  // for it; its wait status.
  int stop(int signal = SIGTERM) {
    if (pid_ <= 0) return -1;
    ::kill(signal == SIGKILL ? -pid_ : pid_, signal);
    return wait();
  }

 private:
  struct sStream {
    int fd;
    int source;
    std::string path;
    bool toUs = false;
  };

  [[noreturn]] static void childFail(int report) {
    const int code = errno;
    (void)!::write(report, &code, sizeof code);
    ::_exit(127);
  }
  static void closeAll(std::initializer_list<int> fds) {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }

  // The program has ended and, unreaped, still holds its pid and so the
  // group's id: what is left of the group goes, then the watcher (which
  // ends the group once more: its end of the socket closes as it goes),
  // then the program is reaped.
  int finish() {
    ::kill(-pid_, SIGKILL);
    if (watch_ >= 0) {
      ::shutdown(watch_, SHUT_WR);
      char c;
      while (::read(watch_, &c, 1) < 0 && errno == EINTR) {
      }
      ::close(watch_);
    }
    watch_ = -1;
    int status = -1;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

  std::vector<sStream> streams_;
  pid_t pid_ = -1;
  int watch_ = -1, output_ = -1;
};

}  // namespace Tarnwick::Test
