// Variant conversions: a table of sources, targets and results, with the
// coercion rules automation callers rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/com/dispatch.h"
#include "tests/com/toy.h"

using namespace Tarnwick::Platform;

namespace {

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
  big.dblVal = 3e9;
  VARIANT nan = make(VT_R8);
  nan.dblVal = std::numeric_limits<double>::quiet_NaN();
  VARIANT ui4 = make(VT_UI4);
  ui4.ulVal = 0x80000000u;
  VARIANT i2 = make(VT_I2);
  i2.iVal = -7;
  VARIANT r4 = make(VT_R4);
  r4.fltVal = 0.1f;
  VARIANT huge = make(VT_R8);
  huge.dblVal = 1e300;
  VARIANT bad = make(0x7F);
  VARIANT array = make(VT_ARRAY | VT_I4);
  VARIANT record = make(VT_RECORD);
  VARIANT null = make(VT_NULL);
  VARIANT empty = make(VT_EMPTY);
  VARIANT error = make(VT_ERROR);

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
      {"arrays", array, VT_I4, DISP_E_BADVARTYPE, nullptr},
      {"records", record, VT_BSTR, DISP_E_BADVARTYPE, nullptr},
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
  ASSERT_EQ(VariantChangeType(out.ptr(), &wrapped, 0, VT_UI4), S_OK);
  EXPECT_EQ(out.get().ulVal, 7u);
  VARIANT twice = make(VT_BYREF | VT_VARIANT);
  twice.pvarVal = &wrapped;  // one level of reference only
  EXPECT_EQ(VariantChangeType(out.ptr(), &twice, 0, VT_UI4), DISP_E_BADVARTYPE);
  VARIANT dangling = make(VT_BYREF | VT_I4);
  EXPECT_EQ(VariantChangeType(out.ptr(), &dangling, 0, VT_I4), E_INVALIDARG);

  // A copy owns its own string; converting in place frees the old one.
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &inner), S_OK);
  EXPECT_NE(copy.bstrVal, inner.bstrVal);
  ASSERT_EQ(VariantChangeType(&copy, &copy, 0, VT_I2), S_OK);
  EXPECT_EQ(copy.iVal, 7);
  VariantClear(&inner);

  VARIANT garbage = make(0x1234);
  EXPECT_EQ(VariantClear(&garbage), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&copy, &garbage), DISP_E_BADVARTYPE);
}

TEST(Variant, InterfacesAreReferencedAndQueried) {
  using namespace Tarnwick::Test;
  cComPtr<IUnknown> toy;
  ASSERT_EQ(toyCreate(IUnknown::iid, toy.outVoid()), S_OK);
  VARIANT unknown = make(VT_UNKNOWN);
  unknown.punkVal = toy.get();
  {
    cVariant dispatch;
    ASSERT_EQ(VariantChangeType(dispatch.ptr(), &unknown, 0, VT_DISPATCH), S_OK);
    EXPECT_NE(dispatch.get().pdispVal, nullptr);
    EXPECT_EQ(toy->AddRef(), 3u);  // ours, the variant's, and this probe
    toy->Release();
    EXPECT_EQ(VariantChangeType(dispatch.ptr(), &dispatch.get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  }
  EXPECT_EQ(toy->AddRef(), 2u);
  toy->Release();
}

}  // namespace
