#include "util/value/value.h"
#include <gtest/gtest.h>
TEST(Values, Builds) { EXPECT_STREQ(Tarnwick::Util::cValue::typeName(0), "Void"); }
