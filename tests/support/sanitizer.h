#pragma once

// TW_ASAN is 1 in a build under AddressSanitizer, from either compiler,
// and 0 otherwise. Its allocator answers a failed allocation by ending the
// process, and its shadow memory changes what a process maps and holds, so
// tests that limit the address space or read the heap ask for it.
#if defined(__SANITIZE_ADDRESS__)
#define TW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_ASAN 1
#endif
#endif
#ifndef TW_ASAN
#define TW_ASAN 0
#endif
