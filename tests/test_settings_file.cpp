// The settings file: where it is, what it may say, how the command line
// stands over it, what is refused, and --save-config writing it whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/startup/command_line.h"
#include "platform/host/startup/settings_file.h"
#include "platform/machine/show_marker.h"
#include "program_runner.h"
#include "sequence/demo.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(SettingsFile, UsualPlaceFollowsTheXdgRules) {
  const struct {
    const char* xdgConfigHome;
    const char* home;
    const char* path;
  } cases[] = {
      {"/x/config", "/home/ann", "/x/config/tessarine/tessarine.conf"},
      {"/x/config/", "/home/ann", "/x/config/tessarine/tessarine.conf"},
      {nullptr, "/home/ann", "/home/ann/.config/tessarine/tessarine.conf"},
      {"", "/home/ann", "/home/ann/.config/tessarine/tessarine.conf"},
      {"relative", "/home/ann", "/home/ann/.config/tessarine/tessarine.conf"},
      {nullptr, "relative", ""},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    SettingsPlace place;
    place.xdgConfigHome = c.xdgConfigHome;
    place.home = c.home;
    EXPECT_EQ(DefaultSettingsPath(place), c.path) << c.path;
  }
}

// Each test its own config folder, with the file in the usual place.
class Settings : public ::testing::Test {
 protected:
  // Only the paths are worked out here. The configuration folder and the file do not exist until a
  // test makes them, which lets a test begin with no settings file at all.
  void SetUp() override {
    DeclareShowParts(DemoParts());
    root_ = testing_support::MakeTempDir("settings");
    config_ = root_ / "config";
    file_ = config_ / "tessarine/tessarine.conf";
  }
  // Runs after a failed ASSERT too. Link targets and extra files are kept under root_ as well, so
  // this one call clears them.
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& text) const {
    fs::create_directories(file_.parent_path());
    // The stream is a temporary, so the text is flushed and closed at the end of this statement,
    // before a parse can read it. Each call replaces the former text. A failed open is silent and
    // writes nothing, which the test of refused files relies on.
    std::ofstream(file_) << text;
  }
  // Takes the words by value because argv points into these strings; they must stay in place and
  // unchanged until the parser returns.
  std::optional<CommandLine> Parse(std::vector<std::string> args, OptionError& error) const {
    args.insert(args.begin(), "tessarine");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const std::string config = config_.string();
    // The home folder is a path that does not exist, so the settings of whoever runs the tests
    // cannot leak in.
    return ParseCommandLine(int(argv.size()), argv.data(), {config.c_str(), "/nonexistent"}, error);
  }
  // The message of a file that cannot be used.
  std::string Refusal(const std::string& text, std::vector<std::string> args = {}) const {
    Write(text);
    OptionError error;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this method must return
    // the message.
    EXPECT_FALSE(Parse(args, error).has_value()) << text;
    // The flag tells a fault of the file from a fault of the command line; here it must be the
    // file's.
    EXPECT_FALSE(error.ofCommandLine) << text;
    return error.message;
  }

  fs::path root_, config_, file_;
};

TEST_F(Settings, FileGivesTheDefaultsAndTheCommandLineWins) {
  Write(
      "# a comment\n\n  scale = integer  \nfullscreen = yes\ncrt=true\nvsync = no\ndevice = blaster-16\n"
      "size = 3\r\nno-sound = true\n");
  OptionError error;
  std::optional<CommandLine> parsed = Parse({}, error);
  ASSERT_TRUE(parsed) << error.message;
  EXPECT_EQ(parsed->settingsPath, file_.string());
  const Options& o = parsed->options;
  // Two separate keys, scale and crt, end up in this one value.
  EXPECT_EQ(o.scale, (ScaleSettings{ScaleMode::Integer, true}));
  EXPECT_TRUE(o.fullscreen);
  EXPECT_FALSE(o.vsync);
  EXPECT_EQ(o.device, "blaster-16");
  // size = 3 means three times 320 by 240, so 960 by 720. That line ends in a carriage return and
  // a newline, which must not spoil the number.
  EXPECT_EQ(o.windowWidth, 960);
  EXPECT_EQ(o.windowHeight, 720);
  // The key is negative and the option positive: no-sound = true turns sound to false.
  EXPECT_FALSE(o.sound);

  parsed = Parse({"--scale=nearest", "--window", "800x600"}, error);
  ASSERT_TRUE(parsed) << error.message;
  EXPECT_EQ(parsed->options.scale.mode, ScaleMode::Nearest);
  EXPECT_EQ(parsed->options.windowWidth, 800);  // the file's size yields to --window
  EXPECT_EQ(parsed->options.windowHeight, 600);
  // --scale replaces only the mode; the file's crt = true still holds beside it.
  EXPECT_TRUE(parsed->options.scale.crt);
}

