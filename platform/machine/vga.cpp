#include "platform/machine/vga.h"

#include <cstring>

#include "platform/machine/console.h"

namespace platform {
namespace {

VgaState vga;

// The colour registers a VGA BIOS loads with mode 13h: the 16 text colours,
// a grey ramp, three brightness groups of a 24-step colour wheel at high,
// medium and low saturation, and 8 blacks.
struct DefaultPalette {
  Rgb6 entries[256];

  DefaultPalette() {
    static const Rgb6 kFirst16[16] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    // Per brightness group (63, 28, 16) the five component levels of the
    // wheel at each saturation: from "off" to "full".
    static const uint8_t kLevels[3][3][5] = {{{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
                                             {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
                                             {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}}};
    int n = 0;
    for (const Rgb6& c : kFirst16) entries[n++] = c;
    for (uint8_t g : kGreys) entries[n++] = {g, g, g};
    for (int group = 0; group < 3; ++group) {
      for (int saturation = 0; saturation < 3; ++saturation) {
        const uint8_t* l = kLevels[group][saturation];
        // The wheel: blue, toward magenta, red, yellow, green, cyan, back to blue.
        for (int step = 0; step < 24; ++step) {
          const int phase = step / 4;
          const int k = step % 4;
          uint8_t r = 0, g = 0, b = 0;
          switch (phase) {
            case 0:
              r = l[k];
              g = l[0];
              b = l[4];
              break;  // blue -> magenta
            case 1:
              r = l[4];
              g = l[0];
              b = l[4 - k];
              break;  // magenta -> red
            case 2:
              r = l[4];
              g = l[k];
              b = l[0];
              break;  // red -> yellow
            case 3:
              r = l[4 - k];
              g = l[4];
              b = l[0];
              break;  // yellow -> green
            case 4:
              r = l[0];
              g = l[4];
              b = l[k];
              break;  // green -> cyan
            default:
              r = l[0];
              g = l[4 - k];
              b = l[4];
              break;  // cyan -> blue
          }
          entries[n++] = {r, g, b};
        }
      }
    }
    while (n < 256) entries[n++] = {0, 0, 0};
  }
};

const DefaultPalette kDefaultPalette;

}  // namespace

const VgaState& Vga() { return vga; }
VgaState& MutableVga() { return vga; }

void PortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case kPortDacWriteIndex:
      vga.writeIndex = value;
      vga.writeComponent = 0;
      break;
    case kPortDacReadIndex:
      vga.readIndex = value;
      vga.readComponent = 0;
      break;
    case kPortDacData:
      // The DAC takes a register's three components together once the third arrives.
      vga.writeLatch[vga.writeComponent++] = value & 0x3F;
      if (vga.writeComponent == 3) {
        vga.dac[vga.writeIndex] = {vga.writeLatch[0], vga.writeLatch[1], vga.writeLatch[2]};
        vga.writeComponent = 0;
        ++vga.writeIndex;
      }
      break;
    default: break;
  }
}

uint8_t PortIn(uint16_t port) {
  if (port == kPortDacData) {
    const Rgb6& c = vga.dac[vga.readIndex];
    const uint8_t value = vga.readComponent == 0 ? c.red : vga.readComponent == 1 ? c.green : c.blue;
    if (++vga.readComponent == 3) {
      vga.readComponent = 0;
      ++vga.readIndex;
    }
    return value;
  }
  return 0xFF;
}

void BiosSetVideoMode(uint8_t mode) {
  vga.mode = mode;
  if (mode == kModeGraphics) {
    std::memset(vga.window, 0, sizeof vga.window);
    std::memcpy(vga.dac, kDefaultPalette.entries, sizeof vga.dac);
  } else {
    vga.mode = kModeText;
    std::memcpy(vga.dac, kDefaultPalette.entries, sizeof vga.dac);
    TextScreen& text = MutableText();
    for (auto& row : text.cells)
      for (TextCell& cell : row) cell = {' ', 0x07};
    text.cursorRow = 0;
    text.cursorColumn = 0;
  }
  vga.writeComponent = 0;
  vga.readComponent = 0;
}

uint8_t BiosActivePage() { return 0; }

void BiosSetCursor(uint8_t page, uint8_t row, uint8_t column) {
  if (page != 0) return;  // the text mode shows page 0 only
  ConsoleSetCursor(row, column);
}

void ResetVga() {
  std::memset(&vga, 0, sizeof vga);
  BiosSetVideoMode(kModeText);
}

}  // namespace platform
