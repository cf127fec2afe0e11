// Giving rendered music the character of a sound device: its playback rate,
// its channels, the resolution of its samples and, for the PC speaker, the
// narrow band of the speaker cone. Integer arithmetic only, so that the same
// input always gives the same output.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/sound/devices.h"

namespace platform::sound {

// Every device is heard through one 44100 Hz, 16-bit stereo stream.
constexpr int32_t kOutputRate = 44100;

struct DeviceShape {
  int32_t rate = kOutputRate;  // Hz the device plays at
  int channels = 2;            // 1 or 2
  int levelBits = 16;          // resolution of one sample
  int interpolation = 1;       // the mixer's interpolation filter length (1: nearest)
  bool speakerBand = false;    // the PC speaker's band, about 300 Hz to 5 kHz
};
DeviceShape ShapeOf(Device device);

// Float sample (full scale 1.0) to 16 bits: nearest, halves upwards, clipped.
int16_t FromFloat(float sample);
// Master volume 0 to 63 as the gain volume/63, nearest, halves away from zero.
int16_t ApplyGain(int16_t sample, int volume);
// Keeps `bits` of resolution: the nearest of 2^bits levels (halves upwards,
// clipped to the top level), still on the 16-bit scale.
int16_t Quantize(int16_t sample, int levelBits);

// The speaker's band at its 18643 Hz rate: a high-pass pole at 300 Hz, then
// a second-order low-pass at 5 kHz; fixed-point coefficients.
class SpeakerBand {
 public:
  int16_t Process(int16_t sample);

 private:
  int32_t lastInput_ = 0;
  int32_t highPass_ = 0;
  int32_t in1_ = 0;  // the low-pass's last two inputs and outputs
  int32_t in2_ = 0;
  int32_t out1_ = 0;
  int32_t out2_ = 0;
};

// Gain, band and resolution of one device, applied in place to interleaved
// frames at the device's rate.
class DeviceShaper {
 public:
  explicit DeviceShaper(const DeviceShape& shape) : shape_(shape) {}
  void Process(int16_t* samples, size_t frames, int volume);

 private:
  DeviceShape shape_;
  SpeakerBand band_;
};

// Sample-and-hold from the device's rate to the output rate, as a DAC holds
// its level until the next sample: output frame j shows device frame
// floor(j * inRate / outRate), exactly, however the calls are cut.
class HoldResampler {
 public:
  HoldResampler(int32_t inRate, int32_t outRate) : inRate_(inRate), outRate_(outRate) {}
  // Device frames to step past after the output frame just produced.
  int Step() {
    phase_ += inRate_;
    int steps = 0;
    while (phase_ >= outRate_) {
      phase_ -= outRate_;
      ++steps;
    }
    return steps;
  }

 private:
  int32_t inRate_;
  int32_t outRate_;
  int32_t phase_ = 0;
};

}  // namespace platform::sound
