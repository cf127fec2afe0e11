#include "platform/host/record/video_recorder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/host/exit_status.h"
#include "platform/host/record/ffmpeg_process.h"
#include "platform/host/record/gif_stream.h"
#include "platform/host/record/progress_line.h"
#include "platform/host/record/video_file.h"
#include "platform/host/record/video_format.h"
#include "platform/host/record/video_pieces.h"
#include "platform/host/record/video_plan.h"
#include "platform/host/record/work_queue.h"
#include "platform/os/system.h"
#include "platform/machine/frontend.h"
#include "platform/machine/show_marker.h"
#include "platform/machine/sound/device_chain.h"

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

// The stops that came while a video is made. The first stops the show if it
// still runs and finishes the video from the pieces whole by then; a second
// gives it up at once.
std::atomic<int> stopsSeen{0};
void OnStop(int signal) {
  RequestStop(SignalStatus(signal));
  stopsSeen.fetch_add(1);
}
int Stops() { return stopsSeen.load(); }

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
    if (takingStops_) os::ReleaseStopSignals();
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
    // From here until the video is made, every stop comes here.
    stopsSeen = StopRequested() ? 1 : 0;
    os::TakeStopSignals(OnStop);
    takingStops_ = true;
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
    std::string error, note;
    const bool written = Write(error, note);
    pieces_.reset();
    // Whatever a second stop cut short, that is why.
    if (!written && Stops() > 1) error = "given up at a second stop";
    if (written) return note.empty() ? std::vector<std::string>{} : std::vector<std::string>{note};
    RemoveFolder(folder_);
    folder_.clear();
    return {"the video " + path_ + " was not written: " + error};
  }

 private:
  // The sound's encoder over the raw sound `raw`.
  bool StartSound(FfmpegProcess& encoder, const std::string& raw, std::string& error) {
    std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "s16le",
                                     "-ar",          "44100",    "-ac",       "2",     "-i", raw};
    for (const std::string& o : format_->soundOptions) args.push_back(o);
    args.insert(args.end(), {"-f", format_->soundPiece.muxer, folder_ + "/" + format_->soundPiece.file});
    return encoder.Start(args, error);
  }

  // The sound before retrace `frames` into a file of its own, its last
  // 10 ms ramped down as a stopped music's are.
  bool CutSound(int64_t frames, const std::string& cut, std::string& error) {
    const size_t bytes = 4 * static_cast<size_t>(SamplesBefore(frames));
    std::vector<int16_t> samples(bytes / 2);
    const int in = os::OpenForReading(soundFile_);
    size_t got = 0;
    while (in >= 0 && got < bytes) {
      const long n = os::Read(in, reinterpret_cast<char*>(samples.data()) + got, bytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (in >= 0) os::Close(in);
    samples.resize(got / 4 * 2);
    const int length = sound::DeviceChain::kRampFrames;
    const size_t count = samples.size() / 2;
    for (size_t j = count - std::min<size_t>(count, length); j < count; ++j) {
      for (size_t c = 0; c < 2; ++c) {
        int16_t& sample = samples[2 * j + c];
        sample = sound::ToSample16(sound::RampedDown(sample, static_cast<int>(count - 1 - j), length));
      }
    }
    const int out = os::CreateNewFile(cut);
    const size_t size = samples.size() * sizeof(int16_t);
    const bool written = out >= 0 && os::WriteAll(out, samples.data(), size) == size;
    if ((out >= 0 && !os::Close(out)) || !written) {
      error = "cannot write its sound in " + folder_;
      return false;
    }
    return true;
  }

  // Writes the video, or after a stop the pieces whole from its start, with
  // `note` saying how much it holds.
  bool Write(std::string& error, std::string& note) {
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
    const bool withSound = format_->soundEncoder != nullptr;
    bool soundDropped = false;
    std::optional<FfmpegProcess> soundEncoder(std::in_place);
    soundEncoder->GiveUpWhen([this, &soundDropped] { return soundDropped || pieces_->GivingUp(); });
    if (withSound && !StartSound(*soundEncoder, soundFile_, error)) return false;
    if (!AwaitPieces(frames, error)) return false;
    // After a stop, the pieces whole from the start; otherwise all of them.
    // The pieces' own failure comes before the sound's, which it ends.
    std::vector<VideoPiece> pieces;
    int64_t held = frames;
    const bool stopped = Stops() > 0;
    if (stopped ? !pieces_->WholeFromStart(pieces, held, error) : !pieces_->Whole(pieces, error)) return false;
    std::string soundError;
    if (withSound && held < frames) {
      // Only the sound of what the video holds.
      soundDropped = true;
      soundEncoder->Finish(soundError);
      soundEncoder.emplace();
      soundEncoder->GiveUpWhen([] { return Stops() > 1; });
      const std::string cut = folder_ + "/sound-held.raw";
      if (!CutSound(held, cut, error) || !StartSound(*soundEncoder, cut, error)) return false;
    }
    if (withSound && !soundEncoder->Finish(soundError)) {
      error = "the sound's encoder: " + soundError;
      return false;
    }
    std::string made = pieces.front().file;
    if (format_->inPieces || withSound) {
      made = folder_ + "/video" + format_->extension;
      if (!Join(pieces, withSound ? folder_ + "/" + format_->soundPiece.file : "", made, error)) return false;
    }
    if (format_->oneStream && pieces.size() > 1) {
      const std::string one = folder_ + "/one" + format_->extension;
      if (!OneGifStreamFile(made, one, error)) return false;
      made = one;
    }
    if (Stops() > 1) {
      error = "given up at a second stop";
      return false;
    }
    if (!PutInPlace(made, path_, overwrite_, error)) return false;
    if (stopped) {
      char line[160];
      if (held < frames)
        std::snprintf(line, sizeof line, "holds the first %.1f s of the %.1f s recorded", double(held) / kRetraceHz,
                      double(frames) / kRetraceHz);
      else std::snprintf(line, sizeof line, "holds all %.1f s recorded", double(frames) / kRetraceHz);
      note = "stopped: the video " + path_ + " " + line;
    }
    Summary(held);
    return true;
  }

  // Waits for the encoders while the progress line follows them. After a
  // stop no piece is begun and those at work end at the pictures they were
  // given, unless they have stopped working; a second stop gives up at once.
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
      const int stops = Stops();
      if (stops > 1) {
        pieces_->GiveUp();
        error = "given up at a second stop";
        return false;
      }
      if (stops == 1) pieces_->CutShort();
      // Encoders that neither take a picture nor work: what is whole stands.
      if (stops == 1 && std::chrono::steady_clock::now() - movedAt > kStalledAfter) pieces_->GiveUp();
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
    joiner.GiveUpWhen([] { return Stops() > 1; });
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
  bool takingStops_ = false;
};

}  // namespace

std::unique_ptr<Recorder> MakeVideoRecorder(const RecordSettings& options, std::string& error) {
  auto recorder = std::make_unique<VideoRecorder>();
  if (!recorder->Open(options, error)) return nullptr;
  return recorder;
}

}  // namespace platform
