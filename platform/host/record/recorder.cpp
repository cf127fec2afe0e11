#include "platform/host/record/recorder.h"

#include <algorithm>
#include <utility>

#include "platform/host/record/capture_recorder.h"
#include "platform/host/record/progress_line.h"
#include "platform/host/record/video_recorder.h"
#include "platform/machine/show_marker.h"
#include "platform/machine/sound/device_chain.h"

namespace platform {
namespace {

// The stretch of the show that is recorded, parts --from to --to: its
// outputs see only those retraces, each with the sound that leads up to it.
// The progress line follows the whole run. The one place that knows the
// show's parts.
class ShowStretch final : public Recorder {
 public:
  ShowStretch(std::vector<std::unique_ptr<Recorder>> outputs, const RecordSettings& options)
      : outputs_(std::move(outputs)),
        from_(options.fromPart.empty() ? 0 : ShowPartIndex(options.fromPart)),
        // A show without declared parts is one.
        to_(options.toPart.empty() ? std::max(ShowPartCount() - 1, 0) : ShowPartIndex(options.toPart)),
        progress_(ShowPartLastTick(to_)),
        // Ending before the show does, the stretch fades its own last 10 ms;
        // it holds them back until it knows where it ends.
        heldBack_(to_ < ShowPartCount() - 1 ? 2 * sound::DeviceChain::kRampFrames : 0) {}

  void Retrace(int64_t tick, const Picture& picture) override {
    const int part = picture.part;
    // Once past --to, nothing more is written, whatever follows.
    const bool writing = !ended_ && part >= from_ && part <= to_;
    if (writing) begun_ = true;
    if (!writing && begun_ && !ended_) {
      ended_ = true;
      Release(true);
    }
    // The sound of the retrace that ends now goes with its picture.
    if (writing) Pass();
    pending_.clear();
    progress_.Retrace(tick);
    if (!writing) return;
    for (const std::unique_ptr<Recorder>& output : outputs_) output->Retrace(tick, picture);
  }

  // The sound waits for the retrace it belongs to, which decides whether it
  // is written.
  void Sound(std::span<const int16_t> stereo) override {
    pending_.insert(pending_.end(), stereo.begin(), stereo.end());
  }

  std::vector<std::string> Finish() override {
    progress_.Finish();
    // What sounds after the last retrace belongs to the output unless it had ended.
    if (begun_ && !ended_) {
      Pass();
      Release(false);
    }
    pending_.clear();
    std::vector<std::string> problems;
    for (const std::unique_ptr<Recorder>& output : outputs_) {
      for (std::string& problem : output->Finish()) problems.push_back(std::move(problem));
    }
    return problems;
  }

 private:
  // The pending sound goes to the outputs, but for what is held back.
  void Pass() {
    held_.insert(held_.end(), pending_.begin(), pending_.end());
    if (held_.size() <= heldBack_) return;
    const size_t ready = held_.size() - heldBack_;
    Send({held_.data(), ready});
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(ready));
  }
  // What is held back goes too, ramped down to silence when the stretch
  // ends here, so that its sound ends as a stopped music does.
  void Release(bool rampDown) {
    const int length = sound::DeviceChain::kRampFrames;
    const size_t frames = held_.size() / 2;
    if (rampDown) {
      for (size_t j = 0; j < frames; ++j) {
        const int left = static_cast<int>(frames - 1 - j);
        for (size_t c = 0; c < 2; ++c) {
          int16_t& sample = held_[2 * j + c];
          sample = sound::ToSample16(sound::RampedDown(sample, std::min(left, length), length));
        }
      }
    }
    Send(held_);
    held_.clear();
  }
  void Send(std::span<const int16_t> stereo) {
    if (stereo.empty()) return;
    for (const std::unique_ptr<Recorder>& output : outputs_) output->Sound(stereo);
  }

  std::vector<std::unique_ptr<Recorder>> outputs_;
  const int from_;
  const int to_;
  bool begun_ = false;
  bool ended_ = false;
  std::vector<int16_t> pending_;
  ProgressLine progress_;
  const size_t heldBack_;      // samples
  std::vector<int16_t> held_;  // passed, not yet given to the outputs
};

}  // namespace

std::unique_ptr<Recorder> MakeRecorder(const RecordSettings& options, std::string& error) {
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
