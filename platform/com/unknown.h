// The root interface, the class factory, and the two pieces every object of
// a module shares: its reference count with QueryInterface over a list of
// interfaces, and the module's count of live objects and locks that decides
// whether the module may be unloaded.
//
// Interfaces are structs of pure virtual methods in the platform's method
// order. They have no virtual destructor and no overloads, either of which
// would move the slots a caller in another module indexes; an object is
// destroyed by its own Release.
#pragma once

#include <atomic>
#include <tuple>
#include <utility>
#include <type_traits>

#include "platform/com/types.h"

namespace Tarnwick::Platform {

struct IUnknown {
  static constexpr IID iid = guid("00000000-0000-0000-C000-000000000046");
  using tBase = void;

  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  static constexpr IID iid = guid("00000001-0000-0000-C000-000000000046");
  using tBase = IUnknown;

  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// The module's count of live objects plus server locks. Each module that
// links this layer has its own.
void moduleLock() noexcept;
void moduleUnlock() noexcept;
long moduleLockCount() noexcept;

namespace ObjectDetail {
// The interface a map entry stands for: itself, or what an implementation
// mixin (such as cDispatch) names as tImplemented.
template <class T, class = void>
struct tInterfaceOf {
  using type = T;
};
template <class T>
struct tInterfaceOf<T, std::void_t<typename T::tImplemented>> {
  using type = typename T::tImplemented;
};

// Finds `riid` along the base chain of interface I (I, its base, ... IUnknown)
// and answers the matching base of `object`.
template <class I, class Object>
bool find(Object* object, REFIID riid, void** out) {
  if constexpr (std::is_void_v<I>) {
    return false;
  } else {
    using J = typename tInterfaceOf<I>::type;
    J* self = static_cast<J*>(static_cast<I*>(object));
    if (riid == J::iid) {
      *out = self;
      return true;
    }
    return find<typename J::tBase>(self, riid, out);
  }
}
}  // namespace ObjectDetail

// A heap object implementing the interfaces Is..., in interface-map order:
// QueryInterface answers each of them and every base along their chains,
// the first match winning, so IUnknown is always the first interface's
// (one identity per object). Born with one reference for its creator;
// counts in the module while it lives.
template <class... Is>
class cObject : public Is... {
 public:
  cObject() noexcept { moduleLock(); }
  cObject(const cObject&) = delete;
  cObject& operator=(const cObject&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if ((ObjectDetail::find<Is>(this, riid, object) || ...)) {
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  // The object's identity, the IUnknown of its first interface.
  IUnknown* unknown() noexcept { return static_cast<typename ObjectDetail::tInterfaceOf<first>::type*>(static_cast<first*>(this)); }

 protected:
  virtual ~cObject() { moduleUnlock(); }

 private:
  using first = std::tuple_element_t<0, std::tuple<Is...>>;
  std::atomic<ULONG> count_{1};
};

// Hands `object` out as interface T with one reference for the caller.
template <class T>
HRESULT queryInterface(IUnknown* object, T** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!object) return E_POINTER;
  return object->QueryInterface(T::iid, reinterpret_cast<void**>(out));
}

// Owns one reference to an interface.
template <class T>
class cComPtr {
 public:
  cComPtr() = default;
  cComPtr(std::nullptr_t) {}
  // Adopts a reference the caller already owns.
  static cComPtr adopt(T* p) {
    cComPtr c;
    c.p_ = p;
    return c;
  }
  // Takes a reference of its own.
  explicit cComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  cComPtr(const cComPtr& o) : cComPtr(o.p_) {}
  cComPtr(cComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  cComPtr& operator=(cComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~cComPtr() { reset(); }

  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // The slot an out argument fills; drops what was held.
  T** out() {
    reset();
    return &p_;
  }
  void** outVoid() { return reinterpret_cast<void**>(out()); }
  T* detach() noexcept { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

}  // namespace Tarnwick::Platform
