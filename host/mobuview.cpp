// mobuview: the host program that embeds the viewer control.
//
// It loads libmobuControl.so at run time, the way a container loads the
// control: only the copy beside the program or in the install folder
// (../lib from the program's folder), never one the library search path
// happens to find.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kUsage =
    "Usage: mobuview [--help]\n"
    "Loads the viewer control, libmobuControl.so, from the program's folder or\n"
    "from ../lib beside it, and prints the control's build information.\n"
    "Set TARNWICK_DEBUG_OUTPUT=1 to see the engine's debugger output on\n"
    "standard error.\n";

std::string exeFolder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  path[n] = 0;
  std::string s(path);
  return s.substr(0, s.rfind('/') + 1);
}

// Each failed attempt is told with its own reason: a library that is there
// but lacks a dependency must not read as a missing library.
void* openControl() {
  const std::string folder = exeFolder();
  std::string reasons;
  for (const char* rel : {"libmobuControl.so", "../lib/libmobuControl.so"}) {
    const std::string path = folder + rel;
    if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
    const char* why = dlerror();
    reasons += std::string("  ") + (why ? why : path + ": cannot be loaded") + "\n";
  }
  std::fprintf(stderr, "mobuview: cannot load libmobuControl.so:\n%s", reasons.c_str());
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "mobuview: unknown %s '%s' (see mobuview --help)\n", argv[i][0] == '-' ? "option" : "argument",
                 argv[i]);
    return 2;
  }

  void* control = openControl();
  if (!control) return 1;
  using tBuildInfo = const char* (*)();
  auto buildInfo = reinterpret_cast<tBuildInfo>(dlsym(control, "Tarnwick_ControlBuildInfo"));
  if (!buildInfo) {
    std::fprintf(stderr, "mobuview: libmobuControl.so has no entry point Tarnwick_ControlBuildInfo\n");
    return 1;
  }
  std::printf("%s\n", buildInfo());
  // The control stays loaded until the process ends: the process-wide
  // object table it publishes outlives any one module.
  return 0;
}
