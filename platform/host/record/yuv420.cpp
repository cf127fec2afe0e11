#include "platform/host/record/yuv420.h"

namespace platform {
namespace {

// The BT.709 rows scaled to studio range, in 1/65536ths:
// Y = 16 + 219/255 (0.2126 R + 0.7152 G + 0.0722 B), and U, V likewise.
constexpr int kYr = 11966, kYg = 40254, kYb = 4064;
constexpr int kUr = -6596, kUg = -22189, kUb = 28784;
constexpr int kVr = 28784, kVg = -26145, kVb = -2639;
constexpr int kHalf = 1 << 15;

uint8_t Scaled(int offset, int r, int g, int b, int cr, int cg, int cb) {
  return static_cast<uint8_t>(offset + ((cr * r + cg * g + cb * b + kHalf) >> 16));
}

}  // namespace

Yuv ToYuv(Rgb8 c) {
  return {Scaled(16, c.red, c.green, c.blue, kYr, kYg, kYb), Scaled(128, c.red, c.green, c.blue, kUr, kUg, kUb),
          Scaled(128, c.red, c.green, c.blue, kVr, kVg, kVb)};
}

}  // namespace platform
