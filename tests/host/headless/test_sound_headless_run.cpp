// The show's sound where it needs Linux: every end of the music (signals in
// this process) ramping to silence, the window's audio device, the video's
// sound through ffmpeg.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/headless/headless_frontend.h"
#include "platform/host/record/video_recorder.h"
#include "platform/host/sound/music.h"
#include "platform/host/window/audio_device.h"
#include "platform/machine/machine.h"
#include "platform/machine/retrace.h"
#include "platform/host/startup/program.h"
#include "platform/machine/sound/music_output.h"
#include "platform/machine/sound/shaping.h"
#include "tests/support/program_runner.h"
#include "tests/support/sound_test_support.h"

namespace {

namespace snd = platform::sound;

// The peak of interleaved stereo samples, dBFS.
double PeakDbfs(std::vector<int16_t>::const_iterator from, std::vector<int16_t>::const_iterator to) {
  int peak = 1;
  for (; from != to; ++from) peak = std::max(peak, std::abs(int{*from}));
  return 20 * std::log10(peak / 32768.0);
}
// The peak of the last 2 ms (88 frames).
double LastTwoMillisecondsDbfs(const std::vector<int16_t>& samples) {
  return PeakDbfs(samples.end() - std::min<std::ptrdiff_t>(2 * 88, std::ssize(samples)), samples.end());
}

// The sound of a video, decoded by ffmpeg; empty when it cannot be.
std::vector<int16_t> VideoSound(const std::filesystem::path& video) {
  const std::filesystem::path raw = video.string() + ".raw";
  const std::string decode = "ffmpeg -v error -i " + testing_support::Quoted(video.string()) +
                             " -map 0:a -f s16le -ac 2 -ar 44100 " + testing_support::Quoted(raw.string());
  if (std::system(decode.c_str()) != 0) return {};
  const std::vector<uint8_t> bytes = sound_test::ReadFile(raw.string());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
  return samples;
}

// A show that plays the module on the Sound Blaster 16 and lets retraces
// pass; at the 50th it is sent the signal, as from another process.
int signalToRaise = 0;
void MusicThatIsSignalled() {
  const std::vector<uint8_t> module = sound_test::ShowOrTinyModule();
  std::string error;
  EXPECT_TRUE(snd::Music().Load(module.data(), module.size(), error)) << error;
  EXPECT_TRUE(snd::Music().Start(snd::DefaultSettings(snd::Device::SoundBlaster16)));
  for (int retrace = 1; retrace <= 1000; ++retrace) {
    platform::WaitVerticalRetrace();
    if (retrace == 50) raise(signalToRaise);
  }
}

// Runs the program in this process, so that the signal comes at a known retrace.
int RunSignalled(int signal, std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  signalToRaise = signal;
  // As a terminal would start it, whatever this suite inherited (a suite in
  // the background has SIGINT ignored, and the program keeps that).
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
  // The last screen goes to stdout; not into the test's output.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  const int status = platform::RunProgram(static_cast<int>(argv.size() - 1), argv.data(), MusicThatIsSignalled);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(null);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(s, SIG_DFL);
  return status;
}

// Every end of the music takes the stop's ramp, in the capture's WAV and in
// the video's sound alike: Ctrl+C, kill, a closed terminal (the program in
// this process), and a --to that ends before the music does (the program).
TEST(SoundEnds, EveryEndRampsToSilence) {
  const bool video = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
  const struct {
    const char* name;
    int signal;  // 0: the whole program, ended by --to
    int status;
  } cases[] = {{"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}, {"--to cube", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = testing_support::MakeTempDir("sound-end");
    std::vector<std::string> args = {"--headless", "--data", TESSARINE_ASSETS, "--capture", (dir / "capture").string()};
    if (video) args.insert(args.end(), {"--video", (dir / "show.mkv").string()});
    int status = 0;
    if (c.signal != 0) {
      args.insert(args.begin(), "tessarine");
      status = RunSignalled(c.signal, args);
    } else {
      args.insert(args.end(), {"--keys", "7,Enter", "--to", "cube"});
      const testing_support::ProgramRun run = testing_support::RunTessarine(args);
      EXPECT_TRUE(run.err.empty()) << run.err;
      status = run.status;
    }
    EXPECT_EQ(status, c.status);
    const sound_test::Wav wav = sound_test::ReadWav((dir / "capture" / "audio.wav").string());
    ASSERT_TRUE(wav.valid);
    // Music to the end: the ramp is what makes the end quiet.
    ASSERT_GT(wav.Frames(), 30000u);
    EXPECT_GT(PeakDbfs(wav.samples.end() - 4 * 441, wav.samples.end() - 2 * 441), -30);
    EXPECT_LT(LastTwoMillisecondsDbfs(wav.samples), -42);
    EXPECT_EQ(wav.samples.back(), 0);
    if (video) {
      const std::vector<int16_t> sound = VideoSound(dir / "show.mkv");
      ASSERT_GT(sound.size(), 2 * 441u);
      EXPECT_LT(LastTwoMillisecondsDbfs(sound), -42);
    }
    std::filesystem::remove_all(dir);
  }
}

// The window's device: SDL's own drivers decide whether it opens.
class WindowSound : public testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    saved_ = driver ? std::optional<std::string>(driver) : std::nullopt;
    music_.SetSink(&device_);
  }
  void TearDown() override {
    music_.SetSink(nullptr);
    if (saved_) {
      setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
    } else {
      unsetenv("SDL_AUDIODRIVER");
    }
  }
  bool Start(const char* driver) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    const auto module = sound_test::ShowOrTinyModule();
    std::string error;
    EXPECT_TRUE(music_.Load(module.data(), module.size(), error)) << error;
    return music_.Start(snd::DefaultSettings(snd::Device::SoundBlasterPro));
  }
  std::optional<std::string> saved_;
  platform::AudioDevice device_;
  snd::NativeMusic music_;
};

