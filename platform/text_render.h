// The text mode as the VGA draws it: 9x16 cells with the CP437 8x16 font,
// 720x400 pixels, the 16 text colours.
#pragma once
#include <cstdint>

#include "platform/console.h"

namespace platform {

constexpr int kTextPixelWidth = 720;
constexpr int kTextPixelHeight = 400;
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;

// A DAC component (6 bits) as an 8-bit intensity: 0 -> 0, 63 -> 255.
constexpr uint8_t DacTo8Bit(uint8_t component) {
  return static_cast<uint8_t>((component << 2) | (component >> 4));
}

// The 16 text colours as 8-bit RGB.
struct Rgb8 {
  uint8_t red, green, blue;
  bool operator==(const Rgb8&) const = default;
};
extern const Rgb8 kTextColours[16];

// Writes 720*400 RGB triples, row by row. The cursor is not drawn.
void RenderTextScreen(const TextScreen& screen, uint8_t* rgb);

}  // namespace platform
