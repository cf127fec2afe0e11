#include "platform/machine/sound/shaping.h"

#include <algorithm>
#include <cmath>

namespace platform::sound {

namespace {

// The PC speaker is driven by pulse widths on the timer's 1193182 Hz clock: a
// period of 64 counts gives 18643 Hz and 64 different widths.
constexpr int32_t kSpeakerRate = 18643;
constexpr int kSpeakerLevelBits = 6;

int16_t Clip16(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

DeviceShape ShapeOf(Device device) {
  // The output stages are the published figures of each card's analog side.
  switch (device) {
    case Device::PcSpeaker:
      // The cone and its driver: about 120 Hz to 4.3 kHz.
      return {kSpeakerRate, 1, kSpeakerLevelBits, 1, {120, 1, 4300, 2}};
    case Device::ParallelDac:
      // Timer-driven writes to the printer port, divisor 75; a resistor
      // ladder with a simple filter.
      return {15909, 1, 8, 1, {0, 0, 9000, 2}};
    case Device::SoundBlaster:
      // Time constant 211: 1000000 / (256 - 211). The 2.0 card's output filter.
      return {22222, 1, 8, 1, {0, 0, 4800, 2}};
    case Device::SoundBlasterPro:
      // Stereo halves the rate: time constant 233, 1000000 / (2 * (256 - 233)).
      // Its output filter switched on.
      return {21739, 2, 8, 1, {0, 0, 3200, 2}};
    case Device::SoundBlaster16:
      // Nothing beyond the converter's own brickwall at Nyquist.
      return {44100, 2, 16, 1, {}};
    case Device::GravisUltrasound:
      // The GF1 mixes its voices with linear interpolation; a gentle filter after.
      return {44100, 2, 16, 2, {0, 0, 8000, 1}};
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

}  // namespace platform::sound
