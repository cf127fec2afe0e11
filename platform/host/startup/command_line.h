// The program's options as the user types them, over the settings file's.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/startup/option_table.h"
#include "platform/host/startup/settings_file.h"

namespace platform {

struct CommandLine {
  // What an option answered alone writes (--help, --version, --list-devices):
  // the run is only that, and nothing else was read.
  std::optional<std::string> answer;
  Options options;
  // The settings file read, or that --save-config writes; empty: there is none.
  std::string settingsPath;
  bool settingsRead = false;  // the file at settingsPath was there and was read
  // The settings in force, as the file writes them: key and value, in the
  // table's order.
  std::vector<std::pair<std::string, std::string>> settings;
};

struct OptionError {
  std::string message;        // one line
  bool ofCommandLine = true;  // else of the settings file
};

// Parses argv over the settings file (the usual one of `place`, or --config's;
// none with --no-config), unless an option answered alone is given. The command line wins over the file, and a file's
// setting that cannot go with the command line's options yields to them.
std::optional<CommandLine> ParseCommandLine(int argc, char** argv, const SettingsPlace& place, OptionError& error);
// Parses argv with no settings file but --config's; on a mistake returns
// nothing and sets `error`.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
// --help's text, naming the places this system looks in for the settings
// file and the data.
std::string UsageText();
// The same with Windows' places (%APPDATA%, the .exe's folder) or the XDG
// ones, whichever system runs.
std::string UsageText(bool windowsPlaces);
// For --verbose: the settings file that was read, or why none was; one line.
std::string SettingsFileNote(const CommandLine& commandLine);

}  // namespace platform
