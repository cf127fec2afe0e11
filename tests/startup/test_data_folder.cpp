// Where the show's files are looked for: the order of the places, what is
// skipped, --data, and what a folder holds (whole runs started away from the
// data are in test_data_folder_run.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/host/startup/data_folder.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::DataPlaces;
using platform::FolderHolds;

struct OrderCase {
  const char* name;
  DataPlaces places;
  std::vector<std::string> expected;
};

TEST(DataSearchOrder, FollowsTheXdgRulesThenTheInstallationThenTheBuildTree) {
  const OrderCase cases[] = {
      {"Defaults",
       {nullptr, nullptr, "/home/ann", "/usr/share/tessarine", "", ""},
       {".", "/home/ann/.local/share/tessarine", "/usr/local/share/tessarine", "/usr/share/tessarine"}},
      {"Set",
       {"/x/data", "/a:/b/", "/home/ann", "/opt/t/share/tessarine", "/src/assets", ""},
       {".", "/x/data/tessarine", "/a/tessarine", "/b/tessarine", "/opt/t/share/tessarine", "/src/assets"}},
      {"EmptyValuesAreUnset",
       {"", "", "/home/ann", "", "", ""},
       {".", "/home/ann/.local/share/tessarine", "/usr/local/share/tessarine", "/usr/share/tessarine"}},
      {"RelativeValuesAreSkipped",
       {"rel/data", "rel:/c::also/rel", "/home/ann", "", "", ""},
       {".", "/home/ann/.local/share/tessarine", "/c/tessarine"}},
      {"NoUsableHome", {nullptr, "/c", "relative-home", "", "", ""}, {".", "/c/tessarine"}},
      {"NoHome", {nullptr, "/c", nullptr, "", "", ""}, {".", "/c/tessarine"}},
      {"ListedOnce",
       {"/usr/share", "/usr/share:/usr/share", nullptr, "/usr/share/tessarine", "", ""},
       {".", "/usr/share/tessarine"}},
      // An installation under any prefix, or moved whole, finds its own data first.
      {"BesideTheProgramFirst",
       {nullptr, "/c", nullptr, "/usr/share/tessarine", "", "/opt/t/bin/tessarine"},
       {"/opt/t/share/tessarine", "/opt/t/bin", ".", "/c/tessarine", "/usr/share/tessarine"}},
      {"BesideTheProgramOnce",
       {nullptr, "/usr/share", nullptr, "", "", "/usr/bin/tessarine"},
       {"/usr/share/tessarine", "/usr/bin", "."}},
  };
  for (const OrderCase& c : cases) EXPECT_EQ(platform::DataSearchOrder(c.places), c.expected) << c.name;
}

TEST(DataSearchOrder, OnWindowsTheProgramsFolderThenAppDataThenTheCurrentFolder) {
  DataPlaces places{"/x/data", "/a", "/home/ann", "/usr/share/tessarine", "/src/assets", ""};
  places.windows = true;
  places.executable = "C:\\Games\\tessarine\\tessarine.exe";
  places.appData = "C:\\Users\\ann\\AppData\\Roaming";
  const std::vector<std::string> ofBoth{"C:\\Games\\tessarine", "C:\\Users\\ann\\AppData\\Roaming\\tessarine", "."};
  EXPECT_EQ(platform::DataSearchOrder(places), ofBoth);
  // Relative or unset values are skipped, as on Linux.
  places.executable = "tessarine.exe";
  places.appData = "";
  EXPECT_EQ(platform::DataSearchOrder(places), std::vector<std::string>{"."});
}

// A file system of folders and what they hold; anything else holds nothing.
platform::FolderProbe FakeFolders(std::map<std::string, FolderHolds> folders) {
  return [folders](const std::string& folder, std::string& why) {
    const auto found = folders.find(folder);
    if (found == folders.end()) return FolderHolds::Nothing;
    if (found->second == FolderHolds::Unreadable) why = "Permission denied";
    return found->second;
  };
}

struct ChoiceCase {
  const char* name;
  std::map<std::string, FolderHolds> folders;
  std::string folder;
  bool found;
  std::vector<std::string> notes;
};

