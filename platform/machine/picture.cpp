#include "platform/machine/picture.h"

#include <cstring>

#include "platform/machine/console.h"
#include "platform/machine/show_marker.h"
#include "platform/machine/vga.h"

namespace platform {
namespace {

// Serials are unique across pictures, so that a host can tell two pictures
// apart by serial alone.
int64_t lastSerial = 0;

// Compared and copied as plain bytes.
static_assert(sizeof(Rgb6) == 3 && sizeof(TextCell) == 2);

bool SameImage(uint8_t mode, const uint8_t* pixels, const Rgb6* colours, const TextCells& cells,
               const Picture& picture) {
  if (mode != picture.mode) return false;
  if (mode == kModeGraphics)
    return std::memcmp(pixels, picture.pixels.data(), kVisibleBytes) == 0 &&
           std::memcmp(colours, picture.colours.data(), sizeof picture.colours) == 0;
  return std::memcmp(cells, picture.cells, sizeof picture.cells) == 0;
}

}  // namespace

bool Picture::operator==(const Picture& other) const {
  return SameImage(mode, pixels.data(), colours.data(), cells, other);
}

void TakePicture(Picture& picture) {
  const VgaState& vga = Vga();
  const TextScreen& text = Text();
  const bool graphics = vga.mode == kModeGraphics;
  const uint8_t mode = graphics ? kModeGraphics : kModeText;
  // Compared where they are first: an unchanged image costs no copy.
  if (picture.serial == 0 || !SameImage(mode, vga.window, vga.dac, text.cells, picture)) {
    picture.mode = mode;
    if (graphics) {
      std::memcpy(picture.pixels.data(), vga.window, kVisibleBytes);
      std::memcpy(picture.colours.data(), vga.dac, sizeof picture.colours);
    } else {
      std::memcpy(picture.cells, text.cells, sizeof picture.cells);
    }
    picture.serial = ++lastSerial;
  }
  picture.part = MarkedShowPart();
  // The effect mark belongs to the effects, which all run in graphics mode.
  picture.effect = graphics ? MarkedEffect() : nullptr;
  picture.effectFrame = graphics ? MarkedEffectFrame() : 0;
}

const Picture& TakePicture() {
  static Picture picture;
  TakePicture(picture);
  return picture;
}

}  // namespace platform
