// The 6-byte real in which the wireframe effects keep their sines and cosines
// between computations. Rounding through it is part of their pictures.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format");

// Byte 0: the exponent biased by 129, 0 meaning zero. Bytes 1..5: the 39-bit
// fraction below a hidden leading one, least significant byte first, with the
// sign in the top bit of byte 5.
struct Real48 {
  std::array<uint8_t, 6> bytes{};
  bool operator==(const Real48&) const = default;
};

// Rounds the significand to 40 bits (the leading one included), to nearest
// with halfway cases away from zero. Magnitudes below 2^-128 become 0; the
// magnitude must stay below 2^127.
Real48 ToReal48(long double value);

// Exact: every Real48 is an extended value.
inline long double ToExtended(Real48 value) {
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
