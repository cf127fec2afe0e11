// Whole runs with --video: what is refused before the show starts, what a
// failing or interrupted encoder leaves, and a clip of the show with its
// sound. A stand-in "ffmpeg" on PATH plays the encoder where a fault is
// wanted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ffmpeg_stand_in.h"
#include "tests/support/program_runner.h"
#include "tests/support/show_tables.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MakeTempDir;
using testing_support::Quoted;
using testing_support::ReadWholeFile;
using testing_support::RunTessarine;

using testing_support::HaveFfmpeg;
using testing_support::RealFfmpeg;

// A folder holding an executable "ffmpeg" of `script`; its PATH entry.
std::string StandIn(const fs::path& dir, const std::string& script) {
  fs::create_directories(dir / "bin");
  const fs::path program = dir / "bin" / "ffmpeg";
  std::ofstream(program) << "#!/bin/sh\n" << script;
  fs::permissions(program, fs::perms::owner_all);
  return "PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH");
}

// The stand-in's first lines: the real version and encoder list when asked for them.
std::string AnswersEncoders() {
  return "for a in \"$@\"; do case \"$a\" in -version | -encoders) exec " + Quoted(RealFfmpeg()) +
         " \"$@\" ;; esac; done\n";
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

// ffmpeg's digest of each decoded frame of `file`'s stream `stream` ("v",
// "a"): "stream, dts, pts, duration, size, hash" lines.
std::vector<std::string> FrameDigests(const fs::path& file, const std::string& stream) {
  const fs::path out = file.string() + "." + stream + ".framemd5";
  const std::string command =
      "ffmpeg -v error -i " + Quoted(file.string()) + " -map 0:" + stream + " -f framemd5 " + Quoted(out.string());
  std::vector<std::string> lines;
  if (std::system(command.c_str()) != 0) return lines;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  fs::remove(out);
  return lines;
}

// The line without its last field (the frame's hash).
std::string Timing(const std::string& digest) { return digest.substr(0, digest.rfind(',')); }
std::string Hash(const std::string& digest) { return digest.substr(digest.rfind(',') + 1); }

// Files and folders in `dir`.
long Entries(const fs::path& dir) { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }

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
      {"a hold too long", {"--video", "@/show.mp4", "--end-hold", "61"}, "61", ""},
      {"a hold that is no number", {"--video", "@/show.mp4", "--end-hold", "long"}, "long", ""},
      {"no encoders", {"--video", "@/show.mp4", "--video-jobs", "0"}, "--video-jobs", ""},
      {"a folder to overwrite", {"--video", "@/folder.mp4", "--overwrite"}, "folder", ""},
      {"a file to overwrite that is no video", {"--video", "@/kept.mp4", "--overwrite"}, "not a video", ""},
      {"a whole-show GIF", {"--video", "@/show.gif"}, "--force", ""},
  };
  for (const Refusal& c : cases) {
    const fs::path dir = MakeTempDir("video-refused");
    std::ofstream(dir / "kept.mp4") << "the user's own";
    fs::create_directory(dir / "folder.mp4");
    std::vector<std::string> args = {"--headless", "--data", TESSARINE_ASSETS};
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? dir.string() + a.substr(1) : a);
    std::vector<std::string> environment;
    if (c.environment == "stand-in") {
      environment.push_back(StandIn(dir,
                                    "[ \"$1\" != -version ] || exec echo 'ffmpeg version 6.1'\n"
                                    "echo ' V....D ffv1   FFV1'\necho ' A....D aac   AAC'\n"));
    } else if (!c.environment.empty()) {
      environment.push_back(c.environment);
    }
    const auto run = RunTessarine(args, environment);
    EXPECT_EQ(run.status, 64) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.rfind("tessarine: ", 0), 0u) << c.what;
    EXPECT_NE(run.err.substr(0, run.err.find('\n')).find(c.said), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(ReadWholeFile(dir / "kept.mp4"), "the user's own") << c.what;
    EXPECT_FALSE(fs::exists(dir / "show.mp4")) << c.what;
    EXPECT_EQ(Entries(dir), c.environment == "stand-in" ? 3 : 2) << c.what;
    fs::remove_all(dir);
  }
}

