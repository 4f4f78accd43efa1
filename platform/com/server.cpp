/*
 * Keeps a module's table of creatable classes and its lock count, and answers the class factory,
 * unload and registration calls from them. Static objects fill the table; serverGetClassObject
 * later finds a class by its id and wraps its create function in a factory, whose CreateInstance
 * makes the object. Registration hands the classes' rows, then the module-wide rows, to the
 * registrar and unregisters the whole module when one of them fails.
 */
#include "platform/com/server.h"

#include <vector>

#include "platform/system/module.h"

namespace Tarnwick::Platform {

namespace {

std::atomic<long> locks_{0};

// A function-local static exists from its first use, so cServerClass objects in other source files
// can add to the table whatever order their initialisers run in.
std::vector<tServerClass>& classes() {
  static std::vector<tServerClass> table;
  return table;
}

std::vector<std::span<const tRegistrarRow>>& moduleRows() {
  static std::vector<std::span<const tRegistrarRow>> rows;
  return rows;
}

class cClassFactory final : public cObject<IClassFactory> {
 public:
  explicit cClassFactory(tCreate create) : create_(create) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return create_(riid, object);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      moduleLock();
    else
      moduleUnlock();
    return S_OK;
  }

 private:
  tCreate create_;
};

tRegistrarSubstitutions substitutions(const tServerClass* entry) {
  // The address of locks_ lies inside this module, so the name found is this library's and not
  // that of the program using it.
  tRegistrarSubstitutions subs{{"MODULE", moduleFileName(moduleOf(reinterpret_cast<const void*>(&locks_)))}};
  if (entry) subs.emplace_back("CLSID", guidText(entry->clsid));
  return subs;
}

}  // namespace

void moduleLock() noexcept { locks_.fetch_add(1, std::memory_order_relaxed); }
// The release order pairs with the acquire load in moduleLockCount: a thread that reads 0 also
// sees the work done before the last unlock.
void moduleUnlock() noexcept { locks_.fetch_sub(1, std::memory_order_acq_rel); }
long moduleLockCount() noexcept { return locks_.load(std::memory_order_acquire); }

cServerClass::cServerClass(const tServerClass& entry) { classes().push_back(entry); }

cServerRegistration::cServerRegistration(std::span<const tRegistrarRow> rows) { moduleRows().push_back(rows); }

HRESULT serverGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (const tServerClass& c : classes()) {
    if (c.clsid != clsid) continue;
    auto* factory = new cClassFactory(c.create);
    HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT serverCanUnloadNow() { return moduleLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT serverRegister() {
  for (const tServerClass& c : classes())
    if (HRESULT hr = registrarRegister(c.registration, substitutions(&c)); failed(hr)) {
      serverUnregister();
      return hr;
    }
  for (auto rows : moduleRows())
    if (HRESULT hr = registrarRegister(rows, substitutions(nullptr)); failed(hr)) {
      serverUnregister();
      return hr;
    }
  return S_OK;
}

HRESULT serverUnregister() {
  // Holds the last failure while the loops go on, so one stuck entry does not leave the others
  // registered.
  HRESULT result = S_OK;
  for (auto rows : moduleRows())
    if (HRESULT hr = registrarUnregister(rows, substitutions(nullptr)); failed(hr)) result = hr;
  for (const tServerClass& c : classes())
    if (HRESULT hr = registrarUnregister(c.registration, substitutions(&c)); failed(hr)) result = hr;
  return result;
}

}  // namespace Tarnwick::Platform
