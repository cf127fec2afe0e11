// The settings file on Linux: a FIFO and an unreadable file refused,
// --save-config writing it whole with its folders' permissions and through
// a link, and the whole program saving and reading it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "settings_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST_F(Settings, FolderFifoAndUnreadableFileAreRefused) {
  fs::create_directories(file_);
  EXPECT_EQ(Refusal(""), "settings file " + file_.string() + ": is a folder, not a file");
  fs::remove(file_);
  ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
  OptionError error;
  EXPECT_FALSE(Parse({}, error));  // at once: a FIFO with no writer does not hold the start
  EXPECT_EQ(error.message,
            "settings file " + file_.string() + ": is not a regular file (a FIFO, a device or a socket)");
  fs::remove(file_);
  // The permission is not the root's to test: it reads everything.
  if (geteuid() != 0) {
    Write("scale = integer\n");
    fs::permissions(file_, fs::perms::none);
    EXPECT_EQ(Refusal("", {}).rfind("settings file " + file_.string() + ": cannot open it: ", 0), 0u);
  }
}

// The settings in force, the command line's over the file's, in the table's
// order; a data folder written whole; the errands of one run left out.
TEST_F(Settings, SaveWritesTheSettingsInForceAndReadsBackTheSame) {
  Write("scale = integer\nfullscreen = true\nheap = 300000\n");
  OptionError error;
  const std::optional<CommandLine> parsed =
      Parse({"--save-config", "--scale=nearest", "--data=assets", "--no-sound", "--device", "blaster-16", "--verbose"},
            error);
  ASSERT_TRUE(parsed) << error.message;
  const std::string data = (fs::current_path() / "assets").string();
  const std::vector<std::pair<std::string, std::string>> expected = {{"fullscreen", "true"}, {"scale", "nearest"},
                                                                     {"data", data},         {"device", "blaster-16"},
                                                                     {"no-sound", "true"},   {"heap", "300000"}};
  EXPECT_EQ(parsed->settings, expected);

  fs::remove_all(config_);
  std::string why;
  ASSERT_TRUE(WriteSettingsFile(file_.string(), parsed->settings, why)) << why;
  EXPECT_EQ(fs::status(config_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(file_.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  // Nothing but the file is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1);
  std::vector<SettingLine> lines;
  ASSERT_EQ(ReadSettingsFile(file_.string(), lines, why), SettingsRead::Read) << why;
  std::vector<std::pair<std::string, std::string>> read;
  for (const SettingLine& line : lines) read.emplace_back(line.key, line.value);
  EXPECT_EQ(read, expected);
  const std::optional<CommandLine> again = Parse({}, error);
  ASSERT_TRUE(again) << error.message;
  EXPECT_EQ(again->settings, expected);
}

TEST_F(Settings, SaveKeepsTheFilesPermissionsAndWritesThroughALink) {
  const fs::path kept = root_ / "dotfiles/tessarine.conf";
  fs::create_directories(kept.parent_path());
  std::ofstream(kept) << "scale = integer\n";
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(file_.parent_path());
  fs::create_symlink(kept, file_);
  std::string why;
  ASSERT_TRUE(WriteSettingsFile(file_.string(), {{"scale", "nearest"}}, why)) << why;
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::vector<SettingLine> lines;
  ASSERT_EQ(ReadSettingsFile(kept.string(), lines, why), SettingsRead::Read) << why;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].value, "nearest");
}

// The whole program: --save-config says where and ends; a bad file is
// status 64 in one line and the show does not start.
TEST_F(Settings, ProgramSavesThenReadsAndRefusesABadFile) {
  const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + config_.string()};
  auto run = testing_support::RunTessarine({"--save-config", "--scale", "integer", "--headless"}, environment);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "tessarine: settings written to " + file_.string() + "\n");
  EXPECT_NE(testing_support::ReadWholeFile(file_).find("\nscale = integer\n"), std::string::npos);
  EXPECT_EQ(testing_support::ReadWholeFile(file_).find("headless"), std::string::npos);

  Write("scale = integer\nwobble = 3\n");
  run = testing_support::RunTessarine({"--headless", "--keys", "Esc"}, environment);
  EXPECT_EQ(run.status, 64);
  EXPECT_EQ(run.err, "tessarine: settings file " + file_.string() + ": line 2: unknown key \"wobble\"\n");
  EXPECT_TRUE(run.out.empty()) << run.out;
  run = testing_support::RunTessarine({"--headless", "--keys", "Esc", "--no-config"}, environment);
  EXPECT_EQ(run.status, 0) << run.err;
  // What the line says reaches the terminal as text, whole: an escape
  // sequence as escapes, past a NUL, a long value by its ends.
  Write("scale = \x1b[31mint\0eger"s + std::string(1 << 20, 'r') + "\n");
  run = testing_support::RunTessarine({"--headless", "--keys", "Esc"}, environment);
  EXPECT_EQ(run.status, 64);
  EXPECT_EQ(run.err, "tessarine: settings file " + file_.string() +
                         ": line 1: scale takes sharp, integer or nearest, not \"\\x1b[31mint\\0eger" +
                         std::string(27, 'r') + "..." + std::string(20, 'r') + "\"\n");
}

// --verbose: the settings file read comes first, then the data folder.
TEST_F(Settings, ProgramSaysWhichFileItReadWhenVerbose) {
  const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + config_.string()};
  const std::string data = std::string("tessarine: data folder ") + TESSARINE_ASSETS + "\n";
  auto run = testing_support::RunTessarine({"--headless", "--verbose", "--data", TESSARINE_ASSETS, "--keys", "Esc"},
                                           environment);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "tessarine: no settings file read: " + file_.string() + " is not there\n" + data);
  Write("scale = integer\n");
  run = testing_support::RunTessarine({"--headless", "--verbose", "--data", TESSARINE_ASSETS, "--keys", "Esc"},
                                      environment);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "tessarine: settings file " + file_.string() + "\n" + data);
  // Without --verbose, neither.
  run = testing_support::RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--keys", "Esc"}, environment);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace platform
