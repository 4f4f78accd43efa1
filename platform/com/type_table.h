// Late binding through a static type table.
//
// An automation interface is described once, as a constexpr table of its
// members; each row is made from a pointer to the interface's C++ method,
// from which the parameter and result types and a call thunk are derived.
// The same table answers GetIDsOfNames, Invoke, GetTypeInfo and the class
// information a container asks for, and names the library's interfaces and
// classes for registration.
//
//   constexpr auto kSceneMembers = dispatchMembers(3, {
//       propertyGet<&IqoScene::get_Metre>("Metre"),
//       propertyPut<&IqoScene::put_Metre>("Metre"),
//       method<&IqoScene::CreateNodeDummy>("CreateNodeDummy"),
//   });
//   constexpr tInterface kIqoScene{"IqoScene", IqoScene::iid, &kIqoComponent,
//                                  eInterfaceKind::dual, "IqoScene Interface", kSceneMembers};
//
// Parameter types: int16_t is VT_I2, int32_t (and 32-bit enumerations)
// VT_I4, uint32_t VT_UI4, float VT_R4, double VT_R8, BSTR VT_BSTR, pointers
// to interfaces derived from IDispatch VT_DISPATCH, IUnknown* VT_UNKNOWN,
// and a record described by a tRecord (found through a function
// `recordOf(const R*)` beside the record, by argument-dependent lookup)
// VT_RECORD; a pointer to such a record is the record passed by reference
// (VT_BYREF | VT_RECORD). A method's last parameter, when it points to one
// of these, is its [out, retval] result.
//
// Records travel as VT_RECORD variants with their IRecordInfo, by value or
// by reference; a pointer parameter that `counted` ties to a count
// parameter also takes a SAFEARRAY of the records (VT_ARRAY | VT_RECORD)
// holding at least that many. A record returned comes back as a VT_RECORD
// the caller owns. Any other pointer, and a record without a description,
// cannot travel: such members are listed, have their DISPIDs, and fail
// late-bound calls with DISP_E_BADVARTYPE.
//
//   constexpr tField kVectorFields[] = {TW_FIELD(tVector, x), TW_FIELD(tVector, y)};
//   constexpr tRecord kVector{"tVector", guid("..."), sizeof(tVector), alignof(tVector), kVectorFields};
//   constexpr const tRecord* recordOf(const tVector*) { return &kVector; }
//
// A 32-bit enumeration described by a tEnum (found through `enumOf(const
// E*)` beside it) travels as VT_I4, and the type information gives its
// parameters and record fields the enumeration's type (VT_USERDEFINED), whose
// constants a client finds by name in the library (ITypeLib::FindName).
// Parameter names, for ITypeInfo::GetNames, come with `named`:
//
//   constexpr tConstant kShapeConstants[] = {{"ShapeBox", 0}, {"ShapeBall", 1}};
//   constexpr tEnum kShape{"eShape", GUID{}, kShapeConstants};
//   constexpr const tEnum* enumOf(const eShape*) { return &kShape; }
//   constexpr const char* kDrawNames[] = {"shape", "size"};
//   named(method<&IShapes::Draw>("Draw"), kDrawNames)
#pragma once

#include <array>
#include <climits>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/dispatch.h"

