// The character each device gives the music: rate, channels, resolution and
// the PC speaker's band.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "platform/machine/sound/shaping.h"
#include "sound_test_support.h"

namespace {

using namespace platform::sound;

TEST(SoundShaping, ConversionsRoundAsWritten) {
  EXPECT_EQ(FromFloat(0.0f), 0);
  EXPECT_EQ(FromFloat(0.5f / 32768), 1);   // halves upwards
  EXPECT_EQ(FromFloat(-0.5f / 32768), 0);
  EXPECT_EQ(FromFloat(-1.5f / 32768), -1);
  EXPECT_EQ(FromFloat(1.0f), 32767);       // clipped
  EXPECT_EQ(FromFloat(-1.0f), -32768);
  EXPECT_EQ(FromFloat(-3.0f), -32768);
  EXPECT_EQ(FromFloat(std::numeric_limits<float>::quiet_NaN()), 0);

  struct { int16_t in; int volume; int16_t out; } gains[] = {
      {32767, 63, 32767}, {32767, 62, 32247}, {-32768, 62, -32248}, {1, 31, 0},  {1, 32, 1},
      {-1, 32, -1},       {-1, 31, 0},        {12345, 0, 0},        {1000, 99, 1000}};
  for (const auto& g : gains) EXPECT_EQ(ApplyGain(g.in, g.volume), g.out) << g.in << " at " << g.volume;

  struct { int16_t in; int bits; int16_t out; } levels[] = {
      {127, 8, 0},  {128, 8, 256},      {-128, 8, 0},        {-129, 8, -256}, {32767, 8, 32512},
      {-32768, 8, -32768}, {511, 6, 0}, {512, 6, 1024},      {32767, 6, 31744}, {-32768, 6, -32768}, {-3, 16, -3}};
  for (const auto& l : levels) EXPECT_EQ(Quantize(l.in, l.bits), l.out) << l.in << " to " << l.bits << " bits";
}

TEST(SoundShaping, HoldFollowsTheDeviceClockExactly) {
  for (int32_t rate : {18643, 15909, 22222, 21739, 44100}) {
    HoldResampler hold(rate, kOutputRate);
    int64_t shown = 0;
    for (int64_t j = 0; j < 3 * kOutputRate; ++j) {
      ASSERT_EQ(shown, j * rate / kOutputRate) << "rate " << rate << " frame " << j;
      shown += hold.Step();
    }
  }
}

double SpeakerGain(double hertz) {
  constexpr int kRate = 18643;
  SpeakerBand band;
  double in = 0, out = 0;
  for (int i = 0; i < 4 * kRate; ++i) {
    const double x = 12000 * std::sin(2 * std::numbers::pi * hertz * i / kRate);
    const double y = band.Process(static_cast<int16_t>(std::lround(x)));
    if (i >= kRate) {  // settled
      in += x * x;
      out += y * y;
    }
  }
  return std::sqrt(out / in);
}

TEST(SoundShaping, SpeakerPassesOnlyItsNarrowBand) {
  EXPECT_LT(SpeakerGain(50), 0.2);
  EXPECT_GT(SpeakerGain(1000), 0.85);
  EXPECT_GT(SpeakerGain(3000), 0.85);
  EXPECT_LT(SpeakerGain(7000), 0.3);
  EXPECT_LT(SpeakerGain(8500), 0.05);
}

struct DeviceCase {
  Device device;
  bool stereo;
  int levelStep;     // every sample is a multiple of it
  size_t mostLevels; // distinct sample values at most
};

class DeviceCharacter : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceCharacter, ShowsInTheRenderedMusic) {
  const DeviceCase& c = GetParam();
  const std::vector<int16_t> out =
      sound_test::RenderThrough(c.device, 63, 2 * sound_test::kUnitsPerSecond, sound_test::ShowOrTinyModule());
  ASSERT_EQ(out.size(), 2u * 2 * kOutputRate);
  const int32_t rate = ShapeOf(c.device).rate;
  std::set<int16_t> levels;
  size_t differingChannels = 0, fineSamples = 0, nonZero = 0;
  for (size_t j = 0; j < out.size() / 2; ++j) {
    const int16_t left = out[2 * j], right = out[2 * j + 1];
    levels.insert(left);
    levels.insert(right);
    differingChannels += left != right;
    nonZero += left != 0 || right != 0;
    fineSamples += left % 256 != 0 || right % 256 != 0;
    ASSERT_EQ(left % c.levelStep, 0) << j;
    ASSERT_EQ(right % c.levelStep, 0) << j;
    // Held: output frames that show the same device frame are equal.
    if (j + 1 < out.size() / 2 && int64_t(j) * rate / kOutputRate == int64_t(j + 1) * rate / kOutputRate) {
      ASSERT_EQ(left, out[2 * j + 2]) << j;
      ASSERT_EQ(right, out[2 * j + 3]) << j;
    }
  }
  EXPECT_GT(nonZero, out.size() / 4);
  EXPECT_EQ(differingChannels > 0, c.stereo);
  EXPECT_LE(levels.size(), c.mostLevels);
  EXPECT_GT(levels.size(), 8u);
  if (c.levelStep == 1) {
    EXPECT_GT(fineSamples, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceCharacter,
                         testing::Values(DeviceCase{Device::PcSpeaker, false, 1024, 64},
                                         DeviceCase{Device::ParallelDac, false, 256, 256},
                                         DeviceCase{Device::SoundBlaster, false, 256, 256},
                                         DeviceCase{Device::SoundBlasterPro, true, 256, 256},
                                         DeviceCase{Device::SoundBlaster16, true, 1, 65536},
                                         DeviceCase{Device::GravisUltrasound, true, 1, 65536}));

TEST(SoundShaping, UltrasoundInterpolatesWhereTheSoundBlaster16DoesNot) {
  const auto module = sound_test::ShowOrTinyModule();
  const auto blaster = sound_test::RenderThrough(Device::SoundBlaster16, 63, sound_test::kUnitsPerSecond, module);
  const auto ultrasound = sound_test::RenderThrough(Device::GravisUltrasound, 63, sound_test::kUnitsPerSecond, module);
  ASSERT_EQ(blaster.size(), ultrasound.size());
  EXPECT_NE(blaster, ultrasound);
}

}  // namespace
