// A toy automation class for the component layer's tests and fuzz target:
// a dual interface on a base interface, with parameters and results of
// every type late binding carries, records by value, by reference and in
// counted arrays, a record it has no description of, and a member that
// fails on request.
#pragma once

#include <string>

#include "platform/com/connection_point.h"
#include "platform/com/registrar.h"
#include "platform/com/type_table.h"

namespace Tarnwick::Test {

using namespace Platform;

struct tToyRecord {
  float x, y, z;
};
// A record with a fixed array, an interface and a pointer.
struct tToyHolder {
  int16_t tag;
  uint8_t bytes[3];
  IDispatch* object;
  BSTR* texts;
};
// A record without a description.
struct tToyOpaque {
  int32_t a;
};

inline constexpr tField kToyRecordFields[] = {TW_FIELD(tToyRecord, x), TW_FIELD(tToyRecord, y),
                                              TW_FIELD(tToyRecord, z)};
inline constexpr tRecord kToyRecord{"tToyRecord", guid("6E1B8A52-3C0D-4F7A-9B21-0D5C7E4A1F30"), sizeof(tToyRecord),
                                    alignof(tToyRecord), kToyRecordFields, "a point"};
constexpr const tRecord* recordOf(const tToyRecord*) { return &kToyRecord; }
inline constexpr tField kToyHolderFields[] = {TW_FIELD(tToyHolder, tag), TW_FIELD(tToyHolder, bytes),
                                              TW_FIELD(tToyHolder, object), TW_FIELD(tToyHolder, texts)};
inline constexpr tRecord kToyHolder{"tToyHolder", guid("6E1B8A52-3C0D-4F7A-9B21-0D5C7E4A1F31"), sizeof(tToyHolder),
                                    alignof(tToyHolder), kToyHolderFields};
constexpr const tRecord* recordOf(const tToyHolder*) { return &kToyHolder; }

enum eToyMode : int32_t { toyModeA = 0, toyModeB = 1 };
inline constexpr tConstant kToyModeConstants[] = {{"toyModeA", toyModeA}, {"toyModeB", toyModeB}};
inline constexpr tEnum kToyMode{"eToyMode", GUID{}, kToyModeConstants, "a mode"};
constexpr const tEnum* enumOf(const eToyMode*) { return &kToyMode; }

struct IToyBase : IDispatch {
  static constexpr IID iid = guid("6E1B8A52-3C0D-4F7A-9B21-0D5C7E4A1F01");
  using tBase = IDispatch;
  virtual HRESULT get_Name(BSTR* value) = 0;
  virtual HRESULT put_Name(BSTR value) = 0;
  virtual HRESULT get_Enabled(int32_t* value) = 0;
  virtual HRESULT put_Enabled(int32_t value) = 0;
};

struct IToy : IToyBase {
  static constexpr IID iid = guid("6E1B8A52-3C0D-4F7A-9B21-0D5C7E4A1F02");
  using tBase = IToyBase;
  virtual HRESULT get_Count(uint32_t* value) = 0;
  virtual HRESULT put_Count(uint32_t value) = 0;
  virtual HRESULT get_Scale(float* value) = 0;
  virtual HRESULT put_Scale(float value) = 0;
  virtual HRESULT Add(int32_t a, int32_t b, int32_t* sum) = 0;
  virtual HRESULT Describe(int16_t s, double d, eToyMode mode, BSTR text, BSTR* description) = 0;
  virtual HRESULT get_Partner(IToy** value) = 0;
  virtual HRESULT put_Partner(IToy* value) = 0;
  virtual HRESULT get_Position(tToyRecord* value) = 0;
  virtual HRESULT SetPosition(tToyRecord value) = 0;
  virtual HRESULT Fail(int32_t code) = 0;
  virtual HRESULT Touch() = 0;
  virtual HRESULT Sum(tToyRecord* points, uint32_t count, tToyRecord* sum) = 0;
  virtual HRESULT Hold(tToyHolder holder, tToyHolder* same) = 0;
  virtual HRESULT SetOpaque(tToyOpaque value) = 0;
};

inline constexpr IID kToyEventsIid = guid("6E1B8A52-3C0D-4F7A-9B21-0D5C7E4A1F03");
// The toy's event interface, as its sinks implement it.
struct IToyEvents : IDispatch {
  static constexpr IID iid = kToyEventsIid;
  using tBase = IDispatch;
};

inline constexpr CLSID kToyClsid = guid("6E1B8A52-3C0D-4F7A-9B21-0D5C7E4A1F10");
inline constexpr GUID kToyLibid = guid("6E1B8A52-3C0D-4F7A-9B21-0D5C7E4A1F20");

inline constexpr auto kToyBaseMembers = dispatchMembers(2, {
    propertyGet<&IToyBase::get_Name>("Name", kDispidAuto, "property Name"),
    propertyPut<&IToyBase::put_Name>("Name", kDispidAuto, "property Name"),
    propertyGet<&IToyBase::get_Enabled>("Enabled"),
    propertyPut<&IToyBase::put_Enabled>("Enabled"),
});
inline constexpr tInterface kIToyBase{"IToyBase", IToyBase::iid, nullptr, eInterfaceKind::dual,
                                      "IToyBase Interface", kToyBaseMembers};

inline constexpr const char* kToyDescribeNames[] = {"s", "d", "mode", "text"};
inline constexpr auto kToyMembers = dispatchMembers(3, {
    propertyGet<&IToy::get_Count>("Count"),
    propertyPut<&IToy::put_Count>("Count"),
    propertyGet<&IToy::get_Scale>("Scale"),
    propertyPut<&IToy::put_Scale>("Scale"),
    method<&IToy::Add>("Add", kDispidAuto, "method Add"),
    named(method<&IToy::Describe>("Describe"), kToyDescribeNames),
    propertyGet<&IToy::get_Partner>("Partner"),
    propertyPut<&IToy::put_Partner>("Partner"),
    propertyGet<&IToy::get_Position>("Position"),
    method<&IToy::SetPosition>("SetPosition"),
    method<&IToy::Fail>("Fail"),
    method<&IToy::Touch>("Touch", 7),
    counted<0, 1>(method<&IToy::Sum>("Sum")),
    method<&IToy::Hold>("Hold"),
    method<&IToy::SetOpaque>("SetOpaque"),
});
inline constexpr tInterface kIToy{"IToy", IToy::iid, &kIToyBase, eInterfaceKind::dual, "IToy Interface",
                                  kToyMembers};

inline constexpr VARTYPE kToyClickParams[] = {VT_I4, VT_I4, VT_BSTR};
inline constexpr const char* kToyClickNames[] = {"x", "y", "button"};
inline constexpr tMember kToyEventMembers[] = {
    named(eventMethod("Click", 1, kToyClickParams, "method Click"), kToyClickNames),
    eventMethod("Ready", 2, {}, "method Ready"),
};
inline constexpr tInterface kIToyEvents{"_IToyEvents", kToyEventsIid, nullptr, eInterfaceKind::dispatch,
                                        "_IToyEvents Interface", kToyEventMembers};

inline constexpr tCoClass kToyClass{"Toy", kToyClsid, "Toy Object", true, false, &kIToy, &kIToyEvents};

inline constexpr const tInterface* kToyInterfaces[] = {&kIToyBase, &kIToy, &kIToyEvents};
inline constexpr const tCoClass* kToyClasses[] = {&kToyClass};
inline constexpr const tRecord* kToyRecords[] = {&kToyRecord, &kToyHolder};
inline constexpr const tEnum* kToyEnums[] = {&kToyMode};
inline constexpr tTypeLibrary kToyLibrary{"ToyLib", kToyLibid, 1, 0, 1033, "Toy 1.0 Type Library",
                                          kToyInterfaces, kToyClasses, kToyRecords, kToyEnums};

// What the toy server registers, in the form a control registers itself.
inline constexpr tRegistrarRow kToyRegistration[] = {
    {"Tarnwick.Toy.1", nullptr, "Toy Object"},
    {"Tarnwick.Toy.1\\CLSID", nullptr, "%CLSID%"},
    {"Tarnwick.Toy.1\\Insertable"},
    {"Tarnwick.Toy", nullptr, "Toy Object"},
    {"Tarnwick.Toy\\CLSID", nullptr, "%CLSID%"},
    {"Tarnwick.Toy\\CurVer", nullptr, "Tarnwick.Toy.1"},
    {"CLSID", nullptr, nullptr, eRegistrarFlag::noRemove},
    {"CLSID\\%CLSID%", nullptr, "Toy Object", eRegistrarFlag::forceRemove},
    {"CLSID\\%CLSID%\\ProgID", nullptr, "Tarnwick.Toy.1"},
    {"CLSID\\%CLSID%\\Programmable", nullptr, nullptr, eRegistrarFlag::forceRemove},
    {"CLSID\\%CLSID%\\InprocServer32", nullptr, "%MODULE%"},
    {"CLSID\\%CLSID%\\InprocServer32", "ThreadingModel", "Apartment"},
    {"CLSID\\%CLSID%\\MiscStatus", nullptr, "0"},
    {"CLSID\\%CLSID%\\MiscStatus\\1", nullptr, "131473"},
    {"Component Categories", nullptr, nullptr, eRegistrarFlag::noRemove},
    {"Component Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", nullptr, nullptr, eRegistrarFlag::noRemove},
    {"Component Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "409", "Controls that are safely scriptable"},
};

// The toy object offers one connection point, for _IToyEvents. Name, Enabled, Count and Scale are stored; Add sums (a
// sum out of range fails with E_INVALIDARG); Describe prints its arguments;
// Partner get gives a new toy whose Count is the last partner's; Fail
// returns its argument; Touch counts its calls; Sum adds `count` points
// (none when null); Hold hands its record back; SetOpaque stores nothing.
HRESULT toyCreate(REFIID riid, void** object);
// Live toy objects of this module.
long toyCount();

}  // namespace Tarnwick::Test
