#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>

#include "effects/rounding.h"

namespace {

struct RoundCase {
  long double value;
  int32_t expected;
};

TEST(Round, GoesToTheNearestIntegerWithTiesToEven) {
  const long double e = std::ldexp(1.0L, -64);
  const RoundCase cases[] = {
      {0.5L, 0},
      {1.5L, 2},
      {2.5L, 2},
      {-0.5L, 0},
      {-1.5L, -2},
      {-2.5L, -2},
      {-270.5L, -270},
      {850.0L / 1700, 0},
      {2550.0L / 1700, 2},
      {0.5L - e, 0},
      {0.5L + 2 * e, 1},
      {-(0.5L - e), 0},
      {-(0.5L + 2 * e), -1},
      {-std::ldexp(1.0L, -70), 0},
      {-(1.0L - e), -1},
      {1e9L + 0.5L, 1000000000},
      {-1e9L - 1.5L, -1000000002},
      {-0.0L, 0},
      {2147483647.0L, 2147483647},
      {-2147483648.0L, std::numeric_limits<int32_t>::min()},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(Round(c.value), c.expected) << static_cast<double>(c.value);
  }
}

TEST(Round, GivesTheIntegerIndefiniteOutsideThe32BitRange) {
  constexpr int32_t kIndefinite = std::numeric_limits<int32_t>::min();
  for (long double v : {2147483647.5L, 2147483648.0L, -2147483649.0L, 1e30L, -1e30L,
                        std::numeric_limits<long double>::infinity(), std::numeric_limits<long double>::quiet_NaN()}) {
    EXPECT_EQ(Round(v), kIndefinite) << static_cast<double>(v);
  }
}

TEST(Round, AgreesWithTheFpuRoundingToNearestEven) {
  // The FPU's own rounding, with its mode set explicitly, is the yardstick.
  const int mode = std::fegetround();
  ASSERT_EQ(std::fesetround(FE_TONEAREST), 0);
  const auto check = [](long double v) {
    ASSERT_EQ(Round(v), static_cast<int32_t>(std::nearbyint(v))) << static_cast<double>(v);
  };
  for (int k = -40000; k <= 40000; ++k) check(k / 8.0L);
  for (int n = -3000; n <= 3000; ++n) {
    const long double half = n + 0.5L;
    check(std::nextafter(half, 1e9L));
    check(std::nextafter(half, -1e9L));
  }
  std::mt19937_64 random(48);
  for (int i = 0; i < 20000; ++i) {
    const long double significand = static_cast<long double>(random() | (uint64_t{1} << 63));
    const long double v = std::ldexp(significand, static_cast<int>(random() % 94) - 127);  // 2^-64 .. 2^30
    check(i % 2 ? v : -v);
  }
  std::fesetround(mode);
}

}  // namespace
