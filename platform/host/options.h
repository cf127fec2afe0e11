// What the command line asks of the hosts: which front-end, and its settings.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/picture/scale_mode.h"

namespace platform {

// The heights --video-size takes: even, within these.
constexpr int kSmallestVideoHeight = 100;
constexpr int kLargestVideoHeight = 4320;

struct Options {
  bool headless = false;
  std::string captureDir;              // --capture DIR (headless only)
  std::vector<std::string> keys;       // --keys LIST (headless only)
  std::optional<std::string> dataDir;  // --data DIR; else the folder is searched for
  std::string videoFile;               // --video FILE (headless only)
  int videoHeight = 0;                 // --video-size HEIGHT; 0 takes the format's own
  bool videoOverwrite = false;         // --overwrite: an earlier video of that name is replaced
  double endHoldSeconds = 5;           // --end-hold SECONDS: the end screen stays this long in a video
  int videoJobs = 0;                   // --video-jobs N: encoders at once; 0 as the processors allow
  bool videoForce = false;             // --force: a whole-show GIF
  std::string fromPart;                // --from NAME: the capture and the video start at this part
  std::string toPart;                  // --to NAME: ... and end with this one
  bool fullscreen = false;             // --fullscreen
  bool vsync = false;                  // --vsync: presents wait for the display's refresh
  bool cardFilter = true;              // --no-card-filter makes it false
  std::optional<size_t> heapBytes;     // --heap BYTES; none keeps the default
  bool stats = false;                  // --stats: processor use to stderr at the end
  double statsAfterSeconds = 0;        // --stats-after SECONDS: the stretch starts this late
  ScaleSettings scale;                 // --scale MODE, --crt (the window and the video)
  int windowWidth = 0;                 // --window WxH or --size N (x 320x240); 0 leaves it to the desktop
  int windowHeight = 0;
  std::string startFolder = ".";  // where F12's screenshots go: the folder the program started in
  bool verbose = false;           // --verbose: say on stderr which data folder was taken
  std::string device;             // --device NAME: the host answers the device menu; empty: the user
  bool sound = true;              // --no-sound makes it false: the music is heard nowhere
  // The settings file, which the start-up alone reads.
  std::optional<std::string> configFile;  // --config FILE instead of the usual one
  bool noConfig = false;                  // --no-config: none at all
  bool saveConfig = false;                // --save-config: write the settings in force and end
};

}  // namespace platform
