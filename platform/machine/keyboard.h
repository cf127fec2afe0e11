// The BIOS keyboard buffer: key codes as INT 16h gives them (scan code in the
// high byte, ASCII in the low byte; 0 for function and arrow keys).
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

using KeyCode = uint16_t;

constexpr KeyCode kKeyEnter = 0x1C0D;
constexpr KeyCode kKeyEscape = 0x011B;
constexpr KeyCode kKeySpace = 0x3920;
constexpr KeyCode kKeyUp = 0x4800;
constexpr KeyCode kKeyDown = 0x5000;
constexpr KeyCode kKeyLeft = 0x4B00;
constexpr KeyCode kKeyRight = 0x4D00;
constexpr KeyCode kKeyF1 = 0x3B00;  // F1..F10 are 3B00h..4400h
constexpr KeyCode kKeyF11 = 0x8500;
constexpr KeyCode kKeyF12 = 0x8600;
constexpr KeyCode kKeyBackspace = 0x0E08;
constexpr KeyCode kKeyTab = 0x0F09;
constexpr KeyCode kKeyHome = 0x4700;
constexpr KeyCode kKeyEnd = 0x4F00;
constexpr KeyCode kKeyPageUp = 0x4900;
constexpr KeyCode kKeyPageDown = 0x5100;
constexpr KeyCode kKeyInsert = 0x5200;
constexpr KeyCode kKeyDelete = 0x5300;

// Adds a key as the keyboard interrupt would; a full buffer drops it.
void KeyboardPush(KeyCode key);
bool KeyPressed();
// Waits (showing the display) until a key is there, then takes it.
KeyCode ReadKey();
// Empties the buffer.
void FlushKeyboard();

// "Enter", "Esc", "Space", "Up", "Down", "Left", "Right", "F1".."F12",
// "Backspace", "Tab", or one printable character.
std::optional<KeyCode> KeyFromName(std::string_view name);

void ResetKeyboard();

}  // namespace platform
