#include "effects/real48.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr int kKeptBits = 40;  // the significand, its leading one included
constexpr int kFractionBits = kKeptBits - 1;
constexpr int kBias = 129;
constexpr uint64_t kFractionMask = (uint64_t{1} << kFractionBits) - 1;

// `kept` holds the 40 bits of the significand, `exponent` is that of its
// leading bit; an exact half rounds up in magnitude, and a carry out of the
// 40 bits moves the exponent.
Real48 Pack(bool negative, int exponent, uint64_t kept, bool roundUp) {
  if (roundUp && ++kept == uint64_t{1} << kKeptBits) {
    kept >>= 1;
    ++exponent;
  }
  const uint64_t fraction = (kept & kFractionMask) | (negative ? uint64_t{1} << kFractionBits : 0);
  Real48 result;
  result.bytes[0] = static_cast<uint8_t>(exponent + kBias);
  for (int i = 1; i <= 5; ++i) {
    result.bytes[i] = static_cast<uint8_t>(fraction >> (8 * (i - 1)));
  }
  return result;
}

// A non-zero Real48 is +-kept * 2^(exponent - 39).
struct Unpacked {
  bool negative;
  int exponent;
  uint64_t kept;
};

Unpacked Unpack(Real48 value) {
  uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) {
    fraction = (fraction << 8) | value.bytes[i];
  }
  return {(fraction >> kFractionBits) != 0, value.bytes[0] - kBias,
          (fraction & kFractionMask) | (uint64_t{1} << kFractionBits)};
}

}  // namespace

#if LDBL_MANT_DIG == 64

// Both directions work on the bits of the 80-bit extended layout.

Real48 ToReal48(long double value) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &value, sizeof raw);
  uint64_t significand;
  uint16_t signAndExponent;
  std::memcpy(&significand, raw, 8);
  std::memcpy(&signAndExponent, raw + 8, 2);
  // Unbiased exponent of the leading bit; zeros and denormals are far below
  // the smallest Real48 and fall under the first test.
  const int exponent = (signAndExponent & 0x7FFF) - 16383;
  if (exponent < -128 || (significand >> 63) == 0) {
    return Real48{};
  }
  // Keep 40 of the 64 bits; the highest dropped bit decides.
  constexpr int kDropped = 64 - kKeptBits;
  return Pack((signAndExponent & 0x8000) != 0, exponent, significand >> kDropped,
              ((significand >> (kDropped - 1)) & 1) != 0);
}

long double ToExtended(Real48 value) {
  if (value.bytes[0] == 0) {
    return 0.0L;
  }
  const Unpacked parts = Unpack(value);
  // The extended layout: the significand with its leading one explicit, then
  // the sign and the exponent biased by 16383.
  const uint64_t significand = parts.kept << (64 - kKeptBits);
  const uint16_t signAndExponent = static_cast<uint16_t>((parts.negative ? 0x8000 : 0) | (parts.exponent + 16383));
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

Real48 ToReal48(long double value) {
  if (!(std::fabs(value) >= 0x1p-128L)) {
    return Real48{};
  }
  int binaryExponent = 0;  // |value| = m * 2^binaryExponent, m in [1/2, 1)
  const long double m = std::frexp(std::fabs(value), &binaryExponent);
  // The 40 kept bits as an integer; what lies below them decides.
  const long double scaled = std::ldexp(m, kKeptBits);
  const long double whole = std::floor(scaled);
  return Pack(std::signbit(value), binaryExponent - 1, static_cast<uint64_t>(whole), scaled - whole >= 0.5L);
}

long double ToExtended(Real48 value) {
  if (value.bytes[0] == 0) {
    return 0.0L;
  }
  const Unpacked parts = Unpack(value);
  const long double magnitude = std::ldexp(static_cast<long double>(parts.kept), parts.exponent - kFractionBits);
  return parts.negative ? -magnitude : magnitude;
}

#endif
