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
//
// The pool of a class is constant-initialised when its module loads, so it
// exists before any object can ask for an id and is destroyed only after
// everything the module made while running: the application singleton and
// the scene it may still hold at exit or unload give their ids back to a
// live pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarnwick::Util {

template <class T>
class cInstanceId {
 public:
  cInstanceId() noexcept : id_(take()) {}
  // A copy is a new object with an id of its own.
  cInstanceId(const cInstanceId&) noexcept : id_(take()) {}
  cInstanceId& operator=(const cInstanceId&) noexcept { return *this; }
  ~cInstanceId() { pool_.release(id_); }

  int32_t id() const noexcept { return id_; }

  // How many ids have ever been handed out: every id lies below it.
  static int32_t issued() noexcept { return pool_.next; }

  // The next id a new object would take (for tests and diagnostics).
  static int32_t peek() noexcept { return pool_.waiting() ? pool_.released[pool_.head] : pool_.next; }
  // How many ids were ever issued: the next never-used id.
  static int32_t issuedCount() noexcept { return pool_.next; }

 private:
  // A queue of released ids: those from `head` on wait, oldest first. The
  // front is only moved past; the spent part is dropped once it is half of
  // the storage, so each id is moved at most once on average.
  struct tPool {
    int32_t next = 0;
    size_t head = 0;
    std::vector<int32_t> released;

    bool waiting() const noexcept { return head < released.size(); }
    int32_t take() noexcept {
      if (!waiting()) return next++;
      const int32_t id = released[head++];
      if (head == released.size()) {
        released.clear();
        head = 0;
      } else if (head * 2 >= released.size()) {
        released.erase(released.begin(), released.begin() + std::ptrdiff_t(head));
        head = 0;
      }
      return id;
    }
    void release(int32_t id) noexcept { released.push_back(id); }
  };
  static int32_t take() noexcept { return pool_.take(); }

  static inline constinit tPool pool_{};

  int32_t id_;
};

}  // namespace Tarnwick::Util
