// The ffmpeg found: its version read from what -version answers (releases,
// distributions' and builders' names, builds between releases placed by
// their libavutil, programs that are no ffmpeg), whether it is recent
// enough, and the options as it takes them.
#include "platform/host/record/ffmpeg_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// The answer's first line and a libavutil line, as ffmpeg prints them.
std::string Answer(const std::string& name, const std::string& avutil = "") {
  std::string text = "ffmpeg version " + name + " Copyright (c) 2000-2024 the FFmpeg developers\r\n";
  text += "built with gcc 12 (Debian 12.2.0-14)\r\nconfiguration: --enable-gpl\r\n";
  if (!avutil.empty()) text += "libavutil      " + avutil + " / " + avutil + "\r\n";
  return text + "libavcodec     60. 31.102 / 60. 31.102\r\n";
}

struct Read {
  const char* what;
  std::string answer;
  bool read;
  FfmpegRelease release;  // what it is placed at
  bool recentEnough;
  std::string said;  // part of the reason, when it is not read or not recent enough
};

TEST(FfmpegVersion, AnswersAreReadAndPlacedAtTheirRelease) {
  const std::vector<Read> cases = {
      {"a release", Answer("4.1", "56. 22.100"), true, {4, 1}, true, ""},
      {"Debian's", Answer("5.1.6-0+deb12u1", "57. 28.100"), true, {5, 1}, true, ""},
      {"Ubuntu's", Answer("4.4.2-0ubuntu0.22.04.1", "56. 70.100"), true, {4, 4}, true, ""},
      {"a tag's name", Answer("n7.0.1", "59.  8.100"), true, {7, 0}, true, ""},
      {"a builder's", Answer("7.0-full_build-www.gyan.dev", "59.  8.100"), true, {7, 0}, true, ""},
      {"two digits", Answer("10.12"), true, {10, 12}, true, ""},
      {"an old release",
       Answer("4.0.2", "56. 14.100"),
       true,
       {4, 0},
       false,
       "ffmpeg 4.0.2 was found; 4.1 or later is needed"},
      {"a far older one", Answer("2.8.17"), true, {2, 8}, false, "ffmpeg 2.8.17 was found; 4.1 or later"},
      // Builds from FFmpeg's own source between releases: by their libavutil.
      {"npm's ffmpeg.exe", Answer("N-92722-gf22fcd4483", "56. 24.101"), true, {4, 1}, true, ""},
      {"a build just before 5.1", Answer("N-107000-g0123456789", "57. 27.100"), true, {5, 0}, true, ""},
      {"a build at 5.1", Answer("N-108000-g0123456789", "57. 28.100"), true, {5, 1}, true, ""},
      {"a dated git build",
       Answer("2024-01-01-git-5e751dabc5-full_build-www.gyan.dev", "58. 36.100"),
       true,
       {6, 1},
       true,
       ""},
      {"a newer one than all known", Answer("N-120000-gabcdef", "61.  1.100"), true, {8, 0}, true, ""},
      {"a build before 4.1",
       Answer("N-90000-gabcdef", "56. 20.100"),
       true,
       {4, 0},
       false,
       "ffmpeg N-90000-gabcdef (libavutil 56.20) was found; 4.1 or later (libavutil 56.22) is needed"},
      {"one older than all known", Answer("N-70000-gabcdef", "54. 31.100"), true, {0, 0}, false, "4.1 or later"},
      // Not an ffmpeg, or none that says what it is.
      {"nothing", "", false, {}, false, "printed no version"},
      {"blank lines", "\r\n  \n\n", false, {}, false, "printed no version"},
      {"another program",
       "Usage: convert [options] input output\n",
       false,
       {},
       false,
       "is not ffmpeg: asked its version, it said \"Usage: convert [options] input output\""},
      {"ffprobe", "ffprobe version 5.1.6 Copyright (c) 2007-2024\n", false, {}, false, "is not ffmpeg"},
      {"a head without a name", "ffmpeg version \n", false, {}, false, "printed no version"},
      {"a name with no release and no libavutil",
       Answer("custom-build"),
       false,
       {},
       false,
       "names no release (\"custom-build\") and no libavutil"},
      {"a long line with control characters",
       std::string("\x1b[31merror: ") + std::string(100, 'x') + "\n",
       false,
       {},
       false,
       "it said \"\\x1b[31merror: xxxx"},
  };
  for (const Read& c : cases) {
    FfmpegVersion version;
    std::string why;
    ASSERT_EQ(ReadFfmpegVersion(c.answer, version, why), c.read) << c.what << ": " << why;
    if (!c.read) {
      EXPECT_NE(why.find(c.said), std::string::npos) << c.what << ": " << why;
      EXPECT_EQ(why.find('\n'), std::string::npos) << c.what;
      EXPECT_LE(why.size(), 120u) << c.what << ": " << why;
      continue;
    }
    EXPECT_EQ(version.release.major, c.release.major) << c.what;
    EXPECT_EQ(version.release.minor, c.release.minor) << c.what;
    std::string tooOld;
    EXPECT_EQ(FfmpegIsRecentEnough(version, tooOld), c.recentEnough) << c.what;
    EXPECT_NE(tooOld.find(c.said), std::string::npos) << c.what << ": " << tooOld;
  }
}

struct Options {
  FfmpegRelease release;
  std::vector<std::string> given, taken;
};

TEST(FfmpegVersion, OlderReleasesGetTheOlderOptionThatDoesTheSame) {
  const std::vector<std::string> picture = {"-fps_mode", "cfr", "-r", "35043/500", "-c:v", "ffv1"};
  const std::vector<std::string> older = {"-vsync", "cfr", "-r", "35043/500", "-c:v", "ffv1"};
  const std::vector<std::string> sound = {"-f", "s16le", "-i", "sound.raw", "-c:a", "flac", "sound.nut"};
  const std::vector<Options> cases = {
      {{4, 1}, picture, older},   {{4, 4}, picture, older},   {{5, 0}, picture, older}, {{5, 1}, picture, picture},
      {{6, 0}, picture, picture}, {{7, 1}, picture, picture}, {{4, 1}, sound, sound},   {{8, 0}, sound, sound},
  };
  for (const Options& c : cases) EXPECT_EQ(FfmpegArguments(c.given, c.release), c.taken) << ReleaseName(c.release);
}

}  // namespace
}  // namespace platform
