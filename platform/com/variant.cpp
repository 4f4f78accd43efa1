/*
 * Implements the value rules for VARIANT and SAFEARRAY: clearing, copying, converting, and the
 * array memory behind them. A copy or conversion first builds an owning result in a local variant,
 * then clears the destination, then moves the result in by plain assignment, so a failure on the
 * way leaves the destination as it was. Conversions read through a reference into a borrowed
 * value, then pass through long double for numbers or UTF-8 for text. Variants and arrays call
 * each other, since a variant may own an array whose elements are variants. Copying and destroying
 * an array rely on the element type kept in front of its descriptor.
 */
#include "platform/com/variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/com/dispatch.h"

namespace Tarnwick::Platform {

namespace {

// Accepts bare tags only: one carrying VT_ARRAY or VT_BYREF matches no case. These are also the
// only target types VariantChangeType takes.
bool plainType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_UI8: case VT_INT: case VT_UINT: case VT_R4: case VT_R8:
    case VT_BOOL: case VT_BSTR: case VT_ERROR: case VT_DISPATCH: case VT_UNKNOWN:
      return true;
    default:
      return false;
  }
}

// The type of an array's elements, or of a record.
bool elementType(VARTYPE vt) {
  return (plainType(vt) && vt != VT_EMPTY && vt != VT_NULL) || vt == VT_VARIANT || vt == VT_RECORD;
}

// A tag VariantClear and VariantCopy accept: a plain type, a record, an
// array, or a reference to one of these or to a variant.
bool knownTag(VARTYPE vt) {
  // Bits other than these two stay in base, so a tag with an unfamiliar one is refused. VT_ARRAY |
  // VT_I4 passes, VT_BYREF | VT_EMPTY does not, and neither does a bare VT_VARIANT, which is valid
  // only as an element or behind a reference.
  const VARTYPE base = vt & ~(VT_BYREF | VT_ARRAY);
  if (vt & (VT_ARRAY | VT_BYREF)) return elementType(base);
  return plainType(vt) || vt == VT_RECORD;
}

