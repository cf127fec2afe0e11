// SDL's key events as the BIOS keyboard codes the show reads.
#pragma once
#include <optional>
#include <string_view>

#include "platform/machine/keyboard.h"

namespace platform {

// A pressed key by its SDL scancode (the USB HID usage number): the keys that
// type no text (Enter, Esc, arrows, function keys, ...), and letters with Ctrl
// held as their control codes. Printable keys come through their text instead.
std::optional<KeyCode> BiosKeyForScancode(int scancode, bool ctrl);

// Text typed by one key: a printable ASCII character with its US scan code.
std::optional<KeyCode> BiosKeyForText(std::string_view utf8);

}  // namespace platform
