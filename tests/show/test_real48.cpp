#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "effects/real48.h"

namespace {

struct Real48Case {
  const char* what;
  long double value;
  std::array<uint8_t, 6> bytes;  // exponent, then the fraction low byte first
  long double widened;           // ToExtended of the result
};

const long double kHalfUlp = std::ldexp(1.0L, -40);  // half of 1's Real48 step
const long double kExtUlp = std::ldexp(1.0L, -63);   // 1's extended step
const long double kSmallest = std::ldexp(1.0L, -128);

const Real48Case kCases[] = {
    {"zero", 0.0L, {0, 0, 0, 0, 0, 0}, 0.0L},
    {"minus zero", -0.0L, {0, 0, 0, 0, 0, 0}, 0.0L},
    {"one", 1.0L, {0x81, 0, 0, 0, 0, 0}, 1.0L},
    {"minus one", -1.0L, {0x81, 0, 0, 0, 0, 0x80}, -1.0L},
    {"one half", 0.5L, {0x80, 0, 0, 0, 0, 0}, 0.5L},
    {"pi", 3.14159265358979323851L, {0x82, 0x21, 0xA2, 0xDA, 0x0F, 0x49}, std::ldexp(0xC90FDAA221p0L, -38)},
    {"exact half step rounds away from zero, not to even", 1.0L + kHalfUlp, {0x81, 1, 0, 0, 0, 0}, 1.0L + 2 * kHalfUlp},
    {"negative half step rounds away from zero", -(1.0L + kHalfUlp), {0x81, 1, 0, 0, 0, 0x80}, -(1.0L + 2 * kHalfUlp)},
    {"just below the half step rounds down", 1.0L + kHalfUlp - kExtUlp, {0x81, 0, 0, 0, 0, 0}, 1.0L},
    {"rounding up carries into the exponent", 2.0L - kExtUlp, {0x82, 0, 0, 0, 0, 0}, 2.0L},
    {"smallest magnitude", kSmallest, {0x01, 0, 0, 0, 0, 0}, kSmallest},
    {"just below the smallest becomes 0", kSmallest * (1.0L - kExtUlp / 2), {0, 0, 0, 0, 0, 0}, 0.0L},
    {"half the smallest becomes 0", kSmallest / 2, {0, 0, 0, 0, 0, 0}, 0.0L},
    // (2 - 2^-39) * 2^126: forty one bits below the top exponent.
    {"largest", std::ldexp(0xFFFFFFFFFFp0L, 87), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, std::ldexp(0xFFFFFFFFFFp0L, 87)},
};

TEST(Real48, RoundsToFortyBitsHalfwayAwayFromZero) {
  for (const Real48Case& c : kCases) {
    const Real48 r = ToReal48(c.value);
    EXPECT_EQ(r.bytes, c.bytes) << c.what;
    EXPECT_EQ(ToExtended(r), c.widened) << c.what;
  }
}

TEST(Real48, KeepsEveryFortyBitValueExactly) {
  // Forty significant bits at several exponents and both signs survive the
  // round trip unchanged.
  for (int exponent : {-120, -20, -1, 0, 5, 100}) {
    for (long double sign : {1.0L, -1.0L}) {
      const long double value = sign * std::ldexp(0xB3C5D7E9F1p0L, exponent - 39);
      EXPECT_EQ(ToExtended(ToReal48(value)), value) << exponent;
    }
  }
}

TEST(Real48, HoldsTheRoundedSinesThatMatter) {
  const long double pi = 3.14159265358979323851L;
  // cos 60 and sin 30 are not 0.5 in extended, but become exactly 0.5.
  EXPECT_NE(std::cos(60 * pi / 180), 0.5L);
  EXPECT_EQ(ToExtended(ToReal48(std::cos(60 * pi / 180))), 0.5L);
  EXPECT_EQ(ToExtended(ToReal48(std::sin(30 * pi / 180))), 0.5L);
  EXPECT_EQ(ToExtended(ToReal48(std::sin(0 * pi / 180))), 0.0L);
  EXPECT_EQ(ToExtended(ToReal48(std::cos(0 * pi / 180))), 1.0L);
}

}  // namespace
