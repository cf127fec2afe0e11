// A device's whole sound after the mixer, the same on every host: the master
// volume and the converter's resolution at the device's rate, the converter's
// hold heard at the output rate (BandLimitedHold), the card's analog output
// stage, and a short ramp to silence when the music stops.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/machine/sound/band_limited_hold.h"
#include "platform/machine/sound/shaping.h"

namespace platform::sound {

// The stop's ramp to silence, sin^4 from 1 down to 0: smooth at both ends,
// and quiet well before its last frame. `x` with `left` of the ramp's
// `length` frames still to go (0: silent). Every end of the music takes it.
inline float RampedDown(float x, int left, int length) {
  const double s = std::sin(std::numbers::pi / 2 * left / length);
  return static_cast<float>(x * (s * s) * (s * s));
}
// A sample on the 16-bit scale to 16 bits: nearest, halves upwards, clipped;
// the floor by hand (see FromFloat).
inline int16_t ToSample16(float x) {
  const float y = std::clamp(x + 0.5f, -32768.0f, 32767.0f);
  const int32_t whole = static_cast<int32_t>(y);
  return static_cast<int16_t>(whole - (static_cast<float>(whole) > y ? 1 : 0));
}

// One filter section (first or second order) in direct form I, on doubles
// whose coefficients are rounded to 2^-40 so that they do not depend on the
// last bit of the mathematical library.
class FilterSection {
 public:
  enum class Kind { LowPass1, LowPass2, HighPass1, HighPass2 };
  // `q` is the second-order sections' quality factor.
  FilterSection(Kind kind, double hertz, double rate, double q = 0.7071067811865476);
  // Two first-order sections as one second-order section: the same filter,
  // one recurrence less for each sample to wait on.
  static FilterSection Joined(const FilterSection& first, const FilterSection& second);
  bool FirstOrder() const { return b2_ == 0 && a2_ == 0; }
  double Process(double x) {
    // The last sample's feedback last, so that it waits on as little as possible.
    const double y = (b0_ * x + b1_ * x1_ + b2_ * x2_ - a2_ * y2_) - a1_ * y1_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  FilterSection() = default;
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// The sections that make `stage` at `rate` Hz: the high-pass, then the
// low-pass, each a Butterworth filter of its order.
std::vector<FilterSection> OutputStageSections(const OutputStage& stage, double rate);

class DeviceChain {
 public:
  // `cardFilter` false leaves out the card's output stage: the raw converter,
  // still held and band-limited.
  DeviceChain(const DeviceShape& shape, int32_t outputRate, bool cardFilter);

  int Channels() const { return shape_.channels; }
  // Takes `frames` mixed frames at the device's rate (full scale 1.0,
  // interleaved in the device's channels) at master volume 0 to 63.
  void Push(const float* mixed, size_t frames, int volume);
  // Stereo output frames ready to be taken.
  size_t Ready() const { return (pending_.size() - taken_) / 2; }
  // Takes `frames` of them (at most Ready()) as 16-bit stereo.
  void Take(int16_t* stereo, size_t frames);

  // The music stops: the frames taken from now on ramp down to silence.
  void End() { ending_ = true; }
  bool Ended() const { return ending_ && rampLeft_ == 0; }

  // Frames of the ramp at 44100 Hz: 10 ms.
  static constexpr int kRampFrames = 441;

 private:
  DeviceShape shape_;
  bool resample_;
  std::unique_ptr<BandLimitedHold> hold_;
  std::vector<FilterSection> sections_[2];  // per output channel of the device
  std::vector<float> device_;               // one block at the device's rate
  std::vector<float> held_;                 // the hold's output, device channels
  std::vector<float> pending_;              // stereo output not yet taken
  size_t taken_ = 0;
  bool ending_ = false;
  int rampLength_;
  int rampLeft_;
};

}  // namespace platform::sound
