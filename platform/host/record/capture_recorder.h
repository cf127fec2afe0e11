// The capture as a recording: the pictures and frames.csv of each retrace in
// DIR, and the sound in DIR/audio.wav.
#pragma once
#include <memory>
#include <string>

#include "platform/host/record/recorder.h"

namespace platform {

// Claims DIR (see Capture::Open) and starts its files; nullptr with the
// reason otherwise.
std::unique_ptr<Recorder> MakeCaptureRecorder(const std::string& dir, std::string& error);

}  // namespace platform
