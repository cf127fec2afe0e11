// Writes the manual page's list of options, in roff, from the program's own
// option table, and the list of the show's parts from the show's table; the
// build puts them into dist/tessarine.6.in.
//
//   make_manual_options OPTIONS_OUT PARTS_OUT
//
// In a row's manual text `word` is set in bold and *word* in italics.
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/startup/option_table.h"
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
  if (argc != 3) {
    std::fputs("usage: make_manual_options OPTIONS_OUT PARTS_OUT\n", stderr);
    return 64;
  }
  // As the program does before its options: {parts} names them.
  platform::DeclareShowParts(DemoParts());
  if (!Write(argv[1], OptionsSection()) || !Write(argv[2], PartsList())) return 74;
  return 0;
}
