// Headless sound: the WAV on the virtual timeline, silence around the music,
// the master volume; the window's audio device; the video file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/sound/music.h"
#include "platform/machine/sound/shaping.h"
#include "platform/host/headless/video_writer.h"
#include "sound_test_support.h"

namespace {

namespace snd = platform::sound;
using sound_test::kUnitsPerSecond;

class HeadlessSound : public testing::Test {
 protected:
  void SetUp() override {
    snd::ResetSound();
    std::string error;
    ASSERT_TRUE(snd::SetHeadlessOutput(path_, "", error)) << error;
    module_ = sound_test::ShowOrTinyModule();
  }
  void TearDown() override {
    snd::ResetSound();
    std::remove(path_.c_str());
  }
  void Load() {
    std::string error;
    ASSERT_TRUE(snd::LoadModule(module_.data(), module_.size(), error)) << error;
  }
  sound_test::Wav Finish() {
    std::string error;
    EXPECT_TRUE(snd::FinishHeadlessOutput(error)) << error;
    sound_test::Wav wav = sound_test::ReadWav(path_);
    EXPECT_TRUE(wav.valid);
    return wav;
  }
  static bool Silent(const sound_test::Wav& wav, size_t from, size_t to) {
    for (size_t i = 2 * from; i < 2 * to; ++i) {
      if (wav.samples[i] != 0) return false;
    }
    return true;
  }

