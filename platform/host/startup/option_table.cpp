#include "platform/host/startup/option_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/quoted.h"
#include "platform/host/startup/command_line.h"
#include "platform/host/startup/device_answer.h"
#include "platform/machine/show_marker.h"
#include "platform/machine/sound/devices.h"

namespace platform {
namespace {

// The largest side --window takes; --size holds its computed width to the same limit, which gives
// its maximum of 51. The texts of both rows spell these numbers out, so a change here has to be
// made there too.
constexpr size_t kLargestWindowSide = 16384;

// The show's parts, for --from and --to: where the part stands, -1 for a
// name that is none. The one place the options ask the show's parts.
int PartIndex(std::string_view name) { return ShowPartIndex(name); }

// The comma-separated items; false when one of them is empty.
bool SplitList(std::string_view list, std::vector<std::string>& items) {
  // With "2,Enter" the first item is "2", start moves to 2, and as no second comma is found the
  // rest, "Enter", is the last item.
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const size_t end = comma == std::string_view::npos ? list.size() : comma;
    // Catches an empty list, a leading or doubled comma and a trailing one: after "2," start is 2,
    // the text's size, so end equals start. Items found before the empty one stay in `items`.
    if (end == start) return false;
    items.emplace_back(list.substr(start, end - start));
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// Reads a plain decimal number and writes `bytes` only on success. The window's sides, the --size
// multiple, the video's height and the encoder count go through it too, so range checks, zero
// included, are left to the callers.
bool ParseBytes(const std::string& text, size_t& bytes) {
  // stoull alone would take a sign or leading spaces and stop quietly at trailing text, so
  // everything but digits is refused first. Twelve digits, at most 999999999999, stay far inside
  // unsigned long long, so stoull cannot throw.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) return false;
  bytes = static_cast<size_t>(std::stoull(text));
  return true;
}

// "WxH" with each side 1..16384.
bool ParseWindowSize(const std::string& text, int& width, int& height) {
  // In "640x480" the x is at 3, which leaves "640" and "480". Only the first x splits: for
  // "640x480x2" the second part is "480x2", and ParseBytes refuses it.
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  size_t w = 0, h = 0;
  if (!ParseBytes(text.substr(0, x), w) || !ParseBytes(text.substr(x + 1), h)) return false;
  // The upper limit also keeps the casts to int below exact. Width and height stay untouched until
  // both sides have passed.
  if (w == 0 || h == 0 || w > kLargestWindowSide || h > kLargestWindowSide) return false;
  width = int(w);
  height = int(h);
  return true;
}

// Unlike ParseBytes, this writes its result before the checks, so `seconds` may hold an unusable
// number when the answer is false.
bool ParseSeconds(const std::string& text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  // Empty text needs its own test, because strtod then converts nothing and leaves end at the
  // terminator. In "5s" end stops at the s. A NaN fails the comparison with 0, and infinity fails
  // the upper limit.
  return !text.empty() && *end == '\0' && seconds >= 0 && seconds < 1e6;
}

using Error = std::string;

std::vector<std::string> ScaleModeNames() {
  return {ScaleModeName(ScaleMode::Sharp), ScaleModeName(ScaleMode::Integer), ScaleModeName(ScaleMode::Nearest)};
}

std::vector<std::string> PartNames() {
  std::vector<std::string> names;
  for (const ShowPart& part : DeclaredShowParts()) names.emplace_back(part.name);
  return names;
}

// The names --device takes: the automatic detection's, then the devices'.
std::vector<std::string> DeviceNames() {
  std::vector<std::string> names = {std::string(kAutomaticDetection)};
  for (const sound::DeviceRow& row : sound::DeviceTable()) names.emplace_back(row.name);
  return names;
}

// --list-devices: each device's name, as --device takes it, and its menu text.
std::string DeviceList() {
  size_t widest = 0;
  for (const sound::DeviceRow& row : sound::DeviceTable()) widest = std::max(widest, std::strlen(row.name));
  std::string list;
  for (const sound::DeviceRow& row : sound::DeviceTable()) {
    list += row.name;
    list.append(widest + 2 - std::strlen(row.name), ' ');
    list += std::string(row.menuText) + "\n";
  }
  return list;
}

// --version: the version, and the libraries of the host it was built with.
std::string VersionText() {
  return std::string("tessarine ") + TESSARINE_VERSION + "\nbuilt with " + BuiltWith() + "\n";
}

// In the order --help and the manual give them.
constexpr OptionRow kOptions[] = {
    {.name = "--fullscreen",
     .help = "start in fullscreen (Alt+Enter toggles)",
     .manual = "Start in fullscreen (Alt+Enter toggles).",
     .take =
         [](const std::string&, Options& o, Error&) {
           o.host.window.fullscreen = true;
           return true;
         },
     .refuses = {"--headless"},
     .setting = true},
    {.name = "--vsync",
     .help = "present in step with the display's refresh, without tearing",
     .manual = "Present each picture in step with the display's refresh, so that none is torn: at each refresh the "
               "window shows the latest retrace due by the music's clock, and the show keeps its 70.086 Hz retraces "
               "and its music on a 60, 120 or 144 Hz display alike.",
     .take =
         [](const std::string&, Options& o, Error&) {
           o.host.window.vsync = true;
           return true;
         },
     .refuses = {"--headless"},
     .setting = true},
    {.name = "--scale",
     .value = "MODE",
     .help = "sharp (default: whole multiples, then smooth to the size), integer (whole multiples only, "
             "with bars) or nearest",
     .manual = "How the picture is scaled to the window, the page and the video: `sharp` (the default: a "
               "whole multiple, then linear filtering to the 4:3 size, so every pixel covers the same area "
               "and only its edges blend), `integer` (whole multiples only, with black bars) or `nearest` "
               "(each screen pixel takes the pixel under its centre).",
     .take =
         [](const std::string& text, Options& o, Error&) {
           const std::optional<ScaleMode> mode = ScaleModeNamed(text);
           if (mode) o.host.window.scale.mode = o.host.headlessRun.record.scale.mode = *mode;
           return mode.has_value();
         },
     .takes = "sharp, integer or nearest",
     .names = ScaleModeNames,
     .setting = true},
    {.name = "--crt",
     .help = "scanlines and a phosphor stripe, where the picture is 3x its size or more",
     .manual = "Scanlines and a phosphor stripe of a 31 kHz VGA monitor, where the picture is at least "
               "three times its size; with `--headless` only together with `--video`.",
     .take =
         [](const std::string&, Options& o, Error&) {
           o.host.window.scale.crt = o.host.headlessRun.record.scale.crt = true;
           return true;
         },
     .setting = true},
    {.name = "--window",
     .value = "WxH",
     .help = "the window's size in pixels (each side 1..16384)",
     .manual = "The window's size in pixels (each side 1 to 16384); it cannot be made smaller than 320x240. "
               "A size larger than the desktop's usable area (less the window manager's frame) is reduced in "
               "its own shape, and a line on standard error says so.",
     .take = [](const std::string& text, Options& o,
                Error&) { return ParseWindowSize(text, o.host.window.width, o.host.window.height); },
     .takes = "a size WxH with each side from 1 to 16384",
     .refuses = {"--headless"},
     .setting = true},
    {.name = "--size",
     .value = "N",
     .help = "the window at N x 320x240",
     .manual = "The window at *N* times 320x240; where that does not fit the desktop, the largest multiple "
               "that does, with a line on standard error.",
     .take =
         [](const std::string& text, Options& o, Error&) {
           size_t n = 0;
           if (!ParseBytes(text, n) || n == 0 || n * 320 > kLargestWindowSide) return false;
           o.host.window.width = int(n) * 320;
           o.host.window.height = int(n) * 240;
           return true;
         },
     .takes = "a whole multiple of 320x240 from 1 to 51",
     .refuses = {"--window", "--headless"},
     .setting = true},
    {.name = "--data",
     .value = "DIR",
     .help = "read vortan_9.mod and sh.pcx in DIR instead of searching for them",
     .manual = "Read the two files in *DIR* instead of searching for them. *DIR* must be an existing folder.",
     .take =
         [](const std::string& text, Options& o, Error&) {
           // The folder is not checked here; RunProgram hands it to ChooseDataFolder and refuses
           // the run when that gives no result.
           o.dataDir = text;
           return true;
         },
     .setting = true},
    {.name = "--no-card-filter",
     .help = "hear each sound device without its card's analog output filter",
     .manual = "Hear each sound device without its card's analog output filter.",
     .take =
         [](const std::string&, Options& o, Error&) {
           o.host.sound.cardFilter = false;
           return true;
         },
     .setting = true},
    {.name = "--device",
     .value = "NAME",
     .help = "answer the device menu with this device after a moment: {devices} (auto: the menu's "
             "automatic detection)",
     .manual = "Answer the device menu with the device *NAME* (`{devices}`; `auto` is the menu's first "
               "entry, the automatic detection, which takes the device the environment announces): the "
               "menu is shown for a second, then its entry is taken, and a card's settings menu is "
               "accepted with the values the environment announces (as Enter would), in the window as "
               "headless. A key pressed meanwhile hands the menu back. Not with `--keys`.",
     .take =
         [](const std::string& text, Options& o, Error&) {
           o.device = text;
           return text == kAutomaticDetection || sound::FindDevice(text) != nullptr;
         },
     .takes = "a sound device's name ({devices})",
     .names = DeviceNames,
     .refuses = {"--keys"},
     .setting = true},
    {.name = "--no-sound",
     .help = "play the show silent: no audio device is opened; headless, audio.wav and the video's sound "
             "are silence",
     .manual = "Play the show silent: the menu and the device are chosen as ever, but no audio device is "
               "opened; headless, *audio.wav* and the video's sound are silence.",
     .take =
         [](const std::string&, Options& o, Error&) {
           o.host.sound.heard = false;
           return true;
         },
     .setting = true},
    {.name = "--list-devices",
     .help = "list the sound devices: the name --device takes and the menu's text",
     .manual = "List the sound devices, one a line: the name `--device` takes, then the menu's text.",
     .answer = DeviceList},
    {.name = "--heap",
     .value = "BYTES",
     .help = "memory the machine leaves free for the show (default 524288)",
     .manual = "The memory the machine leaves free for the show (default 524288); the tunnel needs 193536 "
               "bytes.",
     .take =
         [](const std::string& text, Options& o, Error&) {
           size_t bytes = 0;
           if (!ParseBytes(text, bytes)) return false;
           // RunProgram calls SetHeapSize whenever this holds a value, so a given 0 is passed on
           // and differs from leaving the option out.
           o.heapBytes = bytes;
           return true;
         },
     .takes = "a number of bytes",
     .setting = true},
    {.name = "--headless",
     .help = "no window and no audio device; virtual time, as fast as possible",
     .manual = "No window and no audio device; time is virtual and moves only when the show waits, so a run "
               "is deterministic and as fast as the machine.",
     .take =
         [](const std::string&, Options& o, Error&) {
           o.host.headless = true;
           return true;
         }},
    {.name = "--keys",
     .value = "LIST",
     .help = "headless: keys to type when the show waits for one, e.g. 2,Enter",
     .manual = "Headless: the keys to type, one each time the show waits for a key with an empty buffer, "
               "e.g. `2,Enter`. Names: `Enter`, `Esc`, `Space`, `Up`, `Down`, `Left`, `Right`, "
               "`F1`..`F12`, `Home`, `End`, `PgUp`, `PgDn`, `Ins`, `Del`, `Tab`, `Backspace`, or one "
               "character. With no key left, Enter.",
     .take =
         [](const std::string& text, Options& o, Error& error) {
           if (SplitList(text, o.host.headlessRun.keys)) return true;
           error = "--keys has an empty key name in " + Quoted(text);
           return false;
         },
     .needs = {"--headless"}},
    {.name = "--capture",
     .value = "DIR",
     .help = "headless: write DIR/frames.csv, the pictures and DIR/audio.wav",
     .manual = "Headless: write the show into *DIR*: *frames.csv* (one row per retrace), a PNG picture of "
               "every screen, and *audio.wav*.",
     .take =
         [](const std::string& text, Options& o, Error&) {
           o.host.headlessRun.record.captureDir = text;
           return true;
         },
     .needs = {"--headless"}},
    {.name = "--video",
     .value = "FILE",
     .help = "write the show with its sound as one video, headless (needs ffmpeg): {video-kinds}; it takes "
             "--scale and --crt too",
     .manual = "Write the show with its sound as one video through `ffmpeg`(1), scaled as `--scale` and "
               "`--crt` say, its parts encoded side by side; a video is always made headless, so this "
               "implies `--headless`. *FILE* must not exist yet (see `--overwrite`): {video-kinds-manual}.",
     .take =
         [](const std::string& text, Options& o, Error&) {
           o.host.headlessRun.record.videoFile = text;
           return true;
         },
     .implies = "--headless"},
    {.name = "--video-size",
     .value = "H",
     .help = "the video's height in pixels, 4:3 ({video-heights})",
     .manual = "The video's height in pixels (even, 100 to 4320); its width is 4:3 of it.",
     .take =
         [](const std::string& text, Options& o, Error& error) {
           size_t height = 0;
           if (!ParseBytes(text, height) || height < kSmallestVideoHeight || height > kLargestVideoHeight ||
               height % 2 != 0) {
             error = "--video-size takes an even height in pixels from " + std::to_string(kSmallestVideoHeight) +
                     " to " + std::to_string(kLargestVideoHeight) + ", not " + Quoted(text);
             return false;
           }
           o.host.headlessRun.record.videoHeight = static_cast<int>(height);
           return true;
         },
     .needs = {"--video"}},
    {.name = "--overwrite",
     .help = "replace a video of that name (a file that is not a video is still refused)",
     .manual = "Replace an existing *FILE* that begins as a video of a kind the program writes; a folder "
               "or any other file is still refused.",
     .take =
         [](const std::string&, Options& o, Error&) {
           o.host.headlessRun.record.videoOverwrite = true;
           return true;
         },
     .needs = {"--video"}},
    {.name = "--end-hold",
     .value = "S",
     .help = "the end screen stays S seconds in the video, 0 to 60 (default 5)",
     .manual = "After the fade, the end screen stays *S* seconds (0 to 60, default 5) in the video, its "
               "sound silent.",
     .take =
         [](const std::string& text, Options& o, Error&) {
           double& hold = o.host.headlessRun.record.endHoldSeconds;
           return ParseSeconds(text, hold) && hold <= 60;
         },
     .takes = "a number of seconds from 0 to 60",
     .needs = {"--video"}},
    {.name = "--video-jobs",
     .value = "N",
     .help = "encode the video's parts with N encoders at once, 1 to 64 (default: as the processors allow)",
     .manual = "Encode the video's parts side by side with *N* encoders at once (1 to 64; by default as "
               "many as the processors allow); 1 encodes it in one piece.",
     .take =
         [](const std::string& text, Options& o, Error&) {
           size_t jobs = 0;
           if (!ParseBytes(text, jobs) || jobs < 1 || jobs > 64) return false;
           o.host.headlessRun.record.videoJobs = static_cast<int>(jobs);
           return true;
         },
     .takes = "a number of encoders from 1 to 64",
     .needs = {"--video"}},
    {.name = "--force",
     .help = "write a GIF longer than about 21 s (the whole show is hundreds of megabytes)",
     .manual = "Write a *.gif* of more than about 21 seconds of the show, which is refused without it.",
     .take =
         [](const std::string&, Options& o, Error&) {
           o.host.headlessRun.record.videoForce = true;
           return true;
         },
     .needs = {"--video"}},
    {.name = "--from",
     .value = "NAME",
     .help = "headless: the capture and the video start with this part of the show: {parts}",
     .manual = "Headless: write only the show's parts from *NAME* on (`{parts}`) into `--capture` and "
               "`--video`, with their sound; the show still runs from its start.",
     .take =
         [](const std::string& text, Options& o, Error&) {
           o.host.headlessRun.record.fromPart = text;
           return PartIndex(text) >= 0;
         },
     .takes = "a part of the show ({parts})",
     .names = PartNames,
     .needs = {"--video or --capture", "--headless"}},
    {.name = "--to",
     .value = "NAME",
     .help = "... and end with this one",
     .manual = "Headless: write only the show's parts up to *NAME* and with it, as `--from` does.",
     .take =
         [](const std::string& text, Options& o, Error&) {
           o.host.headlessRun.record.toPart = text;
           return PartIndex(text) >= 0;
         },
     .takes = "a part of the show ({parts})",
     .names = PartNames,
     .needs = {"--video or --capture", "--headless"}},
    {.name = "--stats",
     .help = "at the end, the processor time since the show opened: the show, the presents and the rest "
             "(other threads, the window's events)",
     .manual = "At the end, on standard error: wall time and processor time, split into the show, the "
               "presents (or the capture) and the rest.",
     .take =
         [](const std::string&, Options& o, Error&) {
           // RunProgram then wraps the front-end with WithCpuStats, outside the device answer when
           // both are asked for.
           o.stats = true;
           return true;
         }},
    {.name = "--stats-after",
     .value = "S",
     .help = "--stats, counting from S seconds after the show opened",
     .manual = "`--stats`, counting from *S* seconds after the show opened.",
     .take =
         [](const std::string& text, Options& o, Error&) {
           // Turns the statistics on as well, so --stats need not be given too.
           o.stats = true;
           return ParseSeconds(text, o.statsAfterSeconds);
         },
     .takes = "a number of seconds"},
    {.name = "--verbose",
     .help = "say on stderr which settings file was read (or that none was) and which data folder was taken",
     .manual = "Say on standard error which settings file was read (or why none was) and which data folder "
               "was taken.",
     .take =
         [](const std::string&, Options& o, Error&) {
           o.verbose = o.host.window.verbose = true;
           return true;
         }},
    {.name = "--config",
     .value = "FILE",
     .help = "read the settings from FILE instead of the usual settings file (below)",
     .manual = "Read the settings from *FILE* instead of the usual settings file; *FILE* must exist.",
     .take =
         [](const std::string& text, Options& o, Error&) {
           o.configFile = text;
           return true;
         },
     .refuses = {"--no-config"}},
    {.name = "--no-config",
     .help = "read no settings file: the defaults and the command line alone",
     .manual = "Read no settings file: the defaults and the command line alone.",
     .take =
         [](const std::string&, Options& o, Error&) {
           o.noConfig = true;
           return true;
         }},
    {.name = "--save-config",
     .help = "write the settings now in force (the file's and the command line's) to the settings file, "
             "and end",
     .manual = "Write the settings now in force, the settings file's with the command line's over them, "
               "to the settings file (or `--config`'s *FILE*), say where on standard output, and end "
               "without running the show.",
     .take =
         [](const std::string&, Options& o, Error&) {
           // RunProgram acts on this right after parsing and returns before it sets up the stop
           // signals, chooses a data folder or makes a host.
           o.saveConfig = true;
           return true;
         }},
    {.name = "--version",
     .help = "the version and the libraries it was built with",
     .manual = "The version and the libraries the program was built with.",
     .answer = VersionText},
    {.name = "--help",
     .help = "this text",
     .manual = "The options, the settings file and the data folders searched, as the system it runs on has them.",
     .answer = [] { return UsageText(); },
     .alias = "-h"},
};

}  // namespace

// The span points into a constant array that lasts for the whole run, so callers may keep it and
// the views in its rows.
std::span<const OptionRow> OptionTable() { return kOptions; }

bool CheckOptionsTogether(const Options& options, std::string& error) {
  const RecordSettings& record = options.host.headlessRun.record;
  if (!record.fromPart.empty() && !record.toPart.empty() && PartIndex(record.fromPart) > PartIndex(record.toPart)) {
    error = "--from " + record.fromPart + " comes after --to " + record.toPart + " in the show";
    return false;
  }
  if (options.host.headless && record.scale.crt && record.videoFile.empty()) {
    error = "--crt with --headless needs --video (the capture keeps the picture's own pixels)";
    return false;
  }
  return true;
}

std::string SoundDeviceNames() {
  std::string names;
  for (const std::string& name : DeviceNames()) names += (names.empty() ? "" : ", ") + name;
  return names;
}

std::string ExpandOptionText(std::string_view text) {
  std::string expanded(text);
  using Mark = std::pair<std::string_view, std::string>;
  const VideoKindsText videos = VideoKinds();
  for (const auto& [mark, names] :
       {Mark{"{parts}", ShowPartNames()}, Mark{"{devices}", SoundDeviceNames()}, Mark{"{video-kinds}", videos.help},
        Mark{"{video-kinds-manual}", videos.manual}, Mark{"{video-heights}", videos.heights}}) {
    for (size_t at = expanded.find(mark); at != std::string::npos; at = expanded.find(mark, at)) {
      expanded.replace(at, mark.size(), names);
      at += names.size();
    }
  }
  return expanded;
}

}  // namespace platform
