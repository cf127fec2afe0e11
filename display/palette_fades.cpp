// Operations on the colour registers as a whole.
#include "display/display.h"

void FadeToBlack() {
  // The palette is read back from the registers at every step: whatever the
  // effects left there is what fades.
  for (int step = 1; step <= 64; ++step) {
    // The retrace of each step shows the registers as the last step left them.
    ShowFrame("fade", step);
    for (int16_t k = 0; k <= 255; ++k) {
      uint8_t red, green, blue;
      GetColor(k, red, green, blue);
      if (red > 0) --red;
      if (green > 0) --green;
      if (blue > 0) --blue;
      SetColor(k, red, green, blue);
    }
  }
}

void SetTextureRamp() {
  // Red is written as 2i unmasked; the DAC's 6 bits make it climb twice.
  for (int16_t i = 0; i <= 63; ++i) SetColor(i, static_cast<int16_t>(2 * i), i, i);
}
