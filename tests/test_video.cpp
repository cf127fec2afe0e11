// Whole runs with --video: what is refused before the show starts, what a
// failing or interrupted encoder leaves, and a clip of the show with its
// sound. A stand-in "ffmpeg" on PATH plays the encoder where a fault is
// wanted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/program_runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MakeTempDir;
using testing_support::Quoted;
using testing_support::ReadWholeFile;
using testing_support::RunTessarine;

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0; }

std::string RealFfmpeg() {
  const std::string found = [] {
    std::FILE* p = popen("command -v ffmpeg", "r");
    char line[4096] = {};
    if (p != nullptr) {
      if (std::fgets(line, sizeof line, p) == nullptr) line[0] = '\0';
      pclose(p);
    }
    return std::string(line);
  }();
  return found.substr(0, found.find('\n'));
}

// A folder holding an executable "ffmpeg" of `script`; its PATH entry.
std::string StandIn(const fs::path& dir, const std::string& script) {
  fs::create_directories(dir / "bin");
  const fs::path program = dir / "bin" / "ffmpeg";
  std::ofstream(program) << "#!/bin/sh\n" << script;
  fs::permissions(program, fs::perms::owner_all);
  return "PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH");
}

// The stand-in's first lines: the real encoder list when asked for it.
std::string AnswersEncoders() {
  return "for a in \"$@\"; do [ \"$a\" = -encoders ] && exec " + Quoted(RealFfmpeg()) + " \"$@\"; done\n";
}

// What ffprobe says of `file`: "key=value" lines.
std::string Probe(const fs::path& file, const std::string& entries) {
  const fs::path out = file.string() + ".probe";
  const std::string command = "ffprobe -v error -count_frames -show_entries " + entries + " -of default=nw=1 " +
                              Quoted(file.string()) + " > " + Quoted(out.string());
  if (std::system(command.c_str()) != 0) return "";
  const std::string text = ReadWholeFile(out);
  fs::remove(out);
  return text;
}

struct Refusal {
  const char* what;
  std::vector<std::string> args;  // "@" stands for the test's folder
  std::string said;               // part of the message
  std::string environment;        // "stand-in" for an ffmpeg without libx264
};

TEST(VideoRun, UnusableValuesAreRefusedBeforeTheShow) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::vector<Refusal> cases = {
      {"an unknown extension", {"--video", "@/show.avi"}, ".mp4", ""},
      {"a folder that is not there", {"--video", "@/none/show.mp4"}, "No such file", ""},
      {"a file that exists", {"--video", "@/kept.mp4"}, "exists", ""},
      {"no ffmpeg", {"--video", "@/show.mp4"}, "ffmpeg", "PATH=/nonexistent"},
      {"an ffmpeg without the encoder", {"--video", "@/show.mp4"}, "libx264", "stand-in"},
      {"an odd height", {"--video", "@/show.mp4", "--video-size", "721"}, "--video-size", ""},
      {"a height alone", {"--video-size", "720"}, "--video", ""},
      {"a part that is none", {"--video", "@/show.mp4", "--from", "credits"}, "intro", ""},
      {"a range backwards", {"--video", "@/show.mp4", "--from", "star", "--to", "plasma"}, "after", ""},
      {"a range with no output", {"--from", "star"}, "--video or --capture", ""},
  };
  for (const Refusal& c : cases) {
    const fs::path dir = MakeTempDir("video-refused");
    std::ofstream(dir / "kept.mp4") << "the user's own";
    std::vector<std::string> args = {"--headless", "--data", TESSARINE_ASSETS};
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? dir.string() + a.substr(1) : a);
    std::vector<std::string> environment;
    if (c.environment == "stand-in") {
      environment.push_back(StandIn(dir, "echo ' V....D ffv1   FFV1'\necho ' A....D aac   AAC'\n"));
    } else if (!c.environment.empty()) {
      environment.push_back(c.environment);
    }
    const auto run = RunTessarine(args, environment);
    EXPECT_EQ(run.status, 64) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.rfind("tessarine: ", 0), 0u) << c.what;
    EXPECT_NE(run.err.substr(0, run.err.find('\n')).find(c.said), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(ReadWholeFile(dir / "kept.mp4"), "the user's own") << c.what;
    EXPECT_FALSE(fs::exists(dir / "show.mp4")) << c.what;
    fs::remove_all(dir);
  }
}

