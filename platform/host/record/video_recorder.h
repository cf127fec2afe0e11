// The video as a recording: the show's pictures encoded in pieces side by
// side (video_pieces.h), its sound encoded once over the whole run, joined
// into one file without encoding anything again, and put under its name
// only once it is whole.
#pragma once
#include <memory>
#include <string>

#include "platform/host/options.h"
#include "platform/host/record/recorder.h"

namespace platform {

// Checks everything the video needs before the show starts (--video,
// --video-size, --overwrite, --video-jobs, --force with the stretch of
// --from and --to): a known extension, ffmpeg with the format's encoders, a
// name that may be written, a folder beside it for the pieces. nullptr with
// a one-line reason otherwise.
std::unique_ptr<Recorder> MakeVideoRecorder(const RecordSettings& options, std::string& error);

}  // namespace platform
