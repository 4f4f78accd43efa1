#include "platform/system/process.h"

#include <fcntl.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace Tarnwick::Platform {

uint32_t processId() noexcept { return static_cast<uint32_t>(getpid()); }

uint32_t threadId() noexcept { return static_cast<uint32_t>(gettid()); }

std::string userProductFolder(const char* xdgVariable, const char* homeFallback) {
  const char* xdg = std::getenv(xdgVariable);
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/Tarnwick/";
  const char* home = std::getenv("HOME");
  std::string h = home && home[0] == '/' ? home : "";
  if (h.empty()) {
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
  }
  if (h.empty()) h = "/tmp";
  return h + "/" + homeFallback + "/Tarnwick/";
}

bool environmentGet(const char* name, std::string& value) {
  if (!name) return false;
  const char* v = std::getenv(name);
  if (!v) return false;
  value.assign(v);
  return true;
}

bool environmentSet(const char* name, const char* value) noexcept {
  if (!name || !*name) return false;
  if (!value) return unsetenv(name) == 0;
  return setenv(name, value, 1) == 0;
}

namespace {
uint64_t mix(uint64_t x) noexcept {
  // splitmix64 finaliser
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}
}  // namespace

uint64_t randomCookie() noexcept {
  uint64_t value = 0;
  size_t got = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  while (got < sizeof value) {
    ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (got < sizeof value) {
    // No kernel randomness: mix what differs between images (address-space
    // layout, time, process id).
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t seed = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 32);
    seed ^= reinterpret_cast<uintptr_t>(&value) ^ (static_cast<uint64_t>(getpid()) << 16);
    value = mix(seed);
  }
  return value ? value : 0x5457434f4f4b4945ull;
}

bool memoryReadChecked(const void* address, void* out, size_t size) noexcept {
  if (!out) return false;
  if (size == 0) return true;
  if (!address) return false;
  auto start = reinterpret_cast<uintptr_t>(address);
  if (start + size < start) return false;

  // process_vm_readv on our own process reports EFAULT for unmapped or
  // unreadable ranges instead of raising a fault.
  iovec local{out, size};
  iovec remote{const_cast<void*>(address), size};
  ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (n == static_cast<ssize_t>(size)) return true;
  if (n >= 0 || errno == EFAULT) return false;

  // The call is unavailable (ENOSYS, or EPERM under a strict sandbox): let
  // the kernel probe the range by writing it into a pipe, which also answers
  // EFAULT rather than faulting.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < size) {
    size_t chunk = size - done < 4096 ? size - done : 4096;
    ssize_t w = write(fds[1], reinterpret_cast<const char*>(address) + done, chunk);
    if (w <= 0) {
      ok = false;
      break;
    }
    ssize_t r = read(fds[0], static_cast<char*>(out) + done, static_cast<size_t>(w));
    if (r != w) ok = false;
    done += static_cast<size_t>(w);
  }
  close(fds[0]);
  close(fds[1]);
  return ok;
}

namespace {

// A limit in a control group's file: a number of bytes, or "max" (none).
// v1 says "none" with a number near 2^63.
uint64_t groupLimitRead(const std::string& file) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text) || text == "max") return UINT64_MAX;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (errno || end == text.c_str() || *end) return UINT64_MAX;
  return value >= (uint64_t(1) << 62) ? UINT64_MAX : uint64_t(value);
}

// The least limit of the group at `path` (below `root`) and of every group
// above it: a group is held to its parents' limits too.
uint64_t groupLimit(const std::string& root, std::string path, const char* file) {
  uint64_t least = UINT64_MAX;
  for (;;) {
    least = std::min(least, groupLimitRead(root + path + (path.empty() || path.back() != '/' ? "/" : "") + file));
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || path.size() <= 1) break;
    path.erase(slash == 0 ? 1 : slash);
  }
  return least;
}

}  // namespace

tMemoryLimits memoryLimits() {
  tMemoryLimits limits;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) limits.machine = uint64_t(pages) * uint64_t(pageSize);
  // Lines "hierarchy:controllers:path": "0::path" for v2, and one naming
  // "memory" among its controllers for v1.
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    const size_t first = line.find(':'), second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1), path = line.substr(second + 1);
    // v2 is mounted alone, or beside v1 as "unified".
    if (line.compare(0, first, "0") == 0 && controllers.empty())
      for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
        limits.group = std::min(limits.group, groupLimit(root, path, "memory.max"));
    std::stringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');)
      if (name == "memory")
        limits.group = std::min(limits.group, groupLimit("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes"));
  }
  struct rlimit space {};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) limits.addressSpace = space.rlim_cur;
  return limits;
}

tMemoryInUse memoryInUse() noexcept {
  // "size resident shared text lib data dt", in pages.
  tMemoryInUse inUse;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return inUse;
  unsigned long long size = 0, resident = 0;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (std::fscanf(statm, "%llu %llu", &size, &resident) == 2 && pageSize > 0) {
    inUse.addressSpace = uint64_t(size) * uint64_t(pageSize);
    inUse.resident = uint64_t(resident) * uint64_t(pageSize);
  }
  std::fclose(statm);
  return inUse;
}

void heapReturn() noexcept { malloc_trim(0); }

}  // namespace Tarnwick::Platform
