// The settings file: remembered options, one `key = value` a line, where the
// keys are the long options' names without their dashes. Blank lines and
// lines that begin with '#' are skipped. This unit reads and writes the
// lines; what a key means is the option table's business.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Where the usual settings file is, as this run sees it (nullptr: unset).
struct SettingsPlace {
  const char* xdgConfigHome = nullptr;
  const char* home = nullptr;
  std::string appData{};  // Windows: %APPDATA%; empty when unset
  bool windows = false;   // Windows' place instead of the XDG one
};
SettingsPlace SettingsPlaceOfThisRun();

// $XDG_CONFIG_HOME/tessarine/tessarine.conf, or ~/.config/tessarine/tessarine.conf
// when that variable is unset, empty or relative (as the XDG rules say);
// empty when neither is an absolute path. On Windows
// %APPDATA%\tessarine\tessarine.conf, empty when APPDATA is unset.
std::string DefaultSettingsPath(const SettingsPlace& place);

struct SettingLine {
  std::string key;
  std::string value;
  int line = 0;  // from 1
};

enum class SettingsRead { Read, Missing, Failed };
// Reads the file's settings into `lines`. Missing: there is no such file.
// Failed: a folder, a FIFO or a device, unreadable, or a line without "=",
// without a key or without a value; `error` is one line naming the file
// (and the line).
SettingsRead ReadSettingsFile(const std::string& path, std::vector<SettingLine>& lines, std::string& error);

// The file's text for `settings` (key, value): a comment, then one
// "key = value" a line, each line ended by `lineEnd` ("\n", or on Windows
// "\r\n"; either is read back).
std::string SettingsFileText(const std::vector<std::pair<std::string, std::string>>& settings,
                             std::string_view lineEnd);

// Writes `settings` (key, value) as the whole file, in the system's own line
// ends (SettingsFileText), at once: a new file in the same folder renamed
// over the old, so that a reader sees the old settings or the new, never
// half. Folders that are missing are made, private (0700). False with one
// line in `error`.
bool WriteSettingsFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& settings,
                       std::string& error);

}  // namespace platform
