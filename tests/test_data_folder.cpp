// Where the show's files are looked for: the order of the places, what is
// skipped, --data, and whole runs started away from the data.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/host/startup/data_folder.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using platform::DataPlaces;
using platform::FolderHolds;

// Tests the search for the data folder at three depths: the ordered list of places computed from
// plain values, the choice among those places over a fake file system, and whole runs of the
// program in temporary folders. The first two go through tables of cases, each checked with its
// name in the failure text. The run fixture builds a tree where the two data files lie under
// "system/tessarine" alone; a test then changes the tree, starts the program from an empty folder
// and reads from its messages and exit status which folder was taken. The temporary folders are
// removed at the end.
struct OrderCase {
  const char* name;
  // Filled by position: the user's XDG data folder, the colon-separated XDG system folders, the
  // home folder, the installed data, the source tree's assets and the path of the program. A null
  // pointer among the first three stands for a variable that is not set.
  DataPlaces places;
  // The complete list in order, so a surplus, repeated or misplaced folder fails as much as an
  // absent one.
  std::vector<std::string> expected;
};

// In "Set", "/a:/b/" becomes /a/tessarine and /b/tessarine, with the trailing slash not doubled.
// In "RelativeValuesAreSkipped" the relative user folder gives way to the one under the home
// folder, and of the list's entries just /c survives. A folder reached twice keeps its first
// position: /usr/bin/tessarine already yields /usr/share/tessarine, so the same folder from the
// XDG list is dropped.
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
  // The XDG, installation and source tree values are filled in as well, yet none of them may show
  // up in the list once the windows flag is set.
  DataPlaces places{"/x/data", "/a", "/home/ann", "/usr/share/tessarine", "/src/assets", ""};
  places.windows = true;
  places.executable = "C:\\Games\\tessarine\\tessarine.exe";
  places.appData = "C:\\Users\\ann\\AppData\\Roaming";
  const std::vector<std::string> ofBoth{"C:\\Games\\tessarine", "C:\\Users\\ann\\AppData\\Roaming\\tessarine", "."};
  EXPECT_EQ(platform::DataSearchOrder(places), ofBoth);
  // Relative or unset values are skipped, as on Linux.
  places.executable = "tessarine.exe";
  places.appData = "";
  // A bare file name gives no folder to look in, so with both other places gone the current folder
  // is all that remains.
  EXPECT_EQ(platform::DataSearchOrder(places), std::vector<std::string>{"."});
}

// A file system of folders and what they hold; anything else holds nothing.
platform::FolderProbe FakeFolders(std::map<std::string, FolderHolds> folders) {
  // The map is captured by copy, so the probe stays valid after the caller's table entry or
  // temporary is gone. The reason is written for an unreadable folder alone and comes back in the
  // note about skipping it.
  return [folders](const std::string& folder, std::string& why) {
    const auto found = folders.find(folder);
    if (found == folders.end()) return FolderHolds::Nothing;
    if (found->second == FolderHolds::Unreadable) why = "Permission denied";
    return found->second;
  };
}

struct ChoiceCase {
  const char* name;
  // Folders not named here are probed as holding nothing.
  std::map<std::string, FolderHolds> folders;
  std::string folder;
  // False when no place held a data file; the folder is then the current one.
  bool found;
  // One note for each unreadable folder passed over, in full and in search order.
  std::vector<std::string> notes;
};

TEST(ChooseDataFolder, TakesTheFirstFolderThatHoldsEitherFile) {
  // These values give the order ".", /home/ann/data/tessarine, /a/tessarine, /b/tessarine,
  // /usr/share/tessarine, /src/assets. The cases place data along that list, so each expected
  // folder is the first one on it that holds some.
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
    // Finding nothing is still a result and not an error, so this must hold for "NothingAnywhere"
    // too. It is fatal because the result is dereferenced below.
    ASSERT_TRUE(chosen) << c.name << ": " << error;
    EXPECT_EQ(chosen->folder, c.folder) << c.name;
    EXPECT_EQ(chosen->found, c.found) << c.name;
    EXPECT_EQ(chosen->notes, c.notes) << c.name;
  }
}

TEST(ChooseDataFolder, DataOptionMustBeAnExistingFolder) {
  const fs::path dir = testing_support::MakeTempDir("data-option");
  std::ofstream(dir / "file") << "x";
  // The current folder claims to hold data, so a bad --data value that fell back to the search
  // would succeed and be noticed.
  const auto nothingSearched = FakeFolders({{".", FolderHolds::DataFiles}});
  std::string error;
  // An existing folder is taken even when it holds neither file: the show then misses them.
  const auto named = platform::ChooseDataFolder(dir.string(), DataPlaces{}, nothingSearched, error);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->folder, dir.string());
  EXPECT_TRUE(named->notes.empty());
  for (const std::string& bad : {(dir / "none").string(), (dir / "file").string(), std::string()}) {
    // Cleared so that the message for the previous value cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(platform::ChooseDataFolder(bad, DataPlaces{}, nothingSearched, error)) << bad;
    EXPECT_NE(error.find("\"" + bad + "\""), std::string::npos) << error;
  }
  fs::remove_all(dir);
}

