// The settings file as read: where it is, what it may say, how the command
// line stands over it, and what is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/startup/command_line.h"
#include "platform/host/startup/option_table.h"
#include "platform/host/startup/settings_file.h"
#include "platform/machine/show_marker.h"
#include "platform/os/system.h"
#include "sequence/demo.h"
#include "settings_fixture.h"
#include "tests/support/show_tables.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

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

TEST_F(Settings, FileGivesTheDefaultsAndTheCommandLineWins) {
  Write(
      "# a comment\n\n  scale = integer  \nfullscreen = yes\ncrt=true\nvsync = no\ndevice = blaster-16\n"
      "size = 3\r\nno-sound = true\n");
  OptionError error;
  std::optional<CommandLine> parsed = Parse({}, error);
  ASSERT_TRUE(parsed) << error.message;
  EXPECT_EQ(parsed->settingsPath, file_.string());
  const Options& o = parsed->options;
  EXPECT_EQ(o.host.window.scale, (ScaleSettings{ScaleMode::Integer, true}));
  EXPECT_TRUE(o.host.window.fullscreen);
  EXPECT_FALSE(o.host.window.vsync);
  EXPECT_EQ(o.device, "blaster-16");
  EXPECT_EQ(o.host.window.width, 960);
  EXPECT_EQ(o.host.window.height, 720);
  EXPECT_FALSE(o.host.sound.heard);

  parsed = Parse({"--scale=nearest", "--window", "800x600"}, error);
  ASSERT_TRUE(parsed) << error.message;
  const WindowSettings& window = parsed->options.host.window;
  EXPECT_EQ(window.scale.mode, ScaleMode::Nearest);
  EXPECT_EQ(window.width, 800);  // the file's size yields to --window
  EXPECT_EQ(window.height, 600);
  EXPECT_TRUE(window.scale.crt);
}

// A file's setting that cannot go with the command line's options is left
// out, as the command line wins: the window's settings on a headless run,
// the device with typed keys.
TEST_F(Settings, FileSettingsThatCannotGoWithTheCommandLineYield) {
  Write("fullscreen = true\nvsync = true\ncrt = true\nwindow = 800x600\ndevice = blaster-16\nscale = nearest\n");
  OptionError error;
  const std::optional<CommandLine> parsed = Parse({"--headless", "--keys", "Esc", "--capture", "c"}, error);
  ASSERT_TRUE(parsed) << error.message;
  const Options& o = parsed->options;
  EXPECT_FALSE(o.host.window.fullscreen);
  EXPECT_FALSE(o.host.window.vsync);
  EXPECT_FALSE(o.host.headlessRun.record.scale.crt);  // the capture keeps the picture's own pixels
  EXPECT_EQ(o.host.window.width, 0);
  EXPECT_EQ(o.device, "");
  EXPECT_EQ(o.host.headlessRun.record.scale.mode, ScaleMode::Nearest);
}

// A video is made headless, so the window's settings yield to it as to --headless.
TEST_F(Settings, FileWindowSettingsYieldToAVideo) {
  Write("fullscreen = true\nvsync = true\nsize = 2\ncrt = true\nscale = nearest\n");
  OptionError error;
  const std::optional<CommandLine> parsed = Parse({"--video", "show.mkv"}, error);
  ASSERT_TRUE(parsed) << error.message;
  const Options& o = parsed->options;
  EXPECT_TRUE(o.host.headless);
  EXPECT_FALSE(o.host.window.fullscreen);
  EXPECT_FALSE(o.host.window.vsync);
  EXPECT_EQ(o.host.window.width, 0);
  EXPECT_EQ(o.host.headlessRun.record.scale, (ScaleSettings{ScaleMode::Nearest, true}));  // the video takes them
}

