// Intrusive reference counting: cRefCount, cRefPtr<T> and cAutoPtr<T>.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "util/base/debug.h"

namespace Tarnwick::Util {

// Base of every shared engine object. A new object has count 0 and may live
// that way (statics, members of other objects); the last release sets the
// count to -2 and calls destroy(), so references taken and dropped during
// destruction never bring it back to 0 and never destroy it twice.
//
// Destruction cascades (an object that goes releases what it holds), one
// level of the stack per object: a chain of objects however long must not
// end the stack. Past a fixed nesting on one thread, an object whose last
// reference goes is destroyed once the outermost destruction of the
// cascade has returned, still within the release that began it.
class cRefCount {
 public:
  cRefCount() noexcept = default;
  // A copy is a new object: it starts unowned.
  cRefCount(const cRefCount&) noexcept {}
  cRefCount& operator=(const cRefCount&) noexcept { return *this; }

  // What happens when the last reference goes. Objects that live inside
  // others or as statics override this with nothing.
  virtual void destroy() { delete this; }
  virtual ~cRefCount() = default;

  void addRef() const noexcept { count_.fetch_add(1, std::memory_order_relaxed); }

  void release() const {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      count_.store(-2, std::memory_order_relaxed);
      destroyLast(const_cast<cRefCount*>(this));
    }
  }

  void releaseNoDestroy() const noexcept { count_.fetch_sub(1, std::memory_order_relaxed); }

  int32_t count() const noexcept { return count_.load(std::memory_order_relaxed); }

  // Destroys at once what destructions on this thread have put off so far,
  // for a caller that must see every object that is going gone (its count
  // already lost) before it looks at what remains.
  static void destroyPending();

 private:
  // Calls destroy(), at once or, nested deep in other destructions, after
  // the outermost of them.
  static void destroyLast(cRefCount* object);

  mutable std::atomic<int32_t> count_{0};
};

// A pointer that owns one reference while it is not null. Exactly one
// pointer wide; every operation is inline and only the final release makes a
// virtual call.
template <class T>
class cRefPtr {
 public:
  using element_type = T;

  constexpr cRefPtr() noexcept = default;
  constexpr cRefPtr(std::nullptr_t) noexcept {}
  cRefPtr(T* p) noexcept : ptr_(p) {  // NOLINT: implicit like a raw pointer
    if (ptr_) ptr_->addRef();
  }
  cRefPtr(const cRefPtr& o) noexcept : ptr_(o.ptr_) {
    if (ptr_) ptr_->addRef();
  }
  cRefPtr(cRefPtr&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
  template <class U>
  cRefPtr(const cRefPtr<U>& o) noexcept : ptr_(o.get()) {  // NOLINT: derived to base
    if (ptr_) ptr_->addRef();
  }
  template <class U>
  cRefPtr(cRefPtr<U>&& o) noexcept : ptr_(o.detach()) {}  // NOLINT: derived to base
  ~cRefPtr() {
    if (ptr_) ptr_->release();
  }

  // The new object gains its reference before the old one loses its own, so
  // assigning a pointer to itself never destroys the object.
  cRefPtr& operator=(const cRefPtr& o) {
    reset(o.ptr_);
    return *this;
  }
  cRefPtr& operator=(cRefPtr&& o) noexcept {
    if (this != &o) {
      T* old = std::exchange(ptr_, std::exchange(o.ptr_, nullptr));
      if (old) old->release();
    }
    return *this;
  }
  cRefPtr& operator=(T* p) {
    reset(p);
    return *this;
  }
  template <class U>
  cRefPtr& operator=(const cRefPtr<U>& o) {
    reset(o.get());
    return *this;
  }

  void reset(T* p = nullptr) {
    if (p) p->addRef();
    T* old = std::exchange(ptr_, p);
    if (old) old->release();
  }

  // Gives up the reference without releasing it.
  [[nodiscard]] T* detach() noexcept { return std::exchange(ptr_, nullptr); }

  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  T& operator*() const noexcept { return *ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }
  bool operator!() const noexcept { return ptr_ == nullptr; }

  // The held object as a U, checked at run time; no reference is added.
  template <class U>
  U* dynamicCast() const noexcept {
    return dynamic_cast<U*>(ptr_);
  }

  template <class U>
  bool operator==(const cRefPtr<U>& o) const noexcept { return ptr_ == o.get(); }
  bool operator==(const T* p) const noexcept { return ptr_ == p; }
  bool operator==(std::nullptr_t) const noexcept { return ptr_ == nullptr; }

 private:
  T* ptr_ = nullptr;
};

// Single owner of a lazily created or exclusively owned object. Deletion goes
// through the virtual destructor whatever the object's reference count.
template <class T>
class cAutoPtr {
 public:
  cAutoPtr() noexcept = default;
  explicit cAutoPtr(T* p) noexcept : ptr_(p) {}
  cAutoPtr(const cAutoPtr&) = delete;
  cAutoPtr& operator=(const cAutoPtr&) = delete;
  cAutoPtr(cAutoPtr&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
  cAutoPtr& operator=(cAutoPtr&& o) noexcept {
    if (this != &o) reset(std::exchange(o.ptr_, nullptr));
    return *this;
  }
  ~cAutoPtr() { delete ptr_; }

  void reset(T* p = nullptr) noexcept {
    T* old = std::exchange(ptr_, p);
    delete old;
  }
  [[nodiscard]] T* detach() noexcept { return std::exchange(ptr_, nullptr); }

  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept {
    TW_ASSERT(ptr_);
    return ptr_;
  }
  T& operator*() const noexcept {
    TW_ASSERT(ptr_);
    return *ptr_;
  }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }
  bool operator!() const noexcept { return ptr_ == nullptr; }

 private:
  T* ptr_ = nullptr;
};

}  // namespace Tarnwick::Util
