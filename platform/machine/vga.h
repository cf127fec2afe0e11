// The VGA adapter as the show sees it: the 64 KiB video window, the DAC's 256
// colour registers behind ports 3C7h/3C8h/3C9h, and the BIOS mode set.
#pragma once
#include <cstdint>

#include "platform/machine/vga_types.h"

namespace platform {

constexpr uint16_t kPortDacReadIndex = 0x3C7;
constexpr uint16_t kPortDacWriteIndex = 0x3C8;
constexpr uint16_t kPortDacData = 0x3C9;

// The adapter's state; one per machine.
struct VgaState {
  uint8_t window[kWindowBytes];
  Rgb6 dac[256];
  uint8_t mode;
  // The DAC's index/data protocol: three data accesses per register, then the
  // index moves on to the next register.
  uint8_t writeIndex;
  uint8_t writeComponent;
  uint8_t writeLatch[3];
  uint8_t readIndex;
  uint8_t readComponent;
};

// Read by anyone; written only through MutableVga(): by the adapter's own
// operations, through VideoWindow() (the show's frame buffer), and by tests
// that set a picture up.
const VgaState& Vga();
VgaState& MutableVga();

// The 65536-byte window at A000h.
inline uint8_t* VideoWindow() { return MutableVga().window; }

void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);

// INT 10h, AH = 00h: 13h clears the window and loads the default colour
// registers; 03h is the 80x25 colour text mode with a cleared screen.
void BiosSetVideoMode(uint8_t mode);
// INT 10h, AH = 0Fh: the active display page (the text mode has page 0).
uint8_t BiosActivePage();
// INT 10h, AH = 02h.
void BiosSetCursor(uint8_t page, uint8_t row, uint8_t column);

// Back to power-on: text mode, cleared memory. For tests and start-up.
void ResetVga();

}  // namespace platform
