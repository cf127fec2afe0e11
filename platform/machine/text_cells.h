// The text mode's screen cells: what a picture of the text screen is made of,
// without the console that writes them.
#pragma once
#include <cstdint>

namespace platform {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

struct TextCell {
  uint8_t character;  // CP437
  uint8_t attribute;  // low nibble foreground, high nibble background
  bool operator==(const TextCell&) const = default;
};

// The screen's cells, row by row.
using TextCells = TextCell[kTextRows][kTextColumns];

}  // namespace platform
