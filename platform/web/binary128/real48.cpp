/*
 * Splits a number with frexp and rebuilds it with ldexp, passing through a 40-bit integer whose
 * bit 39 is the leading one during arithmetic and the sign in the stored bytes.
 */
#include "effects/real48.h"

#include <cmath>

namespace {

constexpr int kFractionBits = 39;
constexpr int kBias = 129;

}  // namespace

Real48 ToReal48(long double value) {
  // The negated test sends NaN to zero too, and negative zero loses its sign.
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
    // Forty ones rounded up carry into bit 40; halving and raising the exponent keep the value.
    if (kept == uint64_t{1} << (kFractionBits + 1)) {
      kept >>= 1;
      ++exponent;
    }
  }
  const uint64_t fraction =
      (kept & ((uint64_t{1} << kFractionBits) - 1)) | (std::signbit(value) ? uint64_t{1} << kFractionBits : 0);
  Real48 result;
  // 1.0 has exponent 0 and stores 129; the smallest magnitude, 2^-128, stores 1, which leaves 0
  // free for zero.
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
  // The significand counts units of 2^-39, hence the extra -39: for 1.0 it is 2^39 times 2^-39.
  const long double magnitude = std::ldexp(static_cast<long double>(significand), exponent - kBias - kFractionBits);
  return negative ? -magnitude : magnitude;
}