TEST(ProbeFolder, SeesEitherFileAndNothingElse) {
  const fs::path dir = testing_support::MakeTempDir("probe");
  // "missing" is not among these, so its case below probes a path that does not exist.
  for (const char* name : {"picture", "module", "empty", "other", "decoy"}) fs::create_directory(dir / name);
  // One byte is enough: the probe goes by the name of a regular file and does not judge its
  // contents.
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

// Whole runs started in an empty folder of their own, with the data elsewhere.
class DataSearchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing_support::MakeTempDir("search");
    // Parents come before their children, since create_directory makes a single level.
    for (const char* name : {"start", "home", "home/tessarine", "system", "system/tessarine"}) {
      fs::create_directory(root_ / name);
    }
    // The unprivileged run must reach every folder but the one made unreadable.
    fs::permissions(root_, fs::perms::all);
    // "home/tessarine" is left out: it is the folder a test may make unreadable.
    for (const char* name : {"start", "home", "system", "system/tessarine"})
      fs::permissions(root_ / name, fs::perms::all);
    for (const char* name : {"sh.pcx", "vortan_9.mod"}) {
      fs::copy_file(fs::path(TESSARINE_ASSETS) / name, root_ / "system/tessarine" / name);
    }
  }
  void TearDown() override {
    // A test may have taken away all permissions, and remove_all could then not list the folder.
    // This call throws if the folder is gone, so tests must leave "home/tessarine" in place.
    fs::permissions(root_ / "home/tessarine", fs::perms::owner_all);
    fs::remove_all(root_);
  }
  // Started in the empty folder "start", unprivileged if asked, by the given copy of the program (else the one built
  // here).
  testing_support::RunPlace Start(bool unprivileged = false, const fs::path& binary = {}) const {
    testing_support::RunPlace place;
    // The working folder holds no data, so the search's "." entry cannot match.
    place.folder = root_ / "start";
    place.unprivileged = unprivileged;
    place.binary = binary;
    return place;
  }
  // A copy of the program outside its build tree, where any user may run it.
  fs::path CopyOfProgram() const {
    fs::create_directories(root_ / "bin");
    fs::permissions(root_ / "bin", fs::perms::all);
    // Overwriting lets a test call this more than once. The places beside this copy,
    // "share/tessarine" and "bin" under the root, hold no data files, so the search goes on to the
    // later ones.
    fs::copy_file(TESSARINE_BINARY, root_ / "bin/tessarine", fs::copy_options::overwrite_existing);
    return root_ / "bin/tessarine";
  }
  std::vector<std::string> Environment() const {
    // Naming the system folders replaces the default /usr/local/share and /usr/share. The
    // installed data folder is still searched, which is why some tests skip when it exists.
    return {"HOME=" + (root_ / "home").string(), "XDG_DATA_HOME=" + (root_ / "home").string(),
            "XDG_DATA_DIRS=" + (root_ / "system").string()};
  }
  fs::path root_;
};

TEST_F(DataSearchRun, UnreadableFolderIsSkippedWithANoteAndTheNextOneTaken) {
  // With this picture the folder would win the search if it could be read. It must be written
  // before the permissions go.
  std::ofstream(root_ / "home/tessarine/sh.pcx") << "x";
  fs::permissions(root_ / "home/tessarine", fs::perms::none);
  // Permissions do not hold back root, so the program runs unprivileged even when the tests do
  // not.
  const auto run = testing_support::RunTessarine({"--headless", "--verbose", "--keys", "Esc"}, Environment(),
                                                 Start(true, CopyOfProgram()));
  EXPECT_EQ(run.status, 0) << run.err;
  // The match ends at the colon, leaving the wording of the reason open.
  EXPECT_NE(run.err.find("tessarine: skipped the data folder " + (root_ / "home/tessarine").string() + ": "),
            std::string::npos)
      << run.err;
  // The newline pins the end of the path, so a longer path with the same beginning does not match.
  EXPECT_NE(run.err.find("tessarine: data folder " + (root_ / "system/tessarine").string() + "\n"), std::string::npos)
      << run.err;
  // The module was found there: the device menu came, and Esc left it.
  EXPECT_NE(run.out.find("left"), std::string::npos) << run.out;
}

