// Records what the program writes to the debugger output (and so what the
// log writes when no handler takes it) while the capture lives.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/debug_output.h"

namespace Tarnwick::Test {

class cDebugCapture {
 public:
  cDebugCapture() { previous_ = Platform::debugOutputHookSet(&hook, this); }
  ~cDebugCapture() { Platform::debugOutputHookSet(previous_, nullptr); }
  cDebugCapture(const cDebugCapture&) = delete;
  cDebugCapture& operator=(const cDebugCapture&) = delete;

  // Each text as it was written.
  std::vector<std::string> texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  // Everything written, in order.
  std::string text() const {
    std::string all;
    for (const std::string& t : texts()) all += t;
    return all;
  }
  bool has(const std::string& part) const { return text().find(part) != std::string::npos; }
  // How many times `part` stands in everything written.
  size_t count(const std::string& part) const {
    size_t n = 0;
    const std::string all = text();
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
    return n;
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
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  Platform::tDebugOutputHook previous_ = nullptr;
};

}  // namespace Tarnwick::Test
