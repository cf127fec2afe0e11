#include "platform/host/headless/headless_frontend.h"

#include <cstdio>
#include <deque>
#include <vector>

#include "platform/host/headless/capture.h"
#include "platform/machine/keyboard.h"
#include "platform/host/headless/sound_timeline.h"
#include "platform/host/headless/video_writer.h"
#include "platform/host/headless/wav_writer.h"
#include "platform/host/sound/music.h"
#include "platform/host/picture/text_render.h"
#include "platform/machine/vga.h"

namespace platform {
namespace {

// Both modes go into the video at one 4:3 size, scaled by nearest pixel.
constexpr int kVideoWidth = 960;
constexpr int kVideoHeight = 720;

void ScaleNearest(const uint8_t* rgb, int width, int height, std::vector<uint8_t>& frame) {
  frame.resize(static_cast<size_t>(kVideoWidth) * kVideoHeight * 3);
  uint8_t* out = frame.data();
  for (int y = 0; y < kVideoHeight; ++y) {
    const uint8_t* row = rgb + static_cast<size_t>(y * height / kVideoHeight) * width * 3;
    for (int x = 0; x < kVideoWidth; ++x, out += 3) {
      const uint8_t* pixel = row + static_cast<size_t>(x * width / kVideoWidth) * 3;
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
    }
  }
}

// The picture the adapter shows now, as RGB.
void CurrentPicture(std::vector<uint8_t>& rgb, int& width, int& height) {
  const VgaState& vga = Vga();
  if (vga.mode == kModeGraphics) {
    width = kGraphicsWidth;
    height = kGraphicsHeight;
    rgb.resize(kVisibleBytes * 3);
    for (uint32_t i = 0; i < kVisibleBytes; ++i) {
      const Rgb6& c = vga.dac[vga.window[i]];
      rgb[i * 3] = Widen6(c.red);
      rgb[i * 3 + 1] = Widen6(c.green);
      rgb[i * 3 + 2] = Widen6(c.blue);
    }
  } else {
    width = kTextPixelWidth;
    height = kTextPixelHeight;
    rgb.resize(static_cast<size_t>(width) * height * 3);
    RenderTextScreen(Text(), rgb.data());
  }
}

class HeadlessFrontEnd final : public FrontEnd {
 public:
  explicit HeadlessFrontEnd(sound::NativeMusic& music) : music_(music) { music_.SetSink(&timeline_); }
  ~HeadlessFrontEnd() override { music_.SetSink(nullptr); }

  bool Open(const Options& options, std::string& error) {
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

  int64_t Now() override { return now_; }

  void SleepUntil(int64_t time) override {
    if (time <= now_) return;
    now_ = time;
    timeline_.Advance(now_);
  }

  void Retrace(int64_t tick) override {
    if (capture_) capture_->Tick(tick);
    if (video_.IsOpen()) {
      int width = 0, height = 0;
      CurrentPicture(picture_, width, height);
      ScaleNearest(picture_.data(), width, height, frame_);
      video_.AddFrame(frame_.data(), kVideoWidth, kVideoHeight);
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

  void Shutdown() override {
    std::string error;
    if (capture_ && !capture_->Finish(error)) std::fprintf(stderr, "tessarine: %s\n", error.c_str());
    capture_.reset();
    if (!FinishSound(error)) std::fprintf(stderr, "tessarine: %s\n", error.c_str());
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
  int64_t now_ = 0;
  std::deque<KeyCode> keys_;
  std::unique_ptr<Capture> capture_;
  std::vector<uint8_t> picture_;
  std::vector<uint8_t> frame_;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const Options& options, sound::NativeMusic& music,
                                               std::string& error) {
  auto frontEnd = std::make_unique<HeadlessFrontEnd>(music);
  if (!frontEnd->Open(options, error)) return nullptr;
  return frontEnd;
}

}  // namespace platform
