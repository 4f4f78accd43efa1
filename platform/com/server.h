// The in-process server side: a module's table of creatable classes, its
// class factory, and the bodies of the four entry points a server library
// exports:
//
//   TW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
//     { return serverGetClassObject(clsid, riid, object); }
//   ... DllCanUnloadNow, DllRegisterServer, DllUnregisterServer likewise.
//
// Each class registers itself with a static cServerClass in its own source
// file; a module (every shared library linking this layer) keeps its own
// table, object count and locks.
#pragma once

#include <span>

#include "platform/com/registrar.h"
#include "platform/com/unknown.h"

namespace Tarnwick::Platform {

// Creates a new object and answers interface riid of it (one reference for
// the caller).
using tCreate = HRESULT (*)(REFIID riid, void** object);

struct tServerClass {
  CLSID clsid;
  tCreate create;
  // What registration writes for the class (with %MODULE% and %CLSID%);
  // may be empty.
  std::span<const tRegistrarRow> registration;
};

// Adds a class to this module's table for the life of the module.
class cServerClass {
 public:
  explicit cServerClass(const tServerClass& entry);
};

// Module-wide registry rows that belong to no one class (an AppID, the type
// library); same substitutions, %CLSID% excepted.
class cServerRegistration {
 public:
  explicit cServerRegistration(std::span<const tRegistrarRow> rows);
};

// Creates through `create` with the standard factory checks (no
// aggregation). Helper for tCreate functions:
//   return serverCreate<cToy>(riid, object);
template <class T>
HRESULT serverCreate(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  T* created = new T();
  HRESULT hr = created->QueryInterface(riid, object);
  created->Release();
  return hr;
}

HRESULT serverGetClassObject(REFCLSID clsid, REFIID riid, void** object);
// S_OK when no object of the module lives and no lock is held.
HRESULT serverCanUnloadNow();
// Writes or removes every class's rows and the module's, %MODULE% being
// this module's file.
HRESULT serverRegister();
HRESULT serverUnregister();

}  // namespace Tarnwick::Platform
