/*
 * Keeps one text screen in memory as cells of character and attribute, with wrapping and scrolling
 * worked out at the cursor. Writes and blanks take the current attribute, so changing it leaves
 * cells already on the screen as they are. The UTF-8 functions read whichever screen they are
 * given and do not touch the cursor.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "platform/retrace.h"

namespace platform {
namespace {

TextScreen text;

void ScrollUp() {
  // Source and target overlap, which memmove allows and memcpy does not.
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

TextScreen& Text() { return text; }

void ConsoleClear() {
  for (auto& row : text.cells)
    for (TextCell& cell : row) cell = {' ', text.attribute};
  text.cursorRow = 0;
  text.cursorColumn = 0;
}

void ConsoleSetAttribute(uint8_t attribute) { text.attribute = attribute; }

// Control codes are stored as characters too: '\n' fills a cell and starts no new line. Wrapping
// as soon as the last column is filled keeps the cursor inside the cells.
void ConsoleWrite(std::string_view bytes) {
  for (char c : bytes) {
    text.cells[text.cursorRow][text.cursorColumn] = {static_cast<uint8_t>(c), text.attribute};
    if (++text.cursorColumn == kTextColumns) NewLine();
  }
}

// Text that ends exactly in the last column has already wrapped, so the line after it stays blank.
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
  if (isatty(STDERR_FILENO)) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
}

std::string TextRowUtf8(const TextScreen& screen, int row) {
  int end = kTextColumns;
  while (end > 0 && (screen.cells[row][end - 1].character == ' ' || screen.cells[row][end - 1].character == 0))
    --end;
  std::string out;
  for (int column = 0; column < end; ++column) AppendUtf8(out, Cp437ToUnicode(screen.cells[row][column].character));
  return out;
}

std::string TextScreenUtf8(const TextScreen& screen, bool dropTrailingBlankRows) {
  int rows = kTextRows;
  if (dropTrailingBlankRows)
    while (rows > 0 && TextRowUtf8(screen, rows - 1).empty()) --rows;
  std::string out;
  for (int row = 0; row < rows; ++row) {
    out += TextRowUtf8(screen, row);
    out += '\n';
  }
  return out;
}

void ResetText() {
  std::memset(&text, 0, sizeof text);
  // Set before ConsoleClear, which copies it into every blank cell.
  text.attribute = 0x07;
  ConsoleClear();
}

}  // namespace platform
