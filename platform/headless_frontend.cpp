/*
 * Runs the show on a clock that is just a number, moved forward by SleepUntil, which brings the
 * sound up to the same moment. Open prepares the scripted keys, the optional capture and the sound
 * output before the object is handed out. Retrace then feeds the capture, and Shutdown completes
 * both outputs.
 */
#include "platform/headless_frontend.h"

#include <cstdio>
#include <deque>

#include "platform/capture.h"
#include "platform/keyboard.h"
#include "platform/sound/music.h"

namespace platform {
namespace {

class HeadlessFrontEnd final : public FrontEnd {
 public:
  bool Open(const Options& options, std::string& error) {
    // The key names are checked first, so an unknown one fails before a capture folder is created.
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
    const std::string wav = options.captureDir.empty() ? std::string() : options.captureDir + "/audio.wav";
    return sound::SetHeadlessOutput(wav, options.videoFile, error);
  }

  int64_t Now() override { return now_; }

  void SleepUntil(int64_t time) override {
    // A time already reached is ignored, so the clock never runs backwards.
    if (time <= now_) return;
    now_ = time;
    sound::AdvanceMachineTime(now_);
  }

  void Retrace(int64_t tick) override {
    if (capture_) capture_->Tick(tick);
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
    // A capture failure is only reported, so that the sound output is still finished below.
    if (capture_ && !capture_->Finish(error)) std::fprintf(stderr, "tessarine: %s\n", error.c_str());
    capture_.reset();
    if (!sound::FinishHeadlessOutput(error)) std::fprintf(stderr, "tessarine: %s\n", error.c_str());
  }

 private:
  int64_t now_ = 0;
  std::deque<KeyCode> keys_;
  std::unique_ptr<Capture> capture_;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const Options& options, std::string& error) {
  auto frontEnd = std::make_unique<HeadlessFrontEnd>();
  if (!frontEnd->Open(options, error)) return nullptr;
  return frontEnd;
}

}  // namespace platform
