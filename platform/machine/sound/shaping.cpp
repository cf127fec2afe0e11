#include "platform/machine/sound/shaping.h"

#include <algorithm>
#include <cmath>

namespace platform::sound {

namespace {

// The PC speaker is driven by pulse widths on the timer's 1193182 Hz clock: a
// period of 64 counts gives 18643 Hz and 64 different widths.
constexpr int32_t kSpeakerRate = 18643;
constexpr int kSpeakerLevelBits = 6;
// The cone's low end: one pole at 300 Hz, exp(-2*pi*300/18643) in Q15.
constexpr int64_t kSpeakerHighPass = 29617;
// Its high end: a second-order Butterworth low-pass at 5 kHz (bilinear,
// Q = 1/sqrt(2)), normalised coefficients in Q14; its gain at 0 Hz is exactly 1.
constexpr int64_t kLowPassB0 = 5361;
constexpr int64_t kLowPassB1 = 10721;
constexpr int64_t kLowPassA1 = 2196;
constexpr int64_t kLowPassA2 = 2863;

int16_t Clip16(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// A fixed-point sum back to integers: nearest, halves upwards (>> is a
// floor on negative numbers).
int32_t RoundShift(int64_t sum, int bits) { return static_cast<int32_t>((sum + (int64_t{1} << (bits - 1))) >> bits); }

}  // namespace

DeviceShape ShapeOf(Device device) {
  switch (device) {
    case Device::PcSpeaker:
      return {kSpeakerRate, 1, kSpeakerLevelBits, 1, true};
    case Device::ParallelDac:
      // Timer-driven writes to the printer port, divisor 75.
      return {15909, 1, 8, 1, false};
    case Device::SoundBlaster:
      // Time constant 211: 1000000 / (256 - 211).
      return {22222, 1, 8, 1, false};
    case Device::SoundBlasterPro:
      // Stereo halves the rate: time constant 233, 1000000 / (2 * (256 - 233)).
      return {21739, 2, 8, 1, false};
    case Device::SoundBlaster16:
      return {44100, 2, 16, 1, false};
    case Device::GravisUltrasound:
      // The GF1 mixes its voices with linear interpolation.
      return {44100, 2, 16, 2, false};
    case Device::None:
      break;
  }
  return {};
}

int16_t FromFloat(float sample) {
  if (std::isnan(sample)) return 0;
  // Exact: a float times a power of two, plus a half, fits a double.
  return Clip16(static_cast<int64_t>(std::floor(static_cast<double>(sample) * 32768.0 + 0.5)));
}

int16_t ApplyGain(int16_t sample, int volume) {
  volume = std::clamp(volume, 0, 63);
  const int32_t product = sample * volume;
  // product / 63 is never halfway between two integers.
  const int32_t magnitude = (2 * std::abs(product) + 63) / 126;
  return static_cast<int16_t>(product < 0 ? -magnitude : magnitude);
}

int16_t Quantize(int16_t sample, int levelBits) {
  if (levelBits >= 16) return sample;
  const int shift = 16 - levelBits;
  const int32_t top = (1 << (levelBits - 1)) - 1;
  const int32_t level = std::clamp((sample + (1 << (shift - 1))) >> shift, -top - 1, top);
  return static_cast<int16_t>(level * (1 << shift));
}

int16_t SpeakerBand::Process(int16_t sample) {
  const int32_t high = RoundShift(kSpeakerHighPass * (int64_t{highPass_} + sample - lastInput_), 15);
  lastInput_ = sample;
  highPass_ = high;
  const int32_t low = RoundShift(kLowPassB0 * (int64_t{high} + in2_) + kLowPassB1 * in1_ - kLowPassA1 * out1_ -
                                     kLowPassA2 * out2_,
                                 14);
  in2_ = in1_;
  in1_ = high;
  out2_ = out1_;
  out1_ = low;
  return Clip16(low);
}

void DeviceShaper::Process(int16_t* samples, size_t frames, int volume) {
  const size_t count = frames * static_cast<size_t>(shape_.channels);
  for (size_t i = 0; i < count; ++i) {
    int16_t s = ApplyGain(samples[i], volume);
    // The band is a mono device's; the speaker has one channel.
    if (shape_.speakerBand) s = band_.Process(s);
    samples[i] = Quantize(s, shape_.levelBits);
  }
}

}  // namespace platform::sound
