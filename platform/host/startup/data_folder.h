// Where the show's two files are read from: the folder the user names, else
// the first of the usual places that holds either file.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The places searched besides --data, as this run sees them. A null
// variable is one that is not set.
struct DataPlaces {
  const char* xdgDataHome = nullptr;
  const char* xdgDataDirs = nullptr;
  const char* home = nullptr;
  std::string installed;   // the data folder of the installation
  std::string buildTree;   // the source tree's assets; empty outside a build tree
  std::string executable;  // the program's own file, links resolved; empty when unknown
  std::string appData{};   // Windows: %APPDATA%, the user's roaming folder; empty when unset
  bool windows = false;    // Windows' places instead of the XDG ones
};

// This run's places: the environment, the program's own file, the
// installation, and the source tree's assets when the program runs from its
// build tree.
DataPlaces PlacesOfThisRun();

// The folders to search, in order: beside the program (../share/tessarine
// from its folder, then its folder), so that an installation under any
// prefix or moved whole finds its own files; the current folder, $XDG_DATA_HOME (or
// ~/.local/share), each of $XDG_DATA_DIRS (or /usr/local/share:/usr/share),
// each with "tessarine" added, then the installed and the build tree's
// folder. Empty and relative values are skipped, as the XDG rules say; a
// folder is listed once. On Windows: the program's folder, then
// %APPDATA%\tessarine, then the current folder.
std::vector<std::string> DataSearchOrder(const DataPlaces& places);

enum class FolderHolds { Nothing, DataFiles, Unreadable };
// What a folder holds for the show; for an unreadable one, why in `why`.
using FolderProbe = std::function<FolderHolds(const std::string& folder, std::string& why)>;
// The real file system: the folder holds sh.pcx or vortan_9.mod.
FolderHolds ProbeFolder(const std::string& folder, std::string& why);

struct DataFolder {
  std::string folder;              // where the show's file names are resolved
  bool found = false;              // the folder holds either file (or was named)
  std::vector<std::string> notes;  // one line each: folders skipped as unreadable
};

// One line for each of the show's files that `folder` does not hold, with
// what its absence means: without the module the show runs without music;
// without the picture it stops at the tunnel with its run-time error.
std::vector<std::string> MissingDataFiles(const std::string& folder);

// --data when given (it must be an existing folder, else nothing and the
// reason in `error`); else the first searched folder that holds either
// file; else the current folder, where the show then misses its files.
std::optional<DataFolder> ChooseDataFolder(const std::optional<std::string>& dataOption, const DataPlaces& places,
                                           const FolderProbe& probe, std::string& error);

}  // namespace platform
