#include "platform/host/window/sdl_keys.h"

#include <SDL.h>

#include <string>

namespace platform {

std::optional<KeyCode> BiosKeyForScancode(int scancode, bool ctrl) {
  if (ctrl && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    const char letter = static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
    const std::optional<KeyCode> plain = KeyFromName(std::string_view(&letter, 1));
    if (!plain) return std::nullopt;
    return static_cast<KeyCode>((*plain & 0xFF00) | (letter - 'a' + 1));
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    const std::string name = "F" + std::to_string(scancode - SDL_SCANCODE_F1 + 1);
    return KeyFromName(name);
  }
  struct Named {
    int scancode;
    const char* name;
  };
  static const Named kKeys[] = {
      {SDL_SCANCODE_RETURN, "Enter"}, {SDL_SCANCODE_KP_ENTER, "Enter"}, {SDL_SCANCODE_ESCAPE, "Esc"},
      {SDL_SCANCODE_BACKSPACE, "Backspace"}, {SDL_SCANCODE_TAB, "Tab"},   {SDL_SCANCODE_UP, "Up"},
      {SDL_SCANCODE_DOWN, "Down"},    {SDL_SCANCODE_LEFT, "Left"},        {SDL_SCANCODE_RIGHT, "Right"},
      {SDL_SCANCODE_HOME, "Home"},    {SDL_SCANCODE_END, "End"},          {SDL_SCANCODE_PAGEUP, "PgUp"},
      {SDL_SCANCODE_PAGEDOWN, "PgDn"}, {SDL_SCANCODE_INSERT, "Ins"},      {SDL_SCANCODE_DELETE, "Del"}};
  for (const Named& key : kKeys) {
    if (key.scancode == scancode) return KeyFromName(key.name);
  }
  return std::nullopt;
}

std::optional<KeyCode> BiosKeyForText(std::string_view utf8) {
  if (utf8.size() != 1 || utf8[0] < 0x20 || utf8[0] > 0x7E) return std::nullopt;
  return KeyFromName(utf8);
}

}  // namespace platform
