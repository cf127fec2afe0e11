#include "platform/host/record/capture_recorder.h"

#include <algorithm>

#include "platform/host/record/capture.h"
#include "platform/host/record/wav_writer.h"

namespace platform {
namespace {

// The pictures, frames.csv and audio.wav always cover the same retraces:
// when one of them cannot be written the capture ends, and at its end each
// is cut back to the retraces that all of them hold.
class CaptureRecorder final : public Recorder {
 public:
  bool Open(const std::string& dir, std::string& error) {
    if (!capture_.Open(dir, error)) return false;
    return wav_.Open(capture_.Folder(), "audio.wav", error);
  }

  void Retrace(int64_t tick, const Picture& picture) override {
    if (capture_.Failed() || wav_.Failed()) return;
    // The sound of this retrace came before it.
    soundUpToRow_.push_back(wav_.FramesGiven());
    capture_.Tick(tick, picture);
  }

  void Sound(std::span<const int16_t> stereo) override {
    if (capture_.Failed()) return;
    wav_.Write(stereo.data(), stereo.size() / 2);
  }

  std::vector<std::string> Finish() override {
    const bool soundWhole = !wav_.Failed();
    // The rows whose sound is all in the file.
    const uint64_t soundFrames = wav_.Flush();
    const uint64_t heard = static_cast<uint64_t>(
        std::upper_bound(soundUpToRow_.begin(), soundUpToRow_.end(), soundFrames) - soundUpToRow_.begin());
    std::vector<std::string> problems;
    std::string error;
    const bool picturesWhole = capture_.Finish(heard, error);
    if (!picturesWhole) problems.push_back(error);
    // A whole capture keeps the sound after its last retrace; one cut short,
    // the sound of exactly its rows.
    const uint64_t rows = capture_.Rows();
    const uint64_t keep = picturesWhole && soundWhole ? UINT64_MAX : rows == 0 ? 0 : soundUpToRow_[rows - 1];
    if (!wav_.Finish(error, keep))
      problems.push_back(error + "; it holds the sound of the first " + std::to_string(rows) + " retraces");
    return problems;
  }

 private:
  Capture capture_;
  WavWriter wav_;
  // For each row given to the capture, the sound frames up to its end.
  std::vector<uint64_t> soundUpToRow_;
};

}  // namespace

std::unique_ptr<Recorder> MakeCaptureRecorder(const std::string& dir, std::string& error) {
  auto recorder = std::make_unique<CaptureRecorder>();
  if (!recorder->Open(dir, error)) return nullptr;
  return recorder;
}

}  // namespace platform
