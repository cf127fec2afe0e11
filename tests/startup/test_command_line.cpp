// The command line as parsed: both forms of a value, the messages of what
// cannot be used, and the table of options itself.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/host/startup/command_line.h"
#include "platform/host/startup/option_table.h"
#include "platform/machine/show_marker.h"
#include "sequence/demo.h"
#include "tests/support/show_tables.h"

namespace platform {
namespace {

std::optional<Options> Parse(std::vector<std::string> args, std::string& error) {
  DeclareShowParts(DemoParts());  // as the program does before its options
  args.insert(args.begin(), "tessarine");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ParseOptions(int(argv.size()), argv.data(), error);
}

// "--name=value" means what "--name value" does; the value runs to the end
// of the argument, an equals sign in it included.
TEST(CommandLine, ValueFollowsTheOptionOrItsEqualsSign) {
  struct Case {
    std::vector<std::string> args;
    Options want;
  };
  Options integer, window, data, keys, parts, height, video;
  // The window and the video are scaled alike.
  integer.host.window.scale.mode = integer.host.headlessRun.record.scale.mode = ScaleMode::Integer;
  window.host.window.width = 640, window.host.window.height = 480;
  data.dataDir = "/a=b";
  keys.host.headless = true, keys.host.headlessRun.keys = {"2", "Enter"};
  parts.host.headless = true;
  parts.host.headlessRun.record.videoFile = "x.gif";
  parts.host.headlessRun.record.fromPart = "plasma", parts.host.headlessRun.record.toPart = "cube";
  height.host.headless = true;
  height.host.headlessRun.record.videoFile = "x.mkv", height.host.headlessRun.record.videoHeight = 720;
  // A video is always made headless.
  video.host.headless = true, video.host.headlessRun.keys = {"7"};
  video.host.headlessRun.record.videoFile = "x.mkv", video.host.headlessRun.record.fromPart = "plasma";
  const Case cases[] = {
      {{"--scale", "integer"}, integer},
      {{"--scale=integer"}, integer},
      {{"--window=640x480"}, window},
      {{"--size=2"}, window},
      {{"--data=/a=b"}, data},
      {{"--headless", "--keys=2,Enter"}, keys},
      {{"--headless", "--video=x.gif", "--from=plasma", "--to", "cube"}, parts},
      {{"--headless", "--video-size=720", "--video=x.mkv"}, height},
      {{"--video-size=720", "--video=x.mkv"}, height},
      {{"--video", "x.mkv", "--from=plasma", "--keys=7"}, video},
  };
  for (const Case& c : cases) {
    const std::string what = testing::PrintToString(c.args);
    std::string error;
    const std::optional<Options> got = Parse(c.args, error);
    ASSERT_TRUE(got.has_value()) << what << ": " << error;
    const RecordSettings& record = got->host.headlessRun.record;
    const RecordSettings& wanted = c.want.host.headlessRun.record;
    EXPECT_EQ(got->host.window.scale, c.want.host.window.scale) << what;
    EXPECT_EQ(record.scale, wanted.scale) << what;
    EXPECT_EQ(got->host.window.width, c.want.host.window.width) << what;
    EXPECT_EQ(got->host.window.height, c.want.host.window.height) << what;
    EXPECT_EQ(got->dataDir, c.want.dataDir) << what;
    EXPECT_EQ(got->host.headless, c.want.host.headless) << what;
    EXPECT_EQ(got->host.headlessRun.keys, c.want.host.headlessRun.keys) << what;
    EXPECT_EQ(record.videoFile, wanted.videoFile) << what;
    EXPECT_EQ(record.videoHeight, wanted.videoHeight) << what;
    EXPECT_EQ(record.fromPart, wanted.fromPart) << what;
    EXPECT_EQ(record.toPart, wanted.toPart) << what;
  }
}

// Each mistake in either form: the message, word for word; the names a
// value may be, from their tables.
TEST(CommandLine, MistakesInEitherFormAreNamed) {
  using testing_support::DeviceChoices, testing_support::Listed, testing_support::PartNames;
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--fullscreen=yes"}, "--fullscreen takes no value, not \"yes\""},
      {{"--headless="}, "--headless takes no value, not \"\""},
      {{"--bogus=1"}, "unknown option \"--bogus=1\""},
      {{"-fullscreen"}, "unknown option \"-fullscreen\"; did you mean --fullscreen?"},
      {{"--scale"}, "--scale needs a value"},
      {{"--scale="}, "--scale needs a value, not an empty one"},
      {{"--scale", ""}, "--scale needs a value, not an empty one"},
      {{"--scale=bilinear"}, "--scale takes sharp, integer or nearest, not \"bilinear\""},
      {{"--size=52"}, "--size takes a whole multiple of 320x240 from 1 to 51, not \"52\""},
      {{"--window=0x480"}, "--window takes a size WxH with each side from 1 to 16384, not \"0x480\""},
      {{"--heap=-1"}, "--heap takes a number of bytes, not \"-1\""},
      {{"--stats-after=soon"}, "--stats-after takes a number of seconds, not \"soon\""},
      {{"--headless", "--keys=2,,Enter"}, "--keys has an empty key name in \"2,,Enter\""},
      {{"--video-size=7"}, "--video-size takes an even height in pixels from 100 to 4320, not \"7\""},
      {{"--headless", "--video-size=720"}, "--video-size needs --video"},
      {{"--headless", "--from=nope"}, "--from takes a part of the show (" + Listed(PartNames()) + "), not \"nope\""},
      {{"--headless", "--to=plasma"}, "--to needs --video or --capture"},
      {{"--headless", "--capture=c", "--from=end", "--to=plasma"}, "--from end comes after --to plasma in the show"},
      {{"--capture=c"}, "--capture needs --headless"},
      {{"--headless", "--crt"}, "--crt with --headless needs --video (the capture keeps the picture's own pixels)"},
      {{"--help=me"}, "--help takes no value, not \"me\""},
      {{"--device=sb16"}, "--device takes a sound device's name (" + DeviceChoices() + "), not \"sb16\""},
      {{"--no-sound=yes"}, "--no-sound takes no value, not \"yes\""},
      {{"--config"}, "--config needs a value"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, error).has_value()) << testing::PrintToString(c.args);
    EXPECT_EQ(error, c.message) << testing::PrintToString(c.args);
  }
}

