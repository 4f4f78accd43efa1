// A module that made a context unloads, and loads again, cleanly.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace Tarnwick::Test {
namespace {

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

}  // namespace
}  // namespace Tarnwick::Test