namespace Tarnwick::Platform {

enum class eMemberKind : uint8_t { method, get, put };
enum class eInterfaceKind : uint8_t { dual, dispatch };

// The DISPID a row gets when the table assigns it.
constexpr DISPID kDispidAuto = INT32_MIN;
// The most parameters a late-bound member may take.
constexpr int kMaxParams = 16;

struct tTypeLibrary;
struct tRecord;
struct tEnum;

// Calls the member with its arguments already converted to the parameter
// types, in declaration order (a record argument as a VT_BYREF | VT_RECORD
// variant pointing at it); stores the [out, retval] result in `result`,
// a record with an IRecordInfo over `library`. Sets badArg (a declaration
// index) when an argument is unusable.
using tThunk = HRESULT (*)(IDispatch* self, VARIANT* args, VARIANT* result, int& badArg,
                           const tTypeLibrary* library);

// What a VT_RECORD, an interface or an enumeration type refers to; all
// null for the rest.
struct tTypeRef {
  const tRecord* record = nullptr;
  const IID* iid = nullptr;
  const tEnum* enumeration = nullptr;
};

struct tMember {
  const char* name;
  eMemberKind kind;
  DISPID dispid;
  const VARTYPE* params;
  uint8_t paramCount;
  VARTYPE result;  // VT_EMPTY: nothing beyond the HRESULT
  tThunk thunk;    // null on event interfaces, which objects only call out through
  const char* help;
  const tTypeRef* paramRefs = nullptr;  // null: none refers to anything
  tTypeRef resultRef{};
  // A record pointer parameter holding as many records as another
  // parameter counts (see counted); -1 when none.
  int8_t arrayParam = -1;
  int8_t countParam = -1;
  // The parameters' names in declaration order (see named); null: unnamed.
  const char* const* paramNames = nullptr;
};

// A field of a record: a value, a fixed array of `count` values, an
// interface reference (which the record owns), or a pointer to values of
// type vt (which it does not).
enum class eFieldKind : uint8_t { value, array, interface, pointer };

struct tField {
  const char* name;
  uint32_t offset;
  VARTYPE vt;  // the value's, an element's, or what the pointer points to; an interface's VT_DISPATCH or VT_UNKNOWN
  eFieldKind kind;
  uint16_t count;     // elements of an array; 1 otherwise
  const IID* iid;     // an interface field's interface
  const tEnum* enumeration = nullptr;  // a value's enumeration type, where it has one
};

// A record type of a type library: its layout and its fields in order.
struct tRecord {
  const char* name;
  GUID guid;
  uint32_t size;
  uint32_t alignment;
  std::span<const tField> fields;
  const char* help = nullptr;
};

// A constant of an enumeration.
struct tConstant {
  const char* name;
  int32_t value;
};

// An enumeration of a type library: four bytes on the wire, its constants
// in order.
struct tEnum {
  const char* name;
  GUID guid;  // may be null: an enumeration need not have one
  std::span<const tConstant> constants;
  const char* help = nullptr;
};

struct tInterface {
  const char* name;
  IID iid;
  const tInterface* base;  // null: derived from IDispatch directly
  eInterfaceKind kind;
  const char* help;
  std::span<const tMember> members;
};

struct tCoClass {
  const char* name;
  CLSID clsid;
  const char* help;
  bool creatable;
  bool control;
  const tInterface* defaultInterface;
  const tInterface* defaultSource;  // null: none
};

struct tTypeLibrary {
  const char* name;
  GUID libid;
  WORD major;
  WORD minor;
  LCID lcid;
  const char* help;
  std::span<const tInterface* const> interfaces;
  std::span<const tCoClass* const> classes;
  std::span<const tRecord* const> records = {};
  std::span<const tEnum* const> enums = {};
};

// 1 for IDispatch, 2 for an interface built directly on it, and so on.
int interfaceDepth(const tInterface& info);
// The automatic DISPID of the function at `index` (counting each property
// accessor) of an interface at `depth`.
constexpr DISPID dispidAutomatic(int depth, int index) {
  return static_cast<DISPID>(0x60000000 + (depth << 16) + index);
}

// --- the IDispatch work over a table ---------------------------------------

// Names compare without regard to ASCII case; the interface's bases are
// searched after it. Names past the first (named arguments) are not taken.
HRESULT dispatchIdsOfNames(const tInterface& info, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);
// Checks the call against the table (DISP_E_MEMBERNOTFOUND,
// DISP_E_BADPARAMCOUNT, DISP_E_NONAMEDARGS, DISP_E_BADVARTYPE), converts
// each argument to its parameter's type (failures name the argument in
// argError), and calls the member on `self`; a failure the member returns
// comes back as DISP_E_EXCEPTION with the member's code in exception->scode.
// Records are accepted when their IRecordInfo names the parameter's
// record type (its GUID and size), else DISP_E_TYPEMISMATCH; an array
// shorter than its count, an empty one too, gives DISP_E_BADINDEX. Records returned carry an
// IRecordInfo over `library`.
HRESULT dispatchInvoke(const tInterface& info, IDispatch* self, DISPID id, REFIID riid, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError,
                       const tTypeLibrary* library = nullptr);
// The member a call would reach; null when none.
const tMember* dispatchFind(const tInterface& info, DISPID id, WORD flags);

// New type information objects over the tables, one reference for the
// caller. `library` may be null for an interface outside any library.
HRESULT typeInfoCreate(const tInterface& info, const tTypeLibrary* library, ITypeInfo** out);
HRESULT typeInfoCreate(const tCoClass& info, const tTypeLibrary* library, ITypeInfo** out);
HRESULT typeInfoCreate(const tRecord& info, const tTypeLibrary* library, ITypeInfo** out);
HRESULT typeInfoCreate(const tEnum& info, const tTypeLibrary* library, ITypeInfo** out);
HRESULT typeLibraryCreate(const tTypeLibrary& library, ITypeLib** out);
// A new IRecordInfo over a record's table, one reference for the caller.
HRESULT recordInfoCreate(const tRecord& record, const tTypeLibrary* library, IRecordInfo** out);
// The library entry of an interface or class GUID; null when absent.
const tInterface* typeLibraryInterface(const tTypeLibrary& library, REFGUID iid);
const tCoClass* typeLibraryClass(const tTypeLibrary& library, REFCLSID clsid);
const tRecord* typeLibraryRecord(const tTypeLibrary& library, REFGUID guid);

// IDispatch for a dual interface I described by Info, through its table.
template <class I, const tInterface& Info, const tTypeLibrary* Library = nullptr>
struct cDispatch : I {
  using tImplemented = I;

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return typeInfoCreate(Info, Library, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return dispatchIdsOfNames(Info, riid, names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override {
    return dispatchInvoke(Info, static_cast<IDispatch*>(static_cast<I*>(this)), id, riid, flags, params,
                          result, exception, argError, Library);
  }
};

// IProvideClassInfo2 of an object of class Class in library Library.
template <const tCoClass& Class, const tTypeLibrary* Library = nullptr>
struct cProvideClassInfo : IProvideClassInfo2 {
  using tImplemented = IProvideClassInfo2;

  HRESULT GetClassInfo(ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    return typeInfoCreate(Class, Library, info);
  }
  HRESULT GetGUID(DWORD kind, GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = GUID{};
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    const tInterface* source = Class.defaultSource;
    if (!source) return E_FAIL;
    *guid = source->iid;
    return S_OK;
  }
};

// ISupportErrorInfo answering S_OK for the class's own interface only.
template <const IID& Own>
struct cSupportErrorInfo : ISupportErrorInfo {
  using tImplemented = ISupportErrorInfo;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == Own ? S_OK : S_FALSE; }
};

// --- rows from member pointers ---------------------------------------------

namespace TypeTableDetail {

template <class T>
constexpr bool isInterface = std::is_base_of_v<IUnknown, T>;

// A record type with a description.
template <class T>
concept tDescribed = std::is_class_v<T> && requires(const T* r) {
  { recordOf(r) } -> std::convertible_to<const tRecord*>;
};

template <class T>
constexpr bool isRecordPointer = std::is_pointer_v<T> && tDescribed<std::remove_pointer_t<T>>;

// An enumeration with a description.
template <class T>
concept tEnumerated = std::is_enum_v<T> && sizeof(T) == 4 && requires(const T* e) {
  { enumOf(e) } -> std::convertible_to<const tEnum*>;
};

// The VARTYPE of a C++ parameter type; VT_RECORD for records (by value),
// VT_BYREF | VT_RECORD for a described record by pointer, VT_PTR for other
// pointers that are no interface.
template <class T>
consteval VARTYPE vartypeOf() {
  if constexpr (std::is_same_v<T, BSTR>) return VT_BSTR;
  else if constexpr (std::is_same_v<T, int8_t>) return VT_I1;
  else if constexpr (std::is_same_v<T, uint8_t>) return VT_UI1;
  else if constexpr (std::is_same_v<T, int16_t>) return VT_I2;
  else if constexpr (std::is_same_v<T, uint16_t>) return VT_UI2;
  else if constexpr (std::is_same_v<T, int32_t>) return VT_I4;
  else if constexpr (std::is_same_v<T, uint32_t>) return VT_UI4;
  else if constexpr (std::is_same_v<T, float>) return VT_R4;
  else if constexpr (std::is_same_v<T, double>) return VT_R8;
  else if constexpr (std::is_enum_v<T> && sizeof(T) == 4) return VT_I4;
  else if constexpr (std::is_pointer_v<T> && isInterface<std::remove_pointer_t<T>>) {
    using I = std::remove_pointer_t<T>;
    if constexpr (std::is_base_of_v<IDispatch, I>) return VT_DISPATCH;
    else return VT_UNKNOWN;
  } else if constexpr (isRecordPointer<T>) return VT_BYREF | VT_RECORD;
  else if constexpr (std::is_pointer_v<T>) return VT_PTR;
  else if constexpr (std::is_class_v<T>) return VT_RECORD;
  else return VT_VOID;  // a type automation has no tag for
}

template <class T>
consteval tTypeRef refOf() {
  if constexpr (tDescribed<T>) return {recordOf(static_cast<const T*>(nullptr)), nullptr};
  else if constexpr (tEnumerated<T>) return {nullptr, nullptr, enumOf(static_cast<const T*>(nullptr))};
  else if constexpr (isRecordPointer<T>) return refOf<std::remove_pointer_t<T>>();
  else if constexpr (std::is_pointer_v<T> && isInterface<std::remove_pointer_t<T>>)
    return {nullptr, &std::remove_pointer_t<T>::iid};
  else return {};
}

template <class T>
constexpr bool isRetval = std::is_pointer_v<T> && !std::is_same_v<T, BSTR> &&
                          !isInterface<std::remove_pointer_t<T>> &&
                          vartypeOf<std::remove_pointer_t<T>>() != VT_PTR &&
                          vartypeOf<std::remove_pointer_t<T>>() != VT_VOID;

// Holds one converted argument as the parameter type T.
template <class T>
struct tIn {
  T value{};
  bool ok = true;
  explicit tIn(VARIANT& v) {
    if constexpr (std::is_same_v<T, BSTR>) value = v.bstrVal;
    else if constexpr (std::is_same_v<T, int8_t>) value = v.cVal;
    else if constexpr (std::is_same_v<T, uint8_t>) value = v.bVal;
    else if constexpr (std::is_same_v<T, int16_t>) value = v.iVal;
    else if constexpr (std::is_same_v<T, uint16_t>) value = v.uiVal;
    else if constexpr (std::is_same_v<T, int32_t>) value = v.lVal;
    else if constexpr (std::is_same_v<T, uint32_t>) value = v.ulVal;
    else if constexpr (std::is_same_v<T, float>) value = v.fltVal;
    else if constexpr (std::is_same_v<T, double>) value = v.dblVal;
    else if constexpr (std::is_enum_v<T>) value = static_cast<T>(v.lVal);
    else if constexpr (std::is_pointer_v<T> && isInterface<std::remove_pointer_t<T>>) {
      using I = std::remove_pointer_t<T>;
      IUnknown* object = v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal;
      if (object && failed(object->QueryInterface(I::iid, reinterpret_cast<void**>(&value)))) ok = false;
    } else if constexpr (isRecordPointer<T>) {
      value = static_cast<T>(v.record.pvRecord);
    } else if constexpr (tDescribed<T>) {
      static_assert(std::is_trivially_copyable_v<T>);
      std::memcpy(&value, v.record.pvRecord, sizeof(T));  // borrowed for the call
    }
  }
  tIn(const tIn&) = delete;
  ~tIn() {
    if constexpr (std::is_pointer_v<T> && isInterface<std::remove_pointer_t<T>>)
      if (value) value->Release();
  }
};

// Receives the [out, retval] value and moves it into a VARIANT.
template <class T>
struct tOut {
  T value{};
  HRESULT store(VARIANT& v, const tTypeLibrary* library) {
    VariantInit(&v);
    if constexpr (tDescribed<T>) {
      IRecordInfo* info = nullptr;
      if (HRESULT hr = recordInfoCreate(*recordOf(&value), library, &info); failed(hr)) return hr;
      void* copy = nullptr;
      const HRESULT hr = info->RecordCreateCopy(&value, &copy);
      info->RecordClear(&value);  // the references the member handed out now live in the copy
      if (failed(hr)) {
        info->Release();
        return hr;
      }
      v.vt = VT_RECORD;
      v.record.pvRecord = copy;
      v.record.pRecInfo = info;
    } else {
      v.vt = vartypeOf<T>();
      if constexpr (std::is_same_v<T, BSTR>) v.bstrVal = value;
      else if constexpr (std::is_same_v<T, int8_t>) v.cVal = value;
      else if constexpr (std::is_same_v<T, uint8_t>) v.bVal = value;
      else if constexpr (std::is_same_v<T, int16_t>) v.iVal = value;
      else if constexpr (std::is_same_v<T, uint16_t>) v.uiVal = value;
      else if constexpr (std::is_same_v<T, int32_t>) v.lVal = value;
      else if constexpr (std::is_same_v<T, uint32_t>) v.ulVal = value;
      else if constexpr (std::is_same_v<T, float>) v.fltVal = value;
      else if constexpr (std::is_same_v<T, double>) v.dblVal = value;
      else if constexpr (std::is_enum_v<T>) v.lVal = static_cast<int32_t>(value);
      else if constexpr (std::is_base_of_v<IDispatch, std::remove_pointer_t<T>>) v.pdispVal = value;
      else v.punkVal = value;
    }
    return S_OK;
  }
};

template <auto M>
struct tThunkOf;

template <class I, class R, class... A, R (I::*M)(A...)>
struct tThunkOf<M> {
  static_assert(std::is_same_v<R, HRESULT>, "automation members return HRESULT");
  using tArgs = std::tuple<A...>;
  static constexpr size_t kAll = sizeof...(A);
  static constexpr bool lastIsRetval() {
    if constexpr (kAll == 0) return false;
    else return isRetval<std::tuple_element_t<kAll - 1, tArgs>>;
  }
  static constexpr bool kHasResult = lastIsRetval();
  static constexpr size_t kIn = kHasResult ? kAll - 1 : kAll;
  static_assert(kIn <= kMaxParams);

