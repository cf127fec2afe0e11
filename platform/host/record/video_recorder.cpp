#include "platform/host/record/video_recorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "platform/host/record/ffmpeg_process.h"
#include "platform/host/record/progress_line.h"
#include "platform/host/record/video_file.h"
#include "platform/host/record/video_format.h"
#include "platform/host/record/video_pieces.h"
#include "platform/host/record/video_plan.h"
#include "platform/host/record/work_queue.h"
#include "platform/os/system.h"
#include "platform/machine/frontend.h"
#include "platform/machine/show_marker.h"

namespace platform {
namespace {

constexpr int kSampleRate = 44100;
constexpr double kRetraceHz = 35043.0 / 500.0;
// With a stop asked for, encoders that neither take a picture nor use the
// processor for this long are stalled. A working ffmpeg on the busiest
// machine still gets the processor many times a second, also while it starts
// or finishes its file.
constexpr std::chrono::seconds kStalledAfter{3};

// The 44100 Hz frames that sound before retrace `frame` of the video.
int64_t SamplesBefore(int64_t frame) { return (frame * 500 * kSampleRate + 35042) / 35043; }

// Whether the ffmpeg on PATH has the kind's encoders.
bool HaveEncoders(const VideoFormat& format, std::string& error) {
  std::set<std::string> names;
  return FfmpegEncoders(names, error) && HasVideoEncoders(format, names, error);
}

class VideoRecorder final : public Recorder {
 public:
  ~VideoRecorder() override {
    pieces_.reset();
    if (sound_ != nullptr) std::fclose(sound_);
    RemoveFolder(folder_);
  }

  // Plans the video (video_plan.h), then checks the encoders and the name
  // and opens what the plan needs.
  bool Open(const RecordSettings& options, std::string& error) {
    path_ = options.videoFile;
    overwrite_ = options.videoOverwrite;
    holdSeconds_ = options.endHoldSeconds;
    const std::string prefix = "cannot write the video " + path_ + ": ";
    const VideoRequest request = {.path = options.videoFile,
                                  .height = options.videoHeight,
                                  .fromPart = options.fromPart,
                                  .toPart = options.toPart,
                                  .force = options.videoForce,
                                  .jobs = options.videoJobs,
                                  .processors = static_cast<int>(UsableProcessors())};
    VideoPlan plan;
    std::string why;
    if (!PlanVideo(request, plan, why) || !HaveEncoders(*plan.format, why) ||
        !CheckVideoTarget(path_, overwrite_, why)) {
      error = prefix + why;
      return false;
    }
    format_ = plan.format;
    lastPart_ = ShowPartCount() - 1;
    cutting_ = plan.cutting;
    // Set before any encoder or worker thread starts.
    for (const auto& [name, value] : format_->encoderEnvironment) os::SetEnvironmentDefault(name, value);
    folder_ = MakeFolderBeside(path_, why);
    if (folder_.empty()) {
      error = prefix + why;
      return false;
    }
    if (format_->soundEncoder != nullptr) {
      soundFile_ = folder_ + "/sound.raw";
      sound_ = os::OpenStream(soundFile_, "wb");
      if (sound_ == nullptr) {
        error = prefix + "cannot write in " + folder_;
        return false;
      }
    }
    VideoPiecesSettings settings;
    settings.format = format_;
    settings.width = plan.width;
    settings.height = plan.height;
    settings.scale = options.scale;
    settings.folder = folder_;
    settings.encoders = plan.encoders;
    settings.threads = plan.threads;
    settings.wholeFile = plan.wholeFile;
    pieces_ = std::make_unique<VideoPieces>(settings);
    started_ = std::chrono::steady_clock::now();
    return true;
  }

  void Retrace(int64_t tick, const Picture& picture) override {
    if (firstTick_ < 0) {
      firstTick_ = tick;
      cutTick_ = tick;
      pieces_->Cut(0);
    } else if (cutting_ && (picture.part != part_ || tick - cutTick_ >= kLongestPiece)) {
      pieces_->Cut(tick - firstTick_);
      cutTick_ = tick;
    }
    part_ = picture.part;
    lastTick_ = tick;
    // An unchanged picture costs nothing: the video shows the last one on.
    if (picture.serial == frameSerial_) return;
    pieces_->Add(tick - firstTick_, picture);
    frameSerial_ = picture.serial;
  }

  void Sound(std::span<const int16_t> stereo) override {
    if (sound_ == nullptr) return;
    if (std::fwrite(stereo.data(), sizeof(int16_t), stereo.size(), sound_) != stereo.size()) soundLost_ = true;
    soundFrames_ += static_cast<int64_t>(stereo.size() / 2);
  }

  std::vector<std::string> Finish() override {
    std::string error;
    if (Write(error)) return {};
    pieces_.reset();
    RemoveFolder(folder_);
    folder_.clear();
    return {"the video " + path_ + " was not written: " + error};
  }

