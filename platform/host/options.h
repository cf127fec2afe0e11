// What the command line asks of the hosts: which front-end, and the settings
// each of them takes. Each front-end and the recording receive their own
// settings; the start-up's own options (the settings file, the data folder,
// the machine's memory, --stats) stay with the start-up.
#pragma once
#include <string>
#include <vector>

#include "platform/host/picture/scale_mode.h"

namespace platform {

// The heights --video-size takes: even, within these.
constexpr int kSmallestVideoHeight = 100;
constexpr int kLargestVideoHeight = 4320;

// The window's: --fullscreen, --vsync, --scale, --crt, --window or --size.
struct WindowSettings {
  bool fullscreen = false;  // --fullscreen
  bool vsync = false;       // --vsync: presents wait for the display's refresh
  ScaleSettings scale;      // --scale MODE, --crt
  int width = 0;            // --window WxH or --size N (x 320x240); 0 leaves it to the desktop
  int height = 0;
  std::string screenshotFolder = ".";  // where F12's screenshots go: the folder the program started in
  bool verbose = false;                // --verbose: the sound clock's notes and the window's size on stderr
};

// A recording's: --capture, --video and what goes with it, --from and --to.
struct RecordSettings {
  std::string captureDir;       // --capture DIR
  std::string videoFile;        // --video FILE
  int videoHeight = 0;          // --video-size HEIGHT; 0 takes the format's own
  bool videoOverwrite = false;  // --overwrite: an earlier video of that name is replaced
  double endHoldSeconds = 5;    // --end-hold SECONDS: the end screen stays this long in a video
  int videoJobs = 0;            // --video-jobs N: encoders at once; 0 as the processors allow
  bool videoForce = false;      // --force: a whole-show GIF
  std::string fromPart;         // --from NAME: the capture and the video start at this part
  std::string toPart;           // --to NAME: ... and end with this one
  ScaleSettings scale;          // --scale MODE, --crt: the video is scaled as the window is
};

// The run without a window's: the keys it types and what it records.
struct HeadlessSettings {
  std::vector<std::string> keys;  // --keys LIST
  RecordSettings record;
};

// The music's, on every host.
struct SoundSettings {
  bool cardFilter = true;  // --no-card-filter makes it false
  bool heard = true;       // --no-sound makes it false: the music is heard nowhere
};

// What the hosts take: the front-end (--headless or the window) and the
// settings of each.
struct HostSettings {
  bool headless = false;
  WindowSettings window;
  HeadlessSettings headlessRun;
  SoundSettings sound;
};

}  // namespace platform
