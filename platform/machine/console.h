// The 80x25 colour text console: the cells of the text mode's screen memory,
// the cursor and the current text attribute, as the run-time's console unit
// and the BIOS keep them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/text_cells.h"

namespace platform {

struct TextScreen {
  TextCells cells;
  int cursorRow;
  int cursorColumn;
  uint8_t attribute;  // used by the next write and clear
};

// Read by anyone; written by the console, the BIOS mode set and tests.
const TextScreen& Text();
TextScreen& MutableText();

// Fills the screen with blanks in the current attribute; cursor to (0, 0).
void ConsoleClear();
void ConsoleSetAttribute(uint8_t attribute);
// Writes CP437 bytes at the cursor: past column 79 the text wraps to the next
// row, below row 24 the screen scrolls up one row.
void ConsoleWrite(std::string_view text);
// Writes the text, then ends the line: cursor to column 0 of the next row.
void ConsoleWriteLine(std::string_view text);
void ConsoleSetCursor(int row, int column);
// A timed wait; the display keeps being shown meanwhile.
void ConsoleDelay(uint32_t milliseconds);
// The speaker's short beep (the console bell).
void ConsoleBeep();

void ResetText();

}  // namespace platform
