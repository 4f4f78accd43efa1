// Late binding over the static type table: DISPIDs, name lookup, Invoke's
// checks and conversions, type information and class information, with
// the toy class as the automation object.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/com/toy.h"

using namespace Tarnwick::Platform;
using namespace Tarnwick::Test;

namespace Tarnwick::Test {
// This sits in the record's namespace so that argument-dependent lookup finds it from inside the
// gtest comparison templates. The floats are compared exactly, which works because the tests use
// small whole numbers that a float holds without rounding.
static bool operator==(const tToyRecord& a, const tToyRecord& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
}  // namespace Tarnwick::Test

namespace {

// An automation object of IToyBase alone: not an IToy.
class cBaseOnly final : public cObject<cDispatch<IToyBase, kIToyBase>> {
 public:
  // The comma expression stores the value and then yields S_OK. A null BSTR stands for the empty
  // string in COM, so nothing has to be allocated or freed.
  HRESULT get_Name(BSTR* v) override { return *v = nullptr, S_OK; }
  HRESULT put_Name(BSTR) override { return S_OK; }
  HRESULT get_Enabled(int32_t* v) override { return *v = 0, S_OK; }
  HRESULT put_Enabled(int32_t) override { return S_OK; }
};

// A new record of the type, zeroed, as a variant that owns it.
VARIANT record(const tRecord& type) {
  VARIANT v;
  VariantInit(&v);
  IRecordInfo* info = nullptr;
  // The reference gained here is not released in this function. It moves into the variant together
  // with the new record, and a later VariantClear gives both back. A caller that neither clears
  // the variant nor passes it to call() keeps both alive.
  recordInfoCreate(type, &kToyLibrary, &info);
  v.vt = VT_RECORD;
  v.record = {info->RecordCreate(), info};
  return v;
}
VARIANT point(float x, float y, float z) {
  VARIANT v = record(kToyRecord);
  *static_cast<tToyRecord*>(v.record.pvRecord) = {x, y, z};
  return v;
}
// A record variant with no description.
VARIANT recordOnly() {
  // Static, so the pointer placed in the variant stays valid after the function returns. The
  // variant does not own this storage.
  static tToyRecord somewhere;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_RECORD;
  v.record.pvRecord = &somewhere;
  return v;
}
// An array of points (k, 10k, 100k), k = 1..n.
VARIANT points(ULONG n) {
  cComPtr<IRecordInfo> info;
  recordInfoCreate(kToyRecord, &kToyLibrary, info.out());
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_RECORD;
  // The local info pointer drops its reference on return, so the array has to hold its own for as
  // long as it lives. With n = 0 this is an array without elements, and the loop below writes
  // nothing.
  v.parray = SafeArrayCreateVectorEx(VT_RECORD, 0, n, info.get());
  for (ULONG k = 0; k < n; ++k)
    static_cast<tToyRecord*>(v.parray->pvData)[k] = {float(k + 1), 10.0f * float(k + 1), 100.0f * float(k + 1)};
  return v;
}
tToyRecord pointOf(const VARIANT& v) {
  // A wrong type is reported without stopping the test, and the guard below then returns a zeroed
  // record. That way no other member of the variant's union is read as a record pointer.
  EXPECT_EQ(v.vt, VT_RECORD);
  if (v.vt != VT_RECORD || !v.record.pvRecord) return {};
  return *static_cast<const tToyRecord*>(v.record.pvRecord);
}

class Dispatch : public testing::Test {
 protected:
  // Each test gets a new toy, held through IDispatch alone. A failed assertion here keeps the test
  // body from running on a null pointer.
  void SetUp() override { ASSERT_EQ(toyCreate(IDispatch::iid, toy_.outVoid()), S_OK); }

  DISPID id(const char16_t* name) {
    // The interface takes names as mutable strings, hence the cast. One name goes in and one id
    // comes out. A failed lookup is reported without stopping the test.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID out = 0;
    EXPECT_EQ(toy_->GetIDsOfNames(IID_NULL, names, 1, 0, &out), S_OK);
    return out;
  }

  // Calls with arguments given first to last (sent last first); a put sends
  // its value as the named DISPID_PROPERTYPUT.
  HRESULT call(DISPID member, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr,
               UINT* argError = nullptr, EXCEPINFO* exception = nullptr, UINT named = 0) {
    // This copies the variants bit by bit, so strings, objects and records are shared with the
    // caller's copies. The loop after Invoke clears them, which means call() uses up its
    // arguments: the caller must neither clear them nor send them again. For {2, "40"} the array
    // sent is {"40", 2}.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    // Only DISPATCH_PROPERTYPUT forces the single named argument. A DISPATCH_PROPERTYPUTREF goes
    // out with the count the caller gave, 0 by default.
    if (flags & DISPATCH_PROPERTYPUT) named = 1;
    DISPPARAMS params{reversed.data(), &put, static_cast<UINT>(reversed.size()), named};
    // Invoke reports a bad argument by its index in the reversed array. The last argument written
    // in a test is therefore number 0, and the first of two is number 1.
    HRESULT hr = toy_->Invoke(member, IID_NULL, 0, flags, &params, result, exception, argError);
    for (VARIANT& v : reversed) VariantClear(&v);
    return hr;
  }

