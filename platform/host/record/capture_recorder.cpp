#include "platform/host/record/capture_recorder.h"

#include "platform/host/record/capture.h"
#include "platform/host/record/wav_writer.h"

namespace platform {
namespace {

class CaptureRecorder final : public Recorder {
 public:
  bool Open(const std::string& dir, std::string& error) {
    if (!capture_.Open(dir, error)) return false;
    wavPath_ = dir + "/audio.wav";
    return wav_.Open(wavPath_, error);
  }

  void Retrace(int64_t tick, const Picture& picture) override { capture_.Tick(tick, picture); }

  void Sound(std::span<const int16_t> stereo) override { wav_.Write(stereo.data(), stereo.size() / 2); }

  std::vector<std::string> Finish() override {
    std::vector<std::string> problems;
    std::string error;
    if (!capture_.Finish(error)) problems.push_back(error);
    if (!wav_.Finish()) problems.push_back("cannot write " + wavPath_);
    return problems;
  }

 private:
  Capture capture_;
  WavWriter wav_;
  std::string wavPath_;
};

}  // namespace

std::unique_ptr<Recorder> MakeCaptureRecorder(const std::string& dir, std::string& error) {
  auto recorder = std::make_unique<CaptureRecorder>();
  if (!recorder->Open(dir, error)) return nullptr;
  return recorder;
}

}  // namespace platform