// The ffmpeg found is checked before the show: another program under its
// name, one that prints no version, one that exits at once, one that never
// answers (ended after 20 s), and an ffmpeg older than the program drives
// are each one line and status 64, with nothing made.
TEST(VideoRun, AnFfmpegThatCannotBeDrivenIsRefusedBeforeTheShow) {
  struct Case {
    const char* what;
    std::string script;  // the stand-in's
    std::string said;    // part of the line
  };
  const std::vector<Case> cases = {
      {"another program", "echo 'usage: convert [options] input output'\necho 'try --help' >&2\nexit 1\n",
       "the program found as ffmpeg is not ffmpeg: asked its version, it said \"usage: convert [options]"},
      {"its error stream alone", "echo 'ffmpeg: unknown option -version' >&2\nexit 2\n",
       "is not ffmpeg: asked its version, it said \"ffmpeg: unknown option -version\""},
      {"no version", "exit 0\n", "the program found as ffmpeg printed no version"},
      {"one that exits at once", "exit 3\n",
       "the program found as ffmpeg ended with exit status 3 when asked its version"},
      {"one that is ended at once", "kill -KILL $$\n", "the program found as ffmpeg was killed by signal 9"},
      {"one that never answers", "exec sleep 600\n", "the program found as ffmpeg did not answer within 20 s"},
      {"a release before 4.1", "echo 'ffmpeg version 4.0.2 Copyright (c) 2000-2018 the FFmpeg developers'\n",
       "ffmpeg 4.0.2 was found; 4.1 or later is needed"},
      {"a build before 4.1",
       "echo 'ffmpeg version N-90000-g0123456 Copyright (c) 2000-2018 the FFmpeg developers'\n"
       "echo 'libavutil      56. 18.100 / 56. 18.100'\n",
       "ffmpeg N-90000-g0123456 (libavutil 56.18) was found; 4.1 or later (libavutil 56.22) is needed"},
  };
  for (const Case& c : cases) {
    const fs::path dir = MakeTempDir("video-ffmpeg-refused");
    const auto run = RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--video", (dir / "show.mkv").string()},
                                  {StandIn(dir, c.script)});
    EXPECT_EQ(run.status, 64) << c.what << ": " << run.err;
    EXPECT_EQ(run.err, "tessarine: cannot write the video " + (dir / "show.mkv").string() + ": " +
                           run.err.substr(run.err.find(": ", run.err.find("show.mkv")) + 2))
        << c.what;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(Entries(dir), 1) << c.what;  // its bin folder alone
    fs::remove_all(dir);
  }
}

// An ffmpeg before 5.1 has no -fps_mode: it is given -vsync, which does the
// same there; a newer one -fps_mode. Both make the clip whole.
TEST(VideoRun, AnOlderFfmpegGetsTheOlderOption) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char* version;  // what the stand-in says; empty: the real ffmpeg's own
    const char* given;
    const char* notGiven;
  };
  for (const Case& c :
       {Case{"4.4.2-0ubuntu0.22.04.1", "-vsync cfr", "-fps_mode"}, Case{"", "-fps_mode cfr", "-vsync"}}) {
    const fs::path dir = MakeTempDir("video-older-ffmpeg");
    const std::string real = Quoted(RealFfmpeg());
    const std::string answer = *c.version == '\0' ? "exec " + real + " \"$@\""
                                                  : std::string("echo 'ffmpeg version ") + c.version +
                                                        " Copyright (c) 2000-2021 the FFmpeg developers'; exit 0";
    const std::string path =
        StandIn(dir, "case \"$*\" in -version) " + answer + " ;; *-encoders) exec " + real + " \"$@\" ;; esac\n" +
                         "echo \"$*\" >>" + Quoted((dir / "arguments").string()) + "\nexec " + real + " \"$@\"\n");
    const fs::path video = dir / "clip.mkv";
    const auto run = RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--from", "fade", "--to",
                                   "end", "--end-hold", "0", "--video-size", "120", "--video", video.string()},
                                  {path});
    ASSERT_EQ(run.status, 0) << c.version << ": " << run.err;
    const std::string arguments = ReadWholeFile(dir / "arguments");
    EXPECT_NE(arguments.find(c.given), std::string::npos) << c.version << ":\n" << arguments;
    EXPECT_EQ(arguments.find(c.notGiven), std::string::npos) << c.version << ":\n" << arguments;
    EXPECT_NE(Probe(video, "stream=nb_read_frames").find("nb_read_frames=65"), std::string::npos) << c.version;
    fs::remove_all(dir);
  }
}