TEST_F(Settings, MissingUsualFileIsNoneAndNoConfigReadsNone) {
  OptionError error;
  EXPECT_TRUE(Parse({"--scale=integer"}, error)) << error.message;
  Write("scale = bilinear\n");
  const std::optional<CommandLine> parsed = Parse({"--no-config"}, error);
  ASSERT_TRUE(parsed) << error.message;
  EXPECT_EQ(parsed->options.host.window.scale.mode, ScaleMode::Sharp);
}

TEST_F(Settings, ConfigNamesAnotherFileWhichMustExist) {
  const fs::path other = root_ / "other.conf";
  std::ofstream(other) << "scale = nearest\n";
  Write("scale = integer\n");
  OptionError error;
  const std::optional<CommandLine> parsed = Parse({"--config", other.string()}, error);
  ASSERT_TRUE(parsed) << error.message;
  EXPECT_EQ(parsed->options.host.window.scale.mode, ScaleMode::Nearest);
  EXPECT_FALSE(Parse({"--config", (root_ / "none.conf").string()}, error));
  EXPECT_EQ(error.message, "settings file " + (root_ / "none.conf").string() + ": there is no such file");
}

// --verbose's line: the file that was read, or why none was.
TEST_F(Settings, NoteNamesTheFileReadOrWhyNoneWas) {
  const fs::path other = root_ / "other.conf";
  std::ofstream(other) << "scale = nearest\n";
  const struct {
    const char* file;  // the usual file's text; nullptr: there is none
    std::vector<std::string> args;
    std::string note;
  } cases[] = {
      {"scale = integer\n", {}, "settings file " + file_.string()},
      {"", {}, "settings file " + file_.string()},
      {nullptr, {}, "no settings file read: " + file_.string() + " is not there"},
      {"scale = integer\n", {"--no-config"}, "no settings file read (--no-config)"},
      {"scale = integer\n", {"--config", other.string()}, "settings file " + other.string()},
  };
  for (const auto& c : cases) {
    fs::remove_all(config_);
    if (c.file != nullptr) Write(c.file);
    OptionError error;
    const std::optional<CommandLine> parsed = Parse(c.args, error);
    ASSERT_TRUE(parsed) << error.message;
    EXPECT_EQ(SettingsFileNote(*parsed), c.note);
  }
  // Neither variable a full path: no place for a settings file at all.
  char program[] = "tessarine";
  char* argv[] = {program, nullptr};
  OptionError error;
  const std::optional<CommandLine> nowhere = ParseCommandLine(1, argv, SettingsPlace{}, error);
  ASSERT_TRUE(nowhere) << error.message;
  EXPECT_EQ(SettingsFileNote(*nowhere), "no settings file read: there is no place for one");
}

// --help, --version and --list-devices are answered alone, wherever they
// stand: the first one given is the run, and neither the other options nor
// a settings file that cannot be used are read. With a value joined, each is
// an option like any other.
TEST_F(Settings, OptionAnsweredAloneIsTheWholeRunWhateverElseIsGiven) {
  Write("scale = bilinear\n");
  std::string help, version, devices;
  for (const OptionRow& row : OptionTable()) {
    if (row.name == "--help") help = row.answer();
    if (row.name == "--version") version = row.answer();
    if (row.name == "--list-devices") devices = row.answer();
  }
  EXPECT_EQ(help, UsageText());
  EXPECT_EQ(version.rfind("tessarine ", 0), 0u) << version;
  EXPECT_EQ(devices.rfind("none ", 0), 0u) << devices;
  const struct {
    std::vector<std::string> args;
    const std::string& answer;
  } cases[] = {
      {{"--help"}, help},
      {{"-h"}, help},
      {{"--bogus", "--fullscreen", "--headless", "--version"}, version},
      {{"--scale", "--help"}, help},
      {{"--list-devices", "--help"}, devices},
      {{"--version", "-h", "--list-devices"}, version},
  };
  for (const auto& c : cases) {
    OptionError error;
    const std::optional<CommandLine> parsed = Parse(c.args, error);
    ASSERT_TRUE(parsed) << testing::PrintToString(c.args) << ": " << error.message;
    EXPECT_EQ(parsed->answer, c.answer) << testing::PrintToString(c.args);
  }
  OptionError error;
  EXPECT_FALSE(Parse({"--version=2", "--no-config"}, error));
  EXPECT_EQ(error.message, "--version takes no value, not \"2\"");
  const std::optional<CommandLine> plain = Parse({"--no-config"}, error);
  ASSERT_TRUE(plain) << error.message;
  EXPECT_FALSE(plain->answer.has_value());
}

