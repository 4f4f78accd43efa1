// Late-bound calls from outside: arbitrary member ids, call kinds, argument
// counts, named arguments, variant tags and values sent through
// IDispatch::Invoke and GetIDsOfNames of the toy automation object, and
// names looked up in its type library (IsName, FindName). Every call must
// come back with a result code; nothing may leak or crash.
//
// Input: a sequence of calls. Each call: member selector, call kind, argument
// count, named count, then per argument a tag selector and up to 8 value
// bytes (text arguments: a length byte and that many bytes; records: a kind
// byte, then their fields' bytes; arrays: a length byte, then the
// elements' bytes).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "tests/com/toy.h"

using namespace Tarnwick::Platform;
using namespace Tarnwick::Test;

namespace {

using tReader = Tarnwick::Fuzz::tByteReader;

// Storage that VT_BYREF arguments point into, valid for one call.
struct tReferenced {
  int32_t i4;
  int16_t i2;
  double r8;
  float r4;
  BSTR text = nullptr;
  VARIANT inner;
  tToyRecord point;
};

// A record of the toy's types made from the input: a point, a holder (its
// object the toy or none, its pointer null), an array of points, a record
// of no described type, or one without its description.
VARIANT record(tReader& in, IDispatch* toy) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_RECORD;
  const uint8_t kind = in.byte() % 5;
  const auto bits = [&](void* to, size_t n) {
    const uint64_t b = in.bytes(n);
    std::memcpy(to, &b, n);
  };
  const tRecord& type = kind == 1 ? kToyHolder : kToyRecord;
  IRecordInfo* info = nullptr;
  recordInfoCreate(type, &kToyLibrary, &info);
  if (kind == 2) {
    v.vt = VT_ARRAY | VT_RECORD;
    v.parray = SafeArrayCreateVectorEx(VT_RECORD, 0, in.byte() % 5, info);
    info->Release();
    if (v.parray)
      for (ULONG i = 0; i < v.parray->rgsabound[0].cElements; ++i) bits(static_cast<tToyRecord*>(v.parray->pvData) + i, 8);
    return v;
  }
  if (kind == 4) {  // a record whose description is missing
    info->Release();
    return v;
  }
  void* made = info->RecordCreate();
  if (kind == 1) {
    auto* h = static_cast<tToyHolder*>(made);
    bits(&h->tag, 2);
    bits(h->bytes, 3);
    if (in.byte() & 1) {
      h->object = toy;
      toy->AddRef();
    }
  } else {
    bits(made, 8);
    if (kind == 3) {  // the right size, another type
      info->Release();
      static constexpr tRecord kStranger{"tStranger", guid("6E1B8A52-3C0D-4F7A-9B21-0D5C7E4A1F3F"), 12, 4, {}};
      recordInfoCreate(kStranger, nullptr, &info);
    }
  }
  v.record = {made, info};
  return v;
}

constexpr VARTYPE kTags[] = {VT_EMPTY, VT_NULL, VT_I1,    VT_I2,   VT_I4,     VT_I8,      VT_UI1,     VT_UI2,
                             VT_UI4,   VT_UI8,  VT_INT,   VT_UINT, VT_R4,     VT_R8,      VT_BOOL,    VT_ERROR,
                             VT_BSTR,  VT_DISPATCH, VT_UNKNOWN, VT_DATE, VT_RECORD, VT_VARIANT, VT_ARRAY | VT_I4};

