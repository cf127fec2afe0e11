#include "platform/host/startup/settings_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/host/quoted.h"
#include "platform/os/system.h"

namespace platform {
namespace {

constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trimmed(std::string_view text) {
  // Text of nothing but blanks gives an empty view. Otherwise " a b\r" has first 1 and last 3, so
  // 3 - 1 + 1 = 3 characters remain: "a b".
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
  // Goes from the outermost folder inwards, since os::MakeFolder makes one level at a time: for
  // a/b it tries a, then a/b. EEXIST counts as made.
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
  // The two getenv pointers are not copies: they point into the environment, so use the result
  // before anything changes those variables.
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
  // The folder begins with '/' here, so back() has a character to look at. /x and /x/ both lead to
  // /x/tessarine/tessarine.conf.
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

namespace {

// A link followed further than this is a loop.
constexpr int kMostLinks = 40;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of(os::kPathSeparators);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of(os::kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the settings go: the folder of the file (made when missing) and its
// name in it, past the links that are the user's own or root's (a settings
// file kept with the user's other dotfiles stays a link, its target
// rewritten). Another user's link is not followed, and another user's file
// is not replaced; `look` is what has the name.
bool FindTarget(const std::string& path, os::Folder& folder, std::string& name, os::Folder::Look& look,
                std::string& error) {
  std::string target = path;
  for (int links = 0;; ++links) {
    const std::filesystem::path at = os::PathOf(FolderOf(target));
    if (!MakeFolders(at, error)) return false;
    if (!folder.Open(os::Utf8(at))) {
      error = "cannot open the folder " + ShownPath(os::Utf8(at)) + ": " + std::strerror(errno);
      return false;
    }
    name = NameOf(target);
    if (!folder.LookAt(name, look)) {
      error = "cannot look at " + ShownPath(target) + ": " + std::strerror(errno);
      return false;
    }
    if (!look.exists) return true;
    if (look.link) {
      // The kernel's rule for links in shared folders, whatever the folder.
      if (look.others && !look.roots) {
        error = target == path ? std::string("is a link of another user's, which is not followed")
                               : ShownPath(target) + " is a link of another user's, which is not followed";
        return false;
      }
      std::string text;
      if (links == kMostLinks || !folder.ReadLink(name, text) || text.empty()) {
        error =
            "cannot follow the link " + ShownPath(target) + ": " + std::strerror(links == kMostLinks ? ELOOP : errno);
        return false;
      }
      target = std::strchr(os::kPathSeparators, text.front()) != nullptr ? text : folder.PathOf(text);
      continue;
    }
    if (!look.file) {
      error = target == path ? std::string("is not a regular file") : ShownPath(target) + " is not a regular file";
      return false;
    }
    if (look.others) {
      error = target == path ? std::string("is another user's file, which is not replaced")
                             : ShownPath(target) + " is another user's file, which is not replaced";
      return false;
    }
    return true;
  }
}

}  // namespace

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
  os::Folder folder;
  std::string name;
  os::Folder::Look look;
  if (!FindTarget(path, folder, name, look, error)) {
    error = Problem(path, error);
    return false;
  }
  // Each system's own line ends: Notepad and the like show a Windows file's lines as written.
  const std::string text = SettingsFileText(settings, os::kWindowsPlaces ? "\r\n" : "\n");

  // A new file of the program's own beside the target, private until it is
  // whole; then the old one's permissions (a first one's are a new file's of
  // the user's), and it replaces the old one in one step.
  std::string temporary;
  const int fd = folder.CreateUnique("." + name + ".", temporary);
  if (fd < 0) {
    error = Problem(path, "cannot write in " + ShownPath(folder.Path()) + ": " + std::strerror(errno));
    return false;
  }
  bool whole = os::SetPermissions(fd, look.exists ? look.permissions : 0644) &&
               os::WriteAll(fd, text.data(), text.size()) == text.size() && os::Sync(fd);
  int why = errno;
  if (!os::Close(fd) && whole) {
    whole = false;
    why = errno;
  }
  // What has the name is still what was looked at: no link nor another file put there meanwhile.
  os::Folder::Look now;
  std::string failure;
  if (!whole) {
    failure = std::string("cannot write it: ") + std::strerror(why);
  } else if (!folder.LookAt(name, now) || now.exists != look.exists || now.id != look.id || now.link != look.link) {
    failure = "it changed while it was written, and is left as it is";
  } else if (!folder.Move(temporary, folder, name, true)) {
    failure = std::string("cannot write it: ") + std::strerror(errno);
  }
  if (failure.empty()) return true;
  folder.Remove(temporary);
  error = Problem(path, failure);
  return false;
}

}  // namespace platform