TEST_F(WindowSound, PlaysOnADeviceAndStops) {
  ASSERT_TRUE(Start("dummy"));
  music_.SetVolume(62);
  music_.Stop();
  music_.Stop();
  // Again after a stop: the subsystem comes back.
  ASSERT_TRUE(Start("dummy"));
  music_.Stop();
}

TEST_F(WindowSound, AMissingOutputIsNoSoundNotTheCardFailing) {
  // No such driver: SDL has no output. The card is fine; one line names SDL's reason.
  int told = 0;
  device_.OnNoOutput([&] { ++told; });
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Start("no-such-driver"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(device_.NoOutput());
  EXPECT_EQ(told, 1);
  EXPECT_EQ(err.rfind("tessarine: no sound: ", 0), 0u) << err;
  EXPECT_NE(err.find("no-such-driver"), std::string::npos) << err;  // SDL's own words name it
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  music_.SetVolume(30);
  music_.Stop();
  // A host whose output comes back plays again.
  ASSERT_TRUE(Start("dummy"));
  EXPECT_FALSE(device_.NoOutput());
  music_.Stop();
}

TEST(SoundVideo, RefusedWithAReason) {
  std::string error;
  platform::RecordSettings options;
  options.videoFile = "show.avi";
  EXPECT_FALSE(platform::MakeVideoRecorder(options, error));
  EXPECT_NE(error.find(".mkv"), std::string::npos) << error;

  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", "/nonexistent", 1);
  error.clear();
  options.videoFile = sound_test::TempPath("show.mkv");
  EXPECT_FALSE(platform::MakeVideoRecorder(options, error));
  setenv("PATH", saved.c_str(), 1);
  EXPECT_NE(error.find("ffmpeg"), std::string::npos) << error;
}

TEST(SoundVideo, PicturesAndSoundInOneFile) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string video = sound_test::TempPath("show.mkv");
  std::string error;
  // The headless run with --video, pictures and sound in one pass.
  platform::HeadlessSettings options;
  options.record.videoFile = video;
  snd::NativeMusic music;
  std::unique_ptr<platform::FrontEnd> frontEnd = platform::MakeHeadlessFrontEnd(options, music, error);
  ASSERT_TRUE(frontEnd) << error;
  const auto module = sound_test::ShowOrTinyModule();
  ASSERT_TRUE(music.Load(module.data(), module.size(), error)) << error;
  ASSERT_TRUE(music.Start(snd::DefaultSettings(snd::Device::SoundBlaster16)));
  platform::ResetMachine();
  platform::SetFrontEnd(std::move(frontEnd));
  for (int tick = 0; tick < 70; ++tick) platform::WaitVerticalRetrace();
  music.Stop();
  platform::CurrentFrontEnd()->Shutdown();
  platform::SetFrontEnd(nullptr);
  // Nothing beside the video: pictures and sound went to ffmpeg together.
  EXPECT_TRUE(sound_test::ReadFile(video + ".sound.wav").empty());
  EXPECT_TRUE(sound_test::ReadFile(video + ".pictures.mkv").empty());
  const std::string listing = sound_test::TempPath("streams.txt");
  const std::string probe =
      "ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,nb_read_frames "
      "-of csv=p=0 '" +
      video + "' > '" + listing + "'";
  ASSERT_EQ(std::system(probe.c_str()), 0);
  const std::vector<uint8_t> text = sound_test::ReadFile(listing);
  const std::string streams(text.begin(), text.end());
  EXPECT_NE(streams.find("ffv1,video,70"), std::string::npos) << streams;
  EXPECT_NE(streams.find("flac,audio"), std::string::npos) << streams;
  std::remove(listing.c_str());
  std::remove(video.c_str());
}

}  // namespace
