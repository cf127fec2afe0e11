#include "platform/host/picture/text_render.h"

#include "platform/host/picture/vga_font.h"

namespace platform {
namespace {

// Characters C0h..DFh are the line graphics: the adapter repeats their eighth
// column in the ninth so that horizontal lines join across cells.
constexpr bool RepeatsEighthColumn(uint8_t character) { return character >= 0xC0 && character <= 0xDF; }

}  // namespace

const Rgb8 kTextColours[16] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},    // black, blue, green, cyan
    {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},  // red, magenta, brown, light grey
    {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},   // the bright ones
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

void RenderTextScreen(const TextCells& cells, uint8_t* rgb) {
  constexpr int kRowBytes = kTextPixelWidth * 3;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell cell = cells[row][column];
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
