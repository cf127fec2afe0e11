#include "effects/real48.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#if LDBL_MANT_DIG == 64

// Both directions work on the bits of the 80-bit extended layout.

Real48 ToReal48(long double value) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &value, sizeof raw);
  uint64_t significand;
  uint16_t signAndExponent;
  std::memcpy(&significand, raw, 8);
  std::memcpy(&signAndExponent, raw + 8, 2);
  const bool negative = (signAndExponent & 0x8000) != 0;
  // Unbiased exponent of the leading bit; zeros and denormals are far below
  // the smallest Real48 and fall under the first test.
  int exponent = (signAndExponent & 0x7FFF) - 16383;
  if (exponent < -128 || (significand >> 63) == 0) {
    return Real48{};
  }
  // Keep 40 of the 64 bits; the highest dropped bit decides, so an exact
  // half goes up in magnitude.
  uint64_t kept = significand >> 24;
  if ((significand >> 23) & 1) {
    ++kept;
    if (kept == uint64_t{1} << 40) {
      kept >>= 1;
      ++exponent;
    }
  }
  const uint64_t fraction = (kept & ((uint64_t{1} << 39) - 1)) | (negative ? uint64_t{1} << 39 : 0);
  Real48 result;
  result.bytes[0] = static_cast<uint8_t>(exponent + 129);
  for (int i = 1; i <= 5; ++i) {
    result.bytes[i] = static_cast<uint8_t>(fraction >> (8 * (i - 1)));
  }
  return result;
}

long double ToExtended(Real48 value) {
  const uint8_t exponent = value.bytes[0];
  if (exponent == 0) {
    return 0.0L;
  }
  uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) {
    fraction = (fraction << 8) | value.bytes[i];
  }
  const bool negative = (fraction >> 39) != 0;
  fraction &= (uint64_t{1} << 39) - 1;
  // The extended layout: the significand with its leading one explicit, then
  // the sign and the exponent biased by 16383.
  const uint64_t significand = (uint64_t{1} << 63) | (fraction << 24);
  const uint16_t signAndExponent =
      static_cast<uint16_t>((negative ? 0x8000 : 0) | (exponent - 129 + 16383));
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &significand, 8);
  std::memcpy(raw + 8, &signAndExponent, 2);
  long double result;
  std::memcpy(&result, raw, sizeof result);
  return result;
}

#else

// A build whose long double is wider than extended (the browser's binary128)
// takes the same bytes and the same rounding through frexp and ldexp, exact in
// any binary format.
namespace {

constexpr int kFractionBits = 39;
constexpr int kBias = 129;

}  // namespace

Real48 ToReal48(long double value) {
  if (!(std::fabs(value) >= 0x1p-128L)) {
    return Real48{};
  }
  int binaryExponent = 0;  // |value| = m * 2^binaryExponent, m in [1/2, 1)
  const long double m = std::frexp(std::fabs(value), &binaryExponent);
  int exponent = binaryExponent - 1;  // of the leading bit
  // The 40 kept bits as an integer; what lies below them decides, so an
  // exact half goes up in magnitude.
  const long double scaled = std::ldexp(m, kFractionBits + 1);
  const long double whole = std::floor(scaled);
  uint64_t kept = static_cast<uint64_t>(whole);
  if (scaled - whole >= 0.5L) {
    ++kept;
    if (kept == uint64_t{1} << (kFractionBits + 1)) {
      kept >>= 1;
      ++exponent;
    }
  }
  const uint64_t fraction =
      (kept & ((uint64_t{1} << kFractionBits) - 1)) | (std::signbit(value) ? uint64_t{1} << kFractionBits : 0);
  Real48 result;
  result.bytes[0] = static_cast<uint8_t>(exponent + kBias);
  for (int i = 1; i <= 5; ++i) {
    result.bytes[i] = static_cast<uint8_t>(fraction >> (8 * (i - 1)));
  }
  return result;
}

long double ToExtended(Real48 value) {
  const uint8_t exponent = value.bytes[0];
  if (exponent == 0) {
    return 0.0L;
  }
  uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) {
    fraction = (fraction << 8) | value.bytes[i];
  }
  const bool negative = (fraction >> kFractionBits) != 0;
  const uint64_t significand = (fraction & ((uint64_t{1} << kFractionBits) - 1)) | (uint64_t{1} << kFractionBits);
  const long double magnitude = std::ldexp(static_cast<long double>(significand), exponent - kBias - kFractionBits);
  return negative ? -magnitude : magnitude;
}

#endif
