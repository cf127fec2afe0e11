#include "platform/host/startup/settings_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/host/quoted.h"
#include "platform/os/system.h"

namespace platform {
namespace {

constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string Problem(const std::string& path, const std::string& what) {
  return "settings file " + ShownPath(path) + ": " + what;
}

// Makes each missing folder of `folder`, private as the XDG rules ask.
bool MakeFolders(const std::filesystem::path& folder, std::string& error) {
  std::filesystem::path made;
  for (const std::filesystem::path& part : folder) {
    made /= part;
    if (os::MakeFolder(os::Utf8(made)) || errno == EEXIST) continue;
    error = "cannot make the folder " + os::Utf8(made) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

SettingsPlace SettingsPlaceOfThisRun() {
  return {std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), os::Environment("APPDATA"), os::kWindowsPlaces};
}

std::string DefaultSettingsPath(const SettingsPlace& place) {
  if (place.windows) {
    return place.appData.empty() ? std::string() : os::Utf8(os::PathOf(place.appData) / "tessarine" / "tessarine.conf");
  }
  std::string folder;
  if (IsAbsolute(place.xdgConfigHome)) {
    folder = place.xdgConfigHome;
  } else if (IsAbsolute(place.home)) {
    folder = std::string(place.home) + "/.config";
  } else {
    return {};
  }
  if (folder.back() != '/') folder += '/';
  return folder + "tessarine/tessarine.conf";
}

SettingsRead ReadSettingsFile(const std::string& path, std::vector<SettingLine>& lines, std::string& error) {
  // A device's name would reach the device (and wait on it) for the file.
  const std::string problem = os::NameProblem(path);
  if (!problem.empty()) {
    error = Problem(path, problem);
    return SettingsRead::Failed;
  }
  // Not blocking: a FIFO would otherwise hold the start until someone writes to it.
  const int fd = os::OpenForReading(path);
  if (fd < 0) {
    if (errno == ENOENT) return SettingsRead::Missing;
    const int why = errno;
    // Windows opens no folder as a file.
    if (os::KindOf(path) == os::Kind::Folder) {
      error = Problem(path, "is a folder, not a file");
    } else {
      error = Problem(path, std::string("cannot open it: ") + std::strerror(why));
    }
    return SettingsRead::Failed;
  }
  std::string text;
  const os::Kind kind = os::KindOf(path);
  bool readable = kind != os::Kind::Missing;
  if (kind == os::Kind::Folder) {
    error = Problem(path, "is a folder, not a file");
  } else if (kind == os::Kind::Other) {
    error = Problem(path, "is not a regular file (a FIFO, a device or a socket)");
  } else {
    char buffer[4096];
    for (;;) {
      const long n = os::Read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) readable = false;
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    if (!readable) error = Problem(path, std::string("cannot read it: ") + std::strerror(errno));
  }
  os::Close(fd);
  if (!error.empty()) return SettingsRead::Failed;
  // A byte order mark, which Windows' editors write at the start of UTF-8
  // ("UTF-8 with BOM"), is no part of the first line.
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());

  int number = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = Trimmed(std::string_view(text).substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::string at = "line " + std::to_string(number) + ": ";
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      error = Problem(path, at + "no \"=\" in " + Quoted(line) + " (each setting is key = value)");
      return SettingsRead::Failed;
    }
    SettingLine setting{std::string(Trimmed(line.substr(0, equals))), std::string(Trimmed(line.substr(equals + 1))),
                        number};
    if (setting.key.empty()) {
      error = Problem(path, at + "no key before \"=\"");
      return SettingsRead::Failed;
    }
    if (setting.value.empty()) {
      error = Problem(path, at + "the key " + Quoted(setting.key) + " has no value after \"=\"");
      return SettingsRead::Failed;
    }
    lines.push_back(std::move(setting));
  }
  return SettingsRead::Read;
}

std::string SettingsFileText(const std::vector<std::pair<std::string, std::string>>& settings,
                             std::string_view lineEnd) {
  std::string text = "# tessarine's settings, written by --save-config: one \"key = value\" a line, the keys";
  text.append(lineEnd).append("# being the long options' names without their dashes; flags take true or false.");
  text.append(lineEnd);
  for (const auto& [key, value] : settings) text.append(key).append(" = ").append(value).append(lineEnd);
  return text;
}

bool WriteSettingsFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& settings,
                       std::string& error) {
  namespace fs = std::filesystem;
  // A settings file that is a link (kept with the user's other dotfiles)
  // stays one: its target is rewritten.
  std::error_code failed;
  fs::path target = os::PathOf(path);
  if (fs::is_symlink(target, failed)) target = fs::weakly_canonical(target, failed);
  if (failed) target = os::PathOf(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!MakeFolders(folder, error)) {
    error = Problem(path, error);
    return false;
  }
  // Each system's own line ends: Notepad and the like show a Windows file's lines as written.
  const std::string text = SettingsFileText(settings, os::kWindowsPlaces ? "\r\n" : "\n");

  std::string temporary;
  const std::string name = os::Utf8(target.filename());
  const int fd = os::MakeUniqueFile(os::Utf8(folder / ("." + name + ".")), temporary);
  if (fd < 0) {
    error = Problem(path, "cannot write in " + os::Utf8(folder) + ": " + std::strerror(errno));
    return false;
  }
  // The new file keeps the old one's permissions; a first one is as a new file of the user's.
  const bool written = os::CopyPermissions(fd, os::Utf8(target)) &&
                       os::WriteAll(fd, text.data(), text.size()) == text.size() && os::Sync(fd);
  const int writeError = errno;
  if (!os::Close(fd) || !written || !os::Replace(temporary, os::Utf8(target))) {
    const int why = written ? errno : writeError;
    os::RemoveFile(temporary);
    error = Problem(path, std::string("cannot write it: ") + std::strerror(why));
    return false;
  }
  return true;
}

}  // namespace platform
