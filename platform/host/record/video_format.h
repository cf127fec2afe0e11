// The kinds of video file a recording writes, told apart by the name's
// extension (in any case), with the ffmpeg encoders and settings of each.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct VideoFormat {
  const char* extension;  // lower case, with its dot
  const char* muxer;      // ffmpeg's name of the file's container
  const char* videoEncoder;
  const char* soundEncoder;  // nullptr: the file has no sound
  // The pictures go to ffmpeg as 4:2:0 YUV (the lossy kinds) or as RGB.
  bool yuv;
  int defaultHeight;
  // Pieces encoded side by side join into one file without re-encoding.
  bool inPieces;
  // The palette is made from a whole piece first, then used on it.
  bool paletteFirst;
  // The picture encoder's options for one piece, given its share of threads.
  std::vector<std::string> (*pictureOptions)(int threads);
  // The sound encoder's options.
  std::vector<std::string> soundOptions;
  // The joined file's own options (an index at the front, a loop).
  std::vector<std::string> fileOptions;
};

const std::vector<VideoFormat>& VideoFormats();
// The format whose extension ends `path`, in any case; nullptr for none.
const VideoFormat* VideoFormatOf(const std::string& path);
// ".mp4, .mov, ..." for messages.
std::string VideoExtensions();

// The options that make the palette of a whole piece into one picture, and
// that use it (the palette comes as the second input).
std::vector<std::string> PaletteMakingOptions();
std::vector<std::string> PaletteUsingOptions();

// The retrace rate of the pictures, 70.086 Hz, as a fraction for ffmpeg.
constexpr const char* kVideoFrameRate = "35043/500";

}  // namespace platform
