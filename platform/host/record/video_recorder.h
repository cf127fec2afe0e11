// The video as a recording: each changed picture scaled as the window
// scales it (--scale, --crt) and sent with the sound to ffmpeg.
#pragma once
#include <memory>
#include <string>

#include "platform/host/picture/scale_mode.h"
#include "platform/host/record/recorder.h"

namespace platform {

// Claims `path` and checks ffmpeg (see VideoWriter::Open); `height` 0 takes
// the format's own. nullptr with the reason otherwise.
std::unique_ptr<Recorder> MakeVideoRecorder(const std::string& path, int height, const ScaleSettings& scale,
                                            std::string& error);

}  // namespace platform
