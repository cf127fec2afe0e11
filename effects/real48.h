// The 6-byte real in which the wireframe effects keep their sines and cosines
// between computations. Rounding through it is part of their pictures.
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

// Exact: every Real48 is an extended value.
long double ToExtended(Real48 value);