// A value on the command line reaches the terminal only as text, and only
// its ends when it is long: the same for an option's value, an unknown
// option, a key name and a value joined to a flag.
TEST(CommandLine, MessagesShowWhatWasGivenAsText) {
  const std::string many(1 << 20, 'v');
  const std::string shown = std::string(40, 'v') + "..." + std::string(20, 'v');
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--scale", "\x1b[31mred"}, R"(--scale takes sharp, integer or nearest, not "\x1b[31mred")"},
      {{"--\x1b]0;owned\x07"}, R"(unknown option "--\x1b]0;owned\x07")"},
      {{"--fullscreen=\r\x1b[K"}, R"(--fullscreen takes no value, not "\r\x1b[K")"},
      {{"--headless", "--keys=\x1b,,Enter"}, R"(--keys has an empty key name in "\x1b,,Enter")"},
      {{"--video-size=7\x1b[2J"}, R"(--video-size takes an even height in pixels from 100 to 4320, not "7\x1b[2J")"},
      {{"--heap", many}, "--heap takes a number of bytes, not \"" + shown + "\""},
      {{"--" + many}, "unknown option \"--" + std::string(38, 'v') + "..." + std::string(20, 'v') + "\""},
      {{"--device=\xe2\x80\xae"
        "61bs"},
       "--device takes a sound device's name (" + testing_support::DeviceChoices() + R"(), not "\u202e61bs")"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, error).has_value()) << testing::PrintToString(c.args[0].substr(0, 40));
    EXPECT_EQ(error, c.message) << testing::PrintToString(c.args[0].substr(0, 40));
  }
}

// A slip of a letter or two, or the letters of one name only, is answered
// with that name; a name near none is only refused.
TEST(CommandLine, UnknownOptionSuggestsTheNearestOne) {
  const struct {
    const char* typed;
    const char* meant;  // empty: no suggestion
  } cases[] = {
      {"--full-screen", "--fullscreen"},
      {"--fs", "--fullscreen"},
      {"--fulscreen", "--fullscreen"},
      {"--scael=integer", "--scale"},
      {"--nosound", "--no-sound"},
      {"--devices", "--device"},
      {"--list-device", "--list-devices"},
      {"window", "--window"},
      {"--bogus", ""},
      {"--x", ""},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse({c.typed}, error).has_value()) << c.typed;
    std::string want = "unknown option \"" + std::string(c.typed) + "\"";
    if (*c.meant != 0) want += "; did you mean " + std::string(c.meant) + "?";
    EXPECT_EQ(error, want);
  }
}

