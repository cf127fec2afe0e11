#include "platform/text_render.h"

#include "platform/vga_font.h"

namespace platform {
namespace {

constexpr Rgb8 FromDac(uint8_t red, uint8_t green, uint8_t blue) {
  return {DacTo8Bit(red), DacTo8Bit(green), DacTo8Bit(blue)};
}

// Characters C0h..DFh are the line graphics: the adapter repeats their eighth
// column in the ninth so that horizontal lines join across cells.
constexpr bool RepeatsEighthColumn(uint8_t character) {
  return character >= 0xC0 && character <= 0xDF;
}

}  // namespace

const Rgb8 kTextColours[16] = {
    FromDac(0, 0, 0),    FromDac(0, 0, 42),   FromDac(0, 42, 0),   FromDac(0, 42, 42),
    FromDac(42, 0, 0),   FromDac(42, 0, 42),  FromDac(42, 21, 0),  FromDac(42, 42, 42),
    FromDac(21, 21, 21), FromDac(21, 21, 63), FromDac(21, 63, 21), FromDac(21, 63, 63),
    FromDac(63, 21, 21), FromDac(63, 21, 63), FromDac(63, 63, 21), FromDac(63, 63, 63)};

void RenderTextScreen(const TextScreen& screen, uint8_t* rgb) {
  constexpr int kRowBytes = kTextPixelWidth * 3;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell cell = screen.cells[row][column];
      // Bit 7 of the attribute picks a bright background (no blinking).
      const Rgb8 colours[2] = {kTextColours[cell.attribute >> 4], kTextColours[cell.attribute & 0x0F]};
      const unsigned char* glyph = &kVgaFont8x16[cell.character * kCellHeight];
      const bool repeat = RepeatsEighthColumn(cell.character);
      uint8_t* out = rgb + (row * kCellHeight) * kRowBytes + column * kCellWidth * 3;
      for (int line = 0; line < kCellHeight; ++line, out += kRowBytes) {
        // Nine columns, leftmost in bit 8.
        const unsigned bits = (glyph[line] << 1) | (repeat ? glyph[line] & 1u : 0u);
        uint8_t* pixel = out;
        for (int x = kCellWidth - 1; x >= 0; --x, pixel += 3) {
          const Rgb8& c = colours[(bits >> x) & 1];
          pixel[0] = c.red;
          pixel[1] = c.green;
          pixel[2] = c.blue;
        }
      }
    }
  }
}

}  // namespace platform
