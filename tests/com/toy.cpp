/*
 * Implements the toy automation object and the function that creates it. toyCreate passes cToy and
 * the requested interface to serverCreate, and the constructor and destructor keep the live count
 * that toyCount reports. The getters of stored values share one helper that refuses a null result
 * pointer, while the setters write plain members that those getters read back. Event sinks are
 * reached through a single connection point, listed in an array that both container methods
 * search.
 */
#include "tests/com/toy.h"

#include <atomic>
#include <cstdio>

#include "platform/com/server.h"

namespace Tarnwick::Test {

namespace {

std::atomic<long> live{0};

class cToy final : public cObject<cDispatch<IToy, kIToy, &kToyLibrary>, cProvideClassInfo<kToyClass, &kToyLibrary>,
                                  cSupportErrorInfo<IToy::iid>, IConnectionPointContainer> {
 public:
  cToy() : events_(*this, kToyEventsIid) { ++live; }
  ~cToy() override { --live; }

  HRESULT get_Name(BSTR* value) override { return out(value, bstrFromUtf8(name_)); }
  HRESULT put_Name(BSTR value) override {
    name_ = bstrToUtf8(value);
    return S_OK;
  }
  HRESULT get_Enabled(int32_t* value) override { return out(value, enabled_); }
  HRESULT put_Enabled(int32_t value) override {
    // Any non-zero value is stored as true, so a put of 5 reads back as 1.
    enabled_ = value != 0;
    return S_OK;
  }
  HRESULT get_Count(uint32_t* value) override { return out(value, count_); }
  HRESULT put_Count(uint32_t value) override {
    count_ = value;
    return S_OK;
  }
  HRESULT get_Scale(float* value) override { return out(value, scale_); }
  HRESULT put_Scale(float value) override {
    scale_ = value;
    return S_OK;
  }
  HRESULT Add(int32_t a, int32_t b, int32_t* sum) override {
    // Adding in 64 bits keeps the overflow visible: INT32_MAX + 1 is 2147483648 here and is
    // refused, where a 32-bit signed sum would be undefined.
    int64_t s = int64_t{a} + b;
    if (s < INT32_MIN || s > INT32_MAX) return E_INVALIDARG;
    return out(sum, static_cast<int32_t>(s));
  }
  HRESULT Describe(int16_t s, double d, eToyMode mode, BSTR text, BSTR* description) override {
    char line[128];
    // The numbers are cut at 127 characters, which a double such as 1e300 would exceed. The text
    // is appended outside the buffer and keeps its full length.
    std::snprintf(line, sizeof line, "%d %.3f %d ", s, d, static_cast<int>(mode));
    return out(description, bstrFromUtf8(line + bstrToUtf8(text)));
  }
  HRESULT get_Partner(IToy** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    cComPtr<IToy> partner;
    if (HRESULT hr = toyCreate(IToy::iid, partner.outVoid()); failed(hr)) return hr;
    // The count is the one put_Partner remembered, or 0 if it was never called.
    partner->put_Count(partnerCount_);
    *value = partner.detach();
    return S_OK;
  }
  HRESULT put_Partner(IToy* value) override {
    if (!value) return E_INVALIDARG;
    // Only the partner's count at this moment is kept, not a reference, so two toys can be each
    // other's partner without keeping each other alive.
    return value->get_Count(&partnerCount_);
  }
  HRESULT get_Position(tToyRecord* value) override { return out(value, position_); }
  HRESULT SetPosition(tToyRecord value) override {
    position_ = value;
    return S_OK;
  }
  HRESULT Fail(int32_t code) override { return code; }
  HRESULT Sum(tToyRecord* points, uint32_t count, tToyRecord* sum) override {
    if (!sum) return E_POINTER;
    // A null array is accepted with a count of 0 and gives a zero sum.
    if (!points && count) return E_POINTER;
    *sum = {};
    for (uint32_t i = 0; i < count; ++i) sum->x += points[i].x, sum->y += points[i].y, sum->z += points[i].z;
    return S_OK;
  }
  HRESULT Hold(tToyHolder holder, tToyHolder* same) override {
    if (!same) return E_POINTER;
    if (holder.object) holder.object->AddRef();  // the copy handed out owns its reference
    *same = holder;
    return S_OK;
  }
  HRESULT SetOpaque(tToyOpaque) override { return S_OK; }
  HRESULT Touch() override {
    ++touches_;
    return S_OK;
  }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    return connectionPointsEnum(points_, points);
  }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    return connectionPointFind(points_, riid, point);
  }

 private:
  // Slot and value have separate types so that a bool can fill an int32_t as 0 or 1.
  template <class T, class V>
  static HRESULT out(T* slot, V value) {
    if (!slot) return E_POINTER;
    *slot = value;
    return S_OK;
  }

  std::string name_;
  bool enabled_ = false;
  uint32_t count_ = 0;
  float scale_ = 1;
  uint32_t partnerCount_ = 0;
  tToyRecord position_{};
  int touches_ = 0;
  cConnectionPoint events_;
  cConnectionPoint* const points_[1] = {&events_};
};

}  // namespace

HRESULT toyCreate(REFIID riid, void** object) { return serverCreate<cToy>(riid, object); }

long toyCount() { return live.load(); }

}  // namespace Tarnwick::Test
