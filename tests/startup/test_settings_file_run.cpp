// The settings file on Linux: a FIFO and an unreadable file refused,
// --save-config writing it whole with its folders' permissions and through
// a link, and the whole program saving and reading it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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

// The file replaced keeps its mode, whichever it is (the new file is made
// private first).
TEST_F(Settings, SaveKeepsTheModeOfTheFileItReplaces) {
  for (const mode_t mode : {0644, 0640, 0604, 0600}) {
    Write("scale = integer\n");
    ASSERT_EQ(chmod(file_.c_str(), mode), 0);
    std::string why;
    ASSERT_TRUE(WriteSettingsFile(file_.string(), {{"scale", "nearest"}}, why)) << why;
    struct stat info {};
    ASSERT_EQ(stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_NE(testing_support::ReadWholeFile(file_).find("\nscale = nearest\n"), std::string::npos);
  }
}

// Another user's link or file where the settings go, in a folder that all
// may write (as /tmp): a link is followed only when it is the user's own or
// root's, and another user's file is never replaced. Root alone can make
// another user's files.
TEST_F(Settings, SaveNeverFollowsAnotherUsersLinkNorReplacesTheirFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root makes another user's files";
  constexpr uid_t kOther = 54321;
  const fs::path shared = root_ / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const fs::path secret = root_ / "secret.conf";
  const std::string kept = "scale = integer\n";
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> prepare;
    const char* refusal;
  };
  const Case cases[] = {
      {"their link",
       [&](const fs::path& file) {
         fs::create_symlink(secret, file);
         ASSERT_EQ(lchown(file.c_str(), kOther, kOther), 0);
       },
       "is a link of another user's, which is not followed"},
      {"my link to their link",
       [&](const fs::path& file) {
         fs::create_symlink(secret, shared / "hop.conf");
         ASSERT_EQ(lchown((shared / "hop.conf").c_str(), kOther, kOther), 0);
         fs::create_symlink("hop.conf", file);
       },
       "is a link of another user's, which is not followed"},
      {"their file",
       [&](const fs::path& file) {
         std::ofstream(file) << kept;
         ASSERT_EQ(chown(file.c_str(), kOther, kOther), 0);
       },
       "is another user's file, which is not replaced"},
  };
  for (const Case& c : cases) {
    std::ofstream(secret) << kept;
    const fs::path file = shared / "shared.conf";
    c.prepare(file);
    const auto before = fs::symlink_status(file).type();
    std::string why;
    EXPECT_FALSE(WriteSettingsFile(file.string(), {{"scale", "nearest"}}, why)) << c.name;
    EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << ": " << why;
    EXPECT_EQ(testing_support::ReadWholeFile(secret), kept) << c.name;
    EXPECT_EQ(testing_support::ReadWholeFile(file), kept) << c.name;
    EXPECT_EQ(fs::symlink_status(file).type(), before) << c.name;
    // Nothing of the program's is left beside it.
    for (const fs::directory_entry& entry : fs::directory_iterator(shared)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "shared.conf" || name == "hop.conf") << c.name << ": " << name;
    }
    // The whole program: one line, and the settings file not written (74).
    const auto run = testing_support::RunTessarine({"--save-config", "--config", file.string()});
    EXPECT_EQ(run.status, 74) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
    EXPECT_EQ(testing_support::ReadWholeFile(secret), kept) << c.name;
    for (const fs::directory_entry& entry : fs::directory_iterator(shared)) fs::remove(entry.path());
  }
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
