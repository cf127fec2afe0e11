// The incremental integer line: counts include both ends, the start is
// chosen so the pixel set does not depend on the order of the end points,
// and every offset wraps through the 64 KiB window.
#include <cstdint>

#include "display/display.h"

namespace {

// |b - a| in 16-bit two's complement, the sign read from bit 15.
uint16_t Distance16(int16_t a, int16_t b) {
  const uint16_t difference = static_cast<uint16_t>(b - a);
  return (difference & 0x8000) != 0 ? static_cast<uint16_t>(-difference) : difference;
}

uint16_t OffsetOf(int16_t x, int16_t y) {
  const uint16_t uy = static_cast<uint16_t>(y);
  return static_cast<uint16_t>((uy << 6) + (uy << 8) + static_cast<uint16_t>(x));
}

}  // namespace

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  uint8_t* const window = FrameBuffer();
  const uint8_t value = static_cast<uint8_t>(colour);
  const uint32_t p = static_cast<uint16_t>(Distance16(x1, x2) + 1);
  const uint32_t q = static_cast<uint16_t>(Distance16(y1, y2) + 1);
  uint32_t error = 0;

  if (p >= q) {
    // Flat: left to right, the row moving toward the other end.
    const bool fromSecond = x2 < x1;
    const int16_t startY = fromSecond ? y2 : y1;
    const int16_t farY = fromSecond ? y1 : y2;
    uint16_t offset = fromSecond ? OffsetOf(x2, y2) : OffsetOf(x1, y1);
    const uint16_t rowStep = farY > startY ? 320 : static_cast<uint16_t>(-320);
    for (uint32_t i = 0; i < p; ++i) {
      error += q;
      if (error > p) {
        error -= p;
        offset = static_cast<uint16_t>(offset + rowStep);
      }
      window[offset] = value;
      offset = static_cast<uint16_t>(offset + 1);
    }
  } else {
    // Steep: top to bottom, the column moving toward the other end.
    const bool fromSecond = y2 < y1;
    const int16_t startX = fromSecond ? x2 : x1;
    const int16_t farX = fromSecond ? x1 : x2;
    uint16_t offset = fromSecond ? OffsetOf(x2, y2) : OffsetOf(x1, y1);
    const uint16_t columnStep = farX > startX ? 1 : static_cast<uint16_t>(-1);
    for (uint32_t i = 0; i < q; ++i) {
      error += p;
      if (error > q) {
        error -= q;
        offset = static_cast<uint16_t>(offset + columnStep);
      }
      window[offset] = value;
      offset = static_cast<uint16_t>(offset + 320);
    }
  }
}
