// The kinds of video file a recording writes, one row each (video_format.cpp):
// told apart by the name's extension (in any case), with the ffmpeg encoders
// and settings of each, its default size, whether it is cut in pieces, how
// an existing file of the kind is recognised, and what --help and the manual
// say of it. The rows name every field they set and every field has a
// default, so that a new field moves no row.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct VideoFormat {
  const char* extension = "";  // lower case, with its dot
  // What --help says of the kind after its extension (".mkv is lossless");
  // kinds one after the other with the same words are named together
  // (".gif and .webp for clips"). Empty: --help leaves the kind to the
  // manual (.mov, QuickTime's .mp4).
  const char* help = "";
  // What the manual says of it in brackets after its extension, "{size}"
  // standing for its default size ("1440x1080"); kinds one after the other
  // with the same words are named together.
  const char* manual = "";
  const char* muxer = "";  // ffmpeg's name of the file's container
  const char* videoEncoder = "";
  const char* soundEncoder = nullptr;  // nullptr: the file has no sound
  // The sound is encoded once over the whole run into a file of its own
  // beside the pieces, whose stream the join copies.
  struct SoundPiece {
    const char* file = "sound.nut";
    const char* muxer = "nut";
  } soundPiece = {};
  // The pictures go to ffmpeg as 4:2:0 YUV (the lossy kinds) or as RGB.
  bool yuv = false;
  int defaultHeight = 1080;
  // Pieces encoded side by side join into one file without re-encoding.
  bool inPieces = false;
  // The palette is made from a whole piece first, then used on it.
  bool paletteFirst = false;
  // Each piece begins as a whole file of its own (a GIF's header and
  // palette): the joined pieces are made one stream again (gif_stream.h).
  bool oneStream = false;
  // A stretch of the show longer than this is refused without --force, with
  // what the file would be about: `what` ("a GIF") of `bytesPerRetracePixel`.
  struct LengthLimit {
    int64_t retraces = 0;  // 0: any length
    double bytesPerRetracePixel = 0;
    const char* what = "";
  } withoutForce = {};
  // The picture encoder's options for one piece, given its share of threads.
  std::vector<std::string> (*pictureOptions)(int threads) = nullptr;
  // The sound encoder's options.
  std::vector<std::string> soundOptions = {};
  // The joined file's own options (an index at the front, a loop).
  std::vector<std::string> fileOptions = {};
  // Variables the encoders find set, unless the user set them.
  std::vector<std::pair<const char*, const char*>> encoderEnvironment = {};
  // How a file of the kind begins, for --overwrite: any one of these, '?'
  // standing for any byte.
  std::vector<std::string_view> heads = {};
};

const std::vector<VideoFormat>& VideoFormats();
// The format whose extension ends `path`, in any case; nullptr for none.
const VideoFormat* VideoFormatOf(const std::string& path);
// The first format whose file begins as `head` does; nullptr for none.
const VideoFormat* VideoFormatOfHead(std::string_view head);
// How many bytes of a file VideoFormatOfHead looks at, at most.
size_t LongestVideoHead();
// ".mp4, .mov, ..." for messages.
std::string VideoExtensions();

// A video's width for its height: 4:3, and even for the 4:2:0 kinds.
constexpr int VideoWidth(int height) { return (height * 4 / 3 + 1) & ~1; }

// The kinds as --help names them (".mp4 plays everywhere, .webm too, ..."),
// as the manual does ("*.mp4* or *.mov* (H.264 and AAC, 1440x1080, plays
// everywhere), ..."), and their default heights for --video-size's help
// ("default 1080; .mkv 720, ..."): from the table, or from the rows given.
std::string VideoKindsHelp(std::span<const VideoFormat> formats = VideoFormats());
std::string VideoKindsManual(std::span<const VideoFormat> formats = VideoFormats());
std::string VideoHeightsHelp(std::span<const VideoFormat> formats = VideoFormats());

// The options that make the palette of a whole piece into one picture, and
// that use it (the palette comes as the second input).
std::vector<std::string> PaletteMakingOptions();
std::vector<std::string> PaletteUsingOptions();

// The retrace rate of the pictures, 70.086 Hz, as a fraction for ffmpeg.
constexpr const char* kVideoFrameRate = "35043/500";

}  // namespace platform
