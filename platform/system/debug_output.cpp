#include "platform/system/debug_output.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace Tarnwick::Platform {

namespace {
std::mutex hookLock;
tDebugOutputHook hook_ = nullptr;
void* hookUser_ = nullptr;
}  // namespace

void debugOutput(const char* text) noexcept {
  if (!text) return;
  std::lock_guard<std::mutex> lock(hookLock);
  if (hook_) {
    hook_(text, hookUser_);
    return;
  }
  std::fputs(text, stderr);
}

tDebugOutputHook debugOutputHookSet(tDebugOutputHook hook, void* user) noexcept {
  std::lock_guard<std::mutex> lock(hookLock);
  tDebugOutputHook previous = hook_;
  hook_ = hook;
  hookUser_ = user;
  return previous;
}

}  // namespace Tarnwick::Platform