 private:
  bool Write(std::string& error) {
    if (firstTick_ < 0) {
      error = "the show ended before the video's first picture";
      return false;
    }
    int64_t frames = lastTick_ - firstTick_ + 1;
    // After the fade, the end screen stays to be read, its sound silent.
    if (part_ == lastPart_ && holdSeconds_ > 0) {
      const int64_t hold = std::llround(holdSeconds_ * kRetraceHz);
      const std::vector<int16_t> silence(2 * static_cast<size_t>(SamplesBefore(frames + hold) - SamplesBefore(frames)));
      Sound(silence);
      frames += hold;
    }
    pieces_->End(frames);
    if (sound_ != nullptr) {
      const bool closed = std::fclose(sound_) == 0;
      sound_ = nullptr;
      if (!closed || soundLost_) {
        error = "cannot write its sound in " + folder_;
        return false;
      }
    }
    // The sound is encoded once, over the whole run, while the pieces are.
    FfmpegProcess soundEncoder;
    const std::string soundPiece = folder_ + "/" + format_->soundPiece.file;
    const bool withSound = format_->soundEncoder != nullptr;
    soundEncoder.GiveUpWhen([this] { return pieces_->GivingUp(); });
    if (withSound) {
      std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f",      "s16le",
                                       "-ar",          "44100",    "-ac",       "2",     "-i", soundFile_};
      for (const std::string& o : format_->soundOptions) args.push_back(o);
      args.insert(args.end(), {"-f", format_->soundPiece.muxer, soundPiece});
      if (!soundEncoder.Start(args, error)) return false;
    }
    if (!AwaitPieces(frames, error)) return false;
    std::string soundError;
    if (withSound && !soundEncoder.Finish(soundError)) {
      error = "the sound's encoder: " + soundError;
      return false;
    }
    std::vector<VideoPiece> pieces;
    if (!pieces_->Whole(pieces, error)) return false;
    std::string made = pieces.front().file;
    if (format_->inPieces || withSound) {
      made = folder_ + "/video" + format_->extension;
      if (!Join(pieces, withSound ? soundPiece : "", made, error)) return false;
    }
    if (!PutInPlace(made, path_, overwrite_, error)) return false;
    Summary(frames);
    return true;
  }

  // Waits for the encoders while the progress line follows them; gives up
  // on a stop asked for now, or, after one asked for during the show, on
  // encoders that have stopped working.
  bool AwaitPieces(int64_t frames, std::string& error) {
    ProgressLine progress(frames, "of the video encoded");
    int64_t encoded = -1;
    int64_t worked = -1;
    auto movedAt = std::chrono::steady_clock::now();
    while (!pieces_->Done()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const int64_t now = pieces_->FramesEncoded();
      const int64_t work = pieces_->EncoderWork();
      if (now != encoded || work != worked) {
        encoded = now;
        worked = work;
        movedAt = std::chrono::steady_clock::now();
      }
      progress.Done(static_cast<double>(now) / static_cast<double>(frames));
      const bool stalled = StopWasRequested() && std::chrono::steady_clock::now() - movedAt > kStalledAfter;
      if (StopRequested() || stalled) {
        pieces_->GiveUp();
        error = stalled ? "ffmpeg stopped taking the video" : "stopped before it was encoded";
        return false;
      }
    }
    return true;
  }

  // The pieces one after the other and the sound beside them, copied.
  bool Join(const std::vector<VideoPiece>& pieces, const std::string& sound, const std::string& made,
            std::string& error) {
    const std::string list = folder_ + "/pieces.txt";
    {
      std::ofstream out(os::PathOf(list));
      // Each piece lasts exactly its retraces, so that the next starts on
      // its own.
      for (const VideoPiece& piece : pieces) {
        char duration[48];
        std::snprintf(duration, sizeof duration, "%.9f", static_cast<double>(piece.frames) / kRetraceHz);
        out << "file '" << piece.file.substr(folder_.size() + 1) << "'\nduration " << duration << "\n";
      }
      if (!out.flush()) {
        error = "cannot write in " + folder_;
        return false;
      }
    }
    std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f",
                                     "concat",       "-safe",    "0",         "-i",    list};
    if (!sound.empty()) args.insert(args.end(), {"-i", sound});
    args.insert(args.end(), {"-map", "0:v"});
    if (!sound.empty()) args.insert(args.end(), {"-map", "1:a"});
    args.insert(args.end(), {"-c", "copy"});
    for (const std::string& o : format_->fileOptions) args.push_back(o);
    args.insert(args.end(), {"-f", format_->muxer, made});
    FfmpegProcess joiner;
    joiner.GiveUpWhen([] { return StopRequested(); });
    std::string why;
    if (!joiner.Start(args, error)) return false;
    if (!joiner.Finish(why)) {
      error = "joining its pieces: " + why;
      return false;
    }
    return true;
  }

  // The last line on a terminal, where the progress line was: how big, how
  // long it took, how fast against the show. A script's stderr stays quiet.
  void Summary(int64_t frames) const {
    if (!os::IsTerminal(2)) return;
    uint64_t size = 0;
    // A size that cannot be read is left out rather than said to be nothing.
    const std::string sized = os::FileSize(path_, size) ? Megabytes(double(size)) + ", " : "";
    const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double length = double(frames) / kRetraceHz;
    std::fprintf(stderr, "tessarine: wrote %s: %s%.1f s of video in %.1f s (%.1fx real time)\n", path_.c_str(),
                 sized.c_str(), length, taken, taken > 0 ? length / taken : 0.0);
  }

  std::string path_;
  bool overwrite_ = false;
  double holdSeconds_ = 0;
  const VideoFormat* format_ = nullptr;
  std::string folder_;
  std::string soundFile_;
  std::FILE* sound_ = nullptr;
  bool soundLost_ = false;
  int64_t soundFrames_ = 0;
  std::unique_ptr<VideoPieces> pieces_;
  bool cutting_ = false;
  int part_ = -1;
  int lastPart_ = -1;
  int64_t firstTick_ = -1;
  int64_t cutTick_ = -1;  // where the piece being made begins
  int64_t lastTick_ = -1;
  int64_t frameSerial_ = 0;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace

std::unique_ptr<Recorder> MakeVideoRecorder(const RecordSettings& options, std::string& error) {
  auto recorder = std::make_unique<VideoRecorder>();
  if (!recorder->Open(options, error)) return nullptr;
  return recorder;
}

}  // namespace platform
