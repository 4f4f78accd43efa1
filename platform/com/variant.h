// VARIANT: the tagged value automation calls pass, and its conversions;
// SAFEARRAY, the counted arrays it carries; IRecordInfo, the description
// through which a record travels.
//
// Supported types: VT_EMPTY, VT_NULL, the signed and unsigned integers of 1
// to 8 bytes with VT_INT and VT_UINT, VT_R4, VT_R8, VT_BOOL, VT_BSTR,
// VT_ERROR, VT_DISPATCH, VT_UNKNOWN, VT_RECORD (a record with its
// IRecordInfo), VT_ARRAY of any of these but the first two and of
// VT_VARIANT, and VT_BYREF forms of all of them and of VT_VARIANT. Any
// other type tag (dates, currency, decimals, or bits that name nothing) is
// refused with DISP_E_BADVARTYPE; nothing ever reads a union member a tag
// does not name.
//
// A VT_RECORD variant owns its record, made by its IRecordInfo's
// RecordCreate (or RecordCreateCopy); clearing it destroys the record
// through that same IRecordInfo and releases it. VT_BYREF forms own
// nothing. Conversions (VariantChangeType) are between the plain types;
// records and arrays only copy.
#pragma once

#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace Tarnwick::Platform {

struct IDispatch;
struct IRecordInfo;
struct ITypeInfo;
struct SAFEARRAY;

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

#define TW_COM_VARTYPES(X) \
  X(VT_EMPTY, 0)           \
  X(VT_NULL, 1)            \
  X(VT_I2, 2)              \
  X(VT_I4, 3)              \
  X(VT_R4, 4)              \
  X(VT_R8, 5)              \
  X(VT_CY, 6)              \
  X(VT_DATE, 7)            \
  X(VT_BSTR, 8)            \
  X(VT_DISPATCH, 9)        \
  X(VT_ERROR, 10)          \
  X(VT_BOOL, 11)           \
  X(VT_VARIANT, 12)        \
  X(VT_UNKNOWN, 13)        \
  X(VT_DECIMAL, 14)        \
  X(VT_I1, 16)             \
  X(VT_UI1, 17)            \
  X(VT_UI2, 18)            \
  X(VT_UI4, 19)            \
  X(VT_I8, 20)             \
  X(VT_UI8, 21)            \
  X(VT_INT, 22)            \
  X(VT_UINT, 23)           \
  X(VT_VOID, 24)           \
  X(VT_HRESULT, 25)        \
  X(VT_PTR, 26)            \
  X(VT_SAFEARRAY, 27)      \
  X(VT_CARRAY, 28)         \
  X(VT_USERDEFINED, 29)    \
  X(VT_RECORD, 36)         \
  X(VT_ARRAY, 0x2000)      \
  X(VT_BYREF, 0x4000)

enum VARENUM : VARTYPE {
#define TW_COM_VARTYPE_ENUMERATOR(name, value) name = value,
  TW_COM_VARTYPES(TW_COM_VARTYPE_ENUMERATOR)
#undef TW_COM_VARTYPE_ENUMERATOR
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    int64_t llVal;
    uint64_t ullVal;
    int32_t lVal;
    uint32_t ulVal;
    int16_t iVal;
    uint16_t uiVal;
    int8_t cVal;
    uint8_t bVal;
    INT intVal;
    UINT uintVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    // VT_BYREF forms.
    int64_t* pllVal;
    uint64_t* pullVal;
    int32_t* plVal;
    uint32_t* pulVal;
    int16_t* piVal;
    uint16_t* puiVal;
    int8_t* pcVal;
    uint8_t* pbVal;
    INT* pintVal;
    UINT* puintVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    SAFEARRAY* parray;
    SAFEARRAY** pparray;
    void* byref;
    struct {
      void* pvRecord;
      IRecordInfo* pRecInfo;
    } record;
  };
};
static_assert(sizeof(VARIANT) == 24);
using VARIANTARG = VARIANT;

// Arguments of a late-bound call: rgvarg holds them last first; the first
// cNamedArgs of rgvarg are the named ones, whose DISPIDs rgdispidNamedArgs
// gives in the same order.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

// The description of one record type: its layout, its fields by name, and
// the life of its instances (made zeroed, cleared of what their fields own,
// copied with it). Field names compare without regard to ASCII case.
struct IRecordInfo : IUnknown {
  static constexpr IID iid = guid("0000002F-0000-0000-C000-000000000046");
  using tBase = IUnknown;