  std::string path_ = sound_test::TempPath("headless.wav");
  std::vector<uint8_t> module_;
};

TEST_F(HeadlessSound, LengthIsExactlyTheMachineTime) {
  // Every frame whose time lies before the machine time: ceil(t * 44100 / second).
  struct { int64_t time; size_t frames; } cases[] = {
      {0, 0}, {1, 1}, {platform::kUnitsPerMillisecond, 45}, {platform::kUnitsPerTick, 630},
      {kUnitsPerSecond, 44100}, {kUnitsPerSecond + 1, 44101}, {4000 * platform::kUnitsPerMillisecond, 176400}};
  for (const auto& c : cases) {
    SetUp();
    Load();
    ASSERT_TRUE(snd::StartMusic(snd::DefaultSettings(snd::Device::SoundBlaster)));
    // Advanced in uneven steps, and once backwards, which changes nothing.
    for (int64_t t = 0; t < c.time; t += 999'983) snd::AdvanceMachineTime(t);
    snd::AdvanceMachineTime(c.time);
    snd::AdvanceMachineTime(c.time / 2);
    EXPECT_EQ(Finish().Frames(), c.frames) << c.time;
  }
}

TEST_F(HeadlessSound, SameMusicHoweverTheTimeIsCut) {
  Load();
  ASSERT_TRUE(snd::StartMusic(snd::DefaultSettings(snd::Device::SoundBlasterPro)));
  int64_t t = 0;
  for (int64_t step = 1; t < 3 * kUnitsPerSecond; step = step * 7 % 5'000'011 + 1) {
    t += step;
    snd::AdvanceMachineTime(t);
  }
  snd::StopMusic();
  const sound_test::Wav cut = Finish();

  SetUp();
  Load();
  ASSERT_TRUE(snd::StartMusic(snd::DefaultSettings(snd::Device::SoundBlasterPro)));
  snd::AdvanceMachineTime(t);
  snd::StopMusic();
  const sound_test::Wav whole = Finish();
  EXPECT_EQ(cut.samples, whole.samples);
}

TEST_F(HeadlessSound, SilentBeforeStartAndAfterStop) {
  const int64_t start = 1500 * platform::kUnitsPerMillisecond;
  const int64_t stop = start + kUnitsPerSecond;
  const int64_t end = stop + kUnitsPerSecond;
  Load();
  snd::AdvanceMachineTime(start);
  ASSERT_TRUE(snd::StartMusic(snd::DefaultSettings(snd::Device::SoundBlaster16)));
  snd::AdvanceMachineTime(stop);
  snd::StopMusic();
  snd::StopMusic();  // twice is harmless
  snd::AdvanceMachineTime(end);
  const sound_test::Wav wav = Finish();
  ASSERT_EQ(wav.Frames(), 154350u);
  EXPECT_TRUE(Silent(wav, 0, 66150));
  EXPECT_NE(wav.samples[2 * 66150 + 2000], 0);  // music right after the start
  EXPECT_FALSE(Silent(wav, 66150, 110250));
  EXPECT_TRUE(Silent(wav, 110250, 154350));
}

TEST_F(HeadlessSound, SilentWithoutMusic) {
  // No device; no module; a module that failed to load after a good one.
  Load();
  ASSERT_TRUE(snd::StartMusic(snd::DefaultSettings(snd::Device::None)));
  snd::AdvanceMachineTime(kUnitsPerSecond);
  ASSERT_TRUE(snd::StartMusic(snd::DefaultSettings(snd::Device::SoundBlaster16)));
  snd::AdvanceMachineTime(2 * kUnitsPerSecond);
  Load();
  std::string error;
  EXPECT_FALSE(snd::LoadModule(module_.data(), 100, error));
  ASSERT_TRUE(snd::StartMusic(snd::DefaultSettings(snd::Device::SoundBlaster16)));
  snd::AdvanceMachineTime(3 * kUnitsPerSecond);
  const sound_test::Wav wav = Finish();
  ASSERT_EQ(wav.Frames(), 3u * 44100);
  EXPECT_TRUE(Silent(wav, 0, wav.Frames()));
}

TEST_F(HeadlessSound, VolumeIsAGainOfVolumeOver63) {
  const auto full = sound_test::RenderThrough(snd::Device::SoundBlaster16, 63, kUnitsPerSecond, module_);
  const auto less = sound_test::RenderThrough(snd::Device::SoundBlaster16, 62, kUnitsPerSecond, module_);
  // -2 keeps its low six bits.
  const auto same = sound_test::RenderThrough(snd::Device::SoundBlaster16, static_cast<uint8_t>(-2) & 63,
                                              kUnitsPerSecond, module_);
  ASSERT_EQ(full.size(), less.size());
  EXPECT_EQ(less, same);
  size_t changed = 0;
  for (size_t i = 0; i < full.size(); ++i) {
    ASSERT_EQ(less[i], snd::ApplyGain(full[i], 62)) << i;
    changed += less[i] != full[i];
  }
  EXPECT_GT(changed, full.size() / 4);
}

TEST_F(HeadlessSound, VolumeChangesWhilePlaying) {
  Load();
  ASSERT_TRUE(snd::StartMusic(snd::DefaultSettings(snd::Device::GravisUltrasound)));
  snd::AdvanceMachineTime(kUnitsPerSecond);
  snd::SetMasterVolume(0);
  // Heard from the next mixing block on.
  snd::AdvanceMachineTime(kUnitsPerSecond + platform::kUnitsPerTick);
  snd::AdvanceMachineTime(2 * kUnitsPerSecond);
  const sound_test::Wav wav = Finish();
  EXPECT_FALSE(Silent(wav, 0, 44100));
  EXPECT_TRUE(Silent(wav, 44100 + 630, 88200));
}

// The window's device: SDL's own drivers decide whether it opens.
class WindowSound : public testing::Test {
 protected:
  void SetUp() override {
    snd::ResetSound();
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    saved_ = driver ? std::optional<std::string>(driver) : std::nullopt;
  }
  void TearDown() override {
    snd::ResetSound();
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
    EXPECT_TRUE(snd::LoadModule(module.data(), module.size(), error)) << error;
    return snd::StartMusic(snd::DefaultSettings(snd::Device::SoundBlasterPro));
  }
  std::optional<std::string> saved_;
};

TEST_F(WindowSound, PlaysOnADeviceAndStops) {
  ASSERT_TRUE(Start("dummy"));
  snd::SetMasterVolume(62);
  snd::StopMusic();
  snd::StopMusic();
  // Again after a stop: the subsystem comes back.
  ASSERT_TRUE(Start("dummy"));
  snd::StopMusic();
}

TEST_F(WindowSound, AMissingDeviceIsTheSoundCardFailing) {
  EXPECT_FALSE(Start("no-such-driver"));
  snd::StopMusic();
}

TEST(SoundVideo, RefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(snd::OpenVideo("show.avi", error));
  EXPECT_NE(error.find(".mkv"), std::string::npos) << error;

  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", "/nonexistent", 1);
  error.clear();
  EXPECT_FALSE(snd::OpenVideo("show.mkv", error));
  setenv("PATH", saved.c_str(), 1);
  EXPECT_NE(error.find("ffmpeg"), std::string::npos) << error;
  EXPECT_FALSE(snd::VideoIsOpen());
}

TEST(SoundVideo, PicturesAndSoundInOneFile) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  snd::ResetSound();
  const std::string video = sound_test::TempPath("show.mkv");
  std::string error;
  ASSERT_TRUE(snd::OpenVideo(video, error)) << error;
  ASSERT_TRUE(snd::SetHeadlessOutput("", video, error)) << error;
  const auto module = sound_test::ShowOrTinyModule();
  ASSERT_TRUE(snd::LoadModule(module.data(), module.size(), error)) << error;
  ASSERT_TRUE(snd::StartMusic(snd::DefaultSettings(snd::Device::SoundBlaster16)));
  std::vector<uint8_t> picture(64 * 48 * 3);
  constexpr int kFrames = 70;
  for (int tick = 1; tick <= kFrames; ++tick) {
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * tick);
    snd::AddVideoFrame(picture.data(), 64, 48);
    snd::AdvanceMachineTime(tick * platform::kUnitsPerTick);
  }
  snd::StopMusic();
  ASSERT_TRUE(snd::FinishHeadlessOutput(error)) << error;
  EXPECT_FALSE(snd::VideoIsOpen());
  // The temporary sound and pictures are gone; the video has both.
  EXPECT_TRUE(sound_test::ReadFile(video + ".sound.wav").empty());
  EXPECT_TRUE(sound_test::ReadFile(video + ".pictures.mkv").empty());
  const std::string listing = sound_test::TempPath("streams.txt");
  const std::string probe = "ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,nb_read_frames "
                            "-of csv=p=0 '" + video + "' > '" + listing + "'";
  ASSERT_EQ(std::system(probe.c_str()), 0);
  const std::vector<uint8_t> text = sound_test::ReadFile(listing);
  const std::string streams(text.begin(), text.end());
  EXPECT_NE(streams.find("ffv1,video,70"), std::string::npos) << streams;
  EXPECT_NE(streams.find("flac,audio"), std::string::npos) << streams;
  std::remove(listing.c_str());
  std::remove(video.c_str());
  snd::ResetSound();
}

}  // namespace
