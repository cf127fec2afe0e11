// 8-bit RGB as screens and files take it, and the colour registers in it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/machine/vga_types.h"

namespace platform {

struct Rgb8 {
  uint8_t red, green, blue;
  bool operator==(const Rgb8&) const = default;
};

using Palette8 = std::array<Rgb8, 256>;

// The 256 colour registers with each 6-bit component widened to 8 bits
// (Widen6): the one conversion every host shows graphics with.
Palette8 WidenPalette(const std::array<Rgb6, 256>& registers);

}  // namespace platform