// VT_BOOL is left out on purpose of the rounding in numberTo: a boolean target must see the
// fraction, or 0.25 would turn into false.
bool integerType(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_UI1: case VT_UI2: case VT_UI4:
    case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Reads a value out of a VT_BYREF variant into a borrowed one (its BSTR,
// interface, record or array is not copied).
HRESULT dereference(const VARIANT& in, VARIANT& out) {
  if (!knownTag(in.vt)) return DISP_E_BADVARTYPE;
  if (!(in.vt & VT_BYREF)) {
    out = in;
    return S_OK;
  }
  // The typed pointers read below share storage with byref, so this one test covers them.
  if (!in.byref) return E_INVALIDARG;
  VARTYPE base = in.vt & ~VT_BYREF;
  // Only one level of reference to a variant is followed. An inner variant that is itself a
  // reference is refused, so there is no chain or cycle to walk.
  if (base == VT_VARIANT) {
    const VARIANT& inner = *in.pvarVal;
    if (inner.vt & VT_BYREF || !knownTag(inner.vt)) return DISP_E_BADVARTYPE;
    out = inner;
    return S_OK;
  }
  VariantInit(&out);
  out.vt = base;
  // This has to come before the switch, because base still carries VT_ARRAY here and would match
  // none of the cases.
  if (base & VT_ARRAY) {
    out.parray = *in.pparray;
    return S_OK;
  }
  switch (base) {
    case VT_I1: out.cVal = *in.pcVal; break;
    case VT_UI1: out.bVal = *in.pbVal; break;
    case VT_I2: out.iVal = *in.piVal; break;
    case VT_UI2: out.uiVal = *in.puiVal; break;
    case VT_BOOL: out.boolVal = *in.pboolVal; break;
    case VT_I4: out.lVal = *in.plVal; break;
    case VT_UI4: out.ulVal = *in.pulVal; break;
    case VT_INT: out.intVal = *in.pintVal; break;
    case VT_UINT: out.uintVal = *in.puintVal; break;
    case VT_ERROR: out.scode = *in.pscode; break;
    case VT_I8: out.llVal = *in.pllVal; break;
    case VT_UI8: out.ullVal = *in.pullVal; break;
    case VT_R4: out.fltVal = *in.pfltVal; break;
    case VT_R8: out.dblVal = *in.pdblVal; break;
    case VT_BSTR: out.bstrVal = *in.pbstrVal; break;
    case VT_DISPATCH: out.pdispVal = *in.ppdispVal; break;
    case VT_UNKNOWN: out.punkVal = *in.ppunkVal; break;
    case VT_RECORD: out.record = in.record; break;  // the record is where the reference points
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

// Numbers travel as long double, which holds every 64-bit integer exactly.
static_assert(std::numeric_limits<long double>::digits >= 64);

// VT_EMPTY lands in the default and counts as 0; VariantChangeType sorts out text, objects, nulls
// and errors before calling. A boolean gives the number stored in its field, so true becomes
// whatever VARIANT_TRUE holds.
long double numberOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_BOOL: return v.boolVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_INT: return v.intVal;
    case VT_UINT: return v.uintVal;
    case VT_I8: return static_cast<long double>(v.llVal);
    case VT_UI8: return static_cast<long double>(v.ullVal);
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    default: return 0;
  }
}

// The limits of 64-bit types are exact in long double. In double the largest uint64_t would round
// up to 2^64, and a value of 2^64 would pass the test and then overflow in the cast.
template <class T>
bool inRange(long double x) {
  return x >= static_cast<long double>(std::numeric_limits<T>::lowest()) &&
         x <= static_cast<long double>(std::numeric_limits<T>::max());
}

// Stores a number into an integer or real target.
HRESULT numberTo(long double x, bool real, VARTYPE vt, VARIANT& out) {
  // Only the real types can hold a NaN. Integer and boolean targets report overflow, and they must
  // do so before the rounding and casts below.
  if (std::isnan(x)) {
    if (vt == VT_R4) return out.vt = vt, out.fltVal = std::numeric_limits<float>::quiet_NaN(), S_OK;
    if (vt == VT_R8) return out.vt = vt, out.dblVal = std::numeric_limits<double>::quiet_NaN(), S_OK;
    return DISP_E_OVERFLOW;
  }
  // Rounding comes before the range test, so for VT_UI1 the value 255.4 becomes 255 and fits,
  // while 255.5 becomes 256 and overflows.
  if (integerType(vt) && real) x = std::nearbyintl(x);  // half to even
  // The tag is set even if the range test then fails. That is harmless, since a numeric tag owns
  // nothing when VariantChangeType clears the failed result.
  out.vt = vt;
  switch (vt) {
#define TW_STORE(tag, field, type)            \
  case tag:                                   \
    if (!inRange<type>(x)) return DISP_E_OVERFLOW; \
    out.field = static_cast<type>(x);         \
    return S_OK;
    TW_STORE(VT_I1, cVal, int8_t)
    TW_STORE(VT_UI1, bVal, uint8_t)
    TW_STORE(VT_I2, iVal, int16_t)
    TW_STORE(VT_UI2, uiVal, uint16_t)
    TW_STORE(VT_I4, lVal, int32_t)
    TW_STORE(VT_UI4, ulVal, uint32_t)
    TW_STORE(VT_INT, intVal, int32_t)
    TW_STORE(VT_UINT, uintVal, uint32_t)
    TW_STORE(VT_I8, llVal, int64_t)
    TW_STORE(VT_UI8, ullVal, uint64_t)
#undef TW_STORE
    case VT_R4:
      // A finite number too large for float is an overflow, but an infinity passes through and
      // stays infinite.
      if (std::isfinite(x) && std::fabs(x) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      out.fltVal = static_cast<float>(x);
      return S_OK;
    case VT_R8:
      out.dblVal = static_cast<double>(x);
      return S_OK;
    case VT_BOOL:
      out.boolVal = x != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Folds only A to Z, by value, so the result does not depend on the locale. Neither side is
// trimmed.
bool sameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Text to a number: blanks around it, an optional sign, decimal digits with
// an optional fraction and exponent, in the C locale.
bool parseNumber(std::string_view s, long double& x, bool& real) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a leading plus.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars for double would accept a minus of its own, so without this test "--5" would read
  // as a number.
  if (s.empty() || s.front() == '+' || s.front() == '-') return false;
  // Whole numbers are tried first to keep all 64 bits: 18446744073709551615 is exact here but
  // would be rounded in a double. Text such as "12.5" stops at the point, and a whole number too
  // long for uint64_t fails, so both go on to the real parse.
  uint64_t whole;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), whole);
  if (ec == std::errc() && end == s.data() + s.size()) {
    x = negative ? -static_cast<long double>(whole) : static_cast<long double>(whole);
    real = false;
    return true;
  }
  double d;
  auto [end2, ec2] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  // The whole text must be used up, so "12abc" is refused rather than read as 12.
  if (end2 != s.data() + s.size()) return false;
  if (ec2 == std::errc::result_out_of_range) d = std::numeric_limits<double>::infinity();
  else if (ec2 != std::errc()) return false;
  x = negative ? -static_cast<long double>(d) : static_cast<long double>(d);
  real = true;
  return true;
}

// Reals get the shortest digits that read back to the same value. VT_R4 is printed as a float for
// that reason: 0.1f gives "0.1", where widening it first would show its rounding error. VT_UI8 has
// its own case because its upper half does not fit the int64_t used in the default.
std::string textOf(const VARIANT& v) {
  char buffer[64];
  char* end = buffer;
  switch (v.vt) {
    case VT_BOOL: return v.boolVal ? "True" : "False";
    case VT_R4: end = std::to_chars(buffer, buffer + sizeof buffer, v.fltVal).ptr; break;
    case VT_R8: end = std::to_chars(buffer, buffer + sizeof buffer, v.dblVal).ptr; break;
    case VT_I8: end = std::to_chars(buffer, buffer + sizeof buffer, v.llVal).ptr; break;
    case VT_UI8: end = std::to_chars(buffer, buffer + sizeof buffer, v.ullVal).ptr; break;
    default:
      end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(numberOf(v))).ptr;
  }
  return std::string(buffer, end);
}

}  // namespace

