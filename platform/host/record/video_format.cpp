#include "platform/host/record/video_format.h"

#include <string_view>

#include "platform/host/record/work_queue.h"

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

}  // namespace

const std::vector<VideoFormat>& VideoFormats() {
  static const std::vector<VideoFormat> formats = [] {
    std::vector<VideoFormat> list;
    // H.264 High that phones, browsers and video sites play. CRF 18 keeps the
    // pixel edges sharp; "veryfast" is the best size for the time taken here
    // (the tunnel's moving texture costs most of the bits).
    const std::vector<std::string> h264 =
        Join({"-fps_mode", "cfr", "-r", kVideoFrameRate, "-c:v", "libx264", "-profile:v", "high", "-preset", "veryfast",
              "-crf", "18", "-pix_fmt", "yuv420p"},
             Join(Bt709(), {"-c:a", "aac", "-b:a", "192k", "-ar", "44100", "-ac", "2", "-movflags", "+faststart"}));
    list.push_back({".mp4", "libx264", "aac", true, 1080, h264});
    // The same in QuickTime's container.
    list.push_back({".mov", "libx264", "aac", true, 1080, h264});
    list.push_back(
        {".webm", "libvpx-vp9", "libopus", true, 1080,
         Join({"-fps_mode",     "cfr", "-r",        kVideoFrameRate, "-c:v",      "libvpx-vp9", "-crf",    "24",
               "-b:v",          "0",   "-deadline", "realtime",      "-cpu-used", "8",          "-row-mt", "1",
               "-tile-columns", "2",   "-pix_fmt",  "yuv420p"},
              Join(Bt709(), {"-c:a", "libopus", "-b:a", "192k"}))});
    // Lossless, for archives: FFV1 in slices on every core, FLAC.
    list.push_back(
        {".mkv",
         "ffv1",
         "flac",
         false,
         720,
         {"-fps_mode", "cfr", "-r", kVideoFrameRate, "-c:v", "ffv1", "-level", "3", "-slices", "16", "-slicecrc", "0",
          "-threads", std::to_string(UsableProcessors()), "-pix_fmt", "bgr0", "-c:a", "flac"}});
    // Short clips: the show's pictures have at most 256 colours, so a
    // palette of each picture's own colours keeps them exact. GIF counts
    // time in hundredths, so the clip runs at 50 pictures a second.
    list.push_back({".gif",
                    "gif",
                    nullptr,
                    false,
                    600,
                    {"-filter_complex",
                     "[0:v]fps=50,split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                     "[b][p]paletteuse=new=1:dither=none",
                     "-c:v", "gif", "-loop", "0", "-an"}});
    return list;
  }();
  return formats;
}

const VideoFormat* VideoFormatOf(const std::string& path) {
  for (const VideoFormat& f : VideoFormats()) {
    const std::string_view ext = f.extension;
    if (path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0) return &f;
  }
  return nullptr;
}

std::string VideoExtensions() {
  std::string list;
  for (const VideoFormat& f : VideoFormats()) list += (list.empty() ? "" : ", ") + std::string(f.extension);
  return list;
}

}  // namespace platform
