#include "platform/system/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/system/text_visible.h"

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
  // What reaches standard error (and what a hook sees in its place) shows
  // control characters as '?'. Most texts hold none and go as they are.
  std::string shown;
  const size_t size = std::strlen(text);
  if (textHasControls(text, size)) {
    try {
      shown.reserve(size);
      textVisibleAppend(shown, text, size);
    } catch (...) {
      return;  // no memory for the visible form: the raw one is not written
    }
    text = shown.c_str();
  }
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
