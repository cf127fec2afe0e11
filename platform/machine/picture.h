// What the adapter shows at one retrace: the mode, the 64,000 shown bytes and
// the 256 colour registers or the 80x25 text cells, and the show's marks. The
// retrace takes it once and every host draws from it.
#pragma once
#include <array>
#include <cstdint>

#include "platform/machine/text_cells.h"
#include "platform/machine/vga_types.h"

namespace platform {

struct Picture {
  uint8_t mode = kModeText;
  // Graphics mode: the shown bytes of the window and the colour registers.
  std::array<uint8_t, kVisibleBytes> pixels{};
  std::array<Rgb6, 256> colours{};
  // Text mode: the screen's cells (the cursor is not shown).
  TextCells cells{};
  // The show's part on the screen, by its place among the declared parts.
  int part = 0;
  // The effect and its frame on the screen; none in text mode.
  const char* effect = nullptr;
  int effectFrame = 0;
  // Taken anew only when the image changed: a host that drew this serial
  // last need not draw again. 0 is no picture at all.
  int64_t serial = 0;

  // The same image: the same mode, and in it the same bytes and registers or
  // the same cells. The marks label a picture but are not seen.
  bool operator==(const Picture& other) const;
};

// Brings `picture` to what the adapter shows now, with the show's marks; its
// serial moves on only when the image differs from the one it held.
void TakePicture(Picture& picture);

// The machine's one picture, brought to what the adapter shows now: the one
// each retrace hands to the front-end.
const Picture& TakePicture();

}  // namespace platform
