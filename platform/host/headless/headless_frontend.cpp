#include "platform/host/headless/headless_frontend.h"

#include <cstdio>
#include <deque>
#include <vector>

#include "platform/host/headless/capture.h"
#include "platform/machine/keyboard.h"
#include "platform/host/sound/music.h"
#include "platform/host/headless/video_writer.h"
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
    if (!options.videoFile.empty() && !sound::OpenVideo(options.videoFile, error)) return false;
    const std::string wav = options.captureDir.empty() ? std::string() : options.captureDir + "/audio.wav";
    return sound::SetHeadlessOutput(wav, options.videoFile, error);
  }

  int64_t Now() override { return now_; }

  void SleepUntil(int64_t time) override {
    if (time <= now_) return;
    now_ = time;
    sound::AdvanceMachineTime(now_);
  }

  void Retrace(int64_t tick) override {
    if (capture_) capture_->Tick(tick);
    if (sound::VideoIsOpen()) {
      int width = 0, height = 0;
      CurrentPicture(picture_, width, height);
      ScaleNearest(picture_.data(), width, height, frame_);
      sound::AddVideoFrame(frame_.data(), kVideoWidth, kVideoHeight);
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
    if (!sound::FinishHeadlessOutput(error)) {
      std::fprintf(stderr, "tessarine: %s\n", error.c_str());
      complete = false;
    }
    return complete;
  }

 private:
  int64_t now_ = 0;
  std::deque<KeyCode> keys_;
  std::unique_ptr<Capture> capture_;
  std::vector<uint8_t> picture_;
  std::vector<uint8_t> frame_;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const Options& options, std::string& error) {
  auto frontEnd = std::make_unique<HeadlessFrontEnd>();
  if (!frontEnd->Open(options, error)) return nullptr;
  return frontEnd;
}

}  // namespace platform
