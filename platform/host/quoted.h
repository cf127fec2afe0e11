// How a message shows what the program read: a value of the command line or
// of a file, a file's name, a path. The text reaches a terminal, so nothing
// in it may act there (an escape sequence, a carriage return, a NUL that ends
// the line where C sees it), and it may be of any length (a 10 MiB line), so
// only its ends are shown. Every message that names something read shows it
// through Shown, as a value (Quoted) or a path (ShownPath).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// How much of a value and of a path a message shows, in characters.
constexpr size_t kShownValueCharacters = 60;
// A path the user must find again is shown whole up to this, past the
// longest that a usual home or temporary folder makes.
constexpr size_t kShownPathCharacters = 160;

namespace quoted_detail {

// One character of `text` at `at`: its length in bytes and, for a
// well-formed UTF-8 sequence, its code point; a byte that begins none is
// one character of its own, `valid` false.
struct Character {
  size_t bytes = 1;
  uint32_t code = 0;
  bool valid = false;
};

inline Character At(std::string_view text, size_t at) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  if (first < 0x80) return {1, first, true};
  size_t length = 0;
  uint32_t code = 0;
  uint32_t least = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2, code = first & 0x1Fu, least = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3, code = first & 0x0Fu, least = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4, code = first & 0x07u, least = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return {};
    code = code << 6 | (byte(at + i) & 0x3Fu);
  }
  // Too long a form, a surrogate's half or past Unicode: no character.
  if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {};
  return {length, code, true};
}

// Characters that act instead of showing, or that show nothing: the C0 and
// C1 controls and DEL, and the marks that turn or hide text (the
// bidirectional marks and isolates, the zero-width ones, the line and
// paragraph separators, the byte order mark).
inline bool Hidden(uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2069) || code == 0xFEFF;
}

inline void AppendHex(std::string& out, uint32_t value, int digits) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xFu];
}

// The character as a message shows it.
inline void Append(std::string& out, std::string_view text, size_t at, const Character& c) {
  if (!c.valid) {
    out += "\\x";
    AppendHex(out, static_cast<unsigned char>(text[at]), 2);
  } else if (!Hidden(c.code)) {
    out.append(text.substr(at, c.bytes));
  } else if (c.code == 0) {
    out += "\\0";
  } else if (c.code == '\t') {
    out += "\\t";
  } else if (c.code == '\n') {
    out += "\\n";
  } else if (c.code == '\r') {
    out += "\\r";
  } else if (c.code <= 0x7F) {
    out += "\\x";
    AppendHex(out, c.code, 2);
  } else {
    out += "\\u";
    AppendHex(out, c.code, 4);
  }
}

}  // namespace quoted_detail

// `text` as a message shows it: every character that would act on a
// terminal or hide others as an escape (\0, \t, \n, \r, \x1b and the other
// ASCII controls and DEL as \xNN, a byte that is no UTF-8 as \xNN, the C1
// controls and the marks that turn or hide text as \uNNNN), the rest as it
// is. Longer than `limit` characters (an escape is one), it keeps its first
// two thirds and its last third of them around "...". Backslashes and quotes
// are left as they are: the text is for a reader (a Windows path stays one),
// not for a parser.
inline std::string Shown(std::string_view text, size_t limit) {
  using quoted_detail::At;
  using quoted_detail::Character;
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at += At(text, at).bytes) ++count;
  const bool cut = count > limit;
  const size_t head = cut ? limit - limit / 3 : count;
  const size_t tail = cut ? limit / 3 : 0;
  std::string out;
  size_t index = 0;
  for (size_t at = 0; at < text.size(); ++index) {
    const Character c = At(text, at);
    if (index < head || index >= count - tail) quoted_detail::Append(out, text, at, c);
    if (cut && index + 1 == head) out += "...";
    at += c.bytes;
  }
  return out;
}

// A value (an option's, a setting's, a key, a name in a folder) in double
// quotes, at most about kShownValueCharacters of it (a path in quotes:
// kShownPathCharacters).
inline std::string Quoted(std::string_view value, size_t limit = kShownValueCharacters) {
  // Appended, not concatenated: GCC 12 warns (-Wrestrict, wrongly) of
  // `"\"" + std::string` once the string's copies are fortified.
  std::string out(1, '"');
  out += Shown(value, limit);
  out += '"';
  return out;
}

// A path as messages name it, without quotes.
inline std::string ShownPath(std::string_view path) { return Shown(path, kShownPathCharacters); }

}  // namespace platform
