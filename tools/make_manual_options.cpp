// Writes the manual page's list of options, in roff, from the program's own
// option table; the build puts it into dist/tessarine.6.in.
//
//   make_manual_options OUT
//
// In a row's manual text `word` is set in bold and *word* in italics.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/host/startup/option_table.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_manual_options OUT\n", stderr);
    return 64;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << OptionsSection();
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_manual_options: cannot write %s\n", argv[1]);
    return 74;
  }
  return 0;
}
