// Real to integer, to the nearest integer with ties to even, as the 8087's
// FISTP does in its default mode. Written out so that neither the compiler's
// flags nor the current rounding mode can change it.
#pragma once
#include <cmath>
#include <cstdint>

// Valid for |value| < 2^31; 16-bit variables keep the low 16 bits of the result.
inline int32_t Round(long double value) {
  const long double whole = std::floor(value);  // exact
  const long double fraction = value - whole;   // exact: both share the binade or less
  int64_t result = static_cast<int64_t>(whole);
  if (fraction > 0.5L || (fraction == 0.5L && (result & 1) != 0)) {
    ++result;
  }
  return static_cast<int32_t>(result);
}
