#include "platform/host/window/sdl_keys.h"

#include <SDL.h>

#include <cctype>
#include <string>

namespace platform {
namespace {

struct ScancodeKey {
  SDL_Scancode scancode;
  KeyCode code;
};

// The keys that type no text.
constexpr ScancodeKey kKeys[] = {
    {SDL_SCANCODE_RETURN, kKeyEnter},      {SDL_SCANCODE_KP_ENTER, kKeyEnter},
    {SDL_SCANCODE_ESCAPE, kKeyEscape},     {SDL_SCANCODE_BACKSPACE, kKeyBackspace},
    {SDL_SCANCODE_TAB, kKeyTab},           {SDL_SCANCODE_UP, kKeyUp},
    {SDL_SCANCODE_DOWN, kKeyDown},         {SDL_SCANCODE_LEFT, kKeyLeft},
    {SDL_SCANCODE_RIGHT, kKeyRight},       {SDL_SCANCODE_HOME, kKeyHome},
    {SDL_SCANCODE_END, kKeyEnd},           {SDL_SCANCODE_PAGEUP, kKeyPageUp},
    {SDL_SCANCODE_PAGEDOWN, kKeyPageDown}, {SDL_SCANCODE_INSERT, kKeyInsert},
    {SDL_SCANCODE_DELETE, kKeyDelete},     {SDL_SCANCODE_F1, kKeyF1},
    {SDL_SCANCODE_F2, kKeyF1 + 0x0100},    {SDL_SCANCODE_F3, kKeyF1 + 0x0200},
    {SDL_SCANCODE_F4, kKeyF1 + 0x0300},    {SDL_SCANCODE_F5, kKeyF1 + 0x0400},
    {SDL_SCANCODE_F6, kKeyF1 + 0x0500},    {SDL_SCANCODE_F7, kKeyF1 + 0x0600},
    {SDL_SCANCODE_F8, kKeyF1 + 0x0700},    {SDL_SCANCODE_F9, kKeyF1 + 0x0800},
    {SDL_SCANCODE_F10, kKeyF1 + 0x0900},   {SDL_SCANCODE_F11, kKeyF11},
    {SDL_SCANCODE_F12, kKeyF12},
};

// The PC scan codes of the letters A to Z (SDL's scancodes for them run in
// alphabetical order, the PC's by the keyboard's rows).
constexpr uint8_t kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                          0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// A window key of the viewer's table: the keycodes it stands for (a key and
// its keypad twin) and the modifiers named with it.
struct NamedKey {
  SDL_Keycode codes[2] = {SDLK_UNKNOWN, SDLK_UNKNOWN};
  bool alt = false;
  bool shift = false;
  bool Is(SDL_Keycode code) const { return code != SDLK_UNKNOWN && (code == codes[0] || code == codes[1]); }
};

// The table's name of a key, as viewer_keys.json says them; nothing for a
// name it does not know.
std::optional<NamedKey> KeyOfName(std::string_view name) {
  NamedKey key;
  for (;;) {
    if (name.size() > 4 && name.starts_with("Alt+")) {
      key.alt = true;
      name.remove_prefix(4);
    } else if (name.size() > 6 && name.starts_with("Shift+")) {
      key.shift = true;
      name.remove_prefix(6);
    } else {
      break;
    }
  }
  if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) {
    key.codes[0] = SDLK_a + (std::tolower(static_cast<unsigned char>(name[0])) - 'a');
  } else if (name == "+") {
    key.codes[0] = SDLK_PLUS, key.codes[1] = SDLK_KP_PLUS;
  } else if (name == "-") {
    key.codes[0] = SDLK_MINUS, key.codes[1] = SDLK_KP_MINUS;
  } else if (name == "=") {
    key.codes[0] = SDLK_EQUALS;
  } else if (name == "Enter") {
    key.codes[0] = SDLK_RETURN, key.codes[1] = SDLK_KP_ENTER;
  } else if (name == "Pause") {
    key.codes[0] = SDLK_PAUSE;
  } else if (name.size() >= 2 && name[0] == 'F' && name.substr(1).find_first_not_of("0123456789") == name.npos) {
    const int n = std::stoi(std::string(name.substr(1)));
    if (n < 1 || n > 12) return std::nullopt;
    key.codes[0] = SDLK_F1 + (n - 1);
  } else {
    return std::nullopt;
  }
  return key;
}

}  // namespace

std::optional<ViewerAction> ViewerActionForKey(int keycode, int modifiers) {
  if ((modifiers & (KMOD_CTRL | KMOD_GUI)) != 0) return std::nullopt;
  const bool alt = (modifiers & KMOD_ALT) != 0, shift = (modifiers & KMOD_SHIFT) != 0;
  // Shift counts for this key only where the table names it with Shift.
  bool shiftCounts = false;
  for (const ViewerKeyRow& row : ViewerKeyRows())
    for (std::string_view name : row.window)
      if (const std::optional<NamedKey> key = KeyOfName(name); key && key->shift && key->Is(keycode))
        shiftCounts = true;
  for (const ViewerKeyRow& row : ViewerKeyRows()) {
    for (std::string_view name : row.window) {
      const std::optional<NamedKey> key = KeyOfName(name);
      if (key && key->Is(keycode) && key->alt == alt && (!shiftCounts || key->shift == shift)) return row.action;
    }
  }
  return std::nullopt;
}

std::optional<KeyCode> BiosKeyForScancode(int scancode, bool ctrl) {
  if (ctrl && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    const int letter = scancode - SDL_SCANCODE_A;  // Ctrl+A is 01h
    // Scan code above, control code below: Ctrl+C has letter 2, scan code 2Eh and control code 3,
    // which gives 2E03h.
    return static_cast<KeyCode>(kLetterScanCodes[letter] << 8 | (letter + 1));
  }
  // Ctrl with a key that is no letter also comes here and gets the plain key's code.
  for (const ScancodeKey& key : kKeys)
    if (key.scancode == scancode) return key.code;
  return std::nullopt;
}

std::optional<KeyCode> BiosKeyForText(std::string_view utf8) {
  // The size is tested first, so an empty text is never indexed. A character beyond ASCII takes
  // several UTF-8 bytes and is turned away here too.
  if (utf8.size() != 1 || utf8[0] < 0x20 || utf8[0] > 0x7E) return std::nullopt;
  return KeyFromName(utf8);
}

}  // namespace platform
