// Giving rendered music the character of a sound device: its playback rate,
// its channels, the resolution of its samples, and the analog stage of the
// card after its converter. The digital steps are integer arithmetic, so that
// the same input always gives the same output.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/sound/devices.h"

namespace platform::sound {

// Every device is heard through one 44100 Hz, 16-bit stereo stream.
constexpr int32_t kOutputRate = 44100;

// The card's analog output stage after its converter: corner frequencies in
// Hz (0: none) and the filters' orders (Butterworth for the second order).
struct OutputStage {
  int32_t highPassHz = 0;
  int highPassOrder = 0;
  int32_t lowPassHz = 0;
  int lowPassOrder = 0;
};

struct DeviceShape {
  int32_t rate = kOutputRate;  // Hz the device plays at
  int channels = 2;            // 1 or 2
  int levelBits = 16;          // resolution of one sample
  int interpolation = 1;       // the mixer's interpolation filter length (1: nearest)
  OutputStage stage;           // heard after the converter's hold
};
// Every device's figures, from one table.
DeviceShape ShapeOf(Device device);

// Float sample (full scale 1.0) to 16 bits: nearest, halves upwards, clipped.
int16_t FromFloat(float sample);
// Master volume 0 to 63 as the gain volume/63, nearest, halves away from zero.
int16_t ApplyGain(int16_t sample, int volume);
// Keeps `bits` of resolution: the nearest of 2^bits levels (halves upwards,
// clipped to the top level), still on the 16-bit scale.
int16_t Quantize(int16_t sample, int levelBits);

}  // namespace platform::sound