  virtual HRESULT RecordInit(void* record) = 0;
  virtual HRESULT RecordClear(void* record) = 0;
  // Clears `to`, then copies `from` into it.
  virtual HRESULT RecordCopy(void* from, void* to) = 0;
  virtual HRESULT GetGuid(GUID* guid) = 0;
  virtual HRESULT GetName(BSTR* name) = 0;
  virtual HRESULT GetSize(ULONG* size) = 0;
  virtual HRESULT GetTypeInfo(ITypeInfo** info) = 0;
  // A copy of the field's value.
  virtual HRESULT GetField(void* record, LPCOLESTR name, VARIANT* value) = 0;
  // A VT_BYREF variant pointing into the record; for a fixed array, its
  // first element, whose address also goes to `array`.
  virtual HRESULT GetFieldNoCopy(void* record, LPCOLESTR name, VARIANT* value, void** array) = 0;
  // Converts and stores the value (flags: INVOKE_PROPERTYPUT, or
  // INVOKE_PROPERTYPUTREF for an interface).
  virtual HRESULT PutField(ULONG flags, void* record, LPCOLESTR name, VARIANT* value) = 0;
  // Here the same as PutField: the caller keeps its value and clears it.
  virtual HRESULT PutFieldNoCopy(ULONG flags, void* record, LPCOLESTR name, VARIANT* value) = 0;
  // With null names: the count. Else up to *count names, and the count given.
  virtual HRESULT GetFieldNames(ULONG* count, BSTR* names) = 0;
  virtual BOOL IsMatchingType(IRecordInfo* other) = 0;
  // A zeroed record on the heap; null when the memory holds no more.
  virtual void* RecordCreate() = 0;
  virtual HRESULT RecordCreateCopy(void* from, void** to) = 0;
  virtual HRESULT RecordDestroy(void* record) = 0;
};

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

// A counted array of cDims dimensions (rgsabound lists them last first),
// cbElements bytes each, laid out as the platform lays it out.
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};

#define TW_COM_SAFEARRAY_FLAGS(X) \
  X(FADF_AUTO, 0x0001)             \
  X(FADF_STATIC, 0x0002)           \
  X(FADF_EMBEDDED, 0x0004)         \
  X(FADF_FIXEDSIZE, 0x0010)        \
  X(FADF_RECORD, 0x0020)           \
  X(FADF_HAVEIID, 0x0040)          \
  X(FADF_HAVEVARTYPE, 0x0080)      \
  X(FADF_BSTR, 0x0100)             \
  X(FADF_UNKNOWN, 0x0200)          \
  X(FADF_DISPATCH, 0x0400)         \
  X(FADF_VARIANT, 0x0800)

#define TW_COM_SAFEARRAY_FLAG(name, value) constexpr USHORT name = value;
TW_COM_SAFEARRAY_FLAGS(TW_COM_SAFEARRAY_FLAG)
#undef TW_COM_SAFEARRAY_FLAG

// A new array of elements of type vt (a plain type but VT_EMPTY and
// VT_NULL, VT_VARIANT, or VT_RECORD with `extra` its IRecordInfo), zeroed;
// null when the type or the bounds cannot make one or the memory holds no
// more.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds, void* extra);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE vt, LONG lowerBound, ULONG elements, void* extra);
// Frees the elements (their text, references and records) and the array;
// DISP_E_ARRAYISLOCKED while its data is accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayCopy(SAFEARRAY* from, SAFEARRAY** to);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
// Bounds of dimension `dim`, counted from 1 in the platform's order.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// The IRecordInfo of an array of records, one reference for the caller.
HRESULT SafeArrayGetRecordInfo(SAFEARRAY* array, IRecordInfo** info);
// Locks the array and hands out its data; each access ends with one unaccess.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

void VariantInit(VARIANT* v);
// Frees what v owns (a BSTR, an interface reference) and empties it;
// DISP_E_BADVARTYPE, leaving v alone, when its tag is not supported.
HRESULT VariantClear(VARIANT* v);
// dest := a copy of src (BSTRs duplicated, interfaces referenced again).
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, reading through VT_BYREF.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts src to type vt into dest (which may be src). Integers from
// reals round half to even; values out of the target's range give
// DISP_E_OVERFLOW; text is read and written in the C locale (reals in the
// shortest form that reads back exactly, booleans as "True" and "False");
// impossible conversions give DISP_E_TYPEMISMATCH. On failure dest is
// unchanged.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

// Small constructors for callers that build argument lists.
VARIANT variantI4(int32_t value);
VARIANT variantR4(float value);
VARIANT variantBool(bool value);
// A new BSTR holding the text; owned by the variant.
VARIANT variantBstr(std::string_view utf8);
// References the object again; null gives a null VT_DISPATCH.
VARIANT variantDispatch(IDispatch* object);

// Owns one VARIANT and clears it on destruction.
class cVariant {
 public:
  cVariant() { VariantInit(&v_); }
  explicit cVariant(const VARIANT& adopted) : v_(adopted) {}
  cVariant(const cVariant&) = delete;
  cVariant& operator=(const cVariant&) = delete;
  ~cVariant() { VariantClear(&v_); }
  VARIANT* ptr() noexcept { return &v_; }
  VARIANT& get() noexcept { return v_; }
  const VARIANT& get() const noexcept { return v_; }

 private:
  VARIANT v_;
};

}  // namespace Tarnwick::Platform
