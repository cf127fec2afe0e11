// Writes the manual page's list of options, its list of the viewer's keys and
// its list of the show's parts, in roff, from the program's own option table,
// key table and show table; the build puts them into dist/tessarine.6.in.
//
//   make_manual_options OPTIONS_OUT KEYS_OUT PARTS_OUT
//
// In a row's manual text `word` is set in bold and *word* in italics.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/startup/option_table.h"
#include "platform/host/window/viewer_keys.h"
#include "platform/machine/show_marker.h"
#include "sequence/demo.h"

namespace {

constexpr size_t kLineWidth = 78;

// Plain text as roff takes it: a backslash and a minus sign escaped, the
// marks turned into font changes.
std::string Roff(std::string_view text) {
  std::string out;
  bool bold = false, italic = false;
  for (const char c : text) {
    if (c == '`' && !italic) {
      out += (bold = !bold) ? "\\fB" : "\\fR";
    } else if (c == '*' && !bold) {
      out += (italic = !italic) ? "\\fI" : "\\fR";
    } else if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// Filled text in lines of about kLineWidth; a line that would begin with a
// control character is guarded.
std::string Wrapped(const std::string& text) {
  std::string out, line;
  auto finish = [&] {
    if (line.empty()) return;
    if (line[0] == '.' || line[0] == '\'') out += "\\&";
    out += line + "\n";
    line.clear();
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > kLineWidth) finish();
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  finish();
  return out;
}

std::string OptionsSection() {
  std::string out;
  for (const platform::OptionRow& row : platform::OptionTable()) {
    out += ".TP\n";
    if (row.value.empty()) {
      out += ".B " + Roff(row.name) + "\n";
    } else {
      out += ".BI " + Roff(row.name) + " \" " + Roff(row.value) + "\"\n";
    }
    out += Wrapped(Roff(platform::ExpandOptionText(row.manual)));
  }
  return out;
}

// The window's keys of each row, and what they do.
std::string KeysSection() {
  std::string out;
  for (const platform::ViewerKeyRow& row : platform::ViewerKeyRows()) {
    std::string keys;
    for (std::string_view key : row.window)
      if (!key.empty()) keys += (keys.empty() ? "" : ", ") + std::string(key);
    std::string text(row.does);
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (!row.detail.empty()) text += ": " + std::string(row.detail);
    out += ".TP\n.B " + Roff(keys) + "\n" + Wrapped(Roff(text + "."));
  }
  return out;
}

// The parts in the show's order, each in bold, with commas between them and
// a full stop after the last.
std::string PartsList() {
  std::string out;
  const std::span<const platform::ShowPart> parts = platform::DeclaredShowParts();
  for (size_t i = 0; i < parts.size(); ++i) {
    out += ".BR " + Roff(parts[i].name) + (i + 1 < parts.size() ? " ,\n" : " .\n");
  }
  return out;
}

bool Write(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "make_manual_options: cannot write %s\n", path);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: make_manual_options OPTIONS_OUT KEYS_OUT PARTS_OUT\n", stderr);
    return 64;
  }
  // As the program does before its options: {parts} names them.
  platform::DeclareShowParts(DemoParts());
  if (!Write(argv[1], OptionsSection()) || !Write(argv[2], KeysSection()) || !Write(argv[3], PartsList())) return 74;
  return 0;
}
