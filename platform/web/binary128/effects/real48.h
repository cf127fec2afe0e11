// Real48 for the web build, whose long double is IEEE binary128 rather than
// the 80-bit extended format: the same bytes and the same rounding as the
// native unit, computed with frexp/ldexp instead of the extended bit layout.
#pragma once
#include <array>
#include <cstdint>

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

// Exact: every Real48 is a long double value.
long double ToExtended(Real48 value);
