// The container side: finding a registered class and creating its objects.
//
// A ProgID names a class ("Tarnwick.mobuControl"); a version-independent
// ProgID names its current version under CurVer. The class's CLSID key gives
// the server library under InprocServer32. Keys are read from the classes
// root of the user's hive, then the machine's.
//
// Server libraries open with RTLD_NOW | RTLD_LOCAL and stay open until
// coFreeUnusedLibraries finds their DllCanUnloadNow answering S_OK.
#pragma once

#include <string>

#include "platform/com/unknown.h"

namespace Tarnwick::Platform {

// CO_E_CLASSSTRING when no such ProgID is registered or its CLSID is not
// a GUID.
HRESULT clsidFromProgId(const char* progId, CLSID& clsid);
// The InprocServer32 file of a class; REGDB_E_CLASSNOTREG when there is
// none.
HRESULT inprocServerPath(REFCLSID clsid, std::string& path);

// The class object of a registered class.
HRESULT coGetClassObject(REFCLSID clsid, REFIID riid, void** object);
// A new object of a registered class, through its class factory.
HRESULT coCreateInstance(REFCLSID clsid, REFIID riid, void** object);
// The same from a named server library (a class not registered, or a
// library beside the program): CO_E_DLLNOTFOUND when it cannot be loaded,
// CO_E_ERRORINDLL when it has no DllGetClassObject.
HRESULT coCreateInstanceFrom(const char* libraryPath, REFCLSID clsid, REFIID riid, void** object);
HRESULT coGetClassObjectFrom(const char* libraryPath, REFCLSID clsid, REFIID riid, void** object);

// Unloads every server library whose DllCanUnloadNow answers S_OK (one
// without it stays); returns how many remain loaded.
int coFreeUnusedLibraries();

}  // namespace Tarnwick::Platform
