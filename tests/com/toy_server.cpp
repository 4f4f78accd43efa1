// The toy class as an in-process server library.
#include "platform/com/server.h"
#include "tests/com/toy.h"
#include "util/base/export.h"

using namespace Tarnwick::Platform;

namespace {
// The exports below never name the class. This object ties its CLSID to the creating function and
// the registry rows, so it has to exist before one of them is called.
const cServerClass toyClass({Tarnwick::Test::kToyClsid, &Tarnwick::Test::toyCreate, Tarnwick::Test::kToyRegistration});
}

TW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return serverGetClassObject(clsid, riid, object);
}
TW_EXPORT HRESULT DllCanUnloadNow() { return serverCanUnloadNow(); }
TW_EXPORT HRESULT DllRegisterServer() { return serverRegister(); }
TW_EXPORT HRESULT DllUnregisterServer() { return serverUnregister(); }
