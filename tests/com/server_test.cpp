// The server and container sides together: the toy class in its own
// library is registered into temporary hives, found by ProgID, created
// through its class factory, late-bound by name, unloaded once its last
// object is gone, and unregistered.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/com/client.h"
#include "platform/com/dispatch.h"
#include "platform/system/module.h"
#include "platform/system/registry.h"
#include "tests/com/toy.h"

using namespace Tarnwick::Platform;
using namespace Tarnwick::Test;
namespace fs = std::filesystem;

namespace {

constexpr auto kUser = eRegistryHive::user;
constexpr auto kMachine = eRegistryHive::machine;

class Server : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tw-com-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    // The user hive follows XDG_CONFIG_HOME in every module, the toy
    // library's included; the machine hive is moved for this module only.
    setenv("XDG_CONFIG_HOME", (base_ / "user").c_str(), 1);
    registryRootSet(kMachine, (base_ / "machine").c_str());
    library_ = fs::canonical(TW_TOY_SERVER).string();
  }
  static void TearDownTestSuite() {
    registryRootSet(kMachine, nullptr);
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(base_);
  }
  void TearDown() override {
    fs::remove_all(base_ / "user");
    fs::remove_all(base_ / "machine");
  }

  // Runs one of the library's registration entries the way a setup tool
  // does: load, call, unload.
  static HRESULT selfRegister(const char* entry) {
    tLibrary library = libraryOpen(library_.c_str());
    if (!library) return CO_E_DLLNOTFOUND;
    auto call = reinterpret_cast<HRESULT (*)()>(librarySymbol(library, entry));
    HRESULT hr = call ? call() : CO_E_ERRORINDLL;
    libraryClose(library);
    return hr;
  }

  static bool loaded() {
    void* handle = dlopen(library_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }

  // The keys of the user hive, as written in its file.
  static std::set<std::string> userKeys() {
    std::ifstream in(registryRoot(kUser) + "registry");
    std::set<std::string> keys;
    for (std::string line; std::getline(in, line);)
      if (line.size() > 2 && line.front() == '[') keys.insert(line.substr(1, line.size() - 2));
    return keys;
  }

  static std::string classesValue(const std::string& key, const char* name = nullptr) {
    std::string value;
    registryValueGet(kUser, (std::string(kClassesRoot) + key).c_str(), name, value);
    return value;
  }

  static inline fs::path base_;
  static inline std::string library_;
};

