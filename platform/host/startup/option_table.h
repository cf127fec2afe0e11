// Every option of the program, once: the parser, --help and the manual page
// are all made from this table, and a test holds the README to it.
#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/options.h"

namespace platform {

struct OptionRow {
  std::string_view name = {};    // "--scale"
  std::string_view value = {};   // what --help calls its value ("MODE"); empty: a flag, which takes none
  std::string_view help = {};    // --help's line
  std::string_view manual = {};  // the manual page's paragraph: `bold`, *italic*
  // What the option does to `options`, given its value (empty for a flag).
  // False when the value cannot be used, with `error` set, or left empty
  // for "NAME takes TAKES, not "VALUE"". None: the option is answered
  // before the command line is parsed (--help, --version).
  bool (*take)(const std::string& value, Options& options, std::string& error) = nullptr;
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
// "{video-kinds}", "{video-kinds-manual}" and "{video-heights}" by the video
// kinds of video_format.cpp, as --help, the manual and the messages give
// them.
std::string ExpandOptionText(std::string_view text);

}  // namespace platform
