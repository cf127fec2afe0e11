// Every option of the program, once: the parser, --help and the manual page
// are all made from this table, and a test holds the README to it.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/options.h"

namespace platform {

// What the options set: the hosts' settings, and the start-up's own.
struct Options {
  HostSettings host;
  std::optional<std::string> dataDir;  // --data DIR; else the folder is searched for
  std::optional<size_t> heapBytes;     // --heap BYTES; none keeps the default
  bool stats = false;                  // --stats: processor use to stderr at the end
  double statsAfterSeconds = 0;        // --stats-after SECONDS: the stretch starts this late
  bool verbose = false;                // --verbose: say on stderr which data folder was taken
  std::string device;                  // --device NAME: the host answers the device menu; empty: the user
  // The settings file, which the start-up alone reads.
  std::optional<std::string> configFile;  // --config FILE instead of the usual one
  bool noConfig = false;                  // --no-config: none at all
  bool saveConfig = false;                // --save-config: write the settings in force and end
};

struct OptionRow {
  std::string_view name = {};    // "--scale"
  std::string_view value = {};   // what --help calls its value ("MODE"); empty: a flag, which takes none
  std::string_view help = {};    // --help's line
  std::string_view manual = {};  // the manual page's paragraph: `bold`, *italic*
  // What the option does to `options`, given its value (empty for a flag).
  // False when the value cannot be used, with `error` set, or left empty
  // for "NAME takes TAKES, not "VALUE"".
  bool (*take)(const std::string& value, Options& options, std::string& error) = nullptr;
  // An option that is answered alone (--help, --version, --list-devices):
  // the text it writes to standard output. It is looked for before anything
  // else is read, in every argument, and the first one given is the whole
  // run: no other option, nor the settings file, is looked at.
  std::string (*answer)() = nullptr;
  // Another name the command line takes for it ("-h"), in no list of options.
  std::string_view alias = {};
  std::string_view takes = {};
  // For a value of a fixed set of names: the names, from which a mistyped
  // value is answered with the nearest.
  std::vector<std::string> (*names)() = nullptr;
  // Options that must be given too: each entry one of them ("--video or
  // --capture"), checked in this order after the whole command line.
  std::array<std::string_view, 2> needs = {};
  // An option that comes with this one, as if it were given too ("--headless"
  // for --video): it meets what others need and refuses what it refuses.
  std::string_view implies = {};
  // Options that cannot be given with this one. A settings file's value
  // that cannot go with the command line's options yields to them.
  std::array<std::string_view, 2> refuses = {};
  // A remembered preference: the settings file may give it (the key is the
  // name without its dashes) and --save-config writes it. Not the run's own
  // errands (--capture, --keys, --from) nor the settings file's options.
  bool setting = false;
};

std::span<const OptionRow> OptionTable();

// The checks of options together that a row's `needs` cannot say; false
// with `error` set.
bool CheckOptionsTogether(const Options& options, std::string& error);

// `text` with "{parts}" replaced by the show's parts' names, "{devices}" by
// the names --device takes (auto, then the sound devices'), and
// "{video-kinds}", "{video-kinds-manual}" and "{video-heights}" by the host's
// video kinds (VideoKinds, host.h), as --help, the manual and the messages
// give them.
std::string ExpandOptionText(std::string_view text);

}  // namespace platform
