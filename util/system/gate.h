// Gates: the locks that several threads share (the log's, the renderer's).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace Tarnwick::Util {

class cGate {
 public:
  virtual ~cGate() = default;
  // Waits up to timeoutMs milliseconds (negative waits without limit, 0 only
  // tries); true when the gate was taken.
  virtual bool lock(int timeoutMs) = 0;
  virtual void unlock() = 0;
};

// A recursive mutex with a time-out: the thread that holds it may lock it
// again and must unlock it as often. Unlocking from a thread that does not
// hold it is a reported programming error and changes nothing.
class cGateMutex : public cGate {
 public:
  // The name only labels the gate in diagnostics; gates are process-local.
  explicit cGateMutex(const char* name = nullptr);
  ~cGateMutex() override;
  cGateMutex(const cGateMutex&) = delete;
  cGateMutex& operator=(const cGateMutex&) = delete;

  bool lock(int timeoutMs) override;
  void unlock() override;

  // Diagnostics for tests and checks: whether the calling thread holds the
  // gate, how often, and how many threads are blocked in lock() right now.
  bool heldByCaller() const noexcept;
  int depth() const noexcept;
  int waiting() const noexcept { return waiting_.load(std::memory_order_acquire); }
  const std::string& name() const noexcept { return name_; }

 private:
  std::recursive_timed_mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // written only by the owner
  std::atomic<int> waiting_{0};
  std::string name_;
};

// Takes a gate for a scope; releases it at the end of the scope only when it
// was taken.
class cGateLock {
 public:
  explicit cGateLock(cGate* gate, int timeoutMs = -1);
  explicit cGateLock(cGate& gate, int timeoutMs = -1) : cGateLock(&gate, timeoutMs) {}
  cGateLock(const char* file, int line, cGate* gate, int timeoutMs = -1);
  ~cGateLock();
  cGateLock(const cGateLock&) = delete;
  cGateLock& operator=(const cGateLock&) = delete;

  bool locked() const noexcept { return locked_; }
  const char* file() const noexcept { return file_; }
  int line() const noexcept { return line_; }

 private:
  cGate* gate_;
  bool locked_;
  // Where the lock was taken, for a debugger; nothing prints them.
  const char* file_;
  int line_;
};

}  // namespace Tarnwick::Util
