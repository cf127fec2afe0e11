// The character each device gives the music: rate, channels, resolution and
// the PC speaker's band.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "platform/machine/sound/band_limited_hold.h"
#include "platform/machine/sound/device_chain.h"
#include "platform/machine/sound/shaping.h"
#include "tests/support/sound_test_support.h"
#include "test_names.h"
#include "tools/sound_analysis.h"

namespace {

using namespace platform::sound;

const char* DeviceShapeName(Device device) { return FindDevice(device)->name; }

TEST(SoundShaping, ConversionsRoundAsWritten) {
  EXPECT_EQ(FromFloat(0.0f), 0);
  EXPECT_EQ(FromFloat(0.5f / 32768), 1);  // halves upwards
  EXPECT_EQ(FromFloat(-0.5f / 32768), 0);
  EXPECT_EQ(FromFloat(-1.5f / 32768), -1);
  EXPECT_EQ(FromFloat(1.0f), 32767);  // clipped
  EXPECT_EQ(FromFloat(-1.0f), -32768);
  EXPECT_EQ(FromFloat(-3.0f), -32768);
  EXPECT_EQ(FromFloat(std::numeric_limits<float>::quiet_NaN()), 0);

  struct {
    int16_t in;
    int volume;
    int16_t out;
  } gains[] = {{32767, 63, 32767}, {32767, 62, 32247}, {-32768, 62, -32248}, {1, 31, 0},      {1, 32, 1},
               {-1, 32, -1},       {-1, 31, 0},        {12345, 0, 0},        {1000, 99, 1000}};
  for (const auto& g : gains) EXPECT_EQ(ApplyGain(g.in, g.volume), g.out) << g.in << " at " << g.volume;

  struct {
    int16_t in;
    int bits;
    int16_t out;
  } levels[] = {{127, 8, 0},       {128, 8, 256},       {-128, 8, 0}, {-129, 8, -256},
                {32767, 8, 32512}, {-32768, 8, -32768}, {511, 6, 0},  {512, 6, 1024},
                {32767, 6, 31744}, {-32768, 6, -32768}, {-3, 16, -3}};
  for (const auto& l : levels) EXPECT_EQ(Quantize(l.in, l.bits), l.out) << l.in << " to " << l.bits << " bits";
}

TEST(SoundShaping, HeldSamplesReachTheOutputWithoutSpurs) {
  for (int32_t rate : {18643, 15909, 22222, 21739}) {
    for (double hertz : {1000.0, 4000.0}) {
      EXPECT_LT(sound_analysis::LargestConversionSpur(rate, hertz), -70) << rate << " Hz, tone " << hertz;
    }
  }
}

// The gain (dB) of a sine of `hertz` through the device with its card's
// output stage against the same without it.
double StageGain(Device device, double hertz) {
  const DeviceShape shape = ShapeOf(device);
  auto level = [&](bool cardFilter) {
    DeviceChain chain(shape, kOutputRate, cardFilter);
    std::vector<float> mixed(static_cast<size_t>(shape.rate) * shape.channels);
    for (size_t i = 0; i < mixed.size(); ++i) {
      const size_t n = i / static_cast<size_t>(shape.channels);
      mixed[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(n) / shape.rate));
    }
    chain.Push(mixed.data(), mixed.size() / shape.channels, 63);
    std::vector<int16_t> out(2 * chain.Ready());
    chain.Take(out.data(), out.size() / 2);
    // The sine's own part, from a quarter of a second on (settled).
    double c = 0, s = 0;
    for (size_t j = kOutputRate / 4; j < out.size() / 2; ++j) {
      const double t = 2 * std::numbers::pi * hertz * static_cast<double>(j) / kOutputRate;
      c += out[2 * j] * std::cos(t);
      s += out[2 * j] * std::sin(t);
    }
    return std::hypot(c, s);
  };
  return 20 * std::log10(level(true) / level(false));
}

