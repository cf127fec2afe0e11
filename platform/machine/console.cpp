#include "platform/machine/console.h"

#include <cstdio>
#include <cstring>

#include "platform/machine/retrace.h"
#include "platform/os/system.h"

namespace platform {
namespace {

TextScreen text;

void ScrollUp() {
  // The source and destination rows overlap, so this must be memmove rather than memcpy.
  std::memmove(&text.cells[0][0], &text.cells[1][0], sizeof(TextCell) * kTextColumns * (kTextRows - 1));
  for (TextCell& cell : text.cells[kTextRows - 1]) cell = {' ', text.attribute};
}

void NewLine() {
  text.cursorColumn = 0;
  if (++text.cursorRow == kTextRows) {
    text.cursorRow = kTextRows - 1;
    ScrollUp();
  }
}

}  // namespace

const TextScreen& Text() { return text; }
TextScreen& MutableText() { return text; }

void ConsoleClear() {
  for (auto& row : text.cells)
    for (TextCell& cell : row) cell = {' ', text.attribute};
  text.cursorRow = 0;
  text.cursorColumn = 0;
}

void ConsoleSetAttribute(uint8_t attribute) { text.attribute = attribute; }

void ConsoleWrite(std::string_view bytes) {
  for (char c : bytes) {
    text.cells[text.cursorRow][text.cursorColumn] = {static_cast<uint8_t>(c), text.attribute};
    // Wrapping happens at once, so the cursor stays on a valid cell; ConsoleWriteLine with 80
    // bytes from column 0 therefore advances two rows.
    if (++text.cursorColumn == kTextColumns) NewLine();
  }
}

void ConsoleWriteLine(std::string_view bytes) {
  ConsoleWrite(bytes);
  NewLine();
}

void ConsoleSetCursor(int row, int column) {
  if (row < 0 || row >= kTextRows || column < 0 || column >= kTextColumns) return;
  text.cursorRow = row;
  text.cursorColumn = column;
}

void ConsoleDelay(uint32_t milliseconds) { WaitMilliseconds(milliseconds); }

void ConsoleBeep() {
  // The bell goes to the user's terminal, when there is one; the screen is unchanged.
  if (os::IsTerminal(2)) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
}

void ResetText() {
  std::memset(&text, 0, sizeof text);
  // Must precede the clear, which copies the attribute into every blank.
  text.attribute = 0x07;
  ConsoleClear();
}

}  // namespace platform
