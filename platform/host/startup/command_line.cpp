#include "platform/host/startup/command_line.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/machine/show_marker.h"

namespace platform {
namespace {

constexpr size_t kLargestWindowSide = 16384;

// The comma-separated items; false when one of them is empty.
bool SplitList(std::string_view list, std::vector<std::string>& items) {
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const size_t end = comma == std::string_view::npos ? list.size() : comma;
    if (end == start) return false;
    items.emplace_back(list.substr(start, end - start));
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

bool ParseBytes(const std::string& text, size_t& bytes) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) return false;
  bytes = static_cast<size_t>(std::stoull(text));
  return true;
}

// "WxH" with each side 1..16384.
bool ParseWindowSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  size_t w = 0, h = 0;
  if (!ParseBytes(text.substr(0, x), w) || !ParseBytes(text.substr(x + 1), h)) return false;
  if (w == 0 || h == 0 || w > kLargestWindowSide || h > kLargestWindowSide) return false;
  width = int(w);
  height = int(h);
  return true;
}

bool ParseSeconds(const std::string& text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && seconds >= 0 && seconds < 1e6;
}

// A part's name for --from or --to; false with the message otherwise.
bool CheckPart(const char* option, const std::string& name, std::string& error) {
  if (ShowPartIndex(name) >= 0) return true;
  error = std::string(option) + " takes a part of the show (" + ShowPartNames() + "), not \"" + name + "\"";
  return false;
}

}  // namespace

