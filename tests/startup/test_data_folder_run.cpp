// Whole runs started away from the data: what they find, skip and say.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

// Whole runs started in an empty folder of their own, with the data elsewhere.
class DataSearchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing_support::MakeTempDir("search");
    for (const char* name : {"start", "home", "home/tessarine", "system", "system/tessarine"}) {
      fs::create_directory(root_ / name);
    }
    // The unprivileged run must reach every folder but the one made unreadable.
    fs::permissions(root_, fs::perms::all);
    for (const char* name : {"start", "home", "system", "system/tessarine"})
      fs::permissions(root_ / name, fs::perms::all);
    for (const char* name : {"sh.pcx", "vortan_9.mod"}) {
      fs::copy_file(fs::path(TESSARINE_ASSETS) / name, root_ / "system/tessarine" / name);
    }
  }
  void TearDown() override {
    fs::permissions(root_ / "home/tessarine", fs::perms::owner_all);
    fs::remove_all(root_);
  }
  // Started in the empty folder "start", unprivileged if asked, by the given copy of the program (else the one built
  // here).
  testing_support::RunPlace Start(bool unprivileged = false, const fs::path& binary = {}) const {
    testing_support::RunPlace place;
    place.folder = root_ / "start";
    place.unprivileged = unprivileged;
    place.binary = binary;
    return place;
  }
  // A copy of the program outside its build tree, where any user may run it.
  fs::path CopyOfProgram() const {
    fs::create_directories(root_ / "bin");
    fs::permissions(root_ / "bin", fs::perms::all);
    fs::copy_file(TESSARINE_BINARY, root_ / "bin/tessarine", fs::copy_options::overwrite_existing);
    return root_ / "bin/tessarine";
  }
  std::vector<std::string> Environment() const {
    return {"HOME=" + (root_ / "home").string(), "XDG_DATA_HOME=" + (root_ / "home").string(),
            "XDG_DATA_DIRS=" + (root_ / "system").string()};
  }
  fs::path root_;
};

TEST_F(DataSearchRun, UnreadableFolderIsSkippedWithANoteAndTheNextOneTaken) {
  std::ofstream(root_ / "home/tessarine/sh.pcx") << "x";
  fs::permissions(root_ / "home/tessarine", fs::perms::none);
  const auto run = testing_support::RunTessarine({"--headless", "--verbose", "--keys", "Esc"}, Environment(),
                                                 Start(true, CopyOfProgram()));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("tessarine: skipped the data folder " + (root_ / "home/tessarine").string() + ": "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("tessarine: data folder " + (root_ / "system/tessarine").string() + "\n"), std::string::npos)
      << run.err;
  // The module was found there: the device menu came, and Esc left it.
  EXPECT_NE(run.out.find("left"), std::string::npos) << run.out;
}

// A tree installed under any prefix, or moved whole, takes its own data
// before the XDG folders' (here "system" holds them too).
TEST_F(DataSearchRun, MovedInstallationFindsTheDataBesideItsProgram) {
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
  const auto run = testing_support::RunTessarine(
      {"--headless", "--data", "../system/tessarine", "--keys", "Esc", "--capture", "capture"}, Environment(), Start());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(root_ / "start/capture/frames.csv"));
  EXPECT_FALSE(fs::exists(root_ / "system/tessarine/capture"));
}

TEST_F(DataSearchRun, BuildTreeProgramFallsBackToTheSourceTreesAssets) {
  if (fs::exists(TESSARINE_INSTALLED_DATA)) GTEST_SKIP() << TESSARINE_INSTALLED_DATA << " is installed and comes first";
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
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  fs::remove_all(dir);
}

// A data folder without one of the show's files: a line names the file and
// the folder at the start. Without the picture the show still ends with its
// own run-time error and status; without the module it runs without music.
TEST(DataOptionRun, AMissingFileIsNamedWithItsFolder) {
  const struct {
    const char* present;  // the one file the folder holds, or none
    int status;
    std::vector<std::string> err;  // "@" stands for the folder
  } cases[] = {
      {"vortan_9.mod",
       2,
       {"tessarine: sh.pcx is missing from the data folder @: the show stops at the tunnel (run-time error 2)",
        "Runtime error 002 at "}},
      {"sh.pcx", 0, {"tessarine: vortan_9.mod is missing from the data folder @: the show runs without music"}},
      {nullptr,
       2,
       {"tessarine: sh.pcx is missing from the data folder @: the show stops at the tunnel (run-time error 2)",
        "tessarine: vortan_9.mod is missing from the data folder @: the show runs without music",
        "Runtime error 002 at "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.present != nullptr ? c.present : "neither");
    const fs::path dir = testing_support::MakeTempDir("data-missing");
    if (c.present != nullptr) fs::copy_file(fs::path(TESSARINE_ASSETS) / c.present, dir / c.present);
    const auto run = testing_support::RunTessarine({"--headless", "--data", dir.string(), "--keys", "2"});
    EXPECT_EQ(run.status, c.status) << run.err;
    std::vector<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), c.err.size()) << run.err;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string want = c.err[i];
      if (const size_t at = want.find('@'); at != std::string::npos) want.replace(at, 1, dir.string());
      EXPECT_EQ(lines[i].substr(0, want.size()), want) << run.err;
    }
    fs::remove_all(dir);
  }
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
  size_t at = 0;
  for (const std::string& place : order) {
    const size_t found = run.out.find(place, at);
    ASSERT_NE(found, std::string::npos) << place << " after " << at << " in\n" << run.out;
    at = found + place.size();
  }
}

}  // namespace