// Overwrites without releasing, so it is for storage that owns nothing yet. All bytes zero is an
// empty variant, which the array code relies on for fresh elements.
void VariantInit(VARIANT* v) {
  if (v) std::memset(v, 0, sizeof *v);
}

// On failure the variant is left as it was. The usual reason is an array still locked by
// SafeArrayAccessData, which SafeArrayDestroy refuses to free.
HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!knownTag(v->vt)) return DISP_E_BADVARTYPE;
  // Only an array held directly is owned. A tag with VT_BYREF goes to the switch, matches no case
  // there, and is reset without touching what it points to.
  if ((v->vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) {
    if (v->parray)
      if (HRESULT hr = SafeArrayDestroy(v->parray); failed(hr)) return hr;
  } else {
    switch (v->vt) {
      case VT_BSTR: SysFreeString(v->bstrVal); break;
      case VT_DISPATCH: if (v->pdispVal) v->pdispVal->Release(); break;
      case VT_UNKNOWN: if (v->punkVal) v->punkVal->Release(); break;
      case VT_RECORD:
        if (v->record.pRecInfo) {
          // The record goes before its description, because RecordDestroy needs the description
          // and the Release may be its last.
          if (v->record.pvRecord) v->record.pRecInfo->RecordDestroy(v->record.pvRecord);
          v->record.pRecInfo->Release();
        }
        break;
      default: break;
    }
  }
  VariantInit(v);
  return S_OK;
}