std::string UsageText() {
  std::string installed;
#ifdef TESSARINE_INSTALLED_DATA
  installed = "  " TESSARINE_INSTALLED_DATA ", where the program was installed;\n";
#endif
  return "usage: tessarine [options]\n"
         "  --fullscreen      start in fullscreen (Alt+Enter toggles)\n"
         "  --vsync           take the retrace from the display's refresh instead of a 70.086 Hz clock\n"
         "  --scale MODE      sharp (default: whole multiples, then smooth to the size), integer\n"
         "                    (whole multiples only, with bars) or nearest\n"
         "  --crt             scanlines and a phosphor stripe, where the picture is 3x its size or more\n"
         "  --window WxH      the window's size in pixels (each side 1..16384)\n"
         "  --size N          the window at N x 320x240\n"
         "  --data DIR        read vortan_9.mod and sh.pcx in DIR instead of searching for them\n"
         "  --no-card-filter  hear each sound device without its card's analog output filter\n"
         "  --heap BYTES      memory the machine leaves free for the show (default 524288)\n"
         "  --headless        no window and no audio device; virtual time, as fast as possible\n"
         "  --keys LIST       headless: keys to type when the show waits for one, e.g. 2,Enter\n"
         "  --capture DIR     headless: write DIR/frames.csv, the pictures and DIR/audio.wav\n"
         "  --video FILE      headless: write the show with its sound as one video (needs ffmpeg):\n"
         "                    .mp4 plays everywhere, .webm too, .mkv is lossless, .gif for short clips;\n"
         "                    it takes --scale and --crt too\n"
         "  --video-size H    the video's height in pixels, 4:3 (default 1080; .mkv 720, .gif 600)\n"
         "  --from NAME       headless: the capture and the video start with this part of the show\n"
         "  --to NAME         ... and end with this one (intro, plasma ... star, fade, end)\n"
         "  --stats           at the end, the processor time since the show opened: the show, the\n"
         "                    presents and the rest (other threads, the window's events)\n"
         "  --stats-after S   --stats, counting from S seconds after the show opened\n"
         "  --verbose         say on stderr which data folder was taken\n"
         "  --version         the version and the libraries it was built with\n"
         "  --help            this text\n"
         "Without --data the show reads its files in the first of these folders that\n"
         "holds sh.pcx or vortan_9.mod:\n"
         "  the current folder;\n"
         "  $XDG_DATA_HOME/tessarine (by default ~/.local/share/tessarine);\n"
         "  DIR/tessarine for each DIR of $XDG_DATA_DIRS (by default /usr/local/share:/usr/share);\n" +
         installed +
         "  the source tree's assets/, when run from its build tree.\n"
         "Paths given to --capture and --video are relative to the current folder.\n"
         "In the window: Pause or P pauses, F12 saves a screenshot (tessarine-NNNN.png), Alt+Enter\n"
         "toggles fullscreen. Without BLASTER, ULTRASND and DAC the machine announces a Sound\n"
         "Blaster 16 (BLASTER=A220 I7 D1 H5 T6); setting any of them, even empty, passes them as set.\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      out = argv[++i];
      // An empty value names nothing; taking it as "not given" would hide the mistake.
      if (out.empty()) {
        error = std::string(arg) + " needs a value, not an empty one";
        return false;
      }
      return true;
    };
    std::string text;
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--vsync") {
      options.vsync = true;
    } else if (arg == "--no-card-filter") {
      options.cardFilter = false;
    } else if (arg == "--capture") {
      if (!value(options.captureDir)) return std::nullopt;
    } else if (arg == "--data") {
      if (!value(text)) return std::nullopt;
      options.dataDir = text;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--video") {
      if (!value(options.videoFile)) return std::nullopt;
    } else if (arg == "--video-size") {
      if (!value(text)) return std::nullopt;
      size_t height = 0;
      if (!ParseBytes(text, height) || height < kSmallestVideoHeight || height > kLargestVideoHeight ||
          height % 2 != 0) {
        error = "--video-size takes an even height in pixels from " + std::to_string(kSmallestVideoHeight) + " to " +
                std::to_string(kLargestVideoHeight) + ", not \"" + text + "\"";
        return std::nullopt;
      }
      options.videoHeight = static_cast<int>(height);
    } else if (arg == "--from" || arg == "--to") {
      std::string& part = arg == "--from" ? options.fromPart : options.toPart;
      if (!value(part) || !CheckPart(argv[i - 1], part, error)) return std::nullopt;
    } else if (arg == "--keys") {
      if (!value(text)) return std::nullopt;
      if (!SplitList(text, options.keys)) {
        error = "--keys has an empty key name in \"" + text + "\"";
        return std::nullopt;
      }
    } else if (arg == "--stats") {
      options.stats = true;
    } else if (arg == "--stats-after") {
      if (!value(text)) return std::nullopt;
      if (!ParseSeconds(text, options.statsAfterSeconds)) {
        error = "--stats-after takes a number of seconds, not \"" + text + "\"";
        return std::nullopt;
      }
      options.stats = true;
    } else if (arg == "--scale") {
      if (!value(text)) return std::nullopt;
      const std::optional<ScaleMode> mode = ScaleModeNamed(text);
      if (!mode) {
        error = "--scale takes sharp, integer or nearest, not \"" + text + "\"";
        return std::nullopt;
      }
      options.scale.mode = *mode;
    } else if (arg == "--crt") {
      options.scale.crt = true;
    } else if (arg == "--window") {
      if (!value(text)) return std::nullopt;
      if (!ParseWindowSize(text, options.windowWidth, options.windowHeight)) {
        error = "--window takes a size WxH with each side from 1 to 16384, not \"" + text + "\"";
        return std::nullopt;
      }
    } else if (arg == "--size") {
      if (!value(text)) return std::nullopt;
      size_t n = 0;
      if (!ParseBytes(text, n) || n == 0 || n * 320 > kLargestWindowSide) {
        error = "--size takes a whole multiple of 320x240 from 1 to 51, not \"" + text + "\"";
        return std::nullopt;
      }
      options.windowWidth = int(n) * 320;
      options.windowHeight = int(n) * 240;
    } else if (arg == "--heap") {
      if (!value(text)) return std::nullopt;
      size_t bytes = 0;
      if (!ParseBytes(text, bytes)) {
        error = "--heap takes a number of bytes, not \"" + text + "\"";
        return std::nullopt;
      }
      options.heapBytes = bytes;
    } else {
      error = "unknown option \"" + std::string(arg) + "\"";
      return std::nullopt;
    }
  }
  if (options.videoHeight != 0 && options.videoFile.empty()) {
    error = "--video-size needs --video";
    return std::nullopt;
  }
  if ((!options.fromPart.empty() || !options.toPart.empty()) && options.videoFile.empty() &&
      options.captureDir.empty()) {
    error = std::string(options.fromPart.empty() ? "--to" : "--from") + " needs --video or --capture";
    return std::nullopt;
  }
  if (!options.fromPart.empty() && !options.toPart.empty() &&
      ShowPartIndex(options.fromPart) > ShowPartIndex(options.toPart)) {
    error = "--from " + options.fromPart + " comes after --to " + options.toPart + " in the show";
    return std::nullopt;
  }
  if (!options.headless) {
    const char* needsHeadless = !options.captureDir.empty() ? "--capture"
                                : !options.keys.empty()     ? "--keys"
                                : !options.videoFile.empty() ? "--video"
                                : !options.fromPart.empty() ? "--from"
                                : !options.toPart.empty()   ? "--to"
                                                             : nullptr;
    if (needsHeadless != nullptr) {
      error = std::string(needsHeadless) + " needs --headless";
      return std::nullopt;
    }
  }
  if (options.headless && options.scale.crt && options.videoFile.empty()) {
    error = "--crt with --headless needs --video (the capture keeps the picture's own pixels)";
    return std::nullopt;
  }
  return options;
}

}  // namespace platform
