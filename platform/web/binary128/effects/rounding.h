// Round for the web build, whose long double is IEEE binary128 rather than the
// 80-bit extended format: the same rule as the native unit (nearest, ties to
// even; the integer indefinite -2^31 outside the 32-bit range), written on
// floor and comparisons, which are exact in any binary format.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

inline int32_t Round(long double value) {
  constexpr int32_t kIndefinite = std::numeric_limits<int32_t>::min();
  if (!(std::fabs(value) < 0x1p32L)) {
    return kIndefinite;  // NaN included
  }
  const long double whole = std::floor(value);
  const long double fraction = value - whole;  // exact wherever it can decide a tie
  int64_t result = static_cast<int64_t>(whole);
  if (fraction > 0.5L || (fraction == 0.5L && (result & 1) != 0)) {
    ++result;
  }
  if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max()) {
    return kIndefinite;
  }
  return static_cast<int32_t>(result);
}