  cComPtr<IDispatch> toy_;
};

// An automatic DISPID is 0x60000000 plus the interface's depth shifted left by 16 plus the
// member's index in its own table. IToyBase has two interfaces above it, so its ids start at
// 0x60020000, and those of IToy start at 0x60030000. A property's put takes the id of its get, so
// indices 2 and 3 both give 0x60030002, while index 4 gives 0x60030004. An explicit id, such as
// the 7 at index 11, replaces the computed one.
TEST_F(Dispatch, AutomaticDispidsAndTypesComeFromTheTable) {
  EXPECT_EQ(interfaceDepth(kIToyBase), 2);
  EXPECT_EQ(interfaceDepth(kIToy), 3);
  struct tRow {
    const tMember& member;
    DISPID dispid;
  };
  const tRow rows[] = {
      {kToyBaseMembers[0], 0x60020000}, {kToyBaseMembers[1], 0x60020000}, {kToyBaseMembers[2], 0x60020002},
      {kToyBaseMembers[3], 0x60020002}, {kToyMembers[0], 0x60030000},     {kToyMembers[1], 0x60030000},
      {kToyMembers[2], 0x60030002},     {kToyMembers[3], 0x60030002},     {kToyMembers[4], 0x60030004},
      {kToyMembers[5], 0x60030005},     {kToyMembers[6], 0x60030006},     {kToyMembers[7], 0x60030006},
      {kToyMembers[8], 0x60030008},     {kToyMembers[9], 0x60030009},     {kToyMembers[10], 0x6003000A},
      {kToyMembers[11], 7},
  };
  for (const tRow& r : rows) EXPECT_EQ(r.member.dispid, r.dispid) << r.member.name;

  const tMember& describe = kToyMembers[5];
  // This stops the test before the next check reads four entries from the parameter list. The
  // third of them is an enumeration, which the table carries as VT_I4. Only the type information
  // shows it under its own name.
  ASSERT_EQ(describe.paramCount, 4);
  EXPECT_EQ(std::vector<VARTYPE>(describe.params, describe.params + 4),
            (std::vector<VARTYPE>{VT_I2, VT_R8, VT_I4, VT_BSTR}));
  EXPECT_EQ(describe.result, VT_BSTR);
  EXPECT_EQ(kToyMembers[4].result, VT_I4);
  EXPECT_EQ(kToyMembers[7].params[0], VT_DISPATCH);
  EXPECT_EQ(kToyMembers[6].result, VT_DISPATCH);
  EXPECT_EQ(kToyMembers[8].result, VT_RECORD);
  EXPECT_EQ(kToyMembers[8].resultRef.record, &kToyRecord);
  EXPECT_EQ(kToyMembers[9].params[0], VT_RECORD);
  EXPECT_EQ(kToyMembers[12].params[0], VT_BYREF | VT_RECORD);
  // These two indices tie a pointer parameter to the parameter that says how many records it
  // points to. For this member, parameter 0 is the array and parameter 1 the count, and Invoke
  // checks the one against the other.
  EXPECT_EQ(kToyMembers[12].arrayParam, 0);
  EXPECT_EQ(kToyMembers[12].countParam, 1);
  // A parameter can be a record without the table knowing its layout. Invoke answers such a call
  // with DISP_E_BADVARTYPE, and the type information cannot resolve the type.
  EXPECT_EQ(kToyMembers[14].paramRefs[0].record, nullptr) << "a record without a description";
  EXPECT_EQ(kToyMembers[11].paramCount, 0);
  EXPECT_EQ(kToyMembers[11].result, VT_EMPTY);
}

TEST_F(Dispatch, NamesAreFoundIgnoringCaseThroughTheBases) {
  EXPECT_EQ(id(u"name"), 0x60020000);  // a member of the base interface
  EXPECT_EQ(id(u"ADD"), 0x60030004);
  EXPECT_EQ(id(u"Touch"), 7);

  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Ad"), const_cast<LPOLESTR>(u"Addd")};
  // The 5s are there to be overwritten: a failed lookup has to store DISPID_UNKNOWN, not leave the
  // output as it was.
  DISPID ids[2] = {5, 5};
  EXPECT_EQ(toy_->GetIDsOfNames(IID_NULL, unknown, 1, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  LPOLESTR withParameter[] = {const_cast<LPOLESTR>(u"Add"), const_cast<LPOLESTR>(u"a")};
  // Names after the first would be parameter names, and these are not resolved. The call fails as
  // a whole but still delivers the member's id in the first slot, so a caller can use that part of
  // the answer.
  EXPECT_EQ(toy_->GetIDsOfNames(IID_NULL, withParameter, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 0x60030004);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  // The interface id argument is reserved and has to be IID_NULL, even where the interface named
  // is one the object has.
  EXPECT_EQ(toy_->GetIDsOfNames(IToy::iid, withParameter, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(toy_->GetIDsOfNames(IID_NULL, nullptr, 1, 0, ids), E_INVALIDARG);
  // A null entry counts as a name that is not found, while a null array, as just above, is an
  // invalid argument.
  LPOLESTR none[] = {nullptr};
  EXPECT_EQ(toy_->GetIDsOfNames(IID_NULL, none, 1, 0, ids), DISP_E_UNKNOWNNAME);
}

// These calls go through the whole path: arguments are converted to the table's types, the member
// runs, and its result comes back in the type the table gives. Conversion can fail on range as
// well as on type. A true VARIANT_BOOL is -1, which does not fit the unsigned Count and gives
// DISP_E_OVERFLOW.
TEST_F(Dispatch, InvokeConvertsArgumentsAndReturnsResults) {
  cVariant result;
  ASSERT_EQ(call(id(u"Name"), DISPATCH_PROPERTYPUT, {variantBstr("Grüße")}), S_OK);
  // Some callers cannot tell a method call from a property read and set both flags. Such a call
  // has to reach the get.
  ASSERT_EQ(call(id(u"Name"), DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, result.ptr()), S_OK);
  ASSERT_EQ(result.get().vt, VT_BSTR);
  EXPECT_EQ(bstrToUtf8(result.get().bstrVal), "Grüße");

  // Arguments are converted to the parameter types, first to last.
  ASSERT_EQ(call(id(u"Describe"), DISPATCH_METHOD,
                 {variantBstr("12"), variantR4(0.5f), variantI4(1), variantI4(99)}, result.ptr()),
            S_OK);
  // The text "12" became a short, the float 0.5 a double printed to three places, and the number
  // 99 a string.
  EXPECT_EQ(bstrToUtf8(result.get().bstrVal), "12 0.500 1 99");

  ASSERT_EQ(call(id(u"Add"), DISPATCH_METHOD, {variantI4(2), variantBstr("40")}, result.ptr()), S_OK);
  EXPECT_EQ(result.get().vt, VT_I4);
  EXPECT_EQ(result.get().lVal, 42);

  // A property put without the named argument is accepted too.
  ASSERT_EQ(call(id(u"Count"), DISPATCH_PROPERTYPUT, {variantBool(true)}), DISP_E_OVERFLOW);
  ASSERT_EQ(call(id(u"Scale"), DISPATCH_PROPERTYPUT, {variantI4(3)}, nullptr, nullptr, nullptr), S_OK);
  ASSERT_EQ(call(id(u"Scale"), DISPATCH_PROPERTYGET, {}, result.ptr()), S_OK);
  EXPECT_EQ(result.get().vt, VT_R4);
  // The integer 3 was converted to a float on the way in, and the get returns the property's own
  // type, not the type that was put.
  EXPECT_EQ(result.get().fltVal, 3.0f);

  // Interfaces travel as IDispatch and are asked for the parameter's type.
  cComPtr<IToy> partner;
  ASSERT_EQ(toyCreate(IToy::iid, partner.outVoid()), S_OK);
  // The count of 17 marks this object, so that it can be recognised when it comes back through a
  // different interface pointer.
  partner->put_Count(17);
  ASSERT_EQ(call(id(u"Partner"), DISPATCH_PROPERTYPUTREF, {variantDispatch(partner.get())}), S_OK);
  ASSERT_EQ(call(id(u"Partner"), DISPATCH_PROPERTYGET, {}, result.ptr()), S_OK);
  ASSERT_EQ(result.get().vt, VT_DISPATCH);
  cComPtr<IToy> made;
  // The result holds a plain IDispatch pointer, so the richer interface has to be asked for.
  ASSERT_EQ(queryInterface(result.get().pdispVal, made.out()), S_OK);
  uint32_t count = 0;
  made->get_Count(&count);
  EXPECT_EQ(count, 17u);

  // The result still holds the partner object from the call before. A member without a result has
  // to leave it empty.
  EXPECT_EQ(call(7, DISPATCH_METHOD, {}, result.ptr()), S_OK);
  EXPECT_EQ(result.get().vt, VT_EMPTY);
}

TEST_F(Dispatch, InvokeRefusesBadCallsWithTheirResult) {
  // This object implements IToyBase but not IToy. It is a proper IDispatch, so it gets as far as
  // the conversion for Partner and fails only when asked for IToy.
  cComPtr<IDispatch> baseOnly = cComPtr<IDispatch>::adopt(new cBaseOnly);
  const DISPID add = id(u"Add"), partner = id(u"Partner");
  struct tBad {
    const char* what;
    DISPID member;
    WORD flags;
    // Each case's variants are built once with the table and used up by its one call, so a case
    // cannot be run twice.
    std::vector<VARIANT> args;
    HRESULT expected;
    // UINT_MAX means that the call must leave the caller's argument index untouched. That is
    // expected where the call as a whole is refused and no single argument is to blame.
    UINT argError = UINT_MAX;
  };
  // Where an index is given, it counts from the last argument. In Add(1, "two") the text is number
  // 0, and in Add("1e10", 2) the number that is too large for a 32-bit integer is number 1. For
  // Sum(points(2), 3) the array is blamed, again number 1, since it is shorter than its count.
  std::vector<tBad> cases = {
      {"no such member", 0x6003FFFF, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
      {"a method as a property put", add, DISPATCH_PROPERTYPUT, {variantI4(1)}, DISP_E_MEMBERNOTFOUND},
      {"a put-less property put", id(u"Position"), DISPATCH_PROPERTYPUT, {variantI4(1)}, DISP_E_MEMBERNOTFOUND},
      {"too few arguments", add, DISPATCH_METHOD, {variantI4(1)}, DISP_E_BADPARAMCOUNT},
      {"too many arguments", add, DISPATCH_METHOD, {variantI4(1), variantI4(2), variantI4(3)}, DISP_E_BADPARAMCOUNT},
      {"text that is no number", add, DISPATCH_METHOD, {variantI4(1), variantBstr("two")}, DISP_E_TYPEMISMATCH, 0},
      {"first argument out of range", add, DISPATCH_METHOD, {variantBstr("1e10"), variantI4(2)}, DISP_E_OVERFLOW, 1},
      {"an object that is not the parameter's interface", partner, DISPATCH_PROPERTYPUT,
       {variantDispatch(baseOnly.get())}, DISP_E_TYPEMISMATCH, 0},
      {"a number for a record", id(u"SetPosition"), DISPATCH_METHOD, {variantI4(0)}, DISP_E_TYPEMISMATCH, 0},
      {"a record of another type", id(u"SetPosition"), DISPATCH_METHOD, {record(kToyHolder)}, DISP_E_TYPEMISMATCH,
       0},
      {"a record without its description", id(u"SetPosition"), DISPATCH_METHOD, {recordOnly()}, DISP_E_TYPEMISMATCH,
       0},
      {"an array shorter than its count", id(u"Sum"), DISPATCH_METHOD, {points(2), variantI4(3)}, DISP_E_BADINDEX, 1},
      {"an empty array with a count", id(u"Sum"), DISPATCH_METHOD, {points(0), variantI4(2)}, DISP_E_BADINDEX, 1},
      {"one record with a count of two", id(u"Sum"), DISPATCH_METHOD, {point(1, 2, 3), variantI4(2)},
       DISP_E_BADINDEX, 1},
      {"an array where one record goes", id(u"SetPosition"), DISPATCH_METHOD, {points(1)}, DISP_E_TYPEMISMATCH, 0},
      {"a record the table cannot describe", id(u"SetOpaque"), DISPATCH_METHOD, {record(kToyRecord)},
       DISP_E_BADVARTYPE},
      {"no call kind", add, 0, {variantI4(1), variantI4(2)}, E_INVALIDARG},
  };
  for (tBad& c : cases) {
    SCOPED_TRACE(c.what);
    UINT argError = UINT_MAX;
    cVariant result;
    EXPECT_EQ(call(c.member, c.flags, c.args, result.ptr(), &argError), c.expected);
    EXPECT_EQ(argError, c.argError);
    // A refused call must leave no value behind, whichever check stopped it.
    EXPECT_EQ(result.get().vt, VT_EMPTY);
  }

  // Named arguments other than a put's value.
  VARIANT args[2] = {variantI4(1), variantI4(2)};
  DISPID names[2] = {0, 1};
  // One named argument is the form of a property put, but here the call is a method and the name
  // is not DISPID_PROPERTYPUT.
  DISPPARAMS named{args, names, 2, 1};
  EXPECT_EQ(toy_->Invoke(add, IID_NULL, 0, DISPATCH_METHOD, &named, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);
  // Three names are claimed for two arguments, and the name array has only two entries. The count
  // must therefore be refused before the names are read.
  DISPPARAMS tooManyNames{args, names, 2, 3};
  EXPECT_EQ(toy_->Invoke(add, IID_NULL, 0, DISPATCH_METHOD, &tooManyNames, nullptr, nullptr, nullptr), E_INVALIDARG);
  DISPPARAMS missingArray{nullptr, nullptr, 2, 0};
  EXPECT_EQ(toy_->Invoke(add, IID_NULL, 0, DISPATCH_METHOD, &missingArray, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(toy_->Invoke(add, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
  // These arguments would be accepted, so the interface id is the only reason left for refusing
  // the call.
  DISPPARAMS ok{args, nullptr, 2, 0};
  EXPECT_EQ(toy_->Invoke(add, IToy::iid, 0, DISPATCH_METHOD, &ok, nullptr, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(Dispatch, FailuresOfTheMemberComeBackAsExceptions) {
  EXCEPINFO exception;
  // Fail returns the code it is given. Invoke does not pass a failure on as its own result: it
  // returns DISP_E_EXCEPTION and puts the member's code in scode, so that callers can tell a
  // failing member from a bad call.
  EXPECT_EQ(call(id(u"Fail"), DISPATCH_METHOD, {variantI4(E_ACCESSDENIED)}, nullptr, nullptr, &exception),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_ACCESSDENIED);
  EXPECT_EQ(bstrToUtf8(exception.bstrSource), "IToy");
  // The strings of an EXCEPINFO belong to the caller. The structure is used again for the next
  // call, which would overwrite this pointer.
  SysFreeString(exception.bstrSource);

  cVariant result;
  // Both arguments convert without trouble, but INT_MAX + 1 does not fit the sum. The refusal
  // comes from Add itself and so arrives as an exception, with the result left empty.
  EXPECT_EQ(call(id(u"Add"), DISPATCH_METHOD, {variantI4(INT_MAX), variantI4(1)}, result.ptr(), nullptr, &exception),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_INVALIDARG);
  EXPECT_EQ(result.get().vt, VT_EMPTY);
  SysFreeString(exception.bstrSource);
  // A success code the member returns is passed on.
  EXPECT_EQ(call(id(u"Fail"), DISPATCH_METHOD, {variantI4(S_FALSE)}), S_FALSE);
}

TEST_F(Dispatch, TypeAndClassInformationDescribeTheTables) {
  UINT count = 0;
  EXPECT_EQ(toy_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  cComPtr<ITypeInfo> info;
  // An object describes one interface only, so index 0 is the only one that exists.
  EXPECT_EQ(toy_->GetTypeInfo(1, 0, info.out()), DISP_E_BADINDEX);
  ASSERT_EQ(toy_->GetTypeInfo(0, 0, info.out()), S_OK);

  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, IToy::iid);
  EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
  // The count covers the interface's own table, with a property's get and put as two functions.
  // Inherited members are not included; they are reached through the base's type information.
  EXPECT_EQ(attributes->cFuncs, kToyMembers.size());
  EXPECT_EQ(attributes->wMajorVerNum, 1);
  info->ReleaseTypeAttr(attributes);

  cBstr name, doc;
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.out(), doc.out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.utf8(), "IToy");
  EXPECT_EQ(doc.utf8(), "IToy Interface");
  ASSERT_EQ(info->GetDocumentation(0x60030004, name.out(), doc.out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.utf8(), "Add");
  EXPECT_EQ(doc.utf8(), "method Add");
  EXPECT_EQ(info->GetDocumentation(0x1234, name.out(), nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

  // Type information invokes on an instance of its interface.
  VARIANT args[2] = {variantI4(5), variantI4(6)};
  DISPPARAMS params{args, nullptr, 2, 0};
  cVariant sum;
  ASSERT_EQ(info->Invoke(toy_.get(), 0x60030004, DISPATCH_METHOD, &params, sum.ptr(), nullptr, nullptr), S_OK);
  EXPECT_EQ(sum.get().lVal, 11);

  cComPtr<ITypeInfo> base;
  HREFTYPE ref = 0;
  // Reaching the base takes two steps: index 0 gives a handle, and the handle gives the type
  // information. The handle has a meaning only for the object that issued it.
  ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
  ASSERT_EQ(info->GetRefTypeInfo(ref, base.out()), S_OK);
  ASSERT_EQ(base->GetDocumentation(MEMBERID_NIL, name.out(), nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.utf8(), "IToyBase");

  // The class: its default interface and its default source.
  cComPtr<IProvideClassInfo2> classInfo;
  ASSERT_EQ(queryInterface(toy_.get(), classInfo.out()), S_OK);
  GUID source;
  ASSERT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(source, kToyEventsIid);
  cComPtr<ITypeInfo> coclass;
  ASSERT_EQ(classInfo->GetClassInfo(coclass.out()), S_OK);
  ASSERT_EQ(coclass->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
  EXPECT_EQ(attributes->guid, kToyClsid);
  // Implemented type 0 is the default interface and type 1 the event source. The flags read below
  // for type 1 mark it as a source, an interface the object calls and does not implement.
  EXPECT_EQ(attributes->cImplTypes, 2);
  coclass->ReleaseTypeAttr(attributes);
  INT flags = 0;
  ASSERT_EQ(coclass->GetImplTypeFlags(1, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  cComPtr<ITypeInfo> events;
  ASSERT_EQ(coclass->GetRefTypeInfo(1, events.out()), S_OK);
  ASSERT_EQ(events->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, kToyEventsIid);
  events->ReleaseTypeAttr(attributes);
  EXPECT_EQ(coclass->GetRefTypeInfo(2, events.out()), TYPE_E_ELEMENTNOTFOUND);

  // The library holds both.
  cComPtr<ITypeLib> library;
  // The 99 shows that the index is really written. Types are numbered with the three interfaces at
  // 0 to 2, the class at 3, the records at 4 and 5 and the enumeration at 6.
  UINT index = 99;
  ASSERT_EQ(coclass->GetContainingTypeLib(library.out(), &index), S_OK);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(library->GetTypeInfoCount(), 7u) << "three interfaces, the class, two records, an enumeration";
  TLIBATTR* libAttributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&libAttributes), S_OK);
  EXPECT_EQ(libAttributes->guid, kToyLibid);
  EXPECT_EQ(libAttributes->lcid, 1033u);
  library->ReleaseTLibAttr(libAttributes);
  // Index -1 asks for the library's own name and description, not those of one of its types.
  ASSERT_EQ(library->GetDocumentation(-1, name.out(), doc.out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.utf8(), "ToyLib");
  EXPECT_EQ(doc.utf8(), "Toy 1.0 Type Library");
  cComPtr<ITypeInfo> byGuid;
  EXPECT_EQ(library->GetTypeInfoOfGuid(IToyBase::iid, byGuid.out()), S_OK);
  EXPECT_EQ(library->GetTypeInfoOfGuid(IID_NULL, byGuid.out()), TYPE_E_ELEMENTNOTFOUND);

  cComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(queryInterface(toy_.get(), errors.out()), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IToy::iid), S_OK);
  // S_FALSE is also a success code, so a test for failure alone would take this "no" for a "yes".
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IToyBase::iid), S_FALSE);
}

// Records travel by value, by reference (also inside a variant reference),
// and, where a count says how many, as arrays; those returned belong to the
// caller with a description of their type.
TEST_F(Dispatch, RecordsTravelByValueByReferenceAndInCountedArrays) {
  // The number of live toys is taken before any object is passed around and compared at the end. A
  // reference dropped or kept too often on the way would show there.
  const long toys = toyCount();
  ASSERT_EQ(call(id(u"SetPosition"), DISPATCH_METHOD, {point(1, 2, 3)}), S_OK);
  cVariant result;
  ASSERT_EQ(call(id(u"Position"), DISPATCH_PROPERTYGET, {}, result.ptr()), S_OK);
  EXPECT_EQ(pointOf(result.get()), (tToyRecord{1, 2, 3}));
  ASSERT_TRUE(result.get().record.pRecInfo);
  cBstr name;
  ASSERT_EQ(result.get().record.pRecInfo->GetName(name.out()), S_OK);
  EXPECT_EQ(name.utf8(), "tToyRecord");

  tToyRecord mine{4, 5, 6};
  VARIANT reference;
  VariantInit(&reference);
  reference.vt = VT_BYREF | VT_RECORD;
  // The description is borrowed from the previous result without a new reference. This holds
  // because clearing a by-reference variant frees nothing, and because the result is not
  // overwritten until the call is over.
  reference.record = {&mine, result.get().record.pRecInfo};
  ASSERT_EQ(call(id(u"SetPosition"), DISPATCH_METHOD, {reference}), S_OK);
  ASSERT_EQ(call(id(u"Position"), DISPATCH_PROPERTYGET, {}, result.ptr()), S_OK);
  EXPECT_EQ(pointOf(result.get()), mine);
  VARIANT inner = point(7, 8, 9);
  VARIANT wrapped;
  VariantInit(&wrapped);
  wrapped.vt = VT_BYREF | VT_VARIANT;
  wrapped.pvarVal = &inner;
  ASSERT_EQ(call(id(u"SetPosition"), DISPATCH_METHOD, {wrapped}), S_OK);
  // Clearing the wrapper does not reach the variant it refers to, so the inner record stays with
  // this test and has to be cleared by hand.
  VariantClear(&inner);
  ASSERT_EQ(call(id(u"Position"), DISPATCH_PROPERTYGET, {}, result.ptr()), S_OK);
  EXPECT_EQ(pointOf(result.get()), (tToyRecord{7, 8, 9}));

  // Counted arrays: as many as the count asks of a longer array, one
  // record for a count of one, nothing for none.
  const struct {
    const char* what;
    VARIANT array;
    int32_t count;
    // The expected sum follows from the points (k, 10k, 100k). The first two give 1 + 2 = 3, 30
    // and 300, and the third raises this to 6, 60 and 600. An empty variant is accepted where an
    // array goes as long as the count is 0.
    tToyRecord sum;
  } sums[] = {
      {"two of three", points(3), 2, {3, 30, 300}},
      {"all three", points(3), 3, {6, 60, 600}},
      {"one record", point(1, 1, 1), 1, {1, 1, 1}},
      {"nothing", VARIANT{}, 0, {0, 0, 0}},
      {"an empty array", points(0), 0, {0, 0, 0}},
  };
  for (const auto& c : sums) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(call(id(u"Sum"), DISPATCH_METHOD, {c.array, variantI4(c.count)}, result.ptr()), S_OK);
    EXPECT_EQ(pointOf(result.get()), c.sum);
  }

  // A record's interface travels with it and comes back referenced once
  // more, which clearing the result gives back.
  {
    cComPtr<IDispatch> other;
    ASSERT_EQ(toyCreate(IDispatch::iid, other.outVoid()), S_OK);
    VARIANT holder = record(kToyHolder);
    auto* h = static_cast<tToyHolder*>(holder.record.pvRecord);
    h->tag = -5;
    h->object = other.get();
    // The record owns the pointer stored in it, and call() releases it when it clears the
    // argument. Without this extra reference, that release would take away the one held by the
    // local pointer.
    other->AddRef();
    ASSERT_EQ(call(id(u"Hold"), DISPATCH_METHOD, {holder}, result.ptr()), S_OK);
    ASSERT_EQ(result.get().vt, VT_RECORD);
    const auto* back = static_cast<const tToyHolder*>(result.get().record.pvRecord);
    EXPECT_EQ(back->tag, -5);
    EXPECT_EQ(back->object, other.get());
    VariantClear(result.ptr());
    // AddRef returns the new count. A 2 means that only the local pointer held the object before,
    // so both the argument and the result have given their references back. The Release below
    // undoes the probe.
    EXPECT_EQ(other->AddRef(), 2u);
    other->Release();
  }
  EXPECT_EQ(toyCount(), toys);
}

// What a scripting host reads to call members: every function with its
// kind, parameter types and result type, records to their fields.
TEST_F(Dispatch, TypeInformationListsMembersParametersAndRecordFields) {
  cComPtr<ITypeInfo> info;
  ASSERT_EQ(toy_->GetTypeInfo(0, 0, info.out()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  // The count is copied out because the attributes may not be read after they are released.
  const WORD functions = attributes->cFuncs;
  info->ReleaseTypeAttr(attributes);

  // The type of an element as text: "I4", "ptr(tToyRecord)", "IToy"...
  const auto typeText = [&](const TYPEDESC& t) {
    // A lambda cannot call itself by name, so the recursion goes through a std::function. It is
    // needed for nested types, such as a pointer to a record or an array of bytes.
    std::function<std::string(const TYPEDESC&)> text = [&](const TYPEDESC& d) -> std::string {
      if (d.vt == VT_PTR) return "ptr(" + text(*d.lptdesc) + ")";
      if (d.vt == VT_CARRAY)
        return text(d.lpadesc->tdescElem) + "[" + std::to_string(d.lpadesc->rgbounds[0].cElements) + "]";
      if (d.vt == VT_USERDEFINED) {
        cComPtr<ITypeInfo> user;
        // Type handles are resolved against the interface's information. The holder's fields
        // further down go through the same function, which works because none of them has a
        // user-defined type. A record without a description cannot be resolved and becomes "?".
        if (failed(info->GetRefTypeInfo(d.hreftype, user.out()))) return "?";
        cBstr name;
        user->GetDocumentation(MEMBERID_NIL, name.out(), nullptr, nullptr, nullptr);
        return name.utf8();
      }
      // Simple types appear as their VARTYPE number: 3 is VT_I4, 8 VT_BSTR, 19 VT_UI4 and 24
      // VT_VOID.
      return std::to_string(d.vt);
    };
    return text(t);
  };
  // The key joins name and call kind, because a property's get and put share a name and one would
  // overwrite the other. Thus "Count/2" is the get and "Count/4" the put.
  std::map<std::string, std::string> listed;
  for (WORD i = 0; i < functions; ++i) {
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
    cBstr name;
    UINT count = 0;
    ASSERT_EQ(info->GetNames(f->memid, name.out(), 1, &count), S_OK);
    EXPECT_EQ(f->funckind, FUNC_DISPATCH);
    // The slot is 7 for IDispatch with IUnknown, plus 4 for the base, plus the index. Add, at
    // index 4, is in slot 15, which is byte 120 with 8-byte pointers.
    EXPECT_EQ(f->oVft, int16_t((7 + 4 + i) * sizeof(void*))) << "after IDispatch and IToyBase's four";
    std::string line = std::to_string(f->invkind) + " (";
    for (int k = 0; k < f->cParams; ++k) line += (k ? "," : "") + typeText(f->lprgelemdescParam[k].tdesc);
    listed[name.utf8() + "/" + std::to_string(f->invkind)] = line + ") " + typeText(f->elemdescFunc.tdesc);
    info->ReleaseFuncDesc(f);
  }
  FUNCDESC* none = nullptr;
  EXPECT_EQ(info->GetFuncDesc(functions, &none), TYPE_E_ELEMENTNOTFOUND);
  const std::map<std::string, std::string> expected = {
      {"Count/2", "2 () 19"},
      {"Count/4", "4 (19) 24"},
      {"Scale/2", "2 () 4"},
      {"Scale/4", "4 (4) 24"},
      {"Add/1", "1 (3,3) 3"},
      {"Describe/1", "1 (2,5,eToyMode,8) 8"},
      {"Partner/2", "2 () ptr(IToy)"},
      {"Partner/4", "4 (ptr(IToy)) 24"},
      {"Position/2", "2 () tToyRecord"},
      {"SetPosition/1", "1 (tToyRecord) 24"},
      {"Fail/1", "1 (3) 24"},
      {"Touch/1", "1 () 24"},
      {"Sum/1", "1 (ptr(tToyRecord),19) tToyRecord"},
      {"Hold/1", "1 (tToyHolder) tToyHolder"},
      {"SetOpaque/1", "1 (?) 24"},
  };
  EXPECT_EQ(listed, expected);

  // The holder's fields, by VARDESC, from the record's own information.
  cComPtr<ITypeInfo> holder;
  cComPtr<ITypeLib> library;
  ASSERT_EQ(info->GetContainingTypeLib(library.out(), nullptr), S_OK);
  ASSERT_EQ(library->GetTypeInfoOfGuid(kToyHolder.guid, holder.out()), S_OK);
  ASSERT_EQ(holder->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->typekind, TKIND_RECORD);
  EXPECT_EQ(attributes->cbSizeInstance, sizeof(tToyHolder));
  ASSERT_EQ(attributes->cVars, 4);
  holder->ReleaseTypeAttr(attributes);
  std::vector<std::string> fields;
  for (UINT i = 0; i < 4; ++i) {
    VARDESC* v = nullptr;
    ASSERT_EQ(holder->GetVarDesc(i, &v), S_OK);
    cBstr name;
    UINT count = 0;
    ASSERT_EQ(holder->GetNames(v->memid, name.out(), 1, &count), S_OK);
    EXPECT_EQ(v->varkind, VAR_PERINSTANCE);
    fields.push_back(name.utf8() + "@" + std::to_string(v->oInst) + ":" + typeText(v->elemdescVar.tdesc));
    holder->ReleaseVarDesc(v);
  }
  // The offsets follow the real layout with 8-byte pointers. The short takes bytes 0 and 1 and the
  // three bytes 2 to 4. Padding then brings the object pointer to 8, and the last field follows at
  // 16.
  EXPECT_EQ(fields, (std::vector<std::string>{"tag@0:2", "bytes@2:17[3]", "object@8:9", "texts@16:ptr(8)"}));
  VARDESC* past = nullptr;
  EXPECT_EQ(holder->GetVarDesc(4, &past), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(library->GetTypeInfoCount(), 7u);
  TYPEKIND kind;
  ASSERT_EQ(library->GetTypeInfoType(5, &kind), S_OK);
  EXPECT_EQ(kind, TKIND_RECORD);

  // A host makes records from their information.
  cComPtr<IRecordInfo> record;
  ASSERT_EQ(GetRecordInfoFromTypeInfo(holder.get(), record.out()), S_OK);
  GUID guid;
  ASSERT_EQ(record->GetGuid(&guid), S_OK);
  EXPECT_EQ(guid, kToyHolder.guid);
  EXPECT_EQ(GetRecordInfoFromTypeInfo(info.get(), record.out()), E_INVALIDARG) << "an interface is no record";

  // Names bind to members, through the bases, and to fields.
  cComPtr<ITypeComp> comp;
  ASSERT_EQ(info->GetTypeComp(comp.out()), S_OK);
  // The flags say which call kinds are acceptable, and 0 accepts a member of any kind. The type
  // information returned in holding is the one that declares the member, which need not be the one
  // that was asked.
  const auto bind = [&](ITypeComp* c, const char16_t* name, WORD flags, DESCKIND& kind, BINDPTR& bound,
                        cComPtr<ITypeInfo>& holding) {
    return c->Bind(const_cast<LPOLESTR>(name), 0, flags, holding.out(), &kind, &bound);
  };
  DESCKIND found;
  BINDPTR bound;
  cComPtr<ITypeInfo> holding;
  // Get and put share the id 0x60030002, so only the flag decides which of the two descriptions
  // comes back.
  ASSERT_EQ(bind(comp.get(), u"scale", INVOKE_PROPERTYPUT, found, bound, holding), S_OK);
  ASSERT_EQ(found, DESCKIND_FUNCDESC);
  EXPECT_EQ(bound.lpfuncdesc->invkind, INVOKE_PROPERTYPUT);
  EXPECT_EQ(bound.lpfuncdesc->memid, 0x60030002);
  // A description goes back to the type information that issued it. This has to happen before the
  // next bind replaces holding.
  holding->ReleaseFuncDesc(bound.lpfuncdesc);
  ASSERT_EQ(bind(comp.get(), u"Name", 0, found, bound, holding), S_OK);
  ASSERT_EQ(found, DESCKIND_FUNCDESC);
  cBstr where;
  holding->GetDocumentation(MEMBERID_NIL, where.out(), nullptr, nullptr, nullptr);
  EXPECT_EQ(where.utf8(), "IToyBase");
  holding->ReleaseFuncDesc(bound.lpfuncdesc);
  // The name exists but not as a property get, which is an error. A name that does not exist at
  // all, as in the next call, succeeds with DESCKIND_NONE, so the kind has to be checked as well
  // as the result.
  EXPECT_EQ(bind(comp.get(), u"Add", INVOKE_PROPERTYGET, found, bound, holding), TYPE_E_TYPEMISMATCH);
  ASSERT_EQ(bind(comp.get(), u"Nothing", 0, found, bound, holding), S_OK);
  EXPECT_EQ(found, DESCKIND_NONE);
  cComPtr<ITypeComp> fields2;
  ASSERT_EQ(holder->GetTypeComp(fields2.out()), S_OK);
  ASSERT_EQ(bind(fields2.get(), u"OBJECT", 0, found, bound, holding), S_OK);
  ASSERT_EQ(found, DESCKIND_VARDESC);
  EXPECT_EQ(bound.lpvardesc->oInst, 8u);
  holding->ReleaseVarDesc(bound.lpvardesc);
}

// What a scripting bridge reads from a library to call members by their
// constants and name their arguments: an enumeration's constants with
// their values, the parameters typed by it, the members' parameter names,
// and any type's or member's name looked up in the library as a whole.
TEST_F(Dispatch, EnumerationsParameterNamesAndNamesOfTheLibrary) {
  cComPtr<ITypeInfo> info;
  cComPtr<ITypeLib> library;
  ASSERT_EQ(toy_->GetTypeInfo(0, 0, info.out()), S_OK);
  ASSERT_EQ(info->GetContainingTypeLib(library.out(), nullptr), S_OK);
  TYPEKIND kind;
  ASSERT_EQ(library->GetTypeInfoType(6, &kind), S_OK);
  EXPECT_EQ(kind, TKIND_ENUM);
  cComPtr<ITypeInfo> mode;
  ASSERT_EQ(library->GetTypeInfo(6, mode.out()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(mode->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->typekind, TKIND_ENUM);
  EXPECT_EQ(attributes->cbSizeInstance, 4u);
  EXPECT_EQ(attributes->cVars, 2);
  mode->ReleaseTypeAttr(attributes);
  std::vector<std::string> constants;
  for (UINT i = 0; i < 2; ++i) {
    VARDESC* v = nullptr;
    ASSERT_EQ(mode->GetVarDesc(i, &v), S_OK);
    cBstr name;
    UINT count = 0;
    ASSERT_EQ(mode->GetNames(v->memid, name.out(), 1, &count), S_OK);
    EXPECT_EQ(v->varkind, VAR_CONST);
    // The value is reached through a pointer inside the description, so a null has to stop the
    // test before the lines below read it.
    ASSERT_TRUE(v->lpvarValue);
    EXPECT_EQ(v->lpvarValue->vt, VT_I4);
    constants.push_back(name.utf8() + "=" + std::to_string(v->lpvarValue->lVal));
    mode->ReleaseVarDesc(v);
  }
  EXPECT_EQ(constants, (std::vector<std::string>{"toyModeA=0", "toyModeB=1"}));
  cBstr modeName, modeHelp;
  ASSERT_EQ(library->GetDocumentation(6, modeName.out(), modeHelp.out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(modeName.utf8() + ": " + modeHelp.utf8(), "eToyMode: a mode");

  // Names: the member's, then as many of its parameters' as asked for; a
  // member without them has its own; an event's too.
  const auto names = [](ITypeInfo* of, MEMBERID id, UINT most) {
    // The vector is the room offered, and count says how much of it was filled. Each string filled
    // in belongs to the caller and is freed once it has been copied. With room for 2, "Describe s
    // d mode text" is cut to "Describe s".
    std::vector<BSTR> got(most);
    UINT count = 0;
    EXPECT_EQ(of->GetNames(id, got.data(), most, &count), S_OK);
    std::string text;
    for (UINT i = 0; i < count; ++i) {
      text += (i ? " " : "") + bstrToUtf8(got[i]);
      SysFreeString(got[i]);
    }
    return text;
  };
  EXPECT_EQ(names(info.get(), id(u"Describe"), 8), "Describe s d mode text");
  EXPECT_EQ(names(info.get(), id(u"Describe"), 2), "Describe s");
  EXPECT_EQ(names(info.get(), id(u"Add"), 8), "Add");
  cComPtr<ITypeInfo> events;
  // The toy does not implement its event interface, so this description is made straight from the
  // table.
  ASSERT_EQ(typeInfoCreate(kIToyEvents, &kToyLibrary, events.out()), S_OK);
  EXPECT_EQ(names(events.get(), 1, 8), "Click x y button");

  // Any name, in any case: a type, an interface's member (once for a
  // property's get and put), a field, a constant; the caller's text takes
  // the library's spelling.
  const struct {
    // Held as a std::u16string because the library writes its own spelling into the caller's
    // buffer. The length stays the same, since only the case of letters can differ.
    std::u16string asked;
    const char* spelt;  // null: not a name of the library
    const char* type;
    // Fields and constants are numbered from 0x40000000 by their position. The second constant is
    // therefore 0x40000001 and the holder's third field 0x40000002. A name that belongs to a type
    // itself has MEMBERID_NIL.
    MEMBERID member;
  } lookups[] = {
      {u"TOYMODEB", "toyModeB", "eToyMode", MEMBERID(0x40000001)},
      {u"etoymode", "eToyMode", "eToyMode", MEMBERID_NIL},
      {u"scale", "Scale", "IToy", 0x60030002},
      {u"OBJECT", "object", "tToyHolder", MEMBERID(0x40000002)},
      {u"toy", "Toy", "Toy", MEMBERID_NIL},
      {u"toyModeC", nullptr, nullptr, 0},
  };
  for (const auto& c : lookups) {
    SCOPED_TRACE(utf8FromUtf16(c.asked.c_str()));
    std::u16string text = c.asked;
    // Starting from 1 shows that an unknown name really sets this to 0.
    BOOL known = 1;
    ASSERT_EQ(library->IsName(text.data(), 0, &known), S_OK);
    EXPECT_EQ(known, c.spelt ? 1 : 0);
    EXPECT_EQ(utf8FromUtf16(text.c_str()), c.spelt ? c.spelt : utf8FromUtf16(c.asked.c_str()));
    ITypeInfo* found[2] = {};
    MEMBERID ids[2] = {};
    // On the way in this is the room in the two arrays, on the way out the number of matches. With
    // room for two, a property still has to come back only once.
    USHORT count = 2;
    // IsName may have changed the spelling, so the search starts again from the text as asked.
    text = c.asked;
    ASSERT_EQ(library->FindName(text.data(), 0, found, ids, &count), S_OK);
    ASSERT_EQ(count, c.spelt ? 1 : 0);
    if (!c.spelt) continue;
    // FindName hands over a reference with each match, and this pointer takes it on without adding
    // another.
    cComPtr<ITypeInfo> holder = cComPtr<ITypeInfo>::adopt(found[0]);
    cBstr type;
    holder->GetDocumentation(MEMBERID_NIL, type.out(), nullptr, nullptr, nullptr);
    EXPECT_EQ(type.utf8(), c.type);
    EXPECT_EQ(ids[0], c.member);
  }
  std::u16string name = u"Name";
  // A count of 0 offers no room even though the arrays exist, and the name is one the library has.
  USHORT none = 0;
  ITypeInfo* room[1] = {};
  MEMBERID ids[1] = {};
  ASSERT_EQ(library->FindName(name.data(), 0, room, ids, &none), S_OK);
  EXPECT_EQ(none, 0) << "no room, nothing given";
  BOOL known = 0;
  EXPECT_EQ(library->IsName(nullptr, 0, &known), E_INVALIDARG);

  // A constant binds by name in its enumeration.
  cComPtr<ITypeComp> comp;
  ASSERT_EQ(mode->GetTypeComp(comp.out()), S_OK);
  cComPtr<ITypeInfo> holding;
  DESCKIND found = DESCKIND_NONE;
  BINDPTR bound{};
  std::u16string constant = u"toyModeB";
  ASSERT_EQ(comp->Bind(constant.data(), 0, 0, holding.out(), &found, &bound), S_OK);
  ASSERT_EQ(found, DESCKIND_VARDESC);
  EXPECT_EQ(bound.lpvardesc->lpvarValue->lVal, 1);
  holding->ReleaseVarDesc(bound.lpvardesc);

  // The constant's value is what a late-bound call takes.
  cVariant described;
  ASSERT_EQ(call(id(u"Describe"), DISPATCH_METHOD,
                 {variantI4(1), variantR4(2), variantI4(toyModeB), variantBstr("t")}, described.ptr()),
            S_OK);
}

TEST_F(Dispatch, QueryInterfaceKeepsOneIdentity) {
  cComPtr<IUnknown> a, b;
  cComPtr<IProvideClassInfo> classInfo;
  ASSERT_EQ(queryInterface(toy_.get(), classInfo.out()), S_OK);
  ASSERT_EQ(queryInterface(toy_.get(), a.out()), S_OK);
  ASSERT_EQ(queryInterface(classInfo.get(), b.out()), S_OK);
  // COM requires one IUnknown pointer for an object, whichever interface it is asked through.
  // Clients compare these pointers to find out whether two interfaces belong to the same object.
  EXPECT_EQ(a.get(), b.get());
  cComPtr<IToyBase> base;
  // The way back has to work too: from the class information interface to one of the toy's own.
  EXPECT_EQ(queryInterface(classInfo.get(), base.out()), S_OK);
  cComPtr<IOleObject> none;
  EXPECT_EQ(queryInterface(toy_.get(), none.out()), E_NOINTERFACE);
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_EQ(toy_->QueryInterface(IUnknown::iid, nullptr), E_POINTER);
}

}  // namespace

namespace {

// An event sink of the toy's outgoing interface.
class cSink final : public cObject<cDispatch<IToyEvents, kIToyEvents>> {};

TEST_F(Dispatch, ConnectionPointsHoldSinksByCookie) {
  cComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(queryInterface(toy_.get(), container.out()), S_OK);
  cComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(IPropertyNotifySink::iid, point.out()), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point.get(), nullptr);
  ASSERT_EQ(container->FindConnectionPoint(kToyEventsIid, point.out()), S_OK);
  IID iid;
  ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, kToyEventsIid);
  cComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(point->GetConnectionPointContainer(back.out()), S_OK);
  EXPECT_EQ(back.get(), container.get());

  // A sink must answer the point's interface.
  cComPtr<IDispatch> wrong;
  ASSERT_EQ(toyCreate(IDispatch::iid, wrong.outVoid()), S_OK);
  // A refused Advise has to write 0, so the 99 must not survive.
  DWORD cookie = 99;
  EXPECT_EQ(point->Advise(wrong.get(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);

  cComPtr<IUnknown> sink = cComPtr<IUnknown>::adopt(static_cast<IDispatch*>(new cSink));
  DWORD first = 0, second = 0;
  ASSERT_EQ(point->Advise(sink.get(), &first), S_OK);
  // The same sink may be connected twice. Each connection has its own cookie and is ended
  // separately.
  ASSERT_EQ(point->Advise(sink.get(), &second), S_OK);
  EXPECT_NE(first, second);
  cComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(connections.out()), S_OK);
  CONNECTDATA data[3];
  ULONG fetched = 0;
  // Three are asked for and two exist. S_FALSE says that fewer came than were asked for, and
  // fetched says how many entries are valid.
  EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].dwCookie, first);
  // Each entry carries a reference for the caller, so only the entries that were fetched are
  // released.
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
  EXPECT_EQ(point->Unadvise(first), S_OK);
  EXPECT_EQ(point->Unadvise(first), CONNECT_E_NOCONNECTION);

  cComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(points.out()), S_OK);
  IConnectionPoint* listed[2] = {};
  EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(listed[0], point.get());
  listed[0]->Release();

  // The point keeps its object alive, as does an enumeration of points.
  const long before = toyCount();
  container.reset();
  back.reset();
  toy_.reset();
  point.reset();
  // Container, toy and point are all released by now, so the enumeration of points alone keeps the
  // object alive.
  EXPECT_EQ(toyCount(), before);
  points.reset();
  // The object goes with the enumeration of points. The enumeration of connections is still held
  // here and does not keep it alive, nor does the sink's second connection, which was never ended.
  EXPECT_EQ(toyCount(), before - 1);
}

}  // namespace
