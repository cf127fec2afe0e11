#include "platform/host/record/recorder.h"

#include <algorithm>
#include <utility>

#include "platform/host/record/capture_recorder.h"
#include "platform/host/record/progress_line.h"
#include "platform/host/record/video_recorder.h"
#include "platform/machine/show_marker.h"

namespace platform {
namespace {

// The stretch of the show that is recorded, parts --from to --to: its
// outputs see only those retraces, each with the sound that leads up to it.
// The progress line follows the whole run. The one place that knows the
// show's parts.
class ShowStretch final : public Recorder {
 public:
  ShowStretch(std::vector<std::unique_ptr<Recorder>> outputs, const Options& options)
      : outputs_(std::move(outputs)),
        from_(options.fromPart.empty() ? 0 : ShowPartIndex(options.fromPart)),
        // A show without declared parts is one.
        to_(options.toPart.empty() ? std::max(ShowPartCount() - 1, 0) : ShowPartIndex(options.toPart)),
        progress_(ShowPartLastTick(to_)) {}

  void Retrace(int64_t tick, const Picture& picture) override {
    const int part = picture.part;
    // Once past --to, nothing more is written, whatever follows.
    const bool writing = !ended_ && part >= from_ && part <= to_;
    if (writing) begun_ = true;
    if (!writing && begun_) ended_ = true;
    // The sound of the retrace that ends now goes with its picture.
    if (writing) Pass();
    pending_.clear();
    progress_.Retrace(tick);
    if (!writing) return;
    for (const std::unique_ptr<Recorder>& output : outputs_) output->Retrace(tick, picture);
  }

  // The sound waits for the retrace it belongs to, which decides whether it
  // is written.
  void Sound(std::span<const int16_t> stereo) override { pending_.insert(pending_.end(), stereo.begin(), stereo.end()); }

  std::vector<std::string> Finish() override {
    progress_.Finish();
    // What sounds after the last retrace belongs to the output unless it had ended.
    if (begun_ && !ended_) Pass();
    pending_.clear();
    std::vector<std::string> problems;
    for (const std::unique_ptr<Recorder>& output : outputs_) {
      for (std::string& problem : output->Finish()) problems.push_back(std::move(problem));
    }
    return problems;
  }

 private:
  void Pass() {
    if (pending_.empty()) return;
    for (const std::unique_ptr<Recorder>& output : outputs_) output->Sound(pending_);
  }

  std::vector<std::unique_ptr<Recorder>> outputs_;
  const int from_;
  const int to_;
  bool begun_ = false;
  bool ended_ = false;
  std::vector<int16_t> pending_;
  ProgressLine progress_;
};

}  // namespace

std::unique_ptr<Recorder> MakeRecorder(const Options& options, std::string& error) {
  error.clear();
  if (options.videoFile.empty() && options.captureDir.empty()) return nullptr;
  // The video is checked first; the outputs take the sound in the order
  // capture, video, and report in that order.
  std::unique_ptr<Recorder> video, capture;
  if (!options.videoFile.empty()) {
    video = MakeVideoRecorder(options, error);
    if (!video) return nullptr;
  }
  if (!options.captureDir.empty()) {
    capture = MakeCaptureRecorder(options.captureDir, error);
    if (!capture) return nullptr;
  }
  std::vector<std::unique_ptr<Recorder>> outputs;
  if (capture) outputs.push_back(std::move(capture));
  if (video) outputs.push_back(std::move(video));
  return std::make_unique<ShowStretch>(std::move(outputs), options);
}

}  // namespace platform
