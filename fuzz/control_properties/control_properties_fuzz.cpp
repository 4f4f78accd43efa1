// The viewer control's property bag load and its URL, from arbitrary bytes.
// The input gives up to six properties (a name: "_cx", "_cy", "URL" or any
// other; a type tag, supported or not; a value, text as UTF-16 code units
// that need not pair up), a URL set afterwards through put_URL, and the
// bytes of the one file the URLs may name, "scene.vexa". Whatever the bag
// holds, Load answers with a result code and put_URL loads what it can;
// the URL reads back as it was set.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/sandbox_store.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/system/registry.h"
#include "scene/application/application.h"
#include "scene/navigation/picker.h"
#include "viewer/control.h"

using namespace Tarnwick;
using namespace Tarnwick::Platform;
using Viewer::CTarnwickCtl;

namespace {

using tReader = Fuzz::tByteReader;

constexpr VARTYPE kTags[] = {VT_EMPTY, VT_NULL, VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8,
                             VT_UI8,   VT_INT,  VT_UINT, VT_R4, VT_R8, VT_BOOL, VT_BSTR, VT_ERROR,
                             VT_DATE,  VT_CY,   VT_DECIMAL, VT_VARIANT, VT_VOID, 0x0FFF};

// Text as a container may hand it over: UTF-16 code units, paired or not.
BSTR text(tReader& in) {
  const size_t length = in.byte() % 128;
  std::u16string units;
  for (size_t i = 0; i < length && in.more(); ++i) {
    const uint8_t low = in.byte();
    // Mostly plain characters, now and then a surrogate half or a zero.
    units += low < 0xF0 ? char16_t(low < 0x20 ? low + 0x20 : low) : char16_t(0xD800 + (in.byte() << 3) + (low & 7));
  }
  return SysAllocStringLen(units.data(), UINT(units.size()));
}

// The bag of one input: a property it does not hold reads as missing.
class cBag final : public cObject<IPropertyBag> {
 public:
  std::map<std::u16string, VARIANT> values;

  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    if (!name || !value) return E_POINTER;
    auto found = values.find(name);
    if (found == values.end()) return E_INVALIDARG;
    return VariantCopy(value, &found->second);
  }
  HRESULT Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  ~cBag() override {
    for (auto& [name, value] : values) VariantClear(&value);
  }
};

void property(tReader& in, cBag& bag) {
  static const char16_t* const kNames[] = {u"_cx", u"_cy", u"URL", u"url"};
  std::u16string name;
  const uint8_t pick = in.byte();
  if (pick < 0xF0) {
    name = kNames[pick % 4];
  } else {
    for (int n = in.byte() % 8; n > 0; --n) name += char16_t(in.byte());
  }
  VARIANT v;
  VariantInit(&v);
  v.vt = kTags[in.byte() % std::size(kTags)];
  if (v.vt == VT_BSTR) {
    v.bstrVal = text(in);
  } else {
    v.llVal = int64_t(in.bytes(8));
    if (v.vt == VT_VARIANT || v.vt == VT_DECIMAL) v.vt = VT_EMPTY;  // nothing to point at
  }
  auto [slot, added] = bag.values.emplace(name, v);
  if (!added) VariantClear(&v);
}

// One control for the whole run, made over an empty registry and the
// input's files; never destroyed, as a container might keep it.
CTarnwickCtl& control() {
  static CTarnwickCtl* made = [] {
    const char* tmp = std::getenv("TMPDIR");
    const std::string none = std::string(tmp && *tmp ? tmp : "/tmp") + "/tw_control_properties_fuzz_none";
    registryRootSet(eRegistryHive::user, none.c_str());
    registryRootSet(eRegistryHive::machine, none.c_str());
    Fuzz::cSandboxStore::instance();
    IUnknown* object = nullptr;
    if (CTarnwickCtl::create(IUnknown::iid, reinterpret_cast<void**>(&object)) != S_OK || !object) std::abort();
    IOleObject* ole = nullptr;
    if (object->QueryInterface(IOleObject::iid, reinterpret_cast<void**>(&ole)) != S_OK || !ole) std::abort();
    object->Release();
    return static_cast<CTarnwickCtl*>(ole);
  }();
  return *made;
}

}  // namespace

// The control, and with it the application and its support files, made
// before the first input (libFuzzer calls this once; the corpus driver
// does not).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  control();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CTarnwickCtl& ctl = control();
  Scene::cApplication& app = Scene::cApplication::instance();
  app.defaultSceneCreate(1.0f);

  tReader in{data, size};
  auto* bag = new cBag;  // born with the one reference released below
  for (int n = in.byte() % 7; n > 0; --n) property(in, *bag);
  const BSTR url = text(in);
  Fuzz::cSandboxStore& files = Fuzz::cSandboxStore::instance();
  files.clear();
  files.add("scene.vexa", std::string_view(reinterpret_cast<const char*>(data + in.at), size - in.at));

  ctl.Load(bag, nullptr);
  bag->Release();
  ctl.put_URL(url);
  BSTR back = nullptr;
  if (ctl.get_URL(&back) != S_OK || SysStringByteLen(back) != SysStringByteLen(url) ||
      (url && std::char_traits<OLECHAR>::compare(back, url, SysStringLen(url)) != 0))
    std::abort();
  SysFreeString(back);
  SysFreeString(url);

  for (Scene::cPicker* picker : std::vector<Scene::cPicker*>(app.pickHandlers())) app.pickHandlerRemove(picker);
  app.sceneDestroy();
  files.clear();
  return 0;
}
