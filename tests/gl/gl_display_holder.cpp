// Starts the private X server of glDisplay (as the nocomposite entries do,
// with TW_GL_XVFB_ARGS set), prints its display on standard output and
// holds it until standard input ends, then exits. The process tests check
// that the server goes with this program however it ends.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/gl/gl_test_support.h"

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
  std::printf("%s\n", display.c_str());
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}
