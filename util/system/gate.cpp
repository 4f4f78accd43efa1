#include "util/system/gate.h"

#include <chrono>

#include "util/base/debug.h"

namespace Tarnwick::Util {

cGateMutex::cGateMutex(const char* name) : name_(name ? name : "") {}

cGateMutex::~cGateMutex() {
  // Destroying a held mutex is undefined; release what the caller still holds
  // and report it. A gate held by another thread at this point is a fault of
  // the owner's shutdown order that cannot be mended here.
  if (!TW_ASSERT(!heldByCaller())) {
    while (heldByCaller()) unlock();
  }
}

bool cGateMutex::lock(int timeoutMs) {
  bool taken;
  if (timeoutMs < 0) {
    waiting_.fetch_add(1, std::memory_order_acq_rel);
    mutex_.lock();
    waiting_.fetch_sub(1, std::memory_order_acq_rel);
    taken = true;
  } else if (timeoutMs == 0) {
    taken = mutex_.try_lock();
  } else {
    waiting_.fetch_add(1, std::memory_order_acq_rel);
    taken = mutex_.try_lock_for(std::chrono::milliseconds(timeoutMs));
    waiting_.fetch_sub(1, std::memory_order_acq_rel);
  }
  if (taken) {
    owner_.store(std::this_thread::get_id(), std::memory_order_release);
    ++depth_;
  }
  return taken;
}

void cGateMutex::unlock() {
  if (!TW_ASSERT(heldByCaller())) return;
  if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_release);
  mutex_.unlock();
}

bool cGateMutex::heldByCaller() const noexcept {
  return owner_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

int cGateMutex::depth() const noexcept { return heldByCaller() ? depth_ : 0; }

cGateLock::cGateLock(cGate* gate, int timeoutMs) : cGateLock(nullptr, 0, gate, timeoutMs) {}

cGateLock::cGateLock(const char* file, int line, cGate* gate, int timeoutMs)
    : gate_(gate), locked_(false), file_(file), line_(line) {
  if (TW_ASSERT(gate_)) locked_ = gate_->lock(timeoutMs);
}

cGateLock::~cGateLock() {
  if (locked_) gate_->unlock();
}

}  // namespace Tarnwick::Util
