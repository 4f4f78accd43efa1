/*
 * Loads two shared modules and checks, through functions looked up by name, that each has a
 * registry and a root description of its own. cModule owns the dlopen handle, so a pointer got
 * from fn() is good only while its cModule lives.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

struct cModule {
  // RTLD_NOW makes an unresolved symbol fail here and not at its first call. RTLD_LOCAL keeps one
  // module's symbols from satisfying the other's references.
  explicit cModule(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~cModule() {
    if (handle) dlclose(handle);
  }
  template <class F>
  F fn(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void* handle;
};

TEST(Modules, EachModuleKeepsItsOwnSerializableRegistry) {
  cModule a(TW_REGISTRY_MODULE_A), b(TW_REGISTRY_MODULE_B);
  ASSERT_TRUE(a.handle) << dlerror();
  ASSERT_TRUE(b.handle) << dlerror();
  auto findA = a.fn<bool (*)(const char*)>("probeFind");
  auto findB = b.fn<bool (*)(const char*)>("probeFind");
  ASSERT_TRUE(findA && findB);

  EXPECT_TRUE(findA("Serializable.ProbeA"));
  EXPECT_FALSE(findA("Serializable.ProbeB"));
  EXPECT_TRUE(findB("Serializable.ProbeB"));
  EXPECT_FALSE(findB("Serializable.ProbeA"));

  auto rootA = a.fn<const void* (*)()>("probeRoot");
  auto rootB = b.fn<const void* (*)()>("probeRoot");
  EXPECT_NE(rootA(), rootB());
  // Only the entry points are exported; the object model stays hidden.
  EXPECT_EQ(dlsym(a.handle, "_ZN8Tarnwick4Util21cSerializableRegistry8instanceEv"), nullptr);
}

}  // namespace