// --overwrite replaces a video of that name, and the extension's case is
// the user's.
TEST(VideoRun, AnEarlierVideoIsReplacedOnRequest) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-overwrite");
  const fs::path video = dir / "END.MP4";
  const auto make = [&video](const char* hold, bool overwrite) {
    std::vector<std::string> args = {"--headless", "--data",  TESSARINE_ASSETS, "--keys", "7",
                                     "--from",     "end",     "--end-hold",     hold,     "--video-size",
                                     "120",        "--video", video.string()};
    if (overwrite) args.push_back("--overwrite");
    return RunTessarine(args);
  };
  ASSERT_EQ(make("0", false).status, 0);
  const auto first = fs::file_size(video);
  // A hold of a second: another video.
  const auto run = make("1", true);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(fs::file_size(video), first);
  EXPECT_EQ(Entries(dir), 1);
  fs::remove_all(dir);
}

// An encoder that gives up half-way, a disk that fills (the file size limit
// stands in for it), a show that ends before the video's first picture: the
// status says the video was not written, and nothing is left of it.
TEST(VideoRun, AVideoNotWrittenWholeIsAFailedOutput) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char* what;
    bool failingEncoder;
    long long fileSizeLimit;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"an encoder that fails", true, 0, {"--to", "intro"}},
      {"a full disk", false, 100000, {"--to", "intro"}},
      {"a piece's encoder that fails", true, 0, {"--from", "fade", "--video-jobs", "2"}},
      {"no picture", false, 0, {"--from", "plasma"}},
  };
  for (const Case& c : cases) {
    const fs::path dir = MakeTempDir("video-fails");
    testing_support::RunSetup setup;
    if (c.failingEncoder)
      setup.environment.push_back(StandIn(dir, AnswersEncoders() + "head -c 100000 >/dev/null\nexit 1\n"));
    setup.fileSizeLimit = c.fileSizeLimit;
    setup.timeoutSeconds = 300;  // only a hang's end: a loaded machine's run takes some seconds
    std::vector<std::string> args = {"--headless", "--data", TESSARINE_ASSETS, "--keys",
                                     c.args[1] == "plasma" ? "Esc" : "7"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--video", (dir / "show.mkv").string()});
    const auto run = RunTessarine(args, setup);
    EXPECT_EQ(run.status, 74) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find("not written"), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(Entries(dir), c.failingEncoder ? 1 : 0) << c.what;
    fs::remove_all(dir);
  }
}

// An ffmpeg that stops reading, or is suspended, while a signal asks the
// program to end: it ends promptly with the signal's status, its encoders
// ended, and nothing is left of the video.
TEST(VideoRun, AStalledEncoderDoesNotHoldTheProgram) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  for (const char* stall : {"exec sleep 600", "kill -STOP $$"}) {
    const fs::path dir = MakeTempDir("video-stalled");
    // Only the first of the encoders asks: a second signal would end the
    // program at once, as it must.
    const fs::path marks = MakeTempDir("video-stalled-marks");
    testing_support::RunSetup setup;
    setup.environment.push_back(StandIn(dir, AnswersEncoders() + "mkdir " + Quoted((marks / "once").string()) +
                                                 " 2>/dev/null && kill -TERM $PPID\n" + stall + "\n"));
    // Ends in some 3 s after the signal; a hang (not a slow machine) ends with SIGALRM.
    setup.timeoutSeconds = 120;
    const auto run = RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--video-size", "120",
                                   "--video", (dir / "show.mp4").string()},
                                  setup);
    EXPECT_EQ(run.status, 143) << stall << ": " << run.err;
    EXPECT_EQ(Entries(dir), 1) << stall;
    fs::remove_all(dir);
    fs::remove_all(marks);
  }
}

