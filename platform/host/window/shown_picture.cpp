/*
 * Detects a changed VGA picture by comparing the adapter's memory with private copies, which are
 * refreshed whenever a difference is found.
 */
#include "platform/host/window/shown_picture.h"

#include <cstring>

namespace platform {

// Compared and kept as plain bytes.
static_assert(sizeof(Rgb6) == 3 && sizeof(TextCell) == 2);

bool ShownPicture::Changed() {
  const VgaState& vga = Vga();
  const bool graphics = vga.mode == kModeGraphics;
  const TextCell* cells = &Text().cells[0][0];
  // Only the copies for `mode_` are current, so a new mode counts as a change without comparing.
  if (valid_ && vga.mode == mode_) {
    const bool same = graphics ? std::memcmp(vga.window, window_.data(), sizeof window_) == 0 &&
                                     std::memcmp(vga.dac, dac_.data(), sizeof dac_) == 0
                               : std::memcmp(cells, cells_.data(), sizeof cells_) == 0;
    if (same) return false;
  }
  valid_ = true;
  mode_ = vga.mode;
  if (graphics) {
    std::memcpy(window_.data(), vga.window, sizeof window_);
    std::memcpy(dac_.data(), vga.dac, sizeof dac_);
  } else {
    std::memcpy(cells_.data(), cells, sizeof cells_);
  }
  return true;
}

}  // namespace platform
