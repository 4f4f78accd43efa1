// Dense instance ids per class.
//
// Each class T that derives from cInstanceId<T> numbers its live objects with
// small integers, so that per-object arrays (index slots, render-pass
// tables) stay short. A new object takes the oldest released id, else the
// next unused one; a destroyed object's id joins the back of the queue, so
// an id is reused only after every id released before it.
//
// The counter and queue are per module and are used on one thread (the
// user-interface thread that creates and destroys scene objects).
#pragma once

#include <cstdint>
#include <deque>

namespace Tarnwick::Util {

template <class T>
class cInstanceId {
 public:
  cInstanceId() noexcept : id_(take()) {}
  // A copy is a new object with an id of its own.
  cInstanceId(const cInstanceId&) noexcept : id_(take()) {}
  cInstanceId& operator=(const cInstanceId&) noexcept { return *this; }
  ~cInstanceId() { pool().released.push_back(id_); }

  int32_t id() const noexcept { return id_; }

  // How many ids have ever been handed out: every id lies below it.
  static int32_t issued() noexcept { return pool().next; }

  // The next id a new object would take (for tests and diagnostics).
  static int32_t peek() noexcept {
    const tPool& p = pool();
    return p.released.empty() ? p.next : p.released.front();
  }
  // How many ids were ever issued: the next never-used id.
  static int32_t issuedCount() noexcept { return pool().next; }

 private:
  struct tPool {
    int32_t next = 0;
    std::deque<int32_t> released;
  };
  static tPool& pool() noexcept {
    static tPool p;
    return p;
  }
  static int32_t take() noexcept {
    tPool& p = pool();
    if (p.released.empty()) return p.next++;
    const int32_t id = p.released.front();
    p.released.pop_front();
    return id;
  }

  int32_t id_;
};

}  // namespace Tarnwick::Util
