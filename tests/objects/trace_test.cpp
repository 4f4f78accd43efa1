// The update trace is process-wide, so it runs in a program of its own, on a
// virtual clock that counts the waits instead of sleeping.
#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "tests/objects/test_components.h"
#include "util/system/stopwatch.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

TEST(UpdateTrace, ComponentUpdatesWaitOneSecondAndConnectionsTenthOfASecond) {
  Platform::cVirtualClock clock(1000000000ull);
  clock.install();
  updateClock().tick();
  cRefPtr<Tarnwick::Test::cTestMiddle> src(new Tarnwick::Test::cTestMiddle("src"));
  cRefPtr<Tarnwick::Test::cTestMiddle> dst(new Tarnwick::Test::cTestMiddle("dst"));
  new cConnectionCopy(dst->attributeValue("size"), src->attributeValue("size"));

  EXPECT_FALSE(updateTrace());
  dst->update();
  EXPECT_EQ(clock.slept(), 0u);

  updateTraceSet();
  EXPECT_TRUE(updateTrace());
  clock.advanceMs(20);
  updateClock().tick();
  src->sizeSet(6);
  dst->update();
  // dst 1000 ms, its connection 100 ms, and the pulled source 1000 ms.
  EXPECT_EQ(clock.slept(), 2100u * 1000000u);
  EXPECT_EQ(dst->size(), 6);

  updateTraceSet(false);
  EXPECT_FALSE(updateTrace());
  clock.advanceMs(20);
  updateClock().tick();
  dst->update();
  EXPECT_EQ(clock.slept(), 2100u * 1000000u);
}