namespace {

// dest := an owning copy of a plain, record, array or by-reference src;
// dest not cleared.
HRESULT copyInto(VARIANT& dest, const VARIANT& src) {
  if (!knownTag(src.vt)) return DISP_E_BADVARTYPE;
  // Starts as a bitwise copy, which is already right for numbers and references; the branches
  // below replace or add a reference to whatever is owned. dest is written only at the end, so it
  // stays untouched on failure.
  VARIANT copy = src;
  if ((src.vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) {
    if (src.parray)
      if (HRESULT hr = SafeArrayCopy(src.parray, &copy.parray); failed(hr)) return hr;
  } else if (src.vt == VT_BSTR && src.bstrVal) {
    // Copied by byte length, so embedded nulls and an odd number of bytes survive.
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src.bstrVal), SysStringByteLen(src.bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if (src.vt == VT_DISPATCH && src.pdispVal) {
    src.pdispVal->AddRef();
  } else if (src.vt == VT_UNKNOWN && src.punkVal) {
    src.punkVal->AddRef();
  } else if (src.vt == VT_RECORD) {
    IRecordInfo* info = src.record.pRecInfo;
    if (!info) {
      copy.record.pvRecord = nullptr;  // a record without its description is nothing to copy
    } else {
      if (src.record.pvRecord)
        if (HRESULT hr = info->RecordCreateCopy(src.record.pvRecord, &copy.record.pvRecord); failed(hr)) return hr;
      // Each record variant holds its own reference to the description, matching the Release in
      // VariantClear. It is taken only after the record copy has succeeded, so the failure return
      // has nothing to undo.
      info->AddRef();
    }
  }
  dest = copy;
  return S_OK;
}

}  // namespace

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  // Copying a variant onto itself only checks the tag; there is nothing to replace.
  if (dest == src) return knownTag(src->vt) ? S_OK : DISP_E_BADVARTYPE;
  VARIANT copy;
  if (HRESULT hr = copyInto(copy, *src); failed(hr)) return hr;
  // dest is cleared after the copy is made, since src may live inside something dest owns, such as
  // an element of its array. If dest holds a locked array, the new copy is dropped and dest keeps
  // its value.
  if (HRESULT hr = VariantClear(dest); failed(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

// Like VariantCopy, but the result owns its value even when src is a reference: a VT_BYREF |
// VT_BSTR source gives a VT_BSTR with its own string.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT plain;
  // plain only borrows from src, so it must not be cleared here.
  if (HRESULT hr = dereference(*src, plain); failed(hr)) return hr;
  VARIANT copy;
  if (HRESULT hr = copyInto(copy, plain); failed(hr)) return hr;
  if (HRESULT hr = VariantClear(dest); failed(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

// dest and src may be the same variant, because the result is complete before dest is cleared. The
// unnamed third argument is ignored. The order of the branches matters: equal types are copied
// before the checks that refuse nulls and errors, so null to null succeeds while null to a number
// does not.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if (!plainType(vt)) return DISP_E_BADVARTYPE;
  VARIANT in;
  if (HRESULT hr = dereference(*src, in); failed(hr)) return hr;

  VARIANT out;
  // The cleanup at the end clears out on failure, so it must be a valid empty variant from the
  // start.
  VariantInit(&out);
  HRESULT hr = S_OK;
  if (in.vt == vt) {
    hr = copyInto(out, in);
  } else if (vt == VT_EMPTY) {
    // Emptying always works.
  } else if (!plainType(in.vt) || in.vt == VT_NULL || vt == VT_NULL || in.vt == VT_ERROR || vt == VT_ERROR) {
    // An array or record source ends here too, unless the target is VT_EMPTY, since only plain
    // types convert.
    hr = DISP_E_TYPEMISMATCH;
  } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    IUnknown* object = in.vt == VT_DISPATCH ? static_cast<IUnknown*>(in.pdispVal)
                       : in.vt == VT_UNKNOWN ? in.punkVal
                                             : nullptr;
    if (in.vt != VT_DISPATCH && in.vt != VT_UNKNOWN) {
      hr = DISP_E_TYPEMISMATCH;
    } else if (!object) {
      out.vt = vt;  // a null reference stays null
    } else if (vt == VT_UNKNOWN) {
      hr = object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&out.punkVal));
      // The tag is set only once the query has succeeded, so the cleanup does not release a
      // pointer that was not handed out.
      if (succeeded(hr)) out.vt = VT_UNKNOWN;
    } else {
      hr = object->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&out.pdispVal));
      if (succeeded(hr)) out.vt = VT_DISPATCH;
      else hr = DISP_E_TYPEMISMATCH;
    }
  } else if (in.vt == VT_DISPATCH || in.vt == VT_UNKNOWN) {
    // An object is not asked for a value of its own, so it does not convert to text or a number.
    hr = DISP_E_TYPEMISMATCH;
  } else if (vt == VT_BSTR) {
    out.vt = VT_BSTR;
    if (in.vt != VT_EMPTY) {
      out.bstrVal = bstrFromUtf8(textOf(in));
      if (!out.bstrVal) hr = E_OUTOFMEMORY;
    } else {
      // Empty becomes an allocated string of length zero, not a null one.
      out.bstrVal = SysAllocStringLen(nullptr, 0);
      if (!out.bstrVal) hr = E_OUTOFMEMORY;
    }
  } else if (in.vt == VT_BSTR) {
    std::string text = bstrToUtf8(in.bstrVal);
    long double x;
    bool real;
    // The words are tried before numbers, in any case but without blanks around them. Other text
    // must parse as a number, so "2" gives true and "0" false.
    if (vt == VT_BOOL && (sameAscii(text, "true") || sameAscii(text, "false"))) {
      out.vt = VT_BOOL;
      out.boolVal = sameAscii(text, "true") ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (parseNumber(text, x, real)) {
      hr = numberTo(x, real, vt, out);
    } else {
      hr = DISP_E_TYPEMISMATCH;
    }
  } else {
    // Between numbers, booleans and empty (which reads as 0).
    hr = numberTo(numberOf(in), in.vt == VT_R4 || in.vt == VT_R8, vt, out);
  }
  if (failed(hr)) {
    VariantClear(&out);
    return hr;
  }
  if (HRESULT cleared = VariantClear(dest); failed(cleared)) {
    VariantClear(&out);
    return cleared;
  }
  *dest = out;
  return S_OK;
}

VARIANT variantI4(int32_t value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT variantR4(float value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R4;
  v.fltVal = value;
  return v;
}

VARIANT variantBool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// The caller owns the new string and releases it with VariantClear.
VARIANT variantBstr(std::string_view utf8) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = bstrFromUtf8(utf8);
  return v;
}

// Takes a reference of its own, which VariantClear gives back; the caller keeps the one it had.
VARIANT variantDispatch(IDispatch* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  if (object) object->AddRef();
  return v;
}

// --- SAFEARRAY ------------------------------------------------------------------

namespace {

// What an array made here keeps in front of its descriptor: its element
// type and, for records, their description (one reference).
struct tArrayPrefix {
  IRecordInfo* record;
  VARTYPE vt;
};
// Keeping this a multiple of the pointer size leaves the descriptor aligned behind the prefix. The
// same distance is used to allocate, find and free the block, so it is changed here only.
constexpr size_t kPrefix = 16;
static_assert(sizeof(tArrayPrefix) <= kPrefix);

// Valid only for an array that ours() accepts; for another it would read memory in front of the
// descriptor that does not belong to it.
tArrayPrefix& prefixOf(SAFEARRAY* array) {
  return *reinterpret_cast<tArrayPrefix*>(reinterpret_cast<char*>(array) - kPrefix);
}

// Bytes of one element of type vt; 0 for a type no array holds.
ULONG elementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    // VT_RECORD gives 0 as well, because its size comes from the record description in
    // SafeArrayCreateEx.
    default: return 0;
  }
}