// What a file cannot say: one line naming the file, the line and the problem;
// the devices a value may be, from their table.
TEST_F(Settings, MistakesAreNamedWithTheFileAndTheLine) {
  const std::string at = "settings file " + file_.string() + ": ";
  const std::string devices = "device takes a sound device's name (" + testing_support::DeviceChoices() + ")";
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"scale = integer\nbogus = 1\n", "line 2: unknown key \"bogus\""},
      {"fulscreen = true\n", "line 1: unknown key \"fulscreen\"; did you mean fullscreen?"},
      {"# fine\nscale = bilinear\n", "line 2: scale takes sharp, integer or nearest, not \"bilinear\""},
      {"fullscreen = maybe\n", "line 1: fullscreen takes true, false, yes or no, not \"maybe\""},
      {"device = sb16\n", "line 1: " + devices + ", not \"sb16\""},
      {"scale = integr\n", "line 1: scale takes sharp, integer or nearest, not \"integr\"; did you mean integer?"},
      {"device = blaster16\n", "line 1: " + devices + ", not \"blaster16\"; did you mean blaster-16?"},
      {"\nfullscreen\n", "line 2: no \"=\" in \"fullscreen\" (each setting is key = value)"},
      {"= 3\n", "line 1: no key before \"=\""},
      {"scale =\n", "line 1: the key \"scale\" has no value after \"=\""},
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