  template <size_t... K>
  static constexpr std::array<VARTYPE, kIn + 1> paramTypes(std::index_sequence<K...>) {
    return {vartypeOf<std::tuple_element_t<K, tArgs>>()..., VT_EMPTY};
  }
  static constexpr std::array<VARTYPE, kIn + 1> kParams = paramTypes(std::make_index_sequence<kIn>());
  template <size_t... K>
  static constexpr std::array<tTypeRef, kIn + 1> paramRefs(std::index_sequence<K...>) {
    return {refOf<std::tuple_element_t<K, tArgs>>()..., tTypeRef{}};
  }
  static constexpr std::array<tTypeRef, kIn + 1> kRefs = paramRefs(std::make_index_sequence<kIn>());

  static constexpr VARTYPE resultType() {
    if constexpr (kHasResult)
      return vartypeOf<std::remove_pointer_t<std::tuple_element_t<kAll - 1, tArgs>>>();
    else
      return VT_EMPTY;
  }
  static constexpr tTypeRef resultRef() {
    if constexpr (kHasResult) return refOf<std::remove_pointer_t<std::tuple_element_t<kAll - 1, tArgs>>>();
    else return {};
  }

  template <size_t... K>
  static HRESULT call(IDispatch* self, VARIANT* args, VARIANT* result, int& badArg, const tTypeLibrary* library,
                      std::index_sequence<K...>) {
    I* object = static_cast<I*>(self);
    std::tuple<tIn<std::tuple_element_t<K, tArgs>>...> in(args[K]...);
    int bad = -1;
    ((bad < 0 && !std::get<K>(in).ok ? bad = static_cast<int>(K) : 0), ...);
    if (bad >= 0) {
      badArg = bad;
      return DISP_E_TYPEMISMATCH;
    }
    if constexpr (kHasResult) {
      using tResult = std::remove_pointer_t<std::tuple_element_t<kAll - 1, tArgs>>;
      if constexpr (vartypeOf<tResult>() == VT_RECORD && !tDescribed<tResult>) {
        return DISP_E_BADVARTYPE;
      } else {
        tOut<tResult> out;
        HRESULT hr = (object->*M)(std::get<K>(in).value..., &out.value);
        if (succeeded(hr))
          if (HRESULT stored = out.store(*result, library); failed(stored)) return stored;
        return hr;
      }
    } else {
      return (object->*M)(std::get<K>(in).value...);
    }
  }