// The flags tell others what the elements own; this code goes by the prefix, except in
// SafeArrayGetRecordInfo, which tests FADF_RECORD.
USHORT featuresOf(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return FADF_BSTR;
    case VT_DISPATCH: return FADF_DISPATCH;
    case VT_UNKNOWN: return FADF_UNKNOWN;
    case VT_VARIANT: return FADF_VARIANT;
    case VT_RECORD: return FADF_RECORD;
    default: return 0;
  }
}

// The number of elements, when the bounds describe an array that fits.
bool elementCount(const SAFEARRAY* array, size_t& count) {
  // Dimensions of 3 and 4 give 12, and one empty dimension gives 0, which is a valid array. The
  // byte size is tested too, so loops and memset can multiply count by cbElements without
  // overflow.
  count = 1;
  for (USHORT d = 0; d < array->cDims; ++d)
    if (__builtin_mul_overflow(count, size_t(array->rgsabound[d].cElements), &count)) return false;
  size_t bytes;
  return !__builtin_mul_overflow(count, size_t(array->cbElements), &bytes);
}

// Whether the array was made here: its prefix names its element type.
bool ours(const SAFEARRAY* array) { return array && (array->fFeatures & FADF_HAVEVARTYPE); }

// Frees what the elements own, leaving them zeroed.
void elementsClear(SAFEARRAY* array, size_t count) {
  // An array without elements has no data block.
  if (!array->pvData) return;
  auto* at = static_cast<uint8_t*>(array->pvData);
  const tArrayPrefix& prefix = prefixOf(array);
  for (size_t i = 0; i < count; ++i, at += array->cbElements) {
    switch (prefix.vt) {
      case VT_BSTR: SysFreeString(*reinterpret_cast<BSTR*>(at)); break;
      case VT_DISPATCH: case VT_UNKNOWN:
        if (auto* object = *reinterpret_cast<IUnknown**>(at)) object->Release();
        break;
      case VT_VARIANT: VariantClear(reinterpret_cast<VARIANT*>(at)); break;
      case VT_RECORD: if (prefix.record) prefix.record->RecordClear(at); break;
      default: break;
    }
  }
  std::memset(array->pvData, 0, count * array->cbElements);
}

}  // namespace

SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds, void* extra) {
  // The descriptor keeps the dimension count in 16 bits.
  if (dims == 0 || dims > 0xFFFF || !bounds) return nullptr;
  auto* record = vt == VT_RECORD ? static_cast<IRecordInfo*>(extra) : nullptr;
  ULONG size = elementSize(vt);
  if (record && failed(record->GetSize(&size))) return nullptr;
  // Catches types no array can hold, and a record array asked for without a description.
  if (size == 0) return nullptr;

  // SAFEARRAYBOUND storage for one dimension is part of SAFEARRAY, so three dimensions need room
  // for two more.
  const size_t descriptor = sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
  void* block = std::calloc(1, kPrefix + descriptor);
  if (!block) return nullptr;
  auto* array = reinterpret_cast<SAFEARRAY*>(static_cast<char*>(block) + kPrefix);
  array->cDims = static_cast<USHORT>(dims);
  array->fFeatures = FADF_HAVEVARTYPE | featuresOf(vt);
  array->cbElements = size;
  // The caller gives the dimensions first to last; they are kept last first.
  for (UINT d = 0; d < dims; ++d) array->rgsabound[dims - 1 - d] = bounds[d];
  size_t count;
  if (!elementCount(array, count)) {
    std::free(block);
    return nullptr;
  }
  // Zeroed memory makes strings and interfaces start as null and variants as empty, which
  // elementsClear and SafeArrayCopy depend on. With no elements, pvData stays null.
  if (count > 0 && !(array->pvData = std::calloc(count, size))) {
    std::free(block);
    return nullptr;
  }
  prefixOf(array) = {record, vt};
  // Taken last, so the failure returns above need only free the block.
  if (record) record->AddRef();
  return array;
}

// Records are refused because there is no argument here to pass their description.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  return vt == VT_RECORD ? nullptr : SafeArrayCreateEx(vt, dims, bounds, nullptr);
}

SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE vt, LONG lowerBound, ULONG elements, void* extra) {
  const SAFEARRAYBOUND bound{elements, lowerBound};
  return SafeArrayCreateEx(vt, 1, &bound, extra);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  return vt == VT_RECORD ? nullptr : SafeArrayCreateVectorEx(vt, lowerBound, elements, nullptr);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  if (!ours(array)) return E_INVALIDARG;
  if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  size_t count;
  // The order matters: clearing records needs their description, and the description is read from
  // the prefix, which goes with the block freed last.
  if (elementCount(array, count)) elementsClear(array, count);
  std::free(array->pvData);
  if (IRecordInfo* record = prefixOf(array).record) record->Release();
  std::free(reinterpret_cast<char*>(array) - kPrefix);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* from, SAFEARRAY** to) {
  if (!to) return E_INVALIDARG;
  *to = nullptr;
  if (!from) return S_OK;
  if (!ours(from)) return E_INVALIDARG;
  const tArrayPrefix& prefix = prefixOf(from);
  std::vector<SAFEARRAYBOUND> bounds(from->rgsabound, from->rgsabound + from->cDims);
  // The bounds are stored last first, and SafeArrayCreateEx reverses what it is given. Stored
  // bounds of 4 and 3 are passed as 3 and 4 and end up stored as 4 and 3 again.
  std::reverse(bounds.begin(), bounds.end());
  SAFEARRAY* copy = SafeArrayCreateEx(prefix.vt, from->cDims, bounds.data(), prefix.record);
  if (!copy) return E_OUTOFMEMORY;
  size_t count = 0;
  elementCount(from, count);
  auto* in = static_cast<uint8_t*>(from->pvData);
  auto* out = static_cast<uint8_t*>(copy->pvData);
  HRESULT hr = S_OK;
  // Stops at the first failure. Elements not yet reached are still zero, so SafeArrayDestroy on
  // the partial copy releases only what was copied.
  for (size_t i = 0; i < count && succeeded(hr); ++i, in += from->cbElements, out += from->cbElements) {
    switch (prefix.vt) {
      case VT_BSTR: {
        BSTR text = *reinterpret_cast<BSTR*>(in);
        if (text) {
          BSTR dup = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
          if (!dup) hr = E_OUTOFMEMORY;
          *reinterpret_cast<BSTR*>(out) = dup;
        }
        break;
      }
      case VT_DISPATCH: case VT_UNKNOWN:
        if (auto* object = *reinterpret_cast<IUnknown**>(in)) object->AddRef();
        std::memcpy(out, in, sizeof(void*));
        break;
      // VariantCopy clears its target first, which works because the new element is a valid empty
      // variant.
      case VT_VARIANT: hr = VariantCopy(reinterpret_cast<VARIANT*>(out), reinterpret_cast<VARIANT*>(in)); break;
      case VT_RECORD: hr = prefix.record->RecordCopy(in, out); break;
      default: std::memcpy(out, in, from->cbElements); break;
    }
  }
  if (failed(hr)) {
    SafeArrayDestroy(copy);
    return hr;
  }
  *to = copy;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  // dim counts from 1 in the caller's order, while storage is reversed: with two dimensions, dim 1
  // reads index 1 and dim 2 reads index 0.
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  *bound = array->rgsabound[array->cDims - dim].lLbound;
  return S_OK;
}

// The bound is inclusive, worked out in 64 bits to avoid mixing signed and unsigned: a lower bound
// of 1 with 3 elements gives 3. An empty dimension gives one less than its lower bound, such as -1
// for 0.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = array->rgsabound[array->cDims - dim];
  *bound = static_cast<LONG>(int64_t(b.lLbound) + int64_t(b.cElements) - 1);
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (!array || !vt) return E_INVALIDARG;
  if (!ours(array)) return E_INVALIDARG;
  *vt = prefixOf(array).vt;
  return S_OK;
}

HRESULT SafeArrayGetRecordInfo(SAFEARRAY* array, IRecordInfo** info) {
  if (!array || !info) return E_INVALIDARG;
  *info = nullptr;
  if (!(array->fFeatures & FADF_RECORD) || !ours(array)) return E_INVALIDARG;
  *info = prefixOf(array).record;
  // The caller receives its own reference and must release it.
  if (*info) (*info)->AddRef();
  return S_OK;
}

// Each successful call needs a matching SafeArrayUnaccessData; until then SafeArrayDestroy, and
// VariantClear on a variant owning the array, fail with DISP_E_ARRAYISLOCKED. The data pointer is
// null for an array without elements.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  // An unmatched call is refused, as the count would otherwise drop below zero.
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

}  // namespace Tarnwick::Platform
