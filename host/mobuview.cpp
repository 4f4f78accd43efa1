// mobuview: the host program that embeds the viewer control.
//
// It loads libmobuControl.so at run time, the way a container loads the
// control, from the folder beside its own (../lib) or its own folder.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string exeFolder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  path[n] = 0;
  std::string s(path);
  return s.substr(0, s.rfind('/') + 1);
}

void* openControl() {
  const std::string folder = exeFolder();
  for (const char* rel : {"../lib/libmobuControl.so", "libmobuControl.so"}) {
    if (void* h = dlopen((folder + rel).c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
  }
  return dlopen("libmobuControl.so", RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

int main() {
  void* control = openControl();
  if (!control) {
    std::fprintf(stderr, "mobuview: cannot load libmobuControl.so: %s\n", dlerror());
    return 1;
  }
  using tBuildInfo = const char* (*)();
  auto buildInfo = reinterpret_cast<tBuildInfo>(dlsym(control, "Tarnwick_ControlBuildInfo"));
  if (!buildInfo) {
    std::fprintf(stderr, "mobuview: libmobuControl.so has no entry point Tarnwick_ControlBuildInfo\n");
    dlclose(control);
    return 1;
  }
  std::printf("%s\n", buildInfo());
  dlclose(control);
  return 0;
}
