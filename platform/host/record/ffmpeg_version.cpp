#include "platform/host/record/ffmpeg_version.h"

#include <cctype>
#include <sstream>

#include "platform/host/quoted.h"

namespace platform {
namespace {

// The libavutil of each release (as major.minor; the micro is 100), by
// which a build between releases is placed: the last release whose
// libavutil it has reached.
struct ReleaseLibrary {
  FfmpegRelease release;
  FfmpegRelease avutil;
};
constexpr ReleaseLibrary kReleaseLibraries[] = {
    {{3, 4}, {55, 78}}, {{4, 0}, {56, 14}}, {{4, 1}, {56, 22}}, {{4, 2}, {56, 31}}, {{4, 3}, {56, 51}},
    {{4, 4}, {56, 70}}, {{5, 0}, {57, 17}}, {{5, 1}, {57, 28}}, {{6, 0}, {58, 2}},  {{6, 1}, {58, 29}},
    {{7, 0}, {59, 8}},  {{7, 1}, {59, 39}}, {{8, 0}, {60, 8}},
};

FfmpegRelease AvutilOf(FfmpegRelease release) {
  for (const ReleaseLibrary& r : kReleaseLibraries)
    if (!(r.release < release) && !(release < r.release)) return r.avutil;
  return {};
}

// "4.1", "5.1.6-0+deb12u1", "n7.0.1", "7.0-full_build-www.gyan.dev": a
// release's number first; "N-92722-gf22fcd4483", "2024-01-01-git-...": none.
bool ReleaseOf(const std::string& name, FfmpegRelease& release) {
  size_t at = name.size() > 1 && name[0] == 'n' ? 1 : 0;
  const auto number = [&name, &at](int& value) {
    const size_t first = at;
    value = 0;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])) && at - first < 4)
      value = value * 10 + (name[at++] - '0');
    return at > first && (at == name.size() || !std::isdigit(static_cast<unsigned char>(name[at])));
  };
  if (!number(release.major) || at == name.size() || name[at] != '.') return false;
  ++at;
  return number(release.minor);
}

// "libavutil      56. 24.101 / 56. 24.101": 56.24.
bool AvutilLine(const std::string& answer, FfmpegRelease& avutil) {
  std::istringstream lines(answer);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string library;
    char dot = 0;
    if (words >> library && library == "libavutil" && words >> avutil.major >> dot && dot == '.' &&
        words >> avutil.minor)
      return true;
  }
  return false;
}

}  // namespace

std::string ReleaseName(FfmpegRelease release) {
  return std::to_string(release.major) + "." + std::to_string(release.minor);
}

bool ReadFfmpegVersion(const std::string& answer, FfmpegVersion& version, std::string& why) {
  std::string text;
  for (const char c : answer)
    if (c != '\r') text += c;
  std::istringstream lines(text);
  std::string first;
  while (std::getline(lines, first) && first.find_first_not_of(" \t") == std::string::npos) {
  }
  first.erase(0, first.find_first_not_of(" \t"));
  if (first.empty()) {
    why = "printed no version";
    return false;
  }
  constexpr std::string_view kHead = "ffmpeg version ";
  if (!first.starts_with(kHead)) {
    why = "is not ffmpeg: asked its version, it said " + Quoted(first);
    return false;
  }
  std::istringstream words(first.substr(kHead.size()));
  version = {};
  if (!(words >> version.name)) {
    why = "printed no version";
    return false;
  }
  version.name = Shown(version.name, kShownValueCharacters);
  if (ReleaseOf(version.name, version.release)) return true;
  FfmpegRelease avutil;
  if (!AvutilLine(text, avutil)) {
    why = "names no release (" + Quoted(version.name) + ") and no libavutil";
    return false;
  }
  version.between = true;
  for (const ReleaseLibrary& r : kReleaseLibraries)
    if (!(avutil < r.avutil)) version.release = r.release;
  version.name += " (libavutil " + ReleaseName(avutil) + ")";
  return true;
}

bool FfmpegIsRecentEnough(const FfmpegVersion& version, std::string& why) {
  if (!(version.release < kOldestFfmpeg)) return true;
  why = "ffmpeg " + version.name + " was found; " + ReleaseName(kOldestFfmpeg) + " or later";
  if (version.between) why += " (libavutil " + ReleaseName(AvutilOf(kOldestFfmpeg)) + ")";
  why += " is needed";
  return false;
}

std::vector<std::string> FfmpegArguments(std::vector<std::string> args, FfmpegRelease release) {
  if (release < kFpsModeFfmpeg)
    for (std::string& arg : args)
      if (arg == "-fps_mode") arg = "-vsync";
  return args;
}

}  // namespace platform
