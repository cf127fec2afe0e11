// The music on the headless run's virtual timeline: every sample whose time
// has come is asked of the music and written, silence while none plays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/sound/sample_sink.h"
#include "platform/host/sound/music.h"

namespace platform {

class SoundTimeline final : public sound::AudioSink {
 public:
  // The samples go to `sink` while it wants them.
  explicit SoundTimeline(SampleSink* sink) : sink_(sink) {}

  bool Open(sound::NativeMusic& music) override;
  // The stop's ramp is rendered at once and written as time moves on.
  bool Close() override;

  // Machine time has reached `time`: writes every frame whose time lies
  // before it. Music that opens begins at the time reached so far.
  void Advance(int64_t time);
  // The run ends before its time reaches the end of a stop's ramp (a
  // signal): the rest of the ramp is written now, so that the sound ends
  // silent instead of mid-signal.
  void Drain();

 private:
  static constexpr size_t kChunkFrames = 4096;
  void Write(int64_t frames);

  SampleSink* sink_;
  sound::NativeMusic* music_ = nullptr;
  int64_t framesWritten_ = 0;
  std::vector<int16_t> ending_;  // rendered at the stop, not yet written
  size_t endingAt_ = 0;
  int16_t chunk_[kChunkFrames * 2] = {};
};

}  // namespace platform
