#include "effects/real48.h"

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
