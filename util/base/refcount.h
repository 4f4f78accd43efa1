// Intrusive reference counting: cRefCount, cRefPtr<T> and cAutoPtr<T>.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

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
//
// Loops of counted references are let go of by trial deletion, from the
// objects that may close them only: a release that leaves such an object
// held (marked by its type, loopsMayClose) enters it as a possible root of
// a loop, once, with a reference of its own; the roots are traced when the
// outermost destruction, firing, flush or other hold (cLoopsHold) on this
// thread ends, or at once outside any. A release that takes a count to 0
// frees as before and traces nothing. The tracing itself is the stream
// layer's (loopsCollectorSet); until it is set, nothing is traced. Tracing
// reads the objects (their serialize), so it runs only on the thread that
// owns them: roots entered on a thread that runs beside it (the console's,
// see cLoopsTracedElsewhere) wait for the end of that thread's next hold.
class cRefCount {
 public:
  cRefCount() noexcept = default;
  // A copy is a new object: it starts unowned, of the same type.
  cRefCount(const cRefCount& o) noexcept : marks_(o.marks_.load(std::memory_order_relaxed) & kMarkLoops) {}
  cRefCount& operator=(const cRefCount&) noexcept { return *this; }

  // What happens when the last reference goes. Objects that live inside
  // others or as statics override this with nothing.
  virtual void destroy() { delete this; }
  virtual ~cRefCount() = default;

  void addRef() const noexcept { count_.fetch_add(1, std::memory_order_relaxed); }

  void release() const {
    const int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
      count_.store(-2, std::memory_order_relaxed);
      destroyLast(const_cast<cRefCount*>(this));
    } else if (left > 0 && (marks_.load(std::memory_order_relaxed) & (kMarkLoops | kMarkRoot)) == kMarkLoops) {
      rootPossible(this);
    }
  }

  void releaseNoDestroy() const noexcept { count_.fetch_sub(1, std::memory_order_relaxed); }

  // As release(), but an object left held is not entered as a possible
  // root: for the collector, which has just traced it. One step, so that a
  // release on another thread meanwhile cannot leave the count at 0 with
  // the object alive.
  void releaseTraced() const {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      count_.store(-2, std::memory_order_relaxed);
      destroyLast(const_cast<cRefCount*>(this));
    }
  }

  int32_t count() const noexcept { return count_.load(std::memory_order_relaxed); }

  // Destroys at once what destructions on this thread have put off so far,
  // for a caller that must see every object that is going gone (its count
  // already lost) before it looks at what remains.
  static void destroyPending();

  // Whether the object's type may close loops that the collection of
  // loops follows (see loopsMayClose).
  bool loopsFollowed() const noexcept { return marks_.load(std::memory_order_relaxed) & kMarkLoops; }

  // Traces the possible roots handed over, each with a reference that the
  // collector now owns; every root is an object whose type marked it with
  // loopsMayClose.
  using tLoopsCollector = void (*)(std::vector<cRefCount*>& roots);
  static void loopsCollectorSet(tLoopsCollector collector);
  // Switches the collection of loops on releases on or off for the whole
  // process (on at start): off, a release that leaves an object held notes
  // nothing, as it costs nothing.
  static void loopsCollectSet(bool on);
  static bool loopsCollect();

 protected:
  // Marks the object as one that may hold others in loops outside of what
  // its owners follow: a type whose serialize names counted references
  // among objects of such types (actions that hold actions, values that
  // hold objects, connections). Called by its constructor.
  void loopsMayClose() noexcept { marks_.fetch_or(kMarkLoops, std::memory_order_relaxed); }

 private:
  friend class cLoopsHold;
  enum : uint8_t {
    kMarkLoops = 0x01,  // its type may close loops
    kMarkRoot = 0x02,   // entered as a possible root, not yet traced
  };

  // Calls destroy(), at once or, nested deep in other destructions, after
  // the outermost of them.
  static void destroyLast(cRefCount* object);
  // Enters a held object as a possible root of a loop.
  static void rootPossible(const cRefCount* object);
  // Traces the roots entered on this thread, and those that letting go of
  // the loops among them enters, until none is left.
  static void rootsCollect();

  mutable std::atomic<int32_t> count_{0};
  // Beside the count, in what would be padding.
  mutable std::atomic<uint8_t> marks_{0};
};

// Empties a list of counted references so that it reads as empty while
// they are let go of. A release may look through the objects that hold
// such a list (see cRefCount), while clear() would let go of entries that
// the list still counts. Lists that a serialize names are emptied this way.
template <class List>
void refListClear(List& list) {
  List().swap(list);
}

// Puts off the tracing of possible roots on this thread until the
// outermost hold ends: code that lets go of many references in one go (a
// firing, a queue's flush, a list cleared) has them traced once, after it
// has let go of all.
class cLoopsHold {
 public:
  cLoopsHold() noexcept;
  ~cLoopsHold();
  cLoopsHold(const cLoopsHold&) = delete;
  cLoopsHold& operator=(const cLoopsHold&) = delete;
};

// For a thread that runs beside the one that owns the engine's objects
// (the user-interface thread): while it lives, the possible roots that
// releases on this thread enter are not traced here, where the objects may
// be changing under the trace. Each waits, with its reference, until the
// outermost hold (or the release that traces at once) on a thread that
// traces its own ends, and is traced there with that thread's roots: in the
// viewer, on the user-interface thread, when the next frame's flush of the
// scene's queue ends at the latest.
class cLoopsTracedElsewhere {
 public:
  cLoopsTracedElsewhere() noexcept;
  ~cLoopsTracedElsewhere();
  cLoopsTracedElsewhere(const cLoopsTracedElsewhere&) = delete;
  cLoopsTracedElsewhere& operator=(const cLoopsTracedElsewhere&) = delete;
};

// While it lives, releases on this thread enter no root: for the collector,
// whose own releases of what it traces need no second look.
class cLoopsQuiet {
 public:
  cLoopsQuiet() noexcept;
  ~cLoopsQuiet();
  cLoopsQuiet(const cLoopsQuiet&) = delete;
  cLoopsQuiet& operator=(const cLoopsQuiet&) = delete;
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
