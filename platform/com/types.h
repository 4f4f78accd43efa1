// The value types of our component object layer: fixed-width integers under
// their platform names, result codes, GUIDs and the opaque handles that
// interface methods pass through without looking at them.
//
// Names follow the platform the engine's interfaces were written against
// (HRESULT, S_OK, GUID, BSTR), so code built on this layer reads like any
// other component code; they live in Tarnwick::Platform and are never macros.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace Tarnwick::Platform {

class cWindow;

using HRESULT = int32_t;
using SCODE = int32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using USHORT = uint16_t;
using UINT = uint32_t;
using INT = int32_t;
using BOOL = int32_t;
using BYTE = uint8_t;
using LCID = uint32_t;
using DISPID = int32_t;
using MEMBERID = DISPID;
using ULONG_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// A window is one of the window layer's windows; the other handles are
// opaque to this layer and only travel between a container and its objects.
using HWND = cWindow*;
struct tDeviceContext;
using HDC = tDeviceContext*;
struct tMenu;
using HMENU = tMenu*;
struct tAcceleratorTable;
using HACCEL = tAcceleratorTable*;
struct tRegion;
using HRGN = tRegion*;
struct tOleMenu;
using HOLEMENU = tOleMenu*;

constexpr bool succeeded(HRESULT hr) noexcept { return hr >= 0; }
constexpr bool failed(HRESULT hr) noexcept { return hr < 0; }

// Every result code the layer and its users return, with its value.
#define TW_COM_RESULTS(X)                           \
  X(S_OK, 0x00000000)                               \
  X(S_FALSE, 0x00000001)                            \
  X(E_NOTIMPL, 0x80004001)                          \
  X(E_NOINTERFACE, 0x80004002)                      \
  X(E_POINTER, 0x80004003)                          \
  X(E_ABORT, 0x80004004)                            \
  X(E_FAIL, 0x80004005)                             \
  X(E_UNEXPECTED, 0x8000FFFF)                       \
  X(E_ACCESSDENIED, 0x80070005)                     \
  X(E_OUTOFMEMORY, 0x8007000E)                      \
  X(E_INVALIDARG, 0x80070057)                       \
  X(DISP_E_UNKNOWNINTERFACE, 0x80020001)            \
  X(DISP_E_MEMBERNOTFOUND, 0x80020003)              \
  X(DISP_E_PARAMNOTFOUND, 0x80020004)               \
  X(DISP_E_TYPEMISMATCH, 0x80020005)                \
  X(DISP_E_UNKNOWNNAME, 0x80020006)                 \
  X(DISP_E_NONAMEDARGS, 0x80020007)                 \
  X(DISP_E_BADVARTYPE, 0x80020008)                  \
  X(DISP_E_EXCEPTION, 0x80020009)                   \
  X(DISP_E_OVERFLOW, 0x8002000A)                    \
  X(DISP_E_BADINDEX, 0x8002000B)                    \
  X(DISP_E_ARRAYISLOCKED, 0x8002000D)              \
  X(DISP_E_BADPARAMCOUNT, 0x8002000E)               \
  X(DISP_E_PARAMNOTOPTIONAL, 0x8002000F)            \
  X(TYPE_E_LIBNOTREGISTERED, 0x8002801D)            \
  X(TYPE_E_FIELDNOTFOUND, 0x80028017)               \
  X(TYPE_E_ELEMENTNOTFOUND, 0x8002802B)             \
  X(TYPE_E_TYPEMISMATCH, 0x80028CA0)                \
  X(OLE_E_ADVISENOTSUPPORTED, 0x80040003)           \
  X(OLE_E_NOCONNECTION, 0x80040004)                 \
  X(OLE_E_NOTRUNNING, 0x80040005)                   \
  X(OLE_E_BLANK, 0x80040007)                        \
  X(OLE_S_USEREG, 0x00040000)                       \
  X(DV_E_FORMATETC, 0x80040064)                     \
  X(VIEW_E_DRAW, 0x80040140)                        \
  X(CLASS_E_NOAGGREGATION, 0x80040110)              \
  X(CLASS_E_CLASSNOTAVAILABLE, 0x80040111)          \
  X(REGDB_E_CLASSNOTREG, 0x80040154)                \
  X(OLEOBJ_E_NOVERBS, 0x80040180)                   \
  X(OLEOBJ_S_INVALIDVERB, 0x00040180)               \
  X(CONNECT_E_NOCONNECTION, 0x80040200)             \
  X(CONNECT_E_ADVISELIMIT, 0x80040201)              \
  X(CONNECT_E_CANNOTCONNECT, 0x80040202)            \
  X(SELFREG_E_TYPELIB, 0x80040200)                  \
  X(SELFREG_E_CLASS, 0x80040201)                    \
  X(CO_E_CLASSSTRING, 0x800401F3)                   \
  X(CO_E_DLLNOTFOUND, 0x800401F8)                   \
  X(CO_E_ERRORINDLL, 0x800401F9)                    \
  X(STG_E_INVALIDFUNCTION, 0x80030001)              \
  X(STG_E_READFAULT, 0x8003001E)                    \
  X(STG_E_WRITEFAULT, 0x8003001D)

#define TW_COM_RESULT_CONSTANT(name, value) constexpr HRESULT name = static_cast<HRESULT>(value##u);
TW_COM_RESULTS(TW_COM_RESULT_CONSTANT)
#undef TW_COM_RESULT_CONSTANT

// A globally unique identifier, laid out as the platform lays it out.
struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
  friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

constexpr GUID IID_NULL{};

namespace GuidDetail {
consteval int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw "not a hexadecimal digit";  // makes the constant expression fail
}
template <class T>
consteval T hexField(const char* s, int digits) {
  uint64_t v = 0;
  for (int i = 0; i < digits; ++i) v = v * 16 + static_cast<uint64_t>(hexDigit(s[i]));
  return static_cast<T>(v);
}
}  // namespace GuidDetail

// A GUID written as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", braces optional,
// checked and converted while compiling.
consteval GUID guid(const char* text) {
  const char* s = text[0] == '{' ? text + 1 : text;
  if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') throw "malformed GUID";
  GUID g;
  g.Data1 = GuidDetail::hexField<uint32_t>(s, 8);
  g.Data2 = GuidDetail::hexField<uint16_t>(s + 9, 4);
  g.Data3 = GuidDetail::hexField<uint16_t>(s + 14, 4);
  g.Data4[0] = GuidDetail::hexField<uint8_t>(s + 19, 2);
  g.Data4[1] = GuidDetail::hexField<uint8_t>(s + 21, 2);
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = GuidDetail::hexField<uint8_t>(s + 24 + 2 * i, 2);
  return g;
}

// The registry's text form, "{22867781-09AF-4C96-BFC1-2CD83EDCAF82}":
// upper-case digits, with braces.
std::string guidText(const GUID& g);
// Reads the text form (braces required, either case); false on anything
// else, leaving `out` untouched.
bool guidParse(const char* text, GUID& out);

}  // namespace Tarnwick::Platform
