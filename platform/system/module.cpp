#include "platform/system/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>

namespace Tarnwick::Platform {

tModule moduleOf(const void* address) noexcept {
  if (!address) return nullptr;
  Dl_info info{};
  if (!dladdr(address, &info)) return nullptr;
  return info.dli_fbase;
}

std::string moduleFileName(tModule module) {
  if (!module) return {};
  Dl_info info{};
  if (!dladdr(module, &info)) return {};

  // The loader names the main program by its argv[0], which may be bare or
  // relative to a directory we have since left; the kernel knows better.
  auto entry = reinterpret_cast<const void*>(getauxval(AT_ENTRY));
  if (entry && moduleOf(entry) == info.dli_fbase) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      exe[n] = 0;
      return std::string(exe);
    }
  }
  if (!info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved)) return std::string(resolved);
  return std::string(info.dli_fname);
}

tLibrary libraryOpen(const char* fileName) noexcept {
  if (!fileName || !*fileName) return nullptr;
  return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(tLibrary library, const char* name) noexcept {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

bool libraryClose(tLibrary library) noexcept { return library && dlclose(library) == 0; }

void libraryPin(const void* address) noexcept {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname) return;
  // Already loaded (it is what the address lies in): this only marks it.
  if (void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

}  // namespace Tarnwick::Platform
