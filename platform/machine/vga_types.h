// The adapter's sizes, modes and colour register: what a picture of its
// graphics is made of, without the adapter itself, so that what only draws a
// picture does not depend on the adapter's operations.
#pragma once
#include <cstdint>

namespace platform {

constexpr uint32_t kWindowBytes = 65536;   // segment A000h, offsets wrap here
constexpr uint32_t kVisibleBytes = 64000;  // 320x200 shown, the rest hidden
constexpr int kGraphicsWidth = 320;
constexpr int kGraphicsHeight = 200;
constexpr uint8_t kModeGraphics = 0x13;
constexpr uint8_t kModeText = 0x03;

struct Rgb6 {
  uint8_t red, green, blue;  // 0..63 each
  bool operator==(const Rgb6&) const = default;
};

// A 6-bit colour component as the 8 bits a screen takes: the top bits
// repeated below, so that 0 stays 0 and 63 becomes 255.
inline uint8_t Widen6(uint8_t c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); }

}  // namespace platform