// What a line says reaches the terminal only as text: its control characters
// as escapes, a NUL as \0 (C would end the message there), and of a long
// value only its ends. Before, the escape sequences went out as they were, a
// 10 MiB value whole, and the message ended at the NUL.
TEST_F(Settings, MessagesShowWhatTheLineSaysAsText) {
  const std::string at = "settings file " + file_.string() + ": ";
  const std::string scale = "scale takes sharp, integer or nearest, not ";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"scale = \x1b[31mred\x1b[0m\n", "line 1: " + scale + R"("\x1b[31mred\x1b[0m")"},
      {"\x1b]0;owned\x07 = 1\n", R"(line 1: unknown key "\x1b]0;owned\x07")"},
      {"scale = int\0eger\n"s, "line 1: " + scale + R"("int\0eger"; did you mean integer?)"},
      {"fullscreen = ye\bs\n", R"(line 1: fullscreen takes true, false, yes or no, not "ye\x08s")"},
      {"\x1b[2J\n", R"(line 1: no "=" in "\x1b[2J" (each setting is key = value))"},
      {"\x1b[2J =\n", R"(line 1: the key "\x1b[2J" has no value after "=")"},
      {"scale = \xff\xfe\n", "line 1: " + scale + R"("\xff\xfe")"},
      {"scale = " + std::string(10 << 20, 'i') + "\n",
       "line 1: " + scale + "\"" + std::string(40, 'i') + "..." + std::string(20, 'i') + "\""},
      {"# fine\n" + std::string(10 << 20, 'k') + " = 1\n",
       "line 2: unknown key \"" + std::string(40, 'k') + "..." + std::string(20, 'k') + "\""},
  };
  for (const auto& c : cases) {
    const std::string message = Refusal(c.text);
    EXPECT_EQ(message, at + c.message) << testing::PrintToString(c.text.substr(0, 40));
    EXPECT_EQ(message.find_first_of("\x1b\a\b"s + '\0'), std::string::npos);
  }
}

// A file saved as "UTF-8 with BOM" (Notepad's choice) is read as the same
// file without it, and lines may end in CR LF; a BOM elsewhere is a character
// of the line, shown as one.
TEST_F(Settings, ByteOrderMarkAndWindowsLineEndsAreRead) {
  for (const char* text : {"\xef\xbb\xbf"
                           "device = blaster-16\nscale = integer\n",
                           "\xef\xbb\xbf"
                           "device = blaster-16\r\nscale = integer\r\n",
                           "device = blaster-16\r\nscale = integer"}) {
    Write(text);
    OptionError error;
    const std::optional<CommandLine> parsed = Parse({}, error);
    ASSERT_TRUE(parsed) << error.message;
    EXPECT_EQ(parsed->options.device, "blaster-16") << text;
    EXPECT_EQ(parsed->options.host.window.scale.mode, ScaleMode::Integer) << text;
  }
  EXPECT_EQ(Refusal("scale = integer\n\xef\xbb\xbf"
                    "device = blaster-16\n"),
            "settings file " + file_.string() + R"(: line 2: unknown key "\ufeffdevice")");
  EXPECT_EQ(Refusal("\xef\xbb\xbf\xef\xbb\xbf"
                    "device = blaster-16\n"),
            "settings file " + file_.string() + R"(: line 1: unknown key "\ufeffdevice")");
}

// --help names the places of the system it runs on: beside the .exe and
// %APPDATA% on Windows, the XDG folders elsewhere; never the other's.
TEST(SettingsFile, HelpNamesTheSystemsOwnPlaces) {
  EXPECT_EQ(UsageText(), UsageText(os::kWindowsPlaces));
  const std::string windows = UsageText(true), xdg = UsageText(false);
  for (const char* place : {R"(%APPDATA%\tessarine\tessarine.conf)", R"(  %APPDATA%\tessarine;)",
                            "  the folder of tessarine.exe itself;", "  the current folder."}) {
    EXPECT_NE(windows.find(place), std::string::npos) << place;
    EXPECT_EQ(xdg.find(place), std::string::npos) << place;
  }
  for (const char* place : {"~/.config", "$XDG_", "/usr/local/share", "../share", "assets/", "%APPDATA%"}) {
    EXPECT_NE(windows.find(place) == std::string::npos, std::string_view(place) == "%APPDATA%") << place;
    EXPECT_NE(xdg.find(place) == std::string::npos, std::string_view(place) != "%APPDATA%") << place;
  }
  // The options' lines are the same on both.
  EXPECT_EQ(windows.substr(0, windows.find("The settings file")), xdg.substr(0, xdg.find("The settings file")));
}

// --save-config's text in the system's own line ends, read back the same
// either way.
TEST_F(Settings, SavedTextEndsItsLinesAsTheSystemDoes) {
  const std::vector<std::pair<std::string, std::string>> settings = {{"scale", "integer"}, {"device", "blaster-16"}};
  const std::string crlf = SettingsFileText(settings, "\r\n"), lf = SettingsFileText(settings, "\n");
  EXPECT_TRUE(crlf.ends_with("flags take true or false.\r\nscale = integer\r\ndevice = blaster-16\r\n")) << crlf;
  EXPECT_TRUE(lf.ends_with("flags take true or false.\nscale = integer\ndevice = blaster-16\n")) << lf;
  size_t ends = 0;
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; ++at, ++ends) EXPECT_EQ(crlf[at - 1], '\r');
  EXPECT_EQ(ends, 4u);
  EXPECT_EQ(lf.find('\r'), std::string::npos);
  for (const std::string& text : {crlf, lf}) {
    Write(text);
    OptionError error;
    const std::optional<CommandLine> parsed = Parse({}, error);
    ASSERT_TRUE(parsed) << error.message;
    EXPECT_EQ(parsed->settings, settings);
  }
}

}  // namespace
}  // namespace platform
