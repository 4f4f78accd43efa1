#include "platform/system/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Tarnwick::Platform {

namespace {
std::mutex hookLock;
tDebugOutputHook hook_ = nullptr;
void* hookUser_ = nullptr;

// Without a debugger attached the debugger output goes nowhere; the user
// asks for it on standard error with TARNWICK_DEBUG_OUTPUT=1.
bool wanted() {
  const char* value = std::getenv(kDebugOutputVariable);
  return value && *value && std::strcmp(value, "0") != 0;
}
}  // namespace

void debugOutput(const char* text) noexcept {
  if (!text) return;
  std::lock_guard<std::mutex> lock(hookLock);
  if (hook_) {
    hook_(text, hookUser_);
    return;
  }
  if (wanted()) std::fputs(text, stderr);
}

tDebugOutputHook debugOutputHookSet(tDebugOutputHook hook, void* user) noexcept {
  std::lock_guard<std::mutex> lock(hookLock);
  tDebugOutputHook previous = hook_;
  hook_ = hook;
  hookUser_ = user;
  return previous;
}

}  // namespace Tarnwick::Platform
