// Video modes, retrace, colour registers, clearing and the text cursor, on
// the adapter the platform provides.
#include <cstring>

#include "display/display.h"
#include "platform/machine/retrace.h"
#include "platform/machine/show_marker.h"
#include "platform/machine/vga.h"

// Passes the show's display calls on to the platform's adapter: modes and the cursor through BIOS
// calls, colours through the DAC ports, pixels straight into the video window. No state is kept
// here, so GetColor reads back what the ports hold.
void SetVideoMode(int16_t mode) { platform::BiosSetVideoMode(static_cast<uint8_t>(mode)); }

void WaitRetrace() { platform::WaitVerticalRetrace(); }

void SetColor(int16_t index, int16_t red, int16_t green, int16_t blue) {
  // The index goes first; each data write then moves the DAC on to the next component, so the
  // order of the three fixes their meaning.
  platform::PortOut(platform::kPortDacWriteIndex, static_cast<uint8_t>(index));
  platform::PortOut(platform::kPortDacData, static_cast<uint8_t>(red));
  platform::PortOut(platform::kPortDacData, static_cast<uint8_t>(green));
  platform::PortOut(platform::kPortDacData, static_cast<uint8_t>(blue));
}

void GetColor(int16_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  platform::PortOut(platform::kPortDacReadIndex, static_cast<uint8_t>(index));
  // All three reads come before any output is stored.
  const uint8_t r = platform::PortIn(platform::kPortDacData);
  const uint8_t g = platform::PortIn(platform::kPortDacData);
  const uint8_t b = platform::PortIn(platform::kPortDacData);
  red = r;
  green = g;
  blue = b;
}

void ClearScreen(int16_t colour) {
  // Only the low byte counts, so 256 clears to 0; the window's last 1536 bytes stay untouched.
  std::memset(platform::VideoWindow(), static_cast<uint8_t>(colour), platform::kVisibleBytes);
}

void SetTextCursor(int16_t column, int16_t row) {
  const uint8_t page = platform::BiosActivePage();
  // The BIOS call takes row before column, the reverse of this function's parameters.
  platform::BiosSetCursor(page, static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

uint8_t* FrameBuffer() { return platform::VideoWindow(); }

void ShowFrame(const char* effect, int frame) {
  // Marked before waiting, so the frame is already named when its retrace comes.
  platform::MarkEffect(effect, frame);
  platform::WaitVerticalRetrace();
}