VARIANT argument(tReader& in, tReferenced& ref, IDispatch* toy) {
  VARIANT v;
  VariantInit(&v);
  uint8_t selector = in.byte();
  if (selector >= 0xF0) {  // a tag that names nothing supported
    v.vt = static_cast<VARTYPE>(in.bytes(2) & ~VT_BYREF);
    // Tags whose values are pointers the bytes cannot make.
    const VARTYPE base = v.vt & ~VT_ARRAY;
    if (v.vt & VT_ARRAY || base == VT_BSTR || base == VT_DISPATCH || base == VT_UNKNOWN || base == VT_RECORD)
      v.vt = VT_CY;
    v.llVal = static_cast<int64_t>(in.bytes(8));
    return v;
  }
  const bool byref = selector & 0x80;
  VARTYPE tag = kTags[(selector & 0x7F) % std::size(kTags)];
  if (byref) {
    switch (tag) {
      case VT_I4: v.vt = VT_BYREF | VT_I4, ref.i4 = static_cast<int32_t>(in.bytes(4)), v.plVal = &ref.i4; return v;
      case VT_I2: v.vt = VT_BYREF | VT_I2, ref.i2 = static_cast<int16_t>(in.bytes(2)), v.piVal = &ref.i2; return v;
      case VT_R8: {
        uint64_t bits = in.bytes(8);
        std::memcpy(&ref.r8, &bits, 8);
        v.vt = VT_BYREF | VT_R8, v.pdblVal = &ref.r8;
        return v;
      }
      case VT_BSTR:
        if (!ref.text) ref.text = bstrFromUtf8(std::to_string(in.bytes(2)));
        v.vt = VT_BYREF | VT_BSTR, v.pbstrVal = &ref.text;
        return v;
      case VT_VARIANT:
        VariantClear(&ref.inner);
        ref.inner = in.byte() & 1 ? record(in, toy) : variantR4(static_cast<float>(in.bytes(2)));
        v.vt = VT_BYREF | VT_VARIANT, v.pvarVal = &ref.inner;
        return v;
      case VT_RECORD: {
        const uint64_t bits = in.bytes(8);
        std::memcpy(&ref.point, &bits, 8);
        v.vt = VT_BYREF | VT_RECORD;
        v.record.pvRecord = &ref.point;
        recordInfoCreate(kToyRecord, &kToyLibrary, &v.record.pRecInfo);
        return v;  // the reference's description is released by the caller
      }
      default:
        v.vt = VT_BYREF | VT_R4, v.pfltVal = nullptr;  // a reference to nothing
        return v;
    }
  }
  v.vt = tag;
  switch (tag) {
    case VT_BSTR: {
      size_t n = in.byte();
      std::string text;
      for (size_t i = 0; i < n && in.more(); ++i) text += static_cast<char>(in.byte());
      v.bstrVal = in.byte() & 1 ? nullptr : bstrFromUtf8(text);
      return v;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (in.byte() & 1) {
        v.pdispVal = toy;
        toy->AddRef();
      }
      return v;
    case VT_R4: {
      uint32_t bits = static_cast<uint32_t>(in.bytes(4));
      std::memcpy(&v.fltVal, &bits, 4);
      return v;
    }
    case VT_R8: {
      uint64_t bits = in.bytes(8);
      std::memcpy(&v.dblVal, &bits, 8);
      return v;
    }
    case VT_RECORD:
      return record(in, toy);
    case VT_ARRAY | VT_I4: {
      const ULONG n = in.byte() % 4;
      v.parray = SafeArrayCreateVector(VT_I4, 0, n);
      for (ULONG i = 0; i < n && v.parray; ++i) static_cast<int32_t*>(v.parray->pvData)[i] = int32_t(in.bytes(4));
      return v;
    }
    default:
      v.ullVal = in.bytes(8);
      return v;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<DISPID> members = [] {
    std::vector<DISPID> ids;
    for (const tMember& m : kToyBaseMembers) ids.push_back(m.dispid);
    for (const tMember& m : kToyMembers) ids.push_back(m.dispid);
    return ids;
  }();

  cComPtr<IDispatch> toy;
  if (failed(toyCreate(IDispatch::iid, toy.outVoid()))) return 0;
  cComPtr<ITypeInfo> info;
  cComPtr<ITypeLib> library;
  if (failed(toy->GetTypeInfo(0, 0, info.out())) || failed(info->GetContainingTypeLib(library.out(), nullptr)))
    return 0;
  tReader in{data, size};
  for (int calls = 0; calls < 32 && in.more(); ++calls) {
    uint8_t selector = in.byte();
    DISPID id = selector < 0xF0 ? members[selector % members.size()] : static_cast<DISPID>(in.bytes(4));
    WORD flags = static_cast<WORD>(in.byte() & 0x1F);
    UINT count = in.byte() % 8;
    UINT named = in.byte() % 3;
    if (named > count) named = count;

    tReferenced ref;
    VariantInit(&ref.inner);
    std::vector<VARIANT> args;
    for (UINT i = 0; i < count; ++i) args.push_back(argument(in, ref, toy.get()));
    std::vector<DISPID> names(named);
    for (UINT i = 0; i < named; ++i) names[i] = in.byte() & 1 ? DISPID_PROPERTYPUT : static_cast<DISPID>(in.byte());
    DISPPARAMS params{args.data(), names.data(), count, named};

    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    UINT argError = 0;
    toy->Invoke(id, IID_NULL, 0, flags, &params, &result, &exception, &argError);
    VariantClear(&result);
    SysFreeString(exception.bstrSource);
    for (VARIANT& v : args) {
      // A reference owns nothing; its description came with it here.
      if (v.vt == (VT_BYREF | VT_RECORD) && v.record.pRecInfo) v.record.pRecInfo->Release();
      VariantClear(&v);
    }
    VariantClear(&ref.inner);
    SysFreeString(ref.text);

    // A name of arbitrary text.
    std::u16string name;
    for (int n = in.byte() % 12; n > 0 && in.more(); --n) name += static_cast<char16_t>(in.bytes(2));
    LPOLESTR names16[] = {name.data()};
    DISPID found;
    toy->GetIDsOfNames(IID_NULL, names16, 1, 0, &found);
    BOOL known = 0;
    library->IsName(name.data(), 0, &known);
    ITypeInfo* holders[2] = {};
    MEMBERID ids[2] = {};
    USHORT room = 2;
    if (succeeded(library->FindName(name.data(), 0, holders, ids, &room)))
      for (USHORT i = 0; i < room; ++i) holders[i]->Release();
  }
  return 0;
}
