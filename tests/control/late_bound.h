// Late-bound calls by name, as a script makes them, and the records a
// script finds through the type information and fills field by field.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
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

// The description of the record that parameter `param` of member `name`
// (a method or a property put) takes, by value or by reference, found as a
// scripting host finds it: the object's type information binds the name,
// the parameter's type refers to the record's type information. Null when
// any step fails.
inline Platform::cComPtr<Platform::IRecordInfo> recordInfoOf(Platform::IDispatch* object, const char* name,
                                                              int param, bool put = false) {
  using namespace Platform;
  cComPtr<ITypeInfo> info;
  cComPtr<ITypeComp> comp;
  if (failed(object->GetTypeInfo(0, 0, info.out())) || failed(info->GetTypeComp(comp.out()))) return nullptr;
  std::u16string wide = utf16FromUtf8(name);
  cComPtr<ITypeInfo> holder;
  DESCKIND kind = DESCKIND_NONE;
  BINDPTR bound{};
  if (failed(comp->Bind(wide.data(), 0, put ? INVOKE_PROPERTYPUT : INVOKE_FUNC, holder.out(), &kind, &bound)) ||
      kind != DESCKIND_FUNCDESC)
    return nullptr;
  cComPtr<IRecordInfo> record;
  if (param < bound.lpfuncdesc->cParams) {
    const TYPEDESC* type = &bound.lpfuncdesc->lprgelemdescParam[param].tdesc;
    if (type->vt == VT_PTR) type = type->lptdesc;
    cComPtr<ITypeInfo> user;
    if (type->vt == VT_USERDEFINED && succeeded(holder->GetRefTypeInfo(type->hreftype, user.out())))
      GetRecordInfoFromTypeInfo(user.get(), record.out());
  }
  holder->ReleaseFuncDesc(bound.lpfuncdesc);
  return record;
}

// The value of an enumeration's constant that only the object's type
// library names, found as a scripting bridge finds it: the library looks
// the name up and the enumeration's description holds its value. -1 when
// any step fails.
inline int32_t constantOf(Platform::IDispatch* object, const char* name) {
  using namespace Platform;
  cComPtr<ITypeInfo> info;
  cComPtr<ITypeLib> library;
  if (failed(object->GetTypeInfo(0, 0, info.out())) || failed(info->GetContainingTypeLib(library.out(), nullptr)))
    return -1;
  std::u16string wide = utf16FromUtf8(name);
  ITypeInfo* found[1] = {};
  MEMBERID id = 0;
  USHORT count = 1;
  if (failed(library->FindName(wide.data(), 0, found, &id, &count)) || count != 1) return -1;
  cComPtr<ITypeInfo> enumeration = cComPtr<ITypeInfo>::adopt(found[0]);
  TYPEATTR* attributes = nullptr;
  if (failed(enumeration->GetTypeAttr(&attributes))) return -1;
  const bool isEnum = attributes->typekind == TKIND_ENUM;
  const WORD constants = attributes->cVars;
  enumeration->ReleaseTypeAttr(attributes);
  int32_t value = -1;
  for (UINT i = 0; isEnum && i < constants; ++i) {
    VARDESC* desc = nullptr;
    if (failed(enumeration->GetVarDesc(i, &desc))) continue;
    if (desc->memid == id && desc->varkind == VAR_CONST && desc->lpvarValue) value = desc->lpvarValue->lVal;
    enumeration->ReleaseVarDesc(desc);
  }
  return value;
}

// Stores field values (taken over and cleared) into a record.
inline Platform::HRESULT fieldsPut(Platform::IRecordInfo* info, void* record,
                                   std::vector<std::pair<const char16_t*, Platform::VARIANT>> fields) {
  using namespace Platform;
  HRESULT hr = S_OK;
  for (auto& [name, value] : fields) {
    if (succeeded(hr)) hr = info->PutField(INVOKE_PROPERTYPUT, record, name, &value);
    VariantClear(&value);
  }
  return hr;
}

// A new record as a VT_RECORD argument, its fields set by name.
inline Platform::VARIANT recordArg(Platform::IRecordInfo* info,
                                   std::vector<std::pair<const char16_t*, Platform::VARIANT>> fields) {
  using namespace Platform;
  VARIANT v;
  VariantInit(&v);
  if (!info) return v;
  v.vt = VT_RECORD;
  v.record.pvRecord = info->RecordCreate();
  v.record.pRecInfo = info;
  info->AddRef();
  fieldsPut(info, v.record.pvRecord, std::move(fields));
  return v;
}

// An array of `count` zeroed records of one description, as a script
// builds a list of them.
inline Platform::VARIANT recordsArg(Platform::IRecordInfo* info, Platform::ULONG count) {
  using namespace Platform;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_RECORD;
  v.parray = SafeArrayCreateVectorEx(VT_RECORD, 0, count, info);
  return v;
}

// A field of a record a call returned; VT_EMPTY when it has none.
inline Platform::VARIANT fieldOf(const Platform::VARIANT& record, const char16_t* name) {
  using namespace Platform;
  VARIANT v;
  VariantInit(&v);
  if (record.vt == VT_RECORD && record.record.pRecInfo)
    record.record.pRecInfo->GetField(record.record.pvRecord, name, &v);
  return v;
}

// A one-dimensional array of numbers, as a script builds one.
inline Platform::VARIANT numbersArg(std::initializer_list<int32_t> values) {
  using namespace Platform;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_I4;
  v.parray = SafeArrayCreateVector(VT_I4, 0, ULONG(values.size()));
  int32_t* at = static_cast<int32_t*>(v.parray->pvData);
  for (int32_t x : values) *at++ = x;
  return v;
}

}  // namespace Tarnwick::Test