  static HRESULT thunk(IDispatch* self, VARIANT* args, VARIANT* result, int& badArg, const tTypeLibrary* library) {
    return call(self, args, result, badArg, library, std::make_index_sequence<kIn>());
  }
};

template <auto M>
consteval tMember row(const char* name, eMemberKind kind, DISPID id, const char* help) {
  using T = tThunkOf<M>;
  return tMember{name, kind, id, T::kParams.data(), static_cast<uint8_t>(T::kIn), T::resultType(), &T::thunk, help,
                 T::kRefs.data(), T::resultRef()};
}

}  // namespace TypeTableDetail

template <auto M>
consteval tMember method(const char* name, DISPID id = kDispidAuto, const char* help = nullptr) {
  return TypeTableDetail::row<M>(name, eMemberKind::method, id, help);
}
template <auto M>
consteval tMember propertyGet(const char* name, DISPID id = kDispidAuto, const char* help = nullptr) {
  return TypeTableDetail::row<M>(name, eMemberKind::get, id, help);
}
template <auto M>
consteval tMember propertyPut(const char* name, DISPID id = kDispidAuto, const char* help = nullptr) {
  return TypeTableDetail::row<M>(name, eMemberKind::put, id, help);
}
// Ties a record pointer parameter to the unsigned parameter counting its
// records (declaration indexes): late bound, the pointer may then be a
// SAFEARRAY of the records.
template <int Array, int Count>
consteval tMember counted(tMember m) {
  if (Array < 0 || Count < 0 || Array >= m.paramCount || Count >= m.paramCount) throw "no such parameter";
  if (m.params[Array] != (VT_BYREF | VT_RECORD)) throw "not a record pointer";
  if (m.params[Count] != VT_UI4) throw "not an unsigned count";
  m.arrayParam = Array;
  m.countParam = Count;
  return m;
}
// Names a member's parameters, in declaration order, for its type
// information; the names live as long as the table.
template <size_t N>
consteval tMember named(tMember m, const char* const (&names)[N]) {
  if (N != m.paramCount) throw "one name for each parameter";
  m.paramNames = names;
  return m;
}

// The description of a record's field of C++ type T at `offset`.
template <class T>
consteval tField field(const char* name, size_t offset) {
  using namespace TypeTableDetail;
  if constexpr (std::is_array_v<T>) {
    using E = std::remove_extent_t<T>;
    static_assert(std::is_arithmetic_v<E>, "arrays of numbers");
    return {name, static_cast<uint32_t>(offset), vartypeOf<E>(), eFieldKind::array, uint16_t(std::extent_v<T>),
            nullptr};
  } else if constexpr (std::is_pointer_v<T> && isInterface<std::remove_pointer_t<T>>) {
    return {name, static_cast<uint32_t>(offset), vartypeOf<T>(), eFieldKind::interface, 1,
            &std::remove_pointer_t<T>::iid};
  } else if constexpr (std::is_pointer_v<T>) {
    constexpr VARTYPE to = vartypeOf<std::remove_pointer_t<T>>();
    static_assert(to != VT_PTR && to != VT_VOID && to != VT_RECORD, "pointers to numbers or text");
    return {name, static_cast<uint32_t>(offset), to, eFieldKind::pointer, 1, nullptr};
  } else if constexpr (tEnumerated<T>) {
    return {name, static_cast<uint32_t>(offset), vartypeOf<T>(), eFieldKind::value, 1, nullptr,
            enumOf(static_cast<const T*>(nullptr))};
  } else {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "numbers, arrays, interfaces and pointers");
    return {name, static_cast<uint32_t>(offset), vartypeOf<T>(), eFieldKind::value, 1, nullptr};
  }
}
// A field of record type R by its member name.
#define TW_FIELD(R, member) ::Tarnwick::Platform::field<decltype(R::member)>(#member, offsetof(R, member))

// A method of an event interface: the object calls it on its sinks.
consteval tMember eventMethod(const char* name, DISPID id, std::span<const VARTYPE> params,
                              const char* help = nullptr) {
  if (params.size() > kMaxParams) throw "too many parameters";
  return tMember{name, eMemberKind::method, id, params.data(), static_cast<uint8_t>(params.size()), VT_EMPTY,
                 nullptr, help};
}

// Fills in the automatic DISPIDs of an interface at `depth`: the function
// index of the row, a property's get and put sharing the DISPID of the
// first of them.
template <size_t N>
consteval std::array<tMember, N> dispatchMembers(int depth, const tMember (&rows)[N]) {
  std::array<tMember, N> out{};
  for (size_t i = 0; i < N; ++i) {
    out[i] = rows[i];
    if (out[i].dispid != kDispidAuto) continue;
    out[i].dispid = dispidAutomatic(depth, static_cast<int>(i));
    if (out[i].kind == eMemberKind::method) continue;
    for (size_t k = 0; k < i; ++k) {
      if (out[k].kind == eMemberKind::method) continue;
      const char *a = out[k].name, *b = out[i].name;
      while (*a && *a == *b) ++a, ++b;
      if (*a == *b) {
        out[i].dispid = out[k].dispid;
        break;
      }
    }
  }
  return out;
}

}  // namespace Tarnwick::Platform