// A file's setting that cannot go with the command line's options is left
// out, as the command line wins: the window's settings on a headless run,
// the device with typed keys.
TEST_F(Settings, FileSettingsThatCannotGoWithTheCommandLineYield) {
  // All six lines are valid by themselves, so whatever is dropped below is dropped because of the
  // command line's options.
  Write("fullscreen = true\nvsync = true\ncrt = true\nwindow = 800x600\ndevice = blaster-16\nscale = nearest\n");
  OptionError error;
  const std::optional<CommandLine> parsed = Parse({"--headless", "--keys", "Esc", "--capture", "c"}, error);
  ASSERT_TRUE(parsed) << error.message;
  const Options& o = parsed->options;
  EXPECT_FALSE(o.fullscreen);
  EXPECT_FALSE(o.vsync);
  EXPECT_FALSE(o.scale.crt);  // the capture keeps the picture's own pixels
  // Zero is the width when no window size is in force.
  EXPECT_EQ(o.windowWidth, 0);
  EXPECT_EQ(o.device, "");
  // The scale goes with a headless run and survives, so single settings yield and not the file as
  // a whole.
  EXPECT_EQ(o.scale.mode, ScaleMode::Nearest);
}

TEST_F(Settings, MissingUsualFileIsNoneAndNoConfigReadsNone) {
  OptionError error;
  // Nothing has been written yet, so this parse meets a missing file.
  EXPECT_TRUE(Parse({"--scale=integer"}, error)) << error.message;
  // bilinear is no valid scale, so reading this file would fail the parse. Success with
  // --no-config therefore shows that it was not read, and Sharp is the built-in mode.
  Write("scale = bilinear\n");
  const std::optional<CommandLine> parsed = Parse({"--no-config"}, error);
  ASSERT_TRUE(parsed) << error.message;
  EXPECT_EQ(parsed->options.scale.mode, ScaleMode::Sharp);
}

TEST_F(Settings, ConfigNamesAnotherFileWhichMustExist) {
  const fs::path other = root_ / "other.conf";
  std::ofstream(other) << "scale = nearest\n";
  // The usual file disagrees with the named one, so Nearest below proves that --config takes its
  // place.
  Write("scale = integer\n");
  OptionError error;
  const std::optional<CommandLine> parsed = Parse({"--config", other.string()}, error);
  ASSERT_TRUE(parsed) << error.message;
  EXPECT_EQ(parsed->options.scale.mode, ScaleMode::Nearest);
  // A missing file is an error only when it was asked for by name; in the usual place it just
  // means no settings.
  EXPECT_FALSE(Parse({"--config", (root_ / "none.conf").string()}, error));
  EXPECT_EQ(error.message, "settings file " + (root_ / "none.conf").string() + ": there is no such file");
}