// Ctrl+C on a terminal reaches its whole process group. ffmpeg is outside
// the program's, so it lives on and finishes what it was given: the show
// ends there, and the video of what was shown is written.
TEST(VideoRun, AnInterruptedShowLeavesAVideoThatPlays) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-interrupted");
  const std::string path = StandIn(dir, AnswersEncoders() +
                                            "[ \"$(ps -o pgid= $$)\" = \"$(ps -o pgid= $PPID)\" ] && exit 3\n"
                                            "mkdir " +
                                            Quoted((dir / "once").string()) + " 2>/dev/null && kill -INT $PPID\nexec " +
                                            Quoted(RealFfmpeg()) + " \"$@\"\n");
  const fs::path video = dir / "show.mp4";
  const auto run = RunTessarine(
      {"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--video-size", "240", "--video", video.string()},
      {path});
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_EQ(run.err.find("not written"), std::string::npos) << run.err;
  const std::string streams = Probe(video, "stream=codec_type");
  EXPECT_NE(streams.find("codec_type=video"), std::string::npos) << streams;
  fs::remove_all(dir);
}

// An encoder that works on without taking a picture for longer than a
// stalled one is given (here the first one, busy for some 4 s before it
// starts, as ffmpeg on a loaded machine may be while it starts or finishes
// its file) is waited for after a Ctrl+C: the video of what was shown is
// written.
TEST(VideoRun, AnEncoderAtWorkIsWaitedForAfterTheStop) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-busy");
  const std::string ffmpeg = Quoted(RealFfmpeg());
  const std::string path = StandIn(dir, AnswersEncoders() + "mkdir " + Quoted((dir / "once").string()) +
                                            " 2>/dev/null && kill -INT $PPID && exec bash -c 'end=$((SECONDS + 5)); "
                                            "while ((SECONDS < end)); do :; done; exec \"$0\" \"$@\"' " +
                                            ffmpeg + " \"$@\"\nexec " + ffmpeg + " \"$@\"\n");
  const fs::path video = dir / "show.mp4";
  testing_support::RunSetup setup;
  setup.environment = {path};
  setup.timeoutSeconds = 120;
  const auto run = RunTessarine(
      {"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--video-size", "240", "--video", video.string()},
      setup);
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_EQ(run.err.find("not written"), std::string::npos) << run.err;
  EXPECT_NE(Probe(video, "stream=codec_type").find("codec_type=video"), std::string::npos);
  fs::remove_all(dir);
}

// The fade and the end screen alone: 64 steps and one screen, with the
// sound of those retraces, nothing else written beside the file.
TEST(VideoRun, AClipHoldsItsPartsAndTheirSound) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-clip");
  const fs::path video = dir / "clip.mp4";
  const auto run = RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--from", "fade", "--to",
                                 "end", "--end-hold", "0", "--video-size", "480", "--video", video.string()});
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

// A video is always made headless: without --headless, and with no display
// to open a window on, the clip is made as with it.
TEST(VideoRun, AVideoIsMadeHeadlessWithoutBeingAsked) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-headless");
  const fs::path video = dir / "end.mkv";
  const auto run = RunTessarine({"--data", TESSARINE_ASSETS, "--keys", "7", "--from", "end", "--to", "end",
                                 "--end-hold", "0", "--video-size", "120", "--video", video.string()},
                                {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=dummy"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(Probe(video, "stream=codec_name,height").find("height=120"), std::string::npos);
  fs::remove_all(dir);
}

// Pieces encoded side by side join into the file one encoder makes: the
// same frames (lossless: the same pictures) at the same times, the same
// sound sample for sample.
TEST(VideoRun, PiecesJoinIntoWhatOneEncoderMakes) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-pieces");
  for (const char* kind : {".mkv", ".mp4"}) {
    const auto make = [&](const char* jobs) {
      const fs::path video = dir / (std::string(jobs) + kind);
      const auto run =
          RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--from", "growing", "--end-hold", "1",
                        "--video-size", "120", "--video-jobs", jobs, "--video", video.string()});
      EXPECT_EQ(run.status, 0) << run.err;
      return video;
    };
    const fs::path one = make("1"), pieces = make("4");
    const std::vector<std::string> video = FrameDigests(one, "v"), joined = FrameDigests(pieces, "v");
    // Every retrace from the growing sphere's first to the end screen's, and its second.
    EXPECT_EQ(video.size(), static_cast<size_t>(testing_support::RetracesFrom("growing") + 70)) << kind;
    ASSERT_EQ(joined.size(), video.size()) << kind;
    for (size_t i = 0; i < video.size(); ++i) {
      EXPECT_EQ(Timing(joined[i]), Timing(video[i])) << kind << " frame " << i;
      if (std::string(kind) == ".mkv") {
        EXPECT_EQ(joined[i], video[i]) << kind << " frame " << i;
      }
    }
    EXPECT_EQ(FrameDigests(pieces, "a"), FrameDigests(one, "a")) << kind;
    EXPECT_FALSE(FrameDigests(one, "a").empty()) << kind;
  }
  EXPECT_EQ(Entries(dir), 4);
  fs::remove_all(dir);
}