// A tree installed under any prefix, or moved whole, takes its own data
// before the XDG folders' (here "system" holds them too).
TEST_F(DataSearchRun, MovedInstallationFindsTheDataBesideItsProgram) {
  // The program at "bin/tessarine" under this prefix leads the search to "share/tessarine" under
  // the same prefix, ahead of "system/tessarine", which also holds both files.
  const fs::path prefix = root_ / "moved/prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share/tessarine");
  for (const char* name : {"sh.pcx", "vortan_9.mod"}) {
    fs::copy_file(fs::path(TESSARINE_ASSETS) / name, prefix / "share/tessarine" / name);
  }
  fs::copy_file(TESSARINE_BINARY, prefix / "bin/tessarine");
  const auto run = testing_support::RunTessarine({"--headless", "--verbose", "--keys", "Esc"}, Environment(),
                                                 Start(false, prefix / "bin/tessarine"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("tessarine: data folder " + (prefix / "share/tessarine").string() + "\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("left"), std::string::npos) << run.out;
}

TEST_F(DataSearchRun, RelativeCapturePathIsWhereTheUserStands) {
  // Both paths are relative to "start", so --data names the fixture's system folder and the
  // capture belongs in "start/capture".
  const auto run = testing_support::RunTessarine(
      {"--headless", "--data", "../system/tessarine", "--keys", "Esc", "--capture", "capture"}, Environment(), Start());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(root_ / "start/capture/frames.csv"));
  // A capture path resolved against the data folder would end up here.
  EXPECT_FALSE(fs::exists(root_ / "system/tessarine/capture"));
}

TEST_F(DataSearchRun, BuildTreeProgramFallsBackToTheSourceTreesAssets) {
  // The installed folder comes before the source tree's assets in the search, so data there would
  // be taken instead.
  if (fs::exists(TESSARINE_INSTALLED_DATA)) GTEST_SKIP() << TESSARINE_INSTALLED_DATA << " is installed and comes first";
  // Leaves both XDG places without data; "home/tessarine" is empty from the start.
  fs::remove_all(root_ / "system/tessarine");
  const auto run = testing_support::RunTessarine({"--headless", "--verbose", "--keys", "Esc"}, Environment(), Start());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(std::string("tessarine: data folder ") + TESSARINE_ASSETS + "\n"), std::string::npos)
      << run.err;
}

TEST_F(DataSearchRun, NoDataAnywhereIsSaidAndTheShowMissesItsFiles) {
  if (fs::exists(TESSARINE_INSTALLED_DATA)) GTEST_SKIP() << TESSARINE_INSTALLED_DATA << " is installed";
  fs::remove_all(root_ / "system/tessarine");
  // A copy of the program outside its build tree does not fall back to the source tree.
  const auto run = testing_support::RunTessarine({"--headless"}, Environment(), Start(false, CopyOfProgram()));
  // The show's own ending without its picture, as before.
  EXPECT_EQ(run.status, 2) << run.err;
  // The show's own error goes to standard output, while the host's account of the search goes to
  // standard error, here without --verbose.
  EXPECT_NE(run.out.find("Runtime error 002"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("no folder of the search holds sh.pcx or vortan_9.mod"), std::string::npos) << run.err;
}

TEST(DataOptionRun, MissingOrNotAFolderIsStatus64WithThePath) {
  const fs::path dir = testing_support::MakeTempDir("data-run");
  std::ofstream(dir / "file") << "x";
  for (const fs::path& bad : {dir / "none", dir / "file"}) {
    const auto run = testing_support::RunTessarine({"--headless", "--data", bad.string()});
    EXPECT_EQ(run.status, 64) << bad;
    EXPECT_NE(run.err.find("\"" + bad.string() + "\""), std::string::npos) << run.err;
    // Empty output shows that the run ended before the show printed anything.
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  fs::remove_all(dir);
}

TEST(DataOptionRun, HelpListsTheSearchInItsOrder) {
  const auto run = testing_support::RunTessarine({"--help"});
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> order = {"--data DIR",
                                          "../share/tessarine from the program's own folder",
                                          "the current folder",
                                          "$XDG_DATA_HOME/tessarine",
                                          "$XDG_DATA_DIRS",
                                          TESSARINE_INSTALLED_DATA,
                                          "assets/"};
  // Each text is looked for after the end of the one before, so a list in another order fails, and
  // mentions ahead of "--data DIR" do not count.
  size_t at = 0;
  for (const std::string& place : order) {
    const size_t found = run.out.find(place, at);
    // Fatal, because adding a length to npos wraps round: a missing "--data DIR", 10 characters
    // long, would set the next start to 9.
    ASSERT_NE(found, std::string::npos) << place << " after " << at << " in\n" << run.out;
    at = found + place.size();
  }
}

}  // namespace
