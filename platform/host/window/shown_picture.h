// The picture last put in the window, so that a retrace that finds the same
// picture again (a text screen, a wireframe effect's wait) shows it for free.
#pragma once
#include <array>
#include <cstdint>

#include "platform/machine/console.h"
#include "platform/machine/vga.h"

namespace platform {

class ShownPicture {
 public:
  // Whether the adapter's picture now differs from the one of the last call;
  // true on the first call. Graphics compares the 64000 shown bytes and the
  // colour registers, text the cells.
  bool Changed();

 private:
  bool valid_ = false;
  uint8_t mode_ = 0;
  std::array<uint8_t, kVisibleBytes> window_;
  std::array<Rgb6, 256> dac_;
  std::array<TextCell, kTextRows * kTextColumns> cells_;
};

}  // namespace platform
