// The viewer's key table's names for the window's keys as a keyboard gives
// them to SDL, as the tests know them apart from the window's own reading (a
// new name in the table needs its line here).
#pragma once
#include <SDL.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

struct PressedKey {
  SDL_Keycode code;
  Uint16 mod;
  // What the key types, which SDL sends after it; empty for a key that types nothing.
  std::string Text() const {
    if (code >= 0x80 || std::isprint(code) == 0 || (mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return "";
    const char c = static_cast<char>(code);
    if ((mod & KMOD_SHIFT) != 0 && c == '=') return "+";
    return std::string(1, (mod & KMOD_SHIFT) != 0 ? static_cast<char>(std::toupper(c)) : c);
  }
};

inline std::optional<PressedKey> PressedKeyOfName(std::string_view name) {
  static const std::map<std::string_view, PressedKey> kNames = {
      {"P", {SDLK_p, KMOD_NONE}},
      {"M", {SDLK_m, KMOD_NONE}},
      {"F", {SDLK_f, KMOD_NONE}},
      {"S", {SDLK_s, KMOD_NONE}},
      {"Shift+S", {SDLK_s, KMOD_LSHIFT}},
      {"Pause", {SDLK_PAUSE, KMOD_NONE}},
      {"F11", {SDLK_F11, KMOD_NONE}},
      {"F12", {SDLK_F12, KMOD_NONE}},
      {"Shift+F12", {SDLK_F12, KMOD_LSHIFT}},
      {"Alt+Enter", {SDLK_RETURN, KMOD_LALT}},
      {"+", {SDLK_PLUS, KMOD_NONE}},
      {"=", {SDLK_EQUALS, KMOD_NONE}},
      {"-", {SDLK_MINUS, KMOD_NONE}},
  };
  const auto found = kNames.find(name);
  if (found == kNames.end()) return std::nullopt;
  return found->second;
}

}  // namespace testing_support
