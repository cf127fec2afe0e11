#include "platform/host/headless/headless_frontend.h"

#include <cstdio>
#include <deque>
#include <vector>

#include "platform/host/headless/capture.h"
#include "platform/machine/keyboard.h"
#include "platform/host/headless/sound_timeline.h"
#include "platform/host/headless/video_writer.h"
#include "platform/host/headless/wav_writer.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/sound/music.h"
#include "platform/machine/virtual_clock.h"

namespace platform {
namespace {

// Both modes go into the video at one 4:3 size, scaled as --scale and --crt ask.
constexpr int kVideoWidth = 960;
constexpr int kVideoHeight = 720;

class HeadlessFrontEnd final : public FrontEnd {
 public:
  explicit HeadlessFrontEnd(sound::NativeMusic& music) : music_(music) { music_.SetSink(&timeline_); }
  ~HeadlessFrontEnd() override { music_.SetSink(nullptr); }

  bool Open(const Options& options, std::string& error) {
    scaler_.SetSettings(options.scale);
    for (const std::string& name : options.keys) {
      const std::optional<KeyCode> key = KeyFromName(name);
      if (!key) {
        error = "unknown key name in --keys: \"" + name + "\"";
        return false;
      }
      keys_.push_back(*key);
    }
    if (!options.captureDir.empty()) {
      capture_ = std::make_unique<Capture>();
      if (!capture_->Open(options.captureDir, error)) return false;
    }
    if (!options.videoFile.empty() && !video_.Open(options.videoFile, error)) return false;
    // The video's sound goes through a WAV of its own when the capture has none.
    wavPath_ = !options.captureDir.empty() ? options.captureDir + "/audio.wav"
               : !options.videoFile.empty() ? options.videoFile + ".sound.wav"
                                            : std::string();
    temporaryWav_ = options.captureDir.empty() && !options.videoFile.empty();
    return wavPath_.empty() || wav_.Open(wavPath_, error);
  }

  int64_t Now() override { return clock_.Now(); }

  void SleepUntil(int64_t time) override {
    if (clock_.AdvanceTo(time)) timeline_.Advance(clock_.Now());
  }

  void Retrace(int64_t tick, const Picture& picture) override {
    if (capture_) capture_->Tick(tick, picture);
    if (video_.IsOpen()) {
      // Scaled as the window scales it; an unchanged picture sends the last frame again.
      if (picture.serial != frameSerial_) {
        frame_.resize(size_t(kVideoWidth) * kVideoHeight);
        scaler_.Draw(picture, [](Rgb8 c) { return c; }, frame_.data(), kVideoWidth * 3, kVideoWidth, kVideoHeight);
        frameSerial_ = picture.serial;
      }
      video_.AddFrame(reinterpret_cast<const uint8_t*>(frame_.data()), kVideoWidth, kVideoHeight);
    }
  }

  // Scripted keys first; with none left, Enter, so that a run never hangs.
  void KeyWanted() override {
    if (keys_.empty()) {
      KeyboardPush(kKeyEnter);
      return;
    }
    KeyboardPush(keys_.front());
    keys_.pop_front();
  }

  bool Shutdown() override {
    std::string error;
    bool complete = true;
    if (capture_ && !capture_->Finish(error)) {
      std::fprintf(stderr, "tessarine: %s\n", error.c_str());
      complete = false;
    }
    capture_.reset();
    if (!FinishSound(error)) {
      std::fprintf(stderr, "tessarine: %s\n", error.c_str());
      complete = false;
    }
    return complete;
  }

 private:
  // Completes the WAV and joins it with the video's pictures.
  bool FinishSound(std::string& error) {
    bool ok = true;
    if (wav_.IsOpen() && !wav_.Finish()) {
      error = "cannot write " + wavPath_;
      ok = false;
    }
    if (video_.IsOpen()) {
      std::string videoError;
      if (!video_.Close(wavPath_, videoError)) {
        if (ok) error = videoError;
        ok = false;
      }
    }
    if (temporaryWav_) std::remove(wavPath_.c_str());
    temporaryWav_ = false;
    return ok;
  }

  sound::NativeMusic& music_;
  WavWriter wav_;
  std::string wavPath_;
  bool temporaryWav_ = false;
  VideoWriter video_;
  SoundTimeline timeline_{&wav_};
  VirtualClock clock_;
  std::deque<KeyCode> keys_;
  std::unique_ptr<Capture> capture_;
  Scaler scaler_;
  std::vector<Rgb8> frame_;
  int64_t frameSerial_ = 0;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const Options& options, sound::NativeMusic& music,
                                               std::string& error) {
  auto frontEnd = std::make_unique<HeadlessFrontEnd>(music);
  if (!frontEnd->Open(options, error)) return nullptr;
  return frontEnd;
}

}  // namespace platform
