#include "platform/host/startup/command_line.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "platform/host/startup/option_table.h"

namespace platform {
namespace {

// --help's lines are wrapped to this width.
constexpr size_t kUsageWidth = 100;

const OptionRow* FindOption(std::span<const OptionRow> table, std::string_view name) {
  for (const OptionRow& row : table) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Whether one of the options of `need` ("--video or --capture") was given.
bool AnyGiven(std::string_view need, std::span<const OptionRow> table, const std::vector<bool>& given) {
  constexpr std::string_view kOr = " or ";
  while (true) {
    const size_t split = need.find(kOr);
    const OptionRow* row = FindOption(table, need.substr(0, split));
    if (row != nullptr && given[size_t(row - table.data())]) return true;
    if (split == std::string_view::npos) return false;
    need.remove_prefix(split + kOr.size());
  }
}

// `text` in lines of at most `width - indent` characters after `indent` spaces,
// the first line's indent already written.
void AppendWrapped(std::string& out, std::string_view text, size_t indent, size_t width) {
  size_t column = indent;
  bool first = true;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (!first && column + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
  }
  out += '\n';
}

}  // namespace

std::string UsageText() {
  const std::span<const OptionRow> table = OptionTable();
  size_t widest = 0;
  for (const OptionRow& row : table) {
    widest = std::max(widest, row.name.size() + (row.value.empty() ? 0 : 1 + row.value.size()));
  }
  const size_t indent = 2 + widest + 2;
  std::string usage = "usage: tessarine [options]\n";
  for (const OptionRow& row : table) {
    std::string head = "  " + std::string(row.name);
    if (!row.value.empty()) head += " " + std::string(row.value);
    usage += head;
    usage.append(indent - head.size(), ' ');
    AppendWrapped(usage, ExpandOptionText(row.help), indent, kUsageWidth);
  }
  std::string installed;
#ifdef TESSARINE_INSTALLED_DATA
  installed = "  " TESSARINE_INSTALLED_DATA ", where the program was installed;\n";
#endif
  return usage +
         "A value follows its option or is joined to it by \"=\": --scale integer, --scale=integer.\n"
         "Without --data the show reads its files in the first of these folders that\n"
         "holds sh.pcx or vortan_9.mod:\n"
         "  the current folder;\n"
         "  $XDG_DATA_HOME/tessarine (by default ~/.local/share/tessarine);\n"
         "  DIR/tessarine for each DIR of $XDG_DATA_DIRS (by default /usr/local/share:/usr/share);\n" +
         installed +
         "  the source tree's assets/, when run from its build tree.\n"
         "Paths given to --capture and --video are relative to the current folder.\n"
         "In the window: Pause or P pauses, F12 saves a screenshot (tessarine-NNNN.png), Alt+Enter\n"
         "toggles fullscreen. Without BLASTER, ULTRASND and DAC the machine announces a Sound\n"
         "Blaster 16 (BLASTER=A220 I7 D1 H5 T6); setting any of them, even empty, passes them as set.\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  const std::span<const OptionRow> table = OptionTable();
  std::vector<bool> given(table.size(), false);
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The GNU form: --name=value.
    const size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string name(arg.substr(0, equals));
    const OptionRow* row = FindOption(table, name);
    if (row == nullptr) {
      error = "unknown option \"" + std::string(arg) + "\"";
      return std::nullopt;
    }
    std::string value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
      if (row->value.empty()) {
        error = name + " takes no value, not \"" + value + "\"";
        return std::nullopt;
      }
    } else if (!row->value.empty()) {
      if (i + 1 >= argc) {
        error = name + " needs a value";
        return std::nullopt;
      }
      value = argv[++i];
    }
    // An empty value names nothing; taking it as "not given" would hide the mistake.
    if (!row->value.empty() && value.empty()) {
      error = name + " needs a value, not an empty one";
      return std::nullopt;
    }
    given[size_t(row - table.data())] = true;
    if (row->take == nullptr) continue;
    std::string refused;
    if (!row->take(value, options, refused)) {
      error = !refused.empty() ? refused : name + " takes " + ExpandOptionText(row->takes) + ", not \"" + value + "\"";
      return std::nullopt;
    }
  }
  for (size_t r = 0; r < table.size(); ++r) {
    if (!given[r]) continue;
    for (std::string_view need : table[r].needs) {
      if (need.empty() || AnyGiven(need, table, given)) continue;
      error = std::string(table[r].name) + " needs " + std::string(need);
      return std::nullopt;
    }
  }
  if (!CheckOptionsTogether(options, error)) return std::nullopt;
  return options;
}

}  // namespace platform
