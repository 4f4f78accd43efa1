// fontconfig keeps caches for the whole process that only its own end may
// free: a module that used it unloads, and fontconfig stays mapped with
// what it keeps.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tests/support/mapped_modules.h"

namespace Tarnwick::Test {
namespace {

bool fontconfigMapped() {
  return moduleMapped([](std::string_view path) { return moduleBaseName(path).starts_with("libfontconfig.so"); });
}

TEST(FontUnload, FontconfigStaysMappedAfterTheModuleThatUsedIt) {
  ASSERT_FALSE(fontconfigMapped()) << "the test program must not bring fontconfig in itself";
  void* module = dlopen(TW_FONT_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto open = reinterpret_cast<bool (*)()>(dlsym(module, "tw_font_module_open"));
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open());
  ASSERT_EQ(dlclose(module), 0);
  EXPECT_EQ(dlopen(TW_FONT_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
  EXPECT_TRUE(fontconfigMapped());
}

}  // namespace
}  // namespace Tarnwick::Test
