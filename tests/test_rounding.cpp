#include <gtest/gtest.h>

#include <cmath>

#include "effects/rounding.h"

namespace {

struct RoundCase {
  long double value;
  int32_t expected;
};

TEST(Round, GoesToTheNearestIntegerWithTiesToEven) {
  const long double e = std::ldexp(1.0L, -64);
  const RoundCase cases[] = {
      {0.5L, 0},         {1.5L, 2},          {2.5L, 2},        {-0.5L, 0},
      {-1.5L, -2},       {-2.5L, -2},        {-270.5L, -270},  {850.0L / 1700, 0},
      {2550.0L / 1700, 2}, {0.5L - e, 0},    {0.5L + 2 * e, 1}, {-(0.5L - e), 0},
      {-(0.5L + 2 * e), -1}, {-std::ldexp(1.0L, -70), 0}, {-(1.0L - e), -1},
      {1e9L + 0.5L, 1000000000}, {-1e9L - 1.5L, -1000000002}, {-0.0L, 0},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(Round(c.value), c.expected) << static_cast<double>(c.value);
  }
}

}  // namespace
