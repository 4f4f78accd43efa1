// Records what this test program writes to the debugger output.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/system/debug_output.h"

namespace TarnwickTest {

// Collects the debugger output's texts, in order of arrival, while the object lives. The
// constructor installs a static hook with the object as its user pointer, and the hook appends
// under the mutex that the readers also take.
class cDebugCapture {
 public:
  cDebugCapture() { previous_ = Tarnwick::Platform::debugOutputHookSet(&hook, this); }
  ~cDebugCapture() { Tarnwick::Platform::debugOutputHookSet(previous_, nullptr); }
  cDebugCapture(const cDebugCapture&) = delete;
  cDebugCapture& operator=(const cDebugCapture&) = delete;

  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  // Must not hold mutex_ here: texts() locks it, and a std::mutex is not recursive.
  std::string joined() {
    std::string all;
    for (auto& t : texts()) all += t;
    return all;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
  }

 private:
  static void hook(const char* text, void* user) {
    auto* self = static_cast<cDebugCapture*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->texts_.push_back(text);
  }
  std::mutex mutex_;
  std::vector<std::string> texts_;
  Tarnwick::Platform::tDebugOutputHook previous_;
};

}  // namespace TarnwickTest
