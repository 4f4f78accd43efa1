#include "platform/system/stack.h"

#include <pthread.h>

#include <cstdint>
#include <exception>

namespace Tarnwick::Platform {

namespace {

// The lowest address of the calling thread's stack, asked for once per
// thread (the main thread's reaches as far as its size limit lets it grow).
thread_local uintptr_t stackLow = 0;

uintptr_t stackLowFind() noexcept {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 1;
  void* address = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &address, &size) == 0;
  pthread_attr_destroy(&attr);
  return known ? reinterpret_cast<uintptr_t>(address) : 1;
}

struct tRun {
  const std::function<void()>* body;
  std::exception_ptr failure;
};

void* runBody(void* argument) {
  auto* run = static_cast<tRun*>(argument);
  try {
    (*run->body)();
  } catch (...) {
    run->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

size_t stackRemaining() noexcept {
  if (!stackLow) stackLow = stackLowFind();
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here > stackLow ? size_t(here - stackLow) : 0;
}

bool stackRun(size_t size, const std::function<void()>& body) {
  tRun run{&body, nullptr};
  pthread_attr_t attr;
  int error = pthread_attr_init(&attr);
  if (error == 0) {
    error = pthread_attr_setstacksize(&attr, size);
    pthread_t thread;
    if (error == 0) error = pthread_create(&thread, &attr, &runBody, &run);
    pthread_attr_destroy(&attr);
    if (error == 0) error = pthread_join(thread, nullptr);
  }
  if (error != 0) return false;
  if (run.failure) std::rethrow_exception(run.failure);
  return true;
}

}  // namespace Tarnwick::Platform
