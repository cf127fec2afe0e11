// Where sound goes as it is made: a WAV file, or the host that hands it to
// its recording.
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
