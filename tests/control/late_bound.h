// Late-bound calls by name, as a script makes them.
#pragma once

#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace Tarnwick::Test {

// Calls member `name` of `object` with `args` in declaration order (the
// call takes them over and clears them). A failure the member returns is
// its own code, not DISP_E_EXCEPTION.
inline Platform::HRESULT lateCall(Platform::IDispatch* object, const char* name, Platform::WORD flags,
                                  std::vector<Platform::VARIANT> args, Platform::VARIANT* result = nullptr) {
  using namespace Platform;
  std::u16string wide = utf16FromUtf8(name);
  LPOLESTR names[] = {wide.data()};
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());  // arguments travel last first
  if (succeeded(hr)) {
    DISPID put = DISPID_PROPERTYPUT;
    const bool isPut = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), isPut ? &put : nullptr, UINT(reversed.size()), isPut ? 1u : 0u};
    EXCEPINFO exception{};
    hr = object->Invoke(id, IID_NULL, 0, flags, &params, result, &exception, nullptr);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    if (hr == DISP_E_EXCEPTION) hr = exception.scode;
  }
  for (VARIANT& v : reversed) VariantClear(&v);
  return hr;
}

// Argument makers; a null text is a null BSTR.
inline Platform::VARIANT textArg(const char* text) {
  Platform::VARIANT v;
  Platform::VariantInit(&v);
  v.vt = Platform::VT_BSTR;
  v.bstrVal = text ? Platform::bstrFromUtf8(text) : nullptr;
  return v;
}
inline Platform::VARIANT longArg(int32_t value) {
  Platform::VARIANT v;
  Platform::VariantInit(&v);
  v.vt = Platform::VT_I4;
  v.lVal = value;
  return v;
}
// Takes a reference of its own on `object`.
inline Platform::VARIANT objectArg(Platform::IDispatch* object) {
  Platform::VARIANT v;
  Platform::VariantInit(&v);
  v.vt = Platform::VT_DISPATCH;
  v.pdispVal = object;
  if (object) object->AddRef();
  return v;
}

}  // namespace Tarnwick::Test
