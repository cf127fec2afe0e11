// platform/host/record/: recording a run: the capture (pictures, frames.csv, WAV), the video, the progress line.
//
// A recording, fed as the show runs: each retrace's picture, and the sound
// as the host makes it. Which one a run makes (a capture, a video, both or
// none) is decided once, from the options, by MakeRecorder.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/options.h"
#include "platform/machine/picture.h"

namespace platform {

class Recorder {
 public:
  virtual ~Recorder() = default;
  // Retrace `tick` begins and shows `picture`; the sound given since the
  // retrace before belongs to it.
  virtual void Retrace(int64_t tick, const Picture& picture) = 0;
  // 44100 Hz stereo frames, interleaved, following those given before.
  virtual void Sound(std::span<const int16_t> stereo) = 0;
  // Ends the recording: one line for each thing that is not whole, none
  // when everything was written.
  virtual std::vector<std::string> Finish() = 0;
};

// The recording the settings ask for (--capture, --video, --from, --to, with
// its files claimed now), or none: nullptr with `error` empty when nothing
// is to be recorded, nullptr with the reason when it cannot start.
std::unique_ptr<Recorder> MakeRecorder(const RecordSettings& options, std::string& error);

}  // namespace platform