// A mistyped value of a fixed set of names is answered as a mistyped option
// is: the nearest name, where one is near.
TEST(CommandLine, MistypedValueSuggestsTheNearestName) {
  const struct {
    std::vector<std::string> args;
    const char* meant;  // empty: no suggestion
  } cases[] = {
      {{"--from", "tunel"}, "tunnel"},
      {{"--to=plasm"}, "plasma"},
      {{"--from", "tunnle"}, "tunnel"},
      {{"--scale", "integr"}, "integer"},
      {{"--scale=Sharp"}, "sharp"},
      {{"--scale=int"}, "integer"},
      {{"--device", "blaster16"}, "blaster-16"},
      {{"--device", "ultra"}, "ultrasound"},
      {{"--device", "aut"}, "auto"},
      {{"--scale=bilinear"}, ""},
      {{"--from=nope"}, ""},
      {{"--device=sb16"}, ""},
  };
  for (const auto& c : cases) {
    const std::string what = testing::PrintToString(c.args);
    std::string error;
    EXPECT_FALSE(Parse(c.args, error).has_value()) << what;
    const std::string value = c.args.back().substr(c.args.back().find('=') + 1);
    const std::string refused = ", not \"" + value + "\"";
    const std::string tail = *c.meant != 0 ? refused + "; did you mean " + c.meant + "?" : refused;
    ASSERT_GE(error.size(), tail.size()) << what << ": " << error;
    EXPECT_EQ(error.substr(error.size() - tail.size()), tail) << what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Options that cannot go together: one line naming both, whichever comes first.
TEST(CommandLine, OptionsThatCannotGoTogetherAreRefused) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--fullscreen", "--headless"}, "--fullscreen cannot go with --headless"},
      {{"--headless", "--fullscreen"}, "--fullscreen cannot go with --headless"},
      {{"--size=2", "--window=640x480"}, "--window cannot go with --size"},
      {{"--headless", "--window=640x480"}, "--window cannot go with --headless"},
      {{"--vsync", "--headless"}, "--vsync cannot go with --headless"},
      {{"--config=a.conf", "--no-config"}, "--config cannot go with --no-config"},
      {{"--headless", "--keys=2", "--device=blaster-16"}, "--device cannot go with --keys"},
      {{"--fullscreen", "--video=x.mkv"}, "--fullscreen cannot go with --headless, which --video implies"},
      {{"--video=x.mkv", "--window=640x480"}, "--window cannot go with --headless, which --video implies"},
      {{"--video=x.mkv", "--headless", "--vsync"}, "--vsync cannot go with --headless"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, error).has_value()) << testing::PrintToString(c.args);
    EXPECT_EQ(error, c.message) << testing::PrintToString(c.args);
  }
  std::string error;
  const std::optional<Options> both = Parse({"--headless", "--device=blaster-16", "--no-sound"}, error);
  ASSERT_TRUE(both.has_value()) << error;
  EXPECT_EQ(both->device, "blaster-16");
  EXPECT_FALSE(both->host.sound.heard);
  // The menu's automatic detection has a name of its own.
  const std::optional<Options> automatic = Parse({"--device", "auto"}, error);
  ASSERT_TRUE(automatic.has_value()) << error;
  EXPECT_EQ(automatic->device, "auto");
}

// Each row is a long option of its own with its texts, and what it needs
// are options of the table.
TEST(OptionTable, RowsAreWholeAndNeedOnlyOptionsOfTheTable) {
  std::set<std::string_view> names;
  for (const OptionRow& row : OptionTable()) {
    EXPECT_TRUE(std::regex_match(std::string(row.name), std::regex("--[a-z][a-z0-9-]*"))) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
    EXPECT_FALSE(row.help.empty() || row.manual.empty()) << row.name;
    EXPECT_TRUE(row.take != nullptr || row.value.empty()) << row.name << " takes a value it does nothing with";
    // Each row either sets the options or is answered alone, with nothing
    // else to say, as nothing else is read with it.
    EXPECT_NE(row.take != nullptr, row.answer != nullptr) << row.name;
    if (row.answer != nullptr) {
      EXPECT_TRUE(row.value.empty() && !row.setting && row.needs[0].empty() && row.refuses[0].empty() &&
                  row.implies.empty())
          << row.name;
    }
    EXPECT_TRUE(row.alias.empty() || std::regex_match(std::string(row.alias), std::regex("-[a-z]"))) << row.alias;
    // A remembered setting stands alone: nothing it needs could be remembered with it.
    EXPECT_TRUE(!row.setting || (row.needs[0].empty() && row.take != nullptr)) << row.name;
  }
  for (const OptionRow& row : OptionTable()) {
    for (std::string_view refused : row.refuses) {
      EXPECT_TRUE(refused.empty() || names.count(refused)) << row.name << " refuses " << refused << ", no option";
    }
    for (std::string_view need : row.needs) {
      const std::string text(need);
      const std::regex option("--[a-z0-9-]+");
      for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        EXPECT_TRUE(names.count(it->str())) << row.name << " needs " << it->str() << ", no option";
      }
    }
  }
}

}  // namespace
}  // namespace platform
