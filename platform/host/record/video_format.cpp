#include "platform/host/record/video_format.h"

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

const std::vector<VideoFormat>& VideoFormats() {
  static const std::vector<VideoFormat> formats = [] {
    const VideoFormat mp4 = {.extension = ".mp4",
                             .muxer = "mp4",
                             .videoEncoder = "libx264",
                             .soundEncoder = "aac",
                             .yuv = true,
                             .defaultHeight = 1080,
                             .inPieces = true,
                             .paletteFirst = false,
                             .pictureOptions = H264,
                             .soundOptions = {"-c:a", "aac", "-b:a", "192k"},
                             .fileOptions = {"-movflags", "+faststart"}};
    // The same in QuickTime's container.
    VideoFormat mov = mp4;
    mov.extension = ".mov";
    mov.muxer = "mov";
    return std::vector<VideoFormat>{
        mp4,
        mov,
        {".webm",
         "webm",
         "libsvtav1",
         "libopus",
         true,
         1080,
         true,
         false,
         Av1,
         {"-c:a", "libopus", "-b:a", "160k"},
         {}},
        {".mkv", "matroska", "ffv1", "flac", false, 720, true, false, Ffv1, {"-c:a", "flac"}, {}},
        // Clips to post, at a size made for sharing.
        {".gif", "gif", "gif", nullptr, false, 480, true, true, Gif, {}, {"-loop", "0"}},
        {".webp", "webp", "libwebp_anim", nullptr, false, 480, false, false, WebP, {}, {"-loop", "0"}},
    };
  }();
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

std::string VideoExtensions() {
  std::string list;
  for (const VideoFormat& f : VideoFormats()) list += (list.empty() ? "" : ", ") + std::string(f.extension);
  return list;
}

}  // namespace platform
