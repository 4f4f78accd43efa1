// A module that made a context unloads, and loads again, cleanly; the GL
// driver it brought in stays.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/gl/gl_test_support.h"
#include "tests/support/mapped_modules.h"

namespace Tarnwick::Test {
namespace {

using namespace Platform;

TEST(GLModule, LoadsDrawsAndUnloadsTwice) {
  for (int round = 0; round < 2; ++round) {
    void* module = dlopen(TW_GL_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto draw = reinterpret_cast<int (*)()>(dlsym(module, "tw_gl_module_draw"));
    ASSERT_NE(draw, nullptr);
    EXPECT_NEAR(draw(), 128, 1) << "round " << round;
    ASSERT_EQ(dlclose(module), 0);
    EXPECT_EQ(dlopen(TW_GL_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
  }
}

// Whether Mesa's driver is mapped: a DRI driver, or the gallium library
// that newer releases put behind it.
bool driverMapped() {
  return moduleMapped([](std::string_view path) {
    const std::string_view base = moduleBaseName(path);
    return (path.find("/dri/") != path.npos && base.ends_with("_dri.so")) || base.starts_with("libgallium");
  });
}

// A renderer plug-in may only look at pixel formats before it is unloaded,
// which lets go of the displays it set GL up on. The driver they loaded
// keeps what it allocated for the life of the process, so it must stay
// mapped: unmapped, what it still holds would belong to no module at all.
// Each case runs in a process of its own, where nothing has loaded the
// driver before.
class GLModuleDriver : public ::testing::TestWithParam<bool> {};

TEST_P(GLModuleDriver, StaysMappedAfterAFormatChoiceAndTheModulesUnloading) {
  std::unique_ptr<cWindowHeadless> headless;
  std::unique_ptr<cWindowX11> x11;
  const tWindowDrawable* drawable = nullptr;
  if (GetParam()) {
    std::string error;
    const std::string display = glDisplay(error);
    ASSERT_FALSE(display.empty()) << error;
    x11 = cWindowX11::create(nullptr, display.c_str(), 0, 0, 0, 64, 48, "gl");
    ASSERT_NE(x11, nullptr);
    drawable = x11->drawable();
  } else {
    headless = std::make_unique<cWindowHeadless>(64, 48);
    drawable = headless->drawable();
  }
  void* module = dlopen(TW_GL_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto choose = reinterpret_cast<int (*)(const tWindowDrawable*)>(dlsym(module, "tw_gl_module_choose"));
  ASSERT_NE(choose, nullptr);
  EXPECT_GT(choose(drawable), 0);
  EXPECT_TRUE(driverMapped());
  ASSERT_EQ(dlclose(module), 0);
  EXPECT_TRUE(driverMapped()) << "the driver was unloaded with the display";
}

INSTANTIATE_TEST_SUITE_P(, GLModuleDriver, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "GLX" : "EGL"; });

}  // namespace
}  // namespace Tarnwick::Test
