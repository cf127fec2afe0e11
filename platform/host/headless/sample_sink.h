// Where the headless run's sound goes: the capture's WAV, the video, or
// both through the run's own gate.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Where the timeline's samples go.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // Whether samples are wanted at all; with none, none are rendered.
  virtual bool Wanted() const = 0;
  // 44100 Hz stereo frames, in order.
  virtual void Write(const int16_t* stereo, size_t frames) = 0;
};

}  // namespace platform
