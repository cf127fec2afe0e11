// The ffmpeg program as the video's encoder: which encoders it has, and one
// run of it fed through a pipe on its standard input.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/os/system.h"

namespace platform {

// Whether the ffmpeg found is one the program can drive: a program that
// answers -version as ffmpeg does, of a version recent enough
// (ffmpeg_version.h); false with a reason otherwise. Every FfmpegProcess
// started after it gives that version the options as it takes them.
bool CheckFfmpeg(std::string& error);
// The names ffmpeg lists under -encoders, after CheckFfmpeg; false with a
// reason when it cannot be run or is none the program can drive.
bool FfmpegEncoders(std::set<std::string>& names, std::string& error);

// The pipe to ffmpeg holds at most this much.
constexpr size_t kFfmpegPipeBytes = 1 << 20;

class FfmpegProcess {
 public:
  FfmpegProcess() = default;
  ~FfmpegProcess();
  FfmpegProcess(const FfmpegProcess&) = delete;
  FfmpegProcess& operator=(const FfmpegProcess&) = delete;

  // Runs ffmpeg with `args` (after the program's name) in a process group
  // of its own, so that the terminal's Ctrl+C reaches only this program,
  // which then ends the input and lets ffmpeg finish the file.
  bool Start(const std::vector<std::string>& args, std::string& error);
  // Once `giveUp` says so, a write or the wait for the end gives up within
  // a tenth of a second and ends ffmpeg's whole process group, even one
  // that has stopped reading or is suspended. A write waits for ffmpeg to
  // take it however long it takes until then, and one given up on is never
  // resumed: ffmpeg is ended with it.
  void GiveUpWhen(std::function<bool()> giveUp) { giveUp_ = std::move(giveUp); }
  // `worked` is called, on the thread that writes or waits, each time ffmpeg
  // is seen at work while a write or the wait for its end waits: taking
  // input, or using the processor (as while it starts, or finishes the file
  // after its input ended).
  void OnWork(std::function<void()> worked) { worked_ = std::move(worked); }
  bool Running() const { return process_.Started(); }
  // All of the pieces, in order; false once ffmpeg has stopped reading.
  bool Write(const os::Piece* pieces, int count);
  // The same, but the pipe takes the pieces' memory pages instead of a copy:
  // they must stay as they are until ffmpeg has read them, which is sure once
  // kFfmpegPipeBytes more have gone in after them.
  bool Lend(const os::Piece* pieces, int count);
  // Ends the input and waits for ffmpeg; false with a reason unless it
  // ended well.
  bool Finish(std::string& error);

 private:
  os::Child process_;
  bool Put(const os::Piece* pieces, int count, bool lend);
  bool GivingUp() const { return giveUp_ && giveUp_(); }
  // Calls worked_ when ffmpeg has used the processor since the last look.
  void LookForWork();
  void Worked() const {
    if (worked_) worked_();
  }
  std::function<bool()> giveUp_;
  std::function<void()> worked_;
  uint64_t used_ = 0;  // ffmpeg's processor time at the last look
};

}  // namespace platform
