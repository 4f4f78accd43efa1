/*
 * Checks the byte layout of the colour type and its float arithmetic. Each float result is cut
 * toward zero and then kept modulo 256, and the expected bytes show this for construction, scaling
 * and blending alike.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "util/math/math.h"

using namespace Tarnwick::Base;

namespace {

// Assembles the bytes by shifts in memory order, so the value does not depend on the machine's
// byte order.
uint32_t word(const cColour& c) {
  uint8_t b[4];
  std::memcpy(b, &c, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

TEST(Colour, BytesAreBlueGreenRedAlpha) {
  const cColour c(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(c.blue, 0x11);
  EXPECT_EQ(c.red, 0x33);
  EXPECT_EQ(word(c), 0x44332211u);  // 0xAARRGGBB
  EXPECT_EQ(word(cColour()), 0u);
}

TEST(Colour, FloatComponentsTruncateAndWrap) {
  struct Case {
    float in;
    int out;
  };
  // Each input is multiplied by 255, truncated, then wrapped: 1.5 gives 382.5, 382, then 382 - 256
  // = 126, and -0.1 gives -25.5, -25, then 231.
  const Case cases[] = {{1.0f, 255}, {0.999f, 254}, {1.5f, 126}, {-0.1f, 231},
                        {0.0f, 0},   {0.5f, 127},   {2.0f, 254}, {-1.0f, 1}};
  for (const Case& c : cases) {
    const cColour fromVec3(cVector3f(c.in, 0, 0));
    EXPECT_EQ(fromVec3.red, c.out) << c.in;
    EXPECT_EQ(colourToBytes(cVector4f(0, 0, 0, c.in)).alpha, c.out) << c.in;
  }
}

TEST(Colour, VectorOrderRedGreenBlueLandsInStorageOrder) {
  const cColour c = colourToBytes(cVector4f(1, 0.5f, 0, 1));
  EXPECT_EQ(c.blue, 0);
  EXPECT_EQ(c.green, 127);
  EXPECT_EQ(c.red, 255);
  EXPECT_EQ(c.alpha, 255);
  const cColour d(cVector3f(0.2f, 0.4f, 1.0f));
  EXPECT_EQ(d, cColour(255, 102, 51, 0));  // alpha stays 0
}

TEST(Colour, ScalingTruncatesWithoutClamping) {
  // 200 * 1.5 = 300 wraps to 44, and 3 * 1.5 = 4.5 truncates to 4.
  EXPECT_EQ(cColour(200, 255, 1, 3) * 1.5f, cColour(44, 126, 1, 4));
  EXPECT_EQ(cColour(255, 255, 255, 255) * 0.5f, cColour(127, 127, 127, 127));
  EXPECT_EQ(cColour(10, 20, 30, 40) * -1.0f, cColour(246, 236, 226, 216));
  // Factors that leave the integer range give 0 rather than undefined
  // behaviour (the sanitizer build checks the conversion).
  EXPECT_EQ(cColour(200, 0, 1, 255) * 1e30f, cColour(0, 0, 0, 0));
  EXPECT_EQ(cColour(200, 0, 1, 255) * std::numeric_limits<float>::quiet_NaN(), cColour(0, 0, 0, 0));
  EXPECT_EQ(colourToBytes(cVector4f(1e30f, -1e30f, std::numeric_limits<float>::infinity(), 1)),
            cColour(0, 0, 0, 255));
}

TEST(Colour, LerpTruncatesEachHalfBeforeTheSum) {
  const cColour black(0, 0, 0, 255);
  const cColour white(255, 255, 255, 255);
  // Each colour channel is 0 + 127.5 cut to 127. Alpha adds two halves already cut to 127, hence
  // 254 and not 255.
  EXPECT_EQ(lerp(black, white, 0.5f), cColour(127, 127, 127, 254));
  EXPECT_EQ(lerp(black, white, 0.0f), black);
  EXPECT_EQ(lerp(black, white, 1.0f), white);
  // Even a colour blended with itself loses a step on odd bytes.
  EXPECT_EQ(lerp(cColour(255, 3, 101, 254), cColour(255, 3, 101, 254), 0.5f), cColour(254, 2, 100, 254));
  // Sums wrap in 8 bits: 200*1.5 (44) + 200*-0.5 (-100) = -56 -> 200.
  EXPECT_EQ(lerp(cColour(200, 0, 0, 0), cColour(200, 0, 0, 0), -0.5f).blue, 200);
}