TEST(SoundShaping, EachCardIsHeardThroughItsOutputStage) {
  // The cards' published corners: -3 dB there, nothing well inside the band;
  // above the corner the Butterworth response at the bilinear transform's
  // frequencies, tan(pi f / 44100) / tan(pi corner / 44100) times the corner.
  // Below the speaker's corner its third order: 1 / (1 + (120 / 50)^6) at 50 Hz.
  struct {
    Device device;
    double hertz;
    double decibels;
  } cases[] = {
      {Device::PcSpeaker, 50, -22.83},          {Device::PcSpeaker, 120, -3.01},
      {Device::PcSpeaker, 4300, -3.01},         {Device::PcSpeaker, 1000, -0.2},
      {Device::ParallelDac, 9000, -3.01},       {Device::ParallelDac, 1000, 0},
      {Device::SoundBlaster, 4800, -3.01},      {Device::SoundBlaster, 9600, -14.58},
      {Device::SoundBlasterPro, 3200, -3.01},   {Device::SoundBlasterPro, 500, 0},
      {Device::SoundBlaster16, 15000, 0},       {Device::GravisUltrasound, 8000, -3.01},
      {Device::GravisUltrasound, 16000, -11.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(StageGain(c.device, c.hertz), c.decibels, 0.35) << DeviceShapeName(c.device) << " at " << c.hertz;
  }
}

TEST(SoundShaping, DevicesPlayAtTheirCardsFigures) {
  // The cards' own figures: the speaker's 1193182 Hz timer over 64, the
  // DAC's over 75, the Sound Blaster's time constants 211 and (stereo) 233.
  struct {
    Device device;
    int32_t rate;
    int channels;
    int levelBits;
    int interpolation;
  } cases[] = {
      {Device::PcSpeaker, 18643, 1, 6, 1},       {Device::ParallelDac, 15909, 1, 8, 1},
      {Device::SoundBlaster, 22222, 1, 8, 1},    {Device::SoundBlasterPro, 21739, 2, 8, 1},
      {Device::SoundBlaster16, 44100, 2, 16, 1}, {Device::GravisUltrasound, 44100, 2, 16, 2},
  };
  for (const auto& c : cases) {
    const DeviceShape shape = ShapeOf(c.device);
    EXPECT_EQ(shape.rate, c.rate) << DeviceShapeName(c.device);
    EXPECT_EQ(shape.channels, c.channels) << DeviceShapeName(c.device);
    EXPECT_EQ(shape.levelBits, c.levelBits) << DeviceShapeName(c.device);
    EXPECT_EQ(shape.interpolation, c.interpolation) << DeviceShapeName(c.device);
  }
}

TEST(SoundShaping, TheStopRampsEachFrameDownOver10Milliseconds) {
  // A steady half scale on the Sound Blaster 16 (no hold, no stage), then the stop.
  DeviceChain chain(ShapeOf(Device::SoundBlaster16), kOutputRate, false);
  const std::vector<float> mixed(2 * 1024, 0.5f);
  chain.Push(mixed.data(), 1024, 63);
  chain.End();
  std::vector<int16_t> out(2 * 1024);
  chain.Take(out.data(), 1024);
  EXPECT_TRUE(chain.Ended());
  // Frame j of the stop has 440 - j of its 441 frames (10 ms at 44.1 kHz)
  // to go: gain sin^4(pi/2 (440 - j) / 441), the same on both channels.
  for (size_t j : {0u, 1u, 110u, 220u, 221u, 330u, 400u, 439u, 440u, 441u, 700u, 1023u}) {
    const double left = j < 441 ? 440.0 - static_cast<double>(j) : 0;
    const double s = std::sin(std::numbers::pi / 2 * left / 441);
    const double expected = 16384 * s * s * s * s;
    EXPECT_NEAR(out[2 * j], expected, 1) << "frame " << j;
    EXPECT_NEAR(out[2 * j + 1], expected, 1) << "frame " << j;
  }
}

struct DeviceCase {
  Device device;
  bool stereo;
};
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << DeviceShapeName(c.device); }

class DeviceCharacter : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceCharacter, ShowsInTheRenderedMusic) {
  const DeviceCase& c = GetParam();
  const std::vector<int16_t> out =
      sound_test::RenderThrough(c.device, 63, 2 * sound_test::kUnitsPerSecond, sound_test::ShowOrTinyModule());
  ASSERT_EQ(out.size(), 2u * 2 * kOutputRate);
  size_t differingChannels = 0, nonZero = 0;
  for (size_t j = 0; j < out.size() / 2; ++j) {
    differingChannels += out[2 * j] != out[2 * j + 1];
    nonZero += out[2 * j] != 0 || out[2 * j + 1] != 0;
  }
  EXPECT_GT(nonZero, out.size() / 4);
  EXPECT_EQ(differingChannels > 0, c.stereo);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceCharacter,
    testing::Values(DeviceCase{Device::PcSpeaker, false}, DeviceCase{Device::ParallelDac, false},
                    DeviceCase{Device::SoundBlaster, false}, DeviceCase{Device::SoundBlasterPro, true},
                    DeviceCase{Device::SoundBlaster16, true}, DeviceCase{Device::GravisUltrasound, true}),
    [](const auto& info) { return testing_support::TestName(DeviceShapeName(info.param.device)); });

TEST(SoundShaping, UltrasoundInterpolatesWhereTheSoundBlaster16DoesNot) {
  const auto module = sound_test::ShowOrTinyModule();
  const auto blaster = sound_test::RenderThrough(Device::SoundBlaster16, 63, sound_test::kUnitsPerSecond, module);
  const auto ultrasound = sound_test::RenderThrough(Device::GravisUltrasound, 63, sound_test::kUnitsPerSecond, module);
  ASSERT_EQ(blaster.size(), ultrasound.size());
  EXPECT_NE(blaster, ultrasound);
}

}  // namespace
