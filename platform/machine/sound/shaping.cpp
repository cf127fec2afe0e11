#include "platform/machine/sound/shaping.h"

#include <algorithm>
#include <cmath>

namespace platform::sound {

namespace {

// The PC speaker is driven by pulse widths on the timer's 1193182 Hz clock: a
// period of 64 counts gives 18643 Hz and 64 different widths.
constexpr int32_t kSpeakerRate = 18643;
constexpr int kSpeakerLevelBits = 6;

}  // namespace

DeviceShape ShapeOf(Device device) {
  // The output stages are the published figures of each card's analog side.
  switch (device) {
    case Device::PcSpeaker:
      // The cone and its driver: about 120 Hz to 4.3 kHz.
      return {kSpeakerRate, 1, kSpeakerLevelBits, 1, {120, 1, 4300, 3}};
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

}  // namespace platform::sound
