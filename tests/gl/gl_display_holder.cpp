// Starts the private X server of glDisplay (as the nocomposite entries do,
// with TW_GL_XVFB_ARGS set) and a shell that leaves a command running in
// the background, prints the server's display and the command's process id
// on a line each, and holds both until standard input ends, then exits.
// The process tests check that both go with this program however it ends.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/gl/gl_test_support.h"
#include "tests/support/child_process.h"

int main() {
  // Aborted by the tests: no core file.
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  std::string error;
  const std::string display = Tarnwick::Test::glDisplay(error);
  if (display.empty()) {
    std::fprintf(stderr, "no display: %s\n", error.c_str());
    return 1;
  }
  Tarnwick::Test::cChild shell;
  shell.toUs(1);
  if (!shell.start({"/bin/sh", "-c", "sleep 100000 & echo $!; wait"}, &error)) {
    std::fprintf(stderr, "no shell: %s\n", error.c_str());
    return 1;
  }
  std::string background;
  char c;
  while (read(shell.output(), &c, 1) == 1 && c != '\n') background += c;
  std::printf("%s\n%s\n", display.c_str(), background.c_str());
  std::fflush(stdout);
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}
