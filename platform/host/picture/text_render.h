// The text mode as the VGA draws it: 9x16 cells with the CP437 8x16 font,
// 720x400 pixels, the 16 text colours.
#pragma once
#include <cstdint>

#include "platform/host/picture/palette.h"
#include "platform/machine/text_cells.h"

namespace platform {

constexpr int kTextPixelWidth = 720;
constexpr int kTextPixelHeight = 400;
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;

// The 16 text colours as 8-bit RGB: the DAC's 0, 21, 42 and 63 widened to
// 0, 85, 170 and 255.
extern const Rgb8 kTextColours[16];

// Writes 720*400 RGB triples, row by row. The cursor is not drawn.
void RenderTextScreen(const TextCells& cells, uint8_t* rgb);

}  // namespace platform
