// The kinds of video file a recording writes, told apart by the name's
// extension, with the ffmpeg encoders and options of each.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct VideoFormat {
  const char* extension;
  const char* videoEncoder;
  const char* soundEncoder;
  // The pictures go to ffmpeg as 4:2:0 YUV (the lossy kinds) or as RGB.
  bool yuv;
  int defaultHeight;
  // Everything after the input: the encoders and their settings.
  std::vector<std::string> options;
};

const std::vector<VideoFormat>& VideoFormats();
// The format whose extension ends `path`; nullptr for none.
const VideoFormat* VideoFormatOf(const std::string& path);
// ".mkv, .mp4, ..." for messages.
std::string VideoExtensions();

// The retrace rate of the pictures, 70.086 Hz, as a fraction for ffmpeg.
constexpr const char* kVideoFrameRate = "35043/500";

}  // namespace platform
