// Entry points of libmobuControl.so.
#include "platform/com/server.h"
#include "util/base/export.h"

// What the host prints about the library it embeds. TW_VERSION is the
// project's version, the one its installed packages give.
TW_EXPORT const char* Tarnwick_ControlBuildInfo() {
  return "mobuControl " TW_VERSION " (" __DATE__ " " __TIME__ ", "
#if defined(__clang__)
         "clang " __clang_version__
#else
         "gcc " __VERSION__
#endif
         ")";
}

// The in-process server's entries: class objects, unloading, registration.
TW_EXPORT Tarnwick::Platform::HRESULT DllGetClassObject(Tarnwick::Platform::REFCLSID clsid,
                                                        Tarnwick::Platform::REFIID riid, void** object) {
  return Tarnwick::Platform::serverGetClassObject(clsid, riid, object);
}
TW_EXPORT Tarnwick::Platform::HRESULT DllCanUnloadNow() { return Tarnwick::Platform::serverCanUnloadNow(); }
TW_EXPORT Tarnwick::Platform::HRESULT DllRegisterServer() { return Tarnwick::Platform::serverRegister(); }
TW_EXPORT Tarnwick::Platform::HRESULT DllUnregisterServer() { return Tarnwick::Platform::serverUnregister(); }
