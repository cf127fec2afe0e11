// A device's converter holds each sample until the next one (a zero-order
// hold in continuous time); this hears that held signal at another rate
// without spurs of its own: the staircase is convolved with a Kaiser-windowed
// low-pass below the output's Nyquist and sampled at the output's exact
// times, through a polyphase table interpolated between its phases.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::sound {

class BandLimitedHold {
 public:
  // `channels` interleaved channels from `inRate` to `outRate` (Hz).
  BandLimitedHold(int32_t inRate, int32_t outRate, int channels);

  // Takes one input frame; the output frames it completes are appended to
  // `out` (interleaved). The output lags the input by Delay() output frames.
  void Push(const float* frame, std::vector<float>& out);
  int Delay() const { return delay_; }

 private:
  static constexpr int kPhases = 256;
  static constexpr int kLanes = 4;

  void Emit(std::vector<float>& out);

  int32_t inRate_;
  int32_t outRate_;
  int channels_;
  int taps_;                  // input samples that reach one output sample
  int delay_;                 // output frames
  std::vector<float> table_;  // (kPhases + 1) rows of taps_
  // Per channel the last taps_ input samples twice over, so that the newest
  // taps_ of them always lie in a row from newest_ on.
  std::vector<float> history_;
  int newest_ = 0;
  float inverseOutRate_;
  int64_t pushed_ = 0;  // input frames taken
  // The next output's time in input frames: nextWhole_ + nextRemainder_ / outRate_.
  int64_t nextWhole_ = 0;
  int64_t nextRemainder_ = 0;
};

}  // namespace platform::sound
