#include "platform/host/record/ffmpeg_process.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/host/record/ffmpeg_version.h"

namespace platform {
namespace {

// How often a blocked write or wait looks whether to give up.
constexpr int kLookEveryMs = 100;

// How long ffmpeg -version may take at most.
constexpr std::chrono::seconds kAnswerWithin{20};

// The release of the ffmpeg found by CheckFfmpeg, major * 1000 + minor; 0
// before it has looked, when the options go as they are.
std::atomic<int> foundRelease{0};

// Starts ffmpeg with `args`, the pipe on its input or its output.
bool Spawn(os::Child& child, const std::vector<std::string>& args, os::Child::Pipe pipe, std::string& error) {
  bool notFound = false;
  if (child.Start("ffmpeg", args, pipe, notFound)) return true;
  error = notFound ? "the ffmpeg program was not found (" + os::Child::HowToGet("ffmpeg") + ")"
                   : std::string("cannot run ffmpeg: ") + std::strerror(errno);
  return false;
}

// How ffmpeg ended; empty when it ended well. Once `giveUp` says so, its
// process group is ended first; `look` is called each time round.
std::string Wait(os::Child& child, const std::function<bool()>& giveUp = {}, const std::function<void()>& look = {}) {
  std::string how;
  if (!giveUp) {
    child.Wait(-1, how);
  } else {
    bool killed = false;
    while (!child.Wait(kLookEveryMs / 4, how)) {
      if (look) look();
      if (!killed && giveUp()) {
        child.Kill();
        killed = true;
      }
    }
    if (killed) return "ffmpeg was ended, as the video was given up";
  }
  return how.empty() ? how : "ffmpeg " + how;
}

}  // namespace

bool CheckFfmpeg(std::string& error) {
  os::Child child;
  if (!Spawn(child, {"-version"}, os::Child::Pipe::Output, error)) return false;
  // Another program under the name may never end (a window waiting for its
  // user): it is ended after a while far beyond any ffmpeg's answer.
  std::string answer;
  std::thread reader([&child, &answer] { answer = child.ReadAll(); });
  const auto until = std::chrono::steady_clock::now() + kAnswerWithin;
  std::string ended;
  bool late = false;
  while (!child.Wait(kLookEveryMs, ended)) {
    if (!late && std::chrono::steady_clock::now() > until) {
      child.Kill();
      late = true;
    }
  }
  reader.join();
  if (late) {
    error = "the program found as ffmpeg did not answer within " + std::to_string(kAnswerWithin.count()) +
            " s when asked its version";
    return false;
  }
  if (!ended.empty()) ended = "ffmpeg " + ended;
  FfmpegVersion version;
  std::string why;
  const bool read = ReadFfmpegVersion(answer, version, why);
  const bool answered = answer.find_first_not_of(" \t\r\n") != std::string::npos;
  // What another program says is told before its status; an ffmpeg's, or
  // nothing, after it.
  if (!ended.empty() && (read || !answered)) {
    error = "the program found as ffmpeg " + ended.substr(ended.find(' ') + 1) + " when asked its version";
    return false;
  }
  if (!read) {
    error = "the program found as ffmpeg " + why;
    return false;
  }
  if (!FfmpegIsRecentEnough(version, error)) return false;
  foundRelease = version.release.major * 1000 + version.release.minor;
  return true;
}

bool FfmpegEncoders(std::set<std::string>& names, std::string& error) {
  if (!CheckFfmpeg(error)) return false;
  os::Child child;
  if (!Spawn(child, {"-hide_banner", "-nostdin", "-encoders"}, os::Child::Pipe::Output, error)) return false;
  const std::string listing = child.ReadAll();
  const std::string ended = Wait(child);
  if (!ended.empty()) {
    error = "cannot list ffmpeg's encoders: " + ended;
    return false;
  }
  // Each encoder is a line of its flags and its name: " V....D libx264  ...".
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string flags, name;
    if (words >> flags >> name && flags.size() == 6 && flags != "------") names.insert(name);
  }
  return true;
}

FfmpegProcess::~FfmpegProcess() {
  std::string ignored;
  Finish(ignored);
}

bool FfmpegProcess::Start(const std::vector<std::string>& args, std::string& error) {
  const int found = foundRelease;
  if (found == 0) return Spawn(process_, args, os::Child::Pipe::Input, error);
  return Spawn(process_, FfmpegArguments(args, {found / 1000, found % 1000}), os::Child::Pipe::Input, error);
}

bool FfmpegProcess::Write(const os::Piece* pieces, int count) { return Put(pieces, count, false); }

bool FfmpegProcess::Lend(const os::Piece* pieces, int count) { return Put(pieces, count, true); }

bool FfmpegProcess::Put(const os::Piece* pieces, int count, bool lend) {
  if (!process_.Started()) return false;
  std::vector<os::Piece> rest(pieces, pieces + count);
  size_t first = 0;
  while (first < rest.size()) {
    const long written = process_.Put(rest.data() + first, static_cast<int>(rest.size() - first), lend, kLookEveryMs);
    if (written == 0) LookForWork();
    if (written == 0 && !GivingUp()) continue;
    if (written <= 0) {
      // Given up, ffmpeg ends before its input does, so that it says nothing
      // of a picture cut in half.
      if (written == 0) process_.Kill();
      process_.CloseInput();  // ffmpeg has gone, or the pipe failed: nothing more goes in
      return false;
    }
    Worked();
    size_t left = static_cast<size_t>(written);
    while (first < rest.size() && left >= rest[first].size) left -= rest[first++].size;
    if (first < rest.size()) {
      rest[first].data = static_cast<const char*>(rest[first].data) + left;
      rest[first].size -= left;
    }
  }
  return true;
}

bool FfmpegProcess::Finish(std::string& error) {
  process_.CloseInput();
  if (!process_.Started()) return true;
  error = Wait(process_, giveUp_, [this] { LookForWork(); });
  return error.empty();
}

void FfmpegProcess::LookForWork() {
  const uint64_t used = process_.ProcessorTime();
  if (used > used_) {
    used_ = used;
    Worked();
  }
}

}  // namespace platform
