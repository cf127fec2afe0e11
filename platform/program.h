// Start-up and end of the program on this machine: the options, the front-end,
// the data folder, and the status the program leaves with.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Options {
  bool headless = false;
  std::string captureDir;           // --capture DIR (headless only)
  std::vector<std::string> keys;    // --keys LIST (headless only)
  std::string dataDir;              // --data DIR
  std::string videoFile;            // --video FILE (headless only)
  bool fullscreen = false;          // --fullscreen
  bool vsync = false;               // --vsync: retrace follows the display's refresh
  size_t heapBytes = 0;             // --heap BYTES; 0 keeps the default
  bool stats = false;               // --stats: processor use to stderr at the end
  double statsAfterSeconds = 0;     // --stats-after SECONDS: the stretch starts this late
};

// Parses argv; on a mistake returns nothing and sets `error`.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
std::string UsageText();
const Options& CurrentOptions();

// Exit status for a command line the program cannot use.
constexpr int kUsageStatus = 64;

// Sets the machine up, runs the show, ends it through the exit handlers and
// writes the last text screen to stdout. Returns the exit status.
int RunProgram(int argc, char** argv, void (*show)());

// The machine back to its power-on state (tests use it between cases).
void ResetMachine();

}  // namespace platform
