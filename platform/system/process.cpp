#include "platform/system/process.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

}  // namespace Tarnwick::Platform
