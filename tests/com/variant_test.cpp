// Variant conversions: a table of sources, targets and results, with the
// coercion rules automation callers rely on; records, their descriptions
// and arrays of them, owned, copied and freed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/com/dispatch.h"
#include "tests/com/toy.h"

using namespace Tarnwick::Platform;

namespace {

// Sets the tag alone; a caller that needs a value fills the union member matching that tag.
VARIANT make(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}

struct tCase {
  const char* what;
  VARIANT source;  // owned by the case list; freed at the end
  VARTYPE target;
  HRESULT expected;
  const char* text;  // the result read back as text, when it succeeds
};

// Reads a result back through the conversion to text, so one column can check every target type:
// an R4 of -7 gives "-7". A failed conversion gives "?", which no case expects.
std::string textOf(const VARIANT& v) {
  cVariant s;
  if (failed(VariantChangeType(s.ptr(), &v, 0, VT_BSTR))) return "?";
  return bstrToUtf8(s.get().bstrVal);
}

TEST(Variant, ConversionTable) {
  VARIANT r8 = make(VT_R8);
  r8.dblVal = 2.5;
  VARIANT r8b = make(VT_R8);
  r8b.dblVal = 3.5;
  VARIANT r8neg = make(VT_R8);
  r8neg.dblVal = -2.5;
  VARIANT big = make(VT_R8);
  // 3e9 lies above the I4 maximum of 2147483647 and below the UI4 maximum of 4294967295, so the
  // same value fails for one target and passes for the other.
  big.dblVal = 3e9;
  VARIANT nan = make(VT_R8);
  nan.dblVal = std::numeric_limits<double>::quiet_NaN();
  VARIANT ui4 = make(VT_UI4);
  // This is 2147483648, one more than an I4 can hold.
  ui4.ulVal = 0x80000000u;
  VARIANT i2 = make(VT_I2);
  i2.iVal = -7;
  VARIANT r4 = make(VT_R4);
  // Widened to double, 0.1f is about 0.10000000149, so "0.1" comes out only if the digits are
  // chosen for float precision.
  r4.fltVal = 0.1f;
  VARIANT huge = make(VT_R8);
  huge.dblVal = 1e300;
  VARIANT bad = make(0x7F);
  // No array or record stands behind these two tags; their cases expect a refusal whatever the
  // content.
  VARIANT array = make(VT_ARRAY | VT_I4);
  VARIANT record = make(VT_RECORD);
  VARIANT null = make(VT_NULL);
  VARIANT empty = make(VT_EMPTY);
  VARIANT error = make(VT_ERROR);

  // Text has to be a number as a whole, apart from blanks around it: "  -42 " passes and "12abc"
  // does not. Fractions and exponents are read before the target type applies, so "+1.5e1" becomes
  // 15. Empty text is a mismatch, while an empty variant counts as 0 or "".
  tCase cases[] = {
      {"real to integer rounds half to even", r8, VT_I4, S_OK, "2"},
      {"3.5 rounds up to even", r8b, VT_I4, S_OK, "4"},
      {"-2.5 rounds to -2", r8neg, VT_I2, S_OK, "-2"},
      {"out of range for I4", big, VT_I4, DISP_E_OVERFLOW, nullptr},
      {"in range for UI4", big, VT_UI4, S_OK, "3000000000"},
      {"NaN into an integer", nan, VT_I4, DISP_E_OVERFLOW, nullptr},
      {"UI4 over I4", ui4, VT_I4, DISP_E_OVERFLOW, nullptr},
      {"negative into unsigned", i2, VT_UI4, DISP_E_OVERFLOW, nullptr},
      {"I2 widens", i2, VT_R4, S_OK, "-7"},
      {"R8 too big for R4", huge, VT_R4, DISP_E_OVERFLOW, nullptr},
      {"float prints shortest", r4, VT_BSTR, S_OK, "0.1"},
      {"number to bool", i2, VT_BOOL, S_OK, "True"},
      {"text to I4", variantBstr("  -42 "), VT_I4, S_OK, "-42"},
      {"text with a fraction", variantBstr("+1.5e1"), VT_I2, S_OK, "15"},
      {"text too big", variantBstr("99999999999"), VT_I4, DISP_E_OVERFLOW, nullptr},
      {"text not a number", variantBstr("12abc"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {"empty text", variantBstr(""), VT_R4, DISP_E_TYPEMISMATCH, nullptr},
      {"text true", variantBstr("TRUE"), VT_BOOL, S_OK, "True"},
      {"text to dispatch", variantBstr("x"), VT_DISPATCH, DISP_E_TYPEMISMATCH, nullptr},
      {"null to I4", null, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {"empty to I4", empty, VT_I4, S_OK, "0"},
      {"empty to text", empty, VT_BSTR, S_OK, ""},
      {"error to I4", error, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {"unknown tag", bad, VT_I4, DISP_E_BADVARTYPE, nullptr},
      {"arrays only copy", array, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {"records only copy", record, VT_BSTR, DISP_E_TYPEMISMATCH, nullptr},
      {"to an unsupported type", i2, VT_DATE, DISP_E_BADVARTYPE, nullptr},
  };
  for (tCase& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT out = variantI4(12345);  // unchanged on failure
    EXPECT_EQ(VariantChangeType(&out, &c.source, 0, c.target), c.expected);
    if (succeeded(c.expected)) {
      EXPECT_EQ(out.vt, c.target);
      EXPECT_EQ(textOf(out), c.text);
    } else {
      EXPECT_EQ(out.vt, VT_I4);
      EXPECT_EQ(out.lVal, 12345);
    }
    EXPECT_EQ(VariantClear(&out), S_OK);
    // Only the text sources own memory; the others hold plain values or nothing.
    if (c.source.vt == VT_BSTR) VariantClear(&c.source);
  }
}

TEST(Variant, ReferencesCopiesAndInPlaceConversion) {
  int32_t target = 41;
  VARIANT byref = make(VT_BYREF | VT_I4);
  byref.plVal = &target;
  cVariant out;
  ASSERT_EQ(VariantChangeType(out.ptr(), &byref, 0, VT_R8), S_OK);
  EXPECT_EQ(out.get().dblVal, 41.0);

  VARIANT inner = variantBstr("7");
  VARIANT wrapped = make(VT_BYREF | VT_VARIANT);
  wrapped.pvarVal = &inner;
  // Two steps happen in one call: the reference leads to the inner text, then "7" becomes 7. The
  // inner variant still owns its string and is cleared further down.
  ASSERT_EQ(VariantChangeType(out.ptr(), &wrapped, 0, VT_UI4), S_OK);
  EXPECT_EQ(out.get().ulVal, 7u);
  VARIANT twice = make(VT_BYREF | VT_VARIANT);
  twice.pvarVal = &wrapped;  // one level of reference only
  EXPECT_EQ(VariantChangeType(out.ptr(), &twice, 0, VT_UI4), DISP_E_BADVARTYPE);
  // The tag is valid but no pointer was filled in, which is reported as a bad argument and not as
  // a type mismatch.
  VARIANT dangling = make(VT_BYREF | VT_I4);
  EXPECT_EQ(VariantChangeType(out.ptr(), &dangling, 0, VT_I4), E_INVALIDARG);

  // A copy owns its own string; converting in place frees the old one.
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &inner), S_OK);
  EXPECT_NE(copy.bstrVal, inner.bstrVal);
  // Source and destination are the same variant, so the text has to be read before its string is
  // freed.
  ASSERT_EQ(VariantChangeType(&copy, &copy, 0, VT_I2), S_OK);
  EXPECT_EQ(copy.iVal, 7);
  VariantClear(&inner);

  VARIANT garbage = make(0x1234);
  // With an unknown tag there is no telling what the variant owns, so both clearing and copying
  // refuse it.
  EXPECT_EQ(VariantClear(&garbage), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&copy, &garbage), DISP_E_BADVARTYPE);
}

TEST(Variant, InterfacesAreReferencedAndQueried) {
  using namespace Tarnwick::Test;
  cComPtr<IUnknown> toy;
  ASSERT_EQ(toyCreate(IUnknown::iid, toy.outVoid()), S_OK);
  VARIANT unknown = make(VT_UNKNOWN);
  // The pointer is borrowed without AddRef, so this variant must not be cleared; doing so would
  // release a reference it never took and upset the counts below.
  unknown.punkVal = toy.get();
  {
    cVariant dispatch;
    ASSERT_EQ(VariantChangeType(dispatch.ptr(), &unknown, 0, VT_DISPATCH), S_OK);
    EXPECT_NE(dispatch.get().pdispVal, nullptr);
    EXPECT_EQ(toy->AddRef(), 3u);  // ours, the variant's, and this probe
    toy->Release();
    EXPECT_EQ(VariantChangeType(dispatch.ptr(), &dispatch.get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  }
  // The end of the block released the variant's reference, which leaves ours and this probe.
  EXPECT_EQ(toy->AddRef(), 2u);
  toy->Release();
}

// The toy's holder record: a short, three bytes, an interface it owns and
// a pointer it does not.
TEST(Variant, RecordsStoreConvertedFieldsAndOwnTheirInterfaces) {
  using namespace Tarnwick::Test;
  // Counts are compared with this starting value, so toys left alive elsewhere in the program do
  // not matter.
  const long toys = toyCount();
  cComPtr<IRecordInfo> info;
  ASSERT_EQ(recordInfoCreate(kToyHolder, &kToyLibrary, info.out()), S_OK);
  ULONG size = 0;
  ASSERT_EQ(info->GetSize(&size), S_OK);
  EXPECT_EQ(size, sizeof(tToyHolder));
  cBstr name;
  ASSERT_EQ(info->GetName(name.out()), S_OK);
  EXPECT_EQ(name.utf8(), "tToyHolder");
  ULONG count = 0;
  // Without a name array the call only reports how many fields there are.
  ASSERT_EQ(info->GetFieldNames(&count, nullptr), S_OK);
  EXPECT_EQ(count, 4u);
  BSTR names[2] = {};
  // On the way in the count is the room in the array, on the way out the number of names written:
  // 2 of 4, in declaration order. The caller frees each name.
  count = 2;
  ASSERT_EQ(info->GetFieldNames(&count, names), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(bstrToUtf8(names[0]) + "," + bstrToUtf8(names[1]), "tag,bytes");
  for (BSTR n : names) SysFreeString(n);

  // The test owns this storage until the record variant further down takes it over.
  auto* holder = static_cast<tToyHolder*>(info->RecordCreate());
  ASSERT_TRUE(holder);
  VARIANT seven = variantBstr("7");
  EXPECT_EQ(info->PutField(INVOKE_PROPERTYPUT, holder, u"TAG", &seven), S_OK) << "names ignore case";
  VariantClear(&seven);
  EXPECT_EQ(holder->tag, 7);
  // 70000 is above the 32767 an int16_t holds; the failed put must leave the earlier 7 in place.
  VARIANT huge = variantI4(70000);
  EXPECT_EQ(info->PutField(INVOKE_PROPERTYPUT, holder, u"tag", &huge), DISP_E_OVERFLOW);
  EXPECT_EQ(holder->tag, 7);
  EXPECT_EQ(info->PutField(INVOKE_PROPERTYPUT, holder, u"nothing", &huge), TYPE_E_FIELDNOTFOUND);

  // The fixed array from as many numbers; a value out of range leaves it.
  const auto bytes = [](std::initializer_list<int32_t> values) {
    // Each call allocates a new array, which the caller frees by clearing the variant.
    VARIANT v = make(VT_ARRAY | VT_I4);
    v.parray = SafeArrayCreateVector(VT_I4, 0, ULONG(values.size()));
    std::copy(values.begin(), values.end(), static_cast<int32_t*>(v.parray->pvData));
    return v;
  };
  // 300 does not fit a byte, and two values do not fill three places. The check after the loop
  // expects 1, 2, 3, so the failed put may not leave its 4 and 5 behind. Each pass clears a
  // bitwise copy of the variant; that frees the array once, as the list is not used again.
  for (auto [values, expected] : {std::pair{bytes({1, 2, 3}), S_OK}, std::pair{bytes({4, 5, 300}), DISP_E_OVERFLOW},
                                  std::pair{bytes({1, 2}), DISP_E_TYPEMISMATCH}}) {
    EXPECT_EQ(info->PutField(INVOKE_PROPERTYPUT, holder, u"bytes", &values), expected);
    VariantClear(&values);
  }
  EXPECT_EQ(std::vector<int>(holder->bytes, holder->bytes + 3), (std::vector<int>{1, 2, 3}));
  cVariant read;
  ASSERT_EQ(info->GetField(holder, u"bytes", read.ptr()), S_OK);
  // The array read back has the field's element type, VT_UI1, not the VT_I4 it was written from.
  ASSERT_EQ(read.get().vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(static_cast<uint8_t*>(read.get().parray->pvData)[2], 3);

  // The interface is held with a reference of the record's own; the
  // pointer is only pointed with.
  {
    cComPtr<IDispatch> toy;
    ASSERT_EQ(toyCreate(IDispatch::iid, toy.outVoid()), S_OK);
    VARIANT object = variantDispatch(toy.get());
    ASSERT_EQ(info->PutField(INVOKE_PROPERTYPUTREF, holder, u"object", &object), S_OK);
    VariantClear(&object);
  }
  // The local pointer and the variant have both let go by now, so only the record's own reference
  // can keep the toy alive.
  EXPECT_EQ(toyCount(), toys + 1) << "the record holds the toy";
  cBstr text("pointed at");
  BSTR texts[] = {text.get()};
  VARIANT pointer = make(VT_BYREF | VT_BSTR);
  pointer.pbstrVal = texts;
  // The record stores just the address, so text and texts have to outlive its use. The referenced
  // type must match the field's: a reference to an I4 is refused below.
  ASSERT_EQ(info->PutField(INVOKE_PROPERTYPUT, holder, u"texts", &pointer), S_OK);
  EXPECT_EQ(holder->texts, texts);
  VARIANT wrong = make(VT_BYREF | VT_I4);
  EXPECT_EQ(info->PutField(INVOKE_PROPERTYPUT, holder, u"texts", &wrong), DISP_E_TYPEMISMATCH);
  ASSERT_EQ(info->GetField(holder, u"texts", read.ptr()), S_OK);
  EXPECT_EQ(read.get().vt, VT_BYREF | VT_BSTR);
  EXPECT_EQ(read.get().pbstrVal, texts);

  // A record variant owns its record: copies hold the toy again, clearing
  // lets go; a reference to the record copies into an owned one.
  VARIANT owned = make(VT_RECORD);
  owned.record = {holder, info.get()};
  // The variant will release the description along with the record, while info releases its own
  // reference at the end of the test; this AddRef supplies the second one.
  info->AddRef();
  {
    cVariant copy, fromReference;
    ASSERT_EQ(VariantCopy(copy.ptr(), &owned), S_OK);
    // The copy has storage of its own, with the plain fields carried over.
    ASSERT_NE(copy.get().record.pvRecord, holder);
    EXPECT_EQ(static_cast<tToyHolder*>(copy.get().record.pvRecord)->tag, 7);
    VARIANT reference = make(VT_BYREF | VT_RECORD);
    // Only the pointers are shared here and no reference is taken, so clearing this variant may
    // free neither the record nor its description.
    reference.record = owned.record;
    ASSERT_EQ(VariantCopyInd(fromReference.ptr(), &reference), S_OK);
    EXPECT_EQ(fromReference.get().vt, VT_RECORD);
    EXPECT_EQ(VariantClear(&reference), S_OK) << "a reference owns nothing";
    // The original goes first, while both copies live. Had they shared its reference to the toy,
    // the count would drop here.
    EXPECT_EQ(VariantClear(&owned), S_OK);
    EXPECT_EQ(toyCount(), toys + 1) << "the copies still hold the toy";
  }
  // Leaving the block cleared both copies, and with them the last references to the toy.
  EXPECT_EQ(toyCount(), toys);
}

TEST(Variant, ArraysOfRecordsAndTextCopyTheirElementsAndRefuseToDieLocked) {
  using namespace Tarnwick::Test;
  cComPtr<IRecordInfo> info;
  ASSERT_EQ(recordInfoCreate(kToyRecord, &kToyLibrary, info.out()), S_OK);
  EXPECT_EQ(SafeArrayCreateVector(VT_RECORD, 0, 2), nullptr) << "records need their description";
  // Three elements from lower bound 1 give an upper bound of 1 + 3 - 1 = 3. The raw data still
  // starts at 0, so data[2] below is element 3.
  SAFEARRAY* points = SafeArrayCreateVectorEx(VT_RECORD, 1, 3, info.get());
  ASSERT_TRUE(points);
  EXPECT_TRUE(points->fFeatures & FADF_RECORD);
  EXPECT_EQ(SafeArrayGetElemsize(points), sizeof(tToyRecord));
  LONG lower = 0, upper = 0;
  ASSERT_EQ(SafeArrayGetLBound(points, 1, &lower), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(points, 1, &upper), S_OK);
  EXPECT_EQ(std::pair(lower, upper), std::pair(1, 3));
  // Dimensions are numbered from 1, and this array has just one.
  EXPECT_EQ(SafeArrayGetUBound(points, 2, &upper), DISP_E_BADINDEX);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(points, &data), S_OK);
  static_cast<tToyRecord*>(data)[2] = {1, 2, 3};
  // Access to the data holds a lock. The refused destroy must leave the array whole, since it is
  // unlocked and used again below.
  EXPECT_EQ(SafeArrayDestroy(points), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(points), S_OK);

  VARIANT array = make(VT_ARRAY | VT_RECORD);
  // The variant owns the array from here on; clearing it is what frees points.
  array.parray = points;
  {
    cVariant copy;
    ASSERT_EQ(VariantCopy(copy.ptr(), &array), S_OK);
    ASSERT_NE(copy.get().parray, points);
    EXPECT_EQ(static_cast<tToyRecord*>(copy.get().parray->pvData)[2].z, 3.0f);
    cComPtr<IRecordInfo> same;
    ASSERT_EQ(SafeArrayGetRecordInfo(copy.get().parray, same.out()), S_OK);
    // The copy brings its record description along. The test asks whether the types match, so it
    // need not be the same description object.
    EXPECT_TRUE(same->IsMatchingType(info.get()));
  }
  EXPECT_EQ(VariantClear(&array), S_OK);

  // Text is copied, not shared.
  SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
  // The array takes over this string and frees it when destroyed; nothing is stored in element 0.
  static_cast<BSTR*>(texts->pvData)[1] = bstrFromUtf8("two");
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(texts, &copy), S_OK);
  EXPECT_NE(static_cast<BSTR*>(copy->pvData)[1], static_cast<BSTR*>(texts->pvData)[1]);
  EXPECT_EQ(bstrToUtf8(static_cast<BSTR*>(copy->pvData)[1]), "two");
  // Both arrays are destroyed in turn, which would free one string twice if the copy shared it.
  EXPECT_EQ(SafeArrayDestroy(texts), S_OK);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  // Four bounds of 0x10000 multiply to 2^64 elements of 8 bytes. In 64-bit arithmetic that product
  // wraps to 0, so without a check the request would look tiny.
  const SAFEARRAYBOUND tooMany[] = {{0x10000, 0}, {0x10000, 0}, {0x10000, 0}, {0x10000, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_R8, 4, tooMany), nullptr) << "bounds whose bytes overflow";
}

}  // namespace
