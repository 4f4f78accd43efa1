/*
 * Pins down the exact behaviour of the small vector types: what a fresh one holds, how it lies in
 * memory, and how it converts, adds, scales, interpolates and compares. Each test stands alone and
 * builds its own values. Most expectations compare whole vectors with the exact operators that
 * later tests check in their own right, so the inputs are mainly numbers a float holds without
 * rounding. The last test relies on the ordering to key a map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>

#include "util/math/math.h"

using namespace Tarnwick::Base;

namespace {

// Copies the object's bytes into a zeroed 64-bit integer, so a signed element is not
// sign-extended: a short filled with CD bytes reads 0xCDCD. T must be at most 8 bytes, or the copy
// overruns r. The low-end placement assumes a little-endian machine.
template <class T>
uint64_t bitsOf(T v) {
  uint64_t r = 0;
  std::memcpy(&r, &v, sizeof v);
  return r;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(Vector, FreshVector4HoldsTheDebugFillCutToTheElementWidth) {
  EXPECT_EQ(bitsOf(cVector4i().x), 0xCDCDCDCDu);
  EXPECT_EQ(bitsOf(cVector4ui().w), 0xCDCDCDCDu);
  EXPECT_EQ(bitsOf(cVector4s().y), 0xCDCDu);
  EXPECT_EQ(bitsOf(cVector4us().z), 0xCDCDu);
  EXPECT_EQ(bitsOf(cVector4c().x), 0xCDu);
  EXPECT_EQ(bitsOf(cVector4uc().w), 0xCDu);
  // For float the number 0xCDCDCDCD itself, converted, not the bit pattern.
  const cVector4f f;
  // Floats near 2^32 are 256 apart, so 0xCDCDCDCD rounds up to 0xCDCDCE00, whose bits are
  // 0x4F4DCDCE.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bitsOf(f[i]), 0x4F4DCDCEu) << i;
  // The literal rounds to the same float, 3452816896, so exact equality holds.
  EXPECT_EQ(f.x, 3452816845.0f);
}

TEST(Vector, ComponentsAreStoredInOrderWithoutPadding) {
  const cVector4s v(1, -2, 3, -4);
  int16_t raw[4];
  std::memcpy(raw, &v, sizeof raw);
  EXPECT_EQ(raw[0], 1);
  EXPECT_EQ(raw[1], -2);
  EXPECT_EQ(raw[2], 3);
  EXPECT_EQ(raw[3], -4);
  const cVector3c c(-1, 2, -128);
  // Reads z at byte offset 2. The cast to int makes a failure print a number, not a character.
  EXPECT_EQ(int(reinterpret_cast<const signed char*>(&c)[2]), -128);
}

TEST(Vector, ConversionsBetweenThreeAndFourComponents) {
  const cVector4f v(cVector3f(1, 2, 3), 4);
  EXPECT_EQ(v, cVector4f(1, 2, 3, 4));
  EXPECT_EQ(cVector3f(v), cVector3f(1, 2, 3));
}

TEST(Vector, ArithmeticAndScaling) {
  EXPECT_EQ(cVector4f(1, 2, 3, 4) + cVector4f(10, 20, 30, 40), cVector4f(11, 22, 33, 44));
  EXPECT_EQ(cVector4f(1, 2, 3, 4) - cVector4f(10, 20, 30, 40), cVector4f(-9, -18, -27, -36));

  cVector3f a(1, 2, 3);
  cVector3f& same = (a += cVector3f(0.5f, 0.5f, 0.5f));
  // Compares addresses: += must return its left operand, not a copy.
  EXPECT_EQ(&same, &a);
  EXPECT_EQ(a, cVector3f(1.5f, 2.5f, 3.5f));

  EXPECT_EQ(cVector3f(1, -2, 3) * 0.5f, cVector3f(0.5f, -1, 1.5f));
  EXPECT_EQ(cVector3f(1, -2, 3) * 3, cVector3f(3, -6, 9));
  EXPECT_EQ(-2 * cVector3f(1, -2, 3), cVector3f(-2, 4, -6));
  // The int factor becomes a float before the product: 16777217 rounds to
  // 16777216 as a float.
  EXPECT_EQ((cVector3f(1, 0, 0) * 16777217).x, 16777216.0f);

  EXPECT_EQ(dot(cVector3f(1, 2, 3), cVector3f(4, -5, 6)), 12.0f);
  // w counts too: 1 + 4 + 4 + 16 = 25, whose root is 5.
  EXPECT_EQ(cVector4f(1, 2, 2, 4).length(), 5.0f);
}

TEST(Vector, NormalisedIsAScaledCopy) {
  const cVector3f v(3, 0, 4);
  const cVector3f n = v.normalised();
  EXPECT_EQ(v, cVector3f(3, 0, 4));
  // The length is 5, so x is 3/5. 0.6 has no exact float, hence the comparison with a few units of
  // tolerance.
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  EXPECT_FLOAT_EQ(n.length(), 1.0f);
  // A zero vector is not caught: the result is not finite.
  const cVector3f z = cVector3f(0, 0, 0).normalised();
  EXPECT_FALSE(std::isfinite(z.x));
}

TEST(Vector, LerpFormsOneMinusTFirst) {
  // a*(1-t) + b*t hits both ends exactly even when a and b differ by many
  // orders of magnitude; a + (b-a)*t would not.
  const cVector3f a(1e8f, -1e8f, 3);
  const cVector3f b(1, 1, 1);
  EXPECT_EQ(lerp(a, b, 0.0f), a);
  // With a + (b-a)*t, 1 - 1e8 would round to -1e8 and x would end at 0 instead of 1.
  EXPECT_EQ(lerp(a, b, 1.0f), b);
  EXPECT_EQ(lerp(cVector2f(1e8f, 0), cVector2f(1, 2), 1.0f), cVector2f(1, 2));
  // Floats near 5e7 are 4 apart, so the half in w is lost on both sides alike.
  EXPECT_EQ(lerp(cVector4f(0, 2, 4, 1e8f), cVector4f(2, 4, 8, 1), 0.5f), cVector4f(1, 3, 6, 5e7f + 0.5f));
  EXPECT_EQ(lerp(cVector4f(0, 0, 0, 1e8f), cVector4f(0, 0, 0, 1), 1.0f).w, 1.0f);
}

TEST(Vector, EqualityIsExactAndNaNIsUnequal) {
  EXPECT_TRUE(cVector3f(1, 2, 3) == cVector3f(1, 2, 3));
  // 3.0000002f is the next float after 3, so even the smallest step counts as a difference.
  EXPECT_FALSE(cVector3f(1, 2, 3) == cVector3f(1, 2, 3.0000002f));
  const cVector3f n(1, kNaN, 3);
  EXPECT_FALSE(n == n);
  EXPECT_TRUE(n != n);
  EXPECT_TRUE(cVector2f(kNaN, 0) != cVector2f(kNaN, 0));
  EXPECT_TRUE(cVector4f(0, 0, 0, kNaN) != cVector4f(0, 0, 0, kNaN));
  EXPECT_FALSE(cVector4f(0, 0, 0, 1) != cVector4f(0, 0, 0, 1));
  EXPECT_TRUE(cVector3s(1, 2, 3) != cVector3s(1, 2, 4));
  EXPECT_FALSE(cVector4s(1, 2, 3, 4) != cVector4s(1, 2, 3, 4));
  EXPECT_TRUE(cVector2s(0, -1) != cVector2s(0, 1));
}

TEST(Vector, LexicographicOrder) {
  // Both flags false means the pair is equal or a NaN decided it. Each operator is checked by
  // itself, since with NaN neither is the other's opposite.
  struct Case {
    cVector3f a, b;
    bool less, greater;
  };
  const Case cases[] = {
      {{1, 5, 0}, {2, 0, 0}, true, false},
      {{1, 2, 3}, {1, 2, 4}, true, false},
      {{1, 2, 3}, {1, 2, 3}, false, false},
      {{1, 3, 0}, {1, 2, 9}, false, true},
      {{-0.0f, 1, 0}, {0.0f, 0, 0}, false, true},  // -0 equals 0: y decides
      {{kNaN, 0, 0}, {1, 0, 0}, false, false},     // NaN stops at x
      {{1, 0, 0}, {kNaN, 0, 0}, false, false},
      {{1, kNaN, 0}, {1, 2, 0}, false, false},
      {{0, kNaN, 0}, {1, 2, 0}, true, false},      // decided before the NaN
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a < c.b, c.less) << c.a.x << "," << c.a.y << "," << c.a.z;
    EXPECT_EQ(c.a > c.b, c.greater) << c.a.x << "," << c.a.y << "," << c.a.z;
  }
  EXPECT_TRUE(cVector2f(1, 2) < cVector2f(1, 3));
  EXPECT_TRUE(cVector2f(1, 3) > cVector2f(1, 2));
  EXPECT_TRUE(cVector4f(1, 2, 3, 4) < cVector4f(1, 2, 3, 5));
  EXPECT_FALSE(cVector4f(1, 2, 3, 4) > cVector4f(1, 2, 3, 4));
  // Shorts compare signed.
  EXPECT_TRUE(cVector2s(-1, 0) < cVector2s(1, 0));
  // Read as unsigned, -32768 would be 32768 and the order would flip.
  EXPECT_TRUE(cVector3s(0, 0, 1) > cVector3s(0, 0, -32768));
  EXPECT_TRUE(cVector4s(0, 0, 0, -5) < cVector4s(0, 0, 0, -4));
}

TEST(Vector, OrderKeysAMapOfPoints) {
  // The map treats two keys as the same when neither is less. A NaN in x would match every key, so
  // such points must not be used as keys.
  std::map<cVector3f, int> m;
  m[cVector3f(2, 0, 0)] = 3;
  m[cVector3f(1, 2, 4)] = 2;
  m[cVector3f(1, 2, 3)] = 1;
  m[cVector3f(1, 2, 3)] = 7;  // the same key again
  // Stops the test here on a wrong size, because the iterator steps below need three entries.
  ASSERT_EQ(m.size(), 3u);
  auto it = m.begin();
  EXPECT_EQ(it->first, cVector3f(1, 2, 3));
  EXPECT_EQ(it->second, 7);
  EXPECT_EQ((++it)->first, cVector3f(1, 2, 4));
  EXPECT_EQ((++it)->first, cVector3f(2, 0, 0));
}