TEST_F(Server, RegisterCreateByProgIdLateBindUnloadAndUnregister) {
  const std::string clsidKey = "CLSID\\" + guidText(kToyClsid);
  // A stale entry below the class's ForceRemove key does not survive.
  ASSERT_TRUE(registryKeyCreate(kUser, (std::string(kClassesRoot) + clsidKey + "\\Stale").c_str()));
  ASSERT_EQ(selfRegister("DllRegisterServer"), S_OK);
  EXPECT_FALSE(loaded());
  EXPECT_FALSE(registryKeyExists(kUser, (std::string(kClassesRoot) + clsidKey + "\\Stale").c_str()));
  EXPECT_EQ(classesValue(clsidKey), "Toy Object");
  EXPECT_EQ(classesValue(clsidKey + "\\InprocServer32"), library_);
  EXPECT_EQ(classesValue(clsidKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(classesValue(clsidKey + "\\MiscStatus\\1"), "131473");
  EXPECT_EQ(classesValue("Tarnwick.Toy\\CurVer"), "Tarnwick.Toy.1");

  CLSID clsid;
  ASSERT_EQ(clsidFromProgId("tarnwick.toy.1", clsid), S_OK);
  EXPECT_EQ(clsid, kToyClsid);

  {
    cComPtr<IDispatch> toy;
    ASSERT_EQ(coCreateInstance(clsid, IDispatch::iid, toy.outVoid()), S_OK);
    EXPECT_TRUE(loaded());

    LPOLESTR names[] = {const_cast<LPOLESTR>(u"count")};
    DISPID count;
    ASSERT_EQ(toy->GetIDsOfNames(IID_NULL, names, 1, 0, &count), S_OK);
    VARIANT value = variantBstr("41");
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS putParams{&value, &put, 1, 1};
    ASSERT_EQ(toy->Invoke(count, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr), S_OK);
    VariantClear(&value);

    names[0] = const_cast<LPOLESTR>(u"Add");
    DISPID add;
    ASSERT_EQ(toy->GetIDsOfNames(IID_NULL, names, 1, 0, &add), S_OK);
    cVariant c;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(toy->Invoke(count, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, c.ptr(), nullptr, nullptr), S_OK);
    VARIANT args[2] = {variantI4(1), c.get()};  // Add(Count, 1), last first
    DISPPARAMS addParams{args, nullptr, 2, 0};
    cVariant sum;
    ASSERT_EQ(toy->Invoke(add, IID_NULL, 0, DISPATCH_METHOD, &addParams, sum.ptr(), nullptr, nullptr), S_OK);
    EXPECT_EQ(sum.get().vt, VT_I4);
    EXPECT_EQ(sum.get().lVal, 42);

    // While an object lives the library answers S_FALSE and stays.
    EXPECT_EQ(coFreeUnusedLibraries(), 1);
    EXPECT_TRUE(loaded());
  }
  // A server lock keeps it too, until released.
  cComPtr<IClassFactory> factory;
  ASSERT_EQ(coGetClassObject(kToyClsid, IClassFactory::iid, factory.outVoid()), S_OK);
  cComPtr<IUnknown> aggregated;
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.get()), IUnknown::iid, aggregated.outVoid()),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->LockServer(1), S_OK);
  factory.reset();
  EXPECT_EQ(coFreeUnusedLibraries(), 1);
  ASSERT_EQ(coGetClassObject(kToyClsid, IClassFactory::iid, factory.outVoid()), S_OK);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  factory.reset();
  EXPECT_EQ(coFreeUnusedLibraries(), 0);
  EXPECT_FALSE(loaded());

  // Unregistration leaves only the NoRemove keys, without the values the
  // table put into them.
  ASSERT_EQ(selfRegister("DllUnregisterServer"), S_OK);
  EXPECT_EQ(userKeys(), (std::set<std::string>{"Software\\Classes\\CLSID", "Software\\Classes\\Component Categories",
                                               "Software\\Classes\\Component Categories\\{7DD95801-9882-11CF-9FA9-"
                                               "00AA006C42C4}"}));
  EXPECT_TRUE(registryValueNames(kUser, "Software\\Classes\\Component Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}")
                  .empty());
  EXPECT_EQ(clsidFromProgId("Tarnwick.Toy", clsid), CO_E_CLASSSTRING);

  // A key someone else put below one of ours keeps it.
  ASSERT_EQ(selfRegister("DllRegisterServer"), S_OK);
  ASSERT_TRUE(registryValueSet(kUser, "Software\\Classes\\Tarnwick.Toy\\Foreign", nullptr, "theirs"));
  ASSERT_EQ(selfRegister("DllUnregisterServer"), S_OK);
  EXPECT_EQ(classesValue("Tarnwick.Toy\\Foreign"), "theirs");
  EXPECT_FALSE(registryKeyExists(kUser, "Software\\Classes\\Tarnwick.Toy\\CurVer"));
}

