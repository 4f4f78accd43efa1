// A window without a windowing system: tests and headless runs script its
// messages.
#pragma once

#include <deque>

#include "platform/window/window.h"

namespace Tarnwick::Platform {

class cWindowHeadless final : public cWindow {
 public:
  cWindowHeadless();

  // Queues a message for the next pump().
  void post(const cWindowMessage& message) { queue_.push_back(message); }
  // Dispatches a message at once and returns the procedure's result.
  intptr_t send(const cWindowMessage& message) { return dispatch(message); }

  int pump(int timeoutMs) override;
  uintptr_t nativeHandle() const override { return handle_; }

 private:
  std::deque<cWindowMessage> queue_;
  uintptr_t handle_;
};

}  // namespace Tarnwick::Platform