// What a file cannot say: one line naming the file, the line and the problem.
TEST_F(Settings, MistakesAreNamedWithTheFileAndTheLine) {
  const std::string at = "settings file " + file_.string() + ": ";
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"scale = integer\nbogus = 1\n", "line 2: unknown key \"bogus\""},
      {"fulscreen = true\n", "line 1: unknown key \"fulscreen\"; did you mean fullscreen?"},
      {"# fine\nscale = bilinear\n", "line 2: scale takes sharp, integer or nearest, not \"bilinear\""},
      {"fullscreen = maybe\n", "line 1: fullscreen takes true, false, yes or no, not \"maybe\""},
      {"device = sb16\n",
       "line 1: device takes a sound device's name (none, speaker, dac, blaster, blaster-pro, blaster-16, "
       "ultrasound), not \"sb16\""},
      {"\nfullscreen\n", "line 2: no \"=\" in \"fullscreen\" (each setting is key = value)"},
      {"= 3\n", "line 1: no key before \"=\""},
      {"scale =\n", "line 1: scale has no value after \"=\""},
      {"config = /etc/x.conf\n", "line 1: a settings file cannot set config (only the command line can)"},
      {"no-config = true\n", "line 1: a settings file cannot set no-config (only the command line can)"},
      {"headless = true\n", "line 1: headless is not a setting; give --headless on the command line"},
      {"scale = integer\nscale = nearest\n", "line 2: scale is set already on line 1"},
      {"size = 2\nwindow = 640x480\n", "line 2: window cannot go with size (line 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.text), at + c.message) << c.text;
  // A bad file stops the run even when the command line would have overridden the line.
  EXPECT_EQ(Refusal("scale = bilinear\n", {"--scale=nearest"}),
            at + "line 1: scale takes sharp, integer or nearest, not \"bilinear\"");
}

TEST_F(Settings, FolderFifoAndUnreadableFileAreRefused) {
  // Makes a folder at the file's own path. The Write inside Refusal then cannot open it and leaves
  // it as it is.
  fs::create_directories(file_);
  EXPECT_EQ(Refusal(""), "settings file " + file_.string() + ": is a folder, not a file");
  fs::remove(file_);
  // From here Parse is called directly: Refusal would open the FIFO for writing and wait for a
  // reader that never comes.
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
    // With no permissions Write cannot open the file either, so it stays unreadable. Only the
    // start of the message is compared, as the system's reason follows it.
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
  // The relative folder is stored as an absolute path, so the saved file means the same when the
  // program starts from another folder.
  const std::string data = (fs::current_path() / "assets").string();
  // fullscreen and heap come from the file, the rest from the command line, and nearest has
  // replaced integer. --save-config and --verbose do not appear.
  const std::vector<std::pair<std::string, std::string>> expected = {{"fullscreen", "true"}, {"scale", "nearest"},
                                                                     {"data", data},         {"device", "blaster-16"},
                                                                     {"no-sound", "true"},   {"heap", "300000"}};
  EXPECT_EQ(parsed->settings, expected);

  // Both folders go, so that the writer has to create them and their permissions can be checked.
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
  // No options this time: every setting has to come from the saved file.
  const std::optional<CommandLine> again = Parse({}, error);
  ASSERT_TRUE(again) << error.message;
  EXPECT_EQ(again->settings, expected);
}

TEST_F(Settings, SaveKeepsTheFilesPermissionsAndWritesThroughALink) {
  // The real file lies outside the configuration folder, with only a link in the usual place.
  const fs::path kept = root_ / "dotfiles/tessarine.conf";
  fs::create_directories(kept.parent_path());
  std::ofstream(kept) << "scale = integer\n";
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(file_.parent_path());
  fs::create_symlink(kept, file_);
  std::string why;
  ASSERT_TRUE(WriteSettingsFile(file_.string(), {{"scale", "nearest"}}, why)) << why;
  // Looks at the link itself. Replacing the path with a new file would turn it into a regular file
  // and fail here.
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::vector<SettingLine> lines;
  // Reads the target by its own path, which shows that the new text arrived there.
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
  // The newline in front makes sure the key starts its line.
  EXPECT_NE(testing_support::ReadWholeFile(file_).find("\nscale = integer\n"), std::string::npos);
  EXPECT_EQ(testing_support::ReadWholeFile(file_).find("headless"), std::string::npos);

  Write("scale = integer\nwobble = 3\n");
  run = testing_support::RunTessarine({"--headless", "--keys", "Esc"}, environment);
  EXPECT_EQ(run.status, 64);
  // Comparing the whole error output also proves that nothing else was printed.
  EXPECT_EQ(run.err, "tessarine: settings file " + file_.string() + ": line 2: unknown key \"wobble\"\n");
  EXPECT_TRUE(run.out.empty()) << run.out;
  // The bad file is still in place, so only --no-config lets this run succeed.
  run = testing_support::RunTessarine({"--headless", "--keys", "Esc", "--no-config"}, environment);
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
}  // namespace platform
