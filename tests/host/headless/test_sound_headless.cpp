// Headless sound: the WAV on the virtual timeline, silence around the music,
// the master volume.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/sound/music.h"
#include "platform/machine/sound/music_output.h"
#include "platform/machine/sound/shaping.h"
#include "tests/support/sound_test_support.h"

namespace {

namespace snd = platform::sound;
using sound_test::kUnitsPerSecond;

class HeadlessSound : public testing::Test {
 protected:
  void SetUp() override {
    sound_.reset();  // its file goes with it
    sound_ = std::make_unique<sound_test::TimelineSound>("headless.wav");
    module_ = sound_test::ShowOrTinyModule();
  }
  void Load() { sound_->Load(module_); }
  bool Start(snd::Device device) { return sound_->music.Start(snd::DefaultSettings(device)); }
  void Advance(int64_t time) { sound_->Advance(time); }
  sound_test::Wav Finish() { return sound_->Finish(); }
  static bool Silent(const sound_test::Wav& wav, size_t from, size_t to) {
    for (size_t i = 2 * from; i < 2 * to; ++i) {
      if (wav.samples[i] != 0) return false;
    }
    return true;
  }

  std::unique_ptr<sound_test::TimelineSound> sound_;
  std::vector<uint8_t> module_;
};

TEST_F(HeadlessSound, LengthIsExactlyTheMachineTime) {
  // Every frame whose time lies before the machine time: ceil(t * 44100 / second).
  struct {
    int64_t time;
    size_t frames;
  } cases[] = {{0, 0},
               {1, 1},
               {platform::kUnitsPerMillisecond, 45},
               {platform::kUnitsPerTick, 630},
               {kUnitsPerSecond, 44100},
               {kUnitsPerSecond + 1, 44101},
               {4000 * platform::kUnitsPerMillisecond, 176400}};
  for (const auto& c : cases) {
    SetUp();
    Load();
    ASSERT_TRUE(Start(snd::Device::SoundBlaster));
    // Advanced in uneven steps, and once backwards, which changes nothing.
    for (int64_t t = 0; t < c.time; t += 999'983) Advance(t);
    Advance(c.time);
    Advance(c.time / 2);
    EXPECT_EQ(Finish().Frames(), c.frames) << c.time;
  }
}

TEST_F(HeadlessSound, SameMusicHoweverTheTimeIsCut) {
  Load();
  ASSERT_TRUE(Start(snd::Device::SoundBlasterPro));
  int64_t t = 0;
  for (int64_t step = 1; t < 3 * kUnitsPerSecond; step = step * 7 % 5'000'011 + 1) {
    t += step;
    Advance(t);
  }
  sound_->music.Stop();
  const sound_test::Wav cut = Finish();

  SetUp();
  Load();
  ASSERT_TRUE(Start(snd::Device::SoundBlasterPro));
  Advance(t);
  sound_->music.Stop();
  const sound_test::Wav whole = Finish();
  EXPECT_EQ(cut.samples, whole.samples);
}

TEST_F(HeadlessSound, SilentBeforeStartAndAfterStop) {
  const int64_t start = 1500 * platform::kUnitsPerMillisecond;
  const int64_t stop = start + kUnitsPerSecond;
  const int64_t end = stop + kUnitsPerSecond;
  Load();
  Advance(start);
  ASSERT_TRUE(Start(snd::Device::SoundBlaster16));
  Advance(stop);
  sound_->music.Stop();
  sound_->music.Stop();  // twice is harmless
  Advance(end);
  const sound_test::Wav wav = Finish();
  ASSERT_EQ(wav.Frames(), 154350u);
  EXPECT_TRUE(Silent(wav, 0, 66150));
  EXPECT_NE(wav.samples[2 * 66150 + 2000], 0);  // music right after the start
  EXPECT_FALSE(Silent(wav, 66150, 110250));
  // The stop ramps down over 10 ms: no click, and quiet below -40 dBFS over its last 2 ms.
  EXPECT_FALSE(Silent(wav, 110250, 110250 + 20));
  int peak = 0;
  for (size_t i = 2 * (110250 + 441 - 88); i < 2 * (110250 + 441); ++i)
    peak = std::max(peak, std::abs(int{wav.samples[i]}));
  EXPECT_LT(peak, 328);
  EXPECT_TRUE(Silent(wav, 110250 + 441, 154350));
}

TEST_F(HeadlessSound, SilentWithoutMusic) {
  // No device; no module; a module that failed to load after a good one.
  Load();
  ASSERT_TRUE(Start(snd::Device::None));
  Advance(kUnitsPerSecond);
  ASSERT_TRUE(Start(snd::Device::SoundBlaster16));
  Advance(2 * kUnitsPerSecond);
  Load();
  std::string error;
  EXPECT_FALSE(sound_->music.Load(module_.data(), 100, error));
  ASSERT_TRUE(Start(snd::Device::SoundBlaster16));
  Advance(3 * kUnitsPerSecond);
  const sound_test::Wav wav = Finish();
  ASSERT_EQ(wav.Frames(), 3u * 44100);
  EXPECT_TRUE(Silent(wav, 0, wav.Frames()));
}

TEST_F(HeadlessSound, VolumeIsAGainOfVolumeOver63) {
  const auto full = sound_test::RenderThrough(snd::Device::SoundBlaster16, 63, kUnitsPerSecond, module_);
  const auto less = sound_test::RenderThrough(snd::Device::SoundBlaster16, 62, kUnitsPerSecond, module_);
  // -2 keeps its low six bits.
  const auto same =
      sound_test::RenderThrough(snd::Device::SoundBlaster16, static_cast<uint8_t>(-2) & 63, kUnitsPerSecond, module_);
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
  ASSERT_TRUE(Start(snd::Device::GravisUltrasound));
  Advance(kUnitsPerSecond);
  sound_->music.SetVolume(0);
  // Heard from the next mixing block on.
  Advance(kUnitsPerSecond + platform::kUnitsPerTick);
  Advance(2 * kUnitsPerSecond);
  const sound_test::Wav wav = Finish();
  EXPECT_FALSE(Silent(wav, 0, 44100));
  EXPECT_TRUE(Silent(wav, 44100 + 630, 88200));
}

}  // namespace
