// tw_tied PARENT PROGRAM [ARGUMENT...]: runs the program for a test that is
// not written in C++ (the Python checks, through tests/support/tied.py) as
// child_process.h runs a C++ test's children. This process ends with
// PARENT, the test's process id; the program, and whatever it starts, end
// with this process, however it ends (a signal that ends it ends them). Exits as the program did: with its status, or by its
// signal.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tw_tied PARENT PROGRAM [ARGUMENT...]\n");
    return 127;
  }
  if (!Tarnwick::Test::tieToParent(pid_t(std::atol(argv[1])))) return 127;
  Tarnwick::Test::cChild program;
  std::string error;
  if (!program.start(std::vector<std::string>(argv + 2, argv + argc), &error)) {
    std::fprintf(stderr, "tw_tied: %s\n", error.c_str());
    return 127;
  }
  const int status = program.wait();
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    std::signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
    return 128 + WTERMSIG(status);
  }
  return 127;
}
