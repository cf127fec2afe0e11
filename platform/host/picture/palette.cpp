/*
 * Widens the colour registers to 8-bit RGB entry by entry, so each colour keeps its index.
 */
#include "platform/host/picture/palette.h"

namespace platform {

Palette8 WidenPalette(const std::array<Rgb6, 256>& registers) {
  Palette8 out;
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = {Widen6(registers[i].red), Widen6(registers[i].green), Widen6(registers[i].blue)};
  return out;
}

}  // namespace platform
