// The PC character set as Unicode, for text that leaves the machine.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/text_cells.h"

namespace platform {

char32_t Cp437ToUnicode(uint8_t character);
void AppendUtf8(std::string& out, char32_t codePoint);

// A row as UTF-8 with trailing blanks removed.
std::string TextRowUtf8(const TextCells& cells, int row);
// The whole screen as UTF-8 lines, trailing blank rows removed; each line ends with '\n'.
std::string TextScreenUtf8(const TextCells& cells, bool dropTrailingBlankRows);

}  // namespace platform