// An encoder that gives up half-way, and a disk that fills (the file size
// limit stands in for it): the status says the video is not whole.
TEST(VideoRun, AVideoNotWrittenWholeIsAFailedOutput) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char* what;
    bool failingEncoder;
    long long fileSizeLimit;
  };
  for (const Case& c : {Case{"an encoder that fails", true, 0}, Case{"a full disk", false, 100000}}) {
    const fs::path dir = MakeTempDir("video-fails");
    testing_support::RunSetup setup;
    if (c.failingEncoder)
      setup.environment.push_back(StandIn(dir, AnswersEncoders() + "head -c 100000 >/dev/null\nexit 1\n"));
    setup.fileSizeLimit = c.fileSizeLimit;
    const auto run = RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--to", "intro", "--video",
                                   (dir / "show.mkv").string()},
                                  setup);
    EXPECT_EQ(run.status, 74) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find("not whole"), std::string::npos) << c.what << ": " << run.err;
    fs::remove_all(dir);
  }
}

// Ctrl+C on a terminal reaches its whole process group. ffmpeg is outside
// the program's, so it lives on and finishes what it was given.
TEST(VideoRun, AnInterruptedShowLeavesAVideoThatPlays) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-interrupted");
  const std::string path = StandIn(dir, AnswersEncoders() +
                                            "[ \"$(ps -o pgid= $$)\" = \"$(ps -o pgid= $PPID)\" ] && exit 3\n"
                                            "kill -INT $PPID\nexec " +
                                            Quoted(RealFfmpeg()) + " \"$@\"\n");
  const fs::path video = dir / "show.mp4";
  const auto run = RunTessarine(
      {"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--video-size", "240", "--video", video.string()},
      {path});
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_EQ(run.err.find("not whole"), std::string::npos) << run.err;
  const std::string streams = Probe(video, "stream=codec_type");
  EXPECT_NE(streams.find("codec_type=video"), std::string::npos) << streams;
  fs::remove_all(dir);
}

// The fade and the end screen alone: 64 steps and one screen, with the
// sound of those retraces, nothing else written beside the file.
TEST(VideoRun, AClipHoldsItsPartsAndTheirSound) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-clip");
  const fs::path video = dir / "clip.mp4";
  const auto run = RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--from", "fade", "--to",
                                 "end", "--video-size", "480", "--video", video.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string streams = Probe(video, "stream=codec_name,profile,pix_fmt,width,height,nb_read_frames,sample_rate");
  for (const char* want : {"codec_name=h264", "profile=High", "pix_fmt=yuv420p", "width=640", "height=480",
                           "nb_read_frames=65", "codec_name=aac", "sample_rate=44100"})
    EXPECT_NE(streams.find(want), std::string::npos) << want << " in\n" << streams;
  // 65 retraces at 70.086 Hz.
  const double seconds = std::atof(Probe(video, "format=duration").substr(9).c_str());
  EXPECT_NEAR(seconds, 65 / 70.086, 0.02);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

// A capture of a range keeps the show's own tick numbers and the sound of
// exactly those retraces.
TEST(VideoRun, ACaptureOfARangeHasOnlyItsRows) {
  const fs::path dir = MakeTempDir("capture-range");
  const auto run = RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--from", "fade", "--to",
                                 "fade", "--capture", dir.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream rows(dir / "frames.csv");
  std::string line;
  std::getline(rows, line);
  int count = 0;
  std::string first;
  while (std::getline(rows, line)) {
    if (count++ == 0) first = line;
    EXPECT_NE(line.find(",graphics,fade,"), std::string::npos) << line;
  }
  EXPECT_EQ(count, 64);
  // The first row's picture is written, named after its own tick.
  const long long tick = std::atoll(first.c_str());
  char name[16];
  std::snprintf(name, sizeof name, "%06lld.png", tick);
  EXPECT_EQ(first, std::to_string(tick) + ",graphics,fade,1," + name);
  EXPECT_TRUE(fs::exists(dir / name));
  // The sound of ticks t..t+63: the samples whose time lies in them.
  auto samplesBefore = [](long long t) { return (t * 500 * 44100 + 35042) / 35043; };
  const auto bytes = fs::file_size(dir / "audio.wav") - 44;
  EXPECT_EQ(static_cast<long long>(bytes / 4), samplesBefore(tick + 63) - samplesBefore(tick - 1));
  fs::remove_all(dir);
}

}  // namespace
