#include "platform/host/startup/data_folder.h"

#include <algorithm>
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

// The show's files, and what the show does without each.
constexpr struct {
  const char* name;
  const char* without;
} kDataFiles[] = {
    {"sh.pcx", "the show stops at the tunnel (run-time error 2)"},
    {"vortan_9.mod", "the show runs without music"},
};

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string Joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path.append(name);
}

#if defined(TESSARINE_BUILD_TREE) && defined(TESSARINE_SOURCE_ASSETS)
// The program's own folder when it runs where it was built.
bool RunsFromBuildTree(const std::string& executable, const char* buildDir) {
  if (executable.empty()) return false;
  std::error_code error;
  // Compares the folders themselves, not their spelling, so a path through a link still matches.
  // With an error code given, a missing build folder yields false instead of an exception.
  return std::filesystem::equivalent(os::PathOf(executable).parent_path(), buildDir, error) && !error;
}
#endif

}  // namespace

DataPlaces PlacesOfThisRun() {
  DataPlaces places;
  // getenv's pointers are kept, not copied, so the result must be used before the environment
  // changes.
  places.xdgDataHome = std::getenv("XDG_DATA_HOME");
  places.xdgDataDirs = std::getenv("XDG_DATA_DIRS");
  places.home = std::getenv("HOME");
  places.executable = os::OwnExecutable();
  places.appData = os::Environment("APPDATA");
  places.windows = os::kWindowsPlaces;
#ifdef TESSARINE_INSTALLED_DATA
  places.installed = TESSARINE_INSTALLED_DATA;
#endif
#if defined(TESSARINE_BUILD_TREE) && defined(TESSARINE_SOURCE_ASSETS)
  if (RunsFromBuildTree(places.executable, TESSARINE_BUILD_TREE)) places.buildTree = TESSARINE_SOURCE_ASSETS;
#endif
  return places;
}

std::vector<std::string> DataSearchOrder(const DataPlaces& places) {
  std::vector<std::string> order;
  const auto add = [&order](const std::string& folder) {
    if (!folder.empty() && std::find(order.begin(), order.end(), folder) == order.end()) order.push_back(folder);
  };
  if (places.windows) {
    // Absolute Windows paths only: a drive's or a share's.
    const auto absolute = [](const std::string& path) {
      return path.size() > 2 && ((path[1] == ':' && (path[2] == '\\' || path[2] == '/')) || path.rfind("\\\\", 0) == 0);
    };
    // Plain text, so that the order is the same wherever it is worked out.
    if (absolute(places.executable)) add(places.executable.substr(0, places.executable.find_last_of("/\\")));
    if (absolute(places.appData)) {
      const bool ends = places.appData.back() == '\\' || places.appData.back() == '/';
      add(places.appData + (ends ? "" : "\\") + "tessarine");
    }
    add(".");
    return order;
  }
  if (!places.executable.empty() && places.executable.front() == '/') {
    // Generic ('/') form, so that the order is the same wherever it is worked out.
    const std::filesystem::path folder = std::filesystem::path(places.executable).parent_path();
    add((folder / "../share/tessarine").lexically_normal().generic_string());
    add(folder.generic_string());
  }
  add(".");
  // Unset, empty or relative: the default, as for an unset variable.
  if (IsAbsolute(places.xdgDataHome)) {
    add(Joined(places.xdgDataHome, "tessarine"));
  } else if (IsAbsolute(places.home)) {
    add(Joined(Joined(places.home, ".local/share"), "tessarine"));
  }
  const std::string_view dirs = places.xdgDataDirs != nullptr && places.xdgDataDirs[0] != '\0'
                                    ? std::string_view(places.xdgDataDirs)
                                    : std::string_view("/usr/local/share:/usr/share");
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::string_view dir = dirs.substr(start, colon - start);
    if (!dir.empty() && dir.front() == '/') add(Joined(dir, "tessarine"));
    start = colon + 1;
  }
  add(places.installed);
  add(places.buildTree);
  return order;
}

FolderHolds ProbeFolder(const std::string& folder, std::string& why) {
  if (os::KindOf(folder) != os::Kind::Folder) return FolderHolds::Nothing;
  if (!os::CanReadFolder(folder)) {
    why = std::strerror(errno);
    return FolderHolds::Unreadable;
  }
  for (const auto& file : kDataFiles) {
    const os::Kind kind = os::KindOf(Joined(folder, file.name));
    if (kind != os::Kind::Missing && kind != os::Kind::Folder) return FolderHolds::DataFiles;
  }
  return FolderHolds::Nothing;
}

std::vector<std::string> MissingDataFiles(const std::string& folder) {
  std::vector<std::string> lines;
  for (const auto& file : kDataFiles) {
    if (os::KindOf(Joined(folder, file.name)) == os::Kind::Missing && errno == ENOENT)
      lines.push_back(std::string(file.name) + " is missing from the data folder " + ShownPath(folder) + ": " +
                      file.without);
  }
  return lines;
}

std::optional<DataFolder> ChooseDataFolder(const std::optional<std::string>& dataOption, const DataPlaces& places,
                                           const FolderProbe& probe, std::string& error) {
  DataFolder chosen;
  if (dataOption) {
    const os::Kind kind = os::KindOf(*dataOption);
    if (kind == os::Kind::Missing) {
      error = "cannot use the data folder " + Quoted(*dataOption, kShownPathCharacters) + ": " + std::strerror(errno);
      return std::nullopt;
    }
    if (kind != os::Kind::Folder) {
      error = "cannot use the data folder " + Quoted(*dataOption, kShownPathCharacters) + ": " + std::strerror(ENOTDIR);
      return std::nullopt;
    }
    if (!os::CanReadFolder(*dataOption)) {
      error = "cannot use the data folder " + Quoted(*dataOption, kShownPathCharacters) + ": " + std::strerror(errno);
      return std::nullopt;
    }
    chosen.folder = *dataOption;
    chosen.found = true;
    return chosen;
  }
  for (const std::string& folder : DataSearchOrder(places)) {
    std::string why;
    switch (probe(folder, why)) {
      case FolderHolds::DataFiles:
        chosen.folder = folder;
        chosen.found = true;
        return chosen;
      case FolderHolds::Unreadable:
        chosen.notes.push_back("skipped the data folder " + ShownPath(folder) + ": " + why);
        break;
      case FolderHolds::Nothing: break;
    }
  }
  chosen.folder.assign(1, '.');  // not = ".": a -Wrestrict false alarm of GCC 12 at -O3
  return chosen;
}

}  // namespace platform
