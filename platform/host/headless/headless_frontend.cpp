#include "platform/host/headless/headless_frontend.h"

#include <cstdio>
#include <deque>
#include <vector>

#include "platform/host/headless/capture.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/virtual_clock.h"
#include "platform/host/sound/music.h"
#include "platform/host/headless/video_writer.h"
#include "platform/host/picture/picture_drawer.h"

namespace platform {
namespace {

// Both modes go into the video at one 4:3 size, scaled by nearest pixel.
constexpr int kVideoWidth = 960;
constexpr int kVideoHeight = 720;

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

  int64_t Now() override { return clock_.Now(); }

  void SleepUntil(int64_t time) override {
    if (clock_.AdvanceTo(time)) sound::AdvanceMachineTime(clock_.Now());
  }

  void Retrace(int64_t tick, const Picture& picture) override {
    if (capture_) capture_->Tick(tick, picture);
    if (sound::VideoIsOpen()) {
      // Scaled as the window scales it; an unchanged picture sends the last frame again.
      if (picture.serial != frameSerial_) {
        frame_.resize(size_t(kVideoWidth) * kVideoHeight);
        drawer_.Draw(picture, [](Rgb8 c) { return c; }, frame_.data(), kVideoWidth * 3, kVideoWidth, kVideoHeight);
        frameSerial_ = picture.serial;
      }
      sound::AddVideoFrame(reinterpret_cast<const uint8_t*>(frame_.data()), kVideoWidth, kVideoHeight);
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
    if (!sound::FinishHeadlessOutput(error)) std::fprintf(stderr, "tessarine: %s\n", error.c_str());
  }

 private:
  VirtualClock clock_;
  std::deque<KeyCode> keys_;
  std::unique_ptr<Capture> capture_;
  PictureDrawer drawer_;
  std::vector<Rgb8> frame_;
  int64_t frameSerial_ = 0;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const Options& options, std::string& error) {
  auto frontEnd = std::make_unique<HeadlessFrontEnd>();
  if (!frontEnd->Open(options, error)) return nullptr;
  return frontEnd;
}

}  // namespace platform