TEST_F(Server, LookupsReadUserThenMachineAndFailClearly) {
  auto set = [](eRegistryHive hive, const std::string& key, const char* value) {
    ASSERT_TRUE(registryValueSet(hive, (std::string(kClassesRoot) + key).c_str(), nullptr, value));
  };
  const std::string toy = guidText(kToyClsid);
  CLSID clsid;

  // Machine-wide registration, a user's own taking precedence.
  set(kMachine, "Machine.Only\\CLSID", toy.c_str());
  ASSERT_EQ(clsidFromProgId("Machine.Only", clsid), S_OK);
  EXPECT_EQ(clsid, kToyClsid);
  set(kUser, "Machine.Only\\CLSID", "{00000000-0000-0000-0000-000000000001}");
  ASSERT_EQ(clsidFromProgId("Machine.Only", clsid), S_OK);
  EXPECT_EQ(clsid.Data4[7], 1);

  // A version-independent ProgID without its own CLSID follows CurVer;
  // a loop of CurVer ends.
  set(kUser, "Alias\\CurVer", "Machine.Only");
  ASSERT_EQ(clsidFromProgId("Alias", clsid), S_OK);
  EXPECT_EQ(clsid.Data4[7], 1);
  set(kUser, "Loop.A\\CurVer", "Loop.B");
  set(kUser, "Loop.B\\CurVer", "Loop.A");
  EXPECT_EQ(clsidFromProgId("Loop.A", clsid), CO_E_CLASSSTRING);

  set(kUser, "Broken\\CLSID", "not a guid");
  EXPECT_EQ(clsidFromProgId("Broken", clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(clsidFromProgId("Nobody.Here", clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(clsidFromProgId("", clsid), CO_E_CLASSSTRING);

  cComPtr<IUnknown> object;
  EXPECT_EQ(coCreateInstance(kToyClsid, IUnknown::iid, object.outVoid()), REGDB_E_CLASSNOTREG);
  set(kMachine, "CLSID\\" + toy + "\\InprocServer32", (base_ / "missing.so").c_str());
  EXPECT_EQ(coCreateInstance(kToyClsid, IUnknown::iid, object.outVoid()), CO_E_DLLNOTFOUND);
  // A library that is no server.
  EXPECT_EQ(coCreateInstanceFrom("libz.so.1", kToyClsid, IUnknown::iid, object.outVoid()), CO_E_ERRORINDLL);
  // A server that lacks the class.
  EXPECT_EQ(coCreateInstanceFrom(library_.c_str(), IID_NULL, IUnknown::iid, object.outVoid()),
            CLASS_E_CLASSNOTAVAILABLE);
  // The library beside the program, unregistered.
  ASSERT_EQ(coCreateInstanceFrom(library_.c_str(), kToyClsid, IToy::iid, object.outVoid()), S_OK);
  object.reset();
  EXPECT_EQ(coFreeUnusedLibraries(), 0);
  EXPECT_FALSE(loaded());
}

TEST_F(Server, RegistrationFailuresWriteNothing) {
  const tRegistrarRow rows[] = {
      {"Tarnwick.Percent", nullptr, "100%% %MODULE%"},
      {"Tarnwick.Percent\\Named", "Value", "%WHO%"},
  };
  // A substitution nobody gave.
  EXPECT_EQ(registrarRegister(rows, {{"MODULE", "m"}}), SELFREG_E_CLASS);
  EXPECT_TRUE(userKeys().empty());
  ASSERT_EQ(registrarRegister(rows, {{"MODULE", "m"}, {"WHO", "me"}}), S_OK);
  EXPECT_EQ(classesValue("Tarnwick.Percent"), "100% m");
  EXPECT_EQ(classesValue("Tarnwick.Percent\\Named", "Value"), "me");
  ASSERT_EQ(registrarUnregister(rows, {{"MODULE", "m"}, {"WHO", "me"}}), S_OK);
  EXPECT_TRUE(userKeys().empty());

  // A hive that cannot be written: the registration fails as a whole.
  const fs::path blocker = base_ / "not-a-folder";
  std::ofstream(blocker) << "x";
  registryRootSet(kUser, blocker.c_str());
  EXPECT_EQ(registrarRegister(rows, {{"MODULE", "m"}, {"WHO", "me"}}), SELFREG_E_CLASS);
  registryRootSet(kUser, nullptr);
  fs::remove(blocker);
  EXPECT_TRUE(userKeys().empty());
}

}  // namespace
