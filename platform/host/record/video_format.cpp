#include "platform/host/record/video_format.h"

#include <algorithm>
#include <cctype>

namespace platform {
namespace {

// Tagged as the 4:2:0 pictures are made (BT.709, studio range), so that
// players convert them back to the same colours.
std::vector<std::string> Bt709() {
  return {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"};
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every retrace one frame, each where its retrace begins.
std::vector<std::string> AtRetraceRate() { return {"-fps_mode", "cfr", "-r", kVideoFrameRate}; }

// The settings below were chosen by measuring the cube-to-tunnel stretch
// frame by frame against the pictures as they go to the encoder: each is
// the smallest file at SSIM 0.99 or more that keeps the whole show, in
// pieces side by side, at its speed on a 15-core machine (README, "Writing
// a video").

// H.264 High that phones, browsers and video sites play. "faster" at CRF 17
// is 10 % smaller than "veryfast" at CRF 16 for the same SSIM, at 1.4 times
// its processor time; "medium" saves 3 % more at 1.6 times again, too slow
// for 4 times real time.
std::vector<std::string> H264(int threads) {
  return Join(Join(AtRetraceRate(), {"-c:v", "libx264", "-profile:v", "high", "-preset", "faster", "-crf", "17",
                                     "-threads", std::to_string(threads), "-pix_fmt", "yuv420p"}),
              Bt709());
}

// AV1 with its screen-content tools (palettes, copies within the picture),
// which the show's flat colours and sharp lines favour: at preset 10 they
// make the file a third smaller for the same SSIM. The temporal filter costs
// time here and gains nothing. VP9 in its good mode takes half as long again
// for a file no smaller.
std::vector<std::string> Av1(int threads) {
  return Join(Join(AtRetraceRate(), {"-c:v", "libsvtav1", "-preset", "10", "-crf", "28", "-svtav1-params",
                                     "scm=1:enable-tf=0:lp=" + std::to_string(threads), "-pix_fmt", "yuv420p"}),
              Bt709());
}

// Lossless, for archives: FFV1 in slices, FLAC.
std::vector<std::string> Ffv1(int threads) {
  return Join(AtRetraceRate(), {"-c:v", "ffv1", "-level", "3", "-slices", "16", "-slicecrc", "0", "-threads",
                                std::to_string(threads), "-pix_fmt", "bgr0"});
}

// GIF counts time in hundredths: a clip runs at 20 pictures a second, five
// hundredths each, which keeps a part of the show (the tunnel: 17 MB) under
// 20 MB with all 256 colours; at 25 the tunnel needs fewer than 100.
std::vector<std::string> Gif(int) { return {"-c:v", "gif"}; }

// Lossy WebP at the GIF's rate: the tunnel is 7.6 MB at quality 60, where 25
// pictures a second would need quality 45 to stay under 8 MB.
std::vector<std::string> WebP(int) {
  return {"-vf", "fps=20", "-c:v", "libwebp_anim", "-lossless", "0", "-quality", "60", "-compression_level", "3"};
}

// How the files begin: ISO media (MP4, QuickTime) with its "ftyp" box
// first, EBML (Matroska, WebM) with its magic number.
constexpr std::string_view kIsoMediaHead = "????ftyp";
constexpr std::string_view kEbmlHead = "\x1A\x45\xDF\xA3";

// Kinds one after the other with the same words, named together.
struct Group {
  std::vector<std::string> names;
  std::string words;
};

void Gather(std::vector<Group>& groups, const std::string& name, const std::string& words) {
  if (groups.empty() || groups.back().words != words) groups.push_back({{}, words});
  groups.back().names.push_back(name);
}

// "a", "a and b", "a, b and c".
std::string Named(const std::vector<std::string>& names, const char* last) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
  return text;
}

std::string Size(int height) { return std::to_string(VideoWidth(height)) + "x" + std::to_string(height); }

}  // namespace

std::vector<std::string> PaletteMakingOptions() {
  return {"-vf",       "fps=20,palettegen=max_colors=256:stats_mode=full:reserve_transparent=0",
          "-frames:v", "1",
          "-update",   "1",
          "-f",        "image2"};
}

std::vector<std::string> PaletteUsingOptions() {
  return {"-filter_complex", "[0:v]fps=20[v];[v][1:v]paletteuse=dither=none"};
}

// The rows: every field named, in the order video_format.h declares them.
const std::vector<VideoFormat>& VideoFormats() {
  static const std::vector<VideoFormat> formats = {
      {.extension = ".mp4",
       .help = "plays everywhere",
       .manual = "H.264 and AAC, {size}, plays everywhere",
       .muxer = "mp4",
       .videoEncoder = "libx264",
       .soundEncoder = "aac",
       // AAC's start is trimmed by the MP4 container's own note of it,
       // which the join's copy keeps.
       .soundPiece = {.file = "sound.m4a", .muxer = "mp4"},
       .yuv = true,
       .defaultHeight = 1080,
       .inPieces = true,
       .pictureOptions = H264,
       .soundOptions = {"-c:a", "aac", "-b:a", "192k"},
       .fileOptions = {"-movflags", "+faststart"},
       .heads = {kIsoMediaHead}},
      // The same in QuickTime's container.
      {.extension = ".mov",
       .manual = "H.264 and AAC, {size}, plays everywhere",
       .muxer = "mov",
       .videoEncoder = "libx264",
       .soundEncoder = "aac",
       .soundPiece = {.file = "sound.m4a", .muxer = "mp4"},
       .yuv = true,
       .defaultHeight = 1080,
       .inPieces = true,
       .pictureOptions = H264,
       .soundOptions = {"-c:a", "aac", "-b:a", "192k"},
       .fileOptions = {"-movflags", "+faststart"},
       .heads = {kIsoMediaHead}},
      {.extension = ".webm",
       .help = "too",
       .manual = "AV1 and Opus",
       .muxer = "webm",
       .videoEncoder = "libsvtav1",
       .soundEncoder = "libopus",
       .yuv = true,
       .defaultHeight = 1080,
       .inPieces = true,
       .pictureOptions = Av1,
       .soundOptions = {"-c:a", "libopus", "-b:a", "160k"},
       // SVT-AV1 writes its banner to stderr past ffmpeg's -loglevel; its
       // own level keeps it to errors.
       .encoderEnvironment = {{"SVT_LOG", "1"}},
       .heads = {kEbmlHead}},
      {.extension = ".mkv",
       .help = "is lossless",
       .manual = "FFV1 and FLAC, lossless, {size}",
       .muxer = "matroska",
       .videoEncoder = "ffv1",
       .soundEncoder = "flac",
       .defaultHeight = 720,
       .inPieces = true,
       .pictureOptions = Ffv1,
       .soundOptions = {"-c:a", "flac"},
       .heads = {kEbmlHead}},
      // Clips to post, at a size made for sharing.
      {.extension = ".gif",
       .help = "for clips",
       .manual = "{size}, clips to post",
       .muxer = "gif",
       .videoEncoder = "gif",
       .defaultHeight = 480,
       .inPieces = true,
       .paletteFirst = true,
       .oneStream = true,
       // About 21 s; the whole show at 640x480 is 55 MB (the tunnel alone
       // takes three times as much per retrace).
       .withoutForce = {.retraces = 1500, .bytesPerRetracePixel = 0.035, .what = "a GIF"},
       .pictureOptions = Gif,
       .fileOptions = {"-loop", "0"},
       .heads = {"GIF87a", "GIF89a"}},
      {.extension = ".webp",
       .help = "for clips",
       .manual = "{size}, clips to post",
       .muxer = "webp",
       .videoEncoder = "libwebp_anim",
       .defaultHeight = 480,
       .pictureOptions = WebP,
       .fileOptions = {"-loop", "0"},
       .heads = {"RIFF????WEBP"}},
  };
  return formats;
}

const VideoFormat* VideoFormatOf(const std::string& path) {
  for (const VideoFormat& f : VideoFormats()) {
    const std::string ext = f.extension;
    if (path.size() <= ext.size()) continue;
    bool same = true;
    for (size_t i = 0; i < ext.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(path[path.size() - ext.size() + i])) == ext[i];
    if (same) return &f;
  }
  return nullptr;
}

const VideoFormat* VideoFormatOfHead(std::string_view head) {
  const auto begins = [head](std::string_view mark) {
    if (head.size() < mark.size()) return false;
    for (size_t i = 0; i < mark.size(); ++i)
      if (mark[i] != '?' && mark[i] != head[i]) return false;
    return true;
  };
  for (const VideoFormat& f : VideoFormats())
    for (std::string_view mark : f.heads)
      if (begins(mark)) return &f;
  return nullptr;
}

size_t LongestVideoHead() {
  size_t longest = 0;
  for (const VideoFormat& f : VideoFormats())
    for (std::string_view mark : f.heads) longest = std::max(longest, mark.size());
  return longest;
}

std::string VideoExtensions() {
  std::string list;
  for (const VideoFormat& f : VideoFormats()) list += (list.empty() ? "" : ", ") + std::string(f.extension);
  return list;
}

std::string VideoKindsHelp(std::span<const VideoFormat> formats) {
  std::vector<Group> groups;
  for (const VideoFormat& f : formats)
    if (*f.help != '\0') Gather(groups, f.extension, f.help);
  std::string text;
  for (const Group& g : groups) text += (text.empty() ? "" : ", ") + Named(g.names, " and ") + " " + g.words;
  return text;
}

std::string VideoKindsManual(std::span<const VideoFormat> formats) {
  std::vector<Group> groups;
  for (const VideoFormat& f : formats) {
    std::string words = f.manual;
    const size_t at = words.find("{size}");
    if (at != std::string::npos) words.replace(at, 6, Size(f.defaultHeight));
    Gather(groups, std::string("*") + f.extension + "*", words);
  }
  std::string text;
  for (const Group& g : groups) text += (text.empty() ? "" : ", ") + Named(g.names, " or ") + " (" + g.words + ")";
  return text;
}

std::string VideoHeightsHelp(std::span<const VideoFormat> formats) {
  if (formats.empty()) return "";
  const int usual = formats.front().defaultHeight;
  std::vector<Group> groups;
  for (const VideoFormat& f : formats)
    if (f.defaultHeight != usual) Gather(groups, f.extension, std::to_string(f.defaultHeight));
  std::string text = "default " + std::to_string(usual);
  for (size_t i = 0; i < groups.size(); ++i)
    text += (i == 0 ? "; " : ", ") + Named(groups[i].names, " and ") + " " + groups[i].words;
  return text;
}

}  // namespace platform
