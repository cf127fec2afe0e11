// Which ffmpeg runs the video's encoders: its version read from what
// `ffmpeg -version` answers, whether the program can drive it, and the
// options as that version takes them.
#pragma once
#include <string>
#include <vector>

namespace platform {

struct FfmpegRelease {
  int major = 0;
  int minor = 0;
};

constexpr bool operator<(FfmpegRelease a, FfmpegRelease b) {
  return a.major != b.major ? a.major < b.major : a.minor < b.minor;
}

// The oldest ffmpeg the program drives (the oldest it is checked with), and
// the first that has -fps_mode; before it -vsync does the same.
constexpr FfmpegRelease kOldestFfmpeg{4, 1};
constexpr FfmpegRelease kFpsModeFfmpeg{5, 1};

std::string ReleaseName(FfmpegRelease release);  // "4.1"

struct FfmpegVersion {
  // The release it is; for a build between releases (from FFmpeg's own
  // source, "N-92722-gf22fcd4483"), the last release whose libavutil its
  // own has reached.
  FfmpegRelease release;
  bool between = false;  // a build between releases, placed by its libavutil
  std::string name;      // as it names itself: "5.1.6-0+deb12u1", "N-92722-gf22fcd4483"
};

// Reads the answer of `ffmpeg -version`. False, with why in a few words
// ("is not ffmpeg: ...", "printed no version"), when the answer is no
// ffmpeg's or places it at no release.
bool ReadFfmpegVersion(const std::string& answer, FfmpegVersion& version, std::string& why);

// Whether the program can drive `version`; else why, naming the version
// found and the one needed.
bool FfmpegIsRecentEnough(const FfmpegVersion& version, std::string& why);

// `args` as `release` takes them: -fps_mode becomes -vsync before 5.1.
std::vector<std::string> FfmpegArguments(std::vector<std::string> args, FfmpegRelease release);

}  // namespace platform
