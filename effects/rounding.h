// Real to integer, to the nearest integer with ties to even, as the 8087's
// FISTP does in its default mode. Written out on the bits of the extended
// value, so that neither the compiler's flags nor the current rounding mode
// can change it (and no control-word switch slows it down).
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if LDBL_MANT_DIG == 64

// 16-bit variables keep the low 16 bits of the result. A result outside the
// 32-bit range gives the integer indefinite, -2^31, as FISTP does.
inline int32_t Round(long double value) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &value, sizeof raw);
  uint64_t significand;  // value = significand * 2^(exponent - 63)
  uint16_t signAndExponent;
  std::memcpy(&significand, raw, 8);
  std::memcpy(&signAndExponent, raw + 8, 2);
  const int exponent = (signAndExponent & 0x7FFF) - 16383;
  if (exponent < -1) {
    return 0;  // below one half, zeros and denormals included
  }
  constexpr int32_t kIndefinite = std::numeric_limits<int32_t>::min();
  if (exponent > 31) {
    return kIndefinite;
  }
  // The whole part, and the fraction's bits left-aligned so that one half is
  // the top bit alone.
  const int fractionBits = 63 - exponent;  // 32..64
  const uint64_t whole = fractionBits == 64 ? 0 : significand >> fractionBits;
  const uint64_t fraction = fractionBits == 64 ? significand : significand << (64 - fractionBits);
  constexpr uint64_t kHalf = uint64_t{1} << 63;
  const uint64_t rounded = whole + ((fraction > kHalf || (fraction == kHalf && (whole & 1) != 0)) ? 1 : 0);
  const int64_t result =
      (signAndExponent & 0x8000) != 0 ? -static_cast<int64_t>(rounded) : static_cast<int64_t>(rounded);
  if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max()) {
    return kIndefinite;
  }
  return static_cast<int32_t>(result);
}

#else

// A build whose long double is wider than extended (the browser's binary128)
// takes the same rule on floor and comparisons, which are exact in any binary
// format.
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

#endif
