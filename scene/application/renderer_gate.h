// The renderer lock: a recursive mutex whose outermost entry makes the
// application's renderer current on the calling thread and whose last exit
// releases it, so that nested sections (a render inside an update, a
// window message inside a locked section) switch the renderer's thread
// binding once.
#pragma once

#include "util/system/gate.h"

namespace Tarnwick::Scene {

class cGateMutexRenderer : public Util::cGateMutex {
 public:
  // How often the outermost lock asks the renderer to become current, and
  // how long it waits between two refusals.
  static constexpr int kActivateAttempts = 20;
  static constexpr int kActivateRetryMs = 100;

  cGateMutexRenderer() = default;

  // Waits up to timeoutMs (negative: no limit) for the mutex. The outermost
  // entry then makes the singleton application's renderer current; when the
  // renderer still refuses after every attempt (a lost context), the entry
  // is undone, the mutex released and the answer is false, so that the
  // caller skips its frame instead of hanging.
  bool lock(int timeoutMs) override;
  // The last exit lets the renderer go before the mutex is released.
  void unlock() override;

  // Entries of the owning thread; 0 for any other thread.
  int count() const noexcept { return heldByCaller() ? count_ : 0; }

 private:
  int count_ = 0;  // written only by the thread that holds the mutex
};

}  // namespace Tarnwick::Scene