// Each frame of the video is its retrace's picture in the capture of the
// same run: it changes exactly where the capture's picture does, the
// first part's cut included.
TEST(VideoRun, EachFrameIsItsRetracesPicture) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-frames");
  const fs::path video = dir / "clip.mkv";
  const auto run =
      RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--to", "plasma", "--video-size", "200",
                    "--video-jobs", "2", "--capture", (dir / "capture").string(), "--video", video.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream rows(dir / "capture" / "frames.csv");
  std::string line;
  std::getline(rows, line);
  std::vector<std::string> files;
  while (std::getline(rows, line)) files.push_back(line.substr(line.rfind(',') + 1));
  const std::vector<std::string> frames = FrameDigests(video, "v");
  ASSERT_EQ(frames.size(), files.size());
  int changes = 0;
  for (size_t i = 1; i < files.size(); ++i) {
    const bool changed = files[i] != files[i - 1];
    changes += changed;
    EXPECT_EQ(Hash(frames[i]) != Hash(frames[i - 1]), changed) << "retrace " << i << " of the video";
  }
  EXPECT_GT(changes, 400);
  fs::remove_all(dir);
}

// After the fade the end screen stays, silent: the video's sound is the
// capture's, both channels sample for sample, then silence for the hold.
TEST(VideoRun, TheEndScreenIsHeldInSilence) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-hold");
  const fs::path video = dir / "end.mkv";
  const auto run =
      RunTessarine({"--headless", "--data", TESSARINE_ASSETS, "--keys", "7", "--from", "star", "--end-hold", "2",
                    "--video-size", "120", "--capture", (dir / "capture").string(), "--video", video.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FrameDigests(video, "v").size(), static_cast<size_t>(testing_support::RetracesFrom("star") + 140));
  const fs::path pcm = dir / "sound.raw";
  ASSERT_EQ(
      std::system(("ffmpeg -v error -i " + Quoted(video.string()) + " -map 0:a -f s16le -ac 2 " + Quoted(pcm.string()))
                      .c_str()),
      0);
  EXPECT_NE(Probe(video, "stream=channels").find("channels=2"), std::string::npos);
  const std::string sound = ReadWholeFile(pcm);
  const std::string wav = ReadWholeFile(dir / "capture" / "audio.wav").substr(44);
  ASSERT_GT(sound.size(), wav.size());
  EXPECT_TRUE(sound.compare(0, wav.size(), wav) == 0);
  // The capture's sound is stereo: its channels differ somewhere.
  bool differ = false;
  for (size_t i = 0; i + 4 <= wav.size() && !differ; i += 4) differ = wav.compare(i, 2, wav, i + 2, 2) != 0;
  EXPECT_TRUE(differ);
  // 140 retraces of silence.
  const size_t held = sound.size() - wav.size();
  EXPECT_NEAR(static_cast<double>(held) / 4, 140 * 44100 / 70.086, 2);
  EXPECT_EQ(sound.find_first_not_of('\0', wav.size()), std::string::npos);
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
