// Process facilities: the id, the environment, a per-image random number and
// a checked read of memory whose address came from outside this module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarnwick::Platform {

uint32_t processId() noexcept;
// The kernel's id of the calling thread, as log lines print it.
uint32_t threadId() noexcept;

// Reads an environment variable into `value`; false when it does not exist.
bool environmentGet(const char* name, std::string& value);
// Sets (overwrites) a variable; a null value removes it. False on failure.
bool environmentSet(const char* name, const char* value) noexcept;

// The product's folder in one of the user's base folders, ending in '/':
// the folder the XDG variable names when it is an absolute path, else the
// home folder ($HOME, else the password database's, else /tmp) followed by
// `homeFallback` (".config", ".local/share"), then "/Tarnwick/".
std::string userProductFolder(const char* xdgVariable, const char* homeFallback);

// 64 random bits from the kernel (never 0), for values that must differ
// between program images even when the process id is the same, as it is
// across exec.
uint64_t randomCookie() noexcept;

// Copies `size` bytes from `address` into `out` only when the whole range is
// mapped and readable in this process; false (and nothing read) otherwise.
// Never faults, whatever the address.
bool memoryReadChecked(const void* address, void* out, size_t size) noexcept;

// What bounds the memory this process may take: the machine's memory, the
// limit of its memory control group (cgroup v2 "memory.max" or v1
// "memory.limit_in_bytes" of the group /proc/self/cgroup names, and of the
// groups above it) and its address-space limit (RLIMIT_AS). Each is
// UINT64_MAX where none is set or it cannot be read.
struct tMemoryLimits {
  uint64_t machine = UINT64_MAX;
  uint64_t group = UINT64_MAX;
  uint64_t addressSpace = UINT64_MAX;
};
tMemoryLimits memoryLimits();

// What the process holds now: the address space it has mapped and the
// part of it resident in memory (bytes); 0 where it cannot be read.
struct tMemoryInUse {
  uint64_t addressSpace = 0;
  uint64_t resident = 0;
};
tMemoryInUse memoryInUse() noexcept;

// Gives the pages of the heap that hold nothing back to the system
// (malloc_trim), after much was freed.
void heapReturn() noexcept;

}  // namespace Tarnwick::Platform
