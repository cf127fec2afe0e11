// SDL's key events as the BIOS keyboard codes the show reads.
#pragma once
#include <optional>
#include <string_view>

#include "platform/host/window/viewer_keys.h"
#include "platform/machine/keyboard.h"

namespace platform {

// A pressed key by its SDL scancode (the USB HID usage number): the keys that
// type no text (Enter, Esc, arrows, function keys, ...), and letters with Ctrl
// held as their control codes. Printable keys come through their text instead.
std::optional<KeyCode> BiosKeyForScancode(int scancode, bool ctrl);

// The viewer's action for a pressed key by its SDL keycode (what its cap says)
// and SDL modifiers, by the table's window keys (viewer_keys.h); nothing for
// any other key, and for every key with Ctrl or the system key held.
std::optional<ViewerAction> ViewerActionForKey(int keycode, int modifiers);

// Text typed by one key: a printable ASCII character with its US scan code.
std::optional<KeyCode> BiosKeyForText(std::string_view utf8);

}  // namespace platform
