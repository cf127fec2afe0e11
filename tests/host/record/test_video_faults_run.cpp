// What the video's encoders and its file must never do, each caught in a
// whole run of the fade: a kind's sound made mono, an encoder given up on
// that leaves what it started running, a file that appeared under the
// video's name during the run replaced without --overwrite. A stand-in
// "ffmpeg" on PATH plays the encoder where a fault is wanted.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/record/video_file.h"
#include "platform/host/record/video_format.h"
#include "tests/support/ffmpeg_stand_in.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MakeTempDir;
using testing_support::ReadWholeFile;
using testing_support::RunTessarine;
using ShellQuoted = std::string (*)(const std::string&);
const ShellQuoted Sh = testing_support::Quoted;

using testing_support::HaveFfmpeg;
using testing_support::RealFfmpeg;
const auto& StandIn = testing_support::FfmpegStandIn;

// The fade alone, small, into `video`, after the options `more`.
testing_support::ProgramRun MakeFade(const fs::path& video, const std::vector<std::string>& more = {},
                                     std::vector<std::string> environment = {}) {
  std::vector<std::string> args = {"--headless", "--data",  TESSARINE_ASSETS, "--keys",     "7", "--from",
                                   "fade",       "--to",    "fade",           "--end-hold", "0", "--video-size",
                                   "120",        "--video", video.string()};
  args.insert(args.end(), more.begin(), more.end());
  testing_support::RunSetup setup;
  setup.environment = std::move(environment);
  setup.timeoutSeconds = 300;  // only a hang's end: a loaded machine's run takes some seconds
  return RunTessarine(args, setup);
}

// What ffprobe says of the first sound stream of `file`: "key=value" lines.
std::string ProbeSound(const fs::path& file, const std::string& entries) {
  const fs::path out = file.string() + ".probe";
  const std::string command = "ffprobe -v error -select_streams a:0 -show_entries " + entries + " -of default=nw=1 " +
                              Sh(file.string()) + " > " + Sh(out.string());
  if (std::system(command.c_str()) != 0) return "";
  const std::string text = ReadWholeFile(out);
  fs::remove(out);
  return text;
}

// Whether the process lives: there, and neither a zombie nor dead.
bool Lives(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z' && line[name + 2] != 'X';
}

// The show's sound is stereo, and every kind with sound keeps both channels
// (a row's options could make it mono, as "-ac 1" would).
TEST(VideoFaultsRun, EveryKindWithSoundKeepsBothChannels) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  for (const platform::VideoFormat& format : platform::VideoFormats()) {
    if (format.soundEncoder == nullptr) continue;
    const fs::path dir = MakeTempDir("video-stereo");
    const fs::path video = dir / (std::string("fade") + format.extension);
    const auto run = MakeFade(video);
    ASSERT_EQ(run.status, 0) << format.extension << ": " << run.err;
    const std::string sound = ProbeSound(video, "stream=codec_name,channels");
    // ffmpeg names the codec as its encoder, without a library's "lib".
    std::string codec = format.soundEncoder;
    if (codec.starts_with("lib")) codec.erase(0, 3);
    EXPECT_NE(sound.find("codec_name=" + codec + "\n"), std::string::npos) << format.extension << ": " << sound;
    EXPECT_NE(sound.find("channels=2\n"), std::string::npos) << format.extension << ": " << sound;
    fs::remove_all(dir);
  }
}

// A piece's encoder that fails gives the video up, and the sound's encoder
// with it: ended with everything it started (here a wrapper's child, as a
// script that runs the real ffmpeg would have), not only its own process.
TEST(VideoFaultsRun, AnEncoderGivenUpOnEndsWithWhatItStarted) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = MakeTempDir("video-given-up");
  const fs::path child = dir / "child";
  // The sound's encoder (the one fed s16le) leaves its work to a child and
  // waits for it; each piece's takes its pictures, then fails once that
  // child runs, so that the give-up meets the sound's encoder at work.
  const std::string path =
      StandIn(dir,
              "for a in \"$@\"; do\n"
              "  if [ \"$a\" = s16le ]; then\n"
              "    sleep 600 &\n"
              "    echo $! > " +
                  Sh(child.string() + ".new") + " && mv " + Sh(child.string() + ".new") + " " + Sh(child.string()) +
                  "\n"
                  "    wait\n"
                  "    exit 0\n"
                  "  fi\n"
                  "done\n"
                  "cat >/dev/null\n"
                  "while [ ! -s " +
                  Sh(child.string()) +
                  " ]; do sleep 0.1; done\n"
                  "exit 1\n");
  const auto run = MakeFade(dir / "fade.mkv", {"--video-jobs", "1"}, {path});
  EXPECT_EQ(run.status, 74) << run.err;
  EXPECT_NE(run.err.find("not written"), std::string::npos) << run.err;
  ASSERT_TRUE(fs::exists(child)) << run.err;
  const pid_t pid = static_cast<pid_t>(std::stol(ReadWholeFile(child)));
  // Killed before the program ended; the system may take a moment to show it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Lives(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool lives = Lives(pid);
  if (lives) kill(pid, SIGKILL);
  EXPECT_FALSE(lives) << "the sound encoder's child " << pid << " lives on";
  // Nothing of the video is left: only the stand-in and the child's note.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_TRUE(entry.path().filename() == "bin" || entry.path().filename() == "child") << entry.path();
  fs::remove_all(dir);
}

// A file that appears under the video's name while it is made (here as the
// first encoder starts, while the show runs) is the user's: without
// --overwrite it is kept as it is, and the video is not written (74); with
// --overwrite it is replaced.
TEST(VideoFaultsRun, AFileThatAppearedUnderTheNameIsKeptWithoutOverwrite) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  for (const bool overwrite : {false, true}) {
    const fs::path dir = MakeTempDir("video-appeared");
    const fs::path video = dir / "fade.mkv";
    const std::string path = StandIn(dir, "[ -e " + Sh(video.string()) + " ] || printf planted > " +
                                              Sh(video.string()) + "\nexec " + Sh(RealFfmpeg()) + " \"$@\"\n");
    std::vector<std::string> more;
    if (overwrite) more.push_back("--overwrite");
    const auto run = MakeFade(video, more, {path});
    ASSERT_TRUE(fs::exists(video)) << run.err;
    if (overwrite) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(platform::LooksLikeVideo(video.string()));
    } else {
      EXPECT_EQ(run.status, 74) << run.err;
      EXPECT_NE(run.err.find("appeared meanwhile"), std::string::npos) << run.err;
      EXPECT_EQ(ReadWholeFile(video), "planted");
    }
    // Beside it only the stand-in: no pieces are left.
    long entries = 0;
    for (const auto& entry : fs::directory_iterator(dir)) entries += entry.path().filename() != "bin";
    EXPECT_EQ(entries, 1) << overwrite;
    fs::remove_all(dir);
  }
}

}  // namespace
