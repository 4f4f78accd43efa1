#include "platform/system/stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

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

// A stack of our own: `size` usable bytes above an inaccessible guard.
struct tStack {
  uint8_t* mapping = nullptr;
  size_t size = 0;
};

// Bytes below each stack that no access may reach: a frame that runs past
// the bottom faults there rather than writing over other memory.
constexpr size_t kGuard = size_t(64) << 10;

// Stacks that ran work, kept for the next work that asks for one of the
// same size. The pages the work wrote stay mapped: deep work that comes again
// (every load of a deep scene) finds its stack ready, where a new thread's
// stack would be mapped afresh, faulted in page by page and unmapped again,
// at a cost that grows with the depth faster than the work itself. What the
// process keeps so is what its deepest nesting of work wrote, on at most
// kKept stacks.
class cStackCache {
 public:
  static constexpr size_t kKept = 16;

  tStack take(size_t size) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (size_t i = stacks_.size(); i-- > 0;) {
        if (stacks_[i].size != size) continue;
        const tStack found = stacks_[i];
        stacks_.erase(stacks_.begin() + ptrdiff_t(i));
        return found;
      }
    }
    void* mapping = mmap(nullptr, kGuard + size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return {};
    if (mprotect(mapping, kGuard, PROT_NONE) != 0) {
      munmap(mapping, kGuard + size);
      return {};
    }
    return {static_cast<uint8_t*>(mapping), size};
  }

  void give(const tStack& stack) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stacks_.size() < kKept) {
        stacks_.push_back(stack);
        return;
      }
    }
    munmap(stack.mapping, kGuard + stack.size);
  }

 private:
  std::mutex lock_;
  std::vector<tStack> stacks_;
};

// Never destroyed: work may run on a stack of its own while the process
// ends.
cStackCache& stackCache() {
  static cStackCache* const cache = new cStackCache;
  return *cache;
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
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  size = (size + page - 1) / page * page;
  const tStack stack = stackCache().take(size);
  if (!stack.mapping) return false;
  tRun run{&body, nullptr};
  pthread_attr_t attr;
  int error = pthread_attr_init(&attr);
  if (error == 0) {
    error = pthread_attr_setstack(&attr, stack.mapping + kGuard, stack.size);
    pthread_t thread;
    if (error == 0) error = pthread_create(&thread, &attr, &runBody, &run);
    pthread_attr_destroy(&attr);
    if (error == 0) error = pthread_join(thread, nullptr);
  }
  stackCache().give(stack);
  if (error != 0) return false;
  if (run.failure) std::rethrow_exception(run.failure);
  return true;
}

}  // namespace Tarnwick::Platform
