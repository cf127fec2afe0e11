#include "platform/host/startup/command_line.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/host/quoted.h"
#include "platform/host/startup/option_table.h"
#include "platform/os/system.h"

namespace platform {
namespace {

// --help's lines are wrapped to this width.
constexpr size_t kUsageWidth = 100;

const OptionRow* FindOption(std::span<const OptionRow> table, std::string_view name) {
  for (const OptionRow& row : table) {
    if (row.name == name || (!row.alias.empty() && row.alias == name)) return &row;
  }
  return nullptr;
}

// The first argument that is an option answered alone (--help, --version,
// --list-devices), wherever it stands; none when there is none.
const OptionRow* AnsweredAlone(int argc, char** argv, std::span<const OptionRow> table) {
  for (int i = 1; i < argc; ++i) {
    const OptionRow* row = FindOption(table, argv[i]);
    if (row != nullptr && row->answer != nullptr) return row;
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

// An option as given: on the command line (line 0) or on a line of the settings file.
struct Given {
  const OptionRow* row = nullptr;
  std::string value;  // empty for a flag
  int line = 0;
  const OptionRow* impliedBy = nullptr;  // not given itself, but implied by this one
};

bool Refuse(const OptionRow& a, const OptionRow& b) {
  for (std::string_view name : a.refuses)
    if (name == b.name) return true;
  for (std::string_view name : b.refuses)
    if (name == a.name) return true;
  return false;
}

// Edits from one name to the other, a swap of neighbours counting as one.
size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

bool IsSubsequence(std::string_view part, std::string_view whole) {
  size_t at = 0;
  for (char c : whole)
    if (at < part.size() && part[at] == c) ++at;
  return at == part.size();
}

// The name meant by a mistyped one ("integr", "tunel"); empty when none is
// near. A slip of a letter or two, else the letters of exactly one name, in
// its order.
std::string Nearest(std::string_view typed, const std::vector<std::string>& names) {
  if (typed.empty()) return {};
  const size_t allowed = typed.size() <= 4 ? 1 : 2;
  std::string_view best, abbreviated;
  size_t bestDistance = allowed + 1;
  int abbreviations = 0;
  for (const std::string& name : names) {
    // No closer than the lengths differ: a long value is far from every name.
    const size_t apart = typed.size() > name.size() ? typed.size() - name.size() : name.size() - typed.size();
    const size_t distance = apart > allowed ? apart : Distance(typed, name);
    if (distance < bestDistance) best = name, bestDistance = distance;
    if (typed.size() >= 2 && IsSubsequence(typed, name)) abbreviated = name, ++abbreviations;
  }
  if (!best.empty()) return std::string(best);
  return abbreviations == 1 ? std::string(abbreviated) : std::string();
}

// The option meant by a mistyped name ("full-screen", "-fullscreen", "fs"),
// without its dashes; empty when none is near.
std::string NearestOption(std::string_view typed, std::span<const OptionRow> table, bool settingsOnly) {
  while (typed.starts_with('-')) typed.remove_prefix(1);
  std::vector<std::string> names;
  for (const OptionRow& row : table)
    if (!settingsOnly || row.setting) names.emplace_back(row.name.substr(2));
  return Nearest(typed, names);
}

// Reads the arguments into `given`; false with `error` for an unknown
// option or a value missing or out of place.
bool ReadArguments(int argc, char** argv, std::span<const OptionRow> table, std::vector<Given>& given,
                   std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The GNU form: --name=value.
    const size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string name(arg.substr(0, equals));
    const OptionRow* row = FindOption(table, name);
    if (row == nullptr) {
      error = "unknown option " + Quoted(arg);
      const std::string meant = NearestOption(name, table, false);
      if (!meant.empty()) error += "; did you mean --" + meant + "?";
      return false;
    }
    std::string value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
      if (row->value.empty()) {
        error = name + " takes no value, not " + Quoted(value);
        return false;
      }
    } else if (!row->value.empty()) {
      if (i + 1 >= argc) {
        error = name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    // An empty value names nothing; taking it as "not given" would hide the mistake.
    if (!row->value.empty() && value.empty()) {
      error = name + " needs a value, not an empty one";
      return false;
    }
    given.push_back({row, std::move(value), 0});
  }
  // What the options imply, where not given itself.
  for (size_t g = 0, typed = given.size(); g < typed; ++g) {
    const OptionRow* implied = given[g].row->implies.empty() ? nullptr : FindOption(table, given[g].row->implies);
    if (implied == nullptr) continue;
    bool present = false;
    for (const Given& other : given) present |= other.row == implied;
    if (!present) given.push_back({implied, {}, 0, given[g].row});
  }
  return true;
}

// What the option does to `options`; false with `error`, which calls the option `name`.
bool Take(const Given& g, std::string_view name, Options& options, std::string& error) {
  if (g.row->take == nullptr) return true;
  std::string refused;
  if (g.row->take(g.value, options, refused)) return true;
  if (!refused.empty()) {
    error = refused;
    return false;
  }
  error = std::string(name) + " takes " + ExpandOptionText(g.row->takes) + ", not " + Quoted(g.value);
  const std::string meant = g.row->names != nullptr ? Nearest(g.value, g.row->names()) : std::string();
  if (!meant.empty()) error += "; did you mean " + meant + "?";
  return false;
}

// The checks of the command line's options together: what each needs, what
// none may be given with, what the table's own check says.
bool CheckGiven(std::span<const OptionRow> table, const std::vector<Given>& given, const Options& options,
                std::string& error) {
  std::vector<bool> named(table.size(), false);
  // What implied an option not given itself.
  std::vector<const OptionRow*> impliedBy(table.size(), nullptr);
  for (const Given& g : given) {
    named[size_t(g.row - table.data())] = true;
    impliedBy[size_t(g.row - table.data())] = g.impliedBy;
  }
  for (size_t r = 0; r < table.size(); ++r) {
    if (!named[r]) continue;
    for (std::string_view need : table[r].needs) {
      if (need.empty() || AnyGiven(need, table, named)) continue;
      error = std::string(table[r].name) + " needs " + std::string(need);
      return false;
    }
  }
  for (size_t a = 0; a < table.size(); ++a) {
    for (size_t b = a + 1; b < table.size(); ++b) {
      if (!named[a] || !named[b] || !Refuse(table[a], table[b])) continue;
      // The option given itself first; an implied one with what implied it.
      const auto [first, second] = impliedBy[a] != nullptr ? std::pair(b, a) : std::pair(a, b);
      error = std::string(table[first].name) + " cannot go with " + std::string(table[second].name);
      if (impliedBy[second] != nullptr) error += ", which " + std::string(impliedBy[second]->name) + " implies";
      return false;
    }
  }
  return CheckOptionsTogether(options, error);
}

bool ParseFlag(const std::string& text, bool& on) {
  on = text == "true" || text == "yes";
  return on || text == "false" || text == "no";
}

// The settings file's lines as options: each key a setting of the table,
// once, with a value it takes, and none refusing another. The flags that
// are false are left out. False with `error` naming the file and the line.
bool ReadSettings(const std::string& path, const std::vector<SettingLine>& lines, std::span<const OptionRow> table,
                  std::vector<Given>& given, std::string& error) {
  std::vector<int> lineOf(table.size(), 0);
  for (const SettingLine& setting : lines) {
    error = "settings file " + ShownPath(path) + ": line " + std::to_string(setting.line) + ": ";
    const OptionRow* row = FindOption(table, "--" + setting.key);
    if (row == nullptr) {
      error += "unknown key " + Quoted(setting.key);
      const std::string meant = NearestOption(setting.key, table, true);
      if (!meant.empty()) error += "; did you mean " + meant + "?";
      return false;
    }
    if (row->name == "--config" || row->name == "--no-config") {
      error += "a settings file cannot set " + setting.key + " (only the command line can)";
      return false;
    }
    if (!row->setting) {
      error += setting.key + " is not a setting; give " + std::string(row->name) + " on the command line";
      return false;
    }
    int& first = lineOf[size_t(row - table.data())];
    if (first != 0) {
      error += setting.key + " is set already on line " + std::to_string(first);
      return false;
    }
    first = setting.line;
    Given g{row, setting.value, setting.line};
    if (row->value.empty()) {
      bool on = false;
      if (!ParseFlag(setting.value, on)) {
        error += setting.key + " takes true, false, yes or no, not " + Quoted(setting.value);
        return false;
      }
      if (!on) continue;
      g.value.clear();
    }
    Options scratch;
    std::string refused;
    if (!Take(g, setting.key, scratch, refused)) {
      error += refused;
      return false;
    }
    for (const Given& other : given) {
      if (!Refuse(*row, *other.row)) continue;
      error += setting.key + " cannot go with " + std::string(other.row->name.substr(2)) + " (line " +
               std::to_string(other.line) + ")";
      return false;
    }
    given.push_back(std::move(g));
  }
  error.clear();
  return true;
}

// The settings file to read and write: --config's, else the usual one.
std::string SettingsPath(const Options& commandLine, const SettingsPlace& place) {
  return commandLine.configFile ? *commandLine.configFile : DefaultSettingsPath(place);
}

// The file's settings that stand with the command line: not given there,
// refusing none of its options, and passing the checks together with them.
std::vector<Given> Standing(const std::vector<Given>& file, const std::vector<Given>& commandLine) {
  std::vector<Given> standing;
  for (const Given& setting : file) {
    bool yields = false;
    for (const Given& g : commandLine) yields |= g.row == setting.row || Refuse(*g.row, *setting.row);
    if (yields) continue;
    Options trial;
    std::string ignored;
    standing.push_back(setting);
    for (const std::vector<Given>* list : std::initializer_list<const std::vector<Given>*>{&standing, &commandLine}) {
      for (const Given& g : *list) Take(g, "", trial, ignored);
    }
    if (!CheckOptionsTogether(trial, ignored)) standing.pop_back();
  }
  return standing;
}

// The settings in force as the file writes them, in the table's order: the
// command line's last value, else the file's. A data folder is written whole,
// as it means the same from wherever the program starts.
std::vector<std::pair<std::string, std::string>> InForce(std::span<const OptionRow> table,
                                                         const std::vector<Given>& standing,
                                                         const std::vector<Given>& commandLine) {
  std::vector<std::pair<std::string, std::string>> settings;
  for (const OptionRow& row : table) {
    if (!row.setting) continue;
    const Given* last = nullptr;
    for (const std::vector<Given>* list : std::initializer_list<const std::vector<Given>*>{&standing, &commandLine}) {
      for (const Given& g : *list)
        if (g.row == &row) last = &g;
    }
    if (last == nullptr) continue;
    std::string value = row.value.empty() ? "true" : last->value;
    if (row.name == "--data") {
      std::error_code failed;
      const std::filesystem::path whole = std::filesystem::absolute(os::PathOf(value), failed);
      if (!failed) value = os::Utf8(whole.lexically_normal());
    }
    settings.emplace_back(std::string(row.name.substr(2)), value);
  }
  return settings;
}

std::optional<CommandLine> Parse(int argc, char** argv, const SettingsPlace* place, OptionError& error) {
  const std::span<const OptionRow> table = OptionTable();
  error.ofCommandLine = true;
  if (const OptionRow* answering = AnsweredAlone(argc, argv, table)) {
    CommandLine answered;
    answered.answer = answering->answer();
    return answered;
  }
  std::vector<Given> commandLine;
  if (!ReadArguments(argc, argv, table, commandLine, error.message)) return std::nullopt;
  Options given;
  for (const Given& g : commandLine)
    if (!Take(g, g.row->name, given, error.message)) return std::nullopt;
  if (!CheckGiven(table, commandLine, given, error.message)) return std::nullopt;

  CommandLine result;
  result.settingsPath = place != nullptr ? SettingsPath(given, *place) : given.configFile.value_or("");
  std::vector<Given> file;
  if (!given.noConfig && !result.settingsPath.empty()) {
    error.ofCommandLine = false;
    std::vector<SettingLine> lines;
    switch (ReadSettingsFile(result.settingsPath, lines, error.message)) {
      case SettingsRead::Failed: return std::nullopt;
      case SettingsRead::Missing:
        if (given.configFile) {
          error.message = "settings file " + ShownPath(result.settingsPath) + ": there is no such file";
          return std::nullopt;
        }
        break;
      case SettingsRead::Read:
        if (!ReadSettings(result.settingsPath, lines, table, file, error.message)) return std::nullopt;
        result.settingsRead = true;
        break;
    }
  }
  const std::vector<Given> standing = Standing(file, commandLine);
  for (const std::vector<Given>* list : std::initializer_list<const std::vector<Given>*>{&standing, &commandLine}) {
    for (const Given& g : *list) Take(g, g.row->name, result.options, error.message);
  }
  error.message.clear();
  result.settings = InForce(table, standing, commandLine);
  return result;
}

}  // namespace

std::string UsageText() { return UsageText(os::kWindowsPlaces); }

std::string UsageText(bool windowsPlaces) {
  const std::span<const OptionRow> table = OptionTable();
  size_t widest = 0;
  for (const OptionRow& row : table) {
    widest = std::max(widest, row.name.size() + (row.value.empty() ? 0 : 1 + row.value.size()));
  }
  const size_t indent = 2 + widest + 2;
  std::string usage = "usage: tessarine [options]\n";
  for (const OptionRow& row : table) {
    std::string head = std::string("  ").append(row.name);
    if (!row.value.empty()) head.append(" ").append(row.value);
    usage += head;
    usage.append(indent - head.size(), ' ');
    AppendWrapped(usage, ExpandOptionText(row.help), indent, kUsageWidth);
  }
  // The places each system looks in, as DefaultSettingsPath and
  // DataSearchOrder find them.
  std::string places;
  if (windowsPlaces) {
    places =
        "The settings file, %APPDATA%\\tessarine\\tessarine.conf, holds lines of key = value: the long\n"
        "options of the window, the scaling, the sound and the data, without their dashes\n"
        "(scale = integer, fullscreen = true); '#' begins a comment line. The command line wins over it.\n"
        "Without --data the show reads its files in the first of these folders that\n"
        "holds sh.pcx or vortan_9.mod:\n"
        "  the folder of tessarine.exe itself;\n"
        "  %APPDATA%\\tessarine;\n"
        "  the current folder.\n";
  } else {
    std::string installed;
#ifdef TESSARINE_INSTALLED_DATA
    installed = "  " TESSARINE_INSTALLED_DATA ", where the program was installed;\n";
#endif
    places =
        "The settings file, $XDG_CONFIG_HOME/tessarine/tessarine.conf (by default\n"
        "~/.config/tessarine/tessarine.conf), holds lines of key = value: the long options of the\n"
        "window, the scaling, the sound and the data, without their dashes (scale = integer,\n"
        "fullscreen = true); '#' begins a comment line. The command line wins over it.\n"
        "Without --data the show reads its files in the first of these folders that\n"
        "holds sh.pcx or vortan_9.mod:\n"
        "  ../share/tessarine from the program's own folder, then that folder;\n"
        "  the current folder;\n"
        "  $XDG_DATA_HOME/tessarine (by default ~/.local/share/tessarine);\n"
        "  DIR/tessarine for each DIR of $XDG_DATA_DIRS (by default /usr/local/share:/usr/share);\n" +
        installed + "  the source tree's assets/, when run from its build tree.\n";
  }
  return usage + "A value follows its option or is joined to it by \"=\": --scale integer, --scale=integer.\n" +
         places +
         "Paths given to --capture and --video are relative to the current folder.\n"
         "In the device menu a digit or Enter picks a device; a card then shows its settings,\n"
         "and a second Enter starts the show.\n"
         "In the window: Pause or P pauses, F12 saves a screenshot (tessarine-NNNN.png), Alt+Enter\n"
         "toggles fullscreen. Without BLASTER, ULTRASND and DAC the machine announces a Sound\n"
         "Blaster 16 (BLASTER=A220 I7 D1 H5 T6); setting any of them, even empty, passes them as set.\n";
}

std::string SettingsFileNote(const CommandLine& commandLine) {
  if (commandLine.settingsRead) return "settings file " + ShownPath(commandLine.settingsPath);
  if (commandLine.options.noConfig) return "no settings file read (--no-config)";
  if (commandLine.settingsPath.empty()) return "no settings file read: there is no place for one";
  return "no settings file read: " + ShownPath(commandLine.settingsPath) + " is not there";
}

std::optional<CommandLine> ParseCommandLine(int argc, char** argv, const SettingsPlace& place, OptionError& error) {
  return Parse(argc, argv, &place, error);
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  OptionError failed;
  std::optional<CommandLine> parsed = Parse(argc, argv, nullptr, failed);
  if (!parsed) {
    error = failed.message;
    return std::nullopt;
  }
  return std::move(parsed->options);
}

}  // namespace platform
