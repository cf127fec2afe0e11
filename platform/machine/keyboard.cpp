/*
 * Keeps pressed keys in a ring buffer and hands them out in the order they came. Pushing never
 * waits, while reading from an empty buffer runs retraces until a key arrives, so the display goes
 * on meanwhile. Turning names into key codes does not touch the buffer.
 */
#include "platform/machine/keyboard.h"

#include <array>
#include <cctype>
#include <string>

#include "platform/machine/frontend.h"
#include "platform/machine/retrace.h"

namespace platform {
namespace {

// The BIOS ring buffer holds 15 keys.
constexpr size_t kCapacity = 15;
std::array<KeyCode, kCapacity> buffer;
size_t head = 0;
size_t count = 0;

// Scan codes of the printable keys of a US layout, by ASCII code.
uint8_t ScanCodeOf(char c) {
  static const char* const kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const uint8_t kFirstScan[] = {0x02, 0x10, 0x1E, 0x2B};
  static const char* const kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  // A plain key and its shifted sign share a place in the two tables: 'w' and 'W' are both at
  // index 1 of the second row, giving 0x10 + 1 = 0x11.
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; kRows[r][i] != 0; ++i) {
      if (kRows[r][i] == c || kShifted[r][i] == c) return static_cast<uint8_t>(kFirstScan[r] + i);
    }
  }
  if (c == ' ') return 0x39;
  return 0;
}

}  // namespace

void KeyboardPush(KeyCode key) {
  if (count == kCapacity) return;
  buffer[(head + count) % kCapacity] = key;
  ++count;
}

bool KeyPressed() { return count > 0; }

KeyCode ReadKey() {
  // The screen is shown at least once before a key is asked for.
  while (count == 0) {
    WaitVerticalRetrace();
    // The retrace runs front-end code, during which a key could be pushed, so the count is tested
    // again.
    if (count == 0) CurrentFrontEnd()->KeyWanted();
  }
  const KeyCode key = buffer[head];
  head = (head + 1) % kCapacity;
  --count;
  return key;
}

void FlushKeyboard() {
  head = 0;
  count = 0;
}

std::optional<KeyCode> KeyFromName(std::string_view name) {
  struct Named {
    const char* name;
    KeyCode code;
  };
  static const Named kNames[] = {{"Enter", kKeyEnter}, {"Esc", kKeyEscape},    {"Escape", kKeyEscape},
                                 {"Space", kKeySpace}, {"Up", kKeyUp},         {"Down", kKeyDown},
                                 {"Left", kKeyLeft},   {"Right", kKeyRight},   {"Backspace", kKeyBackspace},
                                 {"Tab", kKeyTab},     {"Home", kKeyHome},     {"End", kKeyEnd},
                                 {"PgUp", kKeyPageUp}, {"PgDn", kKeyPageDown}, {"Ins", kKeyInsert},
                                 {"Del", kKeyDelete},  {"F11", kKeyF11},       {"F12", kKeyF12}};
  for (const Named& n : kNames) {
    if (name == n.name) return n.code;
  }
  // F11 and F12 were found in the table. The digit test keeps std::stoi from throwing; F10 gives
  // 0x3A + 10 = 0x44, so 0x4400, while F0 and F13 end as no key.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    const std::string digits(name.substr(1));
    if (digits.find_first_not_of("0123456789") == std::string::npos) {
      const int n = std::stoi(digits);
      if (n >= 1 && n <= 10) return static_cast<KeyCode>((0x3A + n) << 8);
    }
  }
  if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0]))) {
    const char c = name[0];
    // "a" gives 0x1E61 and "A" 0x1E41: the same key with different ASCII.
    return static_cast<KeyCode>((ScanCodeOf(c) << 8) | static_cast<uint8_t>(c));
  }
  return std::nullopt;
}

void ResetKeyboard() { FlushKeyboard(); }

}  // namespace platform
