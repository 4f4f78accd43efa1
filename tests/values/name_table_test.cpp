// Name tables and the text of the last system error.
#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>

#include "util/base/format.h"

using namespace Tarnwick::Util;

namespace {

const tNameValue kLayers[] = {
    {"Front", 1}, {"Back", 2}, {"Overlay", 3}, {"back", 9}, {"Other", 2}, {nullptr, 0},
};

TEST(NameTable, Lookups) {
  EXPECT_EQ(valueFromName("back", kLayers, -1, "Layer"), 2);  // any case; the first row wins
  EXPECT_EQ(valueFromName("OVERLAY", kLayers, -1, nullptr), 3);
  EXPECT_EQ(valueFromName("Side", kLayers, -1, "Layer"), -1);
  EXPECT_EQ(valueFromName("Bac", kLayers, -1, "Layer"), -1);
  EXPECT_EQ(valueFromName("Backs", kLayers, -1, "Layer"), -1);
  EXPECT_EQ(valueFromName("", kLayers, 7, "Layer"), 7);
  EXPECT_EQ(valueFromName(nullptr, kLayers, 7, "Layer"), 7);

  EXPECT_STREQ(nameFromValue(2, kLayers, "?"), "Back");
  EXPECT_STREQ(nameFromValue(9, kLayers, "?"), "back");
  EXPECT_STREQ(nameFromValue(0, kLayers, "?"), "?");  // the end row is no row
  EXPECT_STREQ(nameFromValue(4, kLayers, "?"), "?");
}

TEST(LastErrorText, LoaderMessageThenErrno) {
  EXPECT_EQ(dlopen("/nonexistent/libNoSuchRenderer.so", RTLD_NOW | RTLD_LOCAL), nullptr);
  std::string loader = lastErrorText();
  EXPECT_NE(loader.find("libNoSuchRenderer.so"), std::string::npos) << loader;
  EXPECT_EQ(loader.back(), '\n');

  errno = ENOENT;
  EXPECT_EQ(lastErrorText(), "No such file or directory\n");  // the loader message was consumed
  errno = 0;
  EXPECT_EQ(lastErrorText(), "");
}

}  // namespace
