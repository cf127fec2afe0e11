#include "platform/host/headless/headless_frontend.h"

#include <cstdio>
#include <deque>
#include <optional>

#include "platform/host/headless/sound_timeline.h"
#include "platform/host/quoted.h"
#include "platform/host/record/recorder.h"
#include "platform/host/sound/sample_sink.h"
#include "platform/host/sound/music.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/virtual_clock.h"

namespace platform {
namespace {

class HeadlessFrontEnd final : public FrontEnd, private SampleSink {
 public:
  explicit HeadlessFrontEnd(sound::NativeMusic& music) : music_(music) { music_.SetSink(&timeline_); }
  ~HeadlessFrontEnd() override { music_.SetSink(nullptr); }

  bool Open(const HeadlessSettings& settings, std::string& error) {
    for (const std::string& name : settings.keys) {
      const std::optional<KeyCode> key = KeyFromName(name);
      if (!key) {
        error = "unknown key name in --keys: " + Quoted(name);
        return false;
      }
      keys_.push_back(*key);
    }
    recorder_ = MakeRecorder(settings.record, error);
    return error.empty();
  }

  int64_t Now() override { return clock_.Now(); }

  void SleepUntil(int64_t time) override {
    if (clock_.AdvanceTo(time)) timeline_.Advance(clock_.Now());
  }

  void Retrace(int64_t tick, const Picture& picture) override {
    if (recorder_) recorder_->Retrace(tick, picture);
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
    if (!recorder_) return true;
    // The music has stopped; its ramp belongs to the recording even when
    // the run ends before the ramp's time (a signal).
    timeline_.Drain();
    // Nothing is recorded after this, and no sound is rendered for it.
    const std::unique_ptr<Recorder> recorder = std::move(recorder_);
    bool ok = true;
    for (const std::string& problem : recorder->Finish()) {
      std::fprintf(stderr, "tessarine: %s\n", problem.c_str());
      ok = false;
    }
    return ok;
  }

 private:
  // The timeline renders the music only for a recording.
  bool Wanted() const override { return recorder_ != nullptr; }
  void Write(const int16_t* stereo, size_t frames) override { recorder_->Sound({stereo, 2 * frames}); }

  sound::NativeMusic& music_;
  SoundTimeline timeline_{this};
  VirtualClock clock_;
  std::deque<KeyCode> keys_;
  std::unique_ptr<Recorder> recorder_;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(const HeadlessSettings& settings, sound::NativeMusic& music,
                                               std::string& error) {
  auto frontEnd = std::make_unique<HeadlessFrontEnd>(music);
  if (!frontEnd->Open(settings, error)) return nullptr;
  return frontEnd;
}

}  // namespace platform