TEST(ChooseDataFolder, TakesTheFirstFolderThatHoldsEitherFile) {
  const DataPlaces places{"/home/ann/data", "/a:/b", "/home/ann", "/usr/share/tessarine", "/src/assets", ""};
  const ChoiceCase cases[] = {
      {"CurrentFolderFirst", {{".", FolderHolds::DataFiles}, {"/a/tessarine", FolderHolds::DataFiles}}, ".", true, {}},
      {"UserDataBeforeSystemData",
       {{"/home/ann/data/tessarine", FolderHolds::DataFiles}, {"/a/tessarine", FolderHolds::DataFiles}},
       "/home/ann/data/tessarine",
       true,
       {}},
      {"SecondSystemFolder", {{"/b/tessarine", FolderHolds::DataFiles}}, "/b/tessarine", true, {}},
      {"Installed", {{"/usr/share/tessarine", FolderHolds::DataFiles}}, "/usr/share/tessarine", true, {}},
      {"BuildTreeLast", {{"/src/assets", FolderHolds::DataFiles}}, "/src/assets", true, {}},
      {"UnreadableIsSkippedWithANote",
       {{"/home/ann/data/tessarine", FolderHolds::Unreadable}, {"/b/tessarine", FolderHolds::DataFiles}},
       "/b/tessarine",
       true,
       {"skipped the data folder /home/ann/data/tessarine: Permission denied"}},
      {"NothingAnywhere",
       {{"/a/tessarine", FolderHolds::Unreadable}},
       ".",
       false,
       {"skipped the data folder /a/tessarine: Permission denied"}},
  };
  for (const ChoiceCase& c : cases) {
    std::string error;
    const auto chosen = platform::ChooseDataFolder(std::nullopt, places, FakeFolders(c.folders), error);
    ASSERT_TRUE(chosen) << c.name << ": " << error;
    EXPECT_EQ(chosen->folder, c.folder) << c.name;
    EXPECT_EQ(chosen->found, c.found) << c.name;
    EXPECT_EQ(chosen->notes, c.notes) << c.name;
  }
}

TEST(ChooseDataFolder, DataOptionMustBeAnExistingFolder) {
  const fs::path dir = testing_support::MakeTempDir("data-option");
  std::ofstream(dir / "file") << "x";
  const auto nothingSearched = FakeFolders({{".", FolderHolds::DataFiles}});
  std::string error;
  // An existing folder is taken even when it holds neither file: the show then misses them.
  const auto named = platform::ChooseDataFolder(dir.string(), DataPlaces{}, nothingSearched, error);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->folder, dir.string());
  EXPECT_TRUE(named->notes.empty());
  for (const std::string& bad : {(dir / "none").string(), (dir / "file").string(), std::string()}) {
    error.clear();
    EXPECT_FALSE(platform::ChooseDataFolder(bad, DataPlaces{}, nothingSearched, error)) << bad;
    EXPECT_NE(error.find("\"" + bad + "\""), std::string::npos) << error;
  }
  fs::remove_all(dir);
}

TEST(ProbeFolder, SeesEitherFileAndNothingElse) {
  const fs::path dir = testing_support::MakeTempDir("probe");
  for (const char* name : {"picture", "module", "empty", "other", "decoy"}) fs::create_directory(dir / name);
  std::ofstream(dir / "picture" / "sh.pcx") << "x";
  std::ofstream(dir / "module" / "vortan_9.mod") << "x";
  std::ofstream(dir / "other" / "readme") << "x";
  fs::create_directory(dir / "decoy" / "sh.pcx");  // a folder of that name is no picture
  const std::pair<const char*, FolderHolds> cases[] = {
      {"picture", FolderHolds::DataFiles},     {"module", FolderHolds::DataFiles}, {"empty", FolderHolds::Nothing},
      {"other", FolderHolds::Nothing},         {"decoy", FolderHolds::Nothing},    {"missing", FolderHolds::Nothing},
      {"picture/sh.pcx", FolderHolds::Nothing}};
  for (const auto& [name, expected] : cases) {
    std::string why;
    EXPECT_EQ(platform::ProbeFolder((dir / name).string(), why), expected) << name;
  }
  fs::remove_all(dir);
}

// Each of the show's files a folder lacks is one line naming it and the
// folder, with what the show does without it; a folder in a file's place is
// no missing file (the show's own error names it).
TEST(MissingDataFiles, NamesEachFileTheFolderLacks) {
  const fs::path dir = testing_support::MakeTempDir("missing");
  for (const char* name : {"both", "picture", "module", "none", "decoy"}) fs::create_directory(dir / name);
  for (const char* name :
       {"both/sh.pcx", "both/vortan_9.mod", "picture/sh.pcx", "module/vortan_9.mod", "decoy/vortan_9.mod"})
    std::ofstream(dir / name) << "x";
  fs::create_directory(dir / "decoy" / "sh.pcx");
  const auto picture = [&](const char* folder) {
    return "sh.pcx is missing from the data folder " + (dir / folder).string() +
           ": the show stops at the tunnel (run-time error 2)";
  };
  const auto module = [&](const char* folder) {
    return "vortan_9.mod is missing from the data folder " + (dir / folder).string() + ": the show runs without music";
  };
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"both", {}},
      {"picture", {module("picture")}},
      {"module", {picture("module")}},
      {"none", {picture("none"), module("none")}},
      {"decoy", {}},
  };
  for (const auto& [folder, lines] : cases) EXPECT_EQ(platform::MissingDataFiles((dir / folder).string()), lines);
  fs::remove_all(dir);
}

}  // namespace
