// The mouse-button setting: read from the pointer mapping of a private
// Xvfb as xmodmap sets it, and not swapped without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/input/pointer.h"
#include "tests/support/shell.h"
#include "tests/support/xvfb.h"

namespace Tarnwick::Test {
namespace {

// Its exit status; its warning about the buttons left as they are is
// dropped.
int xmodmap(const std::string& display, const char* expression) {
  const std::string command = "xmodmap -display " + display + " -e '" + expression + "' 2>/dev/null";
  return shellRun(command);
}

TEST(MouseButtons, SwappedFollowsTheX11PointerMapping) {
  if (cXvfb::binary().empty()) GTEST_SKIP() << "Xvfb is not installed";
  cXvfb server;
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  const char* display = server.display().c_str();

  EXPECT_FALSE(Platform::mouseButtonsSwapped(display));
  ASSERT_EQ(xmodmap(server.display(), "pointer = 3 2 1"), 0);
  EXPECT_TRUE(Platform::mouseButtonsSwapped(display));
  // Only button 1 going to 3 counts.
  ASSERT_EQ(xmodmap(server.display(), "pointer = 1 3 2"), 0);
  EXPECT_FALSE(Platform::mouseButtonsSwapped(display));
  ASSERT_EQ(xmodmap(server.display(), "pointer = 3 2 1"), 0);
  EXPECT_TRUE(Platform::mouseButtonsSwapped(display));
  ASSERT_EQ(xmodmap(server.display(), "pointer = default"), 0);
  EXPECT_FALSE(Platform::mouseButtonsSwapped(display));
}

TEST(MouseButtons, NotSwappedWithoutADisplay) {
  EXPECT_FALSE(Platform::mouseButtonsSwapped("/nonexistent/socket:0"));
}

}  // namespace
}  // namespace Tarnwick::Test
